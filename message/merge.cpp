// zm::message: merge, containment and equality, worked directly on the
// bodies. Values compare by kind: integers as integers, strings and byte
// vectors (nested messages included, as their flat encoding) by length and
// bytes, arrays element by element in order.
#include "message/body.h"
#include "message/kinds.h"
#include "message/message.h"

namespace zm {

namespace {

// Gives `to` a copy of `from`'s value; both nodes have the same id.
template <class Node>
void copy_value(Node* to, const Node* from) {
  visit_node(*from, [&](auto k, const auto& value) { decltype(k)::value(*to) = value; });
}

// Whether two nodes with the same id hold equal values. A node of no kind
// has no value of its own: present is all there is to it.
template <class Node>
bool same_value(const Node* a, const Node* b) {
  bool same = true;
  visit_node(*a, [&](auto k, const auto& value) { same = value == decltype(k)::value(*b); });
  return same;
}

// Whether a holds every bool of b with the same value.
bool contains_bools(const message_body* a, const message_body* b) {
  if (b->inline_bool_id != no_id) {
    if (a->inline_bool_id != no_id)
      return a->inline_bool_id == b->inline_bool_id && a->inline_bool_value == b->inline_bool_value;
    const bool* v = a->bool_table ? a->bool_table->find(b->inline_bool_id) : 0;
    return v && *v == b->inline_bool_value;
  }
  if (!b->bool_table) return true;
  const bool_id_table& theirs = *b->bool_table;
  if (a->inline_bool_id != no_id) {
    if (theirs.used == 0) return true;
    if (theirs.used > 1) return false;
    const bool* v = theirs.find(a->inline_bool_id);
    return v && *v == a->inline_bool_value;
  }
  if (!a->bool_table) return theirs.used == 0;
  return a->bool_table->contains(theirs);
}

bool contains_scalars(const message_body* a, const message_body* b) {
  for (const scalar_node* n = b->scalars; n; n = n->next) {
    const scalar_node* mine = find_scalar(a, n->id);
    if (!mine || !same_value(mine, n)) return false;
  }
  return true;
}

bool contains_arrays(const message_body* a, const message_body* b) {
  for (const array_node* n = b->arrays; n; n = n->next) {
    const array_node* mine = find_array(a, n->id);
    if (!mine || !same_value(mine, n)) return false;
  }
  return true;
}

}  // namespace

void message::merge(const message& other) {
  const message_body* theirs = other.body;
  if (theirs == body || theirs == &empty_body) return;
  if (body == &empty_body) {
    *this = other;
    return;
  }
  make_private();
  message_body* mine = body;

  if (theirs->inline_bool_id != no_id) {
    *bool_slot(mine, theirs->inline_bool_id) = theirs->inline_bool_value;
  } else if (theirs->bool_table) {
    // Into the table state first, so that the other's table merges slot by slot.
    if (!mine->bool_table) {
      make_bool_table(mine);
      if (mine->inline_bool_id != no_id) {
        *mine->bool_table->insert(mine->inline_bool_id) = mine->inline_bool_value;
        mine->inline_bool_id = no_id;
      }
    }
    mine->bool_table->merge_from(*theirs->bool_table);
  }

  mine->u32_table.merge_from(theirs->u32_table);

  for (const scalar_node* n = theirs->scalars; n; n = n->next) {
    if (!is_list_scalar_kind(kind_of(n->id))) continue;
    scalar_node* to = find_scalar(mine, n->id);
    if (!to) to = add_scalar(mine, n->id);
    copy_value(to, n);
  }
  for (const array_node* n = theirs->arrays; n; n = n->next) {
    if (!is_array_kind(kind_of(n->id))) continue;
    array_node* to = find_array(mine, n->id);
    if (!to) to = add_array(mine, n->id);
    copy_value(to, n);
  }
}

bool message::contains(const message& other) const {
  const message_body* theirs = other.body;
  if (theirs == body) return true;
  return contains_bools(body, theirs) && body->u32_table.contains(theirs->u32_table) &&
         contains_scalars(body, theirs) && contains_arrays(body, theirs);
}

bool message::operator==(const message& other) const {
  const message_body* theirs = other.body;
  if (theirs == body) return true;
  // Each id is in a list once, so equal counts plus containment one way make
  // the test symmetric.
  return bool_count(body) == bool_count(theirs) && contains_bools(body, theirs) &&
         body->u32_table.used == theirs->u32_table.used &&
         body->u32_table.contains(theirs->u32_table) &&
         body->scalar_count == theirs->scalar_count && contains_scalars(body, theirs) &&
         body->array_count == theirs->array_count && contains_arrays(body, theirs);
}

}  // namespace zm
