// The three members that string and vector share in layout with the host,
// exchanged between two objects of one such type.
#ifndef ARLAN_SUPPORT_THREE_POINTERS_H
#define ARLAN_SUPPORT_THREE_POINTERS_H

// Exchanges first, last and limit of a and b, blocks and all.
template <class Block>
inline void swap_three_pointers(Block& a, Block& b) {
  auto first = a.first;
  auto last = a.last;
  auto limit = a.limit;
  a.first = b.first;
  a.last = b.last;
  a.limit = b.limit;
  b.first = first;
  b.last = last;
  b.limit = limit;
}

#endif  // ARLAN_SUPPORT_THREE_POINTERS_H
