// Every single and double bit flip of two small messages (the worked example,
// and one with nested messages in a field and an array): each damaged input
// reads in every mode within a step count bounded by its length, dumps
// within a fixed multiple of its length, and survives writing and reading
// again unchanged. Work is counted (reader steps, bytes dumped), not timed.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "fuzz/console_sink.h"
#include "message/format.h"
#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_printer.h"

namespace {

using flat_examples::flat_bytes;
using flat_examples::flat_value;

// A message with nested messages two levels deep in a field, and a message
// array of the nested example's inner message and an empty value.
std::vector<unsigned char> nested_example() {
  const vector<unsigned char> leaf = flat_value(flat_examples::nested_example_inner());
  zm::message top;
  top.set(zm::message_id(1), flat_value(flat_examples::nested_example()));
  vector<message_bytes> elements;
  elements.push_back(message_bytes(leaf));
  elements.push_back(message_bytes());
  top.set(zm::message_array_id(2), elements);
  return flat_bytes(top);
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
  zm_fuzz::console_sink counter;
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

    const unsigned long long before = sink.counter.bytes();
    m.dump(sink.out, string());  // its last line ends with endl, which flushes
    const unsigned long long dumped = sink.counter.bytes() - before;
    if (dumped > totals.most_dumped) totals.most_dumped = dumped;
    EXPECT_LE(dumped, dump_bytes_per_input_byte * (length + 1)) << "mode " << mode;

    const std::vector<unsigned char> again = flat_bytes(m);
    EXPECT_EQ(zm::message(again.data(), static_cast<unsigned int>(again.size())), m)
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
  const std::vector<unsigned char> input = flat_bytes(flat_examples::worked_example());
  ASSERT_EQ(41u, input.size());
  sweep(input);
}

TEST(BitFlips, NestedMessage) {
  const std::vector<unsigned char> input = nested_example();
  ASSERT_GT(input.size(), 40u);
  sweep(input);
}

}  // namespace
