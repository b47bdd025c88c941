// check_ops (see targets.h): the input, read as a sequence of operations on
// four message handles, is run against a model of plain std::maps, one per
// handle. Every step checks the field it touched on every handle, so a write
// through one handle that shows through another is caught at once; the
// comparison steps check == and contains; the check step and the end of the
// run compare whole handles with their models.
#include "fuzz/targets.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/console_sink.h"
#include "fuzz/message_model.h"
#include "message/message.h"

namespace zm_fuzz {

namespace {

using zm::message;

using namespace message_model;
typedef std::pair<int, unsigned int> field;

// Small numbers, multiples of 11 and of 88 (they share a slot at the first
// capacities of the id table, 11, 22, 44 and 88) and numbers in the named
// groups, enough of them for the u32 table to grow three times.
const unsigned int numbers[] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24, 25, 26,
    27, 28, 29, 30, 31, 11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165, 176, 264, 352,
    440, 528, 616, 704, 0xFF0007, 0xFF0002, 0xFE0001, 0xFE0002, 0xFD0001, 0x010005, 0xFFFFFF, 0x00FFFF};
const unsigned int number_count = sizeof(numbers) / sizeof(numbers[0]);
const int handle_count = 4;
const int max_steps = 200;

struct reader : byte_reader {
  unsigned int word() {
    unsigned int w = 0;
    for (int i = 0; i < 4; ++i) w = w << 8 | byte();
    return w;
  }
};

std::string element(reader& in, int k) {
  switch (k) {
    case k_bool:
    case k_bools: return in.byte() & 1 ? "1" : "0";
    case k_u32:
    case k_u32s: {
      unsigned int b = in.byte();
      // Short and long forms of the encoding alike.
      return std::to_string(b & 0x80 ? in.word() : b);
    }
    case k_u64: {
      unsigned long long v = in.word();
      return std::to_string(v << 32 | in.word());
    }
    default: {
      const unsigned int b = in.byte();
      if (b >= 252) {
        // Now and then a long value, so that strings, messages and raw
        // values are written and read in the long form too: 250 to 261
        // bytes, about the 255 that a 1-byte length holds, or 384 to 765.
        // Its bytes run up from one input byte.
        const unsigned int pick = in.byte();
        std::string s(pick < 128 ? 250 + pick % 12 : 3 * pick, ' ');
        unsigned char c = static_cast<unsigned char>(in.byte());
        for (char& e : s) e = char(c++);
        return s;
      }
      std::string s(b % 7, ' ');
      for (char& c : s) c = char(in.byte());
      return s;
    }
  }
}

value make_value(reader& in, int k) {
  value v;
  unsigned int count = is_array_kind(k) ? in.byte() % 5 : 1;
  for (unsigned int i = 0; i < count; ++i) v.push_back(element(in, k));
  return v;
}

// Writes v through ref: scalars are replaced, arrays get v's elements
// appended (the model does the same).
void put_through_ref(message& m, int k, unsigned int n, const value& v) {
  switch (k) {
    case k_bool: m.ref(zm::bool_id(n)) = v[0] == "1"; break;
    case k_u32: m.ref(zm::u32_id(n)) = to_u32(v[0]); break;
    case k_u64: m.ref(zm::u64_id(n)) = std::stoull(v[0]); break;
    case k_string: m.ref(zm::string_id(n)) = to_text(v[0]); break;
    case k_message: m.ref(zm::message_id(n)) = to_bytes(v[0]); break;
    case k_raw: m.ref(zm::raw_id(n)) = to_bytes(v[0]); break;
    case k_bools: {
      vector<bool>& a = m.ref(zm::bool_array_id(n));
      for (const std::string& e : v) a.push_back(e == "1");
      break;
    }
    case k_u32s: {
      vector<unsigned int>& a = m.ref(zm::u32_array_id(n));
      for (const std::string& e : v) a.push_back(to_u32(e));
      break;
    }
    case k_strings: {
      vector<string>& a = m.ref(zm::string_array_id(n));
      for (const std::string& e : v) a.push_back(to_text(e));
      break;
    }
    case k_messages: {
      vector<message_bytes>& a = m.ref(zm::message_array_id(n));
      for (const std::string& e : v) a.push_back(message_bytes(to_bytes(e)));
      break;
    }
    default: {
      vector<vector<unsigned char> >& a = m.ref(zm::raw_array_id(n));
      for (const std::string& e : v) a.push_back(to_bytes(e));
    }
  }
}

// Stores a field's own value into itself, which must change nothing.
void put_own_value(message& m, int k, unsigned int n) {
  switch (k) {
    case k_string: m.set(zm::string_id(n), m.value(zm::string_id(n))); break;
    case k_message: m.set(zm::message_id(n), m.value(zm::message_id(n))); break;
    case k_raw: m.set(zm::raw_id(n), m.value(zm::raw_id(n))); break;
    case k_bools: m.set(zm::bool_array_id(n), m.value(zm::bool_array_id(n))); break;
    case k_u32s: m.set(zm::u32_array_id(n), m.value(zm::u32_array_id(n))); break;
    case k_strings: m.set(zm::string_array_id(n), m.value(zm::string_array_id(n))); break;
    case k_messages: m.set(zm::message_array_id(n), m.value(zm::message_array_id(n))); break;
    case k_raws: m.set(zm::raw_array_id(n), m.value(zm::raw_array_id(n))); break;
    default: break;
  }
}

// Reads an array field into *out through has, value, count and get, which
// must agree: 0 when absent, 1 when present, -1 when they disagree.
template <class Id>
int read_array(const message& m, Id id, value* out) {
  if (!m.has(id)) return m.count(id) == 0 ? 0 : -1;
  for (const auto& e : m.value(id)) out->push_back(element_text(e));
  if (m.count(id) != out->size() || !(m.get(id) == m.value(id))) return -1;
  return 1;
}

// Reads field (k, n) into *out through every reading form of its kind that
// agrees with the others; answers 0 when absent, 1 when present, -1 when the
// forms disagree.
int read(const message& m, int k, unsigned int n, value* out) {
  out->clear();
  switch (k) {
    case k_bool: {
      const bool* p = m.find(zm::bool_id(n));
      if (m.has(zm::bool_id(n)) != (p != nullptr)) return -1;
      if (!p) return m.get(zm::bool_id(n), true) && !m.get(zm::bool_id(n), false) ? 0 : -1;
      if (m.get(zm::bool_id(n), !*p) != *p) return -1;
      out->push_back(*p ? "1" : "0");
      return 1;
    }
    case k_u32: {
      const unsigned int* p = m.find(zm::u32_id(n));
      if (m.has(zm::u32_id(n)) != (p != nullptr)) return -1;
      if (!p) return m.get(zm::u32_id(n), 77u) == 77u ? 0 : -1;
      if (m.get(zm::u32_id(n), ~*p) != *p) return -1;
      out->push_back(std::to_string(*p));
      return 1;
    }
    case k_u64:
      if (!m.has(zm::u64_id(n))) return m.get(zm::u64_id(n), 5ull) == 5ull ? 0 : -1;
      if (m.get(zm::u64_id(n), ~m.value(zm::u64_id(n))) != m.value(zm::u64_id(n))) return -1;
      out->push_back(std::to_string(m.value(zm::u64_id(n))));
      return 1;
    case k_string:
      if (!m.has(zm::string_id(n))) return from_text(m.get(zm::string_id(n), string("dflt"))) == "dflt" ? 0 : -1;
      out->push_back(from_text(m.value(zm::string_id(n))));
      if (from_text(m.get(zm::string_id(n), string("x"))) != (*out)[0]) return -1;
      return 1;
    case k_message:
      if (!m.has(zm::message_id(n))) return 0;
      out->push_back(from_bytes(m.value(zm::message_id(n))));
      if (from_bytes(m.get(zm::message_id(n))) != (*out)[0]) return -1;
      return 1;
    case k_raw:
      if (!m.has(zm::raw_id(n))) return 0;
      out->push_back(from_bytes(m.value(zm::raw_id(n))));
      if (from_bytes(m.get(zm::raw_id(n))) != (*out)[0]) return -1;
      return 1;
    case k_bools: return read_array(m, zm::bool_array_id(n), out);
    case k_u32s: return read_array(m, zm::u32_array_id(n), out);
    case k_strings: return read_array(m, zm::string_array_id(n), out);
    case k_messages: return read_array(m, zm::message_array_id(n), out);
    default: return read_array(m, zm::raw_array_id(n), out);
  }
}

char failure_text[160];

const char* failed(const char* what, int step, int handle, int k, unsigned int n) {
  snprintf(failure_text, sizeof failure_text, "step %d, handle %d, kind %d, number 0x%x: %s", step, handle, k, n,
           what);
  return failure_text;
}

const char* check_field(const message& m, const model& expected, int k, unsigned int n, int step, int handle) {
  value got;
  int present = read(m, k, n, &got);
  if (present < 0) return failed("the reading forms disagree", step, handle, k, n);
  auto it = expected.find(field(k, n));
  if ((it != expected.end()) != (present == 1)) return failed("presence differs from the model", step, handle, k, n);
  if (present == 1 && it->second != got) return failed("value differs from the model", step, handle, k, n);
  return nullptr;
}

// Every field of the model holds its value, and the message holds no other:
// its encoding has as many records as the model has fields.
const char* check_whole(const message& m, const model& expected, int step, int handle) {
  for (const auto& f : expected)
    if (const char* g = check_field(m, expected, f.first.first, f.first.second, step, handle)) return g;
  vector<unsigned char> flat;
  m.flatten(flat);
  std::vector<size_t> at;
  if (!record_offsets(flat, at)) return failed("the encoding's records do not end at its end", step, handle, -1, 0);
  if (at.size() != expected.size())
    return failed("the message holds fields the model does not", step, handle, -1, 0);
  return nullptr;
}

}  // namespace

bool record_offsets(const vector<unsigned char>& flat, std::vector<size_t>& at) {
  const unsigned char* p = flat.first;
  size_t size = flat.size(), i = 2;
  auto u8 = [&](size_t o) { return o < size ? size_t(p[o]) : 0; };
  auto u16 = [&](size_t o) { return o + 2 <= size ? size_t(p[o] | p[o + 1] << 8) : 0; };
  while (i + 4 <= size) {
    at.push_back(i);
    unsigned int word = p[i] | p[i + 1] << 8 | p[i + 2] << 16 | unsigned(p[i + 3]) << 24;
    bool short_form = word & 0x01000000u;
    i += 4;
    switch (word & 0xF8000000u) {
      case 0x00000000u: break;
      case 0x08000000u: i += short_form ? 1 : 4; break;
      case 0x10000000u: i += 8; break;
      case 0x20000000u:
      case 0x28000000u:
      case 0x30000000u: i += short_form ? 1 + u8(i) : 2 + u16(i); break;
      case 0x80000000u: i += 2 + u16(i); break;
      case 0x88000000u: i += 2 + 4 * u16(i); break;
      default: {
        size_t count = u16(i);
        i += 2;
        for (size_t e = 0; e < count && i <= size; ++e) i += 2 + u16(i);
      }
    }
  }
  return i == size;
}

namespace {

field field_of_word(unsigned int word) {
  static const unsigned int tags[] = {0x00000000u, 0x08000000u, 0x10000000u, 0x20000000u, 0x28000000u, 0x30000000u,
                                      0x80000000u, 0x88000000u, 0xA0000000u, 0xA8000000u, 0xB0000000u};
  int k = 0;
  while (k < kind_count && tags[k] != (word & 0xF8000000u)) ++k;
  return field(k, word & 0xFFFFFFu);
}

}  // namespace

const char* check_ops(const unsigned char* data, size_t size) {
  reader in = {{data, size, 0}};
  message h[handle_count];
  model expected[handle_count];
  // A reference from ref kept across steps: it must go on naming its own
  // handle's string while other handles copy, assign, merge or read from
  // that handle. Any change of the handle itself drops it.
  string* held = nullptr;
  int held_handle = -1;
  unsigned int held_number = 0;

  // The field that the operations name stays until an operation picks
  // another, so that a few bytes name a set, a copy and a remove of one field.
  int k = k_u32;
  unsigned int n = numbers[0];
  for (int step = 0; step < max_steps && !in.done(); ++step) {
    // One byte: the operation, the handle changed and the other handle.
    const unsigned int code = in.byte();
    const unsigned int op = code % 16;
    const int i = code >> 4 & 3;
    const int j = code >> 6 & 3;
    if (op == 15) {
      k = in.byte() % kind_count;
      n = numbers[in.byte() % number_count];
    }
    const field f(k, n);
    const bool changes_i = op <= 7 || op == 11 || op == 12;
    if (changes_i && i == held_handle) held = nullptr, held_handle = -1;
    int touched_k = k;
    unsigned int touched_n = n;

    switch (op) {
      case 0:
      case 1: {  // set
        value v = make_value(in, k);
        put(h[i], k, n, v);
        expected[i][f] = v;
        break;
      }
      case 2: {  // remove
        erase(h[i], k, n);
        expected[i].erase(f);
        break;
      }
      case 3: {  // write through ref
        value v = make_value(in, k);
        put_through_ref(h[i], k, n, v);
        write_through_ref(expected[i][f], k, v);
        break;
      }
      case 4: {  // assignment
        h[i] = h[j];
        expected[i] = expected[j];
        break;
      }
      case 5: {  // copy construction (through a temporary when i == j)
        message source(h[j]);
        h[i].~message();
        new (&h[i]) message(i == j ? source : h[j]);
        expected[i] = expected[j];
        break;
      }
      case 6: {  // merge
        h[i].merge(h[j]);
        for (const auto& g : expected[j]) expected[i][g.first] = g.second;
        break;
      }
      case 7: {  // back to empty (scalar kinds), or a field's own value stored into itself
        value v;
        if (k <= k_u64) {
          h[i] = message();
          expected[i].clear();
        } else if (read(h[i], k, n, &v) == 1) {
          put_own_value(h[i], k, n);
        }
        break;
      }
      case 8: {  // hold a string reference
        if (held_handle == i) break;
        held = &h[i].ref(zm::string_id(n));
        held_handle = i;
        held_number = n;
        expected[i].emplace(field(k_string, n), value(1, std::string()));
        touched_k = k_string;
        break;
      }
      case 9: {  // write through the held reference
        if (!held) break;
        std::string t = element(in, k_string);
        *held = to_text(t);
        expected[held_handle][field(k_string, held_number)] = value(1, t);
        touched_k = k_string;
        touched_n = held_number;
        break;
      }
      case 10: {  // == and contains, both ways
        if ((h[i] == h[j]) != (expected[i] == expected[j])) return failed("== differs from the model", step, i, k, n);
        if ((h[j] == h[i]) != (h[i] == h[j])) return failed("== is not symmetric", step, j, k, n);
        if ((h[i] != h[j]) == (h[i] == h[j])) return failed("!= is not the negation of ==", step, i, k, n);
        if (h[i].contains(h[j]) != model_contains(expected[i], expected[j]))
          return failed("contains differs from the model", step, i, k, n);
        if (h[j].contains(h[i]) != model_contains(expected[j], expected[i]))
          return failed("contains differs from the model", step, j, k, n);
        break;
      }
      case 11:
      case 12: {  // flatten j, decode into i in one of the modes
        vector<unsigned char> flat;
        h[j].flatten(flat);
        if (flat.size() > h[j].flat_size()) return failed("the encoding is longer than flat_size", step, j, k, n);
        const message again(flat);
        if (!(again == h[j])) return failed("the encoding reads back as another message", step, j, k, n);
        if (const char* g = check_whole(again, expected[j], step, j)) return g;
        const unsigned int mode = in.byte() % 3;
        model merged = expected[i];
        if (mode == unsigned(zm::mode_bare)) {
          h[i].unflatten(flat.first + 2, flat.size() - 2, zm::mode_bare);
          for (const auto& g : expected[j]) merged[g.first] = g.second;
        } else if (mode == unsigned(zm::mode_pass_through)) {
          // Records marked for pass-through are kept undecoded; the others
          // are decoded as usual.
          const unsigned int pick = in.byte();
          std::vector<size_t> at;
          if (!record_offsets(flat, at)) return failed("the encoding's records do not end at its end", step, j, k, n);
          std::vector<field> kept;
          for (size_t r = 0; r < at.size(); ++r) {
            if (!(pick >> (r % 8) & 1)) continue;
            unsigned char* w = flat.first + at[r];
            kept.push_back(field_of_word(w[0] | w[1] << 8 | w[2] << 16 | unsigned(w[3]) << 24));
            w[3] |= 0x02;
          }
          h[i].unflatten(flat.first, flat.size(), zm::mode_pass_through);
          for (const auto& g : expected[j])
            if (std::find(kept.begin(), kept.end(), g.first) == kept.end()) merged[g.first] = g.second;
        } else {
          h[i].unflatten(flat.first, flat.size(), zm::mode_normal);
          for (const auto& g : expected[j]) merged[g.first] = g.second;
        }
        expected[i] = merged;
        if (const char* g = check_whole(h[i], expected[i], step, i)) return g;
        break;
      }
      case 13: {  // the buffer form at the exact length and one byte short
        vector<unsigned char> flat;
        h[j].flatten(flat);
        std::vector<unsigned char> buffer(flat.size() + 1, 0xEE);
        unsigned int capacity = flat.size();
        h[j].flatten(buffer.data(), &capacity);
        if (capacity != flat.size() || memcmp(buffer.data(), flat.first, flat.size()) != 0 ||
            buffer[flat.size()] != 0xEE)
          return failed("the buffer form differs from the vector form", step, j, k, n);
        capacity = flat.size() - 1;
        {
          console_sink sink;
          h[j].flatten(buffer.data(), &capacity);
          if (sink.head() != "WARNING: too small buffer for flatten\n")
            return failed("a buffer one byte short gave no warning", step, j, k, n);
        }
        if (capacity != flat.size()) return failed("a short buffer did not learn the full length", step, j, k, n);
        break;
      }
      case 14: {  // a message built from the bytes of another, by assignment
        vector<unsigned char> flat;
        h[j].flatten(flat);
        if (i == held_handle) held = nullptr, held_handle = -1;
        h[i] = flat;
        expected[i] = expected[j];
        if (const char* g = check_whole(h[i], expected[i], step, i)) return g;
        break;
      }
      default:  // picks the field (above) and compares one handle whole
        if (const char* g = check_whole(h[i], expected[i], step, i)) return g;
    }

    for (int x = 0; x < handle_count; ++x)
      if (const char* g = check_field(h[x], expected[x], touched_k, touched_n, step, x)) return g;
  }
  for (int x = 0; x < handle_count; ++x)
    if (const char* g = check_whole(h[x], expected[x], max_steps, x)) return g;
  return nullptr;
}

}  // namespace zm_fuzz
