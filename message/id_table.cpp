// zm::id_table: the out-of-line operations, instantiated for the two value
// widths the message body uses, and the side index of long-probing tables.
#include "message/id_table.h"

#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "message/tabulation.h"
#include "support/memory.h"

namespace zm {

#ifndef NDEBUG
unsigned long long id_table_probe_steps = 0;
#endif

// The side index: where each live key sits, and which slots are live.
//
// Hash: `mask + 1` (a power of two, at least 5/4 of the most keys the table
// may hold, so at most 4/5 full and small enough to stay in cache) pairs of key and slot, empty_key marking a free pair; linear
// probing from the top bits of the key's simple tabulation hash
// (tabulation.h, tables drawn per index), deletion by backward shift, so
// no markers.
//
// Live bitmap: level 0 has one bit per slot (1 = live); bit j of level
// n + 1 is 1 when word j of level n is all ones. The last level is one word.
// Bits past the end of a level are 1, so they never look free.
struct id_index {
  id_index(const id_index&) = delete;
  id_index& operator=(const id_index&) = delete;

  struct pair {
    unsigned int key;
    unsigned int slot;
  };

  static const unsigned int none = 0xFFFFFFFFu;
  static const unsigned int max_levels = 8;

  pair* pairs;
  unsigned int mask;
  unsigned int bits;  // log2(mask + 1)
  tabulation hash;
  unsigned int* words;                     // every level, level 0 first
  unsigned int level_at[max_levels];      // first word of each level
  unsigned int level_bits[max_levels];    // bits in use in each level
  unsigned int levels;

  explicit id_index(unsigned int capacity);
  ~id_index();

  unsigned int home(unsigned int key) const { return hash(key) >> (32 - bits); }
  // The slot of key, or none.
  unsigned int slot_of(unsigned int key) const;
  void add(unsigned int key, unsigned int slot);
  void remove(unsigned int key);

  void set_live(unsigned int slot);
  void clear_live(unsigned int slot);
  // The first slot at or after `from`, going round, that is not live.
  unsigned int first_free(unsigned int from) const;

  static void* operator new(size_t size) { return checked_malloc(size); }
  static void operator delete(void* block) { free_block(block); }

 private:
  unsigned int zero_from(unsigned int level, unsigned int pos) const;
};

namespace {

// splitmix64's finaliser: spreads the seed's few unknown bits over all 64.
unsigned long long mix64(unsigned long long x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

unsigned long long fresh_seed(const void* here) {
  unsigned long long seed = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(here));
#if defined(__i386__) || defined(__x86_64__)
  seed ^= __builtin_ia32_rdtsc() << 16;
#endif
  return seed;
}

inline unsigned int count_trailing_zeros(unsigned int w) { return static_cast<unsigned int>(__builtin_ctz(w)); }

// Marks n slots never used, with zero values.
template <class V>
void fill_empty(id_entry<V>* entries, unsigned int n) {
  for (unsigned int i = 0; i < n; ++i) {
    entries[i].key = id_table<V>::empty_key;
    entries[i].value = V();
  }
}

}  // namespace

void tabulation::draw(const void* here, unsigned long long salt) {
  unsigned long long seed = mix64(fresh_seed(here) ^ salt);
  for (unsigned int t = 0; t < 4; ++t)
    for (unsigned int i = 0; i < 256; i += 2) {
      const unsigned long long r = mix64(seed++);
      tables[t][i] = static_cast<unsigned int>(r);
      tables[t][i + 1] = static_cast<unsigned int>(r >> 32);
    }
}

id_index::id_index(unsigned int capacity) : levels(0) {
  // Pairs: a power of two at least 5/4 of the growth limit.
  const unsigned int most = slot_order::max_used(capacity) + 1;
  bits = 1;
  while ((1u << bits) < most + most / 4) ++bits;
  mask = (1u << bits) - 1;
  pairs = static_cast<pair*>(checked_malloc((mask + 1) * sizeof(pair)));
  for (unsigned int i = 0; i <= mask; ++i) pairs[i].key = 0xFFFFFFFFu;
  hash.draw(pairs, capacity);

  unsigned int total = 0;
  for (unsigned int n = capacity;; n = (n + 31) / 32) {
    assert(levels < max_levels && "a capacity fits eight levels of 32");
    level_at[levels] = total;
    level_bits[levels] = n;
    total += (n + 31) / 32;
    ++levels;
    if (n <= 32) break;
  }
  words = static_cast<unsigned int*>(checked_malloc(total * sizeof(unsigned int)));
  memset(words, 0, total * sizeof(unsigned int));
  for (unsigned int l = 0; l < levels; ++l) {
    const unsigned int tail = level_bits[l] % 32;
    if (tail) words[level_at[l] + level_bits[l] / 32] = ~0u << tail;
  }
}

id_index::~id_index() {
  free_block(pairs);
  free_block(words);
}

unsigned int id_index::slot_of(unsigned int key) const {
  unsigned int visited = 0;
  for (unsigned int i = home(key);; i = (i + 1) & mask) {
    ++visited;
    if (pairs[i].key == key) {
      count_probe_steps(visited);
      return pairs[i].slot;
    }
    if (pairs[i].key == 0xFFFFFFFFu) {
      count_probe_steps(visited);
      return none;
    }
  }
}

void id_index::add(unsigned int key, unsigned int slot) {
  unsigned int i = home(key);
  unsigned int visited = 1;
  while (pairs[i].key != 0xFFFFFFFFu) {
    i = (i + 1) & mask;
    ++visited;
  }
  count_probe_steps(visited);
  pairs[i].key = key;
  pairs[i].slot = slot;
}

void id_index::remove(unsigned int key) {
  unsigned int hole = home(key);
  unsigned int visited = 1;
  while (pairs[hole].key != key) {
    assert(pairs[hole].key != 0xFFFFFFFFu && "removed key is in the index");
    hole = (hole + 1) & mask;
    ++visited;
  }
  // Backward shift: a later pair of the run moves into the hole when its
  // home is not cyclically in (hole, its position].
  for (unsigned int j = (hole + 1) & mask; pairs[j].key != 0xFFFFFFFFu; j = (j + 1) & mask) {
    ++visited;
    const unsigned int h = home(pairs[j].key);
    if (((j - h) & mask) >= ((j - hole) & mask)) {
      pairs[hole] = pairs[j];
      hole = j;
    }
  }
  count_probe_steps(visited);
  pairs[hole].key = 0xFFFFFFFFu;
}

void id_index::set_live(unsigned int slot) {
  unsigned int pos = slot;
  for (unsigned int l = 0;; ++l) {
    count_probe_steps(1);
    unsigned int& w = words[level_at[l] + pos / 32];
    w |= 1u << (pos % 32);
    if (w != ~0u || l + 1 == levels) return;
    pos /= 32;
  }
}

void id_index::clear_live(unsigned int slot) {
  unsigned int pos = slot;
  for (unsigned int l = 0;; ++l) {
    count_probe_steps(1);
    unsigned int& w = words[level_at[l] + pos / 32];
    const bool was_full = w == ~0u;
    w &= ~(1u << (pos % 32));
    if (!was_full || l + 1 == levels) return;
    pos /= 32;
  }
}

// The first 0 bit of level `level` at or after pos, or none.
unsigned int id_index::zero_from(unsigned int level, unsigned int pos) const {
  if (pos >= level_bits[level]) return none;
  count_probe_steps(1);
  const unsigned int* w = words + level_at[level];
  const unsigned int free_bits = ~w[pos / 32] & (~0u << (pos % 32));
  if (free_bits) return pos / 32 * 32 + count_trailing_zeros(free_bits);
  if (level + 1 == levels) return none;
  // The next word of this level that is not full, from the level above.
  const unsigned int word = zero_from(level + 1, pos / 32 + 1);
  if (word == none) return none;
  count_probe_steps(1);
  return word * 32 + count_trailing_zeros(~w[word]);
}

unsigned int id_index::first_free(unsigned int from) const {
  const unsigned int slot = zero_from(0, from);
  return slot != none ? slot : zero_from(0, 0);
}

template <class V>
id_table<V>& id_table<V>::operator=(const id_table& other) {
  if (this == &other) return *this;
  release(entries);
  delete index;
  index = 0;
  capacity = other.capacity;
  used = other.used;
  entries = slots_for(capacity);
  memcpy(entries, other.entries, capacity * sizeof(id_entry<V>));
  return *this;
}

template <class V>
void id_table<V>::drop_index() {
  delete index;
}

template <class V>
V* id_table<V>::place(unsigned int key, unsigned int slot) {
  check_placement(key, slot);
  entries[slot].key = key;
  entries[slot].value = V();
  ++used;
  if (index) {
    index->add(key, slot);
    index->set_live(slot);
  }
  return &entries[slot].value;
}

template <class V>
template <bool FindMarker>
typename id_table<V>::probe_end id_table<V>::plain_probe(unsigned int key) const {
  probe_end end;
  end.slot = home_slot(key, capacity);
  end.reuse = capacity;
  end.outcome = probe_end::found;
  unsigned int budget = capacity < long_probe ? capacity : long_probe;
  unsigned int visited = 0;
  do {
    ++visited;
    const unsigned int k = entries[end.slot].key;
    if (k == key) break;
    if (k == empty_key) {
      end.outcome = probe_end::never_used;
      break;
    }
    if (FindMarker && k == deleted_key && end.reuse == capacity) end.reuse = end.slot;
    if (++end.slot == capacity) end.slot = 0;
    if (--budget == 0) end.outcome = probe_end::out_of_budget;
  } while (budget != 0);
  count_probe_steps(visited);
  return end;
}

template <class V>
V* id_table<V>::insert_probe(unsigned int key) {
  if (index) return insert_indexed(key);
  const probe_end end = plain_probe<true>(key);
  if (end.outcome == probe_end::found) return &entries[end.slot].value;
  // Out of budget short of a full circle: the index takes over.
  if (end.outcome == probe_end::out_of_budget && capacity > long_probe) return insert_long(key);
  // Stopped at a never-used slot, or went the whole circle, which the
  // growth rule lets happen only past a marker; the key reuses the first
  // marker it passed.
  return place(key, end.reuse == capacity ? end.slot : end.reuse);
}

template <class V>
unsigned int id_table<V>::locate_probe(unsigned int key) const {
  if (index) return locate_indexed(key);
  const probe_end end = plain_probe<false>(key);
  if (end.outcome == probe_end::found) return end.slot;
  // A never-used slot or a full circle ends the probe; a long probe short
  // of one goes on through the index.
  if (end.outcome == probe_end::never_used || capacity <= long_probe) return capacity;
  return locate_long(key);
}

template <class V>
void id_table<V>::build_index() const {
  index = new id_index(capacity);
  for (unsigned int i = 0; i < capacity; ++i) {
    if (!is_live(entries[i].key)) continue;
    index->add(entries[i].key, i);
    index->set_live(i);
  }
}

template <class V>
unsigned int id_table<V>::locate_indexed(unsigned int key) const {
  const unsigned int slot = index->slot_of(key);
  return slot == id_index::none ? capacity : slot;
}

template <class V>
unsigned int id_table<V>::locate_long(unsigned int key) const {
  build_index();
  return locate_indexed(key);
}

template <class V>
V* id_table<V>::insert_indexed(unsigned int key) {
  const unsigned int slot = index->slot_of(key);
  if (slot != id_index::none) return &entries[slot].value;
  return place(key, index->first_free(home_slot(key, capacity)));
}

template <class V>
V* id_table<V>::insert_long(unsigned int key) {
  build_index();
  return insert_indexed(key);
}

template <class V>
void id_table<V>::erase(unsigned int key) {
  const unsigned int slot = locate(key);
  if (slot == capacity) return;
  entries[slot].key = deleted_key;
  --used;
  if (index) {
    index->remove(key);
    index->clear_live(slot);
  }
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
  entries = new_block(capacity);
  fill_empty(entries, capacity);
  used = 0;
  // A table that has needed its index keeps one, made afresh for the new
  // slots and filled by the re-insertion.
  if (index) {
    delete index;
    index = new id_index(capacity);
  }
  // The new slots, their count and the keys placed so far are kept in
  // locals while the walk places keys itself: stored through the table, a
  // slot could alias them, so each key would load them again and wait on
  // the count's store of the key before. The count goes back before
  // insert, which reads it; insert keeps the slots and their count, as the
  // table does not grow again while it is re-filled.
  id_entry<V>* const slots = entries;
  const unsigned int slot_count = capacity;
  unsigned int placed = 0;
  for (unsigned int i = 0; i < old_capacity; ++i) {
    const unsigned int key = old_entries[i].key;
    if (!is_live(key)) continue;
    if (!index) {
      // The keys are distinct and the new slots hold no markers, so the
      // plain probe would stop at the first never-used slot: walk straight
      // to it, handing over to insert (and the index) if that runs long.
      unsigned int slot = home_slot(key, slot_count);
      unsigned int visited = 1;
      while (slots[slot].key != empty_key && visited <= long_probe) {
        if (++slot == slot_count) slot = 0;
        ++visited;
      }
      if (visited <= long_probe) {
        count_probe_steps(visited);
        slots[slot].key = key;
        slots[slot].value = old_entries[i].value;
        ++placed;
        continue;
      }
    }
    used += placed;
    placed = 0;
    *insert(key) = old_entries[i].value;
    assert(entries == slots && capacity == slot_count && "the table does not grow while it is re-filled");
  }
  used += placed;
  release(old_entries);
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
  return checked_malloc(size);
}

template <class V>
void id_table<V>::operator delete(void* block) {
  free_block(block);
}

template class id_table<unsigned int>;
template class id_table<bool>;

}  // namespace zm
