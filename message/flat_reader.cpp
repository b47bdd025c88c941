// The flat reader: unflatten, the constructors and the assignment from flat
// bytes.
//
// Input comes from the network, so every length and count is compared with
// the bytes left before it is used (bytes needed against bytes left, never a
// pointer moved past the end), and no allocation is larger than the input
// can fill. Damage is met by keeping what was decoded and skipping or
// stopping as each case below says. Records are read in one pass; the older
// counted form is walked twice, once to size its arrays and once to decode.
#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "support/memory.h"

namespace zm {

#ifndef NDEBUG
unsigned long long flat::legacy_elements_moved = 0;
unsigned long long flat::legacy_largest_block = 0;
#endif

namespace {

using namespace flat;

inline void count_moved(unsigned int elements) {
#ifndef NDEBUG
  legacy_elements_moved += elements;
#else
  (void)elements;
#endif
}

inline void note_block(unsigned int elements) {
#ifndef NDEBUG
  if (elements > legacy_largest_block) legacy_largest_block = elements;
#else
  (void)elements;
#endif
}

// Builds an element in the vector's spare room when there is some, so that
// an element costs one allocation instead of a temporary and its copy.
template <class T, class... Args>
void append_new(vector<T>& v, Args... args) {
  if (v.last != v.limit) {
    new (v.last) T(args...);
    ++v.last;
  } else {
    v.push_back(T(args...));
  }
}

inline void append_element(vector<string>& v, const unsigned char* p, unsigned int n) {
  append_new(v, reinterpret_cast<const char*>(p), n);
}

// Replaces a byte vector's content with n bytes in one block.
inline void take_bytes(vector<unsigned char>& v, const unsigned char* p, unsigned int n) {
  v.clear();
  v.reserve(n);
  copy_bytes(v.first, p, n);
  v.last += n;
}

template <class Bytes>
inline void append_element(vector<Bytes>& v, const unsigned char* p, unsigned int n) {
  append_new(v);
  take_bytes(v.last[-1], p, n);
}

class reader {
 public:
  reader(message& m, const unsigned char* data, unsigned int length)
      : m_(m), data_(data), length_(length), pos_(0), copied_(0), steps_(0), planned_(0) {}

  unsigned long long steps() const { return steps_; }

  // The flat records from `start` up to the end, then the end step when the
  // input was used up exactly.
  void records(unsigned int start, bool pass_through) {
    pos_ = start;
    copied_ = 0;
    while (left() >= id_size) {
      ++steps_;
      const unsigned int word = get32(at());
      const unsigned int record = pos_;
      pos_ += id_size;
      if (pass_through && (word & pass_through_flag) != 0) {
        if (!keep_undecoded(word, record)) return;
        continue;
      }
      if (!decode(word)) return;
    }
    if (left() != 0) return;  // 1 to 3 bytes left over: no end step
    message_body* b = message_access::body(m_);
    if (pass_through) {
      b->unparsed->resize(copied_);
    } else if (b->unparsed != nullptr) {
      delete_unparsed(b->unparsed);
      b->unparsed = nullptr;
    }
  }

  // The legacy counted form: entries after the 2-byte count. Stops at the
  // first damaged entry and has no end step.
  // An array entry appends to what the field holds, and entry by entry the
  // array's block grows to exactly the room the entry asks for. Done in
  // place, that copies an array that many entries add to once per entry, so
  // the entries are walked twice: the first walk only adds up, for each
  // array, the room its entries ask for, and the second decodes, giving each
  // array at its first entry the block its last entry would leave it with.
  // Both walks make the same checks on the same bytes, so they stop at the
  // same entry.
  void legacy(unsigned int entries) {
    legacy_entries<true>(entries);
    legacy_entries<false>(entries);
  }

 private:
  template <bool Sizing>
  void legacy_entries(unsigned int entries) {
    pos_ = 2;
    for (unsigned int e = 0; e < entries; ++e) {
      ++steps_;
      if (left() < legacy_header_size) return;
      const unsigned int kind = at()[0];
      const unsigned int word = get32(at() + 1);
      const unsigned int count = get16(at() + 5);
      pos_ += legacy_header_size;
      if (kind == 0 || kind > legacy_kind_message) return;
      const unsigned int id = legacy_group(word >> 24) << 16 | (word & 0xFFFF);
      const bool ok =
          count == 1 ? legacy_value<Sizing>(kind, id) : legacy_array<Sizing>(kind, id, count, e);
      if (!ok) return;
    }
  }

  unsigned int left() const { return length_ - pos_; }
  const unsigned char* at() const { return data_ + pos_; }

  // A record with the pass-through mark goes into `unparsed` whole. One whose
  // value runs past the end is not copied: reading stops there, and the
  // retained records stay as the entry step left them.
  bool keep_undecoded(unsigned int word, unsigned int record) {
    unsigned int size = 0;
    if (!value_size(word, size)) return false;
    const unsigned int total = id_size + size;
    vector<unsigned char>& kept = *message_access::body(m_)->unparsed;
    // unparsed is as long as the input and copying never overtakes reading.
    assert(kept.size() - copied_ >= total && "retained records outgrow their buffer");
    copy_bytes(kept.first + copied_, data_ + record, total);
    copied_ += total;
    pos_ += size;
    return true;
  }

  // The number of value bytes after the id word, when all of them are there.
  bool value_size(unsigned int word, unsigned int& size) {
    const unsigned int room = left();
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
        size = field + (is_short ? at()[0] : get16(at()));
        break;
      }
      case bool_array_tag:
      case u32_array_tag: {
        if (room < count_size) return false;
        const unsigned int each = (word & kind_mask) == u32_array_tag ? u32_element_size : 1;
        size = count_size + get16(at()) * each;
        break;
      }
      case string_array_tag:
      case message_array_tag:
      case raw_array_tag: {
        if (room < count_size) return false;
        const unsigned int count = get16(at());
        size = count_size;
        for (unsigned int i = 0; i < count; ++i) {
          ++steps_;
          if (room - size < long_length_size) return false;
          const unsigned int element = long_length_size + get16(at() + size);
          if (room - size < element) return false;
          size += element;
        }
        return true;
      }
      default: size = 0; return true;
    }
    return size <= room;
  }

  // The body, marked as ref would mark it. The body is private from the start
  // of the read, so each record goes straight into it: what ref(id) would do
  // for the record, without the call and its detach check.
  message_body* marked_body() {
    message_body* b = message_access::body(m_);
    assert(b->refcount == 1 && "the reader works on a private body");
    b->unshareable = 1;
    return b;
  }

  scalar_node* scalar(unsigned int fid) {
    message_body* b = marked_body();
    scalar_node* node = find_scalar(b, fid);
    return node ? node : add_scalar(b, fid);
  }

  array_node* array(unsigned int fid) {
    message_body* b = marked_body();
    array_node* node = find_array(b, fid);
    return node ? node : add_array(b, fid);
  }

  // Decodes one record whose id word was just read. False stops the reader
  // at once, without the end step. A record of no kind is its id word alone.
  bool decode(unsigned int word) {
    const unsigned int fid = word & ~short_flag;
    const bool is_short = (word & short_flag) != 0;
    bool go_on = true;
    visit_kind(word & kind_mask, [&](auto kind) { go_on = field(kind, fid, is_short); });
    return go_on;
  }

  // One field of each kind, from the bytes after its id word.
  bool field(kind_traits<bool_tag>, unsigned int fid, bool is_short) {
    *bool_slot(marked_body(), fid) = is_short;
    return true;
  }

  bool field(kind_traits<u32_tag>, unsigned int fid, bool is_short) {
    if (is_short) {
      if (left() < u32_short_size) return false;
      *marked_body()->u32_table.insert(fid) = at()[0];
      pos_ += u32_short_size;
    } else {
      if (left() < u32_long_size) return false;
      *marked_body()->u32_table.insert(fid) = get32(at());
      pos_ += u32_long_size;
    }
    return true;
  }

  bool field(kind_traits<u64_tag>, unsigned int fid, bool) {
    // Checked before the node is made: a cut record leaves no field.
    if (left() < u64_size) return false;
    scalar(fid)->u64 = get64(at());
    pos_ += u64_size;
    return true;
  }

  bool field(kind_traits<string_tag>, unsigned int fid, bool is_short) {
    // As ref(string_id) then assign, but a new field is made with its text
    // in one step.
    message_body* b = marked_body();
    scalar_node* node = find_scalar(b, fid);
    unsigned int length;
    const bool whole = value_length(is_short, length);
    const char* text = reinterpret_cast<const char*>(at());
    if (!node) {
      if (whole)
        add_string(b, fid, text, length);
      else
        add_scalar(b, fid);
    } else if (whole) {
      node->text.assign(text, length);
    }
    if (whole) pos_ += length;
    return true;
  }

  // The byte and array kinds: the field's node, found or added, and its
  // value read by the overload for the value's type (each keeps what part
  // of a cut value the format lets it keep).
  template <class Kind>
  bool field(Kind, unsigned int fid, bool is_short) {
    return value(Kind::value(*node(static_cast<typename Kind::node_type*>(nullptr), fid)), is_short);
  }

  scalar_node* node(scalar_node*, unsigned int fid) { return scalar(fid); }
  array_node* node(array_node*, unsigned int fid) { return array(fid); }

  bool value(vector<unsigned char>& v, bool is_short) {
    bytes_value(v, is_short);
    return true;
  }
  bool value(vector<bool>& v, bool) {
    bool_array(v);
    return true;
  }
  bool value(vector<unsigned int>& v, bool) {
    u32_array(v);
    return true;
  }
  template <class T>
  bool value(vector<T>& v, bool) {
    counted_array(v);
    return true;
  }

  // Reads a value's length field. True when the field and all the bytes it
  // announces are there (position then after the field). A field cut short
  // leaves the position at its start; a value cut short leaves it after the
  // field, so the bytes that follow are read as further records.
  bool value_length(bool is_short, unsigned int& length) {
    const unsigned int field = is_short ? short_length_size : long_length_size;
    if (left() < field) return false;
    length = is_short ? at()[0] : get16(at());
    pos_ += field;
    return length <= left();
  }

  void bytes_value(vector<unsigned char>& value, bool is_short) {
    unsigned int length;
    if (!value_length(is_short, length)) return;
    take_bytes(value, at(), length);
    pos_ += length;
  }

  // Reads an array's count and empties the array. False when the count is
  // cut short (the array keeps its elements) or, with `each` given, when not
  // all of the elements are there (the array stays empty).
  template <class T>
  bool array_count(vector<T>& v, unsigned int each, unsigned int& count) {
    if (left() < count_size) return false;
    count = get16(at());
    pos_ += count_size;
    v.clear();
    return each == 0 || count <= left() / each;
  }

  void bool_array(vector<bool>& v) {
    unsigned int count;
    if (!array_count(v, 1, count)) return;
    steps_ += count;
    v.reserve(count);
    const unsigned char* p = at();
    for (unsigned int i = 0; i < count; ++i) v.last[i] = p[i] != 0;
    v.last += count;
    pos_ += count;
  }

  void u32_array(vector<unsigned int>& v) {
    unsigned int count;
    if (!array_count(v, u32_element_size, count)) return;
    steps_ += count;
    v.reserve(count);
    const unsigned char* p = at();
    for (unsigned int i = 0; i < count; ++i) v.last[i] = get32(p + u32_element_size * i);
    v.last += count;
    pos_ += count * u32_element_size;
  }

  // Elements appended one by one; an element cut short ends the array, and
  // reading goes on at it (its length field cut) or right after its length
  // field (its bytes cut).
  template <class T>
  void counted_array(vector<T>& v) {
    unsigned int count;
    if (!array_count(v, 0, count)) return;
    // Every element takes at least its 2-byte length, so the input bounds
    // how many there can be, whatever the count says.
    const unsigned int possible = left() / long_length_size;
    v.reserve(count < possible ? count : possible);
    for (unsigned int i = 0; i < count; ++i) {
      ++steps_;
      unsigned int length;
      if (!value_length(false, length)) return;
      append_element(v, at(), length);
      pos_ += length;
    }
  }

  static unsigned int legacy_group(unsigned int code) {
    switch (code & 0xF) {
      case legacy_group_std: return group_std;
      case legacy_group_local: return group_local;
      case legacy_group_sys: return group_sys;
      default: return group_global;
    }
  }

  // A legacy single value, stored with set when decoding. False when it
  // runs past the end.
  template <bool Sizing>
  bool legacy_value(unsigned int kind, unsigned int id) {
    switch (kind) {
      case legacy_kind_bool:
        if (left() < 1) return false;
        if constexpr (!Sizing) m_.set(bool_id(id), at()[0] != 0);
        pos_ += 1;
        return true;
      case legacy_kind_u32:
        if (left() < 4) return false;
        if constexpr (!Sizing) m_.set(u32_id(id), get32(at()));
        pos_ += 4;
        return true;
      case legacy_kind_string: {
        unsigned int length;
        if (!value_length(false, length)) return false;
        // The last byte is the text's terminating zero.
        const unsigned int text = length == 0 ? 0 : length - 1;
        if constexpr (!Sizing) m_.set(string_id(id), string(reinterpret_cast<const char*>(at()), text));
        pos_ += length;
        return true;
      }
      default: {  // raw or message
        unsigned int length;
        if (!value_length(false, length)) return false;
        if constexpr (!Sizing) {
          const vector<unsigned char> bytes(at(), at() + length);
          if (kind == legacy_kind_raw)
            m_.set(raw_id(id), bytes);
          else
            m_.set(message_id(id), bytes);
        }
        pos_ += length;
        return true;
      }
    }
  }

  // A legacy array entry, number `entry`: sized, or appended to what the
  // field holds. False at the first element that runs past the end.
  template <bool Sizing>
  bool legacy_array(unsigned int kind, unsigned int id, unsigned int count, unsigned int entry) {
    switch (kind) {
      case legacy_kind_bool: {
        const unsigned int n = count < left() ? count : left();
        if constexpr (Sizing) {
          plan(entry, kind, id, n);
        } else {
          vector<bool>& v = appended(entry, bool_array_id(id));
          steps_ += n;
          // The input pointer is taken once: the stores could otherwise alias
          // the read position and make it be loaded again at every element.
          const unsigned char* p = at();
          for (unsigned int i = 0; i < n; ++i) v.last[i] = p[i] != 0;
          v.last += n;
        }
        pos_ += n;
        return n == count;
      }
      case legacy_kind_u32: {
        const unsigned int n = count < left() / 4 ? count : left() / 4;
        if constexpr (Sizing) {
          plan(entry, kind, id, n);
        } else {
          vector<unsigned int>& v = appended(entry, u32_array_id(id));
          steps_ += n;
          const unsigned char* p = at();
          for (unsigned int i = 0; i < n; ++i) v.last[i] = get32(p + 4 * i);
          v.last += n;
        }
        pos_ += 4 * n;
        return n == count;
      }
      case legacy_kind_string: return legacy_elements<Sizing>(entry, kind, id, string_array_id(id), count);
      case legacy_kind_raw: return legacy_elements<Sizing>(entry, kind, id, raw_array_id(id), count);
      default: return legacy_elements<Sizing>(entry, kind, id, message_array_id(id), count);
    }
  }

  // Elements that each carry a 2-byte length. An entry asks for room for its
  // count, or for as many elements as the bytes left could hold when that is
  // fewer; the elements before one that runs past the end stay.
  template <bool Sizing, class Id>
  bool legacy_elements(unsigned int entry, unsigned int kind, unsigned int id, Id field, unsigned int count) {
    const unsigned int possible = left() / long_length_size;
    if constexpr (Sizing) plan(entry, kind, id, count < possible ? count : possible);
    typename kind_traits<Id::tag>::value_type* v = nullptr;
    if constexpr (!Sizing) v = &appended(entry, field);
    for (unsigned int i = 0; i < count; ++i) {
      ++steps_;
      unsigned int length;
      if (!value_length(false, length)) return false;
      if constexpr (!Sizing) append_element(*v, at(), length);
      pos_ += length;
    }
    return true;
  }

  // What the sizing walk learns of an array that entries append to: which
  // field it is, and the room all of its entries ask for; then, once its
  // first entry is decoded, the array itself.
  struct planned_array {
    unsigned int kind;  // legacy kind code
    unsigned int id;    // field number with its group
    unsigned int room;  // elements, at most 255 entries of 65535
    void* array;
  };

  // Adds an entry's room to its array's plan; a field first seen gets a plan
  // of its own. There are at most as many arrays as entries.
  void plan(unsigned int entry, unsigned int kind, unsigned int id, unsigned int room) {
    unsigned int i = 0;
    while (i < planned_ && (plans_[i].kind != kind || plans_[i].id != id)) ++i;
    if (i == planned_) {
      assert(planned_ < legacy_max_entries && "one array per entry");
      plans_[planned_++] = planned_array{kind, id, 0, nullptr};
    }
    plans_[i].room += room;
    plan_of_[entry] = static_cast<unsigned char>(i);
  }

  // The array an entry appends to, found through the plan. At its first
  // entry it is fetched as ref fetches it and given the block it is to end
  // with: the elements it holds and all the room its entries ask for.
  template <class Id>
  typename kind_traits<Id::tag>::value_type& appended(unsigned int entry, Id field) {
    typedef typename kind_traits<Id::tag>::value_type array_type;
    planned_array& a = plans_[plan_of_[entry]];
    if (a.array == nullptr) {
      array_type& v = m_.ref(field);
      const unsigned int needed = v.size() + a.room;
      if (needed > v.capacity()) {
        count_moved(v.size());
        v.reserve(needed);
        note_block(v.capacity());
      }
      a.array = &v;
    }
    return *static_cast<array_type*>(a.array);
  }

  message& m_;
  const unsigned char* data_;
  unsigned int length_;
  unsigned int pos_;      // read position
  unsigned int copied_;   // copy position in unparsed
  unsigned long long steps_;
  planned_array plans_[legacy_max_entries];  // legacy arrays, in order of first entry
  unsigned char plan_of_[legacy_max_entries];  // each legacy entry's array
  unsigned int planned_;
};

}  // namespace

namespace flat {

unsigned long long read(message& m, const unsigned char* data, unsigned int length, int mode) {
  assert((data != nullptr || length == 0) && "no bytes to read");
  message_body* b = message_access::private_body(m);
  if (length == 0) return 0;
  if (mode == mode_pass_through) {
    if (b->unparsed == nullptr)
      b->unparsed = new_unparsed(length);
    else
      b->unparsed->resize(length);
  }
  reader r(m, data, length);
  if (mode == mode_bare) {
    r.records(0, false);
    return r.steps();
  }
  if (!starts_message(data, length)) return 0;
  const unsigned int first = get16(data);
  if (first == signature)
    r.records(signature_size, mode == mode_pass_through);
  else
    r.legacy(first);
  return r.steps();
}

}  // namespace flat

void message::unflatten(const unsigned char* data, unsigned int length, int mode) {
  flat::read(*this, data, length, mode);
}

message::message(const unsigned char* data, unsigned int length) : body(new_body()) {
  flat::read(*this, data, length, mode_normal);
}

message::message(const vector<unsigned char>& flat) : body(new_body()) {
  flat::read(*this, flat.first, flat.size(), mode_normal);
}

message& message::operator=(const vector<unsigned char>& flat) {
  // The bytes may belong to the old body, so it goes only after the decode.
  message_body* old = body;
  body = new_body();
  flat::read(*this, flat.first, flat.size(), mode_normal);
  if (--old->refcount == 0) release_body(old);
  return *this;
}

}  // namespace zm
