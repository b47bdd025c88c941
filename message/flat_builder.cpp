// flat_builder: flat records from the caller's values, in the forms of
// flat_writer.cpp. Every add first makes sure the whole record fits (or,
// into a vector, that the vector holds it), then writes it in one go, so a
// refused record leaves nothing behind.
#include "message/flat_builder.h"

#include <string.h>

#include "message/format.h"

namespace zm {

namespace {

using namespace flat;

// Lengths and counts beyond what 16 bits hold are cut, as flatten cuts them.
inline unsigned int cut(unsigned int n) { return n > long_max ? long_max : n; }

inline unsigned int element_size(const flat_span& s) { return s.size; }
inline const void* element_data(const flat_span& s) { return s.data; }
inline unsigned int element_size(const string& s) { return s.size(); }
inline const void* element_data(const string& s) { return s.first; }
inline unsigned int element_size(const vector<unsigned char>& v) { return v.size(); }
inline const void* element_data(const vector<unsigned char>& v) { return v.first; }

}  // namespace

flat_builder::flat_builder(unsigned char* buffer, unsigned int capacity)
    : vector_(nullptr), out_(buffer), capacity_(capacity), size_(0), ok_(true), depth_(0) {
  reset();
}

flat_builder::flat_builder(vector<unsigned char>& out)
    : vector_(&out), out_(out.first), capacity_(out.capacity()), size_(0), ok_(true), depth_(0) {
  reset();
}

void flat_builder::reset() {
  size_ = 0;
  depth_ = 0;
  ok_ = true;
  if (vector_) vector_->clear();
  if (!room(signature_size)) return;
  out_[0] = signature_byte0;
  out_[1] = signature_byte1;
  size_ = signature_size;
  if (vector_) vector_->last = vector_->first + size_;
}

// `bytes` more do not fit the room there is: the vector form makes them
// fit, the buffer form refuses, and a refusal is kept (every later add is
// refused too).
bool flat_builder::grow(unsigned long long bytes) {
  if (!ok_) return false;
  const unsigned long long needed = size_ + bytes;
  if (vector_ != nullptr && needed <= 0xFFFFFFFFull) {
    vector_->reserve(static_cast<unsigned int>(needed));
    out_ = vector_->first;
    capacity_ = vector_->capacity();
    return true;
  }
  refuse();
  return false;
}

// From now on every add is refused. A nested message still open goes with
// its record whole, so that the bytes left are the records before it.
void flat_builder::refuse() {
  ok_ = false;
  if (depth_ != 0) {
    size_ = open_[0];
    depth_ = 0;
    if (vector_) vector_->last = vector_->first + size_;
  }
}

#define ZM_BUILDER_DONE() \
  do {                    \
    wrote();              \
    return true;          \
  } while (0)

bool flat_builder::add(string_id id, const char* text) {
  return value_record(id.id(), text, static_cast<unsigned int>(strlen(text)));
}

bool flat_builder::add(string_id id, const string& v) { return value_record(id.id(), v.first, v.size()); }


bool flat_builder::add(raw_id id, const vector<unsigned char>& v) {
  return value_record(id.id(), v.first, v.size());
}


bool flat_builder::add(message_id id, const vector<unsigned char>& flat) {
  return value_record(id.id(), flat.first, flat.size());
}

bool flat_builder::add(message_id id, const flat_builder& nested) {
  return value_record(id.id(), nested.data(), nested.size());
}

bool flat_builder::add(bool_array_id id, const bool* v, unsigned int count) {
  const unsigned int n = cut(count);
  if (!room(id_size + count_size + n)) return false;
  id_word(id.id(), false);
  put16(out_ + size_, n);
  size_ += count_size;
  for (unsigned int i = 0; i < n; ++i) out_[size_ + i] = v[i] ? 1 : 0;
  size_ += n;
  ZM_BUILDER_DONE();
}


template <class Element>
bool flat_builder::counted_array(unsigned int id, const Element* v, unsigned int count) {
  const unsigned int n = cut(count);
  unsigned long long bytes = id_size + count_size;
  for (unsigned int i = 0; i < n; ++i) bytes += long_length_size + cut(element_size(v[i]));
  if (!room(bytes)) return false;
  id_word(id, false);
  put16(out_ + size_, n);
  size_ += count_size;
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int length = cut(element_size(v[i]));
    put16(out_ + size_, length);
    size_ += long_length_size;
    copy_bytes(out_ + size_, static_cast<const unsigned char*>(element_data(v[i])), length);
    size_ += length;
  }
  ZM_BUILDER_DONE();
}

bool flat_builder::add(string_array_id id, const flat_span* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(raw_array_id id, const flat_span* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(message_array_id id, const flat_span* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(string_array_id id, const string* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(raw_array_id id, const vector<unsigned char>* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(message_array_id id, const vector<unsigned char>* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}
bool flat_builder::add(message_array_id id, const message_bytes* v, unsigned int count) {
  return counted_array(id.id(), v, count);
}

// In place: the id word (its short_flag set at the end), a 2-byte length
// field, the nested signature; end_message fills the length in.
bool flat_builder::begin_message(message_id id) {
  if (!ok_) return false;
  if (depth_ == max_depth) {
    refuse();
    return false;
  }
  if (!room(id_size + long_length_size + signature_size)) return false;
  open_[depth_++] = size_;
  id_word(id.id(), false);
  size_ += long_length_size;
  out_[size_] = signature_byte0;
  out_[size_ + 1] = signature_byte1;
  size_ += signature_size;
  ZM_BUILDER_DONE();
}

bool flat_builder::end_message() {
  if (!ok_) return false;
  if (depth_ == 0) {
    refuse();
    return false;
  }
  const unsigned int record = open_[--depth_];
  const unsigned int value = record + id_size + long_length_size;
  unsigned int n = size_ - value;
  if (n > long_max) {
    // As flatten cuts a value that long: its first 65535 bytes.
    n = long_max;
    size_ = value + n;
  }
  unsigned char* word = out_ + record;
  if (n <= short_max) {
    put32(word, get32(word) | short_flag);
    word[id_size] = static_cast<unsigned char>(n);
    memmove(word + id_size + short_length_size, out_ + value, n);
    size_ -= 1;
  } else {
    put16(word + id_size, n);
  }
  ZM_BUILDER_DONE();
}

#undef ZM_BUILDER_DONE

}  // namespace zm
