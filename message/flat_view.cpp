// flat_view: the index of a flat message's fields, built in one walk over
// its records, and the answers read from the input through it.
//
// The walk makes the same moves over the bytes as the reader
// (flat_reader.cpp), record by record and damage by damage, so that every
// field ends where the reader leaves it. It tells the index one of two
// things about each record that names a field:
//
//   put    the record gives the field a value (the stored bool or u32, or
//          where the value's bytes or the array's elements stand); a later
//          put of the same field replaces it, as the reader's later record
//          does;
//   touch  the record makes the field exist but gives it no value (a length
//          or count field cut short, a value whose bytes are not all there):
//          a field already present keeps its value, an absent one is made
//          empty.
//
// An array record whose count is there but whose elements are not puts the
// elements that the reader keeps: none for bool[] and u32[], the whole ones
// before the first cut element for the counted kinds.
//
// The index holds each field once, in the order of its first record. Up to
// linear_max fields it is searched from the start; beyond, through a hash
// of 2 * inline_fields byte slots inside the view; beyond inline_fields
// fields the index moves into one block with room for every record still
// to come (counted by a second walk over them), hashed with a tabulation
// hash drawn at run time, so that input-chosen ids cannot make long probe
// runs.
#include "message/flat_view.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "message/format.h"
#include "message/tabulation.h"

namespace zm {

namespace {

using namespace flat;

// Fields searched one by one before the hash is used.
const unsigned int linear_max = 8;

inline unsigned int small_hash(unsigned int id) { return (id * 0x9E3779B1u) >> 25; }
static_assert(2 * flat_view::inline_fields == 128, "small_hash gives 7 bits");

const bool true_value = true;
const bool false_value = false;

}  // namespace

// The allocated index: the hash tables, then the entries, then the slots
// (entry number + 1, 0 for a free slot).
struct big_index {
  tabulation hash;
};

struct flat_view_index {
  typedef flat_view::entry entry;

  // The walk over the records from `p`. Calls s.put(id, at, n, record) and
  // s.touch(id, at, record), where record is the offset of the record's id
  // word; either may answer false to stop the walk.
  template <class Sink>
  static void walk(const unsigned char* data, unsigned int length, unsigned int p, bool pass_through,
                   Sink& s) {
    while (length - p >= id_size) {
      const unsigned int record = p;
      const unsigned int word = get32(data + p);
      p += id_size;
      unsigned int left = length - p;
      if (pass_through && (word & pass_through_flag) != 0) {
        unsigned int size = 0;
        if (!marked_size(data + p, left, word, size)) return;
        p += size;
        continue;
      }
      const unsigned int id = word & ~short_flag;
      const bool is_short = (word & short_flag) != 0;
      switch (word & kind_mask) {
        case bool_tag:
          if (!s.put(id, 0, is_short ? 1 : 0, record)) return;
          break;
        case u32_tag:
          if (is_short) {
            if (left < u32_short_size) return;
            if (!s.put(id, 0, data[p], record)) return;
            p += u32_short_size;
          } else {
            if (left < u32_long_size) return;
            if (!s.put(id, 0, get32(data + p), record)) return;
            p += u32_long_size;
          }
          break;
        case u64_tag:
          if (left < u64_size) return;
          if (!s.put(id, p, 0, record)) return;
          p += u64_size;
          break;
        case string_tag:
        case message_tag:
        case raw_tag: {
          const unsigned int field = is_short ? short_length_size : long_length_size;
          if (left < field) {
            // Fewer than 4 bytes are left: the walk ends after this.
            if (!s.touch(id, p, record)) return;
            break;
          }
          const unsigned int n = is_short ? data[p] : get16(data + p);
          p += field;
          left -= field;
          if (n > left) {
            // The bytes after the length field are read as further records.
            if (!s.touch(id, p, record)) return;
            break;
          }
          if (!s.put(id, p, n, record)) return;
          p += n;
          break;
        }
        case bool_array_tag:
        case u32_array_tag: {
          if (left < count_size) {
            if (!s.touch(id, p, record)) return;
            break;
          }
          const unsigned int n = get16(data + p);
          p += count_size;
          left -= count_size;
          const unsigned int each = (word & kind_mask) == u32_array_tag ? u32_element_size : 1;
          if (n > left / each) {
            // Emptied, and reading goes on right after the count.
            if (!s.put(id, p, 0, record)) return;
            break;
          }
          if (!s.put(id, p, n, record)) return;
          p += n * each;
          break;
        }
        case string_array_tag:
        case message_array_tag:
        case raw_array_tag: {
          if (left < count_size) {
            if (!s.touch(id, p, record)) return;
            break;
          }
          const unsigned int n = get16(data + p);
          p += count_size;
          const unsigned int first = p;
          unsigned int whole = 0;
          for (; whole < n; ++whole) {
            // An element cut short ends the array: reading goes on at it
            // (its length field cut) or right after its length field.
            if (length - p < long_length_size) break;
            const unsigned int size = get16(data + p);
            if (size > length - p - long_length_size) {
              p += long_length_size;
              break;
            }
            p += long_length_size + size;
          }
          if (!s.put(id, first, whole, record)) return;
          break;
        }
        default:  // no kind: the id word alone
          break;
      }
    }
  }

  // The value bytes of a record with the pass-through mark, when all of
  // them are there; false stops the reader (and the walk).
  static bool marked_size(const unsigned char* at, unsigned int room, unsigned int word, unsigned int& size) {
    const bool is_short = (word & short_flag) != 0;
    switch (word & kind_mask) {
      case bool_tag: size = 0; return true;
      case u32_tag: size = is_short ? u32_short_size : u32_long_size; break;
      case u64_tag: size = u64_size; break;
      case string_tag:
      case message_tag:
      case raw_tag: {
        const unsigned int field = is_short ? short_length_size : long_length_size;
        if (room < field) return false;
        size = field + (is_short ? at[0] : get16(at));
        break;
      }
      case bool_array_tag:
      case u32_array_tag: {
        if (room < count_size) return false;
        const unsigned int each = (word & kind_mask) == u32_array_tag ? u32_element_size : 1;
        size = count_size + get16(at) * each;
        break;
      }
      case string_array_tag:
      case message_array_tag:
      case raw_array_tag: {
        if (room < count_size) return false;
        const unsigned int count = get16(at);
        size = count_size;
        for (unsigned int i = 0; i < count; ++i) {
          if (room - size < long_length_size) return false;
          const unsigned int element = long_length_size + get16(at + size);
          if (room - size < element) return false;
          size += element;
        }
        return true;
      }
      default: size = 0; return true;
    }
    return size <= room;
  }

  // Counts the records that name a field.
  struct counter {
    unsigned int records = 0;
    bool put(unsigned int, unsigned int, unsigned int, unsigned int) {
      ++records;
      return true;
    }
    bool touch(unsigned int, unsigned int, unsigned int) {
      ++records;
      return true;
    }
  };

  // Fills the view's index.
  struct indexer {
    flat_view& v;
    const unsigned char* data;  // the bytes walked
    unsigned int length;
    bool pass_through;

    bool put(unsigned int id, unsigned int at, unsigned int n, unsigned int record) {
      bool fresh;
      entry* e = find_or_add(id, record, fresh);
      e->at = at;
      e->n = n;
      return true;
    }
    bool touch(unsigned int id, unsigned int at, unsigned int record) {
      bool fresh;
      entry* e = find_or_add(id, record, fresh);
      if (fresh) {
        e->at = at;
        e->n = 0;
      }
      return true;
    }

    entry* find_or_add(unsigned int id, unsigned int record, bool& fresh) {
      unsigned int slot = 0;
      if (entry* e = v.count_ <= linear_max ? linear_find(v, id) : probe(v, id, slot)) {
        fresh = false;
        return e;
      }
      fresh = true;
      if (v.count_ == v.capacity_) {
        grow(record);
        if (v.count_ > linear_max) probe(v, id, slot);
      }
      entry* e = &v.entries_[v.count_++];
      e->id = id;
      if (v.count_ > linear_max) {
        if (v.count_ == linear_max + 1 && v.slots_ == nullptr) {
          hash_all(v);  // the new entry included
        } else if (v.slots_ != nullptr) {
          v.slots_[slot] = v.count_;
        } else {
          v.small_slots_[slot] = static_cast<unsigned char>(v.count_);
        }
      }
      return e;
    }

    // The inline index is full: one block for it and every field that the
    // records from `record` on can add.
    void grow(unsigned int record) {
      counter c;
      walk(data, length, record, pass_through, c);
      const unsigned int capacity = v.count_ + c.records;
      unsigned int slots = 1;
      while (slots < 2 * capacity) slots <<= 1;
      const size_t bytes = sizeof(big_index) + sizeof(entry) * capacity + sizeof(unsigned int) * slots;
      void* block = malloc(bytes);
      big_index* big = new (block) big_index;
      big->hash.draw(block, capacity);
      entry* entries = reinterpret_cast<entry*>(static_cast<unsigned char*>(block) + sizeof(big_index));
      memcpy(entries, v.entries_, sizeof(entry) * v.count_);
      v.block_ = block;
      v.entries_ = entries;
      v.capacity_ = capacity;
      v.slots_ = reinterpret_cast<unsigned int*>(entries + capacity);
      v.slot_mask_ = slots - 1;
      memset(v.slots_, 0, sizeof(unsigned int) * slots);
      for (unsigned int k = 0; k < v.count_; ++k) {
        unsigned int slot;
        probe(v, v.entries_[k].id, slot);
        v.slots_[slot] = k + 1;
      }
    }
  };

  static entry* linear_find(const flat_view& v, unsigned int id) {
    entry* e = v.entries_;
    for (unsigned int k = 0, n = v.count_; k < n; ++k)
      if (e[k].id == id) return e + k;
    return nullptr;
  }

  // The entry of id, or null and in `slot` the free slot where it goes.
  static entry* probe(const flat_view& v, unsigned int id, unsigned int& slot) {
    if (v.slots_ != nullptr) {
      const tabulation& h = static_cast<const big_index*>(v.block_)->hash;
      unsigned int s = h(id) & v.slot_mask_;
      for (;; s = (s + 1) & v.slot_mask_) {
        const unsigned int k = v.slots_[s];
        if (k == 0) break;
        if (v.entries_[k - 1].id == id) return v.entries_ + (k - 1);
      }
      slot = s;
      return nullptr;
    }
    const unsigned int mask = 2 * flat_view::inline_fields - 1;
    unsigned int s = small_hash(id);
    for (;; s = (s + 1) & mask) {
      const unsigned int k = v.small_slots_[s];
      if (k == 0) break;
      if (v.entries_[k - 1].id == id) return v.entries_ + (k - 1);
    }
    slot = s;
    return nullptr;
  }

  // The inline index passes linear_max fields: all of them into the hash.
  static void hash_all(flat_view& v) {
    memset(v.small_slots_, 0, sizeof v.small_slots_);
    for (unsigned int k = 0; k < v.count_; ++k) {
      unsigned int slot;
      probe(v, v.entries_[k].id, slot);
      v.small_slots_[slot] = static_cast<unsigned char>(k + 1);
    }
  }
};

flat_view::flat_view() { init(nullptr, 0, mode_normal); }

flat_view::flat_view(const unsigned char* data, unsigned int length) { init(data, length, mode_normal); }

flat_view::flat_view(const unsigned char* data, unsigned int length, int mode) { init(data, length, mode); }

flat_view::flat_view(const vector<unsigned char>& flat, int mode) { init(flat.first, flat.size(), mode); }

flat_view::~flat_view() { clear(); }

void flat_view::reset(const unsigned char* data, unsigned int length, int mode) {
  clear();
  init(data, length, mode);
}

void flat_view::init(const unsigned char* data, unsigned int length, int mode) {
  data_ = data;
  length_ = length;
  mode_ = mode;
  count_ = 0;
  capacity_ = inline_fields;
  entries_ = inline_;
  slots_ = nullptr;
  slot_mask_ = 0;
  block_ = nullptr;
  legacy_ = nullptr;
  walk_id_ = no_id;
  walk_index_ = 0;
  walk_at_ = 0;
  build();
}

void flat_view::clear() {
  if (block_ != nullptr) free(block_);
  block_ = nullptr;
  if (legacy_ != nullptr) {
    legacy_->~message();
    free(legacy_);
    legacy_ = nullptr;
  }
}

void flat_view::build() {
  if (length_ == 0) return;
  const bool pass_through = mode_ == mode_pass_through;
  unsigned int start = 0;
  if (mode_ != mode_bare) {
    if (!starts_message(data_, length_)) return;
    if (get16(data_) != signature) {
      // The older counted form: a message of its own answers, and the
      // index only lists its fields, from the message's own encoding.
      legacy_ = new (malloc(sizeof(message))) message();
      legacy_->unflatten(data_, length_, mode_);
      vector<unsigned char> flat;
      legacy_->flatten(flat);
      flat_view_index::indexer s = {*this, flat.first, flat.size(), false};
      flat_view_index::walk(flat.first, flat.size(), signature_size, false, s);
      return;
    }
    start = signature_size;
  }
  flat_view_index::indexer s = {*this, data_, length_, pass_through};
  flat_view_index::walk(data_, length_, start, pass_through, s);
}

inline const flat_view::entry* flat_view::lookup(unsigned int id) const {
  if (count_ <= linear_max) {
    for (unsigned int k = 0; k < count_; ++k)
      if (inline_[k].id == id) return inline_ + k;
    return nullptr;
  }
  unsigned int slot;
  return flat_view_index::probe(*this, id, slot);
}

unsigned int flat_view::field_id(unsigned int k) const { return k < count_ ? entries_[k].id : no_id; }

inline flat_span flat_view::span_of(const entry* e) const {
  flat_span s = {data_ + e->at, e->n};
  return s;
}

namespace {

inline flat_span span(const string& s) {
  flat_span r = {reinterpret_cast<const unsigned char*>(s.first), s.size()};
  return r;
}
inline flat_span span(const vector<unsigned char>& v) {
  flat_span r = {v.first, v.size()};
  return r;
}
const flat_span no_span = {nullptr, 0};

}  // namespace

// Bool and u32.

bool flat_view::has(bool_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

bool flat_view::get(bool_id id, bool fallback) const {
  if (legacy_) return legacy_->get(id, fallback);
  const entry* e = lookup(id.id());
  return e ? e->n != 0 : fallback;
}

const bool* flat_view::find(bool_id id) const {
  if (legacy_) return legacy_->find(id);
  const entry* e = lookup(id.id());
  if (!e) return nullptr;
  return e->n ? &true_value : &false_value;
}

bool flat_view::has(u32_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

unsigned int flat_view::get(u32_id id, unsigned int fallback) const {
  if (legacy_) return legacy_->get(id, fallback);
  const entry* e = lookup(id.id());
  return e ? e->n : fallback;
}

const unsigned int* flat_view::find(u32_id id) const {
  if (legacy_) return legacy_->find(id);
  const entry* e = lookup(id.id());
  return e ? &e->n : nullptr;
}

// u64: the older form has none, so its message never holds one.

bool flat_view::has(u64_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

unsigned long long flat_view::get(u64_id id, unsigned long long fallback) const {
  unsigned long long v;
  return find(id, v) ? v : fallback;
}

unsigned long long flat_view::value(u64_id id) const { return get(id, 0ull); }

bool flat_view::find(u64_id id, unsigned long long& out) const {
  if (legacy_) {
    if (!legacy_->has(id)) return false;
    out = legacy_->value(id);
    return true;
  }
  const entry* e = lookup(id.id());
  if (!e) return false;
  out = get64(data_ + e->at);
  return true;
}

// String, raw and message values.

bool flat_view::has(string_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

flat_span flat_view::get(string_id id, flat_span fallback) const {
  flat_span s;
  return find(id, s) ? s : fallback;
}

flat_span flat_view::value(string_id id) const { return get(id, no_span); }

bool flat_view::find(string_id id, flat_span& out) const {
  if (legacy_) {
    if (!legacy_->has(id)) return false;
    out = span(legacy_->value(id));
    return true;
  }
  const entry* e = lookup(id.id());
  if (!e) return false;
  out = span_of(e);
  return true;
}

bool flat_view::has(raw_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

flat_span flat_view::value(raw_id id) const {
  flat_span s;
  return find(id, s) ? s : no_span;
}

bool flat_view::find(raw_id id, flat_span& out) const {
  if (legacy_) {
    if (!legacy_->has(id)) return false;
    out = span(legacy_->value(id));
    return true;
  }
  const entry* e = lookup(id.id());
  if (!e) return false;
  out = span_of(e);
  return true;
}

bool flat_view::has(message_id id) const {
  if (legacy_) return legacy_->has(id);
  return lookup(id.id()) != nullptr;
}

flat_span flat_view::value(message_id id) const {
  flat_span s;
  return find(id, s) ? s : no_span;
}

bool flat_view::find(message_id id, flat_span& out) const {
  if (legacy_) {
    if (!legacy_->has(id)) return false;
    out = span(legacy_->value(id));
    return true;
  }
  const entry* e = lookup(id.id());
  if (!e) return false;
  out = span_of(e);
  return true;
}

flat_view flat_view::view(message_id id) const {
  const flat_span s = value(id);
  return flat_view(s.data, s.size);
}

// Arrays.

#define ZM_VIEW_ARRAY_COUNT(kind)                                 \
  bool flat_view::has(kind##_id id) const {                       \
    if (legacy_) return legacy_->has(id);                         \
    return lookup(id.id()) != nullptr;                            \
  }                                                               \
  unsigned int flat_view::count(kind##_id id) const {             \
    if (legacy_) return legacy_->count(id);                       \
    const entry* e = lookup(id.id());                             \
    return e ? e->n : 0;                                          \
  }
ZM_VIEW_ARRAY_COUNT(bool_array)
ZM_VIEW_ARRAY_COUNT(u32_array)
ZM_VIEW_ARRAY_COUNT(string_array)
ZM_VIEW_ARRAY_COUNT(raw_array)
ZM_VIEW_ARRAY_COUNT(message_array)
#undef ZM_VIEW_ARRAY_COUNT

bool flat_view::at(bool_array_id id, unsigned int i) const {
  if (legacy_) return i < legacy_->count(id) && legacy_->value(id).first[i];
  const entry* e = lookup(id.id());
  return e && i < e->n && data_[e->at + i] != 0;
}

unsigned int flat_view::at(u32_array_id id, unsigned int i) const {
  if (legacy_) return i < legacy_->count(id) ? legacy_->value(id).first[i] : 0;
  const entry* e = lookup(id.id());
  return e && i < e->n ? get32(data_ + e->at + u32_element_size * i) : 0;
}

flat_span flat_view::element(const entry* e, unsigned int i) const {
  if (!e || i >= e->n) return no_span;
  unsigned int k = 0;
  unsigned int p = e->at;
  if (walk_id_ == e->id && walk_index_ <= i) {
    k = walk_index_;
    p = walk_at_;
  }
  // The walk over the elements checked that each one is whole.
  for (; k < i; ++k) p += long_length_size + get16(data_ + p);
  const unsigned int size = get16(data_ + p);
  walk_id_ = e->id;
  walk_index_ = i + 1;
  walk_at_ = p + long_length_size + size;
  flat_span s = {data_ + p + long_length_size, size};
  return s;
}

flat_span flat_view::at(string_array_id id, unsigned int i) const {
  if (legacy_) return i < legacy_->count(id) ? span(legacy_->value(id).first[i]) : no_span;
  return element(lookup(id.id()), i);
}

flat_span flat_view::at(raw_array_id id, unsigned int i) const {
  if (legacy_) return i < legacy_->count(id) ? span(legacy_->value(id).first[i]) : no_span;
  return element(lookup(id.id()), i);
}

flat_span flat_view::at(message_array_id id, unsigned int i) const {
  if (legacy_) return i < legacy_->count(id) ? span(legacy_->value(id).first[i]) : no_span;
  return element(lookup(id.id()), i);
}

flat_view flat_view::view(message_array_id id, unsigned int i) const {
  const flat_span s = at(id, i);
  return flat_view(s.data, s.size);
}

message flat_view::to_message() const {
  if (legacy_) return *legacy_;
  if (mode_ == mode_normal) return message(data_, length_);
  message m;
  m.unflatten(data_, length_, mode_);
  return m;
}

}  // namespace zm
