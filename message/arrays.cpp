// zm::message: access to the five array kinds, all held in the arrays list.
//
// Every changing operation first makes the body private (also when it then
// finds nothing to do). ref marks the body unshareable, and set stores through
// ref, so the array setters mark the body too.
#include <assert.h>

#include "message/body.h"
#include "message/kinds.h"
#include "message/message.h"
#include "support/init_order.h"

// The message array's element vector, built here once so that each member
// is checked against message_bytes with the library.
template class vector<message_bytes>;

namespace zm {

// What value and get give for an absent array: empty vectors, which own no
// block, so they need no construction order.
const vector<bool> absent_bools ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
const vector<unsigned int> absent_u32s ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
const vector<string> absent_strings ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
const vector<message_bytes> absent_messages ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
const vector<vector<unsigned char> > absent_raws ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);

namespace {

// The vector of an array_node that a typed id uses, and its type, come from
// the id's row in the kind table.
template <class Id>
using array_kind = kind_traits<Id::tag>;

// The field's vector, added empty when absent, in the handle's body made
// private and marked.
template <class Id>
typename array_kind<Id>::value_type& ref_in(message& m, Id id) {
  message_body* b = message_access::marked_body(m);
  array_node* node = find_array(b, id.id());
  if (!node) node = add_array(b, id.id());
  return array_kind<Id>::value(*node);
}

// Removes the field, if there is one, from the handle's body made private.
template <class Id>
void remove_in(message& m, Id id) {
  message_body* b = message_access::private_body(m);
  remove_array(b, id.id());
}

// Copies v's elements into the field's stored vector, unless v is that vector.
template <class V>
void store(V& stored, const V& v) {
  if (&stored != &v) stored = v;
}

}  // namespace

// remove is one operation over the list for all five kinds (has, count and
// value are inline in message.h; get copies what value gives).
void message::remove(bool_array_id id) { remove_in(*this, id); }
void message::remove(u32_array_id id) { remove_in(*this, id); }
void message::remove(string_array_id id) { remove_in(*this, id); }
void message::remove(message_array_id id) { remove_in(*this, id); }
void message::remove(raw_array_id id) { remove_in(*this, id); }

vector<bool> message::get(bool_array_id id) const { return value(id); }
vector<unsigned int> message::get(u32_array_id id) const { return value(id); }
vector<string> message::get(string_array_id id) const { return value(id); }
vector<message_bytes> message::get(message_array_id id) const { return value(id); }
vector<vector<unsigned char> > message::get(raw_array_id id) const { return value(id); }

vector<bool>& message::ref(bool_array_id id) { return ref_in(*this, id); }
vector<unsigned int>& message::ref(u32_array_id id) { return ref_in(*this, id); }
vector<string>& message::ref(string_array_id id) { return ref_in(*this, id); }
vector<message_bytes>& message::ref(message_array_id id) { return ref_in(*this, id); }
vector<vector<unsigned char> >& message::ref(raw_array_id id) { return ref_in(*this, id); }

// set goes through ref (private, marked), then copies the elements in; the
// field's own vector stored into itself stays as it is.
void message::set(bool_array_id id, const vector<bool>& v) { store(ref(id), v); }
void message::set(u32_array_id id, const vector<unsigned int>& v) { store(ref(id), v); }
void message::set(string_array_id id, const vector<string>& v) { store(ref(id), v); }
void message::set(message_array_id id, const vector<message_bytes>& v) { store(ref(id), v); }
void message::set(raw_array_id id, const vector<vector<unsigned char> >& v) { store(ref(id), v); }

}  // namespace zm
