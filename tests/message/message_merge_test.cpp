// merge, contains and operator== of whole messages, including the rules
// for the three bool storage states.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using namespace zm_test;
using zm::message;

// Messages holding bools in a chosen storage state.
message with_inline_bool(unsigned int id, bool v) {
  // The first bool of a fresh message is stored in the body itself. No table is made until a
  // second id arrives, so one set is enough for this state.
  message m;
  m.set(zm::bool_id(id), v);
  return m;
}

// Builds a message whose bools sit in a table however few there are, even one or none. Setting the
// ids directly would leave a single bool inline, so two helper ids are set first and then taken
// out again.
message with_bool_table(std::vector<std::pair<unsigned int, bool> > bools) {
  message m;
  m.set(zm::bool_id(999), false);
  m.set(zm::bool_id(998), false);  // forces the table
  // Removing the helper ids empties the table but does not free it. With an empty list the result
  // therefore has a table and a bool count of 0, a state the rows below rely on.
  m.remove(zm::bool_id(999));
  m.remove(zm::bool_id(998));
  for (const auto& b : bools) m.set(zm::bool_id(b.first), b.second);
  return m;
}

TEST(MessageMerge, SelfAndNeverWrittenMessagesChangeNothing) {
  message m;
  m.set(zm::u32_id(1), 1);
  message sharer(m);
  // The body's address is kept because the fields alone can't show a needless copy: a detached
  // body would read the same.
  zm::message_body* b = body_of(m);

  m.merge(m);
  m.merge(sharer);  // same body
  m.merge(message());
  EXPECT_EQ(b, body_of(m)) << "no detach";
  // The two references are m and sharer. Merging a handle of the same body must neither add a
  // reference nor drop one.
  EXPECT_EQ(2, b->refcount);
}

TEST(MessageMerge, IntoAnEmptyMessageSharesTheOthersBody) {
  message other;
  other.set(zm::u32_id(1), 1);
  message m;
  // m has no fields of its own to keep, so the merge can take over the other's body instead of
  // copying fields one by one.
  m.merge(other);
  EXPECT_EQ(body_of(other), body_of(m));
  // The first write after sharing must give m a body of its own. Without that detach, id 2 would
  // also show up in other.
  m.set(zm::u32_id(2), 2);
  EXPECT_NE(body_of(other), body_of(m));
  EXPECT_FALSE(other.has(zm::u32_id(2)));

  // A marked body is deep-copied instead.
  other.ref(zm::u32_id(1)) = 5;
  // The reference handed out by ref can still write into other's body later. If n shared that
  // body, such a write would show through n, so the merge has to copy. The 5 read below shows that
  // the copy holds the value written through the reference.
  message n;
  n.merge(other);
  EXPECT_NE(body_of(other), body_of(n));
  EXPECT_EQ(5u, n.get(zm::u32_id(1), 0));
}

TEST(MessageMerge, OthersFieldsReplaceOursAndOursStay) {
  message m, other;
  m.set(zm::u32_id(5), 1);
  m.set(zm::u32_id(6), 6);
  m.set(zm::string_id(1), string("mine"));
  message seed;  // merged in, so that m holds an array without being marked
  seed.set(zm::u32_array_id(1), make_vector<unsigned int>({1, 2, 3}));
  m.merge(seed);
  // Makes sure there are three elements to replace. The merge below must leave {9}, not {1, 2, 3,
  // 9}: arrays are replaced as a whole, never appended to.
  ASSERT_EQ(3u, m.count(zm::u32_array_id(1)));
  other.set(zm::u32_id(5), 50);
  other.set(zm::string_id(1), string("theirs"));
  other.set(zm::u64_id(2), 2);
  other.set(zm::u32_array_id(1), make_vector<unsigned int>({9}));
  other.set(zm::raw_array_id(2), make_vector<vector<unsigned char> >({bytes({1})}));
  // Put on the body directly, so that the merge meets a source with retained records and can be
  // seen to leave them behind.
  body_of(other)->unparsed = zm::new_unparsed(2);
  message other_before(other);

  m.merge(other);
  EXPECT_EQ(50u, m.get(zm::u32_id(5), 0));
  EXPECT_EQ(6u, m.get(zm::u32_id(6), 0));
  EXPECT_EQ("theirs", text(m.value(zm::string_id(1))));
  EXPECT_EQ(2ull, m.get(zm::u64_id(2), 0));
  EXPECT_EQ(m.value(zm::u32_array_id(1)), make_vector<unsigned int>({9}));
  EXPECT_EQ(1u, m.count(zm::raw_array_id(2)));
  EXPECT_EQ(0, body_of(m)->unshareable) << "merge never marks";
  EXPECT_EQ(nullptr, body_of(m)->unparsed) << "retained records are not merged";
  // Equality ignores retained records, so this checks only that the merge left other's fields
  // alone.
  EXPECT_EQ(other, other_before);
  EXPECT_TRUE(m.contains(other));
}

TEST(MessageMerge, NewFieldsEnterInFrontInReverseOfTheOthersList) {
  message m, other;
  const zm::string_id a(1), b(2), c(3), d(4);
  m.set(a, string("a"));
  m.set(b, string("b"));    // m lists b, a
  other.set(c, string("c"));
  other.set(b, string("B"));
  other.set(d, string("d"));  // other lists d, b, c
  // The merge walks d, b, c from the head. d is new and goes in front, giving d, b, a; b exists
  // and gets its value replaced in place; c is new and goes in front, giving c, d, b, a.
  m.merge(other);
  EXPECT_EQ((std::vector<unsigned int>{c.id(), d.id(), b.id(), a.id()}), scalar_ids(m));
  EXPECT_EQ("B", text(m.value(b)));
}

TEST(MessageMerge, BoolStates) {
  // The messages come from functions, so that a row builds its own pair when it runs. table_after
  // tells whether the merged body must end up with a table, whatever the number of bools in it.
  struct row {
    const char* name;
    std::function<message()> mine, theirs;
    std::vector<std::pair<unsigned int, bool> > expected;
    bool table_after;
  };
  // A row's name puts the merged-in state first: "table over inline" merges a table into a message
  // with an inline bool. Two different ids can't both be inline, so that merge ends in a table,
  // while the same id is overwritten inline. Where both sides hold id 2, theirs wins.
  const row rows[] = {
      {"inline over inline", [] { return with_inline_bool(1, true); },
       [] { return with_inline_bool(2, true); }, {{1, true}, {2, true}}, true},
      {"inline over same inline", [] { return with_inline_bool(1, true); },
       [] { return with_inline_bool(1, false); }, {{1, false}}, false},
      {"table over inline", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({{2, true}, {3, false}}); }, {{1, true}, {2, true}, {3, false}}, true},
      {"empty table over inline", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({}); }, {{1, true}}, true},
      {"table over no bools", [] {
         // The u32 field gives m a body before the merge. A never-written message would just share
         // the other's body, and the step that brings a table into an existing body would not run.
         message m;
         m.set(zm::u32_id(1), 1);
         return m;
       },
       [] { return with_bool_table({{2, true}}); }, {{2, true}}, true},
      {"inline over table", [] { return with_bool_table({{1, false}, {2, false}}); },
       [] { return with_inline_bool(2, true); }, {{1, false}, {2, true}}, true},
      {"table over table", [] { return with_bool_table({{1, false}, {2, false}}); },
       [] { return with_bool_table({{2, true}, {3, true}}); }, {{1, false}, {2, true}, {3, true}}, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message m = r.mine();
    message theirs = r.theirs();
    m.merge(theirs);
    EXPECT_EQ(r.table_after, body_of(m)->bool_table != nullptr);
    // The count catches a bool that should not be there, which the loop over the expected ids
    // would miss.
    EXPECT_EQ(r.expected.size(), zm::bool_count(body_of(m)));
    for (const auto& b : r.expected) {
      ASSERT_TRUE(m.has(zm::bool_id(b.first))) << b.first;
      // The fallback is the opposite of the expected value, so a lookup that falls back can't pass
      // by luck.
      EXPECT_EQ(b.second, m.get(zm::bool_id(b.first), !b.second)) << b.first;
    }
    EXPECT_TRUE(m.contains(theirs));
  }
}

TEST(MessageContains, SubsetsAndEmptyMessages) {
  message m;
  m.set(zm::bool_id(1), true);
  m.set(zm::u32_id(1), 1);
  m.set(zm::string_id(1), string("s"));
  m.set(zm::u32_array_id(1), make_vector<unsigned int>({1}));
  message part;
  part.set(zm::u32_id(1), 1);
  part.set(zm::u32_array_id(1), make_vector<unsigned int>({1}));

  EXPECT_TRUE(m.contains(m));
  EXPECT_TRUE(m.contains(message()));
  EXPECT_FALSE(message().contains(m));
  EXPECT_TRUE(m.contains(part));
  EXPECT_FALSE(part.contains(m));
  // The id is still one that m holds, so only the value, 2 against 1, can make contains fail.
  part.set(zm::u32_id(1), 2);
  EXPECT_FALSE(m.contains(part)) << "an unequal value";
}

// contains over each combination of bool states, and == with it.
TEST(MessageContains, BoolStateRules) {
  // contains is asked of mine about theirs, in that direction only; equal must hold both ways.
  struct row {
    const char* name;
    std::function<message()> mine, theirs;
    bool contains, equal;
  };
  // Here a row's name starts with the state of mine. What counts is the bools held, not how they
  // are stored: one inline bool equals a table of that one key, and an empty table equals no
  // bools. Where contains is true but equal is false, mine has a bool that theirs lacks.
  const row rows[] = {
      {"inline has their inline", [] { return with_inline_bool(1, true); },
       [] { return with_inline_bool(1, true); }, true, true},
      {"inline, other value", [] { return with_inline_bool(1, true); },
       [] { return with_inline_bool(1, false); }, false, false},
      {"table has their inline", [] { return with_bool_table({{1, true}, {2, true}}); },
       [] { return with_inline_bool(1, true); }, true, false},
      {"no bools lack their inline", [] { return message(); }, [] { return with_inline_bool(1, true); },
       false, false},
      {"inline against a table of that one key", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({{1, true}}); }, true, true},
      {"inline against a table of another key", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({{2, true}}); }, false, false},
      {"inline against a table of two keys", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({{1, true}, {2, true}}); }, false, false},
      {"inline against an empty table", [] { return with_inline_bool(1, true); },
       [] { return with_bool_table({}); }, true, false},
      {"no bools against an empty table", [] { return message(); }, [] { return with_bool_table({}); },
       true, true},
      {"no bools against a table with a key", [] { return message(); },
       [] { return with_bool_table({{1, false}}); }, false, false},
      {"table against table", [] { return with_bool_table({{1, true}, {2, false}}); },
       [] { return with_bool_table({{2, false}, {1, true}}); }, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message a = r.mine(), b = r.theirs();
    EXPECT_EQ(r.contains, a.contains(b));
    EXPECT_EQ(r.equal, a == b);
    EXPECT_EQ(r.equal, b == a) << "equality is symmetric";
  }
}

// One field, per kind, differing in value: neither equal nor contained.
TEST(MessageEquality, ValuesCompareByKind) {
  // put writes the same id in one of two variants, chosen by 0 or 1, so the two messages differ in
  // a value and never in which fields they have.
  struct row {
    const char* name;
    std::function<void(message&, int)> put;
  };
  // The pairs are close enough to catch a shortcut in the comparison. The u64 values, 0x100000000
  // and 0x200000000, have equal low halves; the raw values are no bytes and one zero byte; {1} is
  // the start of {1, 2}; and the string arrays differ only in their second element.
  const row rows[] = {
      {"bool", [](message& m, int i) { m.set(zm::bool_id(1), i == 1); }},
      {"u32", [](message& m, int i) { m.set(zm::u32_id(1), i); }},
      {"u64", [](message& m, int i) { m.set(zm::u64_id(1), 0x100000000ull << i); }},
      {"string length", [](message& m, int i) { m.set(zm::string_id(1), string(i ? "ab" : "a")); }},
      {"string bytes", [](message& m, int i) { m.set(zm::string_id(1), string(i ? "ab" : "ac")); }},
      {"message", [](message& m, int i) { m.set(zm::message_id(1), bytes({0x4D, 0x32, (unsigned char)i})); }},
      {"raw", [](message& m, int i) { m.set(zm::raw_id(1), i ? bytes({0}) : bytes({})); }},
      {"bool[]", [](message& m, int i) { m.set(zm::bool_array_id(1), make_vector<bool>({true, i == 1})); }},
      {"u32[] count", [](message& m, int i) {
         m.set(zm::u32_array_id(1), i ? make_vector<unsigned int>({1, 2}) : make_vector<unsigned int>({1}));
       }},
      {"u32[] order", [](message& m, int i) {
         m.set(zm::u32_array_id(1), i ? make_vector<unsigned int>({1, 2}) : make_vector<unsigned int>({2, 1}));
       }},
      {"string[]", [](message& m, int i) {
         m.set(zm::string_array_id(1), make_vector<string>({string("x"), string(i ? "y" : "z")}));
       }},
      {"message[]", [](message& m, int i) {
         vector<message_bytes> v;
         v.push_back(message_bytes(bytes({0x4D, 0x32, (unsigned char)i})));
         m.set(zm::message_array_id(1), v);
       }},
      {"raw[]", [](message& m, int i) {
         m.set(zm::raw_array_id(1), make_vector<vector<unsigned char> >({bytes({1}), bytes({(unsigned char)i})}));
       }},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message a, b, c;
    a.set(zm::u32_id(100), 100);  // a common field beside the one under test
    b.set(zm::u32_id(100), 100);
    c.set(zm::u32_id(100), 100);
    r.put(a, 0);
    r.put(b, 1);
    // c is built separately with a's variant. It shows that the inequalities come from the value,
    // and that equal fields in separately built messages compare equal.
    r.put(c, 0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    EXPECT_FALSE(a.contains(b));
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(c.contains(a));
  }
}

TEST(MessageEquality, IgnoresOrderRetainedRecordsAndMarks) {
  message a, b;
  a.set(zm::string_id(1), string("1"));
  a.set(zm::string_id(2), string("2"));
  a.set(zm::u32_id(1), 1);
  a.set(zm::u32_id(12), 12);  // same start slot as 1
  // b gets the same fields in the opposite order. Its lists run the other way, and 12 is placed
  // before 1 although both start at the same slot, so the comparison has to look fields up by id
  // instead of by position.
  b.set(zm::u32_id(12), 12);
  b.set(zm::u32_id(1), 1);
  b.set(zm::string_id(2), string("2"));
  b.set(zm::string_id(1), string("1"));
  b.ref(zm::string_id(1));
  body_of(b)->unparsed = zm::new_unparsed(4);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == a);

  // A field more on either side breaks equality, though containment holds.
  b.set(zm::raw_id(3), bytes({}));
  // The extra raw field is empty but still counts as present, so an empty value is not the same as
  // a missing field.
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(b == a);
  EXPECT_TRUE(b.contains(a));
  // Once raw 3 is set too, the empty array is the only field a has beyond b, so the arrays must be
  // compared even when the rest matches.
  a.set(zm::u32_array_id(3), vector<unsigned int>());
  a.set(zm::raw_id(3), bytes({}));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(b == a);
  a.set(zm::u32_id(13), 13);
  // This evens out the arrays, leaving u32 13 as the only difference: a has three u32 fields and b
  // has two.
  b.set(zm::u32_array_id(3), vector<unsigned int>());
  EXPECT_FALSE(a == b) << "u32 counts differ";
  EXPECT_FALSE(b == a);
}

TEST(MessageEquality, NestedMessagesCompareAsTheirEncoding) {
  // The same two nested fields written in two orders: equal as messages,
  // different as bytes.
  const vector<unsigned char> ab = bytes({0x4D, 0x32, 1, 0, 0, 1, 2, 0, 0, 1});
  // The first two bytes stay in place and the two four-byte groups after them are swapped.
  const vector<unsigned char> ba = bytes({0x4D, 0x32, 2, 0, 0, 1, 1, 0, 0, 1});
  message a, b;
  a.set(zm::message_id(1), ab);
  b.set(zm::message_id(1), ba);
  EXPECT_FALSE(a == b);
  // With the same bytes on both sides the messages are equal, so the order of the bytes alone made
  // them differ. Code that compares nested messages by meaning has to decode them first.
  b.set(zm::message_id(1), ab);
  EXPECT_TRUE(a == b);
}

}  // namespace
