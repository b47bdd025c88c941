// Lookups of absent ids in a list whose side index holds one long run of
// taken slots: ids with consecutive homes, each landing on its own home,
// make the run without any node landing far from its home. A lookup of an
// absent id homed at the run's start walks it to its end, so the index must
// notice the run as it forms. Counted in lookup steps (debug builds).
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/colliding_ids.h"

namespace {

#ifndef NDEBUG
// Lookup steps per lookup of `absent` ids in a message with `spread` string
// fields of ids 1 to spread, then `run` fields whose homes in the index
// these leave (2^bits slots) are consecutive.
double steps_per_absent_lookup(unsigned int spread, unsigned int run, unsigned int bits) {
  zm::message m;
  // The spread ids keep out of the run's stretch, so that nothing there
  // lands off its home.
  const unsigned int shift = 32 - bits;
  for (unsigned int i = 1, made = 0; made < spread; ++i) {
    const unsigned int home = ((zm::string_tag | i) * 0x9E3779B1u) >> shift;
    if (home >= 900 && home < 1000 + run + 100) continue;
    m.set(zm::string_id(i), string());
    ++made;
  }
  const std::vector<unsigned int> ids = zm_test::consecutive_home_ids(run, zm::string_tag, bits, 1000, 0);
  for (unsigned int id : ids) m.set(zm::string_id(id), string());
  const std::vector<unsigned int> absent = zm_test::consecutive_home_ids(200, zm::string_tag, bits, 1000, 1);
  const unsigned long long before = zm::list_lookup_steps;
  unsigned int found = 0;
  for (unsigned int id : absent) found += m.has(zm::string_id(id)) ? 1 : 0;
  const double steps = double(zm::list_lookup_steps - before) / absent.size();
  EXPECT_EQ(0u, found);
  for (unsigned int id : ids) EXPECT_TRUE(m.has(zm::string_id(id)));
  return steps;
}

TEST(IndexRun, AbsentLookupsInAConsecutiveRunStayShort) {
  // 12288 + 4096 fields: an index of 32768 slots, no growth after the run.
  const double small = steps_per_absent_lookup(6144, 2048, 14);
  const double large = steps_per_absent_lookup(12288, 4096, 15);
  // Before, a lookup walked the run from its home on: about 2000 and 4000
  // steps.
  EXPECT_LT(small, 1.0 * zm::node_index<zm::scalar_node>::long_probe);
  EXPECT_LT(large, 1.0 * zm::node_index<zm::scalar_node>::long_probe);
  EXPECT_LT(large, 1.5 * small + 8);
  printf("steps a lookup: %.1f at 8192 fields, %.1f at 16384\n", small, large);
}
#endif

}  // namespace
