// zm::flat_view against zm::message: a table of flat inputs (whole,
// repeated, damaged and cut records of every kind, the older counted form,
// every reader mode) each read both ways and compared answer by answer with
// the fuzz target's own comparison; then what the view says of particular
// inputs in its own terms (values, spans into the input, field order,
// nested views, the walk over counted elements) and large indexes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fuzz/view_checks.h"
#include "message/flat_builder.h"
#include "message/flat_view.h"
#include "tests/message/colliding_ids.h"
#include "tests/message/flat_examples.h"

namespace {

using flat_examples::hex;
using zm::flat_span;
using zm::flat_view;

std::string text(const flat_span& s) { return std::string(s.text(), s.size); }

struct byte_case {
  const char* name;
  const char* bytes;
};

// Each read through a view and through a message in every mode.
const byte_case cases[] = {
    {"empty", ""},
    {"one byte", "4D"},
    {"signature alone", "4D32"},
    {"neither form", "0001 05000001"},
    {"worked example",
     "4D32 05000001 02000009 07 0700FF08 0200FE00 01000021 03 616263 0200FF88 0200 0F000000 03000000"},
    // Last record wins, in every kind.
    {"bool twice", "4D32 05000001 05000000"},
    {"u32 short then long", "4D32 02000009 07 02000008 00010000"},
    {"u64 twice", "4D32 03000010 0100000000000000 03000010 0200000000000000"},
    {"string twice", "4D32 01000021 03 616263 01000021 01 7A"},
    {"raw long then short", "4D32 07000030 0300 010203 07000031 00"},
    {"u32[] twice", "4D32 020000 88 0200 01000000 02000000 020000 88 0100 09000000"},
    {"string[] twice", "4D32 060000A0 0200 0100 61 0200 6263 060000A0 0000"},
    {"same number in two kinds", "4D32 01000008 05000000 01000021 01 41 01000000"},
    // Damage.
    {"u32 cut", "4D32 05000001 02000008 0102"},
    {"u32 short cut", "4D32 02000009"},
    {"u64 cut", "4D32 03000010 01020304"},
    {"string length cut", "4D32 01000020 05"},
    {"string bytes cut, rest read as records", "4D32 01000020 0A00 05000001 02000009"},
    {"string cut after a value", "4D32 01000021 02 6869 01000020 0A00 05000001"},
    {"raw bytes cut", "4D32 07000031 09 0102"},
    {"message bytes cut", "4D32 04000029 20 4D32"},
    {"bool[] count cut", "4D32 03000080 01"},
    {"bool[] elements cut, rest read", "4D32 03000080 0900 05000001"},
    {"bool[] elements not 0 or 1", "4D32 03000080 0300 00 02 FF"},
    {"u32[] elements cut after a value", "4D32 020000 88 0100 07000000 020000 88 0300 01000000"},
    {"string[] element length cut", "4D32 060000A0 0300 0100 61 02"},
    {"string[] element bytes cut", "4D32 060000A0 0300 0100 61 0900 05000001"},
    {"string[] cut keeps the elements before", "4D32 060000A0 0100 0100 7A 060000A0 0200 0200 6869 0500"},
    {"raw[] count cut", "4D32 020000B0 01"},
    {"message[] elements", "4D32 020000A8 0200 0600 4D32 05000001 0200 4D32"},
    {"no kind: the id word alone", "4D32 01000018 05000001 010000F8 02000009 07"},
    {"trailing bytes", "4D32 05000001 0102"},
    {"pass-through marked records", "4D32 05000003 02000209 07 02000009 08 01000222 02 6869 0500027A 0100"},
    {"pass-through mark on a cut record", "4D32 01000222 09 61"},
    {"bits 25 and 26 kept in ids", "4D32 05000007 02000409 07"},
    {"nested message two deep", "4D32 01000029 0E 4D32 01000029 07 4D32 02000009 07"},
    // The older counted form.
    {"legacy: none", "0000"},
    {"legacy: one u32", "0100 02 07000001 0100 0000 2A000000"},
    {"legacy: strings and arrays",
     "0400 03 01000000 0100 0000 0400 61626300 03 02000000 0200 0000 0100 78 0200 797A "
     "02 03000000 0200 0000 01000000 02000000 02 03000000 0100 0000 05000000"},
    {"legacy: arrays appended", "0200 02 03000001 0200 0000 01000000 02000000 02 03000001 0300 0000 03000000"},
    {"legacy: cut entry", "0200 01 05000000 0100 0000 01 02 06000000 0100"},
    {"legacy: raw and message", "0200 04 01000000 0100 0000 0200 0102 05 02000000 0100 0000 0200 4D32"},
};

TEST(FlatView, AnswersAsTheMessageForEveryCaseAndMode) {
  for (const byte_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> bytes = hex(c.bytes);
    // A block of exactly the input's size, so that a read past it shows.
    std::vector<unsigned char> exact(bytes);
    const char* failure = zm_fuzz::check_view(exact.empty() ? nullptr : exact.data(), exact.size());
    EXPECT_EQ(nullptr, failure) << failure;
    // Each case read in bare mode from its records (no signature) too.
    if (bytes.size() > 2) {
      std::vector<unsigned char> bare(bytes.begin() + 2, bytes.end());
      const char* bare_failure = zm_fuzz::check_view(bare.data(), bare.size());
      EXPECT_EQ(nullptr, bare_failure) << "without the signature: " << bare_failure;
    }
  }
}

TEST(FlatView, ReadsTheWorkedExampleInPlace) {
  const std::vector<unsigned char> in = hex(
      "4D32 05000001 02000009 07 0700FF08 0200FE00 01000021 03 616263 0200FF88 0200 0F000000 03000000");
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  EXPECT_FALSE(v.built_message());
  EXPECT_TRUE(v.get(zm::bool_id(5), false));
  EXPECT_EQ(7u, v.get(zm::u32_id(2), 0));
  EXPECT_EQ(0x00FE0002u, *v.find(zm::u32_id(0xFF0007)));
  EXPECT_EQ(nullptr, v.find(zm::u32_id(3)));
  EXPECT_EQ(99u, v.get(zm::u32_id(3), 99));
  EXPECT_FALSE(v.has(zm::string_id(2)));
  EXPECT_FALSE(v.has(zm::u32_id(1))) << "the string's number under another kind";
  const flat_span name = v.value(zm::string_id(1));
  EXPECT_EQ("abc", text(name));
  EXPECT_EQ(in.data() + 0x18, name.data) << "the text is the input's own bytes";
  EXPECT_EQ(2u, v.count(zm::u32_array_id(0xFF0002)));
  EXPECT_EQ(15u, v.at(zm::u32_array_id(0xFF0002), 0));
  EXPECT_EQ(3u, v.at(zm::u32_array_id(0xFF0002), 1));
  // Fields in record order.
  const unsigned int order[] = {0x00000005u, 0x08000002u, 0x08FF0007u, 0x20000001u, 0x88FF0002u};
  ASSERT_EQ(5u, v.field_count());
  for (unsigned int k = 0; k < 5; ++k) EXPECT_EQ(order[k], v.field_id(k)) << k;
  EXPECT_EQ(zm::no_id, v.field_id(5));
}

// Cases whose answer the format fixes, stated without the message.
TEST(FlatView, DamagedRecordsLeaveFieldsAsTheReaderDoes) {
  struct expectation {
    const char* name;
    const char* bytes;
    bool has_string;    // string 1
    const char* text;   // its value
    bool has_bool;      // bool 5 (a record after the damage)
    unsigned int fields;
  } table[] = {
      {"cut bytes: empty string, the rest read", "4D32 01000020 0A00 05000001", true, "", true, 2},
      {"cut bytes keep the value before", "4D32 01000021 02 6869 01000020 0A00 05000001", true, "hi", true, 2},
      {"cut length field", "4D32 05000001 01000020 05", true, "", true, 2},
      {"u32 cut stops the reader", "4D32 05000001 02000008 010203", false, "", true, 1},
      {"unknown kind skipped", "4D32 010000F8 05000001", false, "", true, 1},
  };
  for (const expectation& e : table) {
    SCOPED_TRACE(e.name);
    const std::vector<unsigned char> in = hex(e.bytes);
    const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
    EXPECT_EQ(e.has_string, v.has(zm::string_id(1)));
    EXPECT_EQ(e.text, text(v.value(zm::string_id(1))));
    EXPECT_EQ(e.has_bool, v.get(zm::bool_id(5), false));
    EXPECT_EQ(e.fields, v.field_count());
  }
}

TEST(FlatView, ModesReadAsTheReaderModes) {
  // bool 5 = true marked for pass-through, then u32 2 = 7.
  const std::vector<unsigned char> in = hex("4D32 05000003 02000009 07");
  const unsigned int n = static_cast<unsigned int>(in.size());
  EXPECT_TRUE(flat_view(in.data(), n).has(zm::bool_id(0x02000005)));
  const flat_view pass(in.data(), n, zm::mode_pass_through);
  EXPECT_FALSE(pass.has(zm::bool_id(0x02000005)));
  EXPECT_EQ(7u, pass.get(zm::u32_id(2), 0));
  EXPECT_EQ(1u, pass.field_count());
  // Bare: records from the first byte; in normal mode the same bytes are an
  // older-form count of 5 whose first entry does not fit.
  const std::vector<unsigned char> bare = hex("05000001");
  EXPECT_TRUE(flat_view(bare.data(), 4, zm::mode_bare).get(zm::bool_id(5), false));
  EXPECT_EQ(0u, flat_view(bare.data(), 4).field_count());
}

TEST(FlatView, ReadsTheOlderFormThroughAMessageOfItsOwn) {
  // u32[] 3 from two entries, the second appending; string 1 "abc".
  const std::vector<unsigned char> in = hex(
      "0300 02 03000001 0200 0000 01000000 02000000 02 03000001 0100 0000 09000000 "
      "03 01000000 0100 0000 0400 61626300");
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  EXPECT_TRUE(v.built_message());
  // A one-element entry is a single value, not an append.
  EXPECT_EQ(2u, v.count(zm::u32_array_id(0xFE0003)));
  EXPECT_EQ(9u, v.get(zm::u32_id(0xFE0003), 0));
  EXPECT_EQ("abc", text(v.value(zm::string_id(1))));
  EXPECT_TRUE(v.to_message() == zm::message(in.data(), static_cast<unsigned int>(in.size())));
}

TEST(FlatView, OlderFormArraysLongerThanARecordCountsComeWhole) {
  // Two entries of 40000 u32s each append to one array of 80000, more than a
  // flat record can count: the view answers all of them.
  const unsigned int each = 40000;
  std::vector<unsigned char> in = {2, 0};
  for (unsigned int e = 0; e < 2; ++e) {
    const unsigned char head[] = {2, 4, 0, 0, 1, each & 0xFF, each >> 8, 0, 0};
    in.insert(in.end(), head, head + sizeof head);
    for (unsigned int i = 0; i < each; ++i) {
      const unsigned int v = e * each + i;
      const unsigned char b[] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                 static_cast<unsigned char>(v >> 16), 0};
      in.insert(in.end(), b, b + 4);
    }
  }
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  const zm::u32_array_id id(0xFE0004);
  ASSERT_EQ(2 * each, v.count(id));
  EXPECT_EQ(0u, v.at(id, 0));
  EXPECT_EQ(65535u, v.at(id, 65535));
  EXPECT_EQ(2 * each - 1, v.at(id, 2 * each - 1));
  // The same elements through one lookup, from the built message.
  const zm::flat_u32s all = v.elements(id);
  ASSERT_EQ(2 * each, all.size());
  EXPECT_EQ(65535u, all[65535]);
  EXPECT_EQ(2 * each - 1, all.at(2 * each - 1));
  EXPECT_EQ(0u, all.at(2 * each)) << "past the end";
  EXPECT_EQ(nullptr, zm_fuzz::check_view(in.data(), in.size()));
}

TEST(FlatView, ArrayElementsThroughOneLookup) {
  // u32[] 2 = {15, 3}, bool[] 3 = {1, 0, 1}, then u32[] 2 again = {9}: the
  // last record wins, also for the handle.
  const std::vector<unsigned char> in =
      hex("4D32 02000088 0200 0F000000 03000000 03000080 0300 01 00 01 02000088 0100 09000000");
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  const zm::flat_u32s u = v.elements(zm::u32_array_id(2));
  ASSERT_EQ(1u, u.size());
  EXPECT_EQ(9u, u[0]);
  EXPECT_EQ(0u, u.at(1)) << "past the end";
  const zm::flat_bools b = v.elements(zm::bool_array_id(3));
  ASSERT_EQ(3u, b.size());
  EXPECT_TRUE(b[0]);
  EXPECT_FALSE(b[1]);
  EXPECT_TRUE(b.at(2));
  EXPECT_FALSE(b.at(3)) << "past the end";
  EXPECT_TRUE(v.elements(zm::u32_array_id(7)).empty()) << "absent";
  EXPECT_FALSE(v.elements(zm::bool_array_id(7)).at(0)) << "absent";
}

TEST(FlatView, CountedElementsInAnyOrder) {
  // string[] 6 = {"a", "", "xyz", "hello"}, then raw[] 7 = {01 02}.
  const std::vector<unsigned char> in =
      hex("4D32 060000A0 0400 0100 61 0000 0300 78797A 0500 68656C6C6F 070000B0 0100 0200 0102");
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  const zm::string_array_id s(6);
  const char* expected[] = {"a", "", "xyz", "hello"};
  ASSERT_EQ(4u, v.count(s));
  for (unsigned int i = 0; i < 4; ++i) EXPECT_EQ(expected[i], text(v.at(s, i))) << "rising " << i;
  for (unsigned int i = 4; i-- > 0;) EXPECT_EQ(expected[i], text(v.at(s, i))) << "falling " << i;
  // Another array between two reads of this one.
  EXPECT_EQ("xyz", text(v.at(s, 2)));
  EXPECT_EQ(2u, v.at(zm::raw_array_id(7), 0).size);
  EXPECT_EQ("hello", text(v.at(s, 3)));
  EXPECT_EQ(0u, v.at(s, 4).size) << "past the end";
  EXPECT_EQ(0u, v.at(zm::string_array_id(8), 0).size) << "absent";
}

TEST(FlatView, NestedMessagesAsViews) {
  const std::vector<unsigned char> in = hex(
      "4D32 01000029 0E 4D32 01000029 07 4D32 02000009 07 020000A8 0200 0600 4D32 05000001 0000");
  const flat_view v(in.data(), static_cast<unsigned int>(in.size()));
  const flat_view inner = v.view(zm::message_id(1));
  EXPECT_EQ(in.data() + 7, inner.data());
  const flat_view innermost = inner.view(zm::message_id(1));
  EXPECT_EQ(7u, innermost.get(zm::u32_id(2), 0));
  EXPECT_TRUE(v.view(zm::message_array_id(2), 0).get(zm::bool_id(5), false));
  EXPECT_EQ(0u, v.view(zm::message_array_id(2), 1).field_count()) << "an empty element";
  EXPECT_EQ(0u, v.view(zm::message_id(3)).field_count()) << "absent";
}

TEST(FlatView, ResetReadsOtherBytes) {
  const std::vector<unsigned char> a = hex("4D32 02000009 07");
  const std::vector<unsigned char> b = hex("4D32 01000021 01 41");
  flat_view v(a.data(), static_cast<unsigned int>(a.size()));
  v.reset(b.data(), static_cast<unsigned int>(b.size()));
  EXPECT_FALSE(v.has(zm::u32_id(2)));
  EXPECT_EQ("A", text(v.value(zm::string_id(1))));
}

// Messages of many fields: past the inline index, with repeats, and with
// ids that crowd one stretch of a fixed multiplicative hash.
TEST(FlatView, LargeIndexesAnswerAsTheMessage) {
  struct shape {
    const char* name;
    std::vector<unsigned int> numbers;
  };
  std::vector<unsigned int> plain, crowded;
  for (unsigned int i = 0; i < 300; ++i) plain.push_back(1000 + i * 7);
  for (unsigned int id : zm_test::index_colliding_ids(300, zm::u32_tag)) crowded.push_back(id & ~zm::kind_mask);
  const shape shapes[] = {{"spread", plain}, {"crowded", crowded}};
  for (const shape& s : shapes) {
    for (unsigned int fields : {8u, 9u, 63u, 64u, 65u, 300u}) {
      SCOPED_TRACE(std::string(s.name) + " " + std::to_string(fields));
      vector<unsigned char> out;
      zm::flat_builder w(out);
      for (unsigned int i = 0; i < fields; ++i) {
        w.add(zm::u32_id(s.numbers[i]), i);
        // Every third field written twice, the second value winning; every
        // fifth as a string of the same number too.
        if (i % 3 == 0) w.add(zm::u32_id(s.numbers[i]), i + 1000);
        if (i % 5 == 0) w.add(zm::string_id(s.numbers[i]), "s", 1);
      }
      const flat_view v(out.first, out.size());
      unsigned int expected_fields = fields + (fields + 4) / 5;
      EXPECT_EQ(expected_fields, v.field_count());
      for (unsigned int i = 0; i < fields; ++i)
        ASSERT_EQ(i % 3 == 0 ? i + 1000 : i, v.get(zm::u32_id(s.numbers[i]), 0xFFFFFFFFu)) << i;
      EXPECT_EQ(nullptr, zm_fuzz::check_view(out.first, out.size()));
    }
  }
}

}  // namespace
