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
// Growth. Before every insert (even of a key already present) the table
// doubles when used + 1 > capacity/2 + capacity/16, so it holds at most about
// nine-sixteenths live keys: with capacities 11, 22, 44, 88 it grows on the
// insert that finds 5, 12, 24 and 49 keys. Growing re-inserts the live keys in
// old slot order into an array of only empty_key slots, which is also the only
// thing that sweeps deleted_key markers away; the table never shrinks.
//
// Slot order is visible: the flat writer and the dump walk the live slots with
// next() from index 0 upwards, and a copy keeps every slot where it was.
#ifndef ARLAN_MESSAGE_ID_TABLE_H
#define ARLAN_MESSAGE_ID_TABLE_H

#include <stddef.h>

#include "message/ids.h"

namespace zm {

template <class V>
struct id_entry {
  unsigned int key;
  V value;  // means nothing unless key is live
};

static_assert(sizeof(id_entry<unsigned int>) == 8, "u32 slots are eight bytes");
static_assert(sizeof(id_entry<bool>) == 8, "bool slots are eight bytes");
static_assert(sizeof(bool) == 1, "a bool value is one byte");

template <class V>
class id_table {
 public:
  static const unsigned int empty_key = no_id;
  static const unsigned int deleted_key = removed_id;
  static const unsigned int initial_capacity = 11;

  static bool is_live(unsigned int key) { return key < deleted_key; }

  // A table of 11 slots, all never used.
  id_table();
  // Same capacity, same used, every slot as it stands (markers too).
  id_table(const id_table& other);
  // Slot-for-slot copy onto this table; assigning a table to itself does
  // nothing.
  id_table& operator=(const id_table& other);
  ~id_table();

  // The value stored for key, or null.
  const V* find(unsigned int key) const {
    unsigned int slot = probe(key);
    return slot == capacity ? 0 : &entries[slot].value;
  }
  V* find(unsigned int key) {
    unsigned int slot = probe(key);
    return slot == capacity ? 0 : &entries[slot].value;
  }

  // The key's value, the key being added with value 0 when absent. Grows
  // first when the growth rule says so.
  V* insert(unsigned int key);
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

 private:
  // The slot holding key, or capacity when absent.
  unsigned int probe(unsigned int key) const {
    unsigned int start = key % capacity;
    unsigned int slot = start;
    do {
      unsigned int k = entries[slot].key;
      if (k == key) return slot;
      if (k == empty_key) return capacity;
      if (++slot == capacity) slot = 0;
    } while (slot != start);
    return capacity;
  }
};

typedef id_table<unsigned int> u32_id_table;
typedef id_table<bool> bool_id_table;

extern template class id_table<unsigned int>;
extern template class id_table<bool>;

}  // namespace zm

#endif  // ARLAN_MESSAGE_ID_TABLE_H
