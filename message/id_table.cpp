// zm::id_table: the out-of-line operations, instantiated for the two value
// widths the message body uses.
#include "message/id_table.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

namespace zm {

namespace {

template <class V>
id_entry<V>* new_entries(unsigned int capacity) {
  id_entry<V>* entries = static_cast<id_entry<V>*>(malloc(capacity * sizeof(id_entry<V>)));
  for (unsigned int i = 0; i < capacity; ++i) {
    entries[i].key = id_table<V>::empty_key;
    entries[i].value = V();
  }
  return entries;
}

}  // namespace

template <class V>
id_table<V>::id_table()
    : entries(new_entries<V>(initial_capacity)), capacity(initial_capacity), used(0) {}

template <class V>
id_table<V>::id_table(const id_table& other)
    : entries(static_cast<id_entry<V>*>(malloc(other.capacity * sizeof(id_entry<V>)))),
      capacity(other.capacity),
      used(other.used) {
  memcpy(entries, other.entries, capacity * sizeof(id_entry<V>));
}

template <class V>
id_table<V>& id_table<V>::operator=(const id_table& other) {
  if (this == &other) return *this;
  free(entries);
  capacity = other.capacity;
  used = other.used;
  entries = static_cast<id_entry<V>*>(malloc(capacity * sizeof(id_entry<V>)));
  memcpy(entries, other.entries, capacity * sizeof(id_entry<V>));
  return *this;
}

template <class V>
id_table<V>::~id_table() {
  free(entries);
}

template <class V>
V* id_table<V>::insert(unsigned int key) {
  assert(is_live(key) && "an id table key must be a field id");
  if (used + 1 > capacity / 2 + capacity / 16) grow();

  // The same walk as probe(), remembering the first marker passed so that
  // the key reuses it.
  unsigned int start = key % capacity;
  unsigned int slot = start;
  unsigned int reuse = capacity;
  do {
    unsigned int k = entries[slot].key;
    if (k == key) return &entries[slot].value;
    if (k == empty_key) break;
    if (k == deleted_key && reuse == capacity) reuse = slot;
    if (++slot == capacity) slot = 0;
  } while (slot != start);

  if (reuse == capacity) reuse = slot;
  // The growth rule keeps slots that are not live, so a full circle without
  // an empty slot has passed a marker.
  assert(!is_live(entries[reuse].key) && "id table has no free slot");
  entries[reuse].key = key;
  entries[reuse].value = V();
  ++used;
  return &entries[reuse].value;
}

template <class V>
void id_table<V>::erase(unsigned int key) {
  unsigned int slot = probe(key);
  if (slot == capacity) return;
  entries[slot].key = deleted_key;
  --used;
}

template <class V>
unsigned int id_table<V>::next(unsigned int slot) const {
  for (++slot; slot < capacity; ++slot) {
    if (is_live(entries[slot].key)) return slot;
  }
  return capacity;
}

template <class V>
void id_table<V>::grow() {
  id_entry<V>* old_entries = entries;
  unsigned int old_capacity = capacity;
  capacity = old_capacity * 2;
  entries = new_entries<V>(capacity);
  used = 0;
  for (unsigned int i = 0; i < old_capacity; ++i) {
    if (is_live(old_entries[i].key)) *insert(old_entries[i].key) = old_entries[i].value;
  }
  free(old_entries);
}

template <class V>
void id_table<V>::merge_from(const id_table& other) {
  if (this == &other) return;
  for (unsigned int i = other.next(0xFFFFFFFFu); i < other.capacity; i = other.next(i)) {
    *insert(other.entries[i].key) = other.entries[i].value;
  }
}

template <class V>
bool id_table<V>::contains(const id_table& other) const {
  for (unsigned int i = other.next(0xFFFFFFFFu); i < other.capacity; i = other.next(i)) {
    const V* mine = find(other.entries[i].key);
    if (!mine || *mine != other.entries[i].value) return false;
  }
  return true;
}

template <class V>
void* id_table<V>::operator new(size_t size) {
  return malloc(size);
}

template <class V>
void id_table<V>::operator delete(void* block) {
  free(block);
}

template class id_table<unsigned int>;
template class id_table<bool>;

}  // namespace zm
