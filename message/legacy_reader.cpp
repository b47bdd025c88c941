// The reader of the older counted encoding (format.h), which flat::read
// hands such input to. It stores what it decodes through the message's own
// setters and ref, as a caller would, and needs nothing of the body.
//
// Input comes from the network: every length and count is compared with the
// bytes left before it is used, and reading stops at the first entry that is
// damaged (a header, kind code or value running past the end), keeping the
// entries before it. There is no end step.
#include <assert.h>

#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/reader_elements.h"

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

class legacy_reader {
 public:
  legacy_reader(message& m, const unsigned char* data, unsigned int length)
      : m_(m), data_(data), length_(length), steps_(0), planned_(0) {}

  legacy_reader(const legacy_reader&) = delete;
  legacy_reader& operator=(const legacy_reader&) = delete;

  unsigned long long steps() const { return steps_; }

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
  void read(unsigned int entries) {
    cursor c = {2, 0};
    legacy_entries<true>(c, entries);
    c.pos = 2;
    legacy_entries<false>(c, entries);
    steps_ += c.steps;
  }

 private:
  // The read position and the steps taken.
  struct cursor {
    unsigned int pos;
    unsigned long long steps;
  };

  // One walk over the legacy entries (see legacy).
  template <bool Sizing>
  void legacy_entries(cursor& c, unsigned int entries) {
    for (unsigned int e = 0; e < entries; ++e) {
      ++c.steps;
      if (left(c) < legacy_header_size) return;
      const unsigned int kind = at(c)[0];
      const unsigned int word = get32(at(c) + 1);
      const unsigned int count = get16(at(c) + 5);
      c.pos += legacy_header_size;
      if (kind == 0 || kind > legacy_kind_message) return;
      const unsigned int id = legacy_group(word >> 24) << 16 | (word & 0xFFFF);
      const bool ok =
          count == 1 ? legacy_value<Sizing>(c, kind, id) : legacy_array<Sizing>(c, kind, id, count, e);
      if (!ok) return;
    }
  }

  unsigned int left(const cursor& c) const { return length_ - c.pos; }
  const unsigned char* at(const cursor& c) const { return data_ + c.pos; }

  // Reads a value's length field, as the record reader reads one. True when
  // the field and all the bytes it announces are there (position then after
  // the field). A field cut short leaves the position at its start.
  bool value_length(cursor& c, bool is_short, unsigned int& length) {
    const unsigned int field = is_short ? short_length_size : long_length_size;
    if (left(c) < field) return false;
    length = is_short ? at(c)[0] : get16(at(c));
    c.pos += field;
    return length <= left(c);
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
  bool legacy_value(cursor& c, unsigned int kind, unsigned int id) {
    switch (kind) {
      case legacy_kind_bool:
        if (left(c) < 1) return false;
        if constexpr (!Sizing) m_.set(bool_id(id), at(c)[0] != 0);
        c.pos += 1;
        return true;
      case legacy_kind_u32:
        if (left(c) < 4) return false;
        if constexpr (!Sizing) m_.set(u32_id(id), get32(at(c)));
        c.pos += 4;
        return true;
      case legacy_kind_string: {
        unsigned int length;
        if (!value_length(c, false, length)) return false;
        // The last byte is the text's terminating zero.
        const unsigned int text = length == 0 ? 0 : length - 1;
        if constexpr (!Sizing) m_.set(string_id(id), string(reinterpret_cast<const char*>(at(c)), text));
        c.pos += length;
        return true;
      }
      default: {  // raw or message
        unsigned int length;
        if (!value_length(c, false, length)) return false;
        if constexpr (!Sizing) {
          const vector<unsigned char> bytes(at(c), at(c) + length);
          if (kind == legacy_kind_raw)
            m_.set(raw_id(id), bytes);
          else
            m_.set(message_id(id), bytes);
        }
        c.pos += length;
        return true;
      }
    }
  }

  // A legacy array entry, number `entry`: sized, or appended to what the
  // field holds. False at the first element that runs past the end.
  template <bool Sizing>
  bool legacy_array(cursor& c, unsigned int kind, unsigned int id, unsigned int count, unsigned int entry) {
    switch (kind) {
      case legacy_kind_bool: {
        const unsigned int n = count < left(c) ? count : left(c);
        if constexpr (Sizing) {
          plan(entry, kind, id, n);
        } else {
          vector<bool>& v = appended(entry, bool_array_id(id));
          c.steps += n;
          // The input pointer is taken once: the stores could otherwise alias
          // the read position and make it be loaded again at every element.
          const unsigned char* p = at(c);
          for (unsigned int i = 0; i < n; ++i) v.last[i] = p[i] != 0;
          v.last += n;
        }
        c.pos += n;
        return n == count;
      }
      case legacy_kind_u32: {
        const unsigned int n = count < left(c) / 4 ? count : left(c) / 4;
        if constexpr (Sizing) {
          plan(entry, kind, id, n);
        } else {
          vector<unsigned int>& v = appended(entry, u32_array_id(id));
          c.steps += n;
          const unsigned char* p = at(c);
          for (unsigned int i = 0; i < n; ++i) v.last[i] = get32(p + 4 * i);
          v.last += n;
        }
        c.pos += 4 * n;
        return n == count;
      }
      case legacy_kind_string: return legacy_elements<Sizing>(c, entry, kind, id, string_array_id(id), count);
      case legacy_kind_raw: return legacy_elements<Sizing>(c, entry, kind, id, raw_array_id(id), count);
      default: return legacy_elements<Sizing>(c, entry, kind, id, message_array_id(id), count);
    }
  }

  // Elements that each carry a 2-byte length. An entry asks for room for the
  // elements it holds whole, which the sizing walk counts; the elements
  // before one that runs past the end stay.
  template <bool Sizing, class Id>
  bool legacy_elements(cursor& c, unsigned int entry, unsigned int kind, unsigned int id, Id field, unsigned int count) {
    typename kind_traits<Id::tag>::value_type* v = nullptr;
    if constexpr (!Sizing) v = &appended(entry, field);
    unsigned int i = 0;
    bool whole = true;
    for (; i < count; ++i) {
      ++c.steps;
      unsigned int length;
      if (!value_length(c, false, length)) {
        whole = false;
        break;
      }
      if constexpr (!Sizing) append_element(*v, at(c), length);
      c.pos += length;
    }
    if constexpr (Sizing) plan(entry, kind, id, i);
    return whole;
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
  unsigned long long steps_;
  planned_array plans_[legacy_max_entries];  // arrays, in order of first entry
  unsigned char plan_of_[legacy_max_entries];  // each entry's array
  unsigned int planned_;
};

}  // namespace

namespace flat {

unsigned long long read_legacy(message& m, const unsigned char* data, unsigned int length) {
  assert(length >= signature_size && get16(data) <= legacy_max_entries && "the older form's entry count first");
  legacy_reader r(m, data, length);
  r.read(get16(data));
  return r.steps();
}

}  // namespace flat

}  // namespace zm
