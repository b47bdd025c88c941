// The deep copy of a body whose list fields are all u64 words: the copy's
// scalars list is the original's reversed, every value is the original's,
// the two bodies change apart afterwards, and the copy takes further fields
// without disturbing the ones it has. Cases cover bodies whose nodes all sit
// inside the body, bodies with removed nodes (slots on the free list, or
// taken again), bodies that took a node block, a body whose list grew past
// eight and shrank back (its side index stays), and a body that once held a
// string.
#include <gtest/gtest.h>

#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using namespace zm_test;
using zm::message;

struct step {
  bool add;  // else remove
  unsigned int number;
};

struct copy_case {
  const char* name;
  std::vector<step> steps;   // applied in order to the original
  bool with_string;          // a string field set first and removed last
};

unsigned long long value_of(unsigned int number) { return 0x0123456789ABCDEFull ^ (number * 0x9E3779B97F4A7C15ull); }

std::vector<unsigned int> u64_numbers(const message& m) {
  std::vector<unsigned int> numbers;
  for (unsigned int id : scalar_ids(m)) numbers.push_back(id & 0xFFFF);
  return numbers;
}

message build(const copy_case& c) {
  message m;
  if (c.with_string) m.set(zm::string_id(900), string("text"));
  for (const step& s : c.steps) {
    if (s.add)
      m.set(zm::u64_id(s.number), value_of(s.number));
    else
      m.remove(zm::u64_id(s.number));
  }
  if (c.with_string) m.remove(zm::string_id(900));
  return m;
}

std::vector<step> adds(unsigned int from, unsigned int to) {
  return numbered(from, to, [](unsigned int n) { return step{true, n}; });
}

const std::vector<copy_case>& cases() {
  static const std::vector<copy_case> all = {
      {"one field", adds(1, 1), false},
      {"three fields", adds(1, 3), false},
      {"seven fields", adds(1, 7), false},
      {"eight fields, every slot inside the body", adds(1, 8), false},
      {"nine fields, one in a node block", adds(1, 9), false},
      {"twenty fields", adds(1, 20), false},
      {"past eight and back to six", join(adds(1, 10), {{false, 3}, {false, 10}, {false, 1}, {false, 6}}), false},
      {"a removed field's slot still free", join(adds(1, 4), {{false, 2}}), false},
      {"a removed field's slot taken again", join(adds(1, 4), {{false, 2}, {true, 5}}), false},
      {"eight fields, a removed one's slot taken again", join(adds(1, 8), {{false, 3}, {true, 9}}), false},
      {"the newest field removed", join(adds(1, 5), {{false, 5}}), false},
      {"every field removed", join(adds(1, 3), {{false, 1}, {false, 2}, {false, 3}}), false},
      {"removed and set again in another order",
       join(adds(1, 6), {{false, 1}, {false, 4}, {true, 4}, {true, 1}, {true, 7}}), false},
      {"a string once held", adds(1, 5), true},
  };
  return all;
}

// A case's message, its u64 numbers in list order, and a copy of it made
// by changing a u32 of a handle sharing the body, as a caller copies and
// then changes a message.
struct copied {
  const message original;
  const std::vector<unsigned int> order;
  message copy;

  explicit copied(const copy_case& c) : original(build(c)), order(u64_numbers(original)), copy(original) {
    copy.set(zm::u32_id(1), 7);
  }
};

TEST(WordFieldsCopy, ReversesTheListAndKeepsEveryValue) {
  for (const copy_case& c : cases()) {
    SCOPED_TRACE(c.name);
    copied k(c);
    auto& [original, order, copy] = k;
    ASSERT_NE(body_of(original), body_of(copy));

    EXPECT_EQ(std::vector<unsigned int>(order.rbegin(), order.rend()), u64_numbers(copy));
    EXPECT_EQ(order, u64_numbers(original));
    for (unsigned int n : order) {
      ASSERT_TRUE(copy.has(zm::u64_id(n))) << n;
      EXPECT_EQ(value_of(n), copy.get(zm::u64_id(n), 0)) << n;
    }
    EXPECT_FALSE(copy.has(zm::string_id(900)));
    EXPECT_EQ(original.flat_size(), copy.flat_size() - 8) << "the copy holds its u32 and the same u64s";
  }
}

TEST(WordFieldsCopy, CopyAndOriginalChangeApart) {
  for (const copy_case& c : cases()) {
    SCOPED_TRACE(c.name);
    copied k(c);
    auto& [original, order, copy] = k;

    // Changes, removals and new fields on the copy, then a string: the new
    // nodes must take slots that no kept node holds.
    for (unsigned int n : order) copy.ref(zm::u64_id(n)) = n;
    if (!order.empty()) copy.remove(zm::u64_id(order.front()));
    for (unsigned int n = 100; n < 112; ++n) copy.set(zm::u64_id(n), n * 3);
    copy.set(zm::string_id(901), string("later"));

    for (unsigned int n : order) EXPECT_EQ(value_of(n), original.get(zm::u64_id(n), 0)) << n;
    EXPECT_EQ(order, u64_numbers(original));
    EXPECT_FALSE(original.has(zm::u64_id(100)));
    for (size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], copy.get(zm::u64_id(order[i]), 0));
    if (!order.empty()) {
      EXPECT_FALSE(copy.has(zm::u64_id(order.front())));
    }
    for (unsigned int n = 100; n < 112; ++n) EXPECT_EQ(n * 3, copy.get(zm::u64_id(n), 0)) << n;
    EXPECT_EQ("later", text(copy.value(zm::string_id(901))));
  }
}

// A copy of a copy reverses again, back to the original's order.
TEST(WordFieldsCopy, ACopyOfACopyHasTheOriginalOrder) {
  for (const copy_case& c : cases()) {
    SCOPED_TRACE(c.name);
    copied first(c);
    message second(first.copy);
    second.set(zm::u32_id(2), 8);
    EXPECT_EQ(first.order, u64_numbers(second));
    for (unsigned int n : first.order) EXPECT_EQ(value_of(n), second.get(zm::u64_id(n), 0)) << n;
  }
}

// A copy whose body block was a longer copy's a moment before holds only its
// own fields: nothing of what the block held before is found in it.
TEST(WordFieldsCopy, ACopyInALongerCopysBlockHoldsOnlyItsOwnFields) {
  const message longer = build({"eight", adds(1, 8), false});
  for (unsigned int count = 0; count < 8; ++count) {
    SCOPED_TRACE(count);
    const message shorter = build({"shorter", adds(11, 10 + count), false});
    {
      message gone(longer);
      gone.set(zm::u32_id(1), 7);
    }
    message copy(shorter);
    copy.set(zm::u32_id(1), 7);
    for (unsigned int n = 1; n <= 8; ++n) EXPECT_FALSE(copy.has(zm::u64_id(n))) << n;
    const std::vector<unsigned int> order = u64_numbers(shorter);
    EXPECT_EQ(std::vector<unsigned int>(order.rbegin(), order.rend()), u64_numbers(copy));
    for (unsigned int n : order) EXPECT_EQ(value_of(n), copy.get(zm::u64_id(n), 0)) << n;
  }
}

}  // namespace
