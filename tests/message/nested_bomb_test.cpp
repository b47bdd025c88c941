// The 128 KiB input that ended the 32-bit process: a bomb of raw[] records
// that each claim 65535 elements and stop after the first length, nested as
// a message value, then a second such bomb after it, so that a dump holds
// both decodes at once. Decoded and dumped in the process and by zmdump,
// which must end normally with the dump; on the Windows build (2 GB of
// address space) the reservations alone once came to several gigabytes.
#include <gtest/gtest.h>

#include <string>

#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/hostile_shapes.h"
#include "tests/support/program_runner.h"

namespace {

const size_t length = 128 * 1024;

class counting_buffer : public streambuf {
 public:
  size_t lines = 0;
  int overflow(int c) override {
    if (c == '\n') ++lines;
    return c < 0 ? -1 : c;
  }
  int xsputn(const char* s, int n) override {
    for (int i = 0; i < n; ++i)
      if (s[i] == '\n') ++lines;
    return n;
  }
};

TEST(NestedBomb, DecodesAndDumpsInTheProcess) {
  const hostile_shapes::bytes input = hostile_shapes::nested_bomb(length);
  ASSERT_EQ(length, input.size());
  const zm::message m(input.data(), static_cast<unsigned int>(input.size()));
  // The nested value, and one empty raw[] for each outer record.
  EXPECT_EQ(65532u, m.value(zm::message_id(1)).size());
  EXPECT_TRUE(m.has(zm::raw_array_id(0x100001)));
  EXPECT_EQ(0u, m.count(zm::raw_array_id(0x100001)));
  EXPECT_EQ(0u, m.value(zm::raw_array_id(0x100001)).capacity()) << "no element arrived, so no block";
  counting_buffer sink;
  {
    ostream out(&sink);
    m.dump(out, string());
  }
  // Both bombs' arrays are dumped: 8191 nested and 8191 outer records.
  EXPECT_GT(sink.lines, 2u * 8191u);
}

TEST(NestedBomb, ZmdumpEndsNormally) {
  const hostile_shapes::bytes input = hostile_shapes::nested_bomb(length);
  const std::string path = "nested_bomb.bin";
  arlan_test::write_file(path, std::string(input.begin(), input.end()));
  const arlan_test::program_result r = arlan_test::run_shell("{zmdump} " + path, {"zmdump"});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  EXPECT_EQ(0u, r.out.find("--- zm::message --------\n"));
  EXPECT_NE(std::string::npos, r.out.find(" message [global(1)]..."));
}

}  // namespace
