// Field access: typed ids, bools and their storage states, u32s, the four
// list kinds and the five array kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using namespace zm_test;
using zm::message;

// Checks how fields are addressed, stored and read back through a message. An id joins a field
// number with a kind tag, and that joined value picks the field in set, get, value, ref, has and
// remove. Most tests drive this public interface, then look into the body through body_of,
// scalar_ids or array_ids to pin down the storage behind it: an inline bool or a bool table, list
// order and the unshareable mark. Typed suites run one set of checks over several kinds, each
// described by a small struct that supplies the id type, sample values and a comparison.
TEST(TypedIds, PutTheKindTagOverTheNumber) {
  struct row {
    unsigned int given, id;
  };
  // Bools have tag zero, so only the clearing of the top five bits shows: 0xF8000005 becomes 5,
  // while 0x06FF0001 keeps its bits 25 and 26.
  const row bool_rows[] = {{2010, 2010}, {0x06FF0001, 0x06FF0001}, {0xF8000005, 5}};
  for (const row& r : bool_rows) EXPECT_EQ(r.id, zm::bool_id(r.given).id()) << std::hex << r.given;

  EXPECT_EQ(0x300007DAu, zm::raw_id(2010).id());
  EXPECT_EQ(2010u, zm::raw_id(2010).number());
  EXPECT_EQ(0x080007D2u, zm::u32_id(2002).id());
  EXPECT_EQ(0xA8FE0002u, zm::message_array_id(0xFE0002).id());
  // A number that already carries a tag loses it: a u64 id can never come out
  // string-tagged. Bits 24-26 stay as given.
  EXPECT_EQ(0x10000005u, zm::u64_id(0x20000005).id());
  EXPECT_EQ(0x26000001u, zm::string_id(0x06000001).id());
  // 0xFA loses its top five bits and keeps 0x02; the raw array tag 0xB0 over that gives 0xB2.
  EXPECT_EQ(0xB2000001u, zm::raw_array_id(0xFA000001).id());
}

// The string and the raw field sit in the same scalars list, so lookup and removal there must
// compare the whole id, tag included, and not just the number.
TEST(MessageAccess, SameNumberUnderTwoKindsNamesTwoFields) {
  message m;
  m.set(zm::bool_id(2004), true);
  m.set(zm::u32_id(2004), 7);
  m.set(zm::string_id(2004), string("s"));
  m.set(zm::raw_id(2004), bytes({1}));
  EXPECT_TRUE(m.get(zm::bool_id(2004), false));
  EXPECT_EQ(7u, m.get(zm::u32_id(2004), 0));
  m.remove(zm::u32_id(2004));
  EXPECT_TRUE(m.has(zm::bool_id(2004)));
  EXPECT_FALSE(m.has(zm::u32_id(2004)));
  m.remove(zm::string_id(2004));
  EXPECT_TRUE(m.has(zm::raw_id(2004)));
  EXPECT_FALSE(m.has(zm::u64_id(2004)));
  EXPECT_FALSE(m.has(zm::message_id(2004)));
}

TEST(MessageAccess, AbsentFieldsReadAsDefaults) {
  message m;
  // Number 1 is present, but only as a u32, so the reads of bool, u64 and string 1 below must miss
  // it and fall back to the caller's default.
  m.set(zm::u32_id(1), 1);
  EXPECT_TRUE(m.get(zm::bool_id(1), true));
  EXPECT_FALSE(m.get(zm::bool_id(1), false));
  EXPECT_EQ(nullptr, m.find(zm::bool_id(1)));
  EXPECT_EQ(nullptr, m.find(zm::u32_id(2)));
  EXPECT_EQ(5u, m.get(zm::u32_id(2), 5));
  EXPECT_FALSE(m.has(zm::u64_id(1)));
  EXPECT_EQ(9ull, m.get(zm::u64_id(1), 9));
  EXPECT_EQ("dflt", text(m.get(zm::string_id(1), string("dflt"))));
}

TEST(MessageAccess, BoolMovesFromInlineToATableAndStaysThere) {
  message m;
  zm::message_body* b;

  m.set(zm::bool_id(1), true);
  // Taken after the first set, which gives the message a body of its own. Nothing shares that body
  // later, so the pointer stays good for the whole test.
  b = body_of(m);
  EXPECT_EQ(zm::bool_id(1).id(), b->inline_bool_id);
  EXPECT_EQ(nullptr, b->bool_table);

  m.set(zm::bool_id(1), false);  // same bool stays inline
  EXPECT_EQ(nullptr, b->bool_table);
  m.set(zm::bool_id(1), true);

  // A second, different bool is what forces the table: both values move there and the inline id is
  // reset to no_id.
  m.set(zm::bool_id(2), false);
  ASSERT_NE(nullptr, b->bool_table);
  EXPECT_EQ(zm::no_id, b->inline_bool_id);
  EXPECT_EQ(11u, b->bool_table->capacity);
  EXPECT_EQ(2u, b->bool_table->used);
  // Each default is the opposite of the stored value, so a bool lost in the move would fail here.
  EXPECT_TRUE(m.get(zm::bool_id(1), false));
  EXPECT_FALSE(m.get(zm::bool_id(2), true));
  ASSERT_NE(nullptr, m.find(zm::bool_id(2)));

  m.remove(zm::bool_id(1));
  m.remove(zm::bool_id(2));
  ASSERT_NE(nullptr, b->bool_table) << "an emptied table stays";
  EXPECT_EQ(0u, b->bool_table->used);
  EXPECT_FALSE(m.has(zm::bool_id(1)));

  m.set(zm::bool_id(3), true);
  EXPECT_EQ(zm::no_id, b->inline_bool_id) << "no return to the inline state";
  EXPECT_EQ(1u, b->bool_table->used);
  EXPECT_TRUE(m.get(zm::bool_id(3), false));
}

// While no table exists, removal empties the inline slot and a different bool can take it, unlike
// the one-way move to a table.
TEST(MessageAccess, RemovingTheInlineBoolFreesTheInlineSlot) {
  message m;
  m.set(zm::bool_id(1), true);
  m.remove(zm::bool_id(2));  // another bool: nothing
  EXPECT_TRUE(m.has(zm::bool_id(1)));
  m.remove(zm::bool_id(1));
  EXPECT_EQ(zm::no_id, body_of(m)->inline_bool_id);
  EXPECT_FALSE(m.has(zm::bool_id(1)));
  m.set(zm::bool_id(2), true);
  EXPECT_EQ(zm::bool_id(2).id(), body_of(m)->inline_bool_id);
  EXPECT_EQ(nullptr, body_of(m)->bool_table);
}

TEST(MessageAccess, RefCreatesAndMarksSetDoesNotMark) {
  message m;
  m.set(zm::u32_id(1), 1);
  m.set(zm::string_id(1), string("x"));
  m.set(zm::bool_id(1), true);
  EXPECT_EQ(0, body_of(m)->unshareable) << "scalar setters do not mark";

  // ref on an absent field creates it with a zero or empty value, so has turns true even though
  // nothing was assigned.
  EXPECT_EQ(0ull, m.ref(zm::u64_id(1)));
  EXPECT_TRUE(m.has(zm::u64_id(1)));
  EXPECT_EQ(1, body_of(m)->unshareable);
  EXPECT_EQ(0u, m.ref(zm::string_id(2)).size());
  EXPECT_TRUE(m.has(zm::string_id(2)));
  EXPECT_FALSE(m.ref(zm::bool_id(5)));
  EXPECT_TRUE(m.has(zm::bool_id(5)));
  EXPECT_EQ(0u, m.ref(zm::u32_id(5)));
  EXPECT_TRUE(m.has(zm::u32_id(5)));

  m.ref(zm::u32_id(1)) = 11;
  m.ref(zm::bool_id(1)) = false;
  m.ref(zm::string_id(1)).append("y");
  EXPECT_EQ(11u, *m.find(zm::u32_id(1)));
  EXPECT_FALSE(*m.find(zm::bool_id(1)));
  EXPECT_EQ("xy", text(m.value(zm::string_id(1))));
}

// The four kinds in the scalars list, over one set of checks.
struct u64_kind {
  typedef zm::u64_id id;
  // Both 32-bit halves are non-zero, so a value cut to 32 bits would show: make(1) is 0x100000003.
  static unsigned long long make(int i) { return 0x100000000ull * i + 3; }
  static unsigned long long empty() { return 0; }
  static bool same(unsigned long long a, unsigned long long b) { return a == b; }
};
struct string_kind {
  typedef zm::string_id id;
  // Length and letter both depend on i: make(1) is 101 times 'b', make(3) is 301 times 'd'.
  // Overwriting therefore also changes the size.
  static string make(int i) { return string(std::string(i * 100 + 1, char('a' + i)).c_str()); }
  static string empty() { return string(); }
  static bool same(const string& a, const string& b) { return a == b; }
};
struct message_kind {
  typedef zm::message_id id;
  static vector<unsigned char> make(int i) { return bytes({0x4D, 0x32, (unsigned char)i}); }
  static vector<unsigned char> empty() { return vector<unsigned char>(); }
  static bool same(const vector<unsigned char>& a, const vector<unsigned char>& b) { return a == b; }
};
// Takes make, empty and same from message_kind; its own id typedef hides the inherited one, so the
// same bytes are stored under the raw tag.
struct raw_kind : message_kind {
  typedef zm::raw_id id;
};

template <class K>
class ListScalarAccess : public ::testing::Test {};
typedef ::testing::Types<u64_kind, string_kind, message_kind, raw_kind> ListKinds;
TYPED_TEST_SUITE(ListScalarAccess, ListKinds);

TYPED_TEST(ListScalarAccess, SetValueRefRemove) {
  typedef typename TypeParam::id id_type;
  message m;
  const id_type a(10), b(11);
  EXPECT_FALSE(m.has(a));
  m.set(a, TypeParam::make(1));
  m.set(b, TypeParam::make(2));
  EXPECT_TRUE(m.has(a));
  EXPECT_TRUE(TypeParam::same(TypeParam::make(1), m.value(a)));
  EXPECT_TRUE(TypeParam::same(TypeParam::make(2), m.value(b)));
  // New fields are linked at the head, so the later b comes before a.
  EXPECT_EQ((std::vector<unsigned int>{b.id(), a.id()}), scalar_ids(m));

  m.set(a, TypeParam::make(3));
  EXPECT_TRUE(TypeParam::same(TypeParam::make(3), m.value(a)));
  // Overwriting a present field replaces its value in place and leaves the order alone.
  EXPECT_EQ((std::vector<unsigned int>{b.id(), a.id()}), scalar_ids(m));

  // Storing a field's own value into itself leaves it unchanged.
  m.set(a, m.value(a));
  EXPECT_TRUE(TypeParam::same(TypeParam::make(3), m.value(a)));

  m.ref(id_type(12));
  EXPECT_TRUE(TypeParam::same(TypeParam::empty(), m.value(id_type(12))));
  EXPECT_EQ(id_type(12).id(), scalar_ids(m).front());

  m.remove(a);
  EXPECT_FALSE(m.has(a));
  EXPECT_TRUE(m.has(b));
  // Removing a field that is already gone changes nothing; the other two keep their order.
  m.remove(a);
  EXPECT_EQ((std::vector<unsigned int>{id_type(12).id(), b.id()}), scalar_ids(m));
}

TEST(MessageAccess, GetOfBytesIsACopy) {
  message m;
  m.set(zm::raw_id(1), bytes({1, 2, 3}));
  vector<unsigned char> got = m.get(zm::raw_id(1));
  got[0] = 9;
  EXPECT_EQ(1, m.value(zm::raw_id(1))[0]);
  EXPECT_EQ((std::vector<unsigned char>{1, 2, 3}), std_bytes(m.get(zm::raw_id(1))));
  // Raw field 1 exists but string field 1 does not, so the default comes back.
  string s = m.get(zm::string_id(1), string("d"));
  EXPECT_EQ("d", text(s));
}

// The five array kinds over one set of checks.
struct bool_array_kind {
  typedef zm::bool_array_id id;
  typedef bool element;
  // Alternates, so a range from 0 to 3 reads false, true, false and a shifted element is noticed.
  static bool make(int i) { return i % 2 == 1; }
  static bool same(bool a, bool b) { return a == b; }
};
struct u32_array_kind {
  typedef zm::u32_array_id id;
  typedef unsigned int element;
  static unsigned int make(int i) { return 7 + i; }
  static bool same(unsigned int a, unsigned int b) { return a == b; }
};
struct string_array_kind {
  typedef zm::string_array_id id;
  typedef string element;
  static string make(int i) { return string(std::to_string(i * 1000).c_str()); }
  static bool same(const string& a, const string& b) { return a == b; }
};
struct message_array_kind {
  typedef zm::message_array_id id;
  typedef message_bytes element;
  static message_bytes make(int i) { return message_bytes(bytes({0x4D, 0x32, (unsigned char)i})); }
  static bool same(const vector<unsigned char>& a, const vector<unsigned char>& b) { return a == b; }
};
struct raw_array_kind {
  typedef zm::raw_array_id id;
  typedef vector<unsigned char> element;
  // Elements differ by length: make(i) holds i bytes, so make(0) covers an empty element inside a
  // filled array.
  static vector<unsigned char> make(int i) { return vector<unsigned char>(i); }
  static bool same(const vector<unsigned char>& a, const vector<unsigned char>& b) { return a == b; }
};

template <class K>
class ArrayAccess : public ::testing::Test {
 protected:
  typedef vector<typename K::element> vec;
  // Half-open range: make_range(4, 9) holds the five elements make(4) to make(8).
  static vec make_range(int from, int to) {
    vec v;
    for (int i = from; i < to; ++i) v.push_back(K::make(i));
    return v;
  }
  // Takes the same bounds as make_range and compares v[0] with make(from). The size assertion
  // returns from this helper before any indexing, so a short vector is not read past its end; the
  // calling test still goes on.
  static void expect_elements(const vec& v, int from, int to) {
    ASSERT_EQ(unsigned(to - from), v.size());
    for (int i = from; i < to; ++i) EXPECT_TRUE(K::same(K::make(i), v[i - from])) << "element " << i - from;
  }
};
typedef ::testing::Types<bool_array_kind, u32_array_kind, string_array_kind, message_array_kind,
                         raw_array_kind>
    ArrayKinds;
TYPED_TEST_SUITE(ArrayAccess, ArrayKinds);

TYPED_TEST(ArrayAccess, AbsentEmptyAndFilled) {
  typedef typename TypeParam::id id_type;
  message m;
  const id_type a(20);
  EXPECT_FALSE(m.has(a));
  EXPECT_EQ(0u, m.count(a));

  // The fixture is a dependent base class here, so its helpers are found only through this-> and
  // its vec only through TestFixture.
  m.set(a, this->make_range(0, 3));
  EXPECT_TRUE(m.has(a));
  EXPECT_EQ(3u, m.count(a));
  this->expect_elements(m.value(a), 0, 3);
  this->expect_elements(m.get(a), 0, 3);
  EXPECT_EQ(1, body_of(m)->unshareable) << "array setters mark the body";

  // Setting an empty vector is not a removal. count is 0 for both an absent and an empty array, so
  // only has tells them apart.
  m.set(a, typename TestFixture::vec());
  EXPECT_TRUE(m.has(a)) << "an emptied array stays present";
  EXPECT_EQ(0u, m.count(a));

  m.set(a, this->make_range(4, 9));
  // The argument refers to the storage being assigned, so set must not drop the old elements
  // before it has read them.
  m.set(a, m.value(a));  // its own vector: unchanged
  this->expect_elements(m.value(a), 4, 9);

  m.remove(a);
  EXPECT_FALSE(m.has(a));
  EXPECT_EQ(0u, m.count(a));
}

TYPED_TEST(ArrayAccess, RefCreatesAtTheHeadAndWritesThrough) {
  typedef typename TypeParam::id id_type;
  message m;
  m.set(id_type(1), this->make_range(0, 1));
  EXPECT_EQ(0u, m.ref(id_type(2)).size());
  EXPECT_TRUE(m.has(id_type(2)));
  EXPECT_EQ((std::vector<unsigned int>{id_type(2).id(), id_type(1).id()}), array_ids(m));

  // The reference leads to the stored vector itself, so the push shows up in value without another
  // set.
  m.ref(id_type(1)).push_back(TypeParam::make(1));
  this->expect_elements(m.value(id_type(1)), 0, 2);

  typename TestFixture::vec got = m.get(id_type(1));
  got.push_back(TypeParam::make(2));
  EXPECT_EQ(2u, m.count(id_type(1))) << "get returns a copy";

  // m was marked by its array setter and by ref, so this copy gets its own body at once and
  // clearing its array leaves both elements in m.
  message copy(m);
  EXPECT_NE(body_of(m), body_of(copy));
  copy.ref(id_type(1)).clear();
  EXPECT_EQ(2u, m.count(id_type(1)));
}

// ref on a body that another handle shares (and that no ref has marked, as
// merge leaves it) gives this handle its own copy first: the write through
// the reference, and the mark, stay with this handle; so does a field that
// ref adds.
TYPED_TEST(ArrayAccess, RefOfASharedBodyDetachesItFirst) {
  typedef typename TypeParam::id id_type;
  message source;
  source.set(id_type(1), this->make_range(0, 2));
  message m;
  m.merge(source);
  ASSERT_EQ(0, body_of(m)->unshareable) << "merge does not mark";

  message shared(m);
  ASSERT_EQ(body_of(m), body_of(shared));
  shared.ref(id_type(1)).push_back(TypeParam::make(2));
  EXPECT_NE(body_of(m), body_of(shared));
  this->expect_elements(shared.value(id_type(1)), 0, 3);
  this->expect_elements(m.value(id_type(1)), 0, 2);
  EXPECT_EQ(1, body_of(shared)->unshareable);
  EXPECT_EQ(0, body_of(m)->unshareable);

  message other(m);
  ASSERT_EQ(body_of(m), body_of(other));
  other.ref(id_type(2)).push_back(TypeParam::make(5));
  EXPECT_TRUE(other.has(id_type(2)));
  EXPECT_FALSE(m.has(id_type(2)));
  EXPECT_EQ(0, body_of(m)->unshareable);
}

TEST(MessageAccess, RefOfAStringOnASharedBodyDetachesItFirst) {
  message m;
  m.set(zm::string_id(1), string("x"));
  message shared(m);
  ASSERT_EQ(body_of(m), body_of(shared));
  shared.ref(zm::string_id(1)).append("y");
  EXPECT_NE(body_of(m), body_of(shared));
  EXPECT_EQ("xy", text(shared.value(zm::string_id(1))));
  EXPECT_EQ("x", text(m.value(zm::string_id(1))));
  EXPECT_EQ(1, body_of(shared)->unshareable);
  EXPECT_EQ(0, body_of(m)->unshareable);

  message other(m);
  other.ref(zm::string_id(2)).append("z");
  EXPECT_EQ("z", text(other.value(zm::string_id(2))));
  EXPECT_FALSE(m.has(zm::string_id(2)));
  EXPECT_EQ(0, body_of(m)->unshareable);
}

TEST(MessageAccess, AnotherArraysVectorIsCopiedIn) {
  message m;
  m.set(zm::u32_array_id(1), make_vector<unsigned int>({7, 8, 9}));
  m.set(zm::u32_array_id(2), m.value(zm::u32_array_id(1)));
  EXPECT_EQ(m.value(zm::u32_array_id(2)), make_vector<unsigned int>({7, 8, 9}));
  // Equal contents at different addresses: the second array owns its own buffer.
  EXPECT_NE(m.value(zm::u32_array_id(1)).first, m.value(zm::u32_array_id(2)).first);

  // A value read from a shared body stays valid through the detach of set.
  message third;
  third.set(zm::string_id(1), string("abc"));
  message fourth(third);
  // fourth leaves the shared body during this set, but third still holds a reference to it, so the
  // string passed in outlives the detach.
  fourth.set(zm::string_id(2), third.value(zm::string_id(1)));
  EXPECT_EQ("abc", text(fourth.value(zm::string_id(2))));
  EXPECT_FALSE(third.has(zm::string_id(2)));
}

// get without a default and value are for present fields: debug builds stop
// on an absent one; release builds answer an empty value.
TEST(MessageAccessDeathTest, ValueOfAnAbsentFieldAsserts) {
  message m;
  m.set(zm::u32_id(1), 1);
  // In debug builds the statement runs in a child process that must die with "absent" in its
  // output. With NDEBUG it simply runs here, and the inner EXPECT_EQ checks the empty answer.
  // Number 1 is set only as a u32, so every kind asked for below is absent.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0u, m.value(zm::string_id(1)).size()), "absent");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0ull, m.value(zm::u64_id(1))), "absent");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0u, m.get(zm::raw_id(1)).size()), "absent");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0u, m.value(zm::message_id(1)).size()), "absent");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0u, m.value(zm::raw_array_id(1)).size()), "absent");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(0u, m.get(zm::string_array_id(1)).size()), "absent");
}

}  // namespace
