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

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "message/format.h"
#include "message/tabulation.h"
#include "support/memory.h"

namespace zm {

namespace {

using namespace flat;

const unsigned int linear_max = flat_view::linear_max;

// The walk's calls into the index are inlined into its loop, the rare ones
// kept out of it.
#if defined(__GNUC__)
#define ZM_VIEW_INLINE inline __attribute__((always_inline))
#define ZM_VIEW_OUTLINE __attribute__((noinline))
#else
#define ZM_VIEW_INLINE inline
#define ZM_VIEW_OUTLINE
#endif

inline unsigned int small_hash(unsigned int id) { return (id * 0x9E3779B1u) >> 25; }
static_assert(2 * flat_view::inline_fields == 128, "small_hash gives 7 bits");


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
  static ZM_VIEW_INLINE void walk(const unsigned char* data, unsigned int length, unsigned int p, bool pass_through,
                                  Sink& s) {
    // One loop for each, so that the common one tests no pass-through mark.
    if (pass_through)
      walk_records<true>(data, length, p, s);
    else
      walk_records<false>(data, length, p, s);
  }

  template <bool pass_through, class Sink>
  static ZM_VIEW_INLINE void walk_records(const unsigned char* data, unsigned int length, unsigned int p, Sink& s) {
    while (length - p >= id_size) {
      const unsigned int record = p;
      const unsigned int word = get32(data + p);
      p += id_size;
      unsigned int left = length - p;
      if (pass_through && (word & pass_through_flag) != 0) {
        unsigned int size = 0;
        // Sized as the reader sizes it; false stops the reader (and the walk).
        if (!value_size(word, data + p, left, size)) return;
        p += size;
        continue;
      }
      const unsigned int id = word & ~short_flag;
      const bool is_short = (word & short_flag) != 0;
      switch (word >> kind_shift) {
        case bool_tag >> kind_shift:
          if (!s.put(id, 0, is_short ? 1 : 0, record)) return;
          break;
        case u32_tag >> kind_shift:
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
        case u64_tag >> kind_shift:
          if (left < u64_size) return;
          if (!s.put(id, p, 0, record)) return;
          p += u64_size;
          break;
        case string_tag >> kind_shift:
        case message_tag >> kind_shift:
        case raw_tag >> kind_shift: {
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
        case bool_array_tag >> kind_shift:
        case u32_array_tag >> kind_shift: {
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
        case string_array_tag >> kind_shift:
        case message_array_tag >> kind_shift:
        case raw_array_tag >> kind_shift: {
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

    // The first fields, up to linear_max, are found and added here with the
    // count in a register (stores into the entries could alias the view's
    // own count); the rest go through the view's hashed index.
    entry* entries;
    unsigned int count;

    ZM_VIEW_INLINE bool put(unsigned int id, unsigned int at, unsigned int n, unsigned int record) {
      entry* e = nullptr;
      if (count < linear_max) {
        for (unsigned int k = 0; k < count; ++k)
          if (entries[k].id == id) e = entries + k;
        if (!e) {
          e = entries + count++;
          e->id = id;
        }
      } else {
        e = slow(id, record);
      }
      e->at = at;
      e->n = n;
      return true;
    }

    ZM_VIEW_INLINE bool touch(unsigned int id, unsigned int at, unsigned int record) {
      bool fresh = true;
      entry* e = nullptr;
      if (count < linear_max) {
        for (unsigned int k = 0; k < count; ++k)
          if (entries[k].id == id) fresh = false;
        if (fresh) {
          e = entries + count++;
          e->id = id;
        }
      } else {
        const unsigned int before = count;
        e = slow(id, record);
        fresh = count != before;
      }
      if (fresh) {
        e->at = at;
        e->n = 0;
      }
      return true;
    }

    // The count as the view keeps it, once the walk is over.
    void finish() { v.count_ = count; }

    // The fields past linear_max. The work is done by a copy of the indexer
    // in a call of its own, so that this one is never taken by address and
    // its count and entries stay in registers through the walk; the count
    // grows when the id is a new field.
    ZM_VIEW_INLINE entry* slow(unsigned int id, unsigned int record) {
      v.count_ = count;
      entry* e = slow_add(v, data, length, pass_through, id, record);
      count = v.count_;
      entries = v.entries_;
      return e;
    }

    static ZM_VIEW_OUTLINE entry* slow_add(flat_view& v, const unsigned char* data, unsigned int length,
                                           bool pass_through, unsigned int id, unsigned int record) {
      indexer s = {v, data, length, pass_through, v.entries_, v.count_};
      bool fresh;
      return s.find_or_add(id, record, fresh);
    }

    entry* find_or_add(unsigned int id, unsigned int record, bool& fresh) {
      unsigned int slot = 0;
      if (entry* e = v.count_ <= linear_max ? linear_find(v, id) : probe(v, id, slot)) {
        fresh = false;
        return e;
      }
      fresh = true;
      if (v.count_ == (v.block_ != nullptr ? v.capacity_ : flat_view::inline_fields)) {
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
      unsigned long long slots = 1;
      while (slots < 2ull * capacity) slots <<= 1;
      // Sized in 64 bits: a size that wrapped would give a block too small.
      const unsigned long long bytes =
          sizeof(big_index) + 1ull * sizeof(entry) * capacity + 1ull * sizeof(unsigned int) * slots;
      if (bytes > SIZE_MAX) abort();  // no address space holds it
      void* block = checked_malloc(static_cast<size_t>(bytes));
      big_index* big = new (block) big_index;
      big->hash.draw(&v, capacity);
      entry* entries = reinterpret_cast<entry*>(static_cast<unsigned char*>(block) + sizeof(big_index));
      memcpy(entries, v.entries_, sizeof(entry) * v.count_);
      v.block_ = block;
      v.entries_ = entries;
      v.capacity_ = capacity;
      v.slots_ = reinterpret_cast<unsigned int*>(entries + capacity);
      v.slot_mask_ = static_cast<unsigned int>(slots - 1);
      memset(v.slots_, 0, static_cast<size_t>(sizeof(unsigned int) * slots));
      for (unsigned int k = 0; k < v.count_; ++k) {
        unsigned int slot = 0;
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
      unsigned int slot = 0;
      probe(v, v.entries_[k].id, slot);
      v.small_slots_[slot] = static_cast<unsigned char>(k + 1);
    }
  }
};

const bool flat_view::bools_[2] = {false, true};

void flat_view::reset(const unsigned char* data, unsigned int length, int mode) {
  clear();
  init(data, length, mode);
}

void flat_view::clear() {
  if (block_ != nullptr) free_block(block_);
  block_ = nullptr;
  if (legacy_ != nullptr) {
    if (legacy_flat_ != nullptr) free_block(legacy_flat_);
    legacy_flat_ = nullptr;
    legacy_->~message();
    free_block(legacy_);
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
      build_legacy();
      return;
    }
    start = signature_size;
  }
  flat_view_index::indexer s = {*this, data_, length_, pass_through, entries_, 0};
  flat_view_index::walk(data_, length_, start, pass_through, s);
  s.finish();
}

// The older counted form: the message the reader builds from it, and the
// index over that message's own flat encoding. An array too long for a
// record's count is marked in its entry: its elements are read from the
// message.
void flat_view::build_legacy() {
  legacy_ = new (checked_malloc(sizeof(message))) message();
  legacy_flat_ = nullptr;
  legacy_->unflatten(data_, length_, mode_);
  vector<unsigned char> flat;
  legacy_->flatten(flat);
  const unsigned int size = flat.size();
  legacy_flat_ = flat.first;
  flat.first = flat.last = flat.limit = nullptr;  // the view owns the block now
  base_ = legacy_flat_;
  flat_view_index::indexer s = {*this, legacy_flat_, size, false, entries_, 0};
  flat_view_index::walk(legacy_flat_, size, signature_size, false, s);
  s.finish();
  for (unsigned int k = 0; k < count_; ++k) {
    entry& e = entries_[k];
    if (is_array(e.id) && e.n == long_max && held_count(e.id) > long_max) e.at = held_by_message;
  }
}

const flat_view::entry* flat_view::lookup_hashed(unsigned int id) const {
  if (count_ <= linear_max) {
    for (unsigned int k = 0; k < count_; ++k)
      if (inline_[k].id == id) {
        hint_ = k + 1;
        return inline_ + k;
      }
    return nullptr;
  }
  unsigned int slot = 0;
  const entry* e = flat_view_index::probe(*this, id, slot);
  if (e) hint_ = static_cast<unsigned int>(e - entries_) + 1;
  return e;
}

namespace {

inline flat_span span(const string& s) {
  return flat_span{reinterpret_cast<const unsigned char*>(s.first), s.size()};
}
inline flat_span span(const vector<unsigned char>& v) { return flat_span{v.first, v.size()}; }

}  // namespace

// Arrays only the built message holds whole.

unsigned int flat_view::held_count(unsigned int id) const {
  switch (id & kind_mask) {
    case bool_array_tag: return legacy_->count(bool_array_id(id));
    case u32_array_tag: return legacy_->count(u32_array_id(id));
    case string_array_tag: return legacy_->count(string_array_id(id));
    case raw_array_tag: return legacy_->count(raw_array_id(id));
    case message_array_tag: return legacy_->count(message_array_id(id));
    default: return 0;
  }
}

bool flat_view::held_bool(unsigned int id, unsigned int i) const {
  const bool_array_id a(id);
  return i < legacy_->count(a) && legacy_->value(a).first[i];
}

unsigned int flat_view::held_u32(unsigned int id, unsigned int i) const {
  const u32_array_id a(id);
  return i < legacy_->count(a) ? legacy_->value(a).first[i] : 0;
}

flat_bools flat_view::held_bools(unsigned int id) const {
  const vector<bool>& v = legacy_->value(bool_array_id(id));
  return flat_bools(nullptr, v.first, v.size());
}

flat_u32s flat_view::held_u32s(unsigned int id) const {
  const vector<unsigned int>& v = legacy_->value(u32_array_id(id));
  return flat_u32s(nullptr, v.first, v.size());
}

flat_span flat_view::held_span(unsigned int id, unsigned int i) const {
  switch (id & kind_mask) {
    case string_array_tag: {
      const string_array_id a(id);
      return i < legacy_->count(a) ? span(legacy_->value(a).first[i]) : flat_span{nullptr, 0};
    }
    case raw_array_tag: {
      const raw_array_id a(id);
      return i < legacy_->count(a) ? span(legacy_->value(a).first[i]) : flat_span{nullptr, 0};
    }
    default: {
      const message_array_id a(id);
      return i < legacy_->count(a) ? span(legacy_->value(a).first[i]) : flat_span{nullptr, 0};
    }
  }
}

flat_span flat_view::element(const entry* e, unsigned int i) const {
  if (!e) return flat_span{nullptr, 0};
  if (e->at == held_by_message) return held_span(e->id, i);
  if (i >= e->n) return flat_span{nullptr, 0};
  unsigned int k = 0;
  unsigned int p = e->at;
  if (walk_id_ == e->id && walk_index_ <= i) {
    k = walk_index_;
    p = walk_at_;
  }
  // The walk that built the index checked that each element is whole.
  for (; k < i; ++k) p += long_length_size + get16(base_ + p);
  const unsigned int size = get16(base_ + p);
  walk_id_ = e->id;
  walk_index_ = i + 1;
  walk_at_ = p + long_length_size + size;
  return flat_span{base_ + p + long_length_size, size};
}

flat_view flat_view::view(message_id id) const {
  const flat_span s = value(id);
  return flat_view(s.data, s.size);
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
