// Messages as JSON documents, both ways (see message_json.h).
//
// Both directions meet in one list of flat records in the dump's order:
// to_json reads it off a message, pack_json builds it from a document, and
// assemble() turns it into bytes that the reader decodes to the same order.
// The reader puts every new list field at the head of its list, so the list
// records go out in reverse; the bools and u32s go into hash tables whose
// slot order depends on the order of insertion, so assemble() picks a record
// order that reproduces the slot order and checks it with the reader itself.
#include "tools/json/message_json.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/names.h"
#include "tools/json/le_bytes.h"

namespace zm_json {

namespace {

using zm::flat::pass_through_flag;
using zm::flat::short_flag;

// The kinds' names are the dump's (message/kinds.h).
using zm::kind_name;

bool kind_of_name(const std::string& name, unsigned int& tag) {
  for (unsigned int t = 0; t <= zm::kind_mask >> zm::kind_shift; ++t) {
    const char* known = kind_name(t << zm::kind_shift);
    if (known && name == known) {
      tag = t << zm::kind_shift;
      return true;
    }
  }
  return false;
}

std::string hex_id(unsigned int id) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// ---- Bytes ------------------------------------------------------------------

using le_bytes::bytes;
using zm::flat::get16;
using zm::flat::get32;

std::string hex_of(const unsigned char* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    text.push_back(digits[p[i] >> 4]);
    text.push_back(digits[p[i] & 0xF]);
  }
  return text;
}

std::string hex_of(const vector<unsigned char>& v) { return hex_of(v.first, v.size()); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool bytes_of_hex(const std::string& text, bytes& out, std::string& error) {
  if (text.size() % 2 != 0) {
    error = "odd number of hex digits";
    return false;
  }
  out.clear();
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]);
    int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) {
      error = "not a hex digit at offset " + std::to_string(high < 0 ? i : i + 1);
      return false;
    }
    out.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

// ---- Records ------------------------------------------------------------------

// Where the reader keeps a field of the kind.
enum record_class { bool_class, u32_class, scalar_class, array_class };

record_class class_of(unsigned int id) {
  const unsigned int kind = zm::kind_of(id);
  if (kind == zm::bool_tag) return bool_class;
  if (kind == zm::u32_tag) return u32_class;
  return zm::is_list_scalar_kind(kind) ? scalar_class : array_class;
}

// One flat record, id word included, as the library's writer encodes the
// field: the flat bytes of a message that holds only this field, after the
// signature. The tool never encodes a value itself, so its records are the
// writer's by construction.
struct record {
  unsigned int id;
  bytes data;
};

template <class K>
record record_of(K, unsigned int id, const typename K::value_type& value) {
  zm::message one;
  one.set(typename K::id_type(id), value);
  vector<unsigned char> flat;
  one.flatten(flat);
  return record{id, bytes(flat.first + zm::flat::signature_size, flat.last)};
}

// ---- Hash table order ---------------------------------------------------------

// The keys of a message's bools or u32s in the order of the dump.
std::vector<unsigned int> table_keys(const zm::message& m, bool bools) {
  const zm::message_body* b = zm::message_access::body(m);
  std::vector<unsigned int> keys;
  if (bools) {
    if (b->inline_bool_id != zm::no_id) {
      keys.push_back(b->inline_bool_id);
    } else if (b->bool_table != nullptr) {
      const zm::bool_id_table& t = *b->bool_table;
      for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i))
        keys.push_back(t.entries[i].key);
    }
  } else {
    const zm::u32_id_table& t = b->u32_table;
    for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i))
      keys.push_back(t.entries[i].key);
  }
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

// A model of the id tables (message/id_table.h) without values or markers,
// which reading never leaves: capacity 11 at first, doubled before an insert
// (also of a key present) when used + 1 > capacity/2 + capacity/16, growth
// re-inserting the keys in slot order, linear probing from key % capacity.
// It finds record orders fast; the reader itself has the last word.
class table_model {
 public:
  explicit table_model(unsigned int capacity = 11) { reset(capacity); }

  static unsigned int limit(unsigned int capacity) { return capacity / 2 + capacity / 16; }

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
    const unsigned int s = free_from(key % capacity());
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
  unsigned int fitting = 11;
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
      for (unsigned int s = target[i] % capacity; s != slot[i]; s = (s + 1) % capacity) {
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
    if (capacity == 11) {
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
        by_run[run_start[target[i] % half]].push_back(i);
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
          if (!laid[i] && pending[i] == 0 && into_run[target[i] % half] <= into_run[s])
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

// The bytes whose reading gives the records' fields in their order here.
// `kept`, when given, is cleared if a table's order could not be rebuilt.
bytes assemble(const std::vector<record>& records, const bytes& passed_through,
               bool* kept = nullptr) {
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

// ---- From a message ------------------------------------------------------------

// The message's fields as records in the dump's order, message values as
// the bytes they hold.
std::vector<record> records_of(const zm::message& m) {
  const zm::message_body* b = zm::message_access::body(m);
  std::vector<record> out;
  if (b->inline_bool_id != zm::no_id) {
    out.push_back(record_of(zm::kind_traits<zm::bool_tag>(), b->inline_bool_id, b->inline_bool_value));
  } else if (b->bool_table != nullptr) {
    const zm::bool_id_table& t = *b->bool_table;
    for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i))
      out.push_back(record_of(zm::kind_traits<zm::bool_tag>(), t.entries[i].key, t.entries[i].value));
  }
  const zm::u32_id_table& u32s = b->u32_table;
  for (unsigned int i = u32s.next(0xFFFFFFFFu); i < u32s.capacity; i = u32s.next(i))
    out.push_back(record_of(zm::kind_traits<zm::u32_tag>(), u32s.entries[i].key, u32s.entries[i].value));
  const auto add = [&](const auto& n) {
    zm::visit_node(n, [&](auto k, const auto& value) { out.push_back(record_of(k, n.id, value)); });
  };
  for (const zm::scalar_node* n = b->scalars; n != nullptr; n = n->next) add(*n);
  for (const zm::array_node* n = b->arrays; n != nullptr; n = n->next) add(*n);
  return out;
}

// The number of value bytes after a record's id word, from the bytes at p
// (room of them), one overload a value type of the kinds: true when the
// record's announced sizes could be read. The caller checks the size
// against room.
struct value_sizer {
  const unsigned char* p;
  size_t room;
  bool is_short;
  size_t& size;

  bool of(bool*) {  // a bool's value is its record's flag
    size = 0;
    return true;
  }
  bool of(unsigned int*) {
    size = is_short ? zm::flat::u32_short_size : zm::flat::u32_long_size;
    return true;
  }
  bool of(unsigned long long*) {
    size = zm::flat::u64_size;
    return true;
  }
  bool of(string*) { return length_and_bytes(); }
  bool of(vector<unsigned char>*) { return length_and_bytes(); }
  bool of(vector<bool>*) { return count_of(1); }  // a byte an element
  bool of(vector<unsigned int>*) { return count_of(zm::flat::u32_element_size); }
  // string[], message[] and raw[]: a count, then each element's length and
  // bytes, every one of them within room.
  template <class T>
  bool of(vector<T>*) {
    static_assert(zm::is_counted_element<T>, "this array kind's records need a size of their own here");
    if (room < zm::flat::count_size) return false;
    const unsigned int count = get16(p);
    size = zm::flat::count_size;
    for (unsigned int i = 0; i < count; ++i) {
      if (room - size < zm::flat::long_length_size) return false;
      size += zm::flat::long_length_size + get16(p + size);
      if (size > room) return false;
    }
    return true;
  }

  bool length_and_bytes() {
    if (room < (is_short ? zm::flat::short_length_size : zm::flat::long_length_size)) return false;
    size = is_short ? zm::flat::short_length_size + p[0] : zm::flat::long_length_size + get16(p);
    return true;
  }
  bool count_of(size_t each) {
    if (room < zm::flat::count_size) return false;
    size = zm::flat::count_size + static_cast<size_t>(get16(p)) * each;
    return true;
  }
};

// The number of value bytes of a record after its id word, when all of them
// are within `room`: the sizes the reader gives a pass-through record. A
// record of no kind is its id word alone.
bool record_value_size(unsigned int word, const unsigned char* p, size_t room, size_t& size) {
  size = 0;
  bool read = true;
  value_sizer sizer{p, room, (word & short_flag) != 0, size};
  zm::visit_kind(zm::kind_of(word), [&](auto k) {
    read = sizer.of(static_cast<typename decltype(k)::value_type*>(nullptr));
  });
  return read && size <= room;
}

// The length of the run of complete pass-through records at the start of
// `p`. The reader leaves the rest of its retained-records buffer zeroed when
// it stops early; the run ends there.
size_t passed_through_run(const unsigned char* p, size_t n) {
  size_t at = 0;
  while (n - at >= 4) {
    const unsigned int word = get32(p + at);
    size_t size = 0;
    if ((word & pass_through_flag) == 0 || !record_value_size(word, p + at + 4, n - at - 4, size))
      break;
    at += 4 + size;
  }
  return at;
}

json message_json(const zm::message& m, unsigned int level);

// A nested message held as bytes, `level` levels below the top.
json nested_json(const unsigned char* p, size_t n, unsigned int level) {
  json out = json::object();
  if (level > max_nesting) {
    out["bytes"] = hex_of(p, n);
    return out;
  }
  const zm::message nested(p, static_cast<unsigned int>(n));
  out = message_json(nested, level);
  const bytes packed = assemble(records_of(nested), bytes());
  if (packed.size() != n || !std::equal(packed.begin(), packed.end(), p)) out["bytes"] = hex_of(p, n);
  return out;
}

json text_json(const string& s) { return escape_text(s.c_str(), s.size()); }

json field_json(unsigned int id) {
  json f = json::object();
  f["id"] = id;
  if (const char* name = zm::known_field_name(id)) f["name"] = name;
  f["kind"] = kind_name(zm::kind_of(id));
  return f;
}

// The value of a node field, one overload a kind; `level` is the field's
// message's. An array's elements go one by one through element_json. A kind
// with none of its own stops the build here until it has.
json value_json(zm::kind_traits<zm::u64_tag>, unsigned long long v, unsigned int) {
  return std::to_string(v);
}
json value_json(zm::kind_traits<zm::string_tag>, const string& s, unsigned int) { return text_json(s); }
json value_json(zm::kind_traits<zm::raw_tag>, const vector<unsigned char>& v, unsigned int) {
  return hex_of(v);
}
json value_json(zm::kind_traits<zm::message_tag>, const vector<unsigned char>& v, unsigned int level) {
  return nested_json(v.first, v.size(), level + 1);
}

json element_json(zm::kind_traits<zm::bool_array_tag>, bool e, unsigned int) { return e; }
json element_json(zm::kind_traits<zm::u32_array_tag>, unsigned int e, unsigned int) { return e; }
json element_json(zm::kind_traits<zm::string_array_tag>, const string& e, unsigned int) {
  return text_json(e);
}
json element_json(zm::kind_traits<zm::message_array_tag>, const message_bytes& e, unsigned int level) {
  return nested_json(e.first, e.size(), level + 1);
}
json element_json(zm::kind_traits<zm::raw_array_tag>, const vector<unsigned char>& e, unsigned int) {
  return hex_of(e);
}
template <class K, class T>
json element_json(K, const T&, unsigned int) {
  static_assert(sizeof(K) == 0, "this array kind needs a JSON form of its elements here");
  return json();
}

template <class K, class T>
json value_json(K k, const vector<T>& v, unsigned int level) {
  json values = json::array();
  for (const T* e = v.first; e != v.last; ++e) values.push_back(element_json(k, *e, level));
  return values;
}

// The handler named by the first address of SYS_TO and SYS_FROM, shown
// beside the value.
void add_handler(json&, const zm::scalar_node&) {}
void add_handler(json& f, const zm::array_node& n) {
  if (zm::kind_of(n.id) != zm::u32_array_tag) return;
  const unsigned int field = n.id & zm::number_mask;
  if ((field == zm::field_sys_to || field == zm::field_sys_from) && n.u32s.size() > 0 &&
      n.u32s.first[0] < zm::handler_count)
    f["handler"] = zm::handler_names[n.u32s.first[0]];
}

json message_json(const zm::message& m, unsigned int level) {
  const zm::message_body* b = zm::message_access::body(m);
  json fields = json::array();
  if (b->inline_bool_id != zm::no_id) {
    json f = field_json(b->inline_bool_id);
    f["value"] = b->inline_bool_value;
    fields.push_back(std::move(f));
  } else if (b->bool_table != nullptr) {
    const zm::bool_id_table& t = *b->bool_table;
    for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i)) {
      json f = field_json(t.entries[i].key);
      f["value"] = t.entries[i].value;
      fields.push_back(std::move(f));
    }
  }
  const zm::u32_id_table& u32s = b->u32_table;
  for (unsigned int i = u32s.next(0xFFFFFFFFu); i < u32s.capacity; i = u32s.next(i)) {
    const unsigned int id = u32s.entries[i].key;
    const unsigned int value = u32s.entries[i].value;
    json f = field_json(id);
    f["value"] = value;
    if (const char* name = zm::known_value_name(id, value)) f["value_name"] = name;
    fields.push_back(std::move(f));
  }
  const auto add = [&](const auto& n) {
    json f = field_json(n.id);
    if (!zm::visit_node(n, [&](auto k, const auto& value) { f["value"] = value_json(k, value, level); }))
      return;
    add_handler(f, n);
    fields.push_back(std::move(f));
  };
  for (const zm::scalar_node* n = b->scalars; n != nullptr; n = n->next) add(*n);
  for (const zm::array_node* n = b->arrays; n != nullptr; n = n->next) add(*n);
  json out = json::object();
  out["fields"] = std::move(fields);
  return out;
}

// ---- From a document ------------------------------------------------------------

const size_t max_length = 0xFFFF;

// Builds the bytes of a document, keeping the JSON pointer of the value at
// hand for errors.
class packer {
 public:
  // Cleared when some table's order could not be rebuilt.
  bool order_kept = true;

  bytes message_bytes(const json& j, unsigned int level) {
    if (!j.is_object()) fail("expected a message object {\"fields\": [...]}");
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "fields" || (key == "bytes" && level > 0) ||
          (key == "passed_through" && level == 0))
        continue;
      enter(key);
      fail(level == 0 ? "unknown key in the message (expected \"fields\" and \"passed_through\")"
                      : "unknown key in a nested message (expected \"fields\" and \"bytes\")");
    }
    const auto fields = j.find("fields");
    const auto exact = j.find("bytes");
    if (exact != j.end()) {
      enter("bytes");
      bytes b = hex_value(*exact);
      if (fields != j.end()) {
        leave();
        check_same(b, *fields, level);
        enter("bytes");
      }
      leave();
      return b;
    }
    if (fields == j.end()) fail("a message needs \"fields\" (or, nested, \"bytes\")");
    if (level > max_nesting) {
      enter("fields");
      fail("a message nested more than " + std::to_string(max_nesting) +
           " levels deep is kept as \"bytes\", not \"fields\"");
    }
    enter("fields");
    std::vector<record> records = field_records(*fields, level);
    leave();
    bytes passed;
    const auto retained = j.find("passed_through");
    if (retained != j.end()) {
      enter("passed_through");
      passed = hex_value(*retained);
      if (passed_through_run(passed.data(), passed.size()) != passed.size())
        fail("expected complete records whose id words carry the pass-through mark (bit 25)");
      leave();
    }
    return assemble(records, passed, &order_kept);
  }

 private:
  [[noreturn]] void fail(const std::string& what) { throw pack_error(pointer(), what); }

  void enter(const std::string& key) { path_.push_back(key); }
  void enter(size_t index) { path_.push_back(std::to_string(index)); }
  void leave() { path_.pop_back(); }

  std::string pointer() const {
    std::string p;
    for (const std::string& part : path_) {
      p += '/';
      for (char c : part) {
        if (c == '~') p += "~0";
        else if (c == '/') p += "~1";
        else p += c;
      }
    }
    return p;
  }

  // "bytes" beside "fields": the bytes win, but only when they say the same.
  void check_same(const bytes& b, const json& fields, unsigned int level) {
    enter("fields");
    const bytes given = assemble(field_records(fields, level), bytes());
    const zm::message decoded(b.data(), static_cast<unsigned int>(b.size()));
    const bytes held = assemble(records_of(decoded), bytes());
    if (given != held)
      fail("the fields differ from what \"bytes\" holds; remove \"bytes\" to write the fields");
    leave();
  }

  std::vector<record> field_records(const json& fields, unsigned int level) {
    if (!fields.is_array()) fail("expected an array of fields");
    std::vector<record> records;
    records.reserve(fields.size());
    std::map<unsigned int, size_t> seen;
    for (size_t i = 0; i < fields.size(); ++i) {
      enter(i);
      records.push_back(field_record(fields[i], level));
      auto first = seen.emplace(records.back().id, i);
      if (!first.second) {
        enter("id");
        fail("field id " + hex_id(records.back().id) + " is already at /fields/" +
             std::to_string(first.first->second) + " of this message");
      }
      leave();
    }
    return records;
  }

  record field_record(const json& f, unsigned int level) {
    if (!f.is_object()) fail("expected a field object {\"id\": ..., \"kind\": ..., \"value\": ...}");
    for (auto it = f.begin(); it != f.end(); ++it) {
      const std::string& key = it.key();
      if (key == "id" || key == "kind" || key == "value") continue;
      enter(key);
      if (key == "name" || key == "value_name" || key == "handler") {
        if (!it->is_string()) fail("expected a string (it is shown for reading, and ignored)");
        leave();
        continue;
      }
      fail("unknown key in a field (expected id, kind, value, name, value_name, handler)");
    }
    const auto kind = f.find("kind");
    if (kind == f.end()) fail("a field needs a \"kind\"");
    enter("kind");
    unsigned int tag = 0;
    if (!kind->is_string() || !kind_of_name(kind->get<std::string>(), tag))
      fail("unknown kind " + kind->dump() +
           " (expected bool, u32, u64, string, message, raw, bool[], u32[], string[], "
           "message[] or raw[])");
    leave();
    const auto id_value = f.find("id");
    if (id_value == f.end()) fail("a field needs an \"id\"");
    enter("id");
    if (!id_value->is_number_unsigned() || id_value->get<unsigned long long>() > 0xFFFFFFFFull)
      fail("expected a field id, a whole number from 0 to 4294967295");
    const unsigned int id = id_value->get<unsigned int>();
    if (zm::kind_of(id) != tag) {
      const char* carried = kind_name(zm::kind_of(id));
      fail("field id " + hex_id(id) + " carries the tag of " +
           (carried ? std::string("kind ") + carried : std::string("no kind")) + ", not of " +
           kind->get<std::string>());
    }
    if ((id & short_flag) != 0)
      fail("field id " + hex_id(id) + " has bit 24 set, which the flat form uses as the record flag");
    leave();
    const auto value = f.find("value");
    if (value == f.end()) fail("a field needs a \"value\"");
    enter("value");
    record r = value_record(id, tag, *value, level);
    leave();
    return r;
  }

  record value_record(unsigned int id, unsigned int tag, const json& v, unsigned int level) {
    record r{id, {}};
    if (!zm::visit_kind(tag, [&](auto k) { r = kind_record(k, id, v, level); })) fail("unknown kind");
    return r;
  }

  // The record of a field's value, one overload a kind: the value is read
  // from the document, and the record is the writer's (record_of). Arrays
  // go element by element through element_of. A kind with none of its own
  // stops the build here until it has.
  record kind_record(zm::kind_traits<zm::bool_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, bool_value(v));
  }
  record kind_record(zm::kind_traits<zm::u32_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, u32_value(v));
  }
  record kind_record(zm::kind_traits<zm::u64_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, u64_value(v));
  }
  record kind_record(zm::kind_traits<zm::string_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, zm_text(text_value(v)));
  }
  record kind_record(zm::kind_traits<zm::raw_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, zm_bytes(hex_value(v)));
  }
  record kind_record(zm::kind_traits<zm::message_tag> k, unsigned int id, const json& v, unsigned int level) {
    return record_of(k, id, zm_bytes(nested_value(v, level)));
  }
  template <class K>
  record kind_record(K k, unsigned int id, const json& v, unsigned int level) {
    static_assert((K::tag & zm::array_bit) != 0, "this kind needs a reading of its JSON value here");
    if (!v.is_array()) fail("expected an array");
    if (v.size() > max_length) fail("an array holds at most 65535 elements");
    typename K::value_type elements;
    elements.reserve(static_cast<unsigned int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      enter(i);
      elements.push_back(element_of(k, v[i], level));
      leave();
    }
    return record_of(k, id, elements);
  }

  // An array's element read from the document, one overload an array kind.
  bool element_of(zm::kind_traits<zm::bool_array_tag>, const json& e, unsigned int) { return bool_value(e); }
  unsigned int element_of(zm::kind_traits<zm::u32_array_tag>, const json& e, unsigned int) {
    return u32_value(e);
  }
  string element_of(zm::kind_traits<zm::string_array_tag>, const json& e, unsigned int) {
    return zm_text(text_value(e));
  }
  vector<unsigned char> element_of(zm::kind_traits<zm::raw_array_tag>, const json& e, unsigned int) {
    return zm_bytes(hex_value(e));
  }
  ::message_bytes element_of(zm::kind_traits<zm::message_array_tag>, const json& e, unsigned int level) {
    return zm_bytes(nested_value(e, level));
  }
  template <class K>
  void element_of(K, const json&, unsigned int) {
    static_assert(sizeof(K) == 0, "this array kind needs a reading of its JSON elements here");
  }

  static string zm_text(const std::string& s) {
    return string(s.data(), static_cast<unsigned int>(s.size()));
  }
  static vector<unsigned char> zm_bytes(const bytes& b) {
    return vector<unsigned char>(b.data(), b.data() + b.size());
  }

  bool bool_value(const json& v) {
    if (!v.is_boolean()) fail("expected true or false");
    return v.get<bool>();
  }

  unsigned int u32_value(const json& v) {
    if (v.is_number_unsigned() && v.get<unsigned long long>() <= 0xFFFFFFFFull)
      return v.get<unsigned int>();
    if (v.is_number_integer()) fail("number out of range for u32 (0 to 4294967295)");
    if (v.is_number()) fail("expected a whole number from 0 to 4294967295");
    fail("expected a number from 0 to 4294967295");
  }

  unsigned long long u64_value(const json& v) {
    if (v.is_number_unsigned()) return v.get<unsigned long long>();
    if (v.is_number_integer()) fail("number out of range for u64 (0 to 18446744073709551615)");
    if (!v.is_string())
      fail("expected a decimal string (or a whole number) from 0 to 18446744073709551615");
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 20) fail("expected a decimal string from 0 to 18446744073709551615");
    unsigned long long n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') fail("expected a decimal string from 0 to 18446744073709551615");
      const unsigned int digit = static_cast<unsigned int>(c - '0');
      if (n > (~0ull - digit) / 10) fail("number out of range for u64 (0 to 18446744073709551615)");
      n = n * 10 + digit;
    }
    return n;
  }

  std::string text_value(const json& v) {
    if (!v.is_string()) fail("expected a string");
    std::string out, error;
    if (!unescape_text(v.get_ref<const std::string&>(), out, error)) fail(error);
    if (out.size() > max_length) fail("a string holds at most 65535 bytes");
    return out;
  }

  bytes hex_value(const json& v) {
    if (!v.is_string()) fail("expected a string of hex digit pairs");
    bytes out;
    std::string error;
    if (!bytes_of_hex(v.get_ref<const std::string&>(), out, error)) fail(error);
    if (out.size() > max_length) fail("a value holds at most 65535 bytes");
    return out;
  }

  bytes nested_value(const json& v, unsigned int level) {
    bytes b = message_bytes(v, level + 1);
    if (b.size() > max_length) fail("the nested message takes more than 65535 bytes");
    return b;
  }

  std::vector<std::string> path_;
};

// Length of the well-formed UTF-8 sequence at p (at most n bytes) for a
// character of U+00A0 or above, or 0.
size_t utf8_sequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t length;
  unsigned int code;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates, code points past U+10FFFF, C1 controls.
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  if (code < 0xA0) return 0;
  return length;
}

}  // namespace

std::string escape_text(const char* text, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  out.reserve(n + n / 4 + 8);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t length = c >= 0x80 ? utf8_sequence(p + i, n - i) : 0) {
      out.append(text + i, length);
      i += length;
    } else {
      const char escape[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
      out.append(escape, 4);
      ++i;
    }
  }
  return out;
}

bool unescape_text(const std::string& text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
        hex_digit(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
      i += 3;
      continue;
    }
    error = "bad escape at character " + std::to_string(i) +
            " (a backslash starts \\\\ or \\xHH; write a backslash itself as \\\\)";
    return false;
  }
  return true;
}

json to_json(const zm::message& m) {
  json out = message_json(m, 0);
  const zm::message_body* b = zm::message_access::body(m);
  if (b->unparsed != nullptr) {
    const size_t run = passed_through_run(b->unparsed->first, b->unparsed->size());
    if (run > 0) out["passed_through"] = hex_of(b->unparsed->first, run);
  }
  return out;
}

std::vector<unsigned char> pack_json(const json& document, bool* order_kept) {
  packer p;
  std::vector<unsigned char> flat = p.message_bytes(document, 0);
  if (order_kept != nullptr) *order_kept = p.order_kept;
  return flat;
}

json parse_document(const std::string& text) {
  // Well beyond any document to_json writes (a few JSON levels per message
  // level), and far from exhausting the stack of the code that walks it.
  const int max_depth = 1024;
  bool too_deep = false;
  json::parser_callback_t bound = [&](int depth, json::parse_event_t, json&) {
    if (depth > max_depth) too_deep = true;
    return !too_deep;
  };
  json j = json::parse(text, bound);
  if (too_deep) throw pack_error("", "JSON nested more than 1024 levels deep");
  return j;
}

}  // namespace zm_json
