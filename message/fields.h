// A message's fields one by one in the writer's order, and the records it
// kept undecoded.
//
// The writer's order is the order of the records that message::flatten
// writes, and so of the dump's lines, of the JSON form's fields and of
// anything else that lists a message's fields:
//
//   1. the bools: the one inline bool, else the bool table's live slots from
//      slot 0 up;
//   2. the u32s: the u32 table's live slots from slot 0 up;
//   3. the u64, string, message and raw fields, newest first (the scalars
//      list from its head);
//   4. the array fields, newest first (the arrays list from its head).
//
// Where a bool or u32 stands in its table follows from the order in which
// the fields were set and the tables' rule (slot_order.h); a new list
// field goes before the older ones. So reading flat bytes gives the tables
// the slots that the order of their records leads to, and the lists the
// reverse of the records' order: zmpack chooses its record order with both
// to make a document read back exactly as it stands.
//
//   zm::for_each_field(m, [&](auto kind, unsigned int id, const auto& value) {
//     out << decltype(kind)::name() << " " << id;   // "u32 134219730"
//   });
//
// f is called as f(kind_traits<Tag>(), id, value) (kinds.h): the kind, the
// field's full id, and its value as the kind's value type (bool, unsigned
// int, unsigned long long, string, vector<unsigned char>, or the vector of
// an array kind), a const reference valid for the call. f answers void, or
// bool with false to stop the walk there. The walk is inline and adds
// nothing to a loop written out by hand over the body (the flat writer runs
// on it). The message must not change during the walk.
#ifndef ARLAN_MESSAGE_FIELDS_H
#define ARLAN_MESSAGE_FIELDS_H

#include <type_traits>

#include "message/body.h"
#include "message/flat_span.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/message_access.h"

namespace zm {

// Calls f for every field of m in the writer's order (see above). False
// when f stopped the walk, true when it went through every field.
template <class F>
bool for_each_field(const message& m, F&& f);

// The records that a read in mode_pass_through kept undecoded because their
// id words carry the pass-through mark, back to back as the input held
// them; each is a whole record (format.h). Empty (no data, size 0) when the
// message holds none. The bytes live in the message's body: they stay as
// long as the body does, and the next read into the message replaces them.
// The writer does not write them.
flat_span passed_through(const message& m);

// ---- the walk over a body, for the library's own code -----------------------

namespace field_walk {

// f's answer as "go on": true for an f that answers nothing.
template <class F, class K, class V>
inline bool go_on(F& f, K kind, unsigned int id, const V& value) {
  if constexpr (std::is_void_v<decltype(f(kind, id, value))>) {
    f(kind, id, value);
    return true;
  } else {
    return f(kind, id, value);
  }
}

// The live slots of an id table from slot 0 up. The slot array and the
// capacity are read once, and each key and value before f sees them: f's
// byte stores could alias the table, and a bound or value read in the loop
// would then be loaded again after every record.
template <class K, class V, class F>
inline bool table(const id_table<V>& t, F& f) {
  const id_entry<V>* e = t.entries;
  const unsigned int capacity = t.capacity;
  for (unsigned int i = 0; i < capacity; ++i) {
    const unsigned int key = e[i].key;
    if (!id_table<V>::is_live(key)) continue;
    const V value = e[i].value;
    if (!go_on(f, K(), key, value)) return false;
  }
  return true;
}

// A list from its head; a node whose id carries no kind of its list is
// skipped, as every reader of the lists skips it.
template <class Node, class F>
inline bool list(const Node* head, F& f) {
  for (const Node* n = head; n != nullptr; n = n->next) {
    bool more = true;
    visit_node(*n, [&](auto kind, const auto& value) { more = go_on(f, kind, n->id, value); });
    if (!more) return false;
  }
  return true;
}

}  // namespace field_walk

// Parts 3 and 4 of the walk alone: the list fields. The flat writer's bound
// counts the table fields without visiting them.
template <class F>
inline bool walk_list_fields(const message_body* b, F&& f) {
  return field_walk::list(b->scalars, f) && field_walk::list(b->arrays, f);
}

// The whole walk over a body.
template <class F>
inline bool walk_fields(const message_body* b, F&& f) {
  if (b->inline_bool_id != no_id) {
    const bool value = b->inline_bool_value;
    if (!field_walk::go_on(f, kind_traits<bool_tag>(), b->inline_bool_id, value)) return false;
  } else if (b->bool_table != nullptr) {
    if (!field_walk::table<kind_traits<bool_tag> >(*b->bool_table, f)) return false;
  }
  if (!field_walk::table<kind_traits<u32_tag> >(b->u32_table, f)) return false;
  return walk_list_fields(b, f);
}

template <class F>
inline bool for_each_field(const message& m, F&& f) {
  return walk_fields(message_access::body(m), f);
}

inline flat_span passed_through(const message& m) {
  const vector<unsigned char>* kept = message_access::body(m)->unparsed;
  if (kept == nullptr) return flat_span{nullptr, 0};
  // A read that stopped early leaves the rest of the buffer as it was (zero
  // bytes where it grew): the records end where the run of whole ones does.
  const unsigned int run = flat::pass_through_run(kept->first, kept->size());
  return run == 0 ? flat_span{nullptr, 0} : flat_span{kept->first, run};
}

}  // namespace zm

#endif  // ARLAN_MESSAGE_FIELDS_H
