// Lookups in short scalars lists (at most eight u64, string and raw fields,
// the lengths that get no side index), through sets and removals in every
// order, a list that grows past eight and shrinks back, and deep copies:
// after every step each field of the case is found with its latest value,
// and each removed or never set one is absent, in the message and in a copy
// made by changing a handle that shared its body.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using namespace zm_test;
using zm::message;

enum kind { k_u64, k_string, k_raw };

struct step {
  bool add;  // else remove
  kind k;
  unsigned int number;
};

struct lookup_case {
  const char* name;
  std::vector<step> steps;
};

// The value a step stores: distinct per kind, number and step, so that a
// lookup finding a stale or a neighbouring node shows.
std::string value_text(kind k, unsigned int number, size_t at) {
  return std::to_string(k) + ":" + std::to_string(number) + "@" + std::to_string(at);
}

// What the message should hold: (kind, number) -> value text.
typedef std::map<std::pair<int, unsigned int>, std::string> model;

void apply(message& m, model& held, const step& s, size_t at) {
  const unsigned long long word = s.number * 1000ull + at;
  const std::string v = s.k == k_u64 ? std::to_string(word) : value_text(s.k, s.number, at);
  if (s.add) held[{s.k, s.number}] = v;
  else held.erase({s.k, s.number});
  switch (s.k) {
    case k_u64:
      if (s.add) m.set(zm::u64_id(s.number), word);
      else m.remove(zm::u64_id(s.number));
      break;
    case k_string:
      if (s.add) m.set(zm::string_id(s.number), string(v.c_str()));
      else m.remove(zm::string_id(s.number));
      break;
    case k_raw: {
      vector<unsigned char> bytes;
      for (char c : v) bytes.push_back(static_cast<unsigned char>(c));
      if (s.add) m.set(zm::raw_id(s.number), bytes);
      else m.remove(zm::raw_id(s.number));
      break;
    }
  }
}

// Every field a case touches is present with its value when the model has
// it, else absent; numbers 1-12 of every kind are looked up.
void expect_holds(const message& m, const model& held) {
  for (int k = k_u64; k <= k_raw; ++k) {
    for (unsigned int n = 1; n <= 12; ++n) {
      SCOPED_TRACE("kind " + std::to_string(k) + " number " + std::to_string(n));
      const auto it = held.find({k, n});
      const bool want = it != held.end();
      switch (k) {
        case k_u64:
          ASSERT_EQ(want, m.has(zm::u64_id(n)));
          if (want) {
            EXPECT_EQ(it->second, std::to_string(m.value(zm::u64_id(n))));
          }
          break;
        case k_string:
          ASSERT_EQ(want, m.has(zm::string_id(n)));
          if (want) {
            EXPECT_EQ(it->second, text(m.value(zm::string_id(n))));
          }
          break;
        case k_raw: {
          ASSERT_EQ(want, m.has(zm::raw_id(n)));
          if (!want) break;
          const std::vector<unsigned char> got = std_bytes(m.value(zm::raw_id(n)));
          EXPECT_EQ(it->second, std::string(got.begin(), got.end()));
          break;
        }
      }
    }
  }
}

std::vector<step> adds(kind k, unsigned int from, unsigned int to) {
  return numbered(from, to, [k](unsigned int n) { return step{true, k, n}; });
}

const std::vector<lookup_case>& cases() {
  static const std::vector<lookup_case> all = {
      {"eight strings", adds(k_string, 1, 8)},
      {"kinds mixed, the same numbers",
       join(join(adds(k_u64, 1, 3), adds(k_string, 1, 3)), adds(k_raw, 1, 2))},
      {"the oldest removed", join(adds(k_string, 1, 5), {{false, k_string, 1}})},
      {"the newest removed", join(adds(k_string, 1, 5), {{false, k_string, 5}})},
      {"a middle one removed and set again",
       join(adds(k_u64, 1, 6), {{false, k_u64, 3}, {true, k_u64, 3}, {false, k_u64, 4}})},
      {"every one removed, then new ones",
       join(join(adds(k_raw, 1, 4), {{false, k_raw, 2}, {false, k_raw, 4}, {false, k_raw, 1}, {false, k_raw, 3}}),
            adds(k_raw, 5, 8))},
      {"a full list emptied from the newest",
       join(adds(k_string, 1, 8), {{false, k_string, 8}, {false, k_string, 7}, {false, k_string, 6},
                                   {false, k_string, 5}, {false, k_string, 4}, {false, k_string, 3},
                                   {false, k_string, 2}, {false, k_string, 1}})},
      {"absent ids removed", join(adds(k_u64, 1, 4), {{false, k_u64, 9}, {false, k_string, 1}})},
      {"past eight and back",
       join(adds(k_string, 1, 10), {{false, k_string, 2}, {false, k_string, 9}, {false, k_string, 5}})},
      {"values replaced", join(adds(k_string, 1, 4), {{true, k_string, 2}, {true, k_string, 4}})},
  };
  return all;
}

TEST(ShortListLookup, EveryStepFindsExactlyTheHeldFields) {
  for (const lookup_case& c : cases()) {
    SCOPED_TRACE(c.name);
    message m;
    model held;
    for (size_t at = 0; at < c.steps.size(); ++at) {
      SCOPED_TRACE("after step " + std::to_string(at));
      apply(m, held, c.steps[at], at);
      expect_holds(m, held);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// A deep copy finds the same fields, and so does the copy after its own
// removals and sets (its lookups go through what the copy built for itself).
TEST(ShortListLookup, ADeepCopyFindsTheSameFields) {
  for (const lookup_case& c : cases()) {
    SCOPED_TRACE(c.name);
    message original;
    model held;
    for (size_t at = 0; at < c.steps.size(); ++at) apply(original, held, c.steps[at], at);
    message copy(original);
    copy.set(zm::u32_id(1), 7);
    ASSERT_NE(body_of(original), body_of(copy));
    expect_holds(copy, held);
    expect_holds(original, held);

    model changed = held;
    size_t at = c.steps.size();
    for (const auto& field : held) {
      apply(copy, changed, {false, kind(field.first.first), field.first.second}, at++);
      break;
    }
    apply(copy, changed, {true, k_string, 11}, at++);
    apply(copy, changed, {true, k_u64, 12}, at++);
    expect_holds(copy, changed);
    expect_holds(original, held);
  }
}

}  // namespace
