// The value kinds of the message library in one table (its rows are in
// kind_table.h), and the dispatch that every piece of code working on stored
// values goes through.
//
// kind_traits<Tag> carries a row. visit_kind calls a function with the
// traits of a tag; visit_node calls it with the traits and the value of a
// node, so that constructing, copying, destroying, comparing, merging,
// writing and dumping a value are each one generic function plus overloads on
// the value type where kinds differ. Adding a kind is its row in
// kind_table.h (its tag, typed id, node member and, for an array kind, its
// accessors come from the row) and the code of its own that the overloads
// need: its flat records and their size (flat::value_size in format.h), its
// dump and its JSON form.
//
// A node's kind is read from its id. Ids in nodes always carry a node kind
// (typed ids cannot yield another), so the visits' fallbacks for unknown tags
// exist only to keep every switch total.
#ifndef ARLAN_MESSAGE_KINDS_H
#define ARLAN_MESSAGE_KINDS_H

#include <type_traits>

#include "message/body.h"
#include "message/ids.h"
#include "message/kind_table.h"

namespace zm {

template <unsigned int Tag>
struct kind_traits;

#define ZM_TABLE_TRAITS(kind, tag_bits, text, type) \
  template <>                                       \
  struct kind_traits<kind##_tag> {                  \
    static const unsigned int tag = kind##_tag;     \
    typedef kind##_id id_type;                      \
    typedef type value_type;                        \
    static const char* name() { return text; }      \
  };

#define ZM_NODE_TRAITS(kind, tag_bits, text, type, member, node) \
  template <>                                                    \
  struct kind_traits<kind##_tag> {                               \
    static const unsigned int tag = kind##_tag;                  \
    typedef kind##_id id_type;                                   \
    typedef type value_type;                                     \
    typedef node node_type;                                      \
    static const char* name() { return text; }                   \
    static type& value(node& n) { return n.member; }             \
    static const type& value(const node& n) { return n.member; } \
  };
#define ZM_SCALAR_TRAITS(kind, tag_bits, text, type, member) ZM_NODE_TRAITS(kind, tag_bits, text, type, member, scalar_node)
#define ZM_ARRAY_TRAITS(kind, tag_bits, text, type, member) ZM_NODE_TRAITS(kind, tag_bits, text, type, member, array_node)

ZM_TABLE_KINDS(ZM_TABLE_TRAITS)
ZM_SCALAR_KINDS(ZM_SCALAR_TRAITS)
ZM_ARRAY_KINDS(ZM_ARRAY_TRAITS)

#undef ZM_TABLE_TRAITS
#undef ZM_NODE_TRAITS
#undef ZM_SCALAR_TRAITS
#undef ZM_ARRAY_TRAITS

// Calls f(kind_traits<T>()) for the kind of tag T; false, with f not called,
// when the tag is no kind. The switch is on the kind's number, so that it is
// one jump through a table rather than a tree of compares on the tag.
// Always inlined: it is the flat reader's dispatch of every record, whose
// loop keeps its read position in registers only while the switch and the
// field code it reaches are part of the loop.
template <class F>
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool visit_kind(unsigned int tag, F&& f) {
  static_assert(kind_mask >> kind_shift == 31, "the tag is the top five bits");
  if (tag & ~kind_mask) return false;
  switch (tag >> kind_shift) {
#define ZM_CASE(kind, ...)               \
  case kind##_tag >> kind_shift:         \
    f(kind_traits<kind##_tag>());        \
    return true;
    ZM_TABLE_KINDS(ZM_CASE)
    ZM_SCALAR_KINDS(ZM_CASE)
    ZM_ARRAY_KINDS(ZM_CASE)
#undef ZM_CASE
    default:
      return false;
  }
}

// A kind that the scalars list holds, and one that the arrays list holds.
inline bool is_list_scalar_kind(unsigned int kind) {
  switch (kind) {
#define ZM_KIND_CASE(kind, ...) case kind##_tag:
    ZM_SCALAR_KINDS(ZM_KIND_CASE)
    return true;
    default:
      return false;
  }
}

inline bool is_array_kind(unsigned int kind) {
  switch (kind) {
    ZM_ARRAY_KINDS(ZM_KIND_CASE)
#undef ZM_KIND_CASE
    return true;
    default:
      return false;
  }
}

// The kind's name, or null when the tag is no kind.
inline const char* kind_name(unsigned int tag) {
  const char* name = nullptr;
  visit_kind(tag, [&](auto k) { name = decltype(k)::name(); });
  return name;
}

// Calls f(k, value) with kind k's value in node n, when k is a kind kept in
// n's node type; false, with f not called, for a kind of the other list.
template <class K, class Node, class F>
bool visit_value(Node& n, F& f) {
  if constexpr (std::is_same_v<std::remove_const_t<Node>, typename K::node_type>) {
    f(K(), K::value(n));
    return true;
  } else {
    return false;
  }
}

// True when a scalar node with this id holds a plain value: one of a kind
// whose value type is trivially copyable (u64), or the zero word of an id of
// no scalar kind. Such a node is copied as its bytes and needs no destructor.
inline bool holds_plain_value(const scalar_node& n) {
  switch (kind_of(n.id)) {
#define ZM_PLAIN_CASE(kind, tag_bits, text, type, member) \
  case kind##_tag:                                        \
    return __is_trivially_copyable(type);
    ZM_SCALAR_KINDS(ZM_PLAIN_CASE)
#undef ZM_PLAIN_CASE
    default:
      return true;
  }
}

// The element types of the counted arrays (string[], message[], raw[]), whose
// flat records give each element as a length and its bytes. The writer and
// the reader handle all of them in one template each, and refuse an array of
// any other element type there: such a kind needs flat code of its own.
template <class T>
inline constexpr bool is_counted_element = false;
template <>
inline constexpr bool is_counted_element<string> = true;
template <>
inline constexpr bool is_counted_element<vector<unsigned char> > = true;
template <>
inline constexpr bool is_counted_element<message_bytes> = true;

// Calls f(kind_traits<T>(), value) with the node's kind and value (const
// for a const node); false, with f not called, when the node's id carries
// no kind its node type holds. Both lists' kinds are cases of one switch:
// a kind of the other list is no kind of this node.
template <class Node, class F>
bool visit_node(Node& n, F&& f) {
  static_assert(std::is_same_v<std::remove_const_t<Node>, scalar_node> ||
                    std::is_same_v<std::remove_const_t<Node>, array_node>,
                "visit_node takes a scalar or an array node");
  switch (kind_of(n.id)) {
#define ZM_NODE_CASE(kind, ...) \
  case kind##_tag:              \
    return visit_value<kind_traits<kind##_tag> >(n, f);
    ZM_SCALAR_KINDS(ZM_NODE_CASE)
    ZM_ARRAY_KINDS(ZM_NODE_CASE)
#undef ZM_NODE_CASE
    default:
      return false;
  }
}

}  // namespace zm

#endif  // ARLAN_MESSAGE_KINDS_H
