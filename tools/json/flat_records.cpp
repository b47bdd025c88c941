// Flat records in the reader's order (see flat_records.h).
#include "tools/json/flat_records.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "message/fields.h"
#include "message/slot_order.h"

namespace zm_json {

namespace {

// ---- Records ------------------------------------------------------------------

// Where the reader keeps a field of the kind.
enum record_class { bool_class, u32_class, scalar_class, array_class };

record_class class_of(unsigned int id) {
  const unsigned int kind = zm::kind_of(id);
  if (kind == zm::bool_tag) return bool_class;
  if (kind == zm::u32_tag) return u32_class;
  return zm::is_list_scalar_kind(kind) ? scalar_class : array_class;
}

// ---- Hash table order ---------------------------------------------------------

// The keys of a message's bools or u32s in the order of the dump. The bools
// come first in the walk and the u32s right after them, so it stops at the
// first field past the table asked for.
std::vector<unsigned int> table_keys(const zm::message& m, bool bools) {
  const unsigned int wanted = bools ? zm::bool_tag : zm::u32_tag;
  std::vector<unsigned int> keys;
  zm::for_each_field(m, [&](auto kind, unsigned int id, const auto&) {
    if (decltype(kind)::tag == wanted) keys.push_back(id);
    return decltype(kind)::tag == zm::bool_tag || decltype(kind)::tag == wanted;
  });
  return keys;
}

// Whether reading the records in this order gives the table in the order
// of `target`.
bool reproduces(const std::vector<const record*>& order, const std::vector<unsigned int>& target,
                bool bools) {
  bytes flat = {zm::flat::signature_byte0, zm::flat::signature_byte1};
  for (const record* r : order) flat.insert(flat.end(), r->data.begin(), r->data.end());
  zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
  return table_keys(m, bools) == target;
}

// A model of a message's id tables without values or markers, which
// reading never leaves, by the tables' own rule (message/slot_order.h):
// initial_capacity slots at first, doubled before an insert (also of a key
// present) that finds max_used keys, growth re-inserting the keys in slot
// order, linear probing from the key's home. It finds record orders fast;
// the reader itself has the last word.
class table_model {
 public:
  explicit table_model(unsigned int capacity = zm::slot_order::initial_capacity) { reset(capacity); }

  static unsigned int limit(unsigned int capacity) { return zm::slot_order::max_used(capacity); }

  void insert(unsigned int key, bool grows = true) {
    if (grows && where_.size() + 1 > limit(capacity())) grow();
    place(key);
  }
  unsigned int capacity() const { return static_cast<unsigned int>(slots_.size()); }
  // The slot of a key held.
  unsigned int slot_of(unsigned int key) const { return where_.at(key); }
  std::vector<unsigned int> keys() const {
    std::vector<unsigned int> out;
    out.reserve(where_.size());
    for (unsigned int k : slots_)
      if (k != empty) out.push_back(k);
    return out;
  }

 private:
  static constexpr unsigned int empty = 0xFFFFFFFFu;

  void reset(unsigned int capacity) {
    slots_.assign(capacity, empty);
    onward_.resize(capacity);
    for (unsigned int i = 0; i < capacity; ++i) onward_[i] = i;
    where_.clear();
  }
  // The first free slot at or after s, wrapping: what a probe for an absent
  // key meets, found through links from each taken slot onward (shortened
  // as they are walked), so that long clusters cost no long walks. Without
  // removals that is all linear probing does.
  unsigned int free_from(unsigned int s) {
    unsigned int root = s;
    while (onward_[root] != root) root = onward_[root];
    while (onward_[s] != root) {
      const unsigned int next = onward_[s];
      onward_[s] = root;
      s = next;
    }
    return root;
  }
  void place(unsigned int key) {
    if (where_.count(key)) return;
    const unsigned int s = free_from(zm::slot_order::home(key, capacity()));
    slots_[s] = key;
    onward_[s] = (s + 1) % capacity();
    where_[key] = s;
  }
  void grow() {
    std::vector<unsigned int> old;
    old.swap(slots_);
    reset(static_cast<unsigned int>(old.size()) * 2);
    for (unsigned int k : old)
      if (k != empty) place(k);
  }

  std::vector<unsigned int> slots_;
  std::vector<unsigned int> onward_;
  std::unordered_map<unsigned int, unsigned int> where_;
};

std::vector<unsigned int> model_order(const std::vector<unsigned int>& keys) {
  table_model t;
  for (unsigned int k : keys) t.insert(k);
  return t.keys();
}

// An insert order of the keys (a key may repeat) whose table has them in
// the order of `target`, built level by level from the final table down.
//
// With linear probing and no removals, the slots that a set of keys takes do
// not depend on the order of insertion, so the final layout is known: the
// target's keys in the taken slots, in order. A key lands in its slot when
// the keys in the slots from its home up to it (its needs) are in first.
// The table reached its capacity C by growing when it held t = limit(C/2)
// keys (set A, which holds the needs of its keys) and re-inserting them in
// their slot order at C/2, which must put each key's needs before it; the
// other keys follow in the order of their runs, which meets their needs.
// A (taken in an order of keys whose needs are met) and its layout at C/2
// (slot by slot from slot 0, each taken by a key of A whose needs are laid
// out and whose home lies in the slot's run, at or before the slot) are
// chosen first in a plain order, then by a fixed pseudo-random sequence (the
// same document always gets the same bytes); the order of A's layout is
// found the same way one level down. `budget` bounds the attempts over all
// levels. Empty when no order was found.
const size_t max_rebuilt = 1024;
const int rebuild_attempts = 256;

std::vector<unsigned int> insert_order(const std::vector<unsigned int>& target, unsigned int& seed,
                                       int& budget) {
  const size_t n = target.size();
  if (n <= 1) return target;
  unsigned int fitting = zm::slot_order::initial_capacity;
  while (table_model::limit(fitting) < n) fitting *= 2;
  // A table that grew once more than its keys need held limit(C/2) of them.
  std::vector<unsigned int> capacities = {fitting};
  if (table_model::limit(fitting) == n) capacities.push_back(fitting * 2);
  for (unsigned int capacity : capacities) {
    // The layout: the i-th taken slot holds target[i].
    table_model taken(capacity);
    for (unsigned int k : target) taken.insert(k, false);
    std::vector<unsigned int> slot(n);
    for (size_t i = 0; i < n; ++i) slot[i] = taken.slot_of(target[i]);
    std::sort(slot.begin(), slot.end());
    std::vector<size_t> at_slot(capacity, n);
    for (size_t i = 0; i < n; ++i) at_slot[slot[i]] = i;
    std::vector<std::vector<size_t>> needs(n), needed_by(n);
    bool valid = true;
    for (size_t i = 0; i < n && valid; ++i) {
      for (unsigned int s = zm::slot_order::home(target[i], capacity); s != slot[i]; s = (s + 1) % capacity) {
        if (at_slot[s] == n) {
          valid = false;  // no probe reaches this key's slot: no table has it
          break;
        }
        needs[i].push_back(at_slot[s]);
        needed_by[at_slot[s]].push_back(i);
      }
    }
    if (!valid) continue;
    // The keys in the order of their runs: from the slot after a free one.
    unsigned int free_slot = 0;
    while (at_slot[free_slot] != n) ++free_slot;
    std::vector<size_t> run_order;
    run_order.reserve(n);
    for (unsigned int p = 1; p <= capacity; ++p) {
      const size_t i = at_slot[(free_slot + p) % capacity];
      if (i < n) run_order.push_back(i);
    }
    if (capacity == zm::slot_order::initial_capacity) {
      std::vector<unsigned int> order;
      order.reserve(n);
      for (size_t i : run_order) order.push_back(target[i]);
      if (model_order(order) == target) return order;
      continue;
    }
    const unsigned int half = capacity / 2;
    const size_t held = table_model::limit(half);
    for (int attempt = 0; budget > 0; ++attempt) {
      --budget;
      auto pick = [&](size_t count) -> size_t {
        if (attempt == 0) return 0;
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % count;
      };
      // A: keys whose needs are met, one at a time.
      std::vector<size_t> unmet(n), ready, chosen;
      for (size_t i = 0; i < n; ++i) {
        unmet[i] = needs[i].size();
        if (unmet[i] == 0) ready.push_back(i);
      }
      while (chosen.size() < held && !ready.empty()) {
        const size_t r = pick(ready.size());
        const size_t i = ready[r];
        ready[r] = ready.back();
        ready.pop_back();
        chosen.push_back(i);
        for (size_t j : needed_by[i])
          if (--unmet[j] == 0) ready.push_back(j);
      }
      if (chosen.size() < held) break;  // every attempt would end so
      std::vector<bool> in_a(n, false);
      for (size_t i : chosen) in_a[i] = true;
      // A's layout at C/2: the slots it takes, and each one's run.
      table_model half_taken(half);
      for (size_t i : chosen) half_taken.insert(target[i], false);
      std::vector<bool> used_slot(half, false);
      for (size_t i : chosen) used_slot[half_taken.slot_of(target[i])] = true;
      unsigned int half_free = 0;
      while (used_slot[half_free]) ++half_free;
      std::vector<unsigned int> into_run(half, 0), run_start(half, 0);
      for (unsigned int p = 1, begun = 0; p <= half; ++p) {
        const unsigned int s = (half_free + p) % half;
        if (!used_slot[s]) continue;
        if (!used_slot[(s + half - 1) % half]) begun = s;
        run_start[s] = begun;
        into_run[s] = (s + half - begun) % half;
      }
      std::map<unsigned int, std::vector<size_t>> by_run;
      std::vector<size_t> pending(n, 0);
      for (size_t i : chosen) {
        by_run[run_start[zm::slot_order::home(target[i], half)]].push_back(i);
        pending[i] = needs[i].size();  // all of them in A
      }
      std::vector<unsigned int> half_order;
      half_order.reserve(held);
      std::vector<bool> laid(n, false);
      std::vector<size_t> candidates;
      for (unsigned int s = 0; s < half; ++s) {
        if (!used_slot[s]) continue;
        candidates.clear();
        for (size_t i : by_run[run_start[s]])
          if (!laid[i] && pending[i] == 0 && into_run[zm::slot_order::home(target[i], half)] <= into_run[s])
            candidates.push_back(i);
        if (candidates.empty()) break;
        const size_t i = candidates[pick(candidates.size())];
        laid[i] = true;
        half_order.push_back(target[i]);
        for (size_t j : needed_by[i])
          if (in_a[j]) --pending[j];
      }
      if (half_order.size() != held) continue;
      std::vector<unsigned int> order = insert_order(half_order, seed, budget);
      if (order.empty()) continue;
      for (size_t i : run_order)
        if (!in_a[i]) order.push_back(target[i]);
      if (held == n) order.push_back(target[0]);  // a repeated key makes it grow
      if (model_order(order) == target) return order;
    }
  }
  return std::vector<unsigned int>();
}

// The records of one table in an order whose reading reproduces their order
// here (the dump's): as they stand when that works, which covers the
// writer's output and most tables; else the order insert_order() builds.
// When neither fits (more than max_rebuilt keys, or no order found within
// the attempts), as they stand, with `kept` cleared: the message is equal
// all the same, only its dump lists these fields in another order.
std::vector<const record*> table_order(const std::vector<const record*>& records, bool bools,
                                       bool& kept) {
  if (records.size() <= 1) return records;
  std::vector<unsigned int> target;
  target.reserve(records.size());
  for (const record* r : records) target.push_back(r->id);
  if (model_order(target) == target && reproduces(records, target, bools)) return records;
  std::vector<unsigned int> keys;
  if (target.size() <= max_rebuilt) {
    unsigned int seed = 0x2545F491u;
    int budget = rebuild_attempts;
    keys = insert_order(target, seed, budget);
  }
  if (keys.empty()) {
    kept = false;
    return records;
  }
  std::map<unsigned int, const record*> by_id;
  for (const record* r : records) by_id[r->id] = r;
  std::vector<const record*> order;
  order.reserve(keys.size());
  for (unsigned int k : keys) order.push_back(by_id[k]);
  if (reproduces(order, target, bools)) return order;
  kept = false;
  return records;
}

}  // namespace

bytes assemble(const std::vector<record>& records, const bytes& passed_through, bool* kept) {
  bool all_kept = true;
  std::vector<const record*> by_class[4];
  size_t total = 2 + passed_through.size();
  for (const record& r : records) {
    by_class[class_of(r.id)].push_back(&r);
    total += r.data.size();
  }
  std::vector<const record*> order = table_order(by_class[bool_class], true, all_kept);
  std::vector<const record*> u32s = table_order(by_class[u32_class], false, all_kept);
  if (kept != nullptr && !all_kept) *kept = false;
  order.insert(order.end(), u32s.begin(), u32s.end());
  order.insert(order.end(), by_class[scalar_class].rbegin(), by_class[scalar_class].rend());
  order.insert(order.end(), by_class[array_class].rbegin(), by_class[array_class].rend());
  bytes flat;
  flat.reserve(total + 16);
  flat.push_back(zm::flat::signature_byte0);
  flat.push_back(zm::flat::signature_byte1);
  for (const record* r : order) flat.insert(flat.end(), r->data.begin(), r->data.end());
  flat.insert(flat.end(), passed_through.begin(), passed_through.end());
  return flat;
}

std::vector<record> records_of(const zm::message& m) {
  std::vector<record> out;
  zm::for_each_field(m, [&](auto kind, unsigned int id, const auto& value) {
    out.push_back(record_of(kind, id, value));
  });
  return out;
}

size_t passed_through_run(const unsigned char* p, size_t n) {
  // Bytes past 4 GiB, more than any message holds, are no records here.
  return zm::flat::pass_through_run(p, n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(n));
}

}  // namespace zm_json
