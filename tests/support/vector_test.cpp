// vector: block sizes and growth, the byte level, the byte-vector extras,
// equality and the message array element.
#include "message/message_bytes.h"
#include "support/vector.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "support/string.h"
#include "tests/support/printers.h"

namespace {

typedef vector<unsigned char> bytes;

bytes make_bytes(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  return bytes(p, p + strlen(text));
}

std::string text_of(const bytes& v) { return std::string(v.first, v.last); }

// Block size in bytes, which is what the host sees.
template <class T>
size_t block_bytes(const vector<T>& v) {
  return reinterpret_cast<const unsigned char*>(v.limit) - reinterpret_cast<const unsigned char*>(v.first);
}

// The host reads string and every vector instance as three pointers, first,
// last and limit in that order: 12 bytes on i686. Checked on a live object,
// so a reordering shows even where the sizes still agree.
template <class Object>
void expect_three_pointers(const char* what, const Object& o, const void* first, const void* last,
                           const void* limit) {
  SCOPED_TRACE(what);
  EXPECT_EQ(sizeof(Object), 3 * sizeof(void*));
  if (sizeof(void*) == 4) {
    EXPECT_EQ(sizeof(Object), 12u);
  }
  const void* words[3];
  memcpy(words, &o, sizeof words);
  EXPECT_EQ(words[0], first);
  EXPECT_EQ(words[1], last);
  EXPECT_EQ(words[2], limit);
}

template <class T>
void expect_vector_layout(const char* what) {
  vector<T> v;
  v.push_back(T());
  expect_three_pointers(what, v, v.first, v.last, v.limit);
  EXPECT_NE(v.first, v.last);
  EXPECT_NE(v.last, v.limit);
}

TEST(SharedLayout, StringAndVectorsAreThreePointers) {
  string s("ab");
  expect_three_pointers("string", s, s.first, s.last, s.limit);
  expect_vector_layout<unsigned char>("vector<unsigned char>");
  expect_vector_layout<bool>("vector<bool>");
  expect_vector_layout<unsigned int>("vector<unsigned int>");
  expect_vector_layout<string>("vector<string>");
  expect_vector_layout<bytes>("vector<vector<unsigned char> >");
  expect_vector_layout<message_bytes>("vector<message_bytes>");
  expect_vector_layout<void*>("vector<void*>");
}

TEST(VectorBlock, DefaultVectorHasNoBlockAndNeitherHasItsCopy) {
  vector<unsigned int> v;
  EXPECT_EQ(v.first, nullptr);
  EXPECT_EQ(v.last, nullptr);
  EXPECT_EQ(v.limit, nullptr);
  EXPECT_EQ(v.size(), 0u);

  vector<unsigned int> copy(v);
  EXPECT_EQ(copy.first, nullptr);
  EXPECT_EQ(copy.limit, nullptr);

  vector<unsigned int> assigned;
  assigned = v;
  EXPECT_EQ(assigned.first, nullptr);
}

// Bytes of the block after each of twelve push_backs: eight elements first,
// then exactly one more per push_back on a full block.
TEST(VectorBlock, PushBackGrowsExactlyAfterTheEighthElement) {
  const unsigned int expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 9, 10, 11, 12};
  bytes b;
  vector<unsigned int> w;
  for (unsigned int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i + 1);
    b.push_back(static_cast<unsigned char>(i));
    w.push_back(i);
    EXPECT_EQ(block_bytes(b), expected[i]);
    EXPECT_EQ(block_bytes(w), expected[i] * 4);
    EXPECT_EQ(w.size(), i + 1);
  }
  for (unsigned int i = 0; i < 12; ++i) EXPECT_EQ(w[i], i);
}

// A vector without a block takes its first one by the growth rule whichever
// way elements arrive: copy construction, assignment, a range insert and
// reserve all end on max(n, 8) elements, for one-, four- and twelve-byte
// (on i686) elements alike; erasing up to the end keeps that block.
template <class T>
void expect_first_blocks(T (*make)(unsigned int)) {
  const unsigned int counts[] = {1, 7, 8, 9, 100};
  for (unsigned int n : counts) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    const size_t expected = (n > 8 ? n : 8) * sizeof(T);
    vector<T> source;
    for (unsigned int i = 0; i < n; ++i) source.push_back(make(i));

    vector<T> copied(source);
    vector<T> assigned;
    assigned = source;
    vector<T> inserted;
    inserted.insert(inserted.first, source.first, source.last);
    vector<T> ranged(source.first, source.last);
    vector<T> reserved;
    reserved.reserve(n);
    const vector<T>* filled[] = {&copied, &assigned, &inserted, &ranged};
    for (const vector<T>* v : filled) {
      EXPECT_EQ(block_bytes(*v), expected);
      EXPECT_EQ(*v, source);
    }
    EXPECT_EQ(block_bytes(reserved), expected);
    EXPECT_EQ(reserved.size(), 0u);

    T* block = copied.first;
    copied.erase(copied.first + n / 2, copied.last);
    EXPECT_EQ(copied.first, block);
    EXPECT_EQ(copied.size(), n / 2);
    EXPECT_EQ(block_bytes(copied), expected);
    for (unsigned int i = 0; i < n / 2; ++i) EXPECT_EQ(copied[i], make(i));
  }
}

unsigned char byte_of(unsigned int i) { return static_cast<unsigned char>(i * 7); }
unsigned int word_of(unsigned int i) { return i * 0x01010101u; }
string string_of(unsigned int i) { return string(i % 20, static_cast<char>('a' + i % 26)); }

TEST(VectorBlock, FirstBlockFollowsTheGrowthRuleForEveryWayIn) {
  expect_first_blocks(byte_of);
  expect_first_blocks(word_of);
  expect_first_blocks(string_of);
}

TEST(VectorBlock, ResizeSmallerKeepsTheBlock) {
  bytes v(20u);
  unsigned char* block = v.first;
  v.resize(3, 0);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v.first, block);
  EXPECT_EQ(v.capacity(), 20u);
  v.resize(0, 0);
  EXPECT_EQ(v.first, block);
  EXPECT_EQ(v.capacity(), 20u);
}

TEST(VectorBlock, ResizeEmptyToSixGivesSixZerosInABlockOfEight) {
  bytes v;
  v.resize(6, 0);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(block_bytes(v), 8u);
  EXPECT_EQ(text_of(v), std::string(6, '\0'));

  bytes counted(6u);
  EXPECT_EQ(block_bytes(counted), 8u);
  EXPECT_EQ(counted, v);
}

TEST(VectorBlock, EmptyInsertReturnsTheAddressAndChangesNothing) {
  const unsigned char source[] = {1, 2, 3};

  bytes none;
  EXPECT_EQ(none.insert(none.first, source, source), nullptr);
  EXPECT_EQ(none.insert(none.first, 0u, 7), nullptr);
  EXPECT_EQ(none.first, nullptr);

  bytes v = make_bytes("abc");
  unsigned char* block = v.first;
  unsigned char* p = v.first + 1;
  EXPECT_EQ(v.insert(p, source, source), p);
  EXPECT_EQ(v.insert(p, 0u, 7), p);
  EXPECT_EQ(v.first, block);
  EXPECT_EQ(text_of(v), "abc");
}

// The host may hand over a block it took from malloc; the vector grows it
// and frees it with free.
TEST(VectorBlock, TakesOverABlockFromMalloc) {
  bytes v;
  v.first = static_cast<unsigned char*>(malloc(3));
  memcpy(v.first, "xyz", 3);
  v.last = v.limit = v.first + 3;
  v.push_back('!');
  EXPECT_EQ(text_of(v), "xyz!");
  EXPECT_EQ(v.capacity(), 8u);
}

// reserve(n) ends on the block that push_backs up to n elements would, and
// those push_backs then keep it.
TEST(VectorBlock, ReserveMatchesElementByElementGrowth) {
  struct Case {
    unsigned int start;   // elements present before
    unsigned int target;  // elements in all
  };
  const Case cases[] = {{0, 0}, {0, 1}, {0, 8}, {0, 9}, {0, 100}, {3, 5}, {5, 9}, {8, 9}, {9, 30}, {12, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " target " << c.target);
    vector<unsigned int> pushed;
    vector<unsigned int> reserved;
    for (unsigned int i = 0; i < c.start; ++i) {
      pushed.push_back(i);
      reserved.push_back(i);
    }
    reserved.reserve(c.target);
    unsigned int* block = reserved.first;
    for (unsigned int i = c.start; i < c.target; ++i) {
      pushed.push_back(i);
      reserved.push_back(i);
    }
    EXPECT_EQ(reserved.capacity(), pushed.capacity());
    EXPECT_EQ(reserved.first, block) << "push_backs after reserve took a new block";
    EXPECT_EQ(reserved, pushed);
  }
}

TEST(VectorBlock, ReserveThenRangeInsertsAtTheEndKeepTheBlock) {
  const unsigned char chunk[] = {1, 2, 3, 4, 5};
  bytes v;
  v.reserve(20);
  unsigned char* block = v.first;
  for (int i = 0; i < 4; ++i) v.insert(v.last, chunk, chunk + 5);
  EXPECT_EQ(v.first, block);
  EXPECT_EQ(v.size(), 20u);
  EXPECT_EQ(v.capacity(), 20u);
}

#ifndef _WIN32
// A count whose byte size wraps 32 bits stops the program as an exhausted
// heap would, before anything is written outside the block.
TEST(VectorBlockDeathTest, AGapBeyondThirtyTwoBitsAborts) {
  bytes v = make_bytes("abc");
  EXPECT_EXIT(v.insert(v.first, 0xFFFFFFFFu, 0), testing::KilledBySignal(SIGABRT), "");
  vector<unsigned int> w;
  w.push_back(1);
  EXPECT_EXIT(w.insert(w.first, 0x40000000u, 0u), testing::KilledBySignal(SIGABRT), "");
}
#endif

TEST(VectorBase, GrowToHonoursTheMinimumOfEightElements) {
  vector_base b;
  b.grow_to(3, 4);
  ASSERT_NE(b.first, nullptr);
  EXPECT_EQ(b.limit - b.first, 32);
  EXPECT_EQ(b.last, b.first);

  unsigned char* block = b.first;
  b.grow_to(32, 4);
  EXPECT_EQ(b.first, block) << "a request that fits must keep the block";

  memcpy(b.first, "0123", 4);
  b.last = b.first + 4;
  b.grow_to(33, 4);
  EXPECT_EQ(b.limit - b.first, 33);
  EXPECT_EQ(std::string(b.first, b.last), "0123");
}

TEST(VectorBase, OpenGapMovesTheTailAndCloseGapTakesItBack) {
  vector_base b;
  unsigned char* at = b.open_gap(b.first, 2, 2);  // into no block at all
  memcpy(at, "abcd", 4);
  EXPECT_EQ(b.limit - b.first, 16);

  at = b.open_gap(b.first + 2, 3, 2);
  EXPECT_EQ(at, b.first + 2);
  memcpy(at, "XXYYZZ", 6);
  EXPECT_EQ(std::string(b.first, b.last), "abXXYYZZcd");

  // Past the block: the gap is found again in the new block.
  at = b.open_gap(b.last, 4, 2);
  EXPECT_EQ(b.limit - b.first, 18);
  EXPECT_EQ(at, b.last - 8);
  memcpy(at, "12345678", 8);

  EXPECT_EQ(b.close_gap(b.first + 2, b.first + 8), b.first + 2);
  EXPECT_EQ(std::string(b.first, b.last), "abcd12345678");
  EXPECT_EQ(b.close_gap(b.first, b.first), b.first);
  EXPECT_EQ(b.close_gap(b.first + 4, b.last), b.first + 4);
  EXPECT_EQ(std::string(b.first, b.last), "abcd");
  EXPECT_EQ(b.limit - b.first, 18);
}

TEST(VectorBytes, InsertCopiesOfAValue) {
  bytes v = make_bytes("ad");
  unsigned char* at = v.insert(v.first + 1, 2u, 'b');
  EXPECT_EQ(at, v.first + 1);
  EXPECT_EQ(text_of(v), "abbd");
  at = v.insert(v.last, 9u, 'e');
  EXPECT_EQ(at, v.first + 4);
  EXPECT_EQ(text_of(v), "abbdeeeeeeeee");
  EXPECT_EQ(v.capacity(), 13u);
}

TEST(VectorBytes, ResizeLengthensWithTheValue) {
  bytes v = make_bytes("ab");
  v.resize(5, 'z');
  EXPECT_EQ(text_of(v), "abzzz");
  v.resize(5, 'q');
  EXPECT_EQ(text_of(v), "abzzz");
  v.resize(1, 'q');
  EXPECT_EQ(text_of(v), "a");
}

TEST(VectorBytes, ConstructionFromARangeCopiesItInABlockOfAtLeastEight) {
  const unsigned char mac[] = {0x00, 0x40, 0x96, 0x12, 0x34, 0x56};
  bytes v(mac, mac + 6);
  ASSERT_EQ(v.size(), 6u);
  EXPECT_EQ(memcmp(v.first, mac, 6), 0);
  EXPECT_EQ(v.capacity(), 8u);

  bytes empty(mac, mac);
  EXPECT_EQ(empty.first, nullptr);
  bytes none(0u);
  EXPECT_EQ(none.first, nullptr);

  const char long_text[] = "twelve bytes";
  bytes exact(reinterpret_cast<const unsigned char*>(long_text),
              reinterpret_cast<const unsigned char*>(long_text) + 12);
  EXPECT_EQ(exact.capacity(), 12u);
}

// Elements and ranges taken from the vector being changed, at positions
// before, around and after the insertion point, also when the block moves.
TEST(VectorBytes, SourcesInsideTheVectorAreCopiedBeforeTheyMove) {
  struct Case {
    unsigned int at, from, to;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 8, "abcdefghabcdefgh"},  // whole vector before itself
      {8, 0, 8, "abcdefghabcdefgh"},  // whole vector after itself
      {2, 0, 4, "ababcdcdefgh"},      // range around the insertion point
      {3, 5, 7, "abcfgdefgh"},        // range after the insertion point
      {6, 1, 3, "abcdefbcgh"},        // range before the insertion point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    bytes v = make_bytes("abcdefgh");
    ASSERT_EQ(v.capacity(), 8u);  // full: every insert takes a new block
    unsigned char* at = v.insert(v.first + c.at, v.first + c.from, v.first + c.to);
    EXPECT_EQ(at, v.first + c.at);
    EXPECT_EQ(text_of(v), c.expected);
  }

  bytes v = make_bytes("abcdefgh");
  v.push_back(v.first[2]);
  EXPECT_EQ(text_of(v), "abcdefghc");
  v.insert(v.first, 2u, v.last[-1]);
  EXPECT_EQ(text_of(v), "ccabcdefghc");
  v.insert(v.last, 2u, v.first[2]);
  EXPECT_EQ(text_of(v), "ccabcdefghcaa");

  v.assign(v.first + 2, v.first + 5);
  EXPECT_EQ(text_of(v), "abc");
  v.assign(v.first, v.last);
  EXPECT_EQ(text_of(v), "abc");
}

TEST(VectorBytes, SelfAssignmentLeavesTheVectorUnchanged) {
  bytes v = make_bytes("flat");
  unsigned char* block = v.first;
  bytes& alias = v;
  v = alias;
  EXPECT_EQ(text_of(v), "flat");
  EXPECT_EQ(v.first, block);
}

TEST(VectorBytes, AssignReplacesTheContentAndKeepsABlockThatFits) {
  bytes v = make_bytes("0123456789");
  unsigned char* block = v.first;
  v = make_bytes("abc");
  EXPECT_EQ(text_of(v), "abc");
  EXPECT_EQ(v.first, block);
  v = bytes();
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.first, block) << "a vector keeps its block once it has one";
}

// Equality compares sizes, then elements pairwise by value.
TEST(VectorEquality, ComparesSizesThenElements) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"", "", true},         {"abc", "abc", true},   {"abc", "abd", false},
      {"abc", "ab", false},   {"", "a", false},       {"zbc", "abc", false},
      {"ab\x80", "ab\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
    bytes a = make_bytes(c.a);
    bytes b = make_bytes(c.b);
    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(b == a, c.equal);
    EXPECT_EQ(a != b, !c.equal);
  }

  // An emptied vector with a block equals one that never had a block, and
  // capacity plays no part.
  bytes emptied = make_bytes("abc");
  emptied.clear();
  EXPECT_EQ(emptied, bytes());
  bytes roomy = make_bytes("abc");
  roomy.reserve(50);
  EXPECT_EQ(roomy, make_bytes("abc"));

  vector<unsigned int> w1, w2;
  w1.push_back(0x01000000u);
  w2.push_back(0x00000001u);
  EXPECT_FALSE(w1 == w2);
  w2.first[0] = 0x01000000u;
  EXPECT_TRUE(w1 == w2);

  vector<bool> f1, f2;
  f1.push_back(true);
  f1.push_back(false);
  f2.push_back(true);
  EXPECT_FALSE(f1 == f2);
  f2.push_back(false);
  EXPECT_TRUE(f1 == f2);
}

TEST(VectorEquality, StringsDifferingOnlyInLengthAreUnequal) {
  vector<string> a, b;
  a.push_back(string("SYS"));
  b.push_back(string("SYS_CMD"));
  EXPECT_FALSE(a == b);
  EXPECT_FALSE(b == a);
  b.first[0] = "SYS";
  EXPECT_TRUE(a == b);

  // Sizes count, not the zero byte that ends a C text.
  vector<string> c, d;
  c.push_back(string("a\0b", 3));
  d.push_back(string("a\0c", 3));
  EXPECT_FALSE(c == d);
}

TEST(VectorEquality, ByteVectorElementsCompareByteByByte) {
  vector<bytes> a, b;
  a.push_back(make_bytes("M2"));
  a.push_back(make_bytes(""));
  b.push_back(make_bytes("M2"));
  b.push_back(make_bytes(""));
  EXPECT_TRUE(a == b);
  b.first[1].push_back(0);
  EXPECT_FALSE(a == b);
  a.first[1].push_back(1);
  EXPECT_FALSE(a == b);
  a.first[1].first[0] = 0;
  EXPECT_TRUE(a == b);
}

TEST(VectorStrings, ACopyOwnsCopiesOfTheStrings) {
  vector<string> source;
  source.push_back(string("card"));
  source.push_back(string("name"));
  vector<string> copy(source);
  copy.first[0].append(" changed");
  copy.first[1] = "x";
  EXPECT_EQ(std::string(source.first[0].c_str()), "card");
  EXPECT_EQ(std::string(source.first[1].c_str()), "name");
  EXPECT_NE(copy.first[0].first, source.first[0].first);

  vector<string> assigned;
  assigned = source;
  assigned.first[0].erase(0u);
  EXPECT_EQ(std::string(source.first[0].c_str()), "card");
}

TEST(VectorMessageArray, ElementsCopyAsByteVectors) {
  const unsigned char flat[] = {0x4D, 0x32, 0x00, 0x01, 0x02};
  message_bytes m(flat, flat + 5);
  message_bytes copy(m);
  EXPECT_NE(copy.first, m.first);
  EXPECT_TRUE(copy == m);
  EXPECT_EQ(copy.capacity(), 8u);

  message_bytes none;
  message_bytes none_copy(none);
  EXPECT_EQ(none_copy.first, nullptr);

  bytes plain(flat, flat + 5);
  message_bytes converted(plain);
  EXPECT_TRUE(converted == plain);
  EXPECT_TRUE(plain == converted);
  converted = make_bytes("M2");
  EXPECT_EQ(text_of(converted), "M2");

  vector<message_bytes> array;
  array.push_back(m);
  array.push_back(plain);
  array.push_back(array.first[0]);  // own element on a growing array
  vector<message_bytes> array_copy(array);
  ASSERT_EQ(array_copy.size(), 3u);
  EXPECT_TRUE(array_copy == array);
  array_copy.first[2].push_back(9);
  EXPECT_FALSE(array_copy == array);
  EXPECT_EQ(array.first[2].size(), 5u);
}

}  // namespace
