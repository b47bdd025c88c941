// zm::message_body and the handle's copy: the nodes, the body and the shared
// empty body, the node slots and the list and bool primitives that the
// field access, merge and codec code build on, and the deep copy of a
// shared body. The lists' side index is node_index.cpp's.
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "message/body.h"
#include "message/kinds.h"
#include "message/message.h"
#include "support/memory.h"
#include "support/init_order.h"

namespace zm {

// ---- nodes -----------------------------------------------------------------

// A node's value member is built, copied and destroyed as its kind's value
// type; an id of no kind (never made by a typed id) holds a plain zero.

scalar_node::scalar_node(unsigned int node_id) : id(node_id), next(0) {
  const bool known = visit_node(*this, [](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    new (&value) T();
  });
  if (!known) u64 = 0;
}

scalar_node::scalar_node(unsigned int node_id, const scalar_node& other) : id(node_id), next(0) {
  const bool known = visit_node(*this, [&](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    new (&value) T(decltype(k)::value(other));
  });
  if (!known) u64 = other.u64;
}

scalar_node::scalar_node(unsigned int node_id, unsigned long long word) : id(node_id), next(0), u64(word) {}

// Only the deep copy makes these, so inline here. next and the word lie
// side by side, and on x86-64 go in one 16-byte store rather than two.
#if defined(__SSE2__) && defined(__x86_64__)
static_assert(offsetof(scalar_node, u64) == offsetof(scalar_node, next) + 8, "next and the word are adjacent");
inline scalar_node::scalar_node(unsigned int node_id, scalar_node* next_node, const unsigned long long& word)
    : id(node_id) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&next),
                   _mm_unpacklo_epi64(_mm_cvtsi64_si128(reinterpret_cast<long long>(next_node)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&word))));
}
#else
inline scalar_node::scalar_node(unsigned int node_id, scalar_node* next_node, const unsigned long long& word)
    : id(node_id), next(next_node), u64(word) {}
#endif

scalar_node::scalar_node(unsigned int node_id, const char* s, unsigned int n) : id(node_id), next(0) {
  // A default string has room for 7 characters; assigning more takes a block
  // of exactly their size.
  new (&text) string(7u, s, n);
}

scalar_node::~scalar_node() {
  visit_node(*this, [](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    value.~T();
  });
}

array_node::array_node(unsigned int node_id) : id(node_id), next(0) {
  const bool known = visit_node(*this, [](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    new (&value) T();
  });
  if (!known) new (&bools) vector<bool>();
}

array_node::array_node(unsigned int node_id, const array_node& other) : id(node_id), next(0) {
  const bool known = visit_node(*this, [&](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    new (&value) T(decltype(k)::value(other));
  });
  if (!known) new (&bools) vector<bool>(other.bools);
}

array_node::~array_node() {
  const bool known = visit_node(*this, [](auto k, auto& value) {
    typedef typename decltype(k)::value_type T;
    value.~T();
  });
  if (!known) bools.~vector<bool>();
}

// ---- body ------------------------------------------------------------------

// The members not taken from old here start as body.h gives them.
inline message_body::message_body(const message_body* old)
    : u32_table(old->u32_table),
      inline_bool_id(old->inline_bool_id),
      inline_bool_value(old->inline_bool_value),
      scalar_destructors(old->scalar_destructors) {
  // The bool table built in place here rather than through
  // make_bool_table: a table that never grew is copied as a few moves,
  // with no call.
  if (old->bool_table) bool_table = ::new (bool_table_room) bool_id_table(*old->bool_table);
}

inline message_body::~message_body() {
  if (bool_table) bool_table->~bool_id_table();
  if (scalar_destructors) {
    for (scalar_node* n = scalars; n;) {
      scalar_node* next = n->next;
      if (!holds_plain_value(*n)) n->~scalar_node();
      n = next;
    }
  }
  for (array_node* n = arrays; n;) {
    array_node* next = n->next;
    n->~array_node();
    n = next;
  }
  for (node_slot* block = blocks; block;) {
    node_slot* next = block->next_free;
    free_block(block);
    block = next;
  }
  if (scalar_index) scalar_index->~node_index();
  if (array_index) array_index->~node_index();
  if (unparsed) delete_unparsed(unparsed);
  // u32_table frees its slot array as a member.
}

// A body is one block of the C library's fast path for small blocks.
static_assert(sizeof(message_body) <= 1024, "a body stays under 1 KiB");

void* message_body::operator new(size_t size) { return checked_malloc(size); }
void message_body::operator delete(void* block) { free_block(block); }

void destroy_body(message_body* b) { delete b; }

// Built after the console streams and before the plug-in's holders. It never
// takes a block: its u32 table keeps its slots inline and it is never written.
message_body empty_body ARLAN_INIT_ORDER(ARLAN_INIT_MESSAGE);

// ---- lists -----------------------------------------------------------------

namespace {

// Blocks of node slots double from 8 slots up to the most that fit 1 KiB:
// a long list takes few blocks, and every block stays small enough for the
// C library's fast path for small blocks (larger ones cost several times as
// much to take and give back).
const unsigned int first_block_slots = 8;
const unsigned int largest_block_slots = 1024 / sizeof(node_slot) - 1;
static_assert(largest_block_slots >= first_block_slots, "node slots fit eight to a block");

// Takes a block of n fresh slots for the body (n at most the largest).
void take_block(message_body* b, unsigned int n) {
  // One slot more than n: the first chains the blocks.
  node_slot* block = static_cast<node_slot*>(checked_malloc((n + 1) * sizeof(node_slot)));
  block->next_free = b->blocks;
  b->blocks = block;
  b->block_slots = n;
  b->fresh = block + 1;
  b->fresh_left = n;
}

// The rare paths of the node functions, kept out of line so that the common
// paths they branch from, inlined into their callers, keep few registers.
#if defined(__GNUC__)
#define ARLAN_COLD_PATH __attribute__((noinline))
#else
#define ARLAN_COLD_PATH
#endif

// Takes the body's next block of fresh slots, once the fresh ones are used
// up: the first as `coming` asks (see take_slot), each later one twice the
// one before, up to the largest.
ARLAN_COLD_PATH void take_next_block(message_body* b, unsigned int coming) {
  unsigned int n;
  if (b->block_slots == 0)
    n = coming <= first_block_slots ? first_block_slots
        : coming < largest_block_slots ? coming
                                       : largest_block_slots;
  else
    n = 2 * b->block_slots < largest_block_slots ? 2 * b->block_slots : largest_block_slots;
  take_block(b, n);
}

// A slot for a new node of the body. `coming` is how many nodes are about
// to be made, this one included, when the caller knows (a deep copy does):
// the body's first block is then made large enough for all of them, up to
// the largest, instead of eight slots and a doubling after.
// coming() gives that count only when a block is taken.
template <class Coming>
inline void* take_slot_for(message_body* b, Coming coming) {
  if (node_slot* slot = b->free_slots) {
    b->free_slots = slot->next_free;
    return slot;
  }
  if (b->fresh_left == 0) take_next_block(b, coming());
  --b->fresh_left;
  return b->fresh++;
}

void* take_slot(message_body* b, unsigned int coming = 0) {
  return take_slot_for(b, [coming] { return coming; });
}

// The fresh slots of a body that has freed no node, handed out as take_slot
// would hand them out, with the position kept here rather than in the body
// (stores into the new nodes would otherwise make every step reload it);
// done() writes it back.
class slot_run {
 public:
  explicit slot_run(message_body* b) : b_(b), fresh_(b->fresh), left_(b->fresh_left) {
    assert(!b->free_slots && "a slot run takes fresh slots only");
  }
  void* take(unsigned int coming) {
    if (left_ == 0) {
      take_next_block(b_, coming);
      fresh_ = b_->fresh;
      left_ = b_->fresh_left;
    }
    --left_;
    return fresh_++;
  }
  void done() {
    b_->fresh = fresh_;
    b_->fresh_left = left_;
  }

 private:
  message_body* b_;
  node_slot* fresh_;
  unsigned int left_;
};

// Destroys a node and keeps its slot for the body's next node.
template <class Node>
void drop_node(message_body* b, Node* node) {
  node->~Node();
  node_slot* slot = reinterpret_cast<node_slot*>(node);
  slot->next_free = b->free_slots;
  b->free_slots = slot;
}

// Links node at the head of the list and keeps the count and index exact,
// building the index in its room in the body once the list grows past the
// threshold.
template <class Node>
void link_node(Node*& head, unsigned int& count, node_index<Node>*& index, unsigned char* room,
               Node* node) {
  node->next = head;
  head = node;
  ++count;
  if (index) {
    index->add(node);
    node_index<Node>::link_prev(node);
  } else if (count > list_index_threshold) {
    index = ::new (room) node_index<Node>();
    index->add_fresh(head, count);
  }
}

// link_node for a node whose id the side index, when there is one, was
// probed for: `slot` is the free slot the probe ended at, where add would
// put the node, so it goes there without a second probe unless the index
// must grow first.
// The two common cases are inline: a short list that stays short, and an
// index with room. The rest (the index made or grown) is link_node, out of
// line.
template <class Node>
ARLAN_COLD_PATH void link_node_out_of_line(Node*& head, unsigned int& count, node_index<Node>*& index,
                                           unsigned char* room, Node* node) {
  link_node(head, count, index, room, node);
}

template <class Node>
void link_node_at(Node*& head, unsigned int& count, node_index<Node>*& index, unsigned char* room,
                  Node* node, unsigned int slot) {
  if (!index ? count >= list_index_threshold : !index->has_room()) {
    link_node_out_of_line(head, count, index, room, node);
    return;
  }
  node->next = head;
  head = node;
  ++count;
  if (index) index->put(slot, node);
}

// Gives an empty list of the body the nodes linked from head, count of
// them, with the side index when they are more than the threshold.
template <class Node>
void adopt_list(Node*& list, unsigned int& list_count, node_index<Node>*& index, unsigned char* room,
                Node* head, unsigned int count) {
  assert(!list && !index && "the list is empty");
  list = head;
  list_count = count;
  if (count > list_index_threshold) {
    index = ::new (room) node_index<Node>();
    unsigned int prev = 0;
    for (Node* n = head; n; n = n->next) {
      index->add(n);
      n->prev_id = prev;
      prev = n->id;
    }
  }
}

// Unlinks and frees the node with the id; false when there is none. With a
// side index, the node and the one before it (by prev_id) are found through
// it, as a lookup finds them; a short list is walked.
template <class Node>
bool unlink_node(message_body* b, Node*& head, unsigned int& count, node_index<Node>* index,
                 unsigned int id) {
  if (index) {
    Node* node = index->find(id);
    if (!node) return false;
    Node* next = node->next;
    if (node->prev_id == 0) {
      assert(head == node && "only the head has no node before it");
      head = next;
    } else {
      Node* before = index->find(node->prev_id);
      assert(before && before->next == node && "prev_id names the node before");
      before->next = next;
    }
    if (next) next->prev_id = node->prev_id;
    --count;
    index->remove(id);
    drop_node(b, node);
    return true;
  }
  for (Node** link = &head; *link; link = &(*link)->next) {
    count_lookup_step();
    Node* node = *link;
    if (node->id != id) continue;
    *link = node->next;
    --count;
    drop_node(b, node);
    return true;
  }
  return false;
}

}  // namespace

// Keeps the short id array exact after node was linked, while the list has
// no side index (the one that linking the ninth node builds takes over).
inline void note_short(message_body* b, scalar_node* node) {
  if (b->scalar_index) return;
  assert(node->id != 0 && "id 0 marks a free entry");
  b->scalar_short_ids[b->scalar_count - 1] = node->id;
  b->scalar_short_nodes[b->scalar_count - 1] = node;
}

scalar_node* add_scalar(message_body* b, unsigned int id) {
  assert(!find_scalar(b, id) && "a list holds each id once");
  scalar_node* node = ::new (take_slot(b)) scalar_node(id);
  if (!holds_plain_value(*node)) b->scalar_destructors = 1;
  link_node(b->scalars, b->scalar_count, b->scalar_index, b->scalar_index_room, node);
  note_short(b, node);
  return node;
}

scalar_node* add_string(message_body* b, unsigned int id, const char* s, unsigned int n) {
  assert(kind_of(id) == string_tag && "a string node has a string id");
  assert(!find_scalar(b, id) && "a list holds each id once");
  scalar_node* node = ::new (take_slot(b)) scalar_node(id, s, n);
  b->scalar_destructors = 1;
  link_node(b->scalars, b->scalar_count, b->scalar_index, b->scalar_index_room, node);
  note_short(b, node);
  return node;
}

array_node* add_array(message_body* b, unsigned int id) {
  assert(!find_array(b, id) && "a list holds each id once");
  array_node* node = ::new (take_slot(b)) array_node(id);
  link_node(b->arrays, b->array_count, b->array_index, b->array_index_room, node);
  return node;
}

scalar_node* add_scalar(message_body* b, unsigned int id, unsigned int slot, unsigned int coming) {
  assert(!find_scalar(b, id) && "a list holds each id once");
  scalar_node* node = ::new (take_slot(b, coming)) scalar_node(id);
  if (!holds_plain_value(*node)) b->scalar_destructors = 1;
  link_node_at(b->scalars, b->scalar_count, b->scalar_index, b->scalar_index_room, node, slot);
  note_short(b, node);
  return node;
}

scalar_node* add_string(message_body* b, unsigned int id, const char* s, unsigned int n, unsigned int slot,
                        unsigned int coming) {
  assert(kind_of(id) == string_tag && "a string node has a string id");
  assert(!find_scalar(b, id) && "a list holds each id once");
  scalar_node* node = ::new (take_slot(b, coming)) scalar_node(id, s, n);
  b->scalar_destructors = 1;
  link_node_at(b->scalars, b->scalar_count, b->scalar_index, b->scalar_index_room, node, slot);
  note_short(b, node);
  return node;
}

array_node* add_array(message_body* b, unsigned int id, unsigned int slot, unsigned int coming) {
  assert(!find_array(b, id) && "a list holds each id once");
  array_node* node = ::new (take_slot(b, coming)) array_node(id);
  link_node_at(b->arrays, b->array_count, b->array_index, b->array_index_room, node, slot);
  return node;
}

void remove_scalar(message_body* b, unsigned int id) {
  if (!unlink_node(b, b->scalars, b->scalar_count, b->scalar_index, id) || b->scalar_index) return;
  // The entries after the removed one move down one place, so that the
  // array keeps the list's order (see message_body).
  unsigned int* ids = b->scalar_short_ids;
  scalar_node** nodes = b->scalar_short_nodes;
  const unsigned int last = b->scalar_count;
  unsigned int i = 0;
  while (ids[i] != id) ++i;
  for (; i < last; ++i) {
    ids[i] = ids[i + 1];
    nodes[i] = nodes[i + 1];
  }
  ids[last] = 0;
  nodes[last] = 0;
}

void remove_array(message_body* b, unsigned int id) {
  unlink_node(b, b->arrays, b->array_count, b->array_index, id);
}

// ---- bools -----------------------------------------------------------------

bool* bool_slot(message_body* b, unsigned int id) {
  if (b->inline_bool_id == id) return &b->inline_bool_value;
  if (b->inline_bool_id == no_id) {
    if (b->bool_table) return b->bool_table->insert(id);
    b->inline_bool_id = id;
    b->inline_bool_value = false;
    return &b->inline_bool_value;
  }
  // A second bool: both move into a new table, which the body keeps from now on.
  bool_id_table* table = make_bool_table(b);
  *table->insert(b->inline_bool_id) = b->inline_bool_value;
  b->inline_bool_id = no_id;
  b->bool_table = table;
  return table->insert(id);
}

bool_id_table* make_bool_table(message_body* b, const bool_id_table* from) {
  assert(!b->bool_table && "the body has its bool table already");
  b->bool_table = from ? ::new (b->bool_table_room) bool_id_table(*from) : ::new (b->bool_table_room) bool_id_table();
  return b->bool_table;
}

void remove_bool(message_body* b, unsigned int id) {
  if (b->inline_bool_id == id)
    b->inline_bool_id = no_id;
  else if (b->inline_bool_id == no_id && b->bool_table)
    b->bool_table->erase(id);
}

// ---- retained records ------------------------------------------------------

vector<unsigned char>* new_unparsed(unsigned int n) {
  void* block = checked_malloc(sizeof(vector<unsigned char>));
  return new (block) vector<unsigned char>(n);
}

void delete_unparsed(vector<unsigned char>* v) {
  v->~vector<unsigned char>();
  free_block(v);
}

// ---- the handle ------------------------------------------------------------

message& message::operator=(const message& other) {
  message_body* old = body;
  body = other.body;
  ++body->refcount;
  if (--old->refcount == 0) release_body(old);
  if (body->unshareable && body->refcount > 1) detach();
  return *this;
}

namespace {

// The deep copy's lists: each copied node goes to the head, so both lists
// come out reversed. The lists are built here and handed to the body whole,
// with the side index the body would have built on the way when they are
// long. `coming` is how many nodes the copy is still to make, these
// included, for the size of its first node block.

// Clears the copy's short array from entry `from` on (id 0, no node): the
// body's copy constructor leaves it to the list copy.
void clear_short_from(message_body* copy, unsigned int from) {
  for (unsigned int i = from; i < list_index_threshold; ++i) {
    copy->scalar_short_ids[i] = 0;
    copy->scalar_short_nodes[i] = 0;
  }
}

// A short list without a side index whose nodes all hold plain words (no
// node has a destructor, so none has a value to copy deeply): the commonest
// list. The old nodes come from the old body's short array, which holds
// them in list order from the tail, so that no step waits for the load of
// the node before; each copy is the node's id and word, in the copy's
// inline slots in turn, with the copy's short array filled beside.
void copy_plain_short_list(message_body* copy, const message_body* old) {
  static_assert(list_index_threshold <= body_node_slots, "a short list fits the inline slots");
  const unsigned int count = old->scalar_count;
  assert(count <= list_index_threshold && "a list without an index is short");
  scalar_node* scalars = 0;
#if defined(__SSE2__) && defined(__x86_64__)
  // A full array: the copy's ids are the old ones reversed (two shuffles of
  // four), and its nodes, one after another in its inline slots, go into
  // its short array two at a time.
  if (count == list_index_threshold) {
    const __m128i* old_ids = reinterpret_cast<const __m128i*>(old->scalar_short_ids);
    __m128i* ids = reinterpret_cast<__m128i*>(copy->scalar_short_ids);
    _mm_storeu_si128(ids, _mm_shuffle_epi32(_mm_loadu_si128(old_ids + 1), _MM_SHUFFLE(0, 1, 2, 3)));
    _mm_storeu_si128(ids + 1, _mm_shuffle_epi32(_mm_loadu_si128(old_ids), _MM_SHUFFLE(0, 1, 2, 3)));
    node_slot* const slots = copy->inline_slots;
    for (unsigned int made = 0; made < list_index_threshold; ++made) {
      const unsigned int i = list_index_threshold - 1 - made;
      const scalar_node* n = old->scalar_short_nodes[i];
      assert(n->id == old->scalar_short_ids[i] && holds_plain_value(*n) && "a plain node beside its id");
      assert((made == 0 ? old->scalars : old->scalar_short_nodes[i + 1]->next) == n &&
             "the short array follows the list");
      scalars = ::new (slots + made) scalar_node(old->scalar_short_ids[i], scalars, n->u64);
    }
    static_assert(sizeof(node_slot) % 8 == 0, "slots keep pointers aligned");
    const long long slot_size = static_cast<long long>(sizeof(node_slot));
    const __m128i step = _mm_set1_epi64x(2 * slot_size);
    __m128i pair = _mm_add_epi64(_mm_set1_epi64x(reinterpret_cast<long long>(slots)), _mm_set_epi64x(slot_size, 0));
    __m128i* nodes = reinterpret_cast<__m128i*>(copy->scalar_short_nodes);
    for (unsigned int k = 0; k < list_index_threshold / 2; ++k, pair = _mm_add_epi64(pair, step))
      _mm_storeu_si128(nodes + k, pair);
    copy->scalars = scalars;
    copy->scalar_count = count;
    copy->fresh += count;
    copy->fresh_left -= count;
    return;
  }
#endif
  for (unsigned int i = count, made = 0; i-- > 0; ++made) {
    const scalar_node* n = old->scalar_short_nodes[i];
    const unsigned int id = old->scalar_short_ids[i];
    assert(n->id == id && holds_plain_value(*n) && "a plain node beside its id");
    assert((i + 1 == count ? old->scalars : old->scalar_short_nodes[i + 1]->next) == n &&
           "the short array follows the list");
    scalar_node* node = ::new (copy->inline_slots + made) scalar_node(id, scalars, n->u64);
    scalars = node;
    copy->scalar_short_ids[made] = id;
    copy->scalar_short_nodes[made] = node;
  }
  clear_short_from(copy, count);
  copy->scalars = scalars;
  copy->scalar_count = count;
  copy->fresh += count;
  copy->fresh_left -= count;
}

// Any other scalars list.
void copy_scalars(message_body* copy, const message_body* old, unsigned int coming) {
  auto copy_node = [](void* slot, const scalar_node* n) {
    return holds_plain_value(*n) ? ::new (slot) scalar_node(n->id, n->u64) : ::new (slot) scalar_node(n->id, *n);
  };
  scalar_node* scalars = 0;
  unsigned int scalar_count = 0;
  if (old->scalar_count <= list_index_threshold) {
    // A list that gets no side index: its nodes take the copy's first
    // inline slots in turn (no block is needed), and its short id array is
    // filled as they are made.
    for (const scalar_node* n = old->scalars; n; n = n->next) {
      scalar_node* node = copy_node(copy->inline_slots + scalar_count, n);
      node->next = scalars;
      scalars = node;
      copy->scalar_short_ids[scalar_count] = n->id;
      copy->scalar_short_nodes[scalar_count] = node;
      ++scalar_count;
    }
    clear_short_from(copy, scalar_count);
    copy->fresh += scalar_count;
    copy->fresh_left -= scalar_count;
  } else {
    clear_short_from(copy, 0);
    slot_run slots(copy);
    for (const scalar_node* n = old->scalars; n; n = n->next) {
      scalar_node* node = copy_node(slots.take(coming--), n);
      node->next = scalars;
      scalars = node;
      ++scalar_count;
    }
    slots.done();
  }
  adopt_list(copy->scalars, copy->scalar_count, copy->scalar_index, copy->scalar_index_room, scalars,
             scalar_count);
}

void copy_arrays(message_body* copy, const message_body* old) {
  unsigned int coming = old->array_count;
  slot_run slots(copy);
  array_node* arrays = 0;
  unsigned int array_count = 0;
  for (const array_node* n = old->arrays; n; n = n->next) {
    array_node* node = ::new (slots.take(coming--)) array_node(n->id, *n);
    node->next = arrays;
    arrays = node;
    ++array_count;
  }
  slots.done();
  adopt_list(copy->arrays, copy->array_count, copy->array_index, copy->array_index_room, arrays, array_count);
}

}  // namespace

void message::detach() {
  assert(body->refcount > 1 && "detach runs on a shared body");
  if (body == &empty_body) {
    leave_empty_body();
    return;
  }
  message_body* old = body;
  --old->refcount;
  message_body* copy = new message_body(old);
  body = copy;
  if (!old->scalar_index && !old->scalar_destructors)
    copy_plain_short_list(copy, old);
  else
    copy_scalars(copy, old, old->scalar_count + old->array_count);
  if (old->arrays) copy_arrays(copy, old);
  if (old->unparsed) {
    copy->unparsed = new_unparsed(0);
    *copy->unparsed = *old->unparsed;
  }
  // The copy is not marked, whatever the old body was.
}

}  // namespace zm
