// zm::message: a set of typed fields keyed by 32-bit field ids.
//
// A message is a handle of one pointer to a counted body that holds the
// fields. Copying or assigning a message shares the body; every changing
// operation first gives the handle a private deep copy when the body is
// shared (copy-on-write). All empty messages share one process-wide body.
// `ref` hands out a mutable reference into the body and marks the body so
// that it is deep-copied instead of shared from then on; the array setters
// store through `ref` and mark the body too.
//
// Fields are named by typed ids (zm::u32_id(2002), zm::raw_id(1001), ...),
// one overload per kind:
//   bool     bool                      u32[]      vector<unsigned int>
//   u32      unsigned int              bool[]     vector<bool>
//   u64      unsigned long long        string[]   vector<string>
//   string   string                    message[]  vector<message_bytes>
//   message  vector<unsigned char>     raw[]      vector<vector<unsigned char> >
//   raw      vector<unsigned char>
// A message-kind field holds the flat encoding of the nested message; build a
// message from those bytes to read it.
//
// Pointers and references returned by find, value and ref point into the body
// as it stood: they stop referring to the field when it is removed, when the
// handle detaches, is assigned or destroyed, and for bools and u32s when their
// table grows or the inline bool moves into a table.
//
// `get` without a default and `value` are for present fields only; on an
// absent field they assert in debug builds and otherwise return an empty value.
#ifndef ARLAN_MESSAGE_MESSAGE_H
#define ARLAN_MESSAGE_MESSAGE_H

#include <assert.h>

#include "message/ids.h"
#include "message/kind_table.h"
#include "message/message_bytes.h"
#include "support/string.h"
#include "support/vector.h"

class ostream;

namespace zm {

// Reader modes of unflatten.
const int mode_normal = 0;       // signature (or legacy count) first
const int mode_pass_through = 1; // as normal; records marked with bit 25 are kept undecoded
const int mode_bare = 2;         // flat records from the first byte, no signature

struct message_body;

class message {
 public:
  message();
  message(const message& other);
  ~message();
  message& operator=(const message& other);

  // Built from a flat encoding (or the legacy counted form) in mode_normal.
  message(const unsigned char* data, unsigned int length);
  explicit message(const vector<unsigned char>& flat);
  // Replaces every field with those decoded from the flat encoding.
  message& operator=(const vector<unsigned char>& flat);

  // bool
  bool has(bool_id id) const;
  bool get(bool_id id, bool fallback) const;
  const bool* find(bool_id id) const;
  bool& ref(bool_id id);
  void set(bool_id id, bool v);
  void remove(bool_id id);

  // u32
  bool has(u32_id id) const;
  unsigned int get(u32_id id, unsigned int fallback) const;
  const unsigned int* find(u32_id id) const;
  unsigned int& ref(u32_id id);
  void set(u32_id id, unsigned int v);
  void remove(u32_id id);

  // u64
  bool has(u64_id id) const;
  unsigned long long get(u64_id id, unsigned long long fallback) const;
  const unsigned long long& value(u64_id id) const;
  unsigned long long& ref(u64_id id);
  void set(u64_id id, unsigned long long v);
  void remove(u64_id id);

  // string
  bool has(string_id id) const;
  string get(string_id id, const string& fallback) const;
  const string& value(string_id id) const;
  string& ref(string_id id);
  void set(string_id id, const string& v);
  void remove(string_id id);

  // message (the nested message's flat encoding)
  bool has(message_id id) const;
  vector<unsigned char> get(message_id id) const;
  const vector<unsigned char>& value(message_id id) const;
  vector<unsigned char>& ref(message_id id);
  void set(message_id id, const vector<unsigned char>& v);
  void remove(message_id id);

  // raw
  bool has(raw_id id) const;
  vector<unsigned char> get(raw_id id) const;
  const vector<unsigned char>& value(raw_id id) const;
  vector<unsigned char>& ref(raw_id id);
  void set(raw_id id, const vector<unsigned char>& v);
  void remove(raw_id id);

  // The array kinds, one family of seven a row of the kind table; for
  // u32[], and likewise bool[], string[], message[] (each element a nested
  // message's flat encoding) and raw[] with their vector types:
  //   bool has(u32_array_id id) const;
  //   unsigned int count(u32_array_id id) const;       0 when absent
  //   vector<unsigned int> get(u32_array_id id) const;
  //   const vector<unsigned int>& value(u32_array_id id) const;
  //   vector<unsigned int>& ref(u32_array_id id);
  //   void set(u32_array_id id, const vector<unsigned int>& v);
  //   void remove(u32_array_id id);
#define ZM_ARRAY_DECLARATIONS(kind, tag_bits, text, type, member) \
  bool has(kind##_id id) const;                                   \
  unsigned int count(kind##_id id) const;                         \
  type get(kind##_id id) const;                                   \
  const type& value(kind##_id id) const;                          \
  type& ref(kind##_id id);                                        \
  void set(kind##_id id, const type& v);                          \
  void remove(kind##_id id);
  ZM_ARRAY_KINDS(ZM_ARRAY_DECLARATIONS)
#undef ZM_ARRAY_DECLARATIONS

  // Lays the other message's fields over this one: its fields replace those
  // with the same id here, fields only here stay. Never marks the body.
  void merge(const message& other);
  // Every field of the other message is present here with an equal value.
  bool contains(const message& other) const;
  // Exactly the same fields with equal values (list order, retained records
  // and marks play no part).
  bool operator==(const message& other) const;
  bool operator!=(const message& other) const { return !(*this == other); }

  // Flat encoding: an upper bound of its length, the encoding into a buffer
  // (on entry *length is the buffer's capacity, on return the encoding's
  // length), and the encoding into a byte vector.
  unsigned int flat_size() const;
  void flatten(unsigned char* buffer, unsigned int* length) const;
  void flatten(vector<unsigned char>& out) const;

  // Decodes flat bytes into this message in the given mode; fields the input
  // names are replaced or refilled, all others stay.
  void unflatten(const unsigned char* data, unsigned int length, int mode);

  // Writes the message as text, one field per line, each line after prefix.
  void dump(ostream& out, const string& prefix) const;

 private:
  friend struct message_access;

  // Gives the handle a private deep copy of its shared body.
  void detach();
  // Detaches when the body is shared; the first step of every change.
  void make_private();
  // Leaves the shared empty body for a fresh one of the handle's own: what
  // detach does for it, without the deep copy's frame.
  void leave_empty_body();

  message_body* body;
};

static_assert(sizeof(message) == sizeof(void*), "a message is one pointer");

}  // namespace zm

// The body, for the inline reads below.
#include "message/body.h"

namespace zm {

// ---- the handle ------------------------------------------------------------
// Making, copying and dropping a handle is a count change (and a deep copy
// of a marked body), so it is inline too.

inline message::message() : body(&empty_body) { ++body->refcount; }

inline message::message(const message& other) : body(other.body) {
  ++body->refcount;
  if (body->unshareable) detach();
}

inline message::~message() {
  if (--body->refcount == 0) release_body(body);
}

// The first step of every change: inline, since the body is mostly private
// already. A message's first change mostly finds the empty body, which needs
// no copy, only a fresh body.
inline void message::make_private() {
  if (body->refcount > 1) {
    if (body == &empty_body)
      leave_empty_body();
    else
      detach();
  }
}

// ---- inline reads ------------------------------------------------------------
// The reads that hand back no new value: one table probe or list lookup each,
// without a call into the library.

inline bool message::has(bool_id id) const { return find_bool(body, id.id()) != 0; }

inline bool message::get(bool_id id, bool fallback) const {
  const bool* v = find_bool(body, id.id());
  return v ? *v : fallback;
}

inline const bool* message::find(bool_id id) const { return find_bool(body, id.id()); }

// Inline, since setting the first bool of a body stores into its inline
// slot (see store_bool).
inline void message::set(bool_id id, bool v) {
  make_private();
  store_bool(body, id.id(), v);
}

inline bool message::has(u32_id id) const { return body->u32_table.find(id.id()) != 0; }

inline unsigned int message::get(u32_id id, unsigned int fallback) const {
  const unsigned int* v = body->u32_table.find(id.id());
  return v ? *v : fallback;
}

inline const unsigned int* message::find(u32_id id) const { return body->u32_table.find(id.id()); }

// Setting a u32 is the table insert once the body is private, so it is
// inline too.
inline void message::set(u32_id id, unsigned int v) {
  make_private();
  *body->u32_table.insert(id.id()) = v;
}

inline bool message::has(u64_id id) const { return find_scalar(body, id.id()) != 0; }

inline unsigned long long message::get(u64_id id, unsigned long long fallback) const {
  const scalar_node* node = find_scalar(body, id.id());
  return node ? node->u64 : fallback;
}

inline const unsigned long long& message::value(u64_id id) const {
  const scalar_node* node = find_scalar(body, id.id());
  assert(node && "value of an absent u64 field");
  return node ? node->u64 : absent_u64;
}

inline bool message::has(string_id id) const { return find_scalar(body, id.id()) != 0; }

inline const string& message::value(string_id id) const {
  const scalar_node* node = find_scalar(body, id.id());
  assert(node && "value of an absent string field");
  return node ? node->text : absent_string;
}

inline bool message::has(message_id id) const { return find_scalar(body, id.id()) != 0; }

inline const vector<unsigned char>& message::value(message_id id) const {
  const scalar_node* node = find_scalar(body, id.id());
  assert(node && "value of an absent message or raw field");
  return node ? node->bytes : absent_bytes;
}

inline bool message::has(raw_id id) const { return find_scalar(body, id.id()) != 0; }

inline const vector<unsigned char>& message::value(raw_id id) const {
  const scalar_node* node = find_scalar(body, id.id());
  assert(node && "value of an absent message or raw field");
  return node ? node->bytes : absent_bytes;
}

// The five array kinds differ only in the node member that holds the
// vector, which their rows name.
template <class V>
inline unsigned int array_count(const message_body* b, unsigned int id, V array_node::*member) {
  const array_node* node = find_array(b, id);
  return node ? (node->*member).size() : 0;
}

template <class V>
inline const V& array_value(const message_body* b, unsigned int id, V array_node::*member,
                            const V& absent) {
  const array_node* node = find_array(b, id);
  assert(node && "value or get of an absent array field");
  return node ? node->*member : absent;
}

#define ZM_ARRAY_READS(kind, tag_bits, text, type, member)                   \
  inline bool message::has(kind##_id id) const {                             \
    return find_array(body, id.id()) != 0;                                   \
  }                                                                          \
  inline unsigned int message::count(kind##_id id) const {                   \
    return array_count(body, id.id(), &array_node::member);                  \
  }                                                                          \
  inline const type& message::value(kind##_id id) const {                    \
    return array_value(body, id.id(), &array_node::member, absent_##member); \
  }
ZM_ARRAY_KINDS(ZM_ARRAY_READS)
#undef ZM_ARRAY_READS

// Symbolic names for the dump: the field's name, or group(number); the text
// of a u32 value of a protocol field, or "%d 0x%x ".
string field_name(unsigned int id);
string value_name(unsigned int id, unsigned int value);

}  // namespace zm

#endif  // ARLAN_MESSAGE_MESSAGE_H
