// id_table: slot positions, markers, growth points, copies, merge and
// containment, in both value widths, a random run against std::map, and
// slot-for-slot agreement with the plain linear probe on keys that pile up
// in one window at every capacity.
#include "message/id_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace {

using zm::id_table;

template <class V>
std::vector<unsigned int> walk_keys(const id_table<V>& t) {
  std::vector<unsigned int> keys;
  for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i)) keys.push_back(t.entries[i].key);
  return keys;
}

template <class V>
unsigned int slot_of(const id_table<V>& t, unsigned int key) {
  for (unsigned int i = 0; i < t.capacity; ++i)
    if (t.entries[i].key == key) return i;
  return t.capacity;
}

// The table as the plain probe builds it: start at key % capacity, walk
// forward to the key or a never-used slot, reuse the first removed slot
// passed, grow by re-inserting in old slot order. The table under test must
// put every key where this one does, whatever it does to get there.
template <class V>
struct plain_probe_table {
  std::vector<zm::id_entry<V> > slots;
  unsigned int used = 0;

  plain_probe_table() : slots(11, zm::id_entry<V>{0xFFFFFFFFu, V()}) {}
  unsigned int capacity() const { return static_cast<unsigned int>(slots.size()); }

  unsigned int probe(unsigned int key) const {
    const unsigned int start = key % capacity();
    unsigned int slot = start;
    do {
      if (slots[slot].key == key) return slot;
      if (slots[slot].key == 0xFFFFFFFFu) return capacity();
      if (++slot == capacity()) slot = 0;
    } while (slot != start);
    return capacity();
  }
  V* find(unsigned int key) {
    const unsigned int slot = probe(key);
    return slot == capacity() ? nullptr : &slots[slot].value;
  }
  V* insert(unsigned int key) {
    if (used + 1 > capacity() / 2 + capacity() / 16) grow();
    const unsigned int start = key % capacity();
    unsigned int slot = start, reuse = capacity();
    do {
      const unsigned int k = slots[slot].key;
      if (k == key) return &slots[slot].value;
      if (k == 0xFFFFFFFFu) break;
      if (k == 0xFFFFFFFEu && reuse == capacity()) reuse = slot;
      if (++slot == capacity()) slot = 0;
    } while (slot != start);
    if (reuse == capacity()) reuse = slot;
    slots[reuse].key = key;
    slots[reuse].value = V();
    ++used;
    return &slots[reuse].value;
  }
  void erase(unsigned int key) {
    const unsigned int slot = probe(key);
    if (slot == capacity()) return;
    slots[slot].key = 0xFFFFFFFEu;
    --used;
  }
  void grow() {
    std::vector<zm::id_entry<V> > old(capacity() * 2, zm::id_entry<V>{0xFFFFFFFFu, V()});
    old.swap(slots);
    used = 0;
    for (const zm::id_entry<V>& e : old)
      if (e.key < 0xFFFFFFFEu) *insert(e.key) = e.value;
  }
};

// Every slot of t as the plain probe would have it: key or marker, and the
// value of each live slot.
template <class V>
::testing::AssertionResult same_slots(const id_table<V>& t, const plain_probe_table<V>& plain) {
  if (t.capacity != plain.capacity() || t.used != plain.used)
    return ::testing::AssertionFailure() << "capacity " << t.capacity << " used " << t.used << ", plain probe "
                                         << plain.capacity() << " and " << plain.used;
  for (unsigned int i = 0; i < t.capacity; ++i) {
    const unsigned int key = t.entries[i].key;
    if (key != plain.slots[i].key)
      return ::testing::AssertionFailure() << "slot " << i << " holds " << key << ", plain probe "
                                           << plain.slots[i].key;
    if (id_table<V>::is_live(key) && !(t.entries[i].value == plain.slots[i].value))
      return ::testing::AssertionFailure() << "slot " << i << " value differs";
  }
  return ::testing::AssertionSuccess();
}

// u32 field ids whose start slots all lie in [0, count / 186 + 1) modulo
// window, and so in one window of that width at every capacity dividing
// window: key % (11 << k) = (key % window) % (11 << k).
std::vector<unsigned int> colliding_ids(unsigned int count, unsigned int window) {
  std::vector<unsigned int> ids;
  for (unsigned int r = 0; ids.size() < count; ++r)
    for (unsigned int x = r; x < (1u << 27) && ids.size() < count; x += window)
      if ((x & 0x01000000u) == 0) ids.push_back(0x08000000u | x);
  return ids;
}

template <class V>
class IdTableTest : public ::testing::Test {};

typedef ::testing::Types<unsigned int, bool> ValueWidths;
TYPED_TEST_SUITE(IdTableTest, ValueWidths);

TYPED_TEST(IdTableTest, FreshTableHasElevenNeverUsedSlots) {
  id_table<TypeParam> t;
  EXPECT_EQ(11u, t.capacity);
  EXPECT_EQ(0u, t.used);
  for (unsigned int i = 0; i < t.capacity; ++i) EXPECT_EQ(0xFFFFFFFFu, t.entries[i].key);
  EXPECT_EQ(t.capacity, t.next(0xFFFFFFFFu));
  EXPECT_EQ(nullptr, t.find(0));
}

TYPED_TEST(IdTableTest, GrowsBeforeTheInsertThatWouldPassTheLoadLimit) {
  // The limit is capacity/2 + capacity/16: 5, 12, 24 and 49 keys for the
  // capacities 11, 22, 44 and 88.
  id_table<TypeParam> t;
  const unsigned int points[][2] = {{5, 11}, {12, 22}, {24, 44}, {49, 88}};
  unsigned int key = 0;
  for (const auto& point : points) {
    while (t.used < point[0]) {
      EXPECT_EQ(point[1], t.capacity) << "after " << t.used << " keys";
      t.insert(key++);
    }
    EXPECT_EQ(point[1], t.capacity) << "holding " << point[0] << " keys";
    // Even an insert of a key already present grows first.
    t.insert(0);
    EXPECT_EQ(point[1] * 2, t.capacity);
    EXPECT_EQ(point[0], t.used);
  }
  for (unsigned int k = 0; k < key; ++k) EXPECT_NE(nullptr, t.find(k)) << k;
}

TYPED_TEST(IdTableTest, InsertOfPresentKeyKeepsItsValue) {
  id_table<TypeParam> t;
  *t.insert(7) = TypeParam(1);
  TypeParam* again = t.insert(7);
  EXPECT_EQ(TypeParam(1), *again);
  EXPECT_EQ(1u, t.used);
  EXPECT_EQ(again, t.find(7));
  EXPECT_EQ(TypeParam(0), *t.insert(8)) << "a new key starts at 0";
}

TYPED_TEST(IdTableTest, CollidingKeysProbePastRemovedSlots) {
  // 11, 22 and 33 all start at slot 0 of an 11-slot table.
  id_table<TypeParam> t;
  *t.insert(11) = TypeParam(1);
  *t.insert(22) = TypeParam(1);
  EXPECT_EQ(0u, slot_of(t, 11));
  EXPECT_EQ(1u, slot_of(t, 22));

  t.erase(11);
  EXPECT_EQ(1u, t.used);
  EXPECT_EQ(0xFFFFFFFEu, t.entries[0].key);
  EXPECT_EQ(nullptr, t.find(11));
  ASSERT_NE(nullptr, t.find(22)) << "the probe passes the removed slot";
  EXPECT_EQ(TypeParam(1), *t.find(22));

  t.insert(33);
  EXPECT_EQ(0u, slot_of(t, 33)) << "the first removed slot passed is reused";
  EXPECT_EQ(2u, t.used);
  EXPECT_EQ((std::vector<unsigned int>{33, 22}), walk_keys(t));
}

TYPED_TEST(IdTableTest, EraseOfAbsentKeyChangesNothing) {
  id_table<TypeParam> t;
  t.insert(11);
  t.insert(3);
  std::vector<unsigned int> before;
  for (unsigned int i = 0; i < t.capacity; ++i) before.push_back(t.entries[i].key);
  t.erase(22);  // same start slot as 11, absent
  t.erase(4);
  std::vector<unsigned int> after;
  for (unsigned int i = 0; i < t.capacity; ++i) after.push_back(t.entries[i].key);
  EXPECT_EQ(before, after);
  EXPECT_EQ(2u, t.used);
}

TYPED_TEST(IdTableTest, FullCircleWithoutNeverUsedSlot) {
  // Insert and erase one key per slot: every slot ends up a removed marker.
  id_table<TypeParam> t;
  for (unsigned int k = 0; k < 11; ++k) {
    t.insert(k);
    t.erase(k);
  }
  ASSERT_EQ(11u, t.capacity);
  for (unsigned int i = 0; i < t.capacity; ++i) ASSERT_EQ(0xFFFFFFFEu, t.entries[i].key);

  EXPECT_EQ(nullptr, t.find(12)) << "absent after one full circle";
  EXPECT_EQ(t.capacity, t.next(0xFFFFFFFFu));
  t.insert(25);  // starts at slot 3
  EXPECT_EQ(3u, slot_of(t, 25));
  ASSERT_NE(nullptr, t.find(25));
  EXPECT_EQ(nullptr, t.find(36)) << "same start slot, absent, no never-used slot left";
}

TYPED_TEST(IdTableTest, GrowthReinsertsInOldSlotOrder) {
  id_table<TypeParam> t;
  for (unsigned int k : {11u, 22u, 33u, 1u, 2u}) *t.insert(k) = TypeParam(k & 1);
  EXPECT_EQ((std::vector<unsigned int>{11, 22, 33, 1, 2}), walk_keys(t));
  t.erase(2);
  t.insert(2);  // back into the removed slot 4

  // Old slots 0-4 hold 11, 22, 33, 1, 2; re-inserted in that order into 22
  // slots: 11 -> 11, 22 -> 0, 33 -> 12, 1 -> 1, 2 -> 2; then 44 -> 3.
  t.insert(44);
  ASSERT_EQ(22u, t.capacity);
  EXPECT_EQ((std::vector<unsigned int>{22, 1, 2, 44, 11, 33}), walk_keys(t));
  EXPECT_EQ(12u, slot_of(t, 33));
  EXPECT_EQ(6u, t.used);
  for (unsigned int i = 0; i < t.capacity; ++i) EXPECT_NE(0xFFFFFFFEu, t.entries[i].key) << "markers swept";
  EXPECT_EQ(TypeParam(1), *t.find(11));
  EXPECT_EQ(TypeParam(0), *t.find(22));
}

TYPED_TEST(IdTableTest, CopiesKeepEverySlot) {
  id_table<TypeParam> t;
  for (unsigned int k = 0; k < 30; k += 3) *t.insert(k * 11) = TypeParam(k % 2);
  t.erase(33);
  id_table<TypeParam> copy(t);
  id_table<TypeParam> assigned;
  assigned = t;
  for (const id_table<TypeParam>* c : {&copy, &assigned}) {
    ASSERT_EQ(t.capacity, c->capacity);
    EXPECT_EQ(t.used, c->used);
    EXPECT_NE(t.entries, c->entries);
    for (unsigned int i = 0; i < t.capacity; ++i) {
      EXPECT_EQ(t.entries[i].key, c->entries[i].key) << i;
      if (id_table<TypeParam>::is_live(t.entries[i].key)) {
        EXPECT_EQ(t.entries[i].value, c->entries[i].value);
      }
    }
  }
  // Assigning a table to itself keeps its slot array.
  const void* entries_before = t.entries;
  id_table<TypeParam>& self = t;
  t = self;
  EXPECT_EQ(entries_before, static_cast<const void*>(t.entries));
  EXPECT_EQ(walk_keys(copy), walk_keys(t));
}

TYPED_TEST(IdTableTest, MergeFromAndContains) {
  id_table<TypeParam> a, b;
  *a.insert(1) = TypeParam(1);
  *a.insert(2) = TypeParam(0);
  *b.insert(2) = TypeParam(1);
  *b.insert(3) = TypeParam(1);
  b.insert(4);
  b.erase(4);  // removed keys take no part

  EXPECT_FALSE(a.contains(b));
  EXPECT_TRUE(a.contains(id_table<TypeParam>())) << "no live key is contained everywhere";
  a.merge_from(b);
  EXPECT_EQ(3u, a.used);
  EXPECT_EQ(TypeParam(1), *a.find(1)) << "keys only here stay";
  EXPECT_EQ(TypeParam(1), *a.find(2)) << "the other's value replaces ours";
  EXPECT_EQ(nullptr, a.find(4));
  EXPECT_TRUE(a.contains(b));
  EXPECT_FALSE(b.contains(a)) << "key 1 is missing there";

  *a.insert(3) = TypeParam(0);
  EXPECT_FALSE(a.contains(b)) << "an unequal value";
}

// Random inserts, erases and finds over keys that collide a lot, against
// std::map, checking the whole table after every step.
TYPED_TEST(IdTableTest, RandomOperationsMatchAMap) {
  for (unsigned int seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    id_table<TypeParam> t;
    std::map<unsigned int, TypeParam> model;
    for (int step = 0; step < 400; ++step) {
      // Multiples of 11 and of 22 share start slots in every capacity.
      unsigned int key = (rng() % 40) * ((rng() % 2) ? 11u : 1u);
      switch (rng() % 3) {
        case 0: {
          TypeParam v = TypeParam(rng() % 2 ? rng() : 0);
          *t.insert(key) = v;
          model[key] = v;
          break;
        }
        case 1:
          t.erase(key);
          model.erase(key);
          break;
        default: {
          const TypeParam* v = t.find(key);
          auto it = model.find(key);
          ASSERT_EQ(it != model.end(), v != nullptr) << "key " << key;
          if (v) {
            ASSERT_EQ(it->second, *v);
          }
        }
      }
      ASSERT_EQ(model.size(), t.used);
      ASSERT_LE(t.used, t.capacity / 2 + t.capacity / 16);
      std::vector<unsigned int> keys = walk_keys(t);
      ASSERT_EQ(model.size(), keys.size());
      for (unsigned int k : keys) {
        ASSERT_EQ(1u, model.count(k)) << "stray key " << k;
        ASSERT_EQ(model[k], *t.find(k));
      }
    }
  }
}

TYPED_TEST(IdTableTest, CollidingKeysTakeTheSlotsOfThePlainProbe) {
  // 5, 12 and 24 keys that all start at slot 0 of 11, 22, 44 and 88 slots
  // (multiples of 88): each takes the slot after the one before, at every
  // growth too.
  id_table<TypeParam> t;
  for (unsigned int i = 0; i < 24; ++i) {
    *t.insert(88 * i) = TypeParam(i & 1);
    for (unsigned int j = 0; j <= i; ++j) ASSERT_EQ(j, slot_of(t, 88 * j)) << "after " << i + 1 << " keys";
  }
  EXPECT_EQ(44u, t.capacity);
  t.erase(88 * 3);
  t.insert(88 * 30);
  EXPECT_EQ(3u, slot_of(t, 88 * 30)) << "the removed slot in the window is reused";
  EXPECT_EQ(nullptr, t.find(88 * 31)) << "an absent colliding key walks the whole cluster";
}

// Random inserts, erases, finds and copies over thousands of keys that pile
// up in one window at every capacity, so that probes run long: the table
// agrees with the plain probe slot for slot throughout.
TYPED_TEST(IdTableTest, LongClustersMatchThePlainProbeSlotForSlot) {
  for (unsigned int seed = 1; seed <= 2; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const std::vector<unsigned int> ids = colliding_ids(3000, 11u << 9);
    id_table<TypeParam> t;
    plain_probe_table<TypeParam> plain;
    for (unsigned int step = 0; step < 12000; ++step) {
      // Inserts outweigh erases, so the cluster grows through every growth.
      const unsigned int key = ids[rng() % (step / 4 + 1) % ids.size()];
      switch (rng() % 8) {
        case 0:
        case 1:
          t.erase(key);
          plain.erase(key);
          break;
        case 2: {
          const TypeParam* v = t.find(key);
          const TypeParam* w = plain.find(key);
          ASSERT_EQ(w != nullptr, v != nullptr) << "key " << key;
          if (v) {
            ASSERT_EQ(*w, *v);
          }
          // A key with the same start slot that is never inserted (bit 24
          // set, which no id of the list has).
          ASSERT_EQ(nullptr, t.find(key + (11u << 24)));
          break;
        }
        default: {
          const TypeParam v = TypeParam(rng() & 1);
          *t.insert(key) = v;
          *plain.insert(key) = v;
        }
      }
      if (step % 500 == 0) {
        ASSERT_TRUE(same_slots(t, plain)) << "step " << step;
      }
      if (step % 3000 == 1500) {
        // A copy and an assigned table go on from the same slots.
        id_table<TypeParam> copy(t);
        id_table<TypeParam> assigned;
        assigned = copy;
        *copy.insert(key + 11) = TypeParam(1);
        *assigned.insert(key + 11) = TypeParam(1);
        plain_probe_table<TypeParam> plain_copy = plain;
        *plain_copy.insert(key + 11) = TypeParam(1);
        ASSERT_TRUE(same_slots(copy, plain_copy));
        ASSERT_TRUE(same_slots(assigned, plain_copy));
      }
    }
    ASSERT_TRUE(same_slots(t, plain));
    // Erasing everything leaves only markers, and finds go on answering.
    for (unsigned int key : ids) {
      t.erase(key);
      plain.erase(key);
    }
    ASSERT_TRUE(same_slots(t, plain));
    EXPECT_EQ(0u, t.used);
    EXPECT_EQ(nullptr, t.find(ids[0]));
    t.insert(ids[5]);
    plain.insert(ids[5]);
    ASSERT_TRUE(same_slots(t, plain));
  }
}

}  // namespace
