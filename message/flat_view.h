// flat_view: reads the fields of a flat message in place, without building a
// zm::message.
//
// A view is made from a pointer and a length and copies nothing: string,
// raw and message values come back as pointer and length into the input,
// a nested message value as another view over its bytes. Made, it walks the
// records once and keeps, for every field the input names, where its value
// stands; for up to inline_fields fields that index lives inside the view
// and nothing is allocated, beyond that the index takes one block.
//
// Every answer is the one zm::message gives for the same bytes: a view made
// with mode m answers as a fresh message after unflatten(data, length, m),
// and one made without a mode as zm::message(data, length). So the last
// record of a field wins, a damaged or cut record leaves the field as the
// reader leaves it (created empty, kept, emptied or cut short), records of
// no kind and, in mode_pass_through, records with the pass-through mark
// are no fields, and an array is what its last whole-enough record makes
// of it.
//
// The older counted encoding appends array entries to each other and
// converts its strings, so a view over it builds a zm::message internally
// (that message's allocations, and one block for its flat encoding) and
// answers from that message's encoding: built_message() tells. Pointers
// handed out then point into that encoding, which lives as long as the
// view.
//
// The input must stay unchanged and alive as long as the view and every
// pointer taken from it. A view is neither copied nor moved (its answers
// may point into it); a nested view is returned by value all the same.
#ifndef ARLAN_MESSAGE_FLAT_VIEW_H
#define ARLAN_MESSAGE_FLAT_VIEW_H

#include "message/flat_span.h"
#include "message/ids.h"
#include "message/message.h"
#include "support/bytes.h"
#include "support/vector.h"

namespace zm {

// The elements of a u32[] field, found once: size() is what count gives and
// at(i) what at(id, i) gives (0 at i not below the size), without looking
// the field up again. Absent, it is empty. It points into the view (the
// input, or for the older form the message built inside it) and is good as
// long as the view is.
class flat_u32s {
 public:
  flat_u32s() : le_(nullptr), held_(nullptr), size_(0) {}
  flat_u32s(const unsigned char* le, const unsigned int* held, unsigned int size) : le_(le), held_(held), size_(size) {}

  unsigned int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  unsigned int at(unsigned int i) const {
    if (i >= size_) return 0;
    return held_ ? held_[i] : load_le32(le_ + 4 * i);
  }
  unsigned int operator[](unsigned int i) const { return at(i); }

 private:
  const unsigned char* le_;   // the elements in the flat bytes, 4 each
  const unsigned int* held_;  // or, when non-null, the built message's
  unsigned int size_;
};

// The elements of a bool[] field, found once, as flat_u32s for u32[]: at(i)
// is what at(id, i) gives (false at i not below the size).
class flat_bools {
 public:
  flat_bools() : bytes_(nullptr), held_(nullptr), size_(0) {}
  flat_bools(const unsigned char* bytes, const bool* held, unsigned int size) : bytes_(bytes), held_(held), size_(size) {}

  unsigned int size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool at(unsigned int i) const {
    if (i >= size_) return false;
    return held_ ? held_[i] : bytes_[i] != 0;
  }
  bool operator[](unsigned int i) const { return at(i); }

 private:
  const unsigned char* bytes_;  // the elements in the flat bytes, 1 each
  const bool* held_;            // or, when non-null, the built message's
  unsigned int size_;
};

class flat_view {
 public:
  // Fields held in the view itself; more take one allocation.
  static const unsigned int inline_fields = 64;
  // Fields searched one by one; more are found through a hash.
  static const unsigned int linear_max = 8;

  // No bytes: no fields.
  flat_view();
  // As zm::message(data, length).
  flat_view(const unsigned char* data, unsigned int length);
  // As a fresh message after unflatten(data, length, mode); a mode other than
  // the three reads as mode_normal, as there.
  flat_view(const unsigned char* data, unsigned int length, int mode);
  // Over a byte vector's content (a raw value, a message field's bytes).
  explicit flat_view(const vector<unsigned char>& flat, int mode = mode_normal);
  ~flat_view();

  flat_view(const flat_view&) = delete;
  flat_view& operator=(const flat_view&) = delete;

  // Reads other bytes in this view, as a new view over them would.
  void reset(const unsigned char* data, unsigned int length, int mode = mode_normal);

  const unsigned char* data() const { return data_; }
  unsigned int length() const { return length_; }
  int mode() const { return mode_; }
  // True when the input was the older counted encoding and the answers come
  // from a message built inside the view.
  bool built_message() const { return legacy_ != nullptr; }

  // The fields, each once, in the order of their first record (for the
  // older encoding: the order in which message::flatten writes them).
  unsigned int field_count() const { return count_; }
  // The full id of the k-th field, k below field_count(); its kind is
  // kind_of(id), and the typed id of that kind made from it reads it.
  unsigned int field_id(unsigned int k) const;

  // Scalars. get with a fallback answers it when the field is absent; find
  // answers null (bool, u32) or false (the others) then. value answers the
  // stored value, or 0 or an empty span when absent.
  bool has(bool_id id) const;
  bool get(bool_id id, bool fallback) const;
  const bool* find(bool_id id) const;

  bool has(u32_id id) const;
  unsigned int get(u32_id id, unsigned int fallback) const;
  const unsigned int* find(u32_id id) const;

  bool has(u64_id id) const;
  unsigned long long get(u64_id id, unsigned long long fallback) const;
  unsigned long long value(u64_id id) const;
  bool find(u64_id id, unsigned long long& out) const;

  bool has(string_id id) const;
  flat_span get(string_id id, flat_span fallback) const;
  flat_span value(string_id id) const;
  bool find(string_id id, flat_span& out) const;

  bool has(raw_id id) const;
  flat_span value(raw_id id) const;
  bool find(raw_id id, flat_span& out) const;

  bool has(message_id id) const;
  flat_span value(message_id id) const;
  bool find(message_id id, flat_span& out) const;
  // The nested message as a view of its own, in mode_normal (no fields when
  // the field is absent).
  flat_view view(message_id id) const;

  // Arrays: has, the element count (0 when absent) and element i, i below
  // the count. Elements of string[], raw[] and message[] are found by
  // walking their lengths; the view remembers where the last one it handed
  // out ended, so taking them in rising order walks each array once.
  bool has(bool_array_id id) const;
  unsigned int count(bool_array_id id) const;
  bool at(bool_array_id id, unsigned int i) const;

  bool has(u32_array_id id) const;
  unsigned int count(u32_array_id id) const;
  unsigned int at(u32_array_id id, unsigned int i) const;

  // A bool[] or u32[] field's elements with one lookup, for reading many:
  // elements(id).size() == count(id), elements(id).at(i) == at(id, i).
  flat_bools elements(bool_array_id id) const;
  flat_u32s elements(u32_array_id id) const;

  bool has(string_array_id id) const;
  unsigned int count(string_array_id id) const;
  flat_span at(string_array_id id, unsigned int i) const;

  bool has(raw_array_id id) const;
  unsigned int count(raw_array_id id) const;
  flat_span at(raw_array_id id, unsigned int i) const;

  bool has(message_array_id id) const;
  unsigned int count(message_array_id id) const;
  flat_span at(message_array_id id, unsigned int i) const;
  flat_view view(message_array_id id, unsigned int i) const;

  // The full message, as zm::message(data, length), or unflatten in the
  // view's mode, gives it.
  message to_message() const;

  // Where a field's value stands: for bool and u32 the value itself, for
  // u64 the offset of its 8 bytes; for the byte kinds the offset and length
  // of the bytes; for arrays the offset of the first element and the count.
  // Internal to the view; public for its implementation's helpers only.
  struct entry {
    unsigned int id;
    unsigned int at;
    unsigned int n;
  };

 private:
  friend struct flat_view_index;

  // In an entry's `at`: an array longer than a record can count (only the
  // older form's entries appending to one array make one), whose elements
  // only the built message holds.
  static const unsigned int held_by_message = 0xFFFFFFFFu;

  const entry* lookup(unsigned int id) const;
  const entry* lookup_hashed(unsigned int id) const;
  flat_span span_of(const entry* e) const { return flat_span{base_ + e->at, e->n}; }
  flat_span element(const entry* e, unsigned int i) const;
  unsigned int held_count(unsigned int id) const;
  unsigned int held_u32(unsigned int id, unsigned int i) const;
  bool held_bool(unsigned int id, unsigned int i) const;
  flat_bools held_bools(unsigned int id) const;
  flat_u32s held_u32s(unsigned int id) const;
  flat_span held_span(unsigned int id, unsigned int i) const;
  void init(const unsigned char* data, unsigned int length, int mode);
  void clear();
  void build();
  void build_legacy();

  static const bool bools_[2];

  const unsigned char* data_;
  unsigned int length_;
  int mode_;
  const unsigned char* base_;  // the bytes the index points into
  unsigned int count_;         // fields in entries_
  unsigned int capacity_;      // room in the allocated index (set with block_)
  entry* entries_;             // inline_ or a block of its own
  unsigned int* slots_;        // hash of the index once it is large, else null
  unsigned int slot_mask_;     // set with slots_
  void* block_;                // the allocated index, null when inline
  message* legacy_;            // the message built from the older encoding
  unsigned char* legacy_flat_; // that message's flat encoding, which base_ is
                               // (set with legacy_)
  // The last counted-array element handed out: its field, number and the
  // offset where it ended (the two set once walk_id_ names a field).
  mutable unsigned int walk_id_;
  mutable unsigned int walk_index_;
  mutable unsigned int walk_at_;
  mutable unsigned int hint_;  // the entry after the one found last
  entry inline_[inline_fields];
  unsigned char small_slots_[2 * inline_fields];  // hash of the inline index
};

// The reads, inline: one index search each.

// Made and dropped inline: the walk over the records is the one call. Only
// what every view reads is set here; the members that go with the
// allocated index, the built message and the element walk are set with
// them.

inline void flat_view::init(const unsigned char* data, unsigned int length, int mode) {
  data_ = data;
  length_ = length;
  mode_ = mode;
  base_ = data;
  count_ = 0;
  entries_ = inline_;
  slots_ = nullptr;
  block_ = nullptr;
  legacy_ = nullptr;
  walk_id_ = no_id;
  hint_ = 0;
  build();
}

inline flat_view::flat_view() { init(nullptr, 0, mode_normal); }
inline flat_view::flat_view(const unsigned char* data, unsigned int length) { init(data, length, mode_normal); }
inline flat_view::flat_view(const unsigned char* data, unsigned int length, int mode) { init(data, length, mode); }
inline flat_view::flat_view(const vector<unsigned char>& flat, int mode) { init(flat.first, flat.size(), mode); }
// Only a large index or the older form's message left anything to free.
inline flat_view::~flat_view() {
  if (block_ != nullptr || legacy_ != nullptr) clear();
}

// Fields are mostly read in the order of their records, and a field is
// often read again right after (has, then get): the entry after the one
// found last and that one itself are tried first.
inline const flat_view::entry* flat_view::lookup(unsigned int id) const {
  const unsigned int h = hint_;
  if (h < count_ && entries_[h].id == id) {
    hint_ = h + 1;
    return entries_ + h;
  }
  // At h == 0, h - 1 wraps past every count.
  if (h - 1 < count_ && entries_[h - 1].id == id) return entries_ + h - 1;
  return lookup_hashed(id);
}

inline unsigned int flat_view::field_id(unsigned int k) const { return k < count_ ? entries_[k].id : no_id; }

inline bool flat_view::has(bool_id id) const { return lookup(id.id()) != nullptr; }
inline bool flat_view::get(bool_id id, bool fallback) const {
  const entry* e = lookup(id.id());
  return e ? e->n != 0 : fallback;
}
inline const bool* flat_view::find(bool_id id) const {
  const entry* e = lookup(id.id());
  return e ? &bools_[e->n != 0] : nullptr;
}

inline bool flat_view::has(u32_id id) const { return lookup(id.id()) != nullptr; }
inline unsigned int flat_view::get(u32_id id, unsigned int fallback) const {
  const entry* e = lookup(id.id());
  return e ? e->n : fallback;
}
inline const unsigned int* flat_view::find(u32_id id) const {
  const entry* e = lookup(id.id());
  return e ? &e->n : nullptr;
}

inline bool flat_view::has(u64_id id) const { return lookup(id.id()) != nullptr; }
inline bool flat_view::find(u64_id id, unsigned long long& out) const {
  const entry* e = lookup(id.id());
  if (!e) return false;
  out = load_le64(base_ + e->at);
  return true;
}
inline unsigned long long flat_view::get(u64_id id, unsigned long long fallback) const {
  unsigned long long v;
  return find(id, v) ? v : fallback;
}
inline unsigned long long flat_view::value(u64_id id) const { return get(id, 0ull); }

// string, raw and message: the same three reads.
#define ZM_VIEW_SPAN_READS(kind)                                           \
  inline bool flat_view::has(kind##_id id) const { return lookup(id.id()) != nullptr; } \
  inline bool flat_view::find(kind##_id id, flat_span& out) const {        \
    const entry* e = lookup(id.id());                                      \
    if (!e) return false;                                                  \
    out = span_of(e);                                                      \
    return true;                                                           \
  }                                                                        \
  inline flat_span flat_view::value(kind##_id id) const {                  \
    const entry* e = lookup(id.id());                                      \
    return e ? span_of(e) : flat_span{nullptr, 0};                         \
  }
ZM_VIEW_SPAN_READS(string)
ZM_VIEW_SPAN_READS(raw)
ZM_VIEW_SPAN_READS(message)
#undef ZM_VIEW_SPAN_READS

inline flat_span flat_view::get(string_id id, flat_span fallback) const {
  const entry* e = lookup(id.id());
  return e ? span_of(e) : fallback;
}

// Arrays: has and count the same for every kind.
#define ZM_VIEW_ARRAY_READS(kind)                                          \
  inline bool flat_view::has(kind##_id id) const { return lookup(id.id()) != nullptr; } \
  inline unsigned int flat_view::count(kind##_id id) const {               \
    const entry* e = lookup(id.id());                                      \
    if (!e) return 0;                                                      \
    return e->at != held_by_message ? e->n : held_count(e->id);            \
  }
ZM_VIEW_ARRAY_READS(bool_array)
ZM_VIEW_ARRAY_READS(u32_array)
ZM_VIEW_ARRAY_READS(string_array)
ZM_VIEW_ARRAY_READS(raw_array)
ZM_VIEW_ARRAY_READS(message_array)
#undef ZM_VIEW_ARRAY_READS

inline bool flat_view::at(bool_array_id id, unsigned int i) const {
  const entry* e = lookup(id.id());
  if (!e) return false;
  if (e->at == held_by_message) return held_bool(e->id, i);
  return i < e->n && base_[e->at + i] != 0;
}

inline unsigned int flat_view::at(u32_array_id id, unsigned int i) const {
  const entry* e = lookup(id.id());
  if (!e) return 0;
  if (e->at == held_by_message) return held_u32(e->id, i);
  return i < e->n ? load_le32(base_ + e->at + 4 * i) : 0;
}

inline flat_bools flat_view::elements(bool_array_id id) const {
  const entry* e = lookup(id.id());
  if (!e) return flat_bools();
  if (e->at == held_by_message) return held_bools(e->id);
  return flat_bools(base_ + e->at, nullptr, e->n);
}

inline flat_u32s flat_view::elements(u32_array_id id) const {
  const entry* e = lookup(id.id());
  if (!e) return flat_u32s();
  if (e->at == held_by_message) return held_u32s(e->id);
  return flat_u32s(base_ + e->at, nullptr, e->n);
}

inline flat_span flat_view::at(string_array_id id, unsigned int i) const { return element(lookup(id.id()), i); }
inline flat_span flat_view::at(raw_array_id id, unsigned int i) const { return element(lookup(id.id()), i); }
inline flat_span flat_view::at(message_array_id id, unsigned int i) const { return element(lookup(id.id()), i); }

}  // namespace zm

#endif  // ARLAN_MESSAGE_FLAT_VIEW_H
