// zm::node_index (node_index.h): the side index of a long field list.
#include "message/node_index.h"

#include <stdlib.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The node types the index is instantiated for.
#include "message/body.h"
#include "message/tabulation.h"
#include "support/memory.h"

namespace zm {

#ifndef NDEBUG
unsigned long long list_lookup_steps = 0;
#endif

namespace {
// Slot count of a new index: room, at most half full, for four times the
// list that just passed the threshold. A list that is built past the
// threshold mostly goes on growing; with 32 slots, one of 17 to 32 nodes
// paid a second zeroed block and the rehash into it, which cost more than
// zeroing 64 slots at once (768 bytes, still one small block).
const unsigned int initial_index_slots = 64;
const unsigned int initial_index_shift = 26;  // 32 - log2(64)
}  // namespace

template <class Node>
node_index<Node>::node_index() : size(0), shift(initial_index_shift), hash_(0) {
  allocate(initial_index_slots);
}

template <class Node>
node_index<Node>::~node_index() {
  free_block(ids);
  free_block(hash_);
}

template <class Node>
unsigned int node_index<Node>::tabulated_home(unsigned int id) const {
  return (*hash_)(id) >> shift;
}

template <class Node>
void node_index<Node>::harden() {
  if (hash_) return;
  hash_ = static_cast<tabulation*>(checked_malloc(sizeof(tabulation)));
  hash_->draw(ids, size);
  rehash(mask + 1);
}

// A block for slot_count ids and nodes, its ids zeroed; the slot count is a
// power of two of at least 64, so the nodes after the ids are aligned. A node
// is read only where its slot's id is set, so the nodes are left as they
// are: zeroing only the ids, in a block from malloc, costs less than calloc,
// which takes no recently freed block and zeroes all of it.
template <class Node>
void node_index<Node>::allocate(unsigned int slot_count) {
  void* block = checked_malloc(slot_count * (sizeof(unsigned int) + sizeof(Node*)));
#if defined(__SSE2__)
  // Four 16-byte stores a step (the ids are a multiple of 256 bytes): for a
  // block this small they cost less than the string store a memset of a
  // known size compiles to, whose start-up alone takes longer.
  static_assert(initial_index_slots * sizeof(unsigned int) % 64 == 0, "the ids fill whole steps");
  const __m128i zero = _mm_setzero_si128();
  __m128i* const to = static_cast<__m128i*>(block);
  for (unsigned int i = 0; i < slot_count * sizeof(unsigned int) / 16; i += 4) {
    _mm_storeu_si128(to + i, zero);
    _mm_storeu_si128(to + i + 1, zero);
    _mm_storeu_si128(to + i + 2, zero);
    _mm_storeu_si128(to + i + 3, zero);
  }
#else
  memset(block, 0, slot_count * sizeof(unsigned int));
#endif
  ids = static_cast<unsigned int*>(block);
  nodes = reinterpret_cast<Node**>(ids + slot_count);
  mask = slot_count - 1;
}

template <class Node>
void node_index<Node>::add(Node* node) {
  assert(node->id != 0 && "id 0 marks a free slot");
  // Kept at most half full, so probes stay short and always end at a free slot.
  if ((size + 1) * 2 > mask + 1) rehash((mask + 1) * 2);
  const unsigned int from = home(node->id);
  const unsigned int past = place(ids, nodes, mask, from, node);
  ++size;
  if (!hash_ && __builtin_expect(long_run((from + past) & mask), 0)) harden();
}

// Puts node in the first free slot from `from` (its home), on a block and
// shape given as values: add and add_fresh share it.
template <class Node>
inline unsigned int node_index<Node>::place(unsigned int* slot_ids, Node** slot_nodes, unsigned int slot_mask,
                                            unsigned int from, Node* node) {
  unsigned int i = from;
  count_lookup_step();
  while (slot_ids[i]) {
    assert(slot_ids[i] != node->id && "a list holds each id once");
    i = (i + 1) & slot_mask;
    count_lookup_step();
  }
  slot_ids[i] = node->id;
  slot_nodes[i] = node;
  return (i - from) & slot_mask;
}

// The index's block and shape are kept in locals through the loop: stored
// through the index, each node's slot would make the next step load them
// again (the stores may alias them), and the count's increment in memory
// would make each growth check wait for it.
template <class Node>
void node_index<Node>::add_fresh(Node* head, unsigned int count) {
  assert(size == 0 && count * 2 <= mask + 1 && !hash_ && "a fresh index with room for the list");
  unsigned int* const slot_ids = ids;
  Node** const slot_nodes = nodes;
  const unsigned int slot_mask = mask;
  const unsigned int slot_shift = shift;
  // A list just past the threshold: its few nodes cannot run long.
  unsigned int prev = 0;
  for (Node* n = head; n; n = n->next) {
    assert(n->id != 0 && "id 0 marks a free slot");
    place(slot_ids, slot_nodes, slot_mask, home_at(n->id, slot_shift), n);
    n->prev_id = prev;
    prev = n->id;
  }
  size = count;
}

template <class Node>
void node_index<Node>::remove(unsigned int id) {
  unsigned int i = home(id);
  count_lookup_step();
  while (ids[i] && ids[i] != id) {
    i = (i + 1) & mask;
    count_lookup_step();
  }
  if (!ids[i]) return;
  // Backward shift: pull later members of the probe run into the hole when
  // their home does not lie cyclically within (hole, their slot].
  unsigned int hole = i;
  for (unsigned int j = (hole + 1) & mask; ids[j]; j = (j + 1) & mask) {
    unsigned int h = home(ids[j]);
    bool stays = hole <= j ? (hole < h && h <= j) : (hole < h || h <= j);
    if (!stays) {
      ids[hole] = ids[j];
      nodes[hole] = nodes[j];
      hole = j;
    }
  }
  ids[hole] = 0;
  nodes[hole] = 0;
  --size;
}

template <class Node>
void node_index<Node>::rehash(unsigned int slot_count) {
  unsigned int* old_ids = ids;
  Node** old_nodes = nodes;
  const unsigned int old_count = mask + 1;
  allocate(slot_count);
  shift = 32 - static_cast<unsigned int>(__builtin_ctz(slot_count));
  for (unsigned int i = 0; i < old_count; ++i) {
    if (!old_ids[i]) continue;
    unsigned int j = home(old_ids[i]);
    while (ids[j]) j = (j + 1) & mask;
    ids[j] = old_ids[i];
    nodes[j] = old_nodes[i];
  }
  free_block(old_ids);
}

template struct node_index<scalar_node>;
template struct node_index<array_node>;

}  // namespace zm
