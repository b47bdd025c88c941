// flat_builder: writes a flat message straight from the caller's values,
// without building a zm::message.
//
// A builder appends records to a caller's buffer or to a byte vector. It
// writes the signature when it is made, then one record for each add, in
// the forms message::flatten writes: the short form of a u32 of at most 255
// and of a value of at most 255 bytes, the long one otherwise; a value
// longer than 65535 bytes cut to its first 65535, an array to its first
// 65535 elements (each element cut the same way). So reading the bytes
// gives a message equal to the one the same set calls in the same order
// build (the last add of a field wins, as the last set does), and adding
// the fields in the order flatten writes them gives flatten's bytes.
//
// Into a buffer nothing is allocated. A record that does not fit the room
// left is not written at all, add answers false, and from then on the
// builder refuses every add (ok() false): the bytes written so far are a
// whole message of the records before (a refusal while a nested message is
// being built in place takes that message's record away whole). Into a
// vector the vector grows as
// needed (its growth is the only allocation) and every add succeeds; the
// vector's size is always the bytes written so far, and a vector kept from
// an earlier use keeps its block.
//
// A nested message is added either as its flat bytes or built in place:
// begin_message(id), the nested fields' adds, end_message(). In place, the
// nested records go straight into the output behind a length that
// end_message fills in (moving them one byte down for the short form).
#ifndef ARLAN_MESSAGE_FLAT_BUILDER_H
#define ARLAN_MESSAGE_FLAT_BUILDER_H

#include <string.h>

#include "message/flat_view.h"
#include "message/ids.h"
#include "message/message_bytes.h"
#include "support/bytes.h"
#include "support/string.h"
#include "support/vector.h"

namespace zm {

class flat_builder {
 public:
  // Nested messages open at once, at most.
  static const unsigned int max_depth = 16;

  // Into buffer[0, capacity); a capacity below 2 leaves no room for the
  // signature, and the builder is refused from the start.
  flat_builder(unsigned char* buffer, unsigned int capacity);
  // Into a byte vector, whose content is replaced.
  explicit flat_builder(vector<unsigned char>& out);

  flat_builder(const flat_builder&) = delete;
  flat_builder& operator=(const flat_builder&) = delete;

  // Starts over: only the signature, ok() true again (if it fits).
  void reset();

  // False once an add was refused for want of room (buffer form only), or
  // a begin_message went beyond max_depth, or end_message had no begin.
  bool ok() const { return ok_; }
  // Bytes written so far, and where they start.
  unsigned int size() const { return size_; }
  const unsigned char* data() const { return out_; }

  bool add(bool_id id, bool v);
  bool add(u32_id id, unsigned int v);
  bool add(u64_id id, unsigned long long v);
  bool add(string_id id, const char* text, unsigned int length);
  bool add(string_id id, const char* text);  // up to its terminating zero
  bool add(string_id id, const string& v);
  bool add(raw_id id, const void* data, unsigned int length);
  bool add(raw_id id, const vector<unsigned char>& v);
  // The flat encoding of the nested message, copied as it is.
  bool add(message_id id, const void* flat, unsigned int length);
  bool add(message_id id, const vector<unsigned char>& flat);
  // What another builder has written, as the nested message.
  bool add(message_id id, const flat_builder& nested);

  bool add(bool_array_id id, const bool* v, unsigned int count);
  bool add(u32_array_id id, const unsigned int* v, unsigned int count);
  // Elements as pointer and length each.
  bool add(string_array_id id, const flat_span* v, unsigned int count);
  bool add(raw_array_id id, const flat_span* v, unsigned int count);
  bool add(message_array_id id, const flat_span* v, unsigned int count);
  // Elements as the library's own values.
  bool add(string_array_id id, const string* v, unsigned int count);
  bool add(raw_array_id id, const vector<unsigned char>* v, unsigned int count);
  bool add(message_array_id id, const vector<unsigned char>* v, unsigned int count);
  bool add(message_array_id id, const message_bytes* v, unsigned int count);  // a message's own elements

  // A nested message written in place: its signature now, its records by
  // the adds that follow, its length by end_message. False (and ok() false)
  // when there is no room or max_depth messages are open already.
  bool begin_message(message_id id);
  // Closes the innermost open message; false when none is open or the
  // builder was refused meanwhile.
  bool end_message();
  // Messages begun and not yet ended.
  unsigned int depth() const { return depth_; }

 private:
  bool room(unsigned long long bytes);
  bool grow(unsigned long long bytes);
  void refuse();
  void id_word(unsigned int id, bool flag);
  void wrote();
  bool value_record(unsigned int id, const void* data, unsigned int length);
  static void copy(unsigned char* to, const void* from, unsigned int n);
  template <class Element>
  bool counted_array(unsigned int id, const Element* v, unsigned int count);

  vector<unsigned char>* vector_;  // the vector form's output, else null
  unsigned char* out_;
  unsigned int capacity_;
  unsigned int size_;
  bool ok_;
  unsigned int depth_;
  // Of each open nested message: the offset of its record's id word.
  unsigned int open_[max_depth];
};

// The adds of one fixed-size record or one value, inline: a room check,
// the stores, and the vector's size.

inline bool flat_builder::room(unsigned long long bytes) {
  if (ok_ && size_ + bytes <= capacity_) return true;
  return grow(bytes);
}

// The id with the record flag as the record needs, bits 25 and 26 as given.
inline void flat_builder::id_word(unsigned int id, bool flag) {
  store_le32(out_ + size_, (id & ~0x01000000u) | (flag ? 0x01000000u : 0));
  size_ += 4;
}

inline void flat_builder::wrote() {
  if (vector_) vector_->last = vector_->first + size_;
}

// Most values are a few bytes long: up to 16 are moved by two word copies
// whose outputs may overlap each other (never past the n bytes), longer ones
// by memcpy, so that a short value costs no call.
inline void flat_builder::copy(unsigned char* to, const void* from_bytes, unsigned int n) {
  const unsigned char* from = static_cast<const unsigned char*>(from_bytes);
  if (n >= 8) {
    if (n > 16) {
      memcpy(to, from, n);
      return;
    }
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else if (n != 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

inline bool flat_builder::add(bool_id id, bool v) {
  if (!room(4)) return false;
  id_word(id.id(), v);
  wrote();
  return true;
}

inline bool flat_builder::add(u32_id id, unsigned int v) {
  const bool is_short = v <= 255;
  if (!room(is_short ? 5 : 8)) return false;
  id_word(id.id(), is_short);
  if (is_short) {
    out_[size_++] = static_cast<unsigned char>(v);
  } else {
    store_le32(out_ + size_, v);
    size_ += 4;
  }
  wrote();
  return true;
}

inline bool flat_builder::add(u64_id id, unsigned long long v) {
  if (!room(12)) return false;
  id_word(id.id(), false);
  store_le64(out_ + size_, v);
  size_ += 8;
  wrote();
  return true;
}

inline bool flat_builder::value_record(unsigned int id, const void* data, unsigned int length) {
  const unsigned int n = length > 65535 ? 65535 : length;  // cut as flatten cuts
  const bool is_short = n <= 255;
  if (!room(4ull + (is_short ? 1 : 2) + n)) return false;
  id_word(id, is_short);
  if (is_short) {
    out_[size_++] = static_cast<unsigned char>(n);
  } else {
    store_le16(out_ + size_, n);
    size_ += 2;
  }
  copy(out_ + size_, data, n);
  size_ += n;
  wrote();
  return true;
}

inline bool flat_builder::add(string_id id, const char* text, unsigned int length) {
  return value_record(id.id(), text, length);
}
inline bool flat_builder::add(raw_id id, const void* data, unsigned int length) {
  return value_record(id.id(), data, length);
}
inline bool flat_builder::add(message_id id, const void* flat, unsigned int length) {
  return value_record(id.id(), flat, length);
}

inline bool flat_builder::add(u32_array_id id, const unsigned int* v, unsigned int count) {
  const unsigned int n = count > 65535 ? 65535 : count;
  if (!room(6ull + 4ull * n)) return false;
  id_word(id.id(), false);
  store_le16(out_ + size_, n);
  size_ += 2;
  unsigned char* p = out_ + size_;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  copy(p, v, n * 4);
#else
  for (unsigned int i = 0; i < n; ++i) store_le32(p + 4 * i, v[i]);
#endif
  size_ += n * 4;
  wrote();
  return true;
}

}  // namespace zm

#endif  // ARLAN_MESSAGE_FLAT_BUILDER_H
