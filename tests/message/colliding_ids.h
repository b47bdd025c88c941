// Field ids that crowd one stretch of an id table: the tests that check the
// table stays fast on them and the benchmarks that time it build them here,
// so that both speak of the same keys.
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

}  // namespace zm_test

#endif  // ARLAN_TESTS_MESSAGE_COLLIDING_IDS_H
