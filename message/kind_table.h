// The rows of the kind table, one X-macro a place a body keeps fields in.
// Everything written once a kind is expanded from these rows: the kinds'
// traits and the dispatch over them (kinds.h), the array accessors, and the
// values an absent field reads as. Only macros stand here, so any header can
// take the rows without the types they name.
#ifndef ARLAN_MESSAGE_KIND_TABLE_H
#define ARLAN_MESSAGE_KIND_TABLE_H

// X(kind, name, value type): the kinds kept in id tables. In every row
// kind##_tag is the kind's tag and kind##_id its typed id.
#define ZM_TABLE_KINDS(X)   \
  X(bool, "bool", bool)     \
  X(u32, "u32", unsigned int)

// X(kind, name, value type, node member): the kinds kept in scalar_node.
#define ZM_SCALAR_KINDS(X)                                \
  X(u64, "u64", unsigned long long, u64)                  \
  X(string, "string", string, text)                       \
  X(message, "message", vector<unsigned char>, bytes)     \
  X(raw, "raw", vector<unsigned char>, bytes)

// X(kind, name, value type, node member): the kinds kept in array_node.
#define ZM_ARRAY_KINDS(X)                                                   \
  X(bool_array, "bool[]", vector<bool>, bools)                              \
  X(u32_array, "u32[]", vector<unsigned int>, u32s)                         \
  X(string_array, "string[]", vector<string>, strings)                      \
  X(message_array, "message[]", vector<message_bytes>, messages)            \
  X(raw_array, "raw[]", vector<vector<unsigned char> >, raws)

#endif  // ARLAN_MESSAGE_KIND_TABLE_H
