// vector over every element type the library uses, plus one that counts its
// copies and destructions: random operation sequences against a model built
// on std::vector, the element work each operation does, and the block sizes.
#include "message/message_bytes.h"
#include "support/vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <string.h>

#include "support/string.h"

namespace {

// An element that counts its copies and destructions and owns a heap block,
// so a leak or a double destruction shows in the counters on every build and
// in the sanitizers natively. It has no assignment and no default
// construction: the vector must only copy-construct and destroy. It
// tolerates being moved as raw bytes, as every element must.
struct counted {
  // Constructions minus destructions, so it must be back at zero once every vector, run and
  // temporary holding counted elements is gone.
  static int live;
  static int copies;
  static int destructions;
  static int faults;  // copies from or destructions of dead objects

  // Both tags are used only as values, in comparisons and initializers, so they need no definition
  // outside the class. Passing one to EXPECT_EQ would bind a reference to it and could need one.
  static const unsigned int alive = 0xA11CE;
  static const unsigned int dead = 0xDEAD;

  unsigned int state;
  int* value;

  explicit counted(int v) : state(alive), value(new int(v)) { ++live; }
  // A dead source has already freed its int, so the copy takes -1 instead of reading it, and the
  // fault is counted. The copy itself is alive either way and adds to live, which its own
  // destructor takes back.
  counted(const counted& other) : state(alive), value(new int(other.state == alive ? *other.value : -1)) {
    if (other.state != alive) ++faults;
    ++live;
    ++copies;
  }
  // The state is tested before value is touched: a second destruction counts a fault and returns,
  // without deleting the int again or lowering live twice.
  ~counted() {
    if (state != alive) {
      ++faults;
      return;
    }
    state = dead;
    delete value;
    --live;
    ++destructions;
  }
  counted& operator=(const counted&) = delete;
  bool operator==(const counted& other) const { return *value == *other.value; }

  // Call this only while no counted object exists. An element that outlived the reset would take
  // live below zero when it is destroyed.
  static void reset() { live = copies = destructions = faults = 0; }
};

int counted::live = 0;
int counted::copies = 0;
int counted::destructions = 0;
int counted::faults = 0;

// How to make an element from a key and how to show one, independent of the
// vector's own equality.
template <class T>
struct element;

template <>
struct element<unsigned char> {
  // The factor is odd, so keys that differ modulo 256 give different bytes: key 0 gives 1, key 7
  // gives 260 - 256 = 4. Keys 256 apart give the same byte.
  static unsigned char make(unsigned int k) { return static_cast<unsigned char>(k * 37 + 1); }
  static std::string show(unsigned char e) { return std::to_string(e); }
};

template <>
struct element<bool> {
  // Repeats every five keys: false, true, false, false, true for keys 0 to 4. Key 1 gives 10 % 5 =
  // 0, which is below 2, so true.
  static bool make(unsigned int k) { return (k * 7 + 3) % 5 < 2; }
  static std::string show(bool e) { return e ? "true" : "false"; }
};

template <>
struct element<unsigned int> {
  // The product wraps modulo 2^32, and as the factor is odd, different keys still give different
  // words. Even small keys fill the high bytes, so a copy that lost part of a word would show.
  static unsigned int make(unsigned int k) { return k * 2654435761u; }
  static std::string show(unsigned int e) { return std::to_string(e); }
};

// Lengths 0 to 12, so some strings outgrow their first block.
template <>
struct element<string> {
  // Key 14 gives one 'o' and key 25 twelve 'z'. Keys 0 and 13 both give the empty string, so the
  // sequences also carry elements without text.
  static string make(unsigned int k) {
    std::string s(k % 13, static_cast<char>('a' + k % 26));
    return string(s.data(), static_cast<unsigned int>(s.size()));
  }
  static std::string show(const string& e) { return std::string(e.first, e.last); }
};

template <>
struct element<vector<unsigned char> > {
  static vector<unsigned char> make(unsigned int k) {
    unsigned char b[10];
    const unsigned int n = k % 11;
    memset(b, static_cast<unsigned char>(k), n);
    return vector<unsigned char>(b, b + n);
  }
  static std::string show(const vector<unsigned char>& e) { return std::string(e.first, e.last); }
};

template <>
struct element<message_bytes> {
  static message_bytes make(unsigned int k) { return message_bytes(element<vector<unsigned char> >::make(k)); }
  static std::string show(const message_bytes& e) { return std::string(e.first, e.last); }
};

template <>
struct element<counted> {
  static counted make(unsigned int k) { return counted(static_cast<int>(k)); }
  // A dead element is shown as text instead of being read through its freed pointer, so matches
  // reports it as an ordinary mismatch.
  static std::string show(const counted& e) { return e.state == counted::alive ? std::to_string(*e.value) : "dead"; }
};

typedef testing::Types<unsigned char, bool, unsigned int, string, vector<unsigned char>, message_bytes, counted>
    element_types;

// Block capacity in elements after a request for `needed` elements.
unsigned int grown(unsigned int capacity, unsigned int needed) {
  // A request that fits keeps the block, so capacity never falls here: (13, 5) stays 13. Otherwise
  // the block gets exactly what is needed, but at least eight: (0, 3) gives 8 and (8, 9) gives 9.
  // (0, 0) stays 0, which means no block at all.
  return needed <= capacity ? capacity : std::max(needed, 8u);
}

// Checks a vector against its model, the keys its elements were made from and the expected
// capacity in elements. Pointer order and size are settled first, so the element loop reads only
// inside the vector. Each wanted element is made afresh from its key.
template <class T>
testing::AssertionResult matches(const vector<T>& v, const std::vector<unsigned int>& keys, unsigned int capacity) {
  if (!(v.first <= v.last && v.last <= v.limit)) return testing::AssertionFailure() << "pointers out of order";
  // A capacity of zero alone would also fit an empty block that was allocated, so the null pointer
  // is checked separately.
  if (capacity == 0 && v.first != nullptr) return testing::AssertionFailure() << "a block where none is expected";
  if (v.size() != keys.size())
    return testing::AssertionFailure() << "size " << v.size() << ", model " << keys.size();
  if (v.capacity() != capacity)
    return testing::AssertionFailure() << "capacity " << v.capacity() << ", model " << capacity;
  for (unsigned int i = 0; i < keys.size(); ++i) {
    std::string got = element<T>::show(v.first[i]);
    std::string want = element<T>::show(element<T>::make(keys[i]));
    if (got != want) return testing::AssertionFailure() << "element " << i << " is " << got << ", model " << want;
  }
  return testing::AssertionSuccess();
}

// A contiguous run of made elements, held apart from the vector under test
// (std::vector<bool> packs bits, so the run keeps its own storage).
template <class T>
struct source {
  std::vector<unsigned int> keys;
  T* items;
  // The storage is raw and each element is constructed in place, because counted has no default
  // constructor. The extra element of room is never constructed; it keeps the request above zero
  // bytes when n is 0.
  source(std::mt19937& rng, unsigned int n) : items(static_cast<T*>(::operator new(sizeof(T) * (n + 1)))) {
    for (unsigned int i = 0; i < n; ++i) {
      keys.push_back(rng() % 1000);
      ::new (static_cast<void*>(items + i)) T(element<T>::make(keys.back()));
    }
  }
  ~source() {
    // The number of keys is also the number of constructed items. They are destroyed one by one
    // before the raw storage goes, as operator delete runs no destructors.
    for (unsigned int i = 0; i < keys.size(); ++i) items[i].~T();
    ::operator delete(items);
  }
  // A copy would hold the same items pointer, and both objects would destroy and free the one run.
  source(const source&) = delete;
  source& operator=(const source&) = delete;
  const T* from() const { return items; }
  const T* to() const { return items + keys.size(); }
};

template <class T>
class VectorTyped : public testing::Test {
protected:
  void SetUp() override { counted::reset(); }
  // Runs after the test body, when its vectors and runs have been destroyed. For element types
  // other than counted the counters stay at zero.
  void TearDown() override {
    EXPECT_EQ(counted::live, 0) << "counted elements leaked";
    EXPECT_EQ(counted::faults, 0) << "copy from or destruction of a dead element";
  }
};

TYPED_TEST_SUITE(VectorTyped, element_types);

TYPED_TEST(VectorTyped, FirstPushBackTakesEightElementsThenGrowthIsExact) {
  typedef TypeParam T;
  vector<T> v;
  std::vector<unsigned int> keys;
  for (unsigned int i = 0; i < 11; ++i) {
    v.push_back(element<T>::make(i));
    keys.push_back(i);
    // Eight for the first eight rounds, then 9, 10 and 11.
    unsigned int expected = std::max(i + 1, 8u);
    ASSERT_TRUE(matches(v, keys, expected)) << "after push_back " << i + 1;
    // Measured in raw bytes as well, since a count of whole elements could hide a block with a few
    // bytes to spare.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(v.limit) - reinterpret_cast<unsigned char*>(v.first),
              static_cast<ptrdiff_t>(expected * sizeof(T)));
  }
}

// The vector, its keys and the expected capacity change in step, and matches compares them after
// every operation, also after one that was skipped. All choices, those inside source included,
// come from the one seeded generator, so a reported seed and step can be replayed.
TYPED_TEST(VectorTyped, RandomOperationsMatchTheModel) {
  typedef TypeParam T;
  for (unsigned int seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    vector<T> v;
    std::vector<unsigned int> keys;
    unsigned int capacity = 0;
    // n must not be the largest unsigned value, as n + 1 would wrap to 0 and the remainder would
    // divide by zero. That is why the cases calling pick(size - 1) leave first when size is 0.
    auto pick = [&](unsigned int n) { return static_cast<unsigned int>(rng() % (n + 1)); };  // 0..n

    for (int step = 0; step < 150; ++step) {
      unsigned int op = rng() % 15;
      // The size before the operation; the capacity rules below add to this value, not to the
      // changed size.
      unsigned int size = static_cast<unsigned int>(keys.size());
      switch (op) {
        case 0: {  // push_back of an outside element
          unsigned int k = rng() % 1000;
          v.push_back(element<T>::make(k));
          capacity = grown(capacity, size + 1);
          keys.push_back(k);
          break;
        }
        case 1: {  // push_back of an own element
          if (size == 0) break;
          unsigned int i = pick(size - 1);
          // The argument refers into the block that a full vector gives up while growing, so the
          // value has to survive the move.
          v.push_back(v.first[i]);
          capacity = grown(capacity, size + 1);
          keys.push_back(keys[i]);
          break;
        }
        case 2: {  // insert of an outside range
          source<T> s(rng, pick(10));
          unsigned int at = pick(size);
          T* r = v.insert(v.first + at, s.from(), s.to());
          // v.first is read again after the call: the insert may have moved the block, and the
          // result must point into the new one.
          ASSERT_EQ(r, v.first + at);
          capacity = grown(capacity, size + static_cast<unsigned int>(s.keys.size()));
          keys.insert(keys.begin() + at, s.keys.begin(), s.keys.end());
          break;
        }
        case 3: {  // insert of an own range
          unsigned int a = pick(size), b = pick(size), at = pick(size);
          if (a > b) std::swap(a, b);
          T* r = v.insert(v.first + at, v.first + a, v.first + b);
          ASSERT_EQ(r, v.first + at);
          // std::vector does not accept a range of its own elements in insert, so the model copies
          // it out first. With keys 1 2 3, a = 0, b = 2 and at = 1, both sides must end as 1 1 2 2
          // 3.
          std::vector<unsigned int> copied(keys.begin() + a, keys.begin() + b);
          capacity = grown(capacity, size + (b - a));
          keys.insert(keys.begin() + at, copied.begin(), copied.end());
          break;
        }
        case 4: {  // erase
          unsigned int a = pick(size), b = pick(size);
          if (a > b) std::swap(a, b);
          // The capacity is left alone because erasing keeps the block, even when everything goes.
          // With a equal to b nothing is erased and the address of a comes back.
          T* r = v.erase(v.first + a, v.first + b);
          ASSERT_EQ(r, v.first + a);
          keys.erase(keys.begin() + a, keys.begin() + b);
          break;
        }
        case 5: {  // assign of an outside range
          source<T> s(rng, pick(12));
          v.assign(s.from(), s.to());
          // The old elements are replaced, so only the new count matters here, not the old size
          // plus the new.
          capacity = grown(capacity, static_cast<unsigned int>(s.keys.size()));
          keys = s.keys;
          break;
        }
        case 6: {  // assign of an own range
          unsigned int a = pick(size), b = pick(size);
          if (a > b) std::swap(a, b);
          // The range is never longer than the vector, so it fits the present block and the
          // expected capacity stays.
          v.assign(v.first + a, v.first + b);
          keys = std::vector<unsigned int>(keys.begin() + a, keys.begin() + b);
          break;
        }
        case 7: {  // assignment from another vector
          source<T> s(rng, pick(12));
          vector<T> other(s.from(), s.to());
          ASSERT_TRUE(matches(other, s.keys, grown(0, static_cast<unsigned int>(s.keys.size()))));
          // Assignment takes over the elements but not the capacity of other: v keeps its own
          // block if the new elements fit.
          v = other;
          capacity = grown(capacity, static_cast<unsigned int>(s.keys.size()));
          keys = s.keys;
          break;
        }
        case 8: {  // self-assignment
          vector<T>& alias = v;
          T* block = v.first;
          v = alias;
          ASSERT_EQ(v.first, block);
          break;
        }
        case 9: {  // copy, then swap the copy in
          vector<T> copy(v);
          // A copy is sized from the element count, not from the block it copies: three elements
          // in a block of twenty give a copy with room for eight, and an empty vector gives a copy
          // without a block.
          unsigned int copy_capacity = grown(0, size);
          ASSERT_TRUE(matches(copy, keys, copy_capacity));
          // Without elements both may hold a null pointer, so the blocks can be told apart only
          // when there is something in them.
          if (size) {
            ASSERT_NE(copy.first, v.first);
          }
          v.swap(copy);
          ASSERT_TRUE(matches(copy, keys, capacity));
          // The one step that can lower the expected capacity. The old, perhaps larger block now
          // belongs to copy and goes with it at the end of this case.
          capacity = copy_capacity;
          break;
        }
        case 10: {  // resize
          // From 0 to size + 6, so the vector may shrink, stay or grow.
          unsigned int n = pick(size + 6), k = rng() % 1000;
          v.resize(n, element<T>::make(k));
          if (n > size) capacity = grown(capacity, n);
          keys.resize(n, k);
          break;
        }
        case 11: {  // insert of copies of an outside value
          unsigned int n = pick(6), at = pick(size), k = rng() % 1000;
          T* r = v.insert(v.first + at, n, element<T>::make(k));
          ASSERT_EQ(r, v.first + at);
          capacity = grown(capacity, size + n);
          keys.insert(keys.begin() + at, n, k);
          break;
        }
        case 12: {  // insert of copies of an own element
          if (size == 0) break;
          unsigned int n = pick(6), at = pick(size), i = pick(size - 1);
          T* r = v.insert(v.first + at, n, v.first[i]);
          ASSERT_EQ(r, v.first + at);
          capacity = grown(capacity, size + n);
          unsigned int k = keys[i];
          keys.insert(keys.begin() + at, n, k);
          break;
        }
        case 13: {  // reserve
          unsigned int n = pick(size + 10);
          v.reserve(n);
          // Reserving no more than the present capacity changes nothing, and the keys stay as they
          // are in either case.
          capacity = grown(capacity, n);
          break;
        }
        case 14:
          // The capacity is not reset, so matches also checks that clearing keeps the block.
          v.clear();
          keys.clear();
          break;
      }
      ASSERT_TRUE(matches(v, keys, capacity)) << "step " << step << ", operation " << op;
    }
  }
}

// Copies and destructions each operation runs. Elements are moved as bytes,
// so growth and gaps run no element code; only copying in and erasing do.
TEST(VectorCounted, OperationsCopyAndDestroyOnlyWhatTheyAddAndRemove) {
  struct Case {
    const char* what;
    void (*run)(vector<counted>& v, const vector<counted>& other);
    int copies;
    int destructions;
  };
  const Case cases[] = {
      {"push_back onto a full block", [](vector<counted>& v, const vector<counted>&) { v.push_back(counted(9)); }, 1,
       1},
      {"push_back of an own element onto a full block",
       [](vector<counted>& v, const vector<counted>&) { v.push_back(v.first[0]); }, 1, 0},
      {"emplace_back onto a full block",
       [](vector<counted>& v, const vector<counted>&) { v.emplace_back(9); }, 0, 0},
      {"emplace_back of a copy of an own element onto a full block",
       [](vector<counted>& v, const vector<counted>&) { v.emplace_back(v.first[0]); }, 1, 0},
      {"insert of three in the middle",
       [](vector<counted>& v, const vector<counted>& o) { v.insert(v.first + 2, o.first, o.first + 3); }, 3, 0},
      {"insert of two copies of a value",
       [](vector<counted>& v, const vector<counted>& o) { v.insert(v.first + 1, 2u, o.first[0]); }, 2, 0},
      {"erase of two", [](vector<counted>& v, const vector<counted>&) { v.erase(v.first + 1, v.first + 3); }, 0, 2},
      {"assignment of four over eight", [](vector<counted>& v, const vector<counted>& o) { v = o; }, 4, 8},
      {"assign of an own range", [](vector<counted>& v, const vector<counted>&) { v.assign(v.first + 1, v.first + 3); },
       0, 6},
      {"self-assignment",
       [](vector<counted>& v, const vector<counted>&) {
         vector<counted>& alias = v;
         v = alias;
       },
       0, 0},
      {"copy construction and destruction of the copy",
       [](vector<counted>& v, const vector<counted>&) { vector<counted> copy(v); }, 8, 8},
      {"resize down to two",
       [](vector<counted>& v, const vector<counted>&) { v.resize(2, v.first[0]); }, 0, 6},
      {"resize up to eleven", [](vector<counted>& v, const vector<counted>& o) { v.resize(11, o.first[0]); }, 3, 0},
      {"reserve", [](vector<counted>& v, const vector<counted>&) { v.reserve(40); }, 0, 0},
      {"swap", [](vector<counted>& v, const vector<counted>&) {
         vector<counted> other;
         v.swap(other);
         v.swap(other);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counted::reset();
    {
      // Eight elements filling their block, and four others.
      vector<counted> v;
      for (int i = 0; i < 8; ++i) v.push_back(counted(i));
      ASSERT_EQ(v.capacity(), 8u);
      vector<counted> other;
      for (int i = 10; i < 14; ++i) other.push_back(counted(i));

      int copies = counted::copies;
      int destructions = counted::destructions;
      c.run(v, other);
      EXPECT_EQ(counted::copies - copies, c.copies);
      EXPECT_EQ(counted::destructions - destructions, c.destructions);
    }
    EXPECT_EQ(counted::live, 0);
    EXPECT_EQ(counted::faults, 0);
  }
}

// emplace_back makes the element in place: into spare room, or, on a full
// block, before the block moves, so an argument that is one of the vector's
// own elements is still read from where it stood. The block then grows as
// push_back grows it.
TEST(VectorEmplace, MakesTheElementFromItsArgumentsAndGrowsLikePushBack) {
  struct Case {
    const char* what;
    unsigned int reserved;  // room asked for before the ninth element
    bool own_element;       // the ninth made as a copy of element 3
    int copies;
    int expected;           // the ninth element's value
  };
  const Case cases[] = {
      {"onto a full block", 0, false, 0, 9},
      {"into reserved room", 16, false, 0, 9},
      {"an own element onto a full block", 0, true, 1, 3},
      {"an own element into reserved room", 16, true, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    counted::reset();
    {
      vector<counted> v;
      vector<counted> pushed;
      for (int i = 0; i < 8; ++i) {
        v.emplace_back(i);
        pushed.push_back(counted(i));
      }
      EXPECT_EQ(v.capacity(), pushed.capacity());
      v.reserve(c.reserved);
      pushed.reserve(c.reserved);
      counted* block = v.first;
      const int copies = counted::copies;
      counted& made = c.own_element ? v.emplace_back(v.first[3]) : v.emplace_back(9);
      EXPECT_EQ(counted::copies - copies, c.copies);
      pushed.push_back(counted(c.expected));
      EXPECT_EQ(&made, v.last - 1);
      EXPECT_EQ(*made.value, c.expected);
      EXPECT_EQ(v.capacity(), pushed.capacity());
      EXPECT_EQ(v.first == block, c.reserved > 8) << "the block moved only when it was full";
      EXPECT_TRUE(v == pushed);
    }
    EXPECT_EQ(counted::live, 0);
    EXPECT_EQ(counted::faults, 0);
  }
}

// A string element made from text and a length owns exactly that text's
// block, as a string made the same way on its own does.
TEST(VectorEmplace, AStringElementOwnsABlockOfItsOwnSize) {
  vector<string> v;
  v.reserve(2);
  v.emplace_back("card", 4u);
  v.emplace_back("a\0b", 3u);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(std::string(v[0].c_str()), "card");
  EXPECT_EQ(v[0].limit - v[0].first, 5);
  EXPECT_EQ(v[1].size(), 3u);
  EXPECT_EQ(v[1].limit - v[1].first, 4);
  EXPECT_EQ(v[1].first[2], 'b');
}

}  // namespace
