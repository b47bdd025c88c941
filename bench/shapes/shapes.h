// The message shapes of the peers benchmark, given once as plain standard
// types so that every library builds the same fields from the same data, and
// the zm side of each: how a zm message is built from the input and how every
// field is read back into a checksum.
//
//   small     the five fields of the flat format's worked example
//   mixed     64 fields, eight each of u32, u64, string, raw, u32[],
//             string[], raw[] and bool[], set kind after kind in turn
//   raw_one   one 65535-byte raw value
//   raw_many  a raw array of 16 values of 65535 bytes
//   scalars   44 scalars: 4 bools, 32 u32s, 8 u64s
//   lookup    n u32 fields, or n string fields, with scattered field numbers
//
// The checksum takes the fields in one fixed order (the order of the input),
// each as its field number, then its value: a number as it is, a string or
// byte value as its length and its first, middle and last bytes (so that
// reading a long value back costs no pass over its bytes), an array as its
// count and then its elements. Every library's reader feeds the checksum in
// that same order, so equal checksums mean equal values read back.
//
// Header only and free of GoogleTest and of the other libraries, so that the
// benchmark and the test that pins the encodings of these shapes share it.
#ifndef ARLAN_BENCH_SHAPES_SHAPES_H
#define ARLAN_BENCH_SHAPES_SHAPES_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "message/message.h"
#include "message/names.h"
#include "support/string.h"
#include "support/vector.h"

namespace shapes {

typedef std::vector<uint8_t> bytes;

// FNV-1a over 64-bit words; see the note at the top for what goes in.
struct checksum {
  uint64_t h = 14695981039346656037ull;

  void add(uint64_t x) { h = (h ^ x) * 1099511628211ull; }
  void add_bytes(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    add(n);
    if (n != 0) {
      add(p[0]);
      add(p[n / 2]);
      add(p[n - 1]);
    }
  }
};

// 64-bit FNV-1a over every byte, for pinning long encodings and dumps.
inline uint64_t fnv1a(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// A small linear congruential generator, so that the inputs are the same on
// every platform and standard library.
struct lcg {
  uint32_t state;
  explicit lcg(uint32_t seed) : state(seed) {}
  uint32_t next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

inline std::string text_of(lcg& g, size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = char('a' + g.next() % 26);
  return s;
}

inline bytes bytes_of(lcg& g, size_t n) {
  bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(g.next());
  return b;
}

// ---------------------------------------------------------------------------
// Shape small: the worked example (bool 5 = true, u32 2 = 7, u32 SYS_CMD =
// CMD_GETOBJ, string 1 = "abc", u32[] SYS_FROM = {15, 3}).

struct small_input {
  static const uint32_t flag_number = 0x000005;
  static const uint32_t count_number = 0x000002;
  static const uint32_t command_number = zm::field_sys_cmd;
  static const uint32_t name_number = 0x000001;
  static const uint32_t from_number = zm::field_sys_from;

  bool flag = true;
  uint32_t count = 7;
  uint32_t command = 0x00FE0002;
  std::string name = "abc";
  std::vector<uint32_t> from = {15, 3};
};

inline small_input make_small() { return small_input(); }

inline uint64_t expected_sum(const small_input& in) {
  checksum c;
  c.add(in.flag_number), c.add(in.flag);
  c.add(in.count_number), c.add(in.count);
  c.add(in.command_number), c.add(in.command);
  c.add(in.name_number), c.add_bytes(in.name.data(), in.name.size());
  c.add(in.from_number), c.add(in.from.size());
  for (uint32_t v : in.from) c.add(v);
  return c.h;
}

// ---------------------------------------------------------------------------
// Shape mixed: 64 fields. Field j of kind k (k in the order u32, u64,
// string, raw, u32[], string[], raw[], bool[]) has the number
// mixed_input::number(k, j); fields are set and summed for j = 0..7, and for
// each j the kinds in that order.

struct mixed_input {
  static const int kinds = 8;
  static const int per_kind = 8;
  static uint32_t number(int kind, int j) { return 0x000100u + uint32_t(j * kinds + kind); }

  std::array<uint32_t, per_kind> u32;
  std::array<uint64_t, per_kind> u64;
  std::array<std::string, per_kind> str;
  std::array<bytes, per_kind> raw;
  std::array<std::vector<uint32_t>, per_kind> u32s;
  std::array<std::vector<std::string>, per_kind> strs;
  std::array<std::vector<bytes>, per_kind> raws;
  std::array<std::vector<bool>, per_kind> bools;
};

inline mixed_input make_mixed() {
  // Lengths and counts chosen to cover the short and the long forms, empty
  // values and empty arrays.
  static const size_t str_len[8] = {3, 12, 0, 40, 7, 300, 16, 25};
  static const size_t raw_len[8] = {6, 0, 16, 64, 1, 256, 32, 8};
  static const size_t u32s_n[8] = {0, 1, 2, 4, 8, 16, 3, 5};
  static const size_t strs_n[8] = {1, 2, 3, 4, 0, 2, 5, 1};
  static const size_t raws_n[8] = {1, 2, 0, 3, 2, 1, 4, 2};
  static const size_t bools_n[8] = {1, 3, 8, 0, 5, 2, 16, 4};
  lcg g(64);
  mixed_input in;
  for (int j = 0; j < 8; ++j) {
    in.u32[j] = (j % 2 == 0) ? g.next() % 256 : 0x10000u + g.next();
    in.u64[j] = (uint64_t(g.next()) << 32) | g.next();
    in.str[j] = text_of(g, str_len[j]);
    in.raw[j] = bytes_of(g, raw_len[j]);
    for (size_t i = 0; i < u32s_n[j]; ++i) in.u32s[j].push_back(g.next() * 3u);
    for (size_t i = 0; i < strs_n[j]; ++i) in.strs[j].push_back(text_of(g, 4 + g.next() % 17));
    for (size_t i = 0; i < raws_n[j]; ++i) in.raws[j].push_back(bytes_of(g, 6 + g.next() % 27));
    for (size_t i = 0; i < bools_n[j]; ++i) in.bools[j].push_back(g.next() % 2 == 1);
  }
  return in;
}

inline uint64_t expected_sum(const mixed_input& in) {
  checksum c;
  for (int j = 0; j < 8; ++j) {
    c.add(in.number(0, j)), c.add(in.u32[j]);
    c.add(in.number(1, j)), c.add(in.u64[j]);
    c.add(in.number(2, j)), c.add_bytes(in.str[j].data(), in.str[j].size());
    c.add(in.number(3, j)), c.add_bytes(in.raw[j].data(), in.raw[j].size());
    c.add(in.number(4, j)), c.add(in.u32s[j].size());
    for (uint32_t v : in.u32s[j]) c.add(v);
    c.add(in.number(5, j)), c.add(in.strs[j].size());
    for (const std::string& s : in.strs[j]) c.add_bytes(s.data(), s.size());
    c.add(in.number(6, j)), c.add(in.raws[j].size());
    for (const bytes& b : in.raws[j]) c.add_bytes(b.data(), b.size());
    c.add(in.number(7, j)), c.add(in.bools[j].size());
    for (bool b : in.bools[j]) c.add(b);
  }
  return c.h;
}

// ---------------------------------------------------------------------------
// Shapes raw_one and raw_many: 65535 bytes, the longest value the flat form
// holds, once as raw 1 and sixteen times as raw[] 2.

struct raw_input {
  static const uint32_t one_number = 0x000001;
  static const uint32_t many_number = 0x000002;
  static const size_t value_size = 65535;
  static const size_t many_count = 16;

  bytes one;
  std::vector<bytes> many;
};

inline raw_input make_raw() {
  lcg g(65535);
  raw_input in;
  in.one = bytes_of(g, in.value_size);
  for (size_t i = 0; i < in.many_count; ++i) in.many.push_back(bytes_of(g, in.value_size));
  return in;
}

inline uint64_t expected_sum_one(const raw_input& in) {
  checksum c;
  c.add(in.one_number), c.add_bytes(in.one.data(), in.one.size());
  return c.h;
}

inline uint64_t expected_sum_many(const raw_input& in) {
  checksum c;
  c.add(in.many_number), c.add(in.many.size());
  for (const bytes& b : in.many) c.add_bytes(b.data(), b.size());
  return c.h;
}

// ---------------------------------------------------------------------------
// Shape scalars: 44 fields, set and summed bools first, then u32s, then
// u64s. `changed` names the u32 that the copy benchmark changes.

struct scalars_input {
  static const int bools = 4;
  static const int u32s = 32;
  static const int u64s = 8;
  static uint32_t bool_number(int i) { return 0x000200u + uint32_t(i); }
  static uint32_t u32_number(int i) { return 0x000210u + uint32_t(i); }
  static uint32_t u64_number(int i) { return 0x000240u + uint32_t(i); }
  static const int changed = 17;

  std::array<bool, bools> b;
  std::array<uint32_t, u32s> u;
  std::array<uint64_t, u64s> w;
};

inline scalars_input make_scalars() {
  lcg g(44);
  scalars_input in;
  for (int i = 0; i < in.bools; ++i) in.b[i] = i % 3 != 1;
  for (int i = 0; i < in.u32s; ++i) in.u[i] = (i % 4 == 0) ? g.next() % 200 : g.next() * 7u;
  for (int i = 0; i < in.u64s; ++i) in.w[i] = (uint64_t(g.next()) << 40) ^ g.next();
  return in;
}

inline uint64_t expected_sum(const scalars_input& in) {
  checksum c;
  for (int i = 0; i < in.bools; ++i) c.add(in.bool_number(i)), c.add(in.b[i]);
  for (int i = 0; i < in.u32s; ++i) c.add(in.u32_number(i)), c.add(in.u[i]);
  for (int i = 0; i < in.u64s; ++i) c.add(in.u64_number(i)), c.add(in.w[i]);
  return c.h;
}

// ---------------------------------------------------------------------------
// Lookup shapes: n distinct field numbers scattered over groups and numbers
// (all 24 bits), each with a u32 value or a short string value.

struct lookup_input {
  std::vector<uint32_t> numbers;
  std::vector<uint32_t> u32;
  std::vector<std::string> str;
};

inline lookup_input make_lookup(size_t n) {
  lcg g(static_cast<uint32_t>(n));
  lookup_input in;
  while (in.numbers.size() < n) {
    uint32_t number = g.next() & 0x00FFFFFFu;
    bool fresh = true;
    for (uint32_t have : in.numbers) fresh = fresh && have != number;
    if (!fresh) continue;
    in.numbers.push_back(number);
    in.u32.push_back(g.next());
    in.str.push_back("value-" + std::to_string(number));
  }
  return in;
}

inline uint64_t expected_sum_u32(const lookup_input& in) {
  uint64_t s = 0;
  for (uint32_t v : in.u32) s += v;
  return s;
}

inline uint64_t expected_sum_str(const lookup_input& in) {
  uint64_t s = 0;
  for (const std::string& v : in.str) s += v.size() + uint8_t(v.back());
  return s;
}

// ===========================================================================
// zm. Bools, u32s and u64s are stored with set; strings, raw values and
// arrays are filled in place through ref, which copies the caller's bytes
// once (set would take a zm value that the caller first has to make).

inline void put_string(zm::message& m, uint32_t number, const std::string& s) {
  m.ref(zm::string_id(number)).assign(s.data(), unsigned(s.size()));
}

inline void put_raw(zm::message& m, uint32_t number, const bytes& b) {
  m.ref(zm::raw_id(number)).assign(b.data(), b.data() + b.size());
}

inline void put_u32s(zm::message& m, uint32_t number, const std::vector<uint32_t>& v) {
  m.ref(zm::u32_array_id(number)).assign(v.data(), v.data() + v.size());
}

inline void put_strings(zm::message& m, uint32_t number, const std::vector<std::string>& v) {
  vector<string>& out = m.ref(zm::string_array_id(number));
  out.reserve(unsigned(v.size()));
  for (const std::string& s : v) out.emplace_back(s.data(), unsigned(s.size()));
}

inline void put_raws(zm::message& m, uint32_t number, const std::vector<bytes>& v) {
  vector<vector<unsigned char> >& out = m.ref(zm::raw_array_id(number));
  out.resize(unsigned(v.size()));
  for (size_t i = 0; i < v.size(); ++i) out[unsigned(i)].assign(v[i].data(), v[i].data() + v[i].size());
}

inline void put_bools(zm::message& m, uint32_t number, const std::vector<bool>& v) {
  vector<bool>& out = m.ref(zm::bool_array_id(number));
  out.reserve(unsigned(v.size()));
  for (bool b : v) out.push_back(b);
}

inline void sum_string(checksum& c, const string& s) { c.add_bytes(s.c_str(), s.size()); }
inline void sum_bytes(checksum& c, const vector<unsigned char>& b) { c.add_bytes(b.first, b.size()); }

// small
inline void build(zm::message& m, const small_input& in) {
  m.set(zm::bool_id(in.flag_number), in.flag);
  m.set(zm::u32_id(in.count_number), in.count);
  m.set(zm::u32_id(in.command_number), in.command);
  put_string(m, in.name_number, in.name);
  put_u32s(m, in.from_number, in.from);
}

inline uint64_t read_small(const zm::message& m) {
  checksum c;
  c.add(small_input::flag_number), c.add(m.get(zm::bool_id(small_input::flag_number), false));
  c.add(small_input::count_number), c.add(m.get(zm::u32_id(small_input::count_number), 0));
  c.add(small_input::command_number), c.add(m.get(zm::u32_id(small_input::command_number), 0));
  c.add(small_input::name_number), sum_string(c, m.value(zm::string_id(small_input::name_number)));
  const vector<unsigned int>& from = m.value(zm::u32_array_id(small_input::from_number));
  c.add(small_input::from_number), c.add(from.size());
  for (unsigned int v : from) c.add(v);
  return c.h;
}

// mixed
inline void build(zm::message& m, const mixed_input& in) {
  for (int j = 0; j < in.per_kind; ++j) {
    m.set(zm::u32_id(in.number(0, j)), in.u32[j]);
    m.set(zm::u64_id(in.number(1, j)), in.u64[j]);
    put_string(m, in.number(2, j), in.str[j]);
    put_raw(m, in.number(3, j), in.raw[j]);
    put_u32s(m, in.number(4, j), in.u32s[j]);
    put_strings(m, in.number(5, j), in.strs[j]);
    put_raws(m, in.number(6, j), in.raws[j]);
    put_bools(m, in.number(7, j), in.bools[j]);
  }
}

inline uint64_t read_mixed(const zm::message& m) {
  typedef mixed_input in;
  checksum c;
  for (int j = 0; j < in::per_kind; ++j) {
    c.add(in::number(0, j)), c.add(m.get(zm::u32_id(in::number(0, j)), 0));
    c.add(in::number(1, j)), c.add(m.get(zm::u64_id(in::number(1, j)), 0));
    c.add(in::number(2, j)), sum_string(c, m.value(zm::string_id(in::number(2, j))));
    c.add(in::number(3, j)), sum_bytes(c, m.value(zm::raw_id(in::number(3, j))));
    const vector<unsigned int>& u32s = m.value(zm::u32_array_id(in::number(4, j)));
    c.add(in::number(4, j)), c.add(u32s.size());
    for (unsigned int v : u32s) c.add(v);
    const vector<string>& strs = m.value(zm::string_array_id(in::number(5, j)));
    c.add(in::number(5, j)), c.add(strs.size());
    for (const string& s : strs) sum_string(c, s);
    const vector<vector<unsigned char> >& raws = m.value(zm::raw_array_id(in::number(6, j)));
    c.add(in::number(6, j)), c.add(raws.size());
    for (const vector<unsigned char>& b : raws) sum_bytes(c, b);
    const vector<bool>& bools = m.value(zm::bool_array_id(in::number(7, j)));
    c.add(in::number(7, j)), c.add(bools.size());
    for (bool b : bools) c.add(b);
  }
  return c.h;
}

// raw_one, raw_many
inline void build_one(zm::message& m, const raw_input& in) { put_raw(m, in.one_number, in.one); }
inline void build_many(zm::message& m, const raw_input& in) { put_raws(m, in.many_number, in.many); }

inline uint64_t read_one(const zm::message& m) {
  checksum c;
  c.add(raw_input::one_number), sum_bytes(c, m.value(zm::raw_id(raw_input::one_number)));
  return c.h;
}

inline uint64_t read_many(const zm::message& m) {
  checksum c;
  const vector<vector<unsigned char> >& many = m.value(zm::raw_array_id(raw_input::many_number));
  c.add(raw_input::many_number), c.add(many.size());
  for (const vector<unsigned char>& b : many) sum_bytes(c, b);
  return c.h;
}

// scalars
inline void build(zm::message& m, const scalars_input& in) {
  for (int i = 0; i < in.bools; ++i) m.set(zm::bool_id(in.bool_number(i)), in.b[i]);
  for (int i = 0; i < in.u32s; ++i) m.set(zm::u32_id(in.u32_number(i)), in.u[i]);
  for (int i = 0; i < in.u64s; ++i) m.set(zm::u64_id(in.u64_number(i)), in.w[i]);
}

inline uint64_t read_scalars(const zm::message& m) {
  typedef scalars_input in;
  checksum c;
  for (int i = 0; i < in::bools; ++i) c.add(in::bool_number(i)), c.add(m.get(zm::bool_id(in::bool_number(i)), false));
  for (int i = 0; i < in::u32s; ++i) c.add(in::u32_number(i)), c.add(m.get(zm::u32_id(in::u32_number(i)), 0));
  for (int i = 0; i < in::u64s; ++i) c.add(in::u64_number(i)), c.add(m.get(zm::u64_id(in::u64_number(i)), 0));
  return c.h;
}

// lookup
inline void build_u32(zm::message& m, const lookup_input& in) {
  for (size_t i = 0; i < in.numbers.size(); ++i) m.set(zm::u32_id(in.numbers[i]), in.u32[i]);
}

inline void build_str(zm::message& m, const lookup_input& in) {
  for (size_t i = 0; i < in.numbers.size(); ++i) put_string(m, in.numbers[i], in.str[i]);
}

}  // namespace shapes

#endif  // ARLAN_BENCH_SHAPES_SHAPES_H
