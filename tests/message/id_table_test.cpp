// id_table: slot positions, markers, growth points, copies, merge and
// containment, in both value widths, a random run against std::map, and
// slot-for-slot agreement with the plain linear probe on keys that pile up
// in one window at every capacity.
#include "message/id_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/message.h"
#include "tests/message/colliding_ids.h"
#include "tests/message/message_test_support.h"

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

using zm_test::colliding_ids;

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
  EXPECT_EQ(&t.entries[1].value, t.insert(22)) << "present past the marker: found, not put into the marker";
  EXPECT_EQ(1u, t.used);
  EXPECT_EQ(0xFFFFFFFEu, t.entries[0].key);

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

// Copies and assignments between tables of the first capacity and grown
// ones, in every direction: each table goes on from its own slots as the
// plain probe does, through further growth, and changing one never shows in
// the other (a slot array that two tables shared would).
TYPED_TEST(IdTableTest, CopiesAcrossTheFirstCapacityStayApart) {
  struct copy_case {
    const char* what;
    unsigned int source_keys;  // keys in the source: 4 stay at 11 slots, 12 reach 44
    unsigned int target_keys;  // keys in the assigned-to table first; none for a copy
    bool assign;
  };
  const copy_case cases[] = {
      {"copy of a table of 11", 4, 0, false},
      {"copy of a grown table", 12, 0, false},
      {"table of 11 assigned over a grown one", 4, 12, true},
      {"grown table assigned over a table of 11", 12, 4, true},
      {"table of 11 assigned over a table of 11", 3, 4, true},
      {"grown table assigned over a grown one", 12, 30, true},
  };
  for (const copy_case& c : cases) {
    SCOPED_TRACE(c.what);
    id_table<TypeParam> source;
    plain_probe_table<TypeParam> plain_source;
    for (unsigned int k = 0; k < c.source_keys; ++k) {
      *source.insert(k * 11 + 1) = TypeParam(k % 2);
      *plain_source.insert(k * 11 + 1) = TypeParam(k % 2);
    }
    source.erase(12);
    plain_source.erase(12);
    id_table<TypeParam>* target;
    if (c.assign) {
      target = new id_table<TypeParam>;
      for (unsigned int k = 0; k < c.target_keys; ++k) *target->insert(7 + k * 5) = TypeParam(1);
      *target = source;
    } else {
      target = new id_table<TypeParam>(source);
    }
    plain_probe_table<TypeParam> plain_target = plain_source;
    ASSERT_TRUE(same_slots(*target, plain_target));
    // Each goes on alone, past two more growths.
    for (unsigned int k = 0; k < 40; ++k) {
      *target->insert(3 + k * 13) = TypeParam(1);
      *plain_target.insert(3 + k * 13) = TypeParam(1);
      ASSERT_TRUE(same_slots(source, plain_source)) << "the source changed with the copy, key " << k;
    }
    ASSERT_TRUE(same_slots(*target, plain_target));
    for (unsigned int k = 0; k < 40; ++k) {
      *source.insert(5 + k * 17) = TypeParam(k % 2);
      *plain_source.insert(5 + k * 17) = TypeParam(k % 2);
    }
    delete target;
    ASSERT_TRUE(same_slots(source, plain_source)) << "the source outlives its copy";
  }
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
    EXPECT_NE(nullptr, t.index) << "the long probes went through the side index";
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

TEST(IdTableHome, IsTheKeyModuloTheCapacityForEveryKey) {
  // Every capacity a table can reach, 11 << 0 to 11 << 28, at the keys where
  // a reciprocal would first go wrong (scaled multiples of the capacity and of
  // 11, scaled powers of two, the top of the range) and at random keys.
  std::mt19937 rng(7);
  for (unsigned int s = 0; s <= 28; ++s) {
    const unsigned int capacity = 11u << s;
    std::vector<unsigned int> keys = {0u, 1u, 10u, 11u, 12u, capacity - 1, capacity, capacity + 1,
                                      0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (unsigned int m = 1; m != 0 && m <= 0xFFFFFFFFu / 11; m *= 3) {
      const unsigned int at = m * 11;
      for (unsigned int key : {at - 1, at, at + 1}) keys.push_back(key);
      const unsigned long long scaled = static_cast<unsigned long long>(m) * capacity;
      if (scaled <= 0xFFFFFFFFull)
        for (unsigned int key : {unsigned(scaled) - 1, unsigned(scaled)}) keys.push_back(key);
    }
    for (unsigned int b = 0; b < 32; ++b)
      for (unsigned int key : {(1u << b) - 1, 1u << b, (1u << b) + 1}) keys.push_back(key);
    for (int i = 0; i < 20000; ++i) keys.push_back(rng());
    for (unsigned int key : keys) {
      ASSERT_EQ(key % capacity, zm::u32_id_table::home_slot(key, capacity))
          << "key " << key << ", capacity " << capacity;
    }
  }
}

TEST(IdTableHome, ReciprocalHoldsForEveryQuotientBelowTwoToThe32) {
  // The remainder by 11 is taken of key >> s, any 32-bit value: a stride
  // through the whole range plus the last 2^16 values.
  for (unsigned long long q = 0; q <= 0xFFFFFFFFull; q += 65521) {
    ASSERT_EQ(unsigned(q) % 11, zm::u32_id_table::home_slot(unsigned(q), 11)) << q;
  }
  for (unsigned int q = 0xFFFF0000u; q != 0; ++q) {
    ASSERT_EQ(q % 11, zm::u32_id_table::home_slot(q, 11)) << q;
  }
}

TYPED_TEST(IdTableTest, OrdinaryTablesKeepThePlainProbe) {
  // Field ids as a message holds them: small numbers, or spread at random.
  std::mt19937 rng(3);
  id_table<TypeParam> numbered, spread;
  for (unsigned int n = 1; n <= 3000; ++n) {
    numbered.insert(0x08000000u | n);
    spread.insert(0x08000000u | (rng() & 0x00FFFFFFu));
  }
  EXPECT_EQ(nullptr, numbered.index);
  EXPECT_EQ(nullptr, spread.index);
}

#ifndef NDEBUG
unsigned long long probe_steps_of(const std::function<void()>& work) {
  const unsigned long long before = zm::id_table_probe_steps;
  work();
  return zm::id_table_probe_steps - before;
}

// Probe work of each operation over n colliding keys, in the order a
// decode and a clean-up would run them: inserting every key, finding every
// key, finding as many absent keys with the same start slots, erasing every
// key, then inserting every key again into the removed slots.
struct colliding_phases {
  unsigned long long insert, find, find_absent, erase, reinsert;
};

template <class V>
colliding_phases colliding_work(unsigned int n) {
  const std::vector<unsigned int> ids = colliding_ids(n, 11u << 15);
  colliding_phases w;
  id_table<V> t;
  w.insert = probe_steps_of([&] {
    for (unsigned int id : ids) *t.insert(id) = V(id & 1);
  });
  w.find = probe_steps_of([&] {
    for (unsigned int id : ids) {
      const V* v = t.find(id);
      ASSERT_TRUE(v != nullptr) << id;
      EXPECT_EQ(V(id & 1), *v);
    }
  });
  // Bit 24 set: no id of the list has it, and the start slot stays the same
  // at every capacity up to 11 << 15.
  w.find_absent = probe_steps_of([&] {
    for (unsigned int id : ids) EXPECT_EQ(nullptr, t.find(id + (11u << 24)));
  });
  w.erase = probe_steps_of([&] {
    for (unsigned int id : ids) t.erase(id);
  });
  EXPECT_EQ(0u, t.used);
  w.reinsert = probe_steps_of([&] {
    for (unsigned int id : ids) t.insert(id);
  });
  EXPECT_EQ(n, t.used);
  return w;
}

TYPED_TEST(IdTableTest, CollidingKeysCostInProportionToTheirNumber) {
  const colliding_phases small = colliding_work<TypeParam>(20000);
  const colliding_phases large = colliding_work<TypeParam>(40000);
  // The plain probe walks the cluster on every operation: for 20000 keys
  // some 10^8 steps per phase, four times that for twice the keys.
  const struct {
    const char* operation;
    unsigned long long small, large;
  } phases[] = {
      {"insert", small.insert, large.insert},
      {"find", small.find, large.find},
      {"find_absent", small.find_absent, large.find_absent},
      {"erase", small.erase, large.erase},
      {"insert_into_removed", small.reinsert, large.reinsert},
  };
  for (const auto& p : phases) {
    SCOPED_TRACE(p.operation);
    EXPECT_GT(p.small, 0u) << "the probe work is counted";
    EXPECT_LT(p.small, 60u * 20000u) << "a few dozen steps per operation at most";
    EXPECT_LT(static_cast<double>(p.large), 2.5 * static_cast<double>(p.small))
        << p.small << " probe steps for 20000 keys, " << p.large << " for 40000";
    this->RecordProperty(std::string("probe_steps_") + p.operation,
                         std::to_string(p.small) + " / " + std::to_string(p.large));
  }
}
#endif

// The table as the rules place keys, by a different route: distinct keys,
// inserted only, each into the first slot at or after its start slot, going
// round, that is not taken yet, found through a union-find of taken runs;
// growth re-inserts in old slot order.
struct free_slot_model {
  std::vector<unsigned int> keys;
  std::vector<unsigned int> next_open;  // slot or a later one; capacity means "wrap"
  unsigned int held = 0;

  free_slot_model() { reset(11); }
  void reset(unsigned int capacity) {
    keys.assign(capacity, 0xFFFFFFFFu);
    next_open.resize(capacity + 1);
    for (unsigned int i = 0; i <= capacity; ++i) next_open[i] = i;
    held = 0;
  }
  unsigned int open_from(unsigned int slot) {
    while (next_open[slot] != slot) {
      next_open[slot] = next_open[next_open[slot]];
      slot = next_open[slot];
    }
    return slot;
  }
  void insert(unsigned int key) {
    const unsigned int capacity = static_cast<unsigned int>(keys.size());
    if (held + 1 > capacity / 2 + capacity / 16) {
      const std::vector<unsigned int> old = keys;
      reset(2 * capacity);
      for (unsigned int k : old)
        if (k != 0xFFFFFFFFu) insert(k);
    }
    unsigned int slot = open_from(key % keys.size());
    if (slot == keys.size()) slot = open_from(0);
    keys[slot] = key;
    next_open[slot] = slot + 1;
    ++held;
  }
};

// u32 records with the short form, one byte of value each.
std::vector<unsigned char> u32_records(const std::vector<unsigned int>& ids) {
  std::vector<unsigned char> flat = {0x4D, 0x32};
  for (unsigned int id : ids) {
    const unsigned int word = id | zm::flat::short_flag;
    for (int b = 0; b < 4; ++b) flat.push_back(static_cast<unsigned char>(word >> (8 * b)));
    flat.push_back(static_cast<unsigned char>(id));
  }
  return flat;
}

TEST(IdTableCost, CollidingRecordsReadInLinearWorkAndKeepTheirOrder) {
  unsigned long long work[2] = {0, 0};
  for (unsigned int round = 0; round < 2; ++round) {
    const unsigned int n = 80000u << round;
    SCOPED_TRACE(::testing::Message() << n << " records");
    const std::vector<unsigned int> ids = colliding_ids(n, 11u << 15);
    const std::vector<unsigned char> flat = u32_records(ids);
    zm::message m;
#ifndef NDEBUG
    const unsigned long long before = zm::id_table_probe_steps;
#endif
    m.unflatten(flat.data(), static_cast<unsigned int>(flat.size()), zm::mode_normal);
#ifndef NDEBUG
    work[round] = zm::id_table_probe_steps - before;
#endif
    // The slots, and so the order in which the writer and the dump list the
    // fields, are those the rules give.
    free_slot_model model;
    for (unsigned int id : ids) model.insert(id);
    const zm::u32_id_table& t = zm_test::body_of(m)->u32_table;
    ASSERT_EQ(model.keys.size(), t.capacity);
    ASSERT_EQ(n, t.used);
    for (unsigned int i = 0; i < t.capacity; ++i) {
      ASSERT_EQ(model.keys[i], t.entries[i].key) << "slot " << i;
      if (t.entries[i].key != 0xFFFFFFFFu) {
        ASSERT_EQ(t.entries[i].key & 0xFF, t.entries[i].value);
      }
    }
  }
#ifndef NDEBUG
  // A walk of the cluster per record would be some 3 * 10^9 steps for 80000
  // records and four times that for 160000.
  EXPECT_LT(work[0], 50u * 80000u);
  RecordProperty("probe_steps_80000", std::to_string(work[0]));
  RecordProperty("probe_steps_160000", std::to_string(work[1]));
  EXPECT_LT(static_cast<double>(work[1]), 2.5 * static_cast<double>(work[0]))
      << work[0] << " probe steps for 80000 records, " << work[1] << " for 160000";
#else
  (void)work;
#endif
}

}  // namespace
