// The walk over a message's fields (message/fields.h) and the records it
// kept undecoded: the walk visits exactly the records the writer writes, in
// their order and with their values, for bodies in every storage state, and
// stops where its function says; the retained records are those of the last
// pass-through read and no others.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message/fields.h"
#include "message/format.h"
#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_test_support.h"

namespace {

using flat_examples::hex;
using zm_test::bytes;
using zm_test::make_vector;

// The id of every record of m's flat encoding in order, each record sized by
// the reader's sizing (which must end exactly at the end of the bytes).
std::vector<unsigned int> record_ids(const zm::message& m) {
  vector<unsigned char> flat;
  m.flatten(flat);
  std::vector<unsigned int> ids;
  unsigned int at = zm::flat::signature_size;
  while (at < flat.size()) {
    EXPECT_GE(flat.size() - at, zm::flat::id_size);
    const unsigned int word = zm::flat::get32(flat.first + at);
    unsigned int size = 0;
    EXPECT_TRUE(zm::flat::value_size(word, flat.first + at + 4, flat.size() - at - 4, size));
    ids.push_back(word & ~zm::flat::short_flag);
    at += zm::flat::id_size + size;
  }
  EXPECT_EQ(flat.size(), at);
  return ids;
}

struct body_case {
  const char* what;
  std::function<void(zm::message&)> build;
};

const body_case bodies[] = {
    {"empty", [](zm::message&) {}},
    {"one inline bool and a few u32s",
     [](zm::message& m) {
       m.set(zm::u32_id(30), 300);
       m.set(zm::bool_id(5), true);
       m.set(zm::u32_id(8), 7);
     }},
    {"bool table, a grown u32 table, a removed u32",
     [](zm::message& m) {
       for (unsigned int i = 0; i < 40; ++i) m.set(zm::u32_id(i * 37 + 3), i);
       m.remove(zm::u32_id(3 * 37 + 3));
       for (unsigned int i = 0; i < 7; ++i) m.set(zm::bool_id(i * 11 + 2), i % 2 == 0);
     }},
    {"every kind, lists in both orders, a value replaced",
     [](zm::message& m) {
       m.set(zm::string_id(1), string("first"));
       m.set(zm::u64_id(2), 0x123456789ull);
       m.set(zm::raw_id(3), bytes({1, 2, 3}));
       m.set(zm::message_id(4), bytes({0x4D, 0x32, 0x05, 0x00, 0x00, 0x01}));
       m.set(zm::string_id(1), string(300u, 'x'));
       m.set(zm::u32_array_id(5), make_vector<unsigned int>({15, 3}));
       m.set(zm::bool_array_id(6), make_vector<bool>({true, false}));
       m.set(zm::string_array_id(7), make_vector<string>({string("a"), string()}));
       vector<vector<unsigned char> > raws;
       raws.push_back(bytes({9}));
       m.set(zm::raw_array_id(8), raws);
       vector<message_bytes> nested;
       nested.push_back(bytes({0x4D, 0x32}));
       m.set(zm::message_array_id(9), nested);
       m.set(zm::bool_id(10), false);
       m.set(zm::u32_id(11), 0xFFFFFFFFu);
     }},
    {"long lists with side indexes",
     [](zm::message& m) {
       for (unsigned int i = 1; i <= 30; ++i) m.set(zm::string_id(i), string(i, 's'));
       for (unsigned int i = 1; i <= 30; ++i) m.set(zm::u32_array_id(i), make_vector<unsigned int>({i}));
       m.remove(zm::string_id(12));
     }},
};

TEST(Fields, WalkVisitsTheWritersRecordsInOrderWithTheirValues) {
  for (const body_case& c : bodies) {
    SCOPED_TRACE(c.what);
    zm::message m;
    c.build(m);
    std::vector<unsigned int> walked;
    zm::message rebuilt;
    const bool whole = zm::for_each_field(m, [&](auto kind, unsigned int id, const auto& value) {
      const unsigned int tag = decltype(kind)::tag;
      EXPECT_EQ(tag, zm::kind_of(id));
      walked.push_back(id);
      rebuilt.set(typename decltype(kind)::id_type(id), value);
    });
    EXPECT_TRUE(whole);
    EXPECT_EQ(record_ids(m), walked);
    EXPECT_EQ(m, rebuilt);
  }
}

TEST(Fields, WalkStopsWhereTheFunctionSays) {
  zm::message m;
  bodies[3].build(m);
  const std::vector<unsigned int> all = record_ids(m);
  ASSERT_EQ(11u, all.size());
  for (unsigned int stop = 0; stop < all.size(); ++stop) {
    SCOPED_TRACE(stop);
    std::vector<unsigned int> walked;
    const bool whole = zm::for_each_field(m, [&](auto, unsigned int id, const auto&) {
      walked.push_back(id);
      return walked.size() <= stop;
    });
    EXPECT_FALSE(whole);
    EXPECT_EQ(std::vector<unsigned int>(all.begin(), all.begin() + stop + 1), walked);
  }
}

std::vector<unsigned char> span_bytes(zm::flat_span s) {
  return s.data ? std::vector<unsigned char>(s.data, s.data + s.size) : std::vector<unsigned char>();
}

TEST(Fields, PassedThroughHoldsTheRecordsOfTheLastPassThroughRead) {
  // Marked records: u32 number 1 and 2 (long form), a short string.
  const std::vector<unsigned char> first = hex("0100000A 11111111  0200000A 22222222  07000023 02 6162");
  std::vector<unsigned char> input = hex("4D32 05000001");
  input.insert(input.end(), first.begin(), first.end());

  zm::message m;
  EXPECT_EQ(0u, zm::passed_through(m).size);
  zm_test::decode(m, input, zm::mode_pass_through);
  EXPECT_EQ(first, span_bytes(zm::passed_through(m)));
  zm::message decoded;
  decoded.set(zm::bool_id(5), true);
  EXPECT_EQ(decoded, m);

  // A read of the same message that stops early, at a marked string whose
  // bytes run past the end: only the one record it kept whole, not what the
  // first read left in the buffer after it.
  zm_test::decode(m, hex("4D32 0100000A 33333333 07000023 09 6162"), zm::mode_pass_through);
  EXPECT_EQ(hex("0100000A 33333333"), span_bytes(zm::passed_through(m)));

  // No marked record, or none kept: nothing.
  zm_test::decode(m, hex("4D32 07000023 09 6162"), zm::mode_pass_through);
  EXPECT_EQ(0u, zm::passed_through(m).size);
  zm::message normal;
  zm_test::decode(normal, input, zm::mode_normal);
  EXPECT_EQ(0u, zm::passed_through(normal).size);
}

}  // namespace
