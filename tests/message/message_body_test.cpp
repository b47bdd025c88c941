// Message bodies: sharing, copy-on-write, marking by ref, the deep copy of
// detach with its reversed lists, and the side index of long lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "support/init_order.h"
#include "tests/message/message_test_support.h"

namespace {

using namespace zm_test;
using zm::message;

const zm::string_id s_a(1), s_b(2), s_c(3);

// A static message of the plug-in's rank is built after the empty body: had
// the empty body been built later, it would have reset the count this
// message added.
message static_message ARLAN_INIT_ORDER(ARLAN_INIT_PLUGIN);

TEST(MessageBody, StaticMessagesAreBuiltOnTheEmptyBody) {
  EXPECT_EQ(&zm::empty_body, body_of(static_message));
  EXPECT_EQ(2, zm::empty_body.refcount) << "its own reference and the static message";
  EXPECT_EQ(11u, zm::empty_body.u32_table.capacity);
}

TEST(MessageBody, EmptyMessagesShareTheEmptyBody) {
  const int base = zm::empty_body.refcount;  // its own and the static message
  {
    message a, b;
    EXPECT_EQ(&zm::empty_body, body_of(a));
    EXPECT_EQ(&zm::empty_body, body_of(b));
    EXPECT_EQ(base + 2, zm::empty_body.refcount);

    a.set(zm::u32_id(1), 5);
    EXPECT_NE(&zm::empty_body, body_of(a));
    EXPECT_EQ(1, body_of(a)->refcount);
    EXPECT_EQ(&zm::empty_body, body_of(b));
    EXPECT_FALSE(b.has(zm::u32_id(1)));
    EXPECT_EQ(0u, zm::empty_body.u32_table.used) << "the empty body is never written";
  }
  EXPECT_EQ(base, zm::empty_body.refcount);
}

TEST(MessageBody, DetachFromTheEmptyBodyGivesAFreshBody) {
  message m;
  zm::message_access::detach(m);
  zm::message_body* b = body_of(m);
  EXPECT_NE(&zm::empty_body, b);
  EXPECT_EQ(1, b->refcount);
  EXPECT_EQ(2, zm::empty_body.refcount) << "the detached handle let go of it";
  EXPECT_EQ(nullptr, b->bool_table);
  EXPECT_EQ(zm::no_id, b->inline_bool_id);
  EXPECT_EQ(11u, b->u32_table.capacity);
  EXPECT_EQ(nullptr, b->scalars);
  EXPECT_EQ(nullptr, b->arrays);
  EXPECT_EQ(nullptr, b->unparsed);
  EXPECT_EQ(0, b->unshareable);
}

TEST(MessageBody, AssignmentSharesAndReleases) {
  message a, b;
  a.set(s_a, string("x"));
  b.set(s_b, string("y"));
  b = a;  // b's old body is released (ASan reports a leak otherwise)
  EXPECT_EQ(body_of(a), body_of(b));
  EXPECT_EQ(2, body_of(a)->refcount);

  message& self = a;
  a = self;
  EXPECT_EQ(body_of(b), body_of(a));
  EXPECT_EQ(2, body_of(a)->refcount) << "self-assignment keeps body and count";
}

// Every changing operation, applied to a copy, must leave the original alone
// and give the copy its own body, even when it then finds nothing to do.
TEST(MessageBody, EveryChangeOfACopyDetachesIt) {
  struct change {
    const char* name;
    std::function<void(message&)> apply;
  };
  const change changes[] = {
      {"set bool", [](message& m) { m.set(zm::bool_id(1), true); }},
      {"set u32", [](message& m) { m.set(zm::u32_id(1), 9); }},
      {"set string", [](message& m) { m.set(s_a, string("changed")); }},
      {"remove absent u64", [](message& m) { m.remove(zm::u64_id(77)); }},
      {"remove absent bool", [](message& m) { m.remove(zm::bool_id(77)); }},
      {"remove absent array", [](message& m) { m.remove(zm::raw_array_id(77)); }},
      {"ref u32", [](message& m) { m.ref(zm::u32_id(1)) = 9; }},
      {"set array", [](message& m) { m.set(zm::u32_array_id(4), make_vector<unsigned int>({1})); }},
      {"merge", [](message& m) {
         message other;
         other.set(zm::u32_id(1), 9);
         m.merge(other);
       }},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    message original;
    original.set(zm::u32_id(1), 5);
    original.set(s_a, string("a"));
    original.set(s_b, string("b"));
    message copy(original);
    ASSERT_EQ(body_of(original), body_of(copy));

    c.apply(copy);
    EXPECT_NE(body_of(original), body_of(copy));
    EXPECT_EQ(1, body_of(original)->refcount);
    EXPECT_EQ(1, body_of(copy)->refcount);
    EXPECT_EQ(5u, original.get(zm::u32_id(1), 0));
    EXPECT_EQ("a", text(original.value(s_a)));
    EXPECT_FALSE(original.has(zm::bool_id(1)));
    EXPECT_FALSE(original.has(zm::u32_array_id(4)));
    EXPECT_EQ((std::vector<unsigned int>{s_b.id(), s_a.id()}), scalar_ids(original));
  }
}

TEST(MessageBody, RemovingAnAbsentFieldOfASharedBodyReversesTheCopy) {
  message a;
  a.set(s_a, string("1"));
  a.set(s_b, string("2"));
  a.set(s_c, string("3"));
  message b(a);
  b.remove(zm::string_id(99));
  EXPECT_EQ((std::vector<unsigned int>{s_a.id(), s_b.id(), s_c.id()}), scalar_ids(b));
  EXPECT_EQ((std::vector<unsigned int>{s_c.id(), s_b.id(), s_a.id()}), scalar_ids(a));
}

TEST(MessageBody, ListOrderAfterSetAndDetach) {
  message m;
  m.set(s_a, string("1"));
  m.set(s_b, string("2"));
  m.set(s_c, string("3"));
  EXPECT_EQ((std::vector<unsigned int>{s_c.id(), s_b.id(), s_a.id()}), scalar_ids(m));
  m.set(s_b, string("22"));
  EXPECT_EQ((std::vector<unsigned int>{s_c.id(), s_b.id(), s_a.id()}), scalar_ids(m))
      << "setting an existing field keeps its place";

  message copy(m);
  copy.set(s_b, string("changed"));
  EXPECT_EQ((std::vector<unsigned int>{s_a.id(), s_b.id(), s_c.id()}), scalar_ids(copy));
  EXPECT_EQ((std::vector<unsigned int>{s_c.id(), s_b.id(), s_a.id()}), scalar_ids(m));
  EXPECT_EQ("22", text(m.value(s_b)));
  EXPECT_EQ("changed", text(copy.value(s_b)));

  zm::u32_array_id x(1), y(2);
  m.set(x, make_vector<unsigned int>({1}));
  m.set(y, make_vector<unsigned int>({2}));
  EXPECT_EQ((std::vector<unsigned int>{y.id(), x.id()}), array_ids(m));
  message marked_copy(m);  // the array setters marked m: deep-copied at once
  EXPECT_EQ((std::vector<unsigned int>{x.id(), y.id()}), array_ids(marked_copy));
}

TEST(MessageBody, RefMarksTheBodySoEveryCopyIsPrivate) {
  message m;
  m.set(zm::u32_id(1), 1);
  message earlier(m);  // shared before the ref
  unsigned int& r = m.ref(zm::u32_id(1));
  EXPECT_NE(body_of(earlier), body_of(m)) << "ref detaches first";
  EXPECT_EQ(1, body_of(m)->unshareable);

  message copy(m);
  EXPECT_NE(body_of(m), body_of(copy));
  EXPECT_EQ(0, body_of(copy)->unshareable) << "the copy itself is not marked";
  message assigned;
  assigned = m;
  EXPECT_NE(body_of(m), body_of(assigned));
  EXPECT_EQ(1, body_of(m)->refcount);

  r = 42;
  EXPECT_EQ(42u, m.get(zm::u32_id(1), 0));
  EXPECT_EQ(1u, copy.get(zm::u32_id(1), 0));
  EXPECT_EQ(1u, assigned.get(zm::u32_id(1), 0));
  EXPECT_EQ(1u, earlier.get(zm::u32_id(1), 0));

  message copy_of_copy(copy);
  EXPECT_EQ(body_of(copy), body_of(copy_of_copy)) << "an unmarked copy shares again";
}

TEST(MessageBody, DetachCopiesEveryPartDeeply) {
  message m;
  m.set(zm::bool_id(1), true);
  m.set(zm::bool_id(2), false);  // table state
  m.set(zm::u32_id(3), 3);
  m.set(zm::u64_id(4), 0x1122334455667788ull);
  m.set(zm::string_id(5), string("five"));
  m.set(zm::message_id(6), bytes({0x4D, 0x32}));
  m.set(zm::raw_id(7), bytes({7, 7}));
  m.set(zm::bool_array_id(8), make_vector<bool>({true, false}));
  m.set(zm::u32_array_id(9), make_vector<unsigned int>({9, 99}));
  m.set(zm::string_array_id(10), make_vector<string>({string("t"), string("en")}));
  vector<message_bytes> nested;
  nested.push_back(message_bytes(bytes({0x4D, 0x32})));
  m.set(zm::message_array_id(11), nested);
  m.set(zm::raw_array_id(12), make_vector<vector<unsigned char> >({bytes({1}), bytes({})}));
  body_of(m)->unparsed = zm::new_unparsed(3);
  (*body_of(m)->unparsed)[0] = 0xAB;

  message copy(m);  // m is marked, so this is a detach
  zm::message_body* b = body_of(copy);
  ASSERT_NE(body_of(m), b);
  EXPECT_EQ(copy, m);
  ASSERT_NE(nullptr, b->bool_table);
  EXPECT_NE(body_of(m)->bool_table, b->bool_table);
  EXPECT_EQ(body_of(m)->bool_table->capacity, b->bool_table->capacity);
  ASSERT_NE(nullptr, b->unparsed);
  EXPECT_NE(body_of(m)->unparsed, b->unparsed);
  EXPECT_EQ((std::vector<unsigned char>{0xAB, 0, 0}), std_bytes(*b->unparsed));

  // Writing through the copy's references leaves the original untouched.
  copy.ref(zm::string_id(5)).append("!");
  copy.ref(zm::raw_id(7))[0] = 0;
  copy.ref(zm::string_array_id(10))[1] = string("x");
  copy.ref(zm::raw_array_id(12))[0][0] = 2;
  copy.ref(zm::message_array_id(11))[0].push_back(0);
  copy.ref(zm::bool_id(1)) = false;
  EXPECT_EQ("five", text(m.value(zm::string_id(5))));
  EXPECT_EQ(7, m.value(zm::raw_id(7))[0]);
  EXPECT_EQ("en", text(m.value(zm::string_array_id(10))[1]));
  EXPECT_EQ(1, m.value(zm::raw_array_id(12))[0][0]);
  EXPECT_EQ(2u, m.value(zm::message_array_id(11))[0].size());
  EXPECT_TRUE(m.get(zm::bool_id(1), false));
  EXPECT_FALSE(copy == m);
}

// Lists long enough for the side index: lookups, order and reversal must be
// exactly those of the plain list, through links, unlinks and copies.
TEST(MessageBody, LongListsKeepLookupsAndOrderExact) {
  const unsigned int n = 300;
  message m;
  for (unsigned int i = 0; i < n; ++i) m.set(zm::string_id(i), string(std::to_string(i).c_str()));
  // Remove from the head, the tail and the middle, and re-add one.
  m.remove(zm::string_id(n - 1));
  m.remove(zm::string_id(0));
  for (unsigned int i = 100; i < 200; i += 3) m.remove(zm::string_id(i));
  m.set(zm::string_id(100), string("back"));

  std::vector<unsigned int> expected;
  expected.push_back(zm::string_id(100).id());
  for (unsigned int i = n - 2; i >= 1; --i)
    if (i >= 200 || i < 100 || (i - 100) % 3 != 0) expected.push_back(zm::string_id(i).id());
  EXPECT_EQ(expected, scalar_ids(m));

  for (unsigned int i = 0; i < n + 10; ++i) {
    bool present = i == 100 || (i >= 1 && i <= n - 2 && (i >= 200 || i < 100 || (i - 100) % 3 != 0));
    ASSERT_EQ(present, m.has(zm::string_id(i))) << i;
    if (present && i != 100) {
      ASSERT_EQ(std::to_string(i), text(m.value(zm::string_id(i))));
    }
  }
  EXPECT_FALSE(m.has(zm::raw_id(5))) << "same number, other kind";

  message copy(m);
  copy.remove(zm::string_id(5));  // detaches: the copy's list is reversed
  std::vector<unsigned int> reversed(expected.rbegin(), expected.rend());
  reversed.erase(std::find(reversed.begin(), reversed.end(), zm::string_id(5).id()));
  EXPECT_EQ(reversed, scalar_ids(copy));
  for (unsigned int id : reversed) ASSERT_TRUE(copy.has(zm::string_id(id)));
  EXPECT_FALSE(copy.has(zm::string_id(5)));
  EXPECT_TRUE(m.has(zm::string_id(5)));

  // Emptying a long list and filling it again.
  for (unsigned int id : reversed) copy.remove(zm::string_id(id));
  EXPECT_EQ(nullptr, body_of(copy)->scalars);
  for (unsigned int i = 0; i < 20; ++i) copy.set(zm::u64_id(i), i);
  for (unsigned int i = 0; i < 20; ++i) EXPECT_EQ(i, copy.get(zm::u64_id(i), 99)) << i;
  EXPECT_FALSE(copy.has(zm::string_id(1)));
}

TEST(MessageBody, LongArrayListsKeepLookupsExact) {
  message m;
  for (unsigned int i = 0; i < 50; ++i) m.set(zm::u32_array_id(i), make_vector<unsigned int>({i}));
  for (unsigned int i = 0; i < 50; i += 2) m.remove(zm::u32_array_id(i));
  for (unsigned int i = 0; i < 50; ++i) {
    ASSERT_EQ(i % 2 == 1, m.has(zm::u32_array_id(i))) << i;
    if (i % 2) {
      ASSERT_EQ(i, m.value(zm::u32_array_id(i))[0]);
    }
  }
  message copy(m);
  EXPECT_EQ(copy, m);
  std::vector<unsigned int> ids = array_ids(copy);
  EXPECT_EQ(25u, ids.size());
  EXPECT_EQ(zm::u32_array_id(1).id(), ids.front()) << "reversed by the deep copy";
}

}  // namespace

namespace {

// Deep copies of lists of u64 fields (copied as plain words) mixed with
// strings and arrays, at the sizes where the copy's slots move from the
// body's own to a block and where the side index starts: every value, the
// reversed order, lookups of absent ids, and a copy that changes apart from
// its source and outlives it.
TEST(MessageBody, DeepCopiesOfPlainAndOwningNodesAtEverySize) {
  struct size_case {
    unsigned int u64s, strings, arrays;
  };
  const size_case cases[] = {{1, 0, 0}, {4, 0, 0}, {5, 0, 0}, {3, 1, 1},  {8, 0, 0},
                             {9, 0, 0}, {6, 3, 9}, {40, 0, 0}, {20, 20, 2}, {0, 0, 12}};
  for (const size_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.u64s << " u64s, " << c.strings << " strings, " << c.arrays
                                      << " arrays");
    std::unique_ptr<message> source(new message);
    // Interleaved, so plain and owning nodes alternate in the list.
    for (unsigned int i = 0; i < c.u64s || i < c.strings; ++i) {
      if (i < c.u64s) source->set(zm::u64_id(i), 0x0101010101010101ull * (i + 1));
      if (i < c.strings) source->set(zm::string_id(i), string(std::to_string(i * 7).c_str()));
    }
    for (unsigned int i = 0; i < c.arrays; ++i)
      source->set(zm::u32_array_id(i), make_vector<unsigned int>({i, i + 1}));
    const std::vector<unsigned int> scalars = scalar_ids(*source);
    const std::vector<unsigned int> arrays = array_ids(*source);

    message copy(*source);
    copy.set(zm::u32_id(1), 1);  // detaches
    ASSERT_NE(body_of(*source), body_of(copy));
    EXPECT_EQ(std::vector<unsigned int>(scalars.rbegin(), scalars.rend()), scalar_ids(copy));
    EXPECT_EQ(std::vector<unsigned int>(arrays.rbegin(), arrays.rend()), array_ids(copy));
    for (unsigned int i = 0; i < c.u64s + 2; ++i) {
      ASSERT_EQ(i < c.u64s, copy.has(zm::u64_id(i))) << i;
      if (i < c.u64s) {
        ASSERT_EQ(0x0101010101010101ull * (i + 1), copy.get(zm::u64_id(i), 0)) << i;
      }
    }
    for (unsigned int i = 0; i < c.strings; ++i) ASSERT_EQ(std::to_string(i * 7), text(copy.value(zm::string_id(i))));
    for (unsigned int i = 0; i < c.arrays; ++i) ASSERT_EQ(i + 1, copy.value(zm::u32_array_id(i))[1]);
    EXPECT_FALSE(copy.has(zm::string_id(c.strings))) << "absent ids stay absent";

    // Changes to the copy, including removals that free slots and new
    // fields that take them, stay in the copy.
    const bool removes = c.u64s > 1;
    if (c.u64s) {
      copy.set(zm::u64_id(0), 5);
      if (removes) copy.remove(zm::u64_id(c.u64s - 1));
      copy.set(zm::u64_id(c.u64s + 10), 6);
      EXPECT_EQ(0x0101010101010101ull, source->get(zm::u64_id(0), 0));
      EXPECT_TRUE(source->has(zm::u64_id(c.u64s - 1)));
      EXPECT_FALSE(source->has(zm::u64_id(c.u64s + 10)));
    }
    source.reset();
    if (c.u64s) {
      EXPECT_EQ(5u, copy.get(zm::u64_id(0), 0));
      EXPECT_EQ(6u, copy.get(zm::u64_id(c.u64s + 10), 0));
      EXPECT_NE(removes, copy.has(zm::u64_id(c.u64s - 1)));
    }
    for (unsigned int i = 0; i < c.strings; ++i) ASSERT_EQ(std::to_string(i * 7), text(copy.value(zm::string_id(i))));
  }
}

}  // namespace
