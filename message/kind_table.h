// The rows of the kind table, one X-macro a place a body keeps fields in.
// Everything written once a kind is expanded from these rows: the kinds'
// tags and typed ids (ids.h), the node members that hold their values
// (body.h), the array kinds' accessors (message.h, arrays.cpp), the values
// an absent field reads as, and the kinds' traits and the dispatch over them
// (kinds.h). Only macros stand here, so any header can take the rows without
// the types they name.
//
// A row names a kind, its tag, the text the dump and the tools call it by,
// and, for the kinds kept in nodes, the type of the value and the node
// member that holds it; the macro a row stands in says where a body keeps
// the kind's fields.
//
// A kind's tag is its id's top five bits (see ids.h): an array kind's tag is
// its element kind's tag with bit 31 set. Two rows with one tag fail to
// compile (the dispatch's switch would hold the case twice).
#ifndef ARLAN_MESSAGE_KIND_TABLE_H
#define ARLAN_MESSAGE_KIND_TABLE_H

// X(kind, tag, name, value type): the kinds kept in id tables. In every row
// kind##_tag is the kind's tag and kind##_id its typed id.
#define ZM_TABLE_KINDS(X)            \
  X(bool, 0x00000000u, "bool", bool) \
  X(u32, 0x08000000u, "u32", unsigned int)

// X(kind, tag, name, value type, node member): the kinds kept in
// scalar_node. Kinds of one value type share its member (ZM_SCALAR_MEMBERS).
#define ZM_SCALAR_KINDS(X)                                         \
  X(u64, 0x10000000u, "u64", unsigned long long, u64)              \
  X(string, 0x20000000u, "string", string, text)                   \
  X(message, 0x28000000u, "message", vector<unsigned char>, bytes) \
  X(raw, 0x30000000u, "raw", vector<unsigned char>, bytes)

// X(value type, node member): the members of scalar_node's value union, one
// a value type of ZM_SCALAR_KINDS.
#define ZM_SCALAR_MEMBERS(X) \
  X(unsigned long long, u64) \
  X(string, text)            \
  X(vector<unsigned char>, bytes)

// X(kind, tag, name, value type, node member): the kinds kept in
// array_node, each in a member of its own.
#define ZM_ARRAY_KINDS(X)                                                     \
  X(bool_array, 0x80000000u, "bool[]", vector<bool>, bools)                   \
  X(u32_array, 0x88000000u, "u32[]", vector<unsigned int>, u32s)              \
  X(string_array, 0xA0000000u, "string[]", vector<string>, strings)           \
  X(message_array, 0xA8000000u, "message[]", vector<message_bytes>, messages) \
  X(raw_array, 0xB0000000u, "raw[]", vector<vector<unsigned char> >, raws)

#endif  // ARLAN_MESSAGE_KIND_TABLE_H
