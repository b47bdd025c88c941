// zm::message_body: the counted, shared body behind every zm::message.
// Internal to the message library; message.h includes it for its inline
// reads, and the library's code reaches a handle's body through
// message_access.h.
//
// Where the fields live:
//   bools        the inline slot (inline_bool_id / inline_bool_value) while the
//                body holds at most one bool, else bool_table
//   u32          u32_table, always there (its first 11 slots inside the body)
//   u64, string, message, raw   the scalars list, one scalar_node per field
//   every array kind            the arrays list, one array_node per field
//
// Bool storage is in one of three states:
//   none    inline_bool_id == no_id, bool_table null
//   inline  inline_bool_id is the one bool's id, bool_table null
//   table   inline_bool_id == no_id, bool_table set (possibly with no live key)
// A body in the table state stays in it.
//
// Lists: each id at most once per list; a new node always goes to the head,
// so a list runs from the newest field to the oldest. Code that lists the
// fields (the flat writer, the dump, the JSON tools) takes them through the
// walk of message/fields.h, which visits the bools, the u32 table's slots
// and then both lists from their heads, reaching each node's value through
// its kind (message/kinds.h).
// Only the functions below link and unlink nodes: they keep a side index from
// id to node exact, so that lookups in long lists cost O(1) expected while
// lookup results and list order stay those of the plain list walk.
#ifndef ARLAN_MESSAGE_BODY_H
#define ARLAN_MESSAGE_BODY_H

#include <assert.h>
#include <new>
#include <stddef.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "message/id_table.h"
#include "message/ids.h"
#include "message/kind_table.h"
#include "message/message_bytes.h"
#include "message/node_index.h"
#include "support/string.h"
#include "support/vector.h"

namespace zm {

// A field of a kind kept in the scalars list (u64, string, message, raw). The
// value member in use is the one that the row of id's kind names in the kind
// table (kind_table.h); a message field holds its flat encoding.
struct scalar_node {
  unsigned int id;
  // While the list has a side index: the id of the node before this one
  // (the next newer), 0 for the head, so that unlinking finds it through the
  // index instead of walking the list. Not kept while the list is short.
  // It fills the padding before next on 64-bit builds.
  unsigned int prev_id;
  scalar_node* next;
  union {
#define ZM_SCALAR_MEMBER(type, member) type member;
    ZM_SCALAR_MEMBERS(ZM_SCALAR_MEMBER)
#undef ZM_SCALAR_MEMBER
  };

  // Makes a node with id and a zero or empty value of its kind.
  explicit scalar_node(unsigned int node_id);
  // Makes a node with id and a deep copy of other's value.
  scalar_node(unsigned int node_id, const scalar_node& other);
  // Makes a node with id holding a plain word: a u64 value, or the zero of
  // an id of no scalar kind (see holds_plain_value in kinds.h).
  scalar_node(unsigned int node_id, unsigned long long word);
  // The same, linked before next_node: a deep copy's node of a list of
  // plain words.
  scalar_node(unsigned int node_id, scalar_node* next_node, const unsigned long long& word);
  // Makes a string node with id holding the n bytes at s, in the block an
  // empty string would have once assigned them.
  scalar_node(unsigned int node_id, const char* s, unsigned int n);
  ~scalar_node();

  scalar_node(const scalar_node&) = delete;
  scalar_node& operator=(const scalar_node&) = delete;
};

// An array field. The vector in use is the one that the row of id's kind
// names in the kind table (kind_table.h).
struct array_node {
  unsigned int id;
  unsigned int prev_id;  // as in scalar_node
  array_node* next;
  union {
#define ZM_ARRAY_MEMBER(kind, tag_bits, text, type, member) type member;
    ZM_ARRAY_KINDS(ZM_ARRAY_MEMBER)
#undef ZM_ARRAY_MEMBER
  };

  // Makes a node with id and an empty vector of its kind.
  explicit array_node(unsigned int node_id);
  // Makes a node with id and a copy of other's vector with its elements.
  array_node(unsigned int node_id, const array_node& other);
  ~array_node();

  array_node(const array_node&) = delete;
  array_node& operator=(const array_node&) = delete;
};

// Room for one node of either list. A body carves its nodes out of slots it
// owns (a few inside the body itself, then blocks it takes as it needs
// them) instead of taking a block per node; a removed node's slot is kept for
// the body's next node, and the blocks go with the body. Nodes never leave
// the body, so nothing outside sees where they live.
union node_slot {
  node_slot* next_free;  // while the slot is unused
  alignas(scalar_node) alignas(array_node) unsigned char
      room[sizeof(scalar_node) > sizeof(array_node) ? sizeof(scalar_node) : sizeof(array_node)];
};

// Node slots inside every body: enough for the list fields of a small
// message, and for eight u64 or string fields beside any number of u32s and
// bools, so that such a message and its copies take no node block. They keep
// the body well under 1 KiB, within the C library's fast path for small
// blocks.
const unsigned int body_node_slots = 8;

// Lists longer than this get a side index.
const unsigned int list_index_threshold = 8;

struct message_body {
  bool_id_table* bool_table = 0;       // owned; the bools in the table state, else null
  u32_id_table u32_table;              // the u32 fields
  scalar_node* scalars = 0;            // u64, string, message and raw fields, newest first
  array_node* arrays = 0;              // array fields, newest first
  unsigned int inline_bool_id = no_id; // the one inline bool, or no_id
  bool inline_bool_value = false;
  vector<unsigned char>* unparsed = 0; // owned; records kept undecoded, or null
  int refcount = 1;                    // handles on the body (empty_body counts itself too)
  unsigned char unshareable = 0;       // 1 once a mutable reference was handed out
  // 1 once a scalar node whose value needs its destructor (string, message,
  // raw) was linked; while 0, destroying the body skips the scalars list.
  unsigned char scalar_destructors = 0;

  // Bookkeeping for lookups; changed only by the list functions below.
  unsigned int scalar_count = 0;
  unsigned int array_count = 0;
  node_index<scalar_node>* scalar_index = 0;  // null while the list is short
  node_index<array_node>* array_index = 0;
  // While scalar_index is null: the ids of the scalars list's nodes in the
  // first scalar_count entries, in list order from the tail (the head is
  // entry scalar_count - 1), and beside each id its node; the other entries
  // hold id 0 and a null node, so that even a lookup of id 0 finds nothing.
  // A lookup compares the key with all of them at once instead of walking
  // the list (see short_find); a deep copy takes the nodes from here in
  // list order without walking the list.
  unsigned int scalar_short_ids[list_index_threshold];
  scalar_node* scalar_short_nodes[list_index_threshold];

  // Where the nodes of both lists live (see node_slot).
  node_slot* free_slots = 0;            // slots of removed nodes, taken first
  node_slot* fresh = inline_slots;      // the never used slots of the newest block...
  unsigned int fresh_left = body_node_slots;  // ...and how many there are
  unsigned int block_slots = 0;         // slot count of the newest block taken, 0 for none
  node_slot* blocks = 0;                // blocks taken, chained through their first slot
  node_slot inline_slots[body_node_slots];

  // Where bool_table, scalar_index and array_index are built once the body
  // needs them (see make_bool_table and the list functions), so that none
  // takes a block of its own; only what they hold is on the heap.
  alignas(bool_id_table) unsigned char bool_table_room[sizeof(bool_id_table)];
  alignas(node_index<scalar_node>) unsigned char scalar_index_room[sizeof(node_index<scalar_node>)];
  alignas(node_index<array_node>) unsigned char array_index_room[sizeof(node_index<array_node>)];

  // A fresh body: no bools, an 11-slot u32 table, empty lists, no retained
  // records, refcount 1, not marked. Inline, so that making a body is its
  // block and the stores above.
  message_body() : scalar_short_ids(), scalar_short_nodes() {}
  // The first step of a deep copy of old: its bools and its u32 table, slot
  // for slot (without making an 11-slot table to replace), and whether its
  // scalar nodes need destructors; empty lists, no retained records,
  // refcount 1, not marked. The short id array is left to the list copy,
  // which fills every entry.
  explicit message_body(const message_body* old);
  // Frees everything the body owns (release without freeing the body).
  ~message_body();

  static void* operator new(size_t size);
  static void operator delete(void* block);

  message_body(const message_body&) = delete;
  message_body& operator=(const message_body&) = delete;
};

// The body every empty message shares. Built after the console streams; its
// own reference keeps its refcount above 0, and it is never written.
extern message_body empty_body;

// A fresh body on the heap.
inline message_body* new_body() { return new message_body(); }
// Destroys a body and frees its block, in one call.
void destroy_body(message_body* b);
// Frees a body whose refcount reached 0.
inline void release_body(message_body* b) {
  if (b != &empty_body) destroy_body(b);
}

// List lookups: the node with the id, or null. Inline, since every field
// read starts with one: a walk from the head while the list is short, the
// side index once it is long.
template <class Node>
inline Node* walk_find(Node* head, unsigned int id) {
  for (Node* n = head; n; n = n->next) {
    count_lookup_step();
    if (n->id == id) return n;
  }
  return 0;
}

// The node with the id in a scalars list without a side index, from the
// body's short id array: one comparison of the id with every entry, with no
// branch per node and no load from any node but the one found. A free entry
// holds id 0 and a null node.
inline scalar_node* short_find(const message_body* b, unsigned int id) {
  count_lookup_step();
  static_assert(list_index_threshold == 8, "the short array is compared as two groups of four");
  const unsigned int* ids = b->scalar_short_ids;
#if defined(__SSE2__)
  const __m128i key = _mm_set1_epi32(static_cast<int>(id));
  const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids)), key);
  const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ids + 4)), key);
  // Two mask bits an entry.
  const unsigned int hits = static_cast<unsigned int>(_mm_movemask_epi8(_mm_packs_epi32(low, high)));
  return hits ? b->scalar_short_nodes[static_cast<unsigned int>(__builtin_ctz(hits)) / 2] : 0;
#else
  for (unsigned int i = 0; i < list_index_threshold; ++i)
    if (ids[i] == id) return b->scalar_short_nodes[i];
  return 0;
#endif
}

inline scalar_node* find_scalar(const message_body* b, unsigned int id) {
  return b->scalar_index ? b->scalar_index->find(id) : short_find(b, id);
}

inline array_node* find_array(const message_body* b, unsigned int id) {
  return b->array_index ? b->array_index->find(id) : walk_find(b->arrays, id);
}
// Link a new node with an empty value at the head; the id must be absent.
scalar_node* add_scalar(message_body* b, unsigned int id);
array_node* add_array(message_body* b, unsigned int id);
// The same for the flat reader, which has looked the id up first: `slot` is
// where the list's side index, when it has one, would put the id (from
// probe; ignored without an index), so that linking takes no second probe,
// and `coming` is the most nodes the reader can still make, this one
// included, which sizes the body's first node block (as a deep copy sizes
// it by the nodes it copies).
scalar_node* add_scalar(message_body* b, unsigned int id, unsigned int slot, unsigned int coming);
scalar_node* add_string(message_body* b, unsigned int id, const char* s, unsigned int n, unsigned int slot,
                        unsigned int coming);
array_node* add_array(message_body* b, unsigned int id, unsigned int slot, unsigned int coming);
// The same with a string value holding the n bytes at s, in the block that an
// empty string assigned those bytes would have (one allocation, not two).
scalar_node* add_string(message_body* b, unsigned int id, const char* s, unsigned int n);
// Unlink and free the node with the id, if there is one.
void remove_scalar(message_body* b, unsigned int id);
void remove_array(message_body* b, unsigned int id);

// Puts the body into the table state with a fresh 11-slot table (a copy of
// `from` when given), built in the body's own room; bool_table must be null.
bool_id_table* make_bool_table(message_body* b, const bool_id_table* from = 0);

// Bools. The value of bool id, or null when absent.
inline const bool* find_bool(const message_body* b, unsigned int id) {
  if (b->inline_bool_id == id) return &b->inline_bool_value;
  if (b->inline_bool_id == no_id && b->bool_table) return b->bool_table->find(id);
  return 0;
}
// The slot of bool id, created with false when absent; may move an inline
// bool into a new table.
bool* bool_slot(message_body* b, unsigned int id);
// Stores v as bool id. The first bool of a body, or the inline one again,
// goes into the inline slot here, inline, as bool_slot would put it; a
// second bool (the move into a table) and every bool in a table go through
// bool_slot.
inline void store_bool(message_body* b, unsigned int id, bool v) {
  if (b->inline_bool_id == id || (b->inline_bool_id == no_id && !b->bool_table)) {
    b->inline_bool_id = id;
    b->inline_bool_value = v;
    return;
  }
  *bool_slot(b, id) = v;
}
// Removes bool id when present.
void remove_bool(message_body* b, unsigned int id);
// 1 for an inline bool, the table's used in the table state, else 0.
inline unsigned int bool_count(const message_body* b) {
  if (b->inline_bool_id != no_id) return 1;
  return b->bool_table ? b->bool_table->used : 0;
}

// The retained-records vector: made with n zero bytes, and destroyed.
vector<unsigned char>* new_unparsed(unsigned int n);
void delete_unparsed(vector<unsigned char>* v);

// What value and get without a default give for an absent field.
extern const unsigned long long absent_u64;
extern const string absent_string;
extern const vector<unsigned char> absent_bytes;
// absent_bools, absent_u32s, ...: one empty vector an array kind.
#define ZM_ABSENT_ARRAY(kind, tag_bits, text, type, member) extern const type absent_##member;
ZM_ARRAY_KINDS(ZM_ABSENT_ARRAY)
#undef ZM_ABSENT_ARRAY

}  // namespace zm

#endif  // ARLAN_MESSAGE_BODY_H
