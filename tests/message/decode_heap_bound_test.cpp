// The heap a decode asks for is in proportion to its input: every crafted
// shape (each array kind cut after its count or its first length or its
// first element, many distinct ids, a bomb nested as a message value beside
// a second one, the older counted form) at 16, 32 and 64 KiB, decoded with
// the libraries built to count their blocks (support/memory.h). The most
// bytes held at once, by the decode and by the dump that decodes the nested
// messages too, stay within the bound the reader's header states, on the
// 64-bit build and on the 32-bit one.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "message/format.h"
#include "message/message.h"
#include "support/memory.h"
#include "support/ostream.h"
#include "tests/message/hostile_shapes.h"

namespace {

// A stream buffer that drops what is written.
class null_buffer : public streambuf {
 public:
  int overflow(int c) override { return c < 0 ? -1 : c; }
  int xsputn(const char*, int n) override { return n; }
};

// The bytes held at once above what was held before, while `run` runs.
template <class Run>
size_t peak_of(Run run) {
  const size_t before = heap_count::live();
  heap_count::start_peak();
  run();
  EXPECT_EQ(before, heap_count::live()) << "blocks were left behind";
  return heap_count::peak() - before;
}

size_t decode_peak(const hostile_shapes::bytes& input) {
  return peak_of([&] {
    zm::message m(input.data(), static_cast<unsigned int>(input.size()));
  });
}

size_t dump_peak(const hostile_shapes::bytes& input) {
  return peak_of([&] {
    zm::message m(input.data(), static_cast<unsigned int>(input.size()));
    null_buffer sink;
    ostream out(&sink);
    m.dump(out, string());
  });
}

TEST(DecodeHeapBound, EveryShapeStaysWithinTheBound) {
  const unsigned int sizes[] = {16384, 32768, 65536};
  double worst_decode = 0, worst_dump = 0;
  for (const hostile_shapes::shape& s : hostile_shapes::all()) {
    for (unsigned int length : sizes) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(length));
      const hostile_shapes::bytes input = s.make(length);
      ASSERT_EQ(length, input.size());
      const size_t decode = decode_peak(input);
      const size_t dump = dump_peak(input);
      EXPECT_LE(decode, zm::flat::decode_heap_bound(length));
      EXPECT_LE(dump, zm::flat::dump_heap_bound(length));
      printf("%-44s %6u bytes: decode %8zu (%5.2f a byte), dump %8zu (%5.2f a byte)\n", s.name, length, decode,
             double(decode) / length, dump, double(dump) / length);
      if (double(decode) / length > worst_decode) worst_decode = double(decode) / length;
      if (double(dump) / length > worst_dump) worst_dump = double(dump) / length;
    }
  }
  printf("most a byte: decode %.2f, dump %.2f (pointer size %zu)\n", worst_decode, worst_dump, sizeof(void*));
}

}  // namespace
