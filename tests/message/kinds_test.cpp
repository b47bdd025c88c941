// The table of value kinds: every tag a typed id can carry has its row, with
// the name the dump prints, and nothing else is a kind. Each node kind's
// traits reach the member that the kind's node keeps its value in.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

#include "message/kinds.h"

namespace {

// The tags are the top five bits of every stored id, so their values are
// part of the flat format: each is pinned here as the word it must be.
TEST(Kinds, EveryTagHasItsRowAndNoOtherWordIsAKind) {
  const struct {
    unsigned int tag;
    unsigned int word;
    const char* name;
  } rows[] = {
      {zm::bool_tag, 0x00000000u, "bool"},
      {zm::u32_tag, 0x08000000u, "u32"},
      {zm::u64_tag, 0x10000000u, "u64"},
      {zm::string_tag, 0x20000000u, "string"},
      {zm::message_tag, 0x28000000u, "message"},
      {zm::raw_tag, 0x30000000u, "raw"},
      {zm::bool_array_tag, 0x80000000u, "bool[]"},
      {zm::u32_array_tag, 0x88000000u, "u32[]"},
      {zm::string_array_tag, 0xA0000000u, "string[]"},
      {zm::message_array_tag, 0xA8000000u, "message[]"},
      {zm::raw_array_tag, 0xB0000000u, "raw[]"},
  };
  std::set<unsigned int> tags;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.word, row.tag);
    tags.insert(row.tag);
    const char* name = zm::kind_name(row.tag);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ(row.name, name);
    unsigned int seen = 0;
    zm::visit_kind(row.tag, [&](auto k) { seen = decltype(k)::tag; });
    EXPECT_EQ(row.tag, seen);
  }
  for (unsigned int t = 0; t < 32; ++t) {
    const unsigned int tag = t << 27;
    if (tags.count(tag)) continue;
    EXPECT_EQ(nullptr, zm::kind_name(tag)) << "tag value " << t;
    EXPECT_FALSE(zm::visit_kind(tag, [](auto) {})) << "tag value " << t;
  }
}

// Visiting a node of each kind hands over a value of the type that kind
// keeps (the node members share one union, so the type is what tells them
// apart), and it starts empty.
template <class Node, class Expected>
void expect_visit(unsigned int tag) {
  SCOPED_TRACE(zm::kind_name(tag));
  Node n(tag | 7);
  bool right_type = false;
  bool empty = false;
  EXPECT_TRUE(zm::visit_node(n, [&](auto, const auto& v) {
    typedef std::decay_t<decltype(v)> T;
    right_type = std::is_same_v<T, Expected>;
    if constexpr (std::is_same_v<T, unsigned long long>) empty = v == 0;
    else empty = v.size() == 0;
  }));
  EXPECT_TRUE(right_type);
  EXPECT_TRUE(empty);
  // A node kind of the other list is no kind of this one.
  Node other(tag ^ zm::array_bit);
  EXPECT_FALSE(zm::visit_node(other, [](auto, const auto&) {}));
}

TEST(Kinds, NodeVisitsHandOverTheKindsValueType) {
  expect_visit<zm::scalar_node, unsigned long long>(zm::u64_tag);
  expect_visit<zm::scalar_node, string>(zm::string_tag);
  expect_visit<zm::scalar_node, vector<unsigned char> >(zm::message_tag);
  expect_visit<zm::scalar_node, vector<unsigned char> >(zm::raw_tag);
  expect_visit<zm::array_node, vector<bool> >(zm::bool_array_tag);
  expect_visit<zm::array_node, vector<unsigned int> >(zm::u32_array_tag);
  expect_visit<zm::array_node, vector<string> >(zm::string_array_tag);
  expect_visit<zm::array_node, vector<message_bytes> >(zm::message_array_tag);
  expect_visit<zm::array_node, vector<vector<unsigned char> > >(zm::raw_array_tag);
}

}  // namespace
