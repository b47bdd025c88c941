// Older-format entries that add to an array: the elements, the list order and
// the exact block each array ends up with (blocks cross the host boundary,
// so their sizes are part of what a decode produces), and the cost of many
// entries appending to one array, counted in bytes moved by growth.
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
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

// An array element as arrays_text shows it; message and raw elements as hex.
std::string element_text(bool e) { return e ? "1" : "0"; }
std::string element_text(unsigned int e) { return std::to_string(e); }
std::string element_text(const string& e) { return zm_test::text(e); }
std::string element_text(const vector<unsigned char>& e) { return hex_of(e); }

// Every array of the message in list order: id, elements, and the block's
// size in elements.
std::string arrays_text(const zm::message& m) {
  std::string out;
  for (const zm::array_node* n = body_of(m)->arrays; n; n = n->next) {
    char head[32];
    snprintf(head, sizeof head, "%08x [", n->id);
    out += head;
    unsigned int block = 0;
    zm::visit_node(*n, [&](auto, const auto& elements) {
      for (auto p = elements.first; p != elements.last; ++p) out += element_text(*p) + ",";
      block = elements.capacity();
    });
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
      {"an entry that promised more elements than arrived gets room for those that did",
       // 9 elements, then 7 announced: 2 arrive and the third is cut (5 bytes
       // announced, 1 there). The count proves nothing: the block is the
       // one appending the 11 elements one by one leaves.
       joined({legacy_input({{3, 5, 9, counted({"", "", "", "", "", "", "", "", ""})}, {3, 5, 7, counted({"x", "y"})}}),
               {5, 0, 'z'}}),
       nullptr, "a0000005 [" + nine_empty + "x,y,] block 11\n"},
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

// The decode entry by entry as the format describes it, through the public
// API: each array entry appends the elements that arrive one by one with
// push_back, reserving nothing (a count proves nothing). The reader must end with the same fields, the same
// list order and the same blocks, whatever it does inside.
void decode_entry_by_entry(zm::message& m, const bytes& in) {
  size_t pos = 2;
  const auto left = [&] { return in.size() - pos; };
  const auto get16 = [&](size_t at) { return static_cast<unsigned int>(in[at] | in[at + 1] << 8); };
  const auto get32 = [&](size_t at) { return get16(at) | get16(at + 2) << 16; };
  const unsigned int entries = get16(0);
  for (unsigned int e = 0; e < entries; ++e) {
    if (left() < 9) return;
    const unsigned int kind = in[pos];
    const unsigned int word = get32(pos + 1);
    const unsigned int count = get16(pos + 5);
    pos += 9;
    if (kind == 0 || kind > 5) return;
    const unsigned int code = (word >> 24) & 0xF;
    const unsigned int group = code == 1 ? zm::group_std : code == 2 ? zm::group_local : code == 3 ? zm::group_sys
                                                                                              : zm::group_global;
    const unsigned int id = group << 16 | (word & 0xFFFF);
    const unsigned char* at = in.data();
    if (count == 1) {
      if (kind == 1 || kind == 2) {
        const size_t size = kind == 1 ? 1 : 4;
        if (left() < size) return;
        if (kind == 1)
          m.set(zm::bool_id(id), in[pos] != 0);
        else
          m.set(zm::u32_id(id), get32(pos));
        pos += size;
        continue;
      }
      if (left() < 2) return;
      const unsigned int length = get16(pos);
      pos += 2;
      if (length > left()) return;
      const vector<unsigned char> value(at + pos, at + pos + length);
      if (kind == 3)
        m.set(zm::string_id(id), string(reinterpret_cast<const char*>(at + pos), length ? length - 1 : 0));
      else if (kind == 4)
        m.set(zm::raw_id(id), value);
      else
        m.set(zm::message_id(id), value);
      pos += length;
      continue;
    }
    if (kind == 1 || kind == 2) {
      const size_t size = kind == 1 ? 1 : 4;
      const unsigned int n = static_cast<unsigned int>(std::min<size_t>(count, left() / size));
      if (kind == 1) {
        vector<bool>& v = m.ref(zm::bool_array_id(id));
        for (unsigned int i = 0; i < n; ++i) v.push_back(in[pos + i] != 0);
      } else {
        vector<unsigned int>& v = m.ref(zm::u32_array_id(id));
        for (unsigned int i = 0; i < n; ++i) v.push_back(get32(pos + 4 * i));
      }
      pos += size * n;
      if (n != count) return;
      continue;
    }
    vector<string>* strings = kind == 3 ? &m.ref(zm::string_array_id(id)) : nullptr;
    vector<vector<unsigned char>>* raws = kind == 4 ? &m.ref(zm::raw_array_id(id)) : nullptr;
    vector<message_bytes>* messages = kind == 5 ? &m.ref(zm::message_array_id(id)) : nullptr;
    for (unsigned int i = 0; i < count; ++i) {
      if (left() < 2) return;
      const unsigned int length = get16(pos);
      pos += 2;
      if (length > left()) return;
      const unsigned char* p = at + pos;
      if (strings) strings->push_back(string(reinterpret_cast<const char*>(p), length));
      if (raws) raws->push_back(vector<unsigned char>(p, p + length));
      if (messages) messages->push_back(message_bytes(p, p + length));
      pos += length;
    }
  }
}

// Inputs made to hit the cases where the blocks could come out differently:
// several entries for one array (ids drawn from a few), arrays that hold
// elements before the decode, counts of 0 and 1, elements of any length,
// more entries announced than present, and input cut anywhere.
TEST(LegacyAppend, BlocksAreThoseOfTheEntryByEntryDecode) {
  std::mt19937 random(20261224);
  const auto draw = [&](unsigned int below) { return static_cast<unsigned int>(random() % below); };
  for (int round = 0; round < 600; ++round) {
    std::vector<entry> list;
    const unsigned int entries = 1 + draw(round < 300 ? 12 : 255);
    for (unsigned int e = 0; e < entries; ++e) {
      const unsigned int kind = draw(40) == 0 ? 6 : 1 + draw(5);
      const unsigned int word = draw(4) << 24 | (1 + draw(3));
      const unsigned int count = draw(4) == 0 ? draw(2) : draw(3) == 0 ? draw(300) : draw(20);
      bytes value;
      for (unsigned int i = 0; i < count; ++i) {
        if (kind == 1) {
          value.push_back(static_cast<unsigned char>(draw(3)));
        } else if (kind == 2) {
          put32(value, draw(1000));
        } else {
          const unsigned int length = draw(5) == 0 ? draw(40) : draw(3);
          put16(value, length);
          for (unsigned int c = 0; c < length; ++c) value.push_back(static_cast<unsigned char>('a' + draw(26)));
        }
      }
      list.push_back({kind, word, count, value});
    }
    bytes input = legacy_input(list);
    if (draw(3) == 0) input[0] = static_cast<unsigned char>(std::min(255u, entries + 1 + draw(20)));
    if (draw(2) == 0) input.resize(2 + draw(static_cast<unsigned int>(input.size() - 1)));

    // Some arrays hold elements, in a block with room to spare, beforehand.
    const unsigned int held = draw(3) == 0 ? draw(40) : 0;
    const unsigned int spare = draw(20);
    const auto prefill = [&](zm::message& m) {
      if (held == 0) return;
      vector<unsigned int>& u = m.ref(zm::u32_array_id(2));
      u.reserve(held + spare);
      for (unsigned int i = 0; i < held; ++i) u.push_back(i);
      vector<string>& s = m.ref(zm::string_array_id(1));
      for (unsigned int i = 0; i < held; ++i) s.push_back(string("held"));
    };
    SCOPED_TRACE(::testing::Message() << "round " << round << ", " << input.size() << " bytes, " << held
                                      << " held elements");
    zm::message read;
    prefill(read);
    read.unflatten(input.data(), static_cast<unsigned int>(input.size()), zm::mode_normal);
    zm::message expected;
    prefill(expected);
    decode_entry_by_entry(expected, input);
    ASSERT_EQ(arrays_text(expected), arrays_text(read));
    ASSERT_EQ(expected, read);
  }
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

// An array that many entries append to gets its final block at its first
// entry, so the reader moves no element of it, however many entries there
// are; an array that held elements before the decode has them moved once.
// Were each entry to grow the block to its new size, the elements would be
// moved about entries / 2 times the array's final size.
TEST(LegacyAppend, EntriesMoveOnlyTheElementsHeldBefore) {
  const auto announced = [](bytes input, unsigned int entries) {
    input[0] = static_cast<unsigned char>(entries);
    return input;
  };
  const auto filled = [](unsigned int kind, unsigned int count, bytes value) {
    std::vector<entry> list;
    for (unsigned int e = 0; e < 255; ++e) list.push_back({kind, 9, count, value});
    return legacy_input(list);
  };
  const struct {
    const char* what;
    unsigned int kind;
    unsigned int number;  // the array's field number
    bytes input;
    unsigned int block;   // the block a fresh array ends with
  } cases[] = {
      {"255 entries of 128 u32 values", 2, 9, appending_entries(2, 255, 128), 255 * 128},
      {"255 entries of 256 one-byte strings", 3, 9, appending_entries(3, 255, 256), 255 * 256},
      {"254 entries of 64 one-byte raw values", 4, 9, appending_entries(4, 254, 64), 254 * 64},
      {"254 entries of 2 u32 values", 2, 9, appending_entries(2, 254, 2), 254 * 2},
      {"255 entries of 100 bools", 1, 9, filled(1, 100, bytes(100, 1)), 255 * 100},
      {"255 entries of 64 empty strings", 3, 9, filled(3, 64, bytes(128, 0)), 255 * 64},
      {"64 entries of 257 u32 values where 255 are announced", 2, 9,
       announced(appending_entries(2, 64, 257), 255), 64 * 257},
      {"128 entries of 2 strings where 255 are announced", 3, 9, announced(appending_entries(3, 128, 2), 255),
       128 * 2},
      {"100, 60 and 30 u32 values where 4 entries are announced", 2, 3,
       announced(legacy_input({{2, 3, 100, u32_values(0, 100)}, {2, 3, 60, u32_values(100, 60)},
                               {2, 3, 30, u32_values(160, 30)}}),
                 4),
       190},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(0u, moved_by(c.input));
    EXPECT_NE(std::string::npos, decoded(c.input, nullptr).find("] block " + std::to_string(c.block) + "\n"));

    // 1000 elements in a block of exactly 1000 beforehand: the first entry
    // grows it, once.
    zm::message m;
    const unsigned int number = c.number;
    switch (c.kind) {
      case 1: m.ref(zm::bool_array_id(number)).resize(1000, true); break;
      case 2: m.ref(zm::u32_array_id(number)).resize(1000, 7u); break;
      case 3: m.ref(zm::string_array_id(number)).resize(1000, string("held")); break;
      default: m.ref(zm::raw_array_id(number)).resize(1000, zm_test::bytes({1, 2}));
    }
    ASSERT_EQ("] block 1000\n", arrays_text(m).substr(arrays_text(m).size() - 13));
    const unsigned long long before = zm::flat::legacy_elements_moved;
    m.unflatten(c.input.data(), static_cast<unsigned int>(c.input.size()), zm::mode_normal);
    EXPECT_EQ(1000u, zm::flat::legacy_elements_moved - before);
    EXPECT_NE(std::string::npos, arrays_text(m).find("] block " + std::to_string(1000 + c.block) + "\n"));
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

#endif

}  // namespace
