// Decoding cost on inputs of very many distinct list-kind records (empty
// strings, empty raw values, empty arrays): the reader's steps grow in
// proportion to the records, and every record's lookup goes through the
// body's id index instead of a walk along an ever longer list, which would
// make such an input cost the square of its length. Counted, not timed (the
// lookup count exists in debug builds only); the matching timings are in
// bench/flat_bench.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/message.h"
#include "tests/message/colliding_ids.h"
#include "tests/message/message_test_support.h"

namespace {

using zm_test::body_of;

// One record for each id, `tail` after its id word.
std::vector<unsigned char> records_of_ids(const std::vector<unsigned int>& ids, std::vector<unsigned char> tail) {
  std::vector<unsigned char> flat = {0x4D, 0x32};
  flat.reserve(2 + ids.size() * (4 + tail.size()));
  for (unsigned int id : ids) {
    const unsigned int word = id | (tail.size() == 1 ? zm::flat::short_flag : 0);
    for (int b = 0; b < 4; ++b) flat.push_back(static_cast<unsigned char>(word >> (8 * b)));
    flat.insert(flat.end(), tail.begin(), tail.end());
  }
  return flat;
}

// Records of one kind with distinct ids, each `tail` after its id word.
std::vector<unsigned char> distinct_records(unsigned int records, unsigned int tag,
                                            std::vector<unsigned char> tail) {
  std::vector<unsigned int> ids;
  for (unsigned int i = 0; i < records; ++i) ids.push_back(tag | i);
  return records_of_ids(ids, tail);
}

// A kind of list field for the cases below: its tag, the bytes of its
// record after the id word (an empty value), and whether the body keeps it
// in the array list.
struct list_kind {
  const char* what;
  unsigned int tag;
  std::vector<unsigned char> tail;
  bool arrays;
};

struct cost {
  unsigned long long steps;
  unsigned long long lookups;  // list nodes visited plus index slots probed (debug builds)
  unsigned int listed;   // nodes in the list
  unsigned int indexed;  // nodes the index holds
  unsigned int slots;    // the index's slot count
};

cost decode_cost(const std::vector<unsigned char>& flat, bool arrays) {
  zm::message m;
  cost c;
#ifndef NDEBUG
  const unsigned long long lookups_before = zm::list_lookup_steps;
#endif
  c.steps = zm::flat::read(m, flat.data(), static_cast<unsigned int>(flat.size()), zm::mode_normal);
#ifndef NDEBUG
  c.lookups = zm::list_lookup_steps - lookups_before;
#else
  c.lookups = 0;
#endif
  const zm::message_body* b = body_of(m);
  c.listed = arrays ? b->array_count : b->scalar_count;
  if (arrays) {
    c.indexed = b->array_index ? b->array_index->size : 0;
    c.slots = b->array_index ? b->array_index->mask + 1 : 0;
  } else {
    c.indexed = b->scalar_index ? b->scalar_index->size : 0;
    c.slots = b->scalar_index ? b->scalar_index->mask + 1 : 0;
  }
  return c;
}

TEST(FlatDecodeCost, ManyDistinctListRecordsStayLinear) {
  const list_kind kinds[] = {
      {"empty strings", zm::string_tag, {0}, false},
      {"empty raw values", zm::raw_tag, {0}, false},
      {"empty string arrays", zm::string_array_tag, {0, 0}, true},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    const cost small = decode_cost(distinct_records(100000, k.tag, k.tail), k.arrays);
    const cost large = decode_cost(distinct_records(200000, k.tag, k.tail), k.arrays);
    // Twice the records, twice the reader's work.
    EXPECT_EQ(2 * small.steps, large.steps);
#ifndef NDEBUG
    // and about twice the lookup work; a walk along the list for every
    // record would make it four times.
    EXPECT_GE(small.lookups, 100000u) << "every record is looked up";
    EXPECT_LT(static_cast<double>(large.lookups), 2.5 * static_cast<double>(small.lookups))
        << small.lookups << " lookup steps for 100000 records, " << large.lookups << " for 200000";
#endif
    for (const cost& c : {small, large}) {
      ASSERT_EQ(c.listed, c.indexed) << "every node is reachable through the index";
      // An index at most half full keeps probes short on average.
      EXPECT_GE(c.slots, 2 * c.indexed);
      // and its size follows the records, not their square.
      EXPECT_LE(c.slots, 4 * c.indexed);
    }
    EXPECT_EQ(200000u, large.listed);
  }
}

// The same with ids chosen so that the side index's first hash puts them
// all in one small stretch of its slots: the work must still follow the
// records, not their square, and every record must still be found.
TEST(FlatDecodeCost, ListRecordsAimedAtTheIndexHashStayLinear) {
  const list_kind kinds[] = {
      {"empty strings", zm::string_tag, {0}, false},
      {"empty string arrays", zm::string_array_tag, {0, 0}, true},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    const std::vector<unsigned int> ids = zm_test::index_colliding_ids(40000, k.tag);
    const std::vector<unsigned int> half(ids.begin(), ids.begin() + 20000);
    const std::vector<unsigned char> flat = records_of_ids(ids, k.tail);
    [[maybe_unused]] const cost small = decode_cost(records_of_ids(half, k.tail), k.arrays);
    const cost large = decode_cost(flat, k.arrays);
#ifndef NDEBUG
    EXPECT_LT(static_cast<double>(large.lookups), 2.5 * static_cast<double>(small.lookups))
        << small.lookups << " lookup steps for 20000 records, " << large.lookups << " for 40000";
#endif
    EXPECT_EQ(40000u, large.listed);
    EXPECT_EQ(large.listed, large.indexed);
    // Each id read again, from the bytes, finds the field its record made.
    const zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
    for (unsigned int id : ids) {
      const bool found = k.arrays ? m.has(zm::string_array_id(id & ~zm::kind_mask)) : m.has(zm::string_id(id & ~zm::kind_mask));
      ASSERT_TRUE(found) << std::hex << id;
    }
  }
}

}  // namespace
