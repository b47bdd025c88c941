// zm::node_index: the side index of a long field list, an open-addressing
// set of a list's nodes keyed by their ids. A message body gives each of its
// two lists one once the list grows past a few nodes (body.h); beside it,
// id_table.h is the other probing table, the one that holds the bools and
// u32s. Internal to the message library.
#ifndef ARLAN_MESSAGE_NODE_INDEX_H
#define ARLAN_MESSAGE_NODE_INDEX_H

#include <assert.h>

namespace zm {

#ifndef NDEBUG
// Lookup work on the field lists since the process started: every node a
// plain list walk visits plus every slot an index probe looks at. Debug
// builds only (release builds carry no counter); tests compare it across
// input sizes to show that a lookup costs the same however long the list.
extern unsigned long long list_lookup_steps;
#endif

// One node visited by a list walk, or one index slot looked at by a probe.
inline void count_lookup_step() {
#ifndef NDEBUG
  ++list_lookup_steps;
#endif
}

struct tabulation;

// The side index of a long list: an open-addressing set of nodes keyed by
// the nodes' ids (linear probing, deletion by backward shift, so it never
// holds markers). Each id is in a list at most once, so the index finds
// exactly the node the list walk would find. Node is a list node of
// body.h: its id, next (the list's link) and prev_id.
//
// One block holds the slots' ids and, after them, their nodes, so that a
// probe compares ids from a dense array without a load from any node. A
// free slot holds id 0, which no list node has: every kind of node carries
// its kind's tag in its id.
//
// Hash: a fixed multiplicative one, which spreads the ids of ordinary
// messages well and costs one multiply. The ids come from the input,
// though, and ids chosen to share the top bits of their products would
// make one long run of slots that every probe walks. So a node placed in a
// run of more than long_probe taken slots switches the index, for good, to
// simple tabulation with tables of its own (tabulation.h), which input
// cannot aim at. The run, not only how far the node landed past its home:
// ids with consecutive homes each land on their own home and still build
// one run, which a lookup of an absent id homed in it walks to its end.
// Until the switch every placement took at most long_probe steps, and so
// does every lookup, present or absent, that starts in a run the last
// placement into it left (the backward shift only shortens runs).
template <class Node>
struct node_index {
  unsigned int* ids;   // slot count ids, 0 for a free slot; the block
  Node** nodes;        // slot count nodes, in the same block after the ids
  unsigned int mask;   // slot count - 1; the slot count is a power of two
  unsigned int size;   // nodes held

  // A placement this far past its home switches the hash (see above).
  static const unsigned int long_probe = 64;

  node_index();
  ~node_index();
  inline Node* find(unsigned int id) const;
  // The slot holding id, or else the free slot where add would put it: a
  // lookup whose slot, when the id is absent, takes the node through put.
  inline unsigned int probe(unsigned int id) const;
  // Whether add can place one more node without growing first.
  bool has_room() const { return (size + 1) * 2 <= mask + 1; }
  // Puts node into `slot`, the free slot probe gave for its id, with room
  // for it and no change to the index since: what add would do.
  void put(unsigned int slot, Node* node) {
    assert(ids[slot] == 0 && has_room() && "put into a free slot of an index with room");
    ids[slot] = node->id;
    nodes[slot] = node;
    ++size;
    link_prev(node);
    if (!hash_ && __builtin_expect(long_run(slot), 0)) harden();
  }
  // Keeps prev_id exact for node, just linked at the head of the list (put
  // does it; add, which also places nodes that are not the head, leaves it
  // to its caller).
  static void link_prev(Node* node) {
    node->prev_id = 0;
    if (node->next) node->next->prev_id = node->id;
  }
  void add(Node* node);       // node's id must not be held yet
  // add of every node of the list from head, count of them, into an index
  // that holds none yet and has room for all.
  void add_fresh(Node* head, unsigned int count);
  void remove(unsigned int id);

  node_index(const node_index&) = delete;
  node_index& operator=(const node_index&) = delete;

 private:
  unsigned int home(unsigned int id) const { return hash_ ? tabulated_home(id) : home_at(id, shift); }
  static unsigned int home_at(unsigned int id, unsigned int s) { return (id * 0x9E3779B1u) >> s; }
  unsigned int tabulated_home(unsigned int id) const;
  // Puts node in the first free slot from `from`; gives how far past it.
  static unsigned int place(unsigned int* slot_ids, Node** slot_nodes, unsigned int slot_mask, unsigned int from,
                            Node* node);
  void allocate(unsigned int slot_count);
  void rehash(unsigned int slot_count);
  // Switches to the tabulation hash (a no-op once switched).
  void harden();
  // Whether the run of taken slots around `slot` is longer than long_probe.
  bool long_run(unsigned int slot) const {
    unsigned int run = 1;
    for (unsigned int i = (slot - 1) & mask; ids[i] && run <= long_probe; i = (i - 1) & mask) ++run;
    for (unsigned int i = (slot + 1) & mask; ids[i] && run <= long_probe; i = (i + 1) & mask) ++run;
    return run > long_probe;
  }
  unsigned int shift;  // 32 - log2(slot count)
  tabulation* hash_;   // owned; null while the multiplicative hash serves
};

template <class Node>
inline Node* node_index<Node>::find(unsigned int id) const {
  for (unsigned int i = home(id);; i = (i + 1) & mask) {
    count_lookup_step();
    const unsigned int held = ids[i];
    if (held == id) return nodes[i];
    if (held == 0) return 0;
  }
}

template <class Node>
inline unsigned int node_index<Node>::probe(unsigned int id) const {
  for (unsigned int i = home(id);; i = (i + 1) & mask) {
    count_lookup_step();
    const unsigned int held = ids[i];
    if (held == id || held == 0) return i;
  }
}

}  // namespace zm

#endif  // ARLAN_MESSAGE_NODE_INDEX_H
