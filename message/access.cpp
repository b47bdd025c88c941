// zm::message: access to the six scalar kinds. Bools live in the inline slot
// or bool_table, u32s in u32_table, the other four in the scalars list.
//
// Every changing operation first makes the body private (also when it then
// finds nothing to do); only ref marks the body unshareable. The reads that
// return no new value (has, find, get of bools and numbers, value) are
// inline in message.h, and so are set of a u32 and of a bool.
#include <assert.h>

#include "message/body.h"
#include "message/message.h"
#include "message/message_access.h"
#include "support/init_order.h"

namespace zm {

// What value and get without a default give for an absent field.
extern const unsigned long long absent_u64 = 0;
const string absent_string ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
const vector<unsigned char> absent_bytes ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);

namespace {

scalar_node* find_or_add_scalar(message_body* b, unsigned int id) {
  scalar_node* node = find_scalar(b, id);
  return node ? node : add_scalar(b, id);
}

}  // namespace

void message::leave_empty_body() {
  assert(body == &empty_body && "only the empty body is left this way");
  --empty_body.refcount;
  body = new_body();
}

// ---- bool ------------------------------------------------------------------

bool& message::ref(bool_id id) {
  make_private();
  body->unshareable = 1;
  return *bool_slot(body, id.id());
}

void message::remove(bool_id id) {
  make_private();
  remove_bool(body, id.id());
}

// ---- u32 -------------------------------------------------------------------

unsigned int& message::ref(u32_id id) {
  make_private();
  body->unshareable = 1;
  return *body->u32_table.insert(id.id());
}

void message::remove(u32_id id) {
  make_private();
  body->u32_table.erase(id.id());
}

// ---- u64 -------------------------------------------------------------------

unsigned long long& message::ref(u64_id id) {
  make_private();
  body->unshareable = 1;
  return find_or_add_scalar(body, id.id())->u64;
}

void message::set(u64_id id, unsigned long long v) {
  make_private();
  find_or_add_scalar(body, id.id())->u64 = v;
}

void message::remove(u64_id id) {
  make_private();
  remove_scalar(body, id.id());
}

// ---- string ----------------------------------------------------------------

string message::get(string_id id, const string& fallback) const {
  const scalar_node* node = find_scalar(body, id.id());
  return node ? node->text : fallback;
}

string& message::ref(string_id id) {
  make_private();
  body->unshareable = 1;
  // An absent string starts as the empty string with room for 7 characters
  // (an 8-byte block), made straight as a string node.
  scalar_node* node = find_scalar(body, id.id());
  return (node ? node : add_string(body, id.id(), 0, 0))->text;
}

void message::set(string_id id, const string& v) {
  make_private();
  scalar_node* node = find_scalar(body, id.id());
  if (!node)
    add_string(body, id.id(), v.first, v.size());  // the copy made at once
  else if (&node->text != &v)
    node->text = v;
}

void message::remove(string_id id) {
  make_private();
  remove_scalar(body, id.id());
}

// ---- message and raw: byte vectors in the scalars list ----------------------

namespace {

vector<unsigned char> get_bytes(const message_body* b, unsigned int id) {
  const scalar_node* node = find_scalar(b, id);
  assert(node && "get of an absent message or raw field");
  return node ? node->bytes : vector<unsigned char>();
}

vector<unsigned char>& ref_bytes(message& m, unsigned int id) {
  return find_or_add_scalar(message_access::marked_body(m), id)->bytes;
}

void set_bytes(message& m, unsigned int id, const vector<unsigned char>& v) {
  scalar_node* node = find_or_add_scalar(message_access::private_body(m), id);
  if (&node->bytes != &v) node->bytes = v;
}

void remove_bytes(message& m, unsigned int id) { remove_scalar(message_access::private_body(m), id); }

}  // namespace

// The two kinds differ only in their ids.
vector<unsigned char> message::get(message_id id) const { return get_bytes(body, id.id()); }
vector<unsigned char>& message::ref(message_id id) { return ref_bytes(*this, id.id()); }
void message::set(message_id id, const vector<unsigned char>& v) { set_bytes(*this, id.id(), v); }
void message::remove(message_id id) { remove_bytes(*this, id.id()); }

vector<unsigned char> message::get(raw_id id) const { return get_bytes(body, id.id()); }
vector<unsigned char>& message::ref(raw_id id) { return ref_bytes(*this, id.id()); }
void message::set(raw_id id, const vector<unsigned char>& v) { set_bytes(*this, id.id(), v); }
void message::remove(raw_id id) { remove_bytes(*this, id.id()); }

}  // namespace zm
