// zm::id_table: the open-addressing hash table from a full field id to a small
// value. A message body keeps its u32 fields in one with 32-bit values and,
// once it holds more than one bool, its bools in one with one-byte values.
// Both come from this one template.
//
// Slots. `entries` is an array of `capacity` eight-byte slots, each a key and
// a value. A key is a live field id, or one of two markers that can never be
// field ids (their tag value 31 is no kind):
//
//   empty_key   0xFFFFFFFF  never used since the array was made: a probe stops
//   deleted_key 0xFFFFFFFE  its key was erased: a probe passes over it, and an
//                           insertion may reuse it
//
// Probing. A key k starts at slot k % capacity (no mixing) and walks forward,
// wrapping from the last slot to slot 0, visiting each slot at most once, until
// it meets k (found), empty_key (absent) or has gone the whole circle (absent).
// A fresh table of 11 slots, after inserting 11 and 22 and erasing 11:
//
//   slot:   0        1    2    ...  10
//   key:  [ deleted | 22 | empty ... empty ]
//
// find(22) starts at slot 0, passes the marker and finds 22 in slot 1; a
// following insert(33) reuses slot 0, the first marker its probe passed.
//
// Growth (the rule is slot_order.h's, which the tools' model of the table
// shares). Before every insert (even of a key already present) the table
// doubles when used + 1 > capacity/2 + capacity/16, so it holds at most about
// nine-sixteenths live keys: with capacities 11, 22, 44, 88 it grows on the
// insert that finds 5, 12, 24 and 49 keys. Growing re-inserts the live keys in
// old slot order into an array of only empty_key slots, which is also the only
// thing that sweeps deleted_key markers away; the table never shrinks.
// The 11-slot array is part of the table itself (a message body holds its
// u32 table, and its bool table's room, so neither takes a block until it
// grows); each larger array is a block of its own.
//
// Slot order is visible: the walk over a message's fields (fields.h), which
// the flat writer, the dump and the JSON form follow, visits the live slots
// from index 0 upwards, and a copy keeps every slot where it was.
//
// Speed. The start slot is computed without a divide: a capacity is always
// 11 << s (s its count of trailing zeros), so key / capacity is
// (key >> s) / 11, which one widening multiply by a fixed reciprocal gives,
// and key % capacity is key minus that quotient times the capacity
// (home_slot). find and insert inline only the commonest case, a table
// without an index whose start slot holds the key or was never used; every
// other probe goes on out of line from the start slot, so the inline code is
// small enough to be inlined at every use and the common case makes no call.
//
// Long clusters. Ids are not mixed, so ids chosen to share start slots make
// one long run of live slots, and every probe into it walks it. A probe that
// visits more than long_probe slots therefore gives the table a side index
// (once; it then lives as long as the table, through growth): a hash from
// key to slot and a bitmap of live slots, levelled so that the first slot
// that is not live at or after a position is found in a few word steps. The
// index only answers the two questions a probe asks, so every key lands in
// the very slot the plain probe would give it:
//   - a live key sits in the first slot holding it from its start slot on,
//     with no never-used slot between (erase leaves markers, never an empty
//     slot), so "where is k" is the key's slot in the hash;
//   - an absent key goes into the first removed slot its probe passes, or
//     else the never-used slot where it stops: either way the first slot at
//     or after its start slot, going round, that is not live.
// The index's hash is simple tabulation with tables drawn when the index is
// made (from the time-stamp counter and addresses), so input cannot aim at
// it. Copies do not take the index; they build their own when they meet
// a long probe.
#ifndef ARLAN_MESSAGE_ID_TABLE_H
#define ARLAN_MESSAGE_ID_TABLE_H

#include <assert.h>
#include <stddef.h>
#include <string.h>

#include "message/ids.h"
#include "message/slot_order.h"
#include "support/memory.h"

namespace zm {

template <class V>
struct id_entry {
  unsigned int key;
  V value;  // means nothing unless key is live
};

static_assert(sizeof(id_entry<unsigned int>) == 8, "u32 slots are eight bytes");
static_assert(sizeof(id_entry<bool>) == 8, "bool slots are eight bytes");
static_assert(sizeof(bool) == 1, "a bool value is one byte");

// The side index of a long-probing table (id_table.cpp).
struct id_index;

#ifndef NDEBUG
// Probe work of every id table since the process started: slots the plain
// probe visits, plus hash slots and bitmap words the side index looks at.
// Debug builds only; tests compare it across input sizes to show that an
// operation's cost does not grow with the length of a cluster.
extern unsigned long long id_table_probe_steps;
inline void count_probe_steps(unsigned int n) { id_table_probe_steps += n; }
#else
inline void count_probe_steps(unsigned int) {}
#endif

template <class V>
class id_table {
 public:
  static const unsigned int empty_key = no_id;
  static const unsigned int deleted_key = removed_id;
  static const unsigned int initial_capacity = slot_order::initial_capacity;

  static bool is_live(unsigned int key) { return key < deleted_key; }

  // A plain probe that would visit more slots than this gives the table its
  // side index instead.
  static const unsigned int long_probe = 64;

  // key % capacity, without a divide (slot_order.h).
  static unsigned int home_slot(unsigned int key, unsigned int capacity) {
    return slot_order::home(key, capacity);
  }

  // A table of 11 slots, all never used, with zero values. Inline, as every
  // new message body makes one: the stores go straight into the body.
  id_table() : entries(first_slots_), capacity(initial_capacity), used(0), index(0) {
    for (unsigned int i = 0; i < initial_capacity; ++i) {
      first_slots_[i].key = empty_key;
      first_slots_[i].value = V();
    }
  }
  // Same capacity, same used, every slot as it stands (markers too).
  // Inline, as a deep copy of a body copies its tables: a table of the first
  // capacity copies a fixed size, which compiles to a few moves.
  id_table(const id_table& other)
      : entries(slots_for(other.capacity)),
        capacity(other.capacity),
        used(other.used),
        index(0) {
    if (capacity == initial_capacity)
      memcpy(first_slots_, other.entries, sizeof first_slots_);
    else
      memcpy(entries, other.entries, capacity * sizeof(id_entry<V>));
  }
  // Slot-for-slot copy onto this table; assigning a table to itself does
  // nothing.
  id_table& operator=(const id_table& other);
  ~id_table() {
    release(entries);
    if (index) drop_index();
  }

  // The value stored for key, or null.
  const V* find(unsigned int key) const {
    const unsigned int slot = locate(key);
    return slot == capacity ? 0 : &entries[slot].value;
  }
  V* find(unsigned int key) {
    const unsigned int slot = locate(key);
    return slot == capacity ? 0 : &entries[slot].value;
  }

  // The key's value, the key being added with value 0 when absent. Grows
  // first when the growth rule says so.
  //
  // Inline is only the case of most inserts into a small table: no index,
  // and the start slot holds the key or was never used. Anything else (a
  // probe past the start slot, a marker to reuse, the index) goes on out of
  // line in insert_probe, so that the inline part stays small enough to be
  // inlined wherever a field is set.
  V* insert(unsigned int key) {
    if (__builtin_expect(used + 1 > slot_order::max_used(capacity), 0)) grow();
    if (__builtin_expect(index == 0, 1)) {
      const unsigned int slot = home_slot(key, capacity);
      id_entry<V>& e = entries[slot];
      if (e.key == key) {
        count_probe_steps(1);
        return &e.value;
      }
      if (e.key == empty_key) {
        count_probe_steps(1);
        check_placement(key, slot);
        e.key = key;
        e.value = V();
        ++used;
        return &e.value;
      }
    }
    return insert_probe(key);
  }
  // Removes the key when present, leaving a deleted_key marker.
  void erase(unsigned int key);
  // The first live slot after `slot`, or capacity. A walk starts from
  // 0xFFFFFFFF, which wraps to slot 0.
  unsigned int next(unsigned int slot) const;
  // Doubles the capacity and re-inserts the live keys in old slot order.
  void grow();
  // Inserts every live key of other here with other's value.
  void merge_from(const id_table& other);
  // Every live key of other is here with an equal value.
  bool contains(const id_table& other) const;

  static void* operator new(size_t size);
  static void operator delete(void* block);

  id_entry<V>* entries;
  unsigned int capacity;
  unsigned int used;
  // Owned; null until a probe runs long (see the header note), and never
  // copied. Built by lookups too, hence mutable.
  mutable id_index* index;

 private:
  // The slot array of every table at the first capacity, inside the table,
  // so that a fresh table (and a copy of one that never grew) takes no block
  // of its own. entries points here until the first growth, and after an
  // assignment from a table of the first capacity; it is never freed.
  id_entry<V> first_slots_[initial_capacity];

  // A slot array for `n` slots, never-used markers not written: the inline
  // one for the first capacity, else a new block.
  id_entry<V>* slots_for(unsigned int n) {
    return n == initial_capacity ? first_slots_ : new_block(n);
  }
  static id_entry<V>* new_block(unsigned int n) {
    return static_cast<id_entry<V>*>(checked_malloc(n * sizeof(id_entry<V>)));
  }
  // Gives back a slot array that slots_for made.
  void release(id_entry<V>* slots) {
    if (slots != first_slots_) free_block(slots);
  }
  // Deletes the side index: the destructor's part that needs id_index,
  // which only id_table.cpp defines.
  void drop_index();

  // The slot holding key, or capacity when absent. Inline is the start
  // slot holding the key or never used; the rest is locate_probe.
  unsigned int locate(unsigned int key) const {
    if (__builtin_expect(index == 0, 1)) {
      const unsigned int slot = home_slot(key, capacity);
      const unsigned int k = entries[slot].key;
      if (k == key) {
        count_probe_steps(1);
        return slot;
      }
      if (k == empty_key) {
        count_probe_steps(1);
        return capacity;
      }
    }
    return locate_probe(key);
  }

  // The whole probe of insert and locate from the start slot: the plain
  // probe up to long_probe slots, or the index.
  V* insert_probe(unsigned int key);
  unsigned int locate_probe(unsigned int key) const;
  // Where the plain probe from key's start slot stopped: at the key, at a
  // never-used slot, or after min(capacity, long_probe) slots (a full circle
  // when the table is no larger); with FindMarker, also the first
  // deleted_key marker passed (reuse; capacity for none, or without it).
  struct probe_end {
    enum { found, never_used, out_of_budget } outcome;
    unsigned int slot;
    unsigned int reuse;
  };
  template <bool FindMarker>
  probe_end plain_probe(unsigned int key) const;
  // Puts an absent key into a slot that is not live, and into the index.
  V* place(unsigned int key, unsigned int slot);
  // Debug builds: key is a field id and slot is not live.
  void check_placement(unsigned int key, unsigned int slot) const {
    assert(is_live(key) && "an id table key must be a field id");
    // The growth rule keeps slots that are not live, so there is always one.
    assert(!is_live(entries[slot].key) && "id table has no free slot");
    (void)key;
    (void)slot;
  }
  // The index's answers, and the switch to them from a long plain probe.
  unsigned int locate_indexed(unsigned int key) const;
  unsigned int locate_long(unsigned int key) const;
  V* insert_indexed(unsigned int key);
  V* insert_long(unsigned int key);
  // Makes the index for the slots as they stand.
  void build_index() const;
};

typedef id_table<unsigned int> u32_id_table;
typedef id_table<bool> bool_id_table;

extern template class id_table<unsigned int>;
extern template class id_table<bool>;

}  // namespace zm

#endif  // ARLAN_MESSAGE_ID_TABLE_H
