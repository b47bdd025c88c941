// Lookups of absent ids in a list whose side index holds one long run of
// taken slots: ids with consecutive homes, each landing on its own home,
// make the run without any node landing far from its home. A lookup of an
// absent id homed at the run's start walks it to its end, so the index must
// not let the run grow long: together, 200 such lookups may walk it once at
// most and then take a few steps each. Counted in lookup steps (debug
// builds).
#include <gtest/gtest.h>

#include <stdio.h>

#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/colliding_ids.h"

namespace {

#ifndef NDEBUG
// Lookup steps for 200 lookups of absent ids homed at the start of a run of
// `run` fields with consecutive homes, in a message that also holds
// `spread` string fields whose homes keep out of the run (the index then
// has 2^bits slots).
unsigned long long absent_lookup_steps(unsigned int spread, unsigned int run, unsigned int bits) {
  zm::message m;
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
  const unsigned long long steps = zm::list_lookup_steps - before;
  EXPECT_EQ(0u, found);
  for (unsigned int id : ids) EXPECT_TRUE(m.has(zm::string_id(id)));
  return steps;
}

TEST(IndexRun, AbsentLookupsInAConsecutiveRunStayShort) {
  // 8192 and 16384 fields, a quarter of them in the run: indexes of 16384
  // and 32768 slots, which do not grow after the run is made.
  const unsigned long long small = absent_lookup_steps(6144, 2048, 14);
  const unsigned long long large = absent_lookup_steps(12288, 4096, 15);
  printf("steps for 200 absent lookups: %llu in a run of 2048, %llu in a run of 4096\n", small, large);
  // Each walked the run from its home on before: about 400,000 and 800,000.
  EXPECT_LT(small, 2048u + 8u * 200u);
  EXPECT_LT(large, 4096u + 8u * 200u);
}
#endif

}  // namespace
