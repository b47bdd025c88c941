// zm::message: access to the five array kinds, all held in the arrays list.
//
// Every changing operation first makes the body private (also when it then
// finds nothing to do). ref marks the body unshareable, and set stores through
// ref, so the array setters mark the body too.
#include <assert.h>

#include "message/body.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/message_access.h"
#include "support/init_order.h"

// The message array's element vector, built here once so that each member
// is checked against message_bytes with the library.
template class vector<message_bytes>;

namespace zm {

// What value and get give for an absent array: empty vectors, which own no
// block, so they need no construction order.
#define ZM_ABSENT_ARRAY(kind, tag_bits, text, type, member) \
  const type absent_##member ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);
ZM_ARRAY_KINDS(ZM_ABSENT_ARRAY)
#undef ZM_ABSENT_ARRAY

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

// Each array kind's remove, get, ref and set, made from its row in the kind
// table (has, count and value are inline in message.h). remove is one
// operation over the list for all kinds; get copies what value gives; set
// goes through ref (private, marked), then copies the elements in, and the
// field's own vector stored into itself stays as it is.
#define ZM_ARRAY_ACCESS(kind, tag_bits, text, type, member)      \
  void message::remove(kind##_id id) { remove_in(*this, id); }   \
  type message::get(kind##_id id) const { return value(id); }    \
  type& message::ref(kind##_id id) { return ref_in(*this, id); } \
  void message::set(kind##_id id, const type& v) { store(ref(id), v); }
ZM_ARRAY_KINDS(ZM_ARRAY_ACCESS)
#undef ZM_ARRAY_ACCESS

}  // namespace zm
