// Simple tabulation hashing with tables drawn at run time, for the side
// indexes that probe linearly over keys the input chooses: a 32-bit key
// hashes to the xor of one random word for each of its four bytes. The
// tables are drawn when an index needs them (from the time-stamp counter
// and an address), so input cannot aim at them, and linear probing over
// this hash takes O(1) expected steps per operation whatever the keys,
// arithmetic progressions included (which multiplicative hashes spread
// badly). Internal to the message library.
#ifndef ARLAN_MESSAGE_TABULATION_H
#define ARLAN_MESSAGE_TABULATION_H

namespace zm {

struct tabulation {
  unsigned int tables[4][256];

  // Fills the tables from a seed made of the time-stamp counter, `here`
  // (an address of the caller's) and `salt`.
  void draw(const void* here, unsigned long long salt);

  unsigned int operator()(unsigned int key) const {
    return tables[0][key & 0xFF] ^ tables[1][(key >> 8) & 0xFF] ^ tables[2][(key >> 16) & 0xFF] ^
           tables[3][key >> 24];
  }
};

}  // namespace zm

#endif  // ARLAN_MESSAGE_TABULATION_H
