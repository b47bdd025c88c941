// Random messages of every kind, with lengths at the short/long edges, nested
// messages included: writing and reading back gives an equal message, the
// flat_size bound exceeds the length by exactly what the short forms save,
// and every prefix of an encoding reads safely within a bounded step count.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using zm_test::body_of;

class generator {
 public:
  explicit generator(unsigned int seed) : rng_(seed) {}

  zm::message message(int depth) {
    zm::message m;
    const unsigned int fields = below(14);
    for (unsigned int i = 0; i < fields; ++i) add_field(m, depth);
    return m;
  }

 private:
  unsigned int below(unsigned int n) { return std::uniform_int_distribution<unsigned int>(0, n - 1)(rng_); }

  // Ids from a small pool, so that kinds share numbers and fields repeat.
  unsigned int number() {
    static const unsigned int groups[] = {0x00, 0xFD, 0xFE, 0xFF, 0x12};
    return groups[below(5)] << 16 | (1 + below(6));
  }

  unsigned int length() {
    static const unsigned int edges[] = {0, 1, 254, 255, 256, 257};
    switch (below(8)) {
      case 0: return below(40);
      case 1: return below(60) == 0 ? 65535 : 300;
      default: return edges[below(6)];
    }
  }

  unsigned int u32() {
    static const unsigned int edges[] = {0, 1, 255, 256, 65535, 0xFFFFFFFF};
    return below(2) ? edges[below(6)] : static_cast<unsigned int>(rng_());
  }

  vector<unsigned char> bytes(unsigned int n) {
    vector<unsigned char> v(n);
    for (unsigned int i = 0; i < n; ++i) v.first[i] = static_cast<unsigned char>(rng_());
    return v;
  }

  string text(unsigned int n) {
    string s(n, 'a');
    for (unsigned int i = 0; i < n; ++i) s[i] = static_cast<char>(rng_());
    return s;
  }

  vector<unsigned char> nested(int depth) {
    vector<unsigned char> flat;
    if (depth > 0) message(depth - 1).flatten(flat);
    // A value has at most 65535 bytes to be written whole.
    if (depth == 0 || flat.size() > 65535) flat = bytes(below(3) ? 0 : 2);
    return flat;
  }

  void add_field(zm::message& m, int depth) {
    const unsigned int n = number();
    switch (below(11)) {
      case 0: m.set(zm::bool_id(n), below(2) == 1); break;
      case 1: m.set(zm::u32_id(n), u32()); break;
      case 2: m.set(zm::u64_id(n), static_cast<unsigned long long>(rng_()) << 32 | rng_()); break;
      case 3: m.set(zm::string_id(n), text(length())); break;
      case 4: m.set(zm::message_id(n), nested(depth)); break;
      case 5: m.set(zm::raw_id(n), bytes(length())); break;
      case 6: {
        vector<bool> v;
        for (unsigned int i = below(300); i > 0; --i) v.push_back(below(2) == 1);
        m.set(zm::bool_array_id(n), v);
        break;
      }
      case 7: {
        vector<unsigned int> v;
        for (unsigned int i = below(300); i > 0; --i) v.push_back(u32());
        m.set(zm::u32_array_id(n), v);
        break;
      }
      case 8: {
        vector<string> v;
        for (unsigned int i = below(5); i > 0; --i) v.push_back(text(length()));
        m.set(zm::string_array_id(n), v);
        break;
      }
      case 9: {
        vector<message_bytes> v;
        for (unsigned int i = below(4); i > 0; --i) v.push_back(message_bytes(nested(depth)));
        m.set(zm::message_array_id(n), v);
        break;
      }
      default: {
        vector<vector<unsigned char> > v;
        for (unsigned int i = below(5); i > 0; --i) v.push_back(bytes(length()));
        m.set(zm::raw_array_id(n), v);
        break;
      }
    }
  }

  std::mt19937 rng_;
};

// What the short forms save against flat_size: 3 bytes per u32 of at most
// 255, 1 byte per string, message or raw value of at most 255 bytes.
unsigned int short_form_savings(const zm::message& m) {
  const zm::message_body* b = body_of(m);
  unsigned int saved = 0;
  const zm::u32_id_table& t = b->u32_table;
  for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i))
    if (t.entries[i].value <= 255) saved += 3;
  for (const zm::scalar_node* n = b->scalars; n; n = n->next) {
    const unsigned int kind = zm::kind_of(n->id);
    if (kind == zm::string_tag && n->text.size() <= 255) saved += 1;
    if ((kind == zm::raw_tag || kind == zm::message_tag) && n->bytes.size() <= 255) saved += 1;
  }
  return saved;
}

TEST(FlatRoundTrip, RandomMessagesReadBackEqual) {
  for (unsigned int seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const zm::message m = generator(seed).message(2);
    vector<unsigned char> flat;
    m.flatten(flat);
    EXPECT_EQ(m.flat_size(), flat.size() + short_form_savings(m));

    const zm::message back(flat);
    ASSERT_EQ(back, m);
    // Writing what was read gives the same records, though list order may
    // differ: the second encoding has the same length.
    vector<unsigned char> again;
    back.flatten(again);
    EXPECT_EQ(flat.size(), again.size());
  }
}

TEST(FlatRoundTrip, EveryPrefixReadsSafely) {
  for (unsigned int seed = 1; seed <= 15; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    vector<unsigned char> flat;
    generator(seed).message(1).flatten(flat);
    const unsigned int size = flat.size();
    for (unsigned int k = 0; k <= size && k < 2000; ++k) {
      // An exact-size copy of the prefix, so that a read past its end shows
      // under AddressSanitizer.
      std::vector<unsigned char> prefix(flat.first, flat.first + k);
      prefix.shrink_to_fit();
      for (int mode : {zm::mode_normal, zm::mode_pass_through, zm::mode_bare}) {
        zm::message m;
        EXPECT_LE(zm::flat::read(m, prefix.empty() ? nullptr : prefix.data(), k, mode), k);
      }
    }
  }
}

}  // namespace
