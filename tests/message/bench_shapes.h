// The messages the benchmarks work on, shared with the test that pins their
// flat bytes and dumps, so that a change made for speed is seen to leave
// them as they were.
#ifndef ARLAN_TESTS_MESSAGE_BENCH_SHAPES_H
#define ARLAN_TESTS_MESSAGE_BENCH_SHAPES_H

#include "message/message.h"
#include "support/string.h"
#include "support/vector.h"
#include "tests/message/flat_examples.h"

namespace bench_shapes {

inline vector<unsigned char> filled(unsigned int n, unsigned char seed) {
  vector<unsigned char> v(n);
  for (unsigned int i = 0; i < n; ++i) v.first[i] = static_cast<unsigned char>(seed + i * 7);
  return v;
}

// The worked example's five fields from inputs made once.
struct worked_inputs {
  string text;
  vector<unsigned int> from;
  worked_inputs() : text("abc") {
    from.push_back(15);
    from.push_back(3);
  }
};

inline zm::message build_worked(const worked_inputs& in) {
  zm::message m;
  m.set(zm::bool_id(5), true);
  m.set(zm::u32_id(2), 7u);
  m.set(zm::u32_id(0xFF0007), 0x00FE0002u);
  m.set(zm::string_id(1), in.text);
  m.set(zm::u32_array_id(0xFF0002), in.from);
  return m;
}

// The values of the 64-field mixed message, made once so that a benchmark of
// building it measures the message and not the making of its inputs.
struct mixed_inputs {
  string strings[12];
  vector<unsigned char> raws[4];
  vector<unsigned char> nested;
  vector<unsigned int> u32s;
  vector<bool> bools;
  vector<string> string_elements;
  vector<vector<unsigned char> > raw_elements;
  vector<message_bytes> messages;

  mixed_inputs() {
    for (unsigned int i = 0; i < 12; ++i) strings[i] = string(i * 25, 'a' + i);
    for (unsigned int i = 0; i < 4; ++i) raws[i] = filled(64 * i, 1);
    flat_examples::worked_example().flatten(nested);
    for (unsigned int j = 0; j < 20; ++j) {
      u32s.push_back(j * 1000);
      bools.push_back(j % 3 == 0);
      string_elements.push_back(string("element"));
      raw_elements.push_back(filled(16, static_cast<unsigned char>(j)));
    }
    messages.push_back(message_bytes(nested));
    messages.push_back(message_bytes(nested));
  }
};

// 8 bools, 16 u32s (short and long), 8 u64s, 12 strings up to 300 bytes,
// 4 raw values, 2 nested messages and 14 arrays of every kind.
inline zm::message build_mixed_64(const mixed_inputs& in) {
  zm::message m;
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::bool_id(100 + i), i % 2 == 0);
  for (unsigned int i = 0; i < 16; ++i) m.set(zm::u32_id(200 + i), i % 2 ? i : 0x10000u * i);
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::u64_id(300 + i), 0x123456789ull * i);
  for (unsigned int i = 0; i < 12; ++i) m.set(zm::string_id(400 + i), in.strings[i]);
  for (unsigned int i = 0; i < 4; ++i) m.set(zm::raw_id(500 + i), in.raws[i]);
  for (unsigned int i = 0; i < 2; ++i) m.set(zm::message_id(600 + i), in.nested);
  for (unsigned int i = 0; i < 3; ++i) {
    m.set(zm::u32_array_id(700 + i), in.u32s);
    m.set(zm::bool_array_id(710 + i), in.bools);
    m.set(zm::string_array_id(720 + i), in.string_elements);
    m.set(zm::raw_array_id(730 + i), in.raw_elements);
  }
  for (unsigned int i = 0; i < 2; ++i) m.set(zm::message_array_id(740 + i), in.messages);
  return m;
}

// One 1 MiB raw value (its record is cut to 65535 bytes).
inline zm::message raw_1mib() {
  zm::message m;
  m.set(zm::raw_id(1), filled(1u << 20, 3));
  return m;
}

// 16 raw elements of 65535 bytes each.
inline vector<vector<unsigned char> > raw_elements_1mib() {
  vector<vector<unsigned char> > raws;
  for (unsigned char i = 0; i < 16; ++i) raws.push_back(filled(65535, i));
  return raws;
}

inline zm::message build_raw_array_1mib(const vector<vector<unsigned char> >& raws) {
  zm::message m;
  m.set(zm::raw_array_id(1), raws);
  return m;
}

// 44 scalar fields set one by one (never through ref, so copies share the
// body): 4 bools, 24 u32s, 8 u64s and 8 short strings.
inline zm::message scalars_44() {
  zm::message m;
  for (unsigned int i = 0; i < 4; ++i) m.set(zm::bool_id(100 + i), i % 2 == 0);
  for (unsigned int i = 0; i < 24; ++i) m.set(zm::u32_id(200 + i), i * 1000);
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::u64_id(300 + i), 0x123456789ull * i);
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::string_id(400 + i), string("value"));
  return m;
}

}  // namespace bench_shapes

#endif  // ARLAN_TESTS_MESSAGE_BENCH_SHAPES_H
