// The flat writer: flat_size and the two flatten operations of zm::message.
//
// One walk over the body, the fields in the writer's order (fields.h),
// serves sizing and writing. Writing goes into space that was sized first,
// without per-value checks; a buffer too small for the encoding gets
// nothing written into it at all. Into a vector whose block holds the bound
// already, the writer sizes as it goes, one bound check a record, so that
// flattening into a reused vector walks the body once.

#include <string.h>

#include "message/body.h"
#include "message/fields.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "support/ostream.h"

namespace zm {

namespace {

using namespace flat;

// Lengths and counts beyond what 16 bits hold are cut (see format.h).
inline unsigned int cut(unsigned int n) { return n > long_max ? long_max : n; }

inline unsigned int byte_length(const vector<unsigned char>& v) { return cut(v.size()); }
inline unsigned int byte_length(const string& s) { return cut(s.size()); }

// Bytes of a string, message or raw record whose value is `length` bytes:
// the exact size, or the bound that counts every length field as 2 bytes.
inline unsigned long long value_record_size(unsigned int length, bool exact) {
  return 1ull * id_size + (exact && length <= short_max ? short_length_size : long_length_size) + length;
}

template <class V>
unsigned long long element_bytes(const vector<V>& elements) {
  unsigned long long total = 0;
  const unsigned int n = cut(elements.size());
  for (unsigned int i = 0; i < n; ++i) total += long_length_size + byte_length(elements.first[i]);
  return total;
}

// Bytes of the record of each value type: the exact size, or the bound that
// counts every u32 long and every length field as 2 bytes.
inline unsigned long long record_size(bool, bool) { return id_size; }
inline unsigned long long record_size(unsigned int value, bool exact) {
  return id_size + (exact && value <= short_max ? u32_short_size : u32_long_size);
}
inline unsigned long long record_size(unsigned long long, bool) { return id_size + u64_size; }
inline unsigned long long record_size(const string& s, bool exact) {
  return value_record_size(byte_length(s), exact);
}
inline unsigned long long record_size(const vector<unsigned char>& v, bool exact) {
  return value_record_size(byte_length(v), exact);
}
inline unsigned long long record_size(const vector<bool>& v, bool) {
  return id_size + count_size + cut(v.size());
}
inline unsigned long long record_size(const vector<unsigned int>& v, bool) {
  return id_size + count_size + 1ull * u32_element_size * cut(v.size());
}
template <class V>
unsigned long long record_size(const vector<V>& elements, bool) {
  static_assert(is_counted_element<V>, "this array kind's records need a record_size of their own");
  return id_size + count_size + element_bytes(elements);
}

// The encoding's length: the bound of flat_size (every u32 long, every length
// 2 bytes) or, with Exact, the length the writer produces. Counted in 64 bits
// so that no message can wrap it. One instance for each, so that the bound
// carries no test of which it is inside its walks.
template <bool Exact>
unsigned long long measure(const message_body* b) {
  unsigned long long total = signature_size;
  const auto add = [&](auto, unsigned int, const auto& value) { total += record_size(value, Exact); };
  if constexpr (Exact) {
    walk_fields(b, add);
  } else {
    total += 1ull * id_size * bool_count(b) + 1ull * (id_size + u32_long_size) * b->u32_table.used;
    walk_list_fields(b, add);
  }
  return total;
}

// Writes into space that measure() said is there, or, with Checked, into
// `room` bytes while the bound of what it has reached fits them (see fits).
template <bool Checked>
class record_writer {
 public:
  explicit record_writer(unsigned char* out, unsigned long long room = 0)
      : start_(out), at_(out), room_(room) {}

  // Checked: adds a record's bound (its size with every length field 2
  // bytes) to the bound so far and tells whether that still fits the room,
  // before anything of the record is written. Unchecked: always true.
  bool fits(unsigned long long record_bound) {
    if (!Checked) return true;
    bound_ += record_bound;
    return bound_ <= room_;
  }

  unsigned int length() const { return static_cast<unsigned int>(at_ - start_); }

  void signature() {
    at_[0] = signature_byte0;
    at_[1] = signature_byte1;
    at_ += signature_size;
  }

  // One field's record, in the order of the walk: true while the walk goes
  // on. The table fields' bound was checked before the walk, at once; each
  // list field's is checked before its record.
  bool put(kind_traits<bool_tag>, unsigned int id, bool value) {
    id_word(id, value);
    return true;
  }
  bool put(kind_traits<u32_tag>, unsigned int id, unsigned int value) {
    short_or_long<u32_long_size>(id, value);
    return true;
  }
  template <class Kind, class Value>
  bool put(Kind, unsigned int id, const Value& value) {
    if (!fits(record_size(value, false))) return false;
    record(id, value);
    return true;
  }

  void record(unsigned int id, unsigned long long value) {
    id_word(id, false);
    put64(at_, value);
    at_ += u64_size;
  }

  void record(unsigned int id, const string& s) { value_record(id, s.first, byte_length(s)); }
  void record(unsigned int id, const vector<unsigned char>& v) {
    value_record(id, v.first, byte_length(v));
  }

  void value_record(unsigned int id, const void* data, unsigned int length) {
    short_or_long<long_length_size>(id, length);
    bytes(data, length);
  }

  void record(unsigned int id, const vector<bool>& v) {
    const unsigned int n = cut(v.size());
    array_head(id, n);
    // A bool is one byte holding 0 or 1, the element's encoding, so the
    // elements are copied as bytes, like a value.
    static_assert(sizeof(bool) == 1, "a bool element is one byte");
    bytes(v.first, n);
  }

  void record(unsigned int id, const vector<unsigned int>& v) {
    const unsigned int n = cut(v.size());
    array_head(id, n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    copy_value(at_, reinterpret_cast<const unsigned char*>(v.first), n * u32_element_size);
    at_ += n * u32_element_size;
#else
    for (unsigned int i = 0; i < n; ++i, at_ += u32_element_size) put32(at_, v.first[i]);
#endif
  }

  // string[], message[] and raw[]: each element a 2-byte length and its bytes.
  template <class V>
  void record(unsigned int id, const vector<V>& v) {
    static_assert(is_counted_element<V>, "this array kind's records need a record writer of their own");
    const unsigned int n = cut(v.size());
    array_head(id, n);
    for (unsigned int i = 0; i < n; ++i) {
      const unsigned int length = byte_length(v.first[i]);
      put16(at_, length);
      at_ += long_length_size;
      bytes(data_of(v.first[i]), length);
    }
  }

  static const void* data_of(const string& s) { return s.first; }
  static const void* data_of(const vector<unsigned char>& v) { return v.first; }

 private:
  // The stored id with short_flag as the record needs; bits 25 and 26 stay.
  void id_word(unsigned int id, bool flag) {
    put32(at_, (id & ~short_flag) | (flag ? short_flag : 0));
    at_ += id_size;
  }

  // The id word and n after it: the short form (short_flag set, n in one
  // byte) when n fits, else the long one (n in LongSize bytes).
  template <unsigned int LongSize>
  void short_or_long(unsigned int id, unsigned int n) {
    static_assert(LongSize == 2 || LongSize == 4, "a long form holds 2 or 4 bytes");
    const bool is_short = n <= short_max;
    id_word(id, is_short);
    if (is_short) {
      *at_++ = static_cast<unsigned char>(n);
      return;
    }
    if constexpr (LongSize == 4)
      put32(at_, n);
    else
      put16(at_, n);
    at_ += LongSize;
  }

  void array_head(unsigned int id, unsigned int n) {
    id_word(id, false);
    put16(at_, n);
    at_ += count_size;
  }

  void bytes(const void* data, unsigned int length) {
    copy_value(at_, static_cast<const unsigned char*>(data), length);
    at_ += length;
  }

  // Most values are a few bytes long: up to 16 are moved here by two word
  // copies whose outputs may overlap each other (never past the n bytes),
  // longer ones by memcpy, so that a short value costs no call.
  static void copy_value(unsigned char* dst, const unsigned char* src, unsigned int n) {
    if (n >= 8) {
      if (n > 16) {
        memcpy(dst, src, n);
        return;
      }
      move_word<8>(dst, src);
      move_word<8>(dst + n - 8, src + n - 8);
    } else if (n >= 4) {
      move_word<4>(dst, src);
      move_word<4>(dst + n - 4, src + n - 4);
    } else if (n != 0) {
      // 1 to 3 bytes: the first, the middle and the last (some the same).
      dst[0] = src[0];
      dst[n / 2] = src[n / 2];
      dst[n - 1] = src[n - 1];
    }
  }

  // N bytes by one fixed-size copy, which compiles to a load and a store.
  template <unsigned int N>
  static void move_word(unsigned char* dst, const unsigned char* src) {
    memcpy(dst, src, N);
  }

  unsigned char* start_;
  unsigned char* at_;
  unsigned long long room_;
  unsigned long long bound_ = 0;
};

// Writes the encoding at out and gives its length in *length. Unchecked, the
// space is there (measure said so) and it always succeeds. Checked, out has
// `room` bytes, and the walk stops with false as soon as the bound of the
// records reached so far, flat_size's count, no longer fits them: it writes
// nothing past the room, and the bytes it wrote then mean nothing. So true
// means that measure<false> would have fitted the room too, in one walk
// instead of two.
template <bool Checked>
bool write(const message_body* b, unsigned char* out, unsigned int* length,
           unsigned long long room = 0) {
  record_writer<Checked> w(out, room);
  const unsigned int bools = bool_count(b);
  if (!w.fits(signature_size + 1ull * id_size * bools +
              1ull * (id_size + u32_long_size) * b->u32_table.used))
    return false;
  w.signature();
  const bool fitted =
      walk_fields(b, [&](auto kind, unsigned int id, const auto& value) { return w.put(kind, id, value); });
  *length = w.length();
  return fitted;
}

inline unsigned int saturate(unsigned long long n) {
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(n);
}

}  // namespace

unsigned int message::flat_size() const { return saturate(measure<false>(body)); }

void message::flatten(unsigned char* buffer, unsigned int* length) const {
  const unsigned long long capacity = *length;
  // Most callers size the buffer with flat_size; only a tighter one needs the
  // exact length before anything is written.
  if (measure<false>(body) > capacity) {
    const unsigned long long needed = measure<true>(body);
    if (needed > capacity) {
      cout << "WARNING: too small buffer for flatten" << endl;
      *length = saturate(needed);
      return;
    }
  }
  write<false>(body, buffer, length);
}

void message::flatten(vector<unsigned char>& out) const {
  // A vector kept from an earlier flatten mostly holds the bound already:
  // the encoding is then written straight into its block, sized on the way.
  // Otherwise the bytes written go unused and the block grows as below.
  out.clear();
  unsigned int written;
  if (write<true>(body, out.first, &written, out.capacity())) {
    out.last = out.first + written;
    return;
  }
  const unsigned long long bound = measure<false>(body);
  if (bound > 0xFFFFFFFFull) {
    // No vector holds that much; such a message has no encoding here, and
    // the vector stays empty.
    return;
  }
  // Room for the bound in one block, the encoding written straight into it,
  // and the length set to what was written: the bytes between are never
  // zeroed first, since the writer fills every one it counts.
  out.reserve(static_cast<unsigned int>(bound));
  unsigned int length;
  write<false>(body, out.first, &length);
  out.last = out.first + length;
}

}  // namespace zm
