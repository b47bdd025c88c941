// The messages of the peers benchmark, pinned: the flat bytes and the dump
// text of every shape as built from its input, as read back from those bytes,
// and (for the two copy cases) as copied from the read-back message with one
// field changed. Faster code must leave every one of them exactly as it is:
// record order follows id table slots and list order, and a deep copy reverses
// the lists, so these values also pin the slot order and the reversal.
//
// The small shape is pinned in full; the others by length and a 64-bit FNV-1a
// of the bytes and of the dump text. Each shape also reads back, from its own
// bytes, the checksum of its input.
#include <gtest/gtest.h>

#include <stdint.h>

#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "bench/shapes/shapes.h"
#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/flat_examples.h"
#include "tests/platform/console_recorder.h"

namespace {

std::string dump_text(const zm::message& m) {
  console_recorder recorder;
  {
    consolebuf buffer(STD_OUTPUT_HANDLE);
    ostream out(&buffer);
    m.dump(out, string(""));
    out.flush();
  }
  return recorder.accepted();
}

using flat_examples::flat_bytes;

// Length and FNV-1a of a byte sequence, printed the way the table below
// writes them, so that a failure shows the value to compare.
struct pin {
  size_t length;
  uint64_t hash;
};

bool operator==(const pin& a, const pin& b) { return a.length == b.length && a.hash == b.hash; }

std::ostream& operator<<(std::ostream& out, const pin& p) {
  std::ostringstream text;
  text << '{' << p.length << ", 0x" << std::hex << std::setw(16) << std::setfill('0') << p.hash << "ull}";
  return out << text.str();
}

template <class Bytes>
pin pin_of(const Bytes& b) {
  return pin{b.size(), shapes::fnv1a(b.data(), b.size())};
}

// The worked example, byte for byte and line for line.
TEST(BenchShapes, SmallIsTheWorkedExample) {
  zm::message m;
  shapes::build(m, shapes::make_small());
  EXPECT_EQ(flat_examples::hex(flat_examples::worked_example_hex), flat_bytes(m));
  EXPECT_EQ(flat_examples::worked_example_dump, dump_text(m));
}

// Every message the benchmark makes, in each of the states it makes it in.
struct pinned_case {
  const char* name;
  std::function<zm::message()> make;
  pin flat;
  pin dump;
};

zm::message built(std::function<void(zm::message&)> fill) {
  zm::message m;
  fill(m);
  return m;
}

zm::message parsed(const zm::message& m) {
  vector<unsigned char> flat;
  m.flatten(flat);
  return zm::message(flat);
}

const shapes::small_input small_in = shapes::make_small();
const shapes::mixed_input mixed_in = shapes::make_mixed();
const shapes::raw_input raw_in = shapes::make_raw();
const shapes::scalars_input scalars_in = shapes::make_scalars();
const shapes::lookup_input lookup8 = shapes::make_lookup(8);
const shapes::lookup_input lookup1000 = shapes::make_lookup(1000);

zm::message small_built() { return built([](zm::message& m) { shapes::build(m, small_in); }); }
zm::message mixed_built() { return built([](zm::message& m) { shapes::build(m, mixed_in); }); }
zm::message one_built() { return built([](zm::message& m) { shapes::build_one(m, raw_in); }); }
zm::message many_built() { return built([](zm::message& m) { shapes::build_many(m, raw_in); }); }
zm::message scalars_built() { return built([](zm::message& m) { shapes::build(m, scalars_in); }); }

// The copy benchmark: a copy of the read-back message, one u32 changed.
zm::message changed_copy(const zm::message& source, uint32_t number) {
  zm::message copy(source);
  copy.set(zm::u32_id(number), 0xC0FFEEu);
  return copy;
}

const pinned_case cases[] = {
    {"small parsed", [] { return parsed(small_built()); },
     {41, 0xb09e489a831cafa4ull}, {181, 0xfe9a69e7c55007faull}},
    {"mixed built", mixed_built, {2017, 0x95fa797e4d427508ull}, {3072, 0x6d4a73216bbaf864ull}},
    {"mixed parsed", [] { return parsed(mixed_built()); }, {2017, 0x34e5b637ba85d90eull}, {3072, 0x8bef69b9af66f8aaull}},
    {"mixed parsed, copied, changed",
     [] { return changed_copy(parsed(mixed_built()), shapes::mixed_input::number(0, 3)); },
     {2017, 0xa32c5bbf64132470ull}, {3073, 0x81b1e5eb2e1dd0d6ull}},
    {"raw one built", one_built, {65543, 0xef40862d79c902a0ull}, {74, 0xf6da91606d26e67full}},
    {"raw one parsed", [] { return parsed(one_built()); }, {65543, 0xef40862d79c902a0ull}, {74, 0xf6da91606d26e67full}},
    {"raw many built", many_built, {1048600, 0x1b4184ce5d9cfbd2ull}, {198, 0xbe031fb33880cf97ull}},
    {"raw many parsed", [] { return parsed(many_built()); }, {1048600, 0x1b4184ce5d9cfbd2ull}, {198, 0xbe031fb33880cf97ull}},
    {"scalars built", scalars_built, {346, 0x28779fd60299554dull}, {1629, 0xda58300bc40785dcull}},
    {"scalars parsed", [] { return parsed(scalars_built()); }, {346, 0xd06466c140ecfc79ull}, {1629, 0xfff1f92c2b6314b4ull}},
    {"scalars built, copied, changed",
     [] { return changed_copy(scalars_built(), shapes::scalars_input::u32_number(shapes::scalars_input::changed)); },
     {346, 0xec6437d0b4a6650aull}, {1627, 0x17b3eba1ef7a2943ull}},
    {"lookup 8 u32", [] { return built([](zm::message& m) { shapes::build_u32(m, lookup8); }); },
     {66, 0x57ac635d4a4585d3ull}, {327, 0x57b6a16c352e0e62ull}},
    {"lookup 1000 u32", [] { return built([](zm::message& m) { shapes::build_u32(m, lookup1000); }); },
     {8002, 0x6c17d0021c651e9dull}, {35177, 0x8926beef30874995ull}},
    {"lookup 8 string", [] { return built([](zm::message& m) { shapes::build_str(m, lookup8); }); },
     {149, 0x6a3aa2d2c53b61bcull}, {324, 0xdbf35ab5168e686aull}},
    {"lookup 1000 string", [] { return built([](zm::message& m) { shapes::build_str(m, lookup1000); }); },
     {18340, 0x687e70b20291ff44ull}, {34216, 0xd4c35b4c84134bd1ull}},
};

TEST(BenchShapes, FlatBytesAndDumpsArePinned) {
  for (const pinned_case& c : cases) {
    SCOPED_TRACE(c.name);
    const zm::message m = c.make();
    EXPECT_EQ(c.flat, pin_of(flat_bytes(m)));
    EXPECT_EQ(c.dump, pin_of(dump_text(m)));
  }
}

// Each shape's own bytes read back to its input's checksum, and a message
// missing one field does not (so the checksum sees every field).
TEST(BenchShapes, ReadBackMatchesTheInput) {
  struct round_trip {
    const char* name;
    std::function<zm::message()> make;
    std::function<uint64_t(const zm::message&)> read;
    uint64_t expected;
    std::function<void(zm::message&)> damage;
  };
  const round_trip trips[] = {
      {"small", small_built, shapes::read_small, shapes::expected_sum(small_in),
       [](zm::message& m) { m.remove(zm::u32_id(shapes::small_input::command_number)); }},
      {"mixed", mixed_built, shapes::read_mixed, shapes::expected_sum(mixed_in),
       [](zm::message& m) { m.ref(zm::bool_array_id(shapes::mixed_input::number(7, 6))).first[5] ^= 1; }},
      {"raw one", one_built, shapes::read_one, shapes::expected_sum_one(raw_in),
       [](zm::message& m) { m.ref(zm::raw_id(shapes::raw_input::one_number)).first[32767] ^= 1; }},
      {"raw many", many_built, shapes::read_many, shapes::expected_sum_many(raw_in),
       [](zm::message& m) { m.ref(zm::raw_array_id(shapes::raw_input::many_number)).first[15].last[-1] ^= 1; }},
      {"scalars", scalars_built, shapes::read_scalars, shapes::expected_sum(scalars_in),
       [](zm::message& m) { m.set(zm::u64_id(shapes::scalars_input::u64_number(7)), 0); }},
  };
  for (const round_trip& t : trips) {
    SCOPED_TRACE(t.name);
    zm::message back = parsed(t.make());
    EXPECT_EQ(t.expected, t.read(back));
    t.damage(back);
    EXPECT_NE(t.expected, t.read(back));
  }
}

}  // namespace
