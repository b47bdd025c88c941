// The rule that places a bool or u32 field in its message's id table
// (id_table.h), and so fixes where it stands in the writer's order
// (fields.h), which walks those tables slot by slot: where a key starts,
// and when a table grows. The id table is built on these functions; a tool
// that chooses an insert order for a wanted slot order (zmpack's exact
// round trip) models the table with them.
//
// A table starts with initial_capacity slots. Before every insert, also of
// a key already present, it doubles when it holds max_used(capacity) keys,
// re-inserting the keys in old slot order. A key starts at slot
// key % capacity (home) and takes the first slot from there, going round,
// that holds no live key.
#ifndef ARLAN_MESSAGE_SLOT_ORDER_H
#define ARLAN_MESSAGE_SLOT_ORDER_H

namespace zm {
namespace slot_order {

// Slots of a fresh table. Every capacity is this times a power of two.
const unsigned int initial_capacity = 11;

// The most keys a table of `capacity` slots holds before an insert grows
// it: about nine-sixteenths of its slots (5, 12, 24 and 49 keys at 11, 22,
// 44 and 88 slots).
inline unsigned int max_used(unsigned int capacity) { return capacity / 2 + capacity / 16; }

// key % capacity for a capacity of 11 << s, without a divide: the quotient
// is (key >> s) / 11, and q / 11 = (q * ceil(2^35 / 11)) >> 35 for every
// 32-bit q.
inline unsigned int home(unsigned int key, unsigned int capacity) {
  const unsigned int s = static_cast<unsigned int>(__builtin_ctz(capacity));
  const unsigned int quotient =
      static_cast<unsigned int>((static_cast<unsigned long long>(key >> s) * 0xBA2E8BA3u) >> 35);
  return key - ((quotient * 11u) << s);
}

}  // namespace slot_order
}  // namespace zm

#endif  // ARLAN_MESSAGE_SLOT_ORDER_H
