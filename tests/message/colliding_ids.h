// Field ids that crowd one stretch of an id table, or of a list's side
// index: the tests that check the table or the index stays fast on them and
// the benchmarks that time it build them here, so that both speak of the
// same keys.
#ifndef ARLAN_TESTS_MESSAGE_COLLIDING_IDS_H
#define ARLAN_TESTS_MESSAGE_COLLIDING_IDS_H

#include <vector>

namespace zm_test {

// u32 field ids whose start slots all lie in [0, count / 186 + 1) modulo
// window, and so in one window of that width at every capacity dividing
// window: key % (11 << k) = (key % window) % (11 << k).
inline std::vector<unsigned int> colliding_ids(unsigned int count, unsigned int window) {
  std::vector<unsigned int> ids;
  for (unsigned int r = 0; ids.size() < count; ++r)
    for (unsigned int x = r; x < (1u << 27) && ids.size() < count; x += window)
      if ((x & 0x01000000u) == 0) ids.push_back(0x08000000u | x);
  return ids;
}

// List field ids of one kind (tag: the kind's tag bits) whose products with
// the multiplier of a list's side index, the fixed hash it starts with, have
// their top six bits clear: at every size of the index their home slots lie
// in its first 64th, so that they make one long run of taken slots there.
// The ids differ in bits 0-23, 25 and 26 (bit 24 is the record flag).
inline std::vector<unsigned int> index_colliding_ids(unsigned int count, unsigned int tag) {
  std::vector<unsigned int> ids;
  for (unsigned int x = 0; ids.size() < count && x < (1u << 26); ++x) {
    const unsigned int id = tag | ((x >> 24) << 25) | (x & 0xFFFFFFu);
    if ((id * 0x9E3779B1u) >> 26 == 0) ids.push_back(id);
  }
  return ids;
}

// Ids of kind `tag` whose homes in a list side index of 2^bits slots, under
// its first hash, are the consecutive slots from `first` on, `count` of
// them, each id landing on its own home: one run of taken slots that no
// placement lands far from its home in. `variant` picks another id for each
// home (variant 0 and 1 give different ids for the same homes). Bits 24 to
// 26 of the ids are clear.
inline std::vector<unsigned int> consecutive_home_ids(unsigned int count, unsigned int tag, unsigned int bits,
                                                      unsigned int first, unsigned int variant = 0) {
  const unsigned int multiplier = 0x9E3779B1u;
  unsigned int inverse = multiplier;  // Newton's steps: x = x (2 - m x) mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
  const unsigned int shift = 32 - bits;
  std::vector<unsigned int> ids;
  for (unsigned int h = first; ids.size() < count; ++h) {
    unsigned int found = 0;
    for (unsigned int low = 1; low < (1u << shift); ++low) {
      const unsigned int id = ((h << shift) | low) * inverse;
      if ((id & 0xFF000000u) == tag && found++ == variant) {
        ids.push_back(id);
        break;
      }
    }
  }
  return ids;
}

}  // namespace zm_test

#endif  // ARLAN_TESTS_MESSAGE_COLLIDING_IDS_H
