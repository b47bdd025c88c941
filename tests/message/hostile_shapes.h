// Flat inputs shaped to make a decode ask the heap for much more than the
// input holds, each filled out to a given length: arrays whose count claims
// far more elements than follow, many distinct ids, a bomb nested as a
// message value beside a second one, the older counted form. Shared by the
// tests that bound the heap a decode asks for, the tests that compare the
// blocks it leaves with an entry-by-entry decode, and hostile_input_bench.
// Header-only and standard C++ (with tools/json/le_bytes.h), so that any
// program can use it.
#ifndef ARLAN_TESTS_MESSAGE_HOSTILE_SHAPES_H
#define ARLAN_TESTS_MESSAGE_HOSTILE_SHAPES_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/json/le_bytes.h"

namespace hostile_shapes {

using le_bytes::bytes;
using le_bytes::put16;
using le_bytes::put32;

// Kind tags of the array kinds and of the message and string kinds.
const unsigned int bool_array = 0x80000000u;
const unsigned int u32_array = 0x88000000u;
const unsigned int string_array = 0xA0000000u;
const unsigned int message_array = 0xA8000000u;
const unsigned int raw_array = 0xB0000000u;
const unsigned int string_kind = 0x20000000u;
const unsigned int message_kind = 0x28000000u;
const unsigned int short_flag = 0x01000000u;

inline bytes signature() { return bytes{0x4D, 0x32}; }

// Records appended by `one(out, j)` for j = 1, 2, ... while the next one
// still fits `length` bytes in all; then filler records of no kind (an id
// word alone, tag 0x40000000) and at most 3 bytes, which the reader skips.
template <class One>
bytes filled(bytes out, size_t length, size_t record_size, One one) {
  for (unsigned int j = 1; out.size() + record_size <= length; ++j) one(out, j);
  while (out.size() + 4 <= length) put32(out, 0x40000000u);
  while (out.size() < length) out.push_back(0);
  return out;
}

// Records of array kind `tag` with distinct ids, each claiming 65535
// elements and ending after its first element's length field, which asks
// for 65535 bytes: 8 bytes a record. A bool[] or u32[] record has no length
// fields, so it ends after its count (6 bytes a record).
inline bytes cut_after_first_length(unsigned int tag, size_t length) {
  const bool counted = tag != bool_array && tag != u32_array;
  return filled(signature(), length, counted ? 8 : 6, [&](bytes& out, unsigned int j) {
    put32(out, tag | j);
    put16(out, 0xFFFF);
    if (counted) put16(out, 0xFFFF);
  });
}

// Records of array kind `tag` with distinct ids, each claiming 65535
// elements and holding one whole empty element (one 0 byte for bool[], a
// 0 word for u32[]); the next record's id word then stands where the second
// element would.
inline bytes cut_after_first_element(unsigned int tag, size_t length) {
  const unsigned int element = tag == bool_array ? 1 : tag == u32_array ? 4 : 2;
  return filled(signature(), length, 6 + element, [&](bytes& out, unsigned int j) {
    put32(out, tag | j);
    put16(out, 0xFFFF);
    for (unsigned int i = 0; i < element; ++i) out.push_back(0);
  });
}

// Arrays of kind `tag` with distinct ids and one whole empty element each:
// the smallest records that leave an array with a block.
inline bytes one_element_arrays(unsigned int tag, size_t length) {
  const unsigned int element = tag == bool_array ? 1 : tag == u32_array ? 4 : 2;
  return filled(signature(), length, 6 + element, [&](bytes& out, unsigned int j) {
    put32(out, tag | j);
    put16(out, 1);
    for (unsigned int i = 0; i < element; ++i) out.push_back(0);
  });
}

// Empty strings with distinct ids, 5 bytes each: the most nodes per byte.
inline bytes distinct_strings(size_t length) {
  return filled(signature(), length, 5, [](bytes& out, unsigned int j) {
    put32(out, string_kind | short_flag | j);
    out.push_back(0);
  });
}

// A raw[] bomb (cut_after_first_length) of at most 65535 bytes nested as the
// value of message field 1, then a second bomb of the same kind after it, so
// that a dump holds both decodes at once.
inline bytes nested_bomb(size_t length) {
  size_t inner = (length - 2 - 6) / 2;
  if (inner > 65535) inner = 65535;
  const bytes value = cut_after_first_length(raw_array, inner);
  bytes out = signature();
  put32(out, message_kind | 1);
  put16(out, static_cast<unsigned int>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  // The outer bomb's ids start past the inner one's, to be new fields.
  return filled(out, length, 8, [](bytes& o, unsigned int j) {
    put32(o, raw_array | (0x100000u + j));
    put16(o, 0xFFFF);
    put16(o, 0xFFFF);
  });
}

// A string[] bomb (one_element_arrays, the most heap a byte at one level)
// nested 64 levels deep as the value of message field 1, each level one
// record around the next: the dump decodes every level and holds them all
// at once, each with its copy of the levels below.
inline bytes nested_chain(size_t length) {
  const unsigned int levels = 64;
  const size_t wrap = 4 + 2 + 2;  // id word, length, the nested signature
  size_t inner = length - levels * wrap;
  if (inner > 65535 - levels * wrap) inner = 65535 - levels * wrap;
  bytes value = one_element_arrays(string_array, inner);
  for (unsigned int l = 0; l < levels; ++l) {
    bytes out = signature();
    put32(out, message_kind | 1);
    put16(out, static_cast<unsigned int>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
    value.swap(out);
  }
  // Filled out past the chain, where the outermost level goes on.
  return filled(value, length, 8, [](bytes& o, unsigned int j) {
    put32(o, string_array | (0x100000u + j));
    put16(o, 1);
    put16(o, 0);
  });
}

// Older counted form: one string-array entry claiming 65535 elements whose
// first length asks for 65535 bytes, then the input's other bytes. The
// entry stops the reader; no element is whole.
inline bytes legacy_cut_entry(size_t length) {
  bytes out;
  put16(out, 1);
  out.push_back(3);  // string
  put32(out, 0x00000001u);
  put16(out, 0xFFFF);
  put16(out, 0);
  put16(out, 0xFFFF);
  while (out.size() < length) out.push_back(0);
  return out;
}

// Older counted form: 255 string-array entries with distinct ids, each of
// as many whole empty strings as the length allows, then padding.
inline bytes legacy_many_arrays(size_t length) {
  const size_t per_entry = (length - 2) / 255;
  const unsigned int elements = per_entry > 9 ? static_cast<unsigned int>((per_entry - 9) / 2) : 0;
  bytes out;
  put16(out, 255);
  for (unsigned int e = 1; e <= 255; ++e) {
    out.push_back(3);
    put32(out, e);
    put16(out, elements < 2 ? 2 : elements);
    put16(out, 0);
    for (unsigned int i = 0; i < (elements < 2 ? 2 : elements); ++i) put16(out, 0);
  }
  while (out.size() < length) out.push_back(0);
  return out;
}

struct shape {
  const char* name;
  bytes (*make)(size_t length);
};

// Every shape above, by name.
inline const std::vector<shape>& all() {
  static const std::vector<shape> shapes = {
      {"string[] cut after first length", [](size_t n) { return cut_after_first_length(string_array, n); }},
      {"message[] cut after first length", [](size_t n) { return cut_after_first_length(message_array, n); }},
      {"raw[] cut after first length", [](size_t n) { return cut_after_first_length(raw_array, n); }},
      {"u32[] cut after count", [](size_t n) { return cut_after_first_length(u32_array, n); }},
      {"bool[] cut after count", [](size_t n) { return cut_after_first_length(bool_array, n); }},
      {"string[] cut after first element", [](size_t n) { return cut_after_first_element(string_array, n); }},
      {"message[] cut after first element", [](size_t n) { return cut_after_first_element(message_array, n); }},
      {"raw[] cut after first element", [](size_t n) { return cut_after_first_element(raw_array, n); }},
      {"u32[] cut after first element", [](size_t n) { return cut_after_first_element(u32_array, n); }},
      {"bool[] cut after first element", [](size_t n) { return cut_after_first_element(bool_array, n); }},
      {"string[] of one element", [](size_t n) { return one_element_arrays(string_array, n); }},
      {"message[] of one element", [](size_t n) { return one_element_arrays(message_array, n); }},
      {"raw[] of one element", [](size_t n) { return one_element_arrays(raw_array, n); }},
      {"u32[] of one element", [](size_t n) { return one_element_arrays(u32_array, n); }},
      {"bool[] of one element", [](size_t n) { return one_element_arrays(bool_array, n); }},
      {"distinct empty strings", distinct_strings},
      {"bomb nested as a message value", nested_bomb},
      {"64 levels of nested messages", nested_chain},
      {"older form, entry cut after first length", legacy_cut_entry},
      {"older form, 255 arrays", legacy_many_arrays},
  };
  return shapes;
}

}  // namespace hostile_shapes

#endif  // ARLAN_TESTS_MESSAGE_HOSTILE_SHAPES_H
