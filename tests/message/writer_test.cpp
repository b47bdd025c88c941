// zm::flat_builder: the record forms against flatten's (a table of single
// fields at the edges of each form, written both ways), the worked example,
// the cut of over-long values, nested messages built in place, a buffer too
// small (the record refused whole, and every add after it), and the vector
// form's reuse of its block.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/view_checks.h"
#include "message/flat_builder.h"
#include "message/flat_view.h"
#include "tests/message/flat_examples.h"

namespace {

using flat_examples::hex;
using zm::flat_builder;
using zm::flat_span;

std::vector<unsigned char> std_bytes(const vector<unsigned char>& v) {
  return std::vector<unsigned char>(v.first, v.last);
}
std::vector<unsigned char> std_bytes(const unsigned char* p, unsigned int n) {
  return std::vector<unsigned char>(p, p + n);
}

vector<unsigned char> flat_of(const zm::message& m) {
  vector<unsigned char> v;
  m.flatten(v);
  return v;
}

// One field written by the builder and set on a message.
struct field_case {
  const char* name;
  std::function<void(flat_builder&)> add;
  std::function<void(zm::message&)> set;
  const char* bytes;  // the whole encoding, or null to compare with flatten only
};

const std::string text255(255, 't'), text256(256, 'u');
const unsigned int u32s[] = {7, 0xFFFFFFFFu};
const bool bools[] = {true, false, true};
const flat_span spans[] = {{reinterpret_cast<const unsigned char*>("ab"), 2}, {nullptr, 0}};

template <class T>
vector<T> vec(std::initializer_list<T> l) {
  vector<T> v;
  for (const T& x : l) v.push_back(x);
  return v;
}

const field_case field_cases[] = {
    {"bool true", [](flat_builder& w) { w.add(zm::bool_id(5), true); },
     [](zm::message& m) { m.set(zm::bool_id(5), true); }, "4D32 05000001"},
    {"bool false", [](flat_builder& w) { w.add(zm::bool_id(5), false); },
     [](zm::message& m) { m.set(zm::bool_id(5), false); }, "4D32 05000000"},
    {"u32 255 short", [](flat_builder& w) { w.add(zm::u32_id(2), 255u); },
     [](zm::message& m) { m.set(zm::u32_id(2), 255u); }, "4D32 02000009 FF"},
    {"u32 256 long", [](flat_builder& w) { w.add(zm::u32_id(2), 256u); },
     [](zm::message& m) { m.set(zm::u32_id(2), 256u); }, "4D32 02000008 00010000"},
    {"u64", [](flat_builder& w) { w.add(zm::u64_id(3), 0x0102030405060708ull); },
     [](zm::message& m) { m.set(zm::u64_id(3), 0x0102030405060708ull); }, "4D32 03000010 0807060504030201"},
    {"empty string short", [](flat_builder& w) { w.add(zm::string_id(1), "", 0); },
     [](zm::message& m) { m.set(zm::string_id(1), string()); }, "4D32 01000021 00"},
    {"C string", [](flat_builder& w) { w.add(zm::string_id(1), "abc"); },
     [](zm::message& m) { m.set(zm::string_id(1), string("abc")); }, "4D32 01000021 03 616263"},
    {"string 255 short",
     [](flat_builder& w) { w.add(zm::string_id(1), text255.data(), 255); },
     [](zm::message& m) { m.set(zm::string_id(1), string(text255.data(), 255)); }, nullptr},
    {"string 256 long", [](flat_builder& w) { w.add(zm::string_id(1), string(text256.data(), 256)); },
     [](zm::message& m) { m.set(zm::string_id(1), string(text256.data(), 256)); }, nullptr},
    {"raw", [](flat_builder& w) { w.add(zm::raw_id(7), "\x01\x02", 2); },
     [](zm::message& m) { m.set(zm::raw_id(7), vec<unsigned char>({1, 2})); }, "4D32 07000031 02 0102"},
    {"message bytes", [](flat_builder& w) { w.add(zm::message_id(4), vec<unsigned char>({0x4D, 0x32})); },
     [](zm::message& m) { m.set(zm::message_id(4), vec<unsigned char>({0x4D, 0x32})); }, "4D32 04000029 02 4D32"},
    {"empty u32[]", [](flat_builder& w) { w.add(zm::u32_array_id(2), u32s, 0); },
     [](zm::message& m) { m.set(zm::u32_array_id(2), vector<unsigned int>()); }, "4D32 02000088 0000"},
    {"u32[]", [](flat_builder& w) { w.add(zm::u32_array_id(2), u32s, 2); },
     [](zm::message& m) { m.set(zm::u32_array_id(2), vec<unsigned int>({7, 0xFFFFFFFFu})); },
     "4D32 02000088 0200 07000000 FFFFFFFF"},
    {"bool[]", [](flat_builder& w) { w.add(zm::bool_array_id(3), bools, 3); },
     [](zm::message& m) { m.set(zm::bool_array_id(3), vec<bool>({true, false, true})); }, "4D32 03000080 0300 010001"},
    {"string[] from spans", [](flat_builder& w) { w.add(zm::string_array_id(6), spans, 2); },
     [](zm::message& m) { m.set(zm::string_array_id(6), vec<string>({string("ab"), string()})); },
     "4D32 060000A0 0200 0200 6162 0000"},
    {"raw[] from spans", [](flat_builder& w) { w.add(zm::raw_array_id(6), spans, 2); },
     [](zm::message& m) {
       m.set(zm::raw_array_id(6), vec<vector<unsigned char>>({vec<unsigned char>({'a', 'b'}), vector<unsigned char>()}));
     },
     "4D32 060000B0 0200 0200 6162 0000"},
    {"message[] from spans", [](flat_builder& w) { w.add(zm::message_array_id(6), spans, 1); },
     [](zm::message& m) { m.set(zm::message_array_id(6), vec<message_bytes>({message_bytes(vec<unsigned char>({'a', 'b'}))})); },
     "4D32 060000A8 0100 0200 6162"},
    {"bits 25 and 26 kept", [](flat_builder& w) { w.add(zm::u32_id(0x06000002), 1u); },
     [](zm::message& m) { m.set(zm::u32_id(0x06000002), 1u); }, "4D32 0200000F 01"},
};

TEST(FlatBuilder, WritesEachRecordAsFlattenDoes) {
  for (const field_case& c : field_cases) {
    SCOPED_TRACE(c.name);
    vector<unsigned char> out;
    flat_builder w(out);
    c.add(w);
    EXPECT_TRUE(w.ok());
    zm::message m;
    c.set(m);
    EXPECT_EQ(std_bytes(flat_of(m)), std_bytes(out));
    if (c.bytes) {
      EXPECT_EQ(hex(c.bytes), std_bytes(out));
    }
    EXPECT_TRUE(zm::message(out) == m);
    // Into a buffer of exactly the size, the same bytes.
    std::vector<unsigned char> buffer(out.size());
    flat_builder b(buffer.data(), out.size());
    c.add(b);
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(std_bytes(out), std_bytes(b.data(), b.size()));
  }
}

TEST(FlatBuilder, WorkedExampleInFlattensOrderGivesFlattensBytes) {
  vector<unsigned char> out;
  flat_builder w(out);
  w.add(zm::bool_id(5), true);
  w.add(zm::u32_id(2), 7u);
  w.add(zm::u32_id(0xFF0007), 0x00FE0002u);
  w.add(zm::string_id(1), "abc", 3);
  const unsigned int from[] = {15, 3};
  w.add(zm::u32_array_id(0xFF0002), from, 2);
  EXPECT_EQ(hex("4D32 05000001 02000009 07 0700FF08 0200FE00 01000021 03 616263 0200FF88 0200 0F000000 03000000"),
            std_bytes(out));
  EXPECT_EQ(41u, w.size());
}

TEST(FlatBuilder, LaterAddOfAFieldWinsAsTheLaterSetDoes) {
  vector<unsigned char> out;
  flat_builder w(out);
  zm::message m;
  w.add(zm::string_id(1), "old");
  m.set(zm::string_id(1), string("old"));
  w.add(zm::u32_id(2), 1u);
  m.set(zm::u32_id(2), 1u);
  w.add(zm::string_id(1), "new");
  m.set(zm::string_id(1), string("new"));
  w.add(zm::u32_array_id(3), u32s, 2);
  w.add(zm::u32_array_id(3), u32s, 1);
  m.set(zm::u32_array_id(3), vec<unsigned int>({7}));
  EXPECT_TRUE(zm::message(out) == m);
  EXPECT_EQ(nullptr, zm_fuzz::check_view(out.first, out.size()));
}

TEST(FlatBuilder, CutsOverLongValuesAsFlattenDoes) {
  const std::vector<unsigned char> big(70000, 0xAB);
  std::vector<unsigned int> many(70000, 9);
  std::vector<flat_span> elements(70000, flat_span{big.data(), 1});
  elements[0].size = 70000;
  zm::message m;
  m.set(zm::raw_id(1), vector<unsigned char>(big.data(), big.data() + big.size()));
  vector<unsigned int> u;
  u.reserve(70000);
  for (unsigned int v : many) u.push_back(v);
  m.set(zm::u32_array_id(2), u);
  vector<vector<unsigned char>> raws;
  raws.reserve(70000);
  for (const flat_span& e : elements) raws.push_back(vector<unsigned char>(e.data, e.data + e.size));
  m.set(zm::raw_array_id(3), raws);
  vector<unsigned char> out;
  flat_builder w(out);
  // flatten writes the arrays list newest first.
  w.add(zm::raw_id(1), big.data(), 70000);
  w.add(zm::raw_array_id(3), elements.data(), 70000);
  w.add(zm::u32_array_id(2), many.data(), 70000);
  EXPECT_EQ(std_bytes(flat_of(m)), std_bytes(out));
  const zm::flat_view v(out.first, out.size());
  EXPECT_EQ(65535u, v.value(zm::raw_id(1)).size);
  EXPECT_EQ(65535u, v.count(zm::u32_array_id(2)));
  EXPECT_EQ(65535u, v.at(zm::raw_array_id(3), 0).size);
}

TEST(FlatBuilder, NestedMessageInPlaceIsTheSameAsItsBytes) {
  for (unsigned int length : {0u, 3u, 240u, 250u, 251u, 300u, 70000u}) {
    SCOPED_TRACE(length);
    const std::string value(length, 'n');
    vector<unsigned char> inner;
    {
      flat_builder i(inner);
      i.add(zm::u32_id(1), 1u);
      i.add(zm::raw_id(2), value.data(), length);
    }
    vector<unsigned char> in_place;
    flat_builder w(in_place);
    w.add(zm::bool_id(5), true);
    EXPECT_TRUE(w.begin_message(zm::message_id(4)));
    EXPECT_EQ(1u, w.depth());
    w.add(zm::u32_id(1), 1u);
    w.add(zm::raw_id(2), value.data(), length);
    EXPECT_TRUE(w.end_message());
    EXPECT_EQ(0u, w.depth());
    w.add(zm::u32_id(6), 6u);
    vector<unsigned char> as_bytes;
    flat_builder b(as_bytes);
    b.add(zm::bool_id(5), true);
    b.add(zm::message_id(4), inner);
    b.add(zm::u32_id(6), 6u);
    EXPECT_EQ(std_bytes(as_bytes), std_bytes(in_place));
  }
}

TEST(FlatBuilder, NestedMessagesNestAndCloseInOrder) {
  vector<unsigned char> out;
  flat_builder w(out);
  w.begin_message(zm::message_id(1));
  w.begin_message(zm::message_id(2));
  w.add(zm::u32_id(3), 3u);
  w.end_message();
  w.end_message();
  EXPECT_TRUE(w.ok());
  const zm::flat_view v(out.first, out.size());
  EXPECT_EQ(3u, v.view(zm::message_id(1)).view(zm::message_id(2)).get(zm::u32_id(3), 0));
  EXPECT_FALSE(w.end_message()) << "none open";
  EXPECT_FALSE(w.ok());

  vector<unsigned char> deep;
  flat_builder d(deep);
  for (unsigned int i = 0; i < flat_builder::max_depth; ++i) EXPECT_TRUE(d.begin_message(zm::message_id(i)));
  EXPECT_FALSE(d.begin_message(zm::message_id(99)));
  EXPECT_FALSE(d.ok());
  EXPECT_EQ(2u, d.size()) << "the open messages went with the refusal";
}

TEST(FlatBuilder, BufferTooSmallRefusesTheWholeRecordAndAllAfter) {
  // signature 2, string "abcdef" 11, u32 7 short 5, bool 4: 22 bytes in all.
  // The u32 after a refused string would fit, and is refused all the same.
  for (unsigned int room = 0; room <= 24; ++room) {
    SCOPED_TRACE(room);
    std::vector<unsigned char> buffer(room + 4, 0xEE);
    flat_builder w(buffer.data(), room);
    const bool signature = room >= 2;
    const bool first = room >= 13;
    const bool second = first && room >= 18;
    const bool third = second && room >= 22;
    EXPECT_EQ(signature, w.ok() || first);
    EXPECT_EQ(first, w.add(zm::string_id(1), "abcdef"));
    EXPECT_EQ(second, w.add(zm::u32_id(2), 7u));
    EXPECT_EQ(third, w.add(zm::bool_id(5), true));
    const unsigned int written = !signature ? 0 : !first ? 2 : !second ? 13 : !third ? 18 : 22;
    EXPECT_EQ(written, w.size());
    EXPECT_EQ(third, w.ok());
    for (unsigned int i = written; i < buffer.size(); ++i) ASSERT_EQ(0xEE, buffer[i]) << "written past " << i;
    if (signature) {
      const zm::message m(buffer.data(), w.size());
      EXPECT_EQ(first, m.has(zm::string_id(1)));
      EXPECT_EQ(second, m.has(zm::u32_id(2)));
      EXPECT_EQ(third, m.has(zm::bool_id(5)));
    }
  }
}

TEST(FlatBuilder, RefusalInsideANestedMessageTakesItAway) {
  std::vector<unsigned char> buffer(30);
  flat_builder w(buffer.data(), 30);
  w.add(zm::bool_id(5), true);  // 6 bytes with the signature
  EXPECT_TRUE(w.begin_message(zm::message_id(4)));
  EXPECT_TRUE(w.add(zm::u32_id(1), 1u));
  EXPECT_FALSE(w.add(zm::string_id(2), "too long to fit the rest of it"));
  EXPECT_EQ(6u, w.size());
  EXPECT_EQ(0u, w.depth());
  EXPECT_FALSE(w.end_message());
  const zm::message m(buffer.data(), w.size());
  EXPECT_TRUE(m.get(zm::bool_id(5), false));
  EXPECT_FALSE(m.has(zm::message_id(4)));
}

TEST(FlatBuilder, VectorFormReplacesTheContentAndKeepsItsBlock) {
  vector<unsigned char> out;
  for (int i = 0; i < 100; ++i) out.push_back(1);
  const unsigned char* block = out.first;
  {
    flat_builder w(out);
    EXPECT_EQ(2u, out.size());
    w.add(zm::u32_id(2), 7u);
    EXPECT_EQ(7u, out.size());
    EXPECT_EQ(w.data(), out.first);
  }
  EXPECT_EQ(block, out.first) << "a block large enough stays";
  flat_builder again(out);
  again.add(zm::u32_id(3), 8u);
  EXPECT_EQ(hex("4D32 03000009 08"), std_bytes(out));
  again.reset();
  EXPECT_EQ(2u, out.size());
}

}  // namespace
