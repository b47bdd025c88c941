// Older-format entries that add to an array: the elements, the list order and
// the exact block each array ends up with (blocks cross the host boundary,
// so their sizes are part of what a decode produces), and the cost of many
// entries appending to one array, counted in bytes moved by growth.
#include <gtest/gtest.h>

#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"
#include "tools/json/le_bytes.h"

namespace {

using zm_test::body_of;

using le_bytes::bytes;
using le_bytes::put16;
using le_bytes::put32;

// One entry: kind code, id word (group code in bits 24-27), element count,
// two unused bytes, then the value bytes as given.
struct entry {
  unsigned int kind;
  unsigned int word;
  unsigned int count;
  bytes value;
};

bytes legacy_input(const std::vector<entry>& entries) {
  bytes b;
  put16(b, static_cast<unsigned int>(entries.size()));
  for (const entry& e : entries) {
    b.push_back(static_cast<unsigned char>(e.kind));
    put32(b, e.word);
    put16(b, e.count);
    put16(b, 0);
    b.insert(b.end(), e.value.begin(), e.value.end());
  }
  return b;
}

bytes u32_values(unsigned int from, unsigned int count) {
  bytes b;
  for (unsigned int i = 0; i < count; ++i) put32(b, from + i);
  return b;
}

// Counted elements: each a 2-byte length and its bytes.
bytes counted(std::initializer_list<std::string> elements) {
  bytes b;
  for (const std::string& e : elements) {
    put16(b, static_cast<unsigned int>(e.size()));
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

bytes joined(std::initializer_list<bytes> parts) {
  bytes b;
  for (const bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

std::string hex_of(const vector<unsigned char>& v) {
  std::string s;
  char two[3];
  for (const unsigned char* p = v.first; p != v.last; ++p) {
    snprintf(two, sizeof two, "%02x", *p);
    s += two;
  }
  return s;
}

// Every array of the message in list order: id, elements, and the block's
// size in elements.
std::string arrays_text(const zm::message& m) {
  std::string out;
  for (const zm::array_node* n = body_of(m)->arrays; n; n = n->next) {
    char head[32];
    snprintf(head, sizeof head, "%08x [", n->id);
    out += head;
    unsigned int block = 0;
    switch (n->id & zm::kind_mask) {
      case zm::bool_array_tag:
        for (const bool* p = n->bools.first; p != n->bools.last; ++p) out += *p ? "1," : "0,";
        block = n->bools.capacity();
        break;
      case zm::u32_array_tag:
        for (const unsigned int* p = n->u32s.first; p != n->u32s.last; ++p) out += std::to_string(*p) + ",";
        block = n->u32s.capacity();
        break;
      case zm::string_array_tag:
        for (const string* p = n->strings.first; p != n->strings.last; ++p) out += zm_test::text(*p) + ",";
        block = n->strings.capacity();
        break;
      case zm::message_array_tag:
        for (const message_bytes* p = n->messages.first; p != n->messages.last; ++p) out += hex_of(*p) + ",";
        block = n->messages.capacity();
        break;
      default:
        for (const vector<unsigned char>* p = n->raws.first; p != n->raws.last; ++p) out += hex_of(*p) + ",";
        block = n->raws.capacity();
    }
    out += "] block " + std::to_string(block) + "\n";
  }
  return out;
}

std::string decoded(const bytes& input, std::function<void(zm::message&)> before) {
  zm::message m;
  if (before) before(m);
  m.unflatten(input.data(), static_cast<unsigned int>(input.size()), zm::mode_normal);
  return arrays_text(m);
}

TEST(LegacyAppend, ElementsOrderAndBlocks) {
  // Group code 0 is global: the id is the kind's tag and the number.
  const std::string nine_empty = std::string(9, ',');
  const struct {
    const char* what;
    bytes input;
    std::function<void(zm::message&)> before;
    std::string expected;
  } cases[] = {
      {"u32 entries of 3, 4 and 5: the block follows the elements past 8",
       legacy_input({{2, 3, 3, u32_values(1, 3)}, {2, 3, 4, u32_values(4, 4)}, {2, 3, 5, u32_values(8, 5)}}),
       nullptr, "88000003 [1,2,3,4,5,6,7,8,9,10,11,12,] block 12\n"},
      {"bool entries of 5 and 6",
       legacy_input({{1, 4, 5, {1, 0, 1, 0, 1}}, {1, 4, 6, {0, 0, 7, 0, 0, 1}}}), nullptr,
       "80000004 [1,0,1,0,1,0,0,1,0,0,1,] block 11\n"},
      {"string entries of 3 and 9",
       legacy_input({{3, 5, 3, counted({"a", "bc", ""})},
                     {3, 5, 9, counted({"d", "", "", "", "", "", "", "", "e"})}}),
       nullptr, "a0000005 [a,bc,,d,,,,,,,,e,] block 12\n"},
      {"raw and message entries of 2 and 7, interleaved",
       legacy_input({{4, 6, 2, counted({"\x01", ""})},
                     {5, 7, 2, counted({"", "\x02\x03"})},
                     {4, 6, 7, counted({"", "", "", "", "", "", "\xff"})},
                     {5, 7, 7, counted({"", "", "", "", "", "", ""})}}),
       nullptr,
       "a8000007 [,0203,,,,,,,,] block 9\n"
       "b0000006 [01,,,,,,,,ff,] block 9\n"},
      {"an entry that promised more elements than arrived keeps the block it took",
       // 9 elements, then 7 announced: 2 arrive and the third is cut (5 bytes
       // announced, 1 there). The entry saw room for at most 4 elements.
       joined({legacy_input({{3, 5, 9, counted({"", "", "", "", "", "", "", "", ""})}, {3, 5, 7, counted({"x", "y"})}}),
               {5, 0, 'z'}}),
       nullptr, "a0000005 [" + nine_empty + "x,y,] block 13\n"},
      {"appending to an array that was there before",
       legacy_input({{2, 3, 2, u32_values(1, 2)}, {2, 3, 9, u32_values(3, 9)}}),
       [](zm::message& m) {
         vector<unsigned int>& v = m.ref(zm::u32_array_id(3));
         for (unsigned int i = 0; i < 20; ++i) v.push_back(100 + i);
         v.erase(v.first + 2, v.last);
       },
       "88000003 [100,101,1,2,3,4,5,6,7,8,9,10,11,] block 20\n"},
      {"count 0 makes an empty array without a block; a single value leaves the array alone",
       legacy_input({{2, 3, 0, {}}, {2, 3, 1, u32_values(5, 1)}, {1, 4, 0, {}}}), nullptr,
       "80000004 [] block 0\n88000003 [] block 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, decoded(c.input, c.before));
  }
}

// 255 entries of two u32 elements each end in a block of exactly 510, as
// every entry grew the block to its new size.
TEST(LegacyAppend, ManyEntriesEndInTheExactBlock) {
  std::vector<entry> entries;
  std::string expected = "88000003 [";
  for (unsigned int e = 0; e < 255; ++e) {
    entries.push_back({2, 3, 2, u32_values(2 * e, 2)});
    expected += std::to_string(2 * e) + "," + std::to_string(2 * e + 1) + ",";
  }
  expected += "] block 510\n";
  EXPECT_EQ(expected, decoded(legacy_input(entries), nullptr));

  std::vector<entry> strings;
  for (unsigned int e = 0; e < 255; ++e) strings.push_back({3, 5, 3, counted({"a", "", "b"})});
  zm::message m(legacy_input(strings).data(), static_cast<unsigned int>(legacy_input(strings).size()));
  ASSERT_EQ(765u, m.count(zm::string_array_id(5)));
  EXPECT_EQ(765u, m.value(zm::string_array_id(5)).capacity());
  EXPECT_EQ("b", zm_test::text(m.value(zm::string_array_id(5)).first[764]));
}

#ifndef NDEBUG
// Elements copied into new blocks while decoding input.
unsigned long long moved_by(const bytes& input) {
  const unsigned long long before = zm::flat::legacy_elements_moved;
  zm::message m(input.data(), static_cast<unsigned int>(input.size()));
  return zm::flat::legacy_elements_moved - before;
}

// The largest block the reader gave an array while decoding input, in
// elements, and the array's elements and final block.
struct grown_blocks {
  unsigned long long largest;
  std::string arrays;
};

grown_blocks blocks_of(const bytes& input, std::function<void(zm::message&)> before) {
  zm::message m;
  if (before) before(m);
  zm::flat::legacy_largest_block = 0;
  m.unflatten(input.data(), static_cast<unsigned int>(input.size()), zm::mode_normal);
  return {zm::flat::legacy_largest_block, arrays_text(m)};
}

// `entries` entries of `each` elements for one array, of the kind given
// (u32 values, or strings or raw values of one byte).
bytes appending_entries(unsigned int kind, unsigned int entries, unsigned int each) {
  std::vector<entry> list;
  for (unsigned int e = 0; e < entries; ++e) {
    bytes value;
    for (unsigned int i = 0; i < each; ++i) {
      if (kind == 2) {
        put32(value, e * each + i);
      } else {
        put16(value, 1);
        value.push_back(static_cast<unsigned char>(i));
      }
    }
    list.push_back({kind, 9, each, value});
  }
  return legacy_input(list);
}

TEST(LegacyAppend, ManyEntriesDoNotCopyTheArrayAgainAndAgain) {
  // Input doubled two ways: twice the elements per entry, and twice the
  // entries. Copying the array at every entry would move about entries / 2
  // times its final size: the same factor for the first doubling, and four
  // times the work for the second. Twofold growth and the one final block
  // move at most 3 times the final size, so doubling the input about
  // doubles the work either way.
  const struct {
    const char* what;
    unsigned int entries[2];
    unsigned int each[2];
  } doublings[] = {
      {"255 entries of 128 and of 256 elements", {255, 255}, {128, 256}},
      {"127 and 254 entries of 64 elements", {127, 254}, {64, 64}},
      {"127 and 254 entries of 2 elements", {127, 254}, {2, 2}},
  };
  for (const auto& d : doublings) {
    for (unsigned int kind : {2u, 3u, 4u}) {
      SCOPED_TRACE(::testing::Message() << d.what << ", kind code " << kind);
      unsigned long long moved[2];
      for (int i = 0; i < 2; ++i) {
        const unsigned long long elements = static_cast<unsigned long long>(d.entries[i]) * d.each[i];
        moved[i] = moved_by(appending_entries(kind, d.entries[i], d.each[i]));
        EXPECT_GT(moved[i], 0u) << "moves are counted";
        EXPECT_LE(moved[i], 3u * elements) << elements << " elements";
      }
      EXPECT_LT(static_cast<double>(moved[1]), 2.5 * static_cast<double>(moved[0]))
          << moved[0] << " elements moved, then " << moved[1] << " for twice the input";
      RecordProperty("moved_" + std::to_string(d.entries[0]) + "x" + std::to_string(d.each[0]) + "_kind" +
                         std::to_string(kind),
                     std::to_string(moved[0]) + " / " + std::to_string(moved[1]));
    }
  }
}

TEST(LegacyAppend, GrowthStaysWithinWhatTheInputCanAdd) {
  // An array of 1000 u32 elements in a block of exactly 1000, then two
  // entries of 2 elements each: doubling would take a block of 2000; the
  // input can add at most (11 + 17) / 4 more elements.
  const auto thousand = [](zm::message& m) {
    vector<unsigned int>& v = m.ref(zm::u32_array_id(3));
    v.reserve(1000);
    for (unsigned int i = 0; i < 1000; ++i) v.push_back(i);
  };
  std::string expected = "88000003 [";
  for (unsigned int i = 0; i < 1000; ++i) expected += std::to_string(i) + ",";
  expected += "7,8,9,10,] block 1004\n";
  const grown_blocks few =
      blocks_of(legacy_input({{2, 3, 2, u32_values(7, 2)}, {2, 3, 2, u32_values(9, 2)}}), thousand);
  EXPECT_EQ(expected, few.arrays);
  EXPECT_GE(few.largest, 1002u);
  EXPECT_LE(few.largest, 1000u + 28u / 4u);

  // 255 entries of 257 u32 elements: the block never passes the elements
  // the input holds, headers counted as if they were elements.
  const bytes many = appending_entries(2, 255, 257);
  const grown_blocks all = blocks_of(many, nullptr);
  EXPECT_GE(all.largest, 255u * 257u);
  EXPECT_LE(all.largest, many.size() / 4);
  EXPECT_NE(std::string::npos, all.arrays.find("] block 65535\n"));
}

TEST(LegacyAppend, EntriesThatFillTheInputLeaveNoBlockToRefit) {
  // Every entry appends to one array with elements of the smallest size
  // (u32 values, bools, empty strings): the last growth stops at the final
  // size, so the elements are moved only by the doublings before it, no
  // more than there are in the end (a refit would move them all once more).
  const struct {
    const char* what;
    bytes input;
    unsigned int elements;
  } cases[] = {
      {"255 entries of 257 u32 values", appending_entries(2, 255, 257), 255 * 257},
      {"255 entries of 100 bools",
       [] {
         std::vector<entry> list;
         for (unsigned int e = 0; e < 255; ++e) list.push_back({1, 9, 100, bytes(100, 1)});
         return legacy_input(list);
       }(),
       255 * 100},
      {"255 entries of 64 empty strings",
       [] {
         std::vector<entry> list;
         for (unsigned int e = 0; e < 255; ++e) list.push_back({3, 9, 64, bytes(128, 0)});
         return legacy_input(list);
       }(),
       255 * 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const unsigned long long moved = moved_by(c.input);
    EXPECT_LE(moved, c.elements);
    EXPECT_NE(std::string::npos, decoded(c.input, nullptr).find("] block " + std::to_string(c.elements) + "\n"));
  }
}

// Input that announces more entries than it holds: the 9-byte headers of
// the missing entries were counted out of the bound, so the array outgrows
// a block the bound stopped, and from then on grows by doubling again.
TEST(LegacyAppend, InputShortOfItsEntriesStillGrowsLinearly) {
  // 100 u32 elements, 60, then 30: the second entry stops its block at
  // 160 + (9 + 120 - 2 * 9) / 4 = 187 elements, the third needs 190.
  bytes few = legacy_input({{2, 3, 100, u32_values(0, 100)}, {2, 3, 60, u32_values(100, 60)},
                            {2, 3, 30, u32_values(160, 30)}});
  few[0] = 4;
  std::string expected = "88000003 [";
  for (unsigned int i = 0; i < 190; ++i) expected += std::to_string(i) + ",";
  expected += "] block 190\n";
  EXPECT_EQ(expected, decoded(few, nullptr));

  // 64 and 128 entries where 255 are announced: of 257 u32 values each, and
  // of 2 one-byte strings each, where the missing headers are worth more
  // elements than the array ends with, so that without doubling after an
  // overrun every entry would copy the array again.
  const struct {
    unsigned int kind, each;
  } shapes[] = {{2, 257}, {3, 2}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(::testing::Message() << "kind code " << shape.kind << ", " << shape.each << " elements per entry");
    unsigned long long moved[2];
    for (unsigned int i = 0; i < 2; ++i) {
      const unsigned int present = 64u << i;
      bytes input = appending_entries(shape.kind, present, shape.each);
      input[0] = 255;
      moved[i] = moved_by(input);
      const unsigned int elements = present * shape.each;
      EXPECT_LE(moved[i], 3u * elements);
      EXPECT_NE(std::string::npos, decoded(input, nullptr).find("] block " + std::to_string(elements) + "\n"));
    }
    EXPECT_LT(static_cast<double>(moved[1]), 2.5 * static_cast<double>(moved[0]))
        << moved[0] << " elements moved, then " << moved[1] << " for twice the entries";
  }
}
#endif

}  // namespace
