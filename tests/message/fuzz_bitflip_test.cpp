// Every single and double bit flip of two small messages (the worked example,
// and one with nested messages in a field and an array): each damaged input
// reads in every mode within a step count bounded by its length, dumps
// within a fixed multiple of its length, and survives writing and reading
// again unchanged. Work is counted (reader steps, bytes dumped), not timed.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "message/format.h"
#include "message/message.h"
#include "platform/console.h"
#include "support/ostream.h"
#include "tests/message/message_test_support.h"

namespace {

using zm_test::make_vector;

// Counts the bytes that reach the console while alive.
class console_counter {
 public:
  console_counter()
      : previous_(platform::console_write_hook_installed()),
        context_(platform::console_write_hook_context()) {
    cout.flush();
    platform::set_console_write_hook(&count, this);
  }
  ~console_counter() { platform::set_console_write_hook(previous_, context_); }
  unsigned long long bytes = 0;

 private:
  static BOOL count(void* context, HANDLE, const void*, DWORD n, DWORD* written) {
    static_cast<console_counter*>(context)->bytes += n;
    *written = n;
    return TRUE;
  }
  platform::console_write_hook previous_;
  void* context_;
};

std::vector<unsigned char> flat_of(const zm::message& m) {
  vector<unsigned char> v;
  m.flatten(v);
  return zm_test::std_bytes(v);
}

std::vector<unsigned char> worked_example() {
  zm::message m;
  m.set(zm::bool_id(5), true);
  m.set(zm::u32_id(2), 7u);
  m.set(zm::u32_id(0xFF0007), 0x00FE0002u);
  m.set(zm::string_id(1), string("abc"));
  m.set(zm::u32_array_id(0xFF0002), make_vector<unsigned int>({15, 3}));
  return flat_of(m);
}

std::vector<unsigned char> nested_example() {
  zm::message leaf;
  leaf.set(zm::u32_id(0xFF0008), 0x00FE0005u);
  const std::vector<unsigned char> leaf_flat = flat_of(leaf);
  const vector<unsigned char> leaf_bytes(leaf_flat.data(), leaf_flat.data() + leaf_flat.size());
  zm::message middle;
  middle.set(zm::message_id(3), leaf_bytes);
  const std::vector<unsigned char> middle_flat = flat_of(middle);
  zm::message top;
  top.set(zm::message_id(1), vector<unsigned char>(middle_flat.data(), middle_flat.data() + middle_flat.size()));
  vector<message_bytes> elements;
  elements.push_back(message_bytes(leaf_bytes));
  elements.push_back(message_bytes());
  top.set(zm::message_array_id(2), elements);
  return flat_of(top);
}

// These inputs nest two levels at most, so no dump line is wider than a
// short prefix, a field head and a value that costs its own bytes: every
// record buys at most a few dozen bytes of text with its four or more bytes.
const unsigned long long dump_bytes_per_input_byte = 24;

struct flip_totals {
  unsigned long long most_steps = 0;
  unsigned long long most_dumped = 0;
};

// The dump's stream for a whole sweep, with its bytes counted.
struct dump_sink {
  console_counter counter;
  consolebuf buffer{STD_OUTPUT_HANDLE};
  ostream out{&buffer};
};

// Runs one damaged input through every check; false (with a failure already
// reported) stops the sweep.
bool check(const std::vector<unsigned char>& input, dump_sink& sink, flip_totals& totals) {
  const unsigned int length = static_cast<unsigned int>(input.size());
  for (int mode : {zm::mode_normal, zm::mode_pass_through, zm::mode_bare}) {
    zm::message m;
    const unsigned long long steps = zm::flat::read(m, input.data(), length, mode);
    if (steps > totals.most_steps) totals.most_steps = steps;
    EXPECT_LE(steps, length) << "mode " << mode;

    const unsigned long long before = sink.counter.bytes;
    m.dump(sink.out, string());  // its last line ends with endl, which flushes
    const unsigned long long dumped = sink.counter.bytes - before;
    if (dumped > totals.most_dumped) totals.most_dumped = dumped;
    EXPECT_LE(dumped, dump_bytes_per_input_byte * (length + 1)) << "mode " << mode;

    const std::vector<unsigned char> again = flat_of(m);
    EXPECT_TRUE(zm::message(again.data(), static_cast<unsigned int>(again.size())) == m)
        << "mode " << mode;
    if (::testing::Test::HasFailure()) return false;
  }
  return true;
}

void flip(std::vector<unsigned char>& bytes, size_t bit) { bytes[bit / 8] ^= 1u << (bit % 8); }

void sweep(const std::vector<unsigned char>& original) {
  flip_totals totals;
  dump_sink sink;
  const size_t bits = original.size() * 8;
  std::vector<unsigned char> damaged = original;
  for (size_t i = 0; i < bits; ++i) {
    flip(damaged, i);
    for (size_t j = i; j < bits; ++j) {
      if (j != i) flip(damaged, j);
      if (!check(damaged, sink, totals)) {
        ADD_FAILURE() << "bits " << i << " and " << j << " flipped";
        return;
      }
      if (j != i) flip(damaged, j);
    }
    flip(damaged, i);
  }
  ::testing::Test::RecordProperty("most_steps", static_cast<int>(totals.most_steps));
  ::testing::Test::RecordProperty("most_dumped", static_cast<int>(totals.most_dumped));
}

TEST(BitFlips, WorkedExample) {
  const std::vector<unsigned char> input = worked_example();
  ASSERT_EQ(41u, input.size());
  sweep(input);
}

TEST(BitFlips, NestedMessage) {
  const std::vector<unsigned char> input = nested_example();
  ASSERT_GT(input.size(), 40u);
  sweep(input);
}

}  // namespace
