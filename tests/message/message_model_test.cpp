// Random runs of several message handles (copies, assignments, sets,
// removes, refs, merges) against a model of plain std::maps. After every step
// each handle must hold exactly its model's fields, so a write through one
// handle that shows through another is caught at once.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/message_model.h"
#include "message/message.h"

namespace {

using namespace message_model;

// Numbers 0-29 and multiples of 11, so lists pass the side-index threshold
// and tables see colliding keys.
const unsigned int numbers[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                15, 16, 17, 18, 19, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121};
const unsigned int number_count = sizeof(numbers) / sizeof(numbers[0]);

// Writes v through ref: scalars are replaced, arrays get v's elements
// appended (the model does the same).
void put_through_ref(message& m, int k, unsigned int n, const value& v) {
  switch (k) {
    case k_bool: m.ref(zm::bool_id(n)) = v[0] == "1"; break;
    case k_u32: m.ref(zm::u32_id(n)) = unsigned(std::stoul(v[0])); break;
    case k_u64: m.ref(zm::u64_id(n)) = std::stoull(v[0]); break;
    case k_string: m.ref(zm::string_id(n)) = to_text(v[0]); break;
    case k_message: m.ref(zm::message_id(n)) = to_bytes(v[0]); break;
    case k_raw: m.ref(zm::raw_id(n)) = to_bytes(v[0]); break;
    case k_bools:
      for (const std::string& e : v) m.ref(zm::bool_array_id(n)).push_back(e == "1");
      if (v.empty()) m.ref(zm::bool_array_id(n));
      break;
    case k_u32s:
      for (const std::string& e : v) m.ref(zm::u32_array_id(n)).push_back(unsigned(std::stoul(e)));
      if (v.empty()) m.ref(zm::u32_array_id(n));
      break;
    case k_strings:
      for (const std::string& e : v) m.ref(zm::string_array_id(n)).push_back(to_text(e));
      if (v.empty()) m.ref(zm::string_array_id(n));
      break;
    case k_messages:
      for (const std::string& e : v) m.ref(zm::message_array_id(n)).push_back(message_bytes(to_bytes(e)));
      if (v.empty()) m.ref(zm::message_array_id(n));
      break;
    default:
      for (const std::string& e : v) m.ref(zm::raw_array_id(n)).push_back(to_bytes(e));
      if (v.empty()) m.ref(zm::raw_array_id(n));
  }
}

// Reads an array field's elements into *out; false when absent.
template <class Id>
bool read_elements(const message& m, Id id, value* out) {
  if (!m.has(id)) return false;
  for (const auto& e : m.value(id)) out->push_back(element_text(e));
  return true;
}

// Reads field (k, n) into *out; false when absent.
bool read(const message& m, int k, unsigned int n, value* out) {
  out->clear();
  switch (k) {
    case k_bool:
      if (!m.has(zm::bool_id(n))) return false;
      out->push_back(m.get(zm::bool_id(n), false) ? "1" : "0");
      return true;
    case k_u32:
      if (!m.find(zm::u32_id(n))) return false;
      out->push_back(std::to_string(*m.find(zm::u32_id(n))));
      return true;
    case k_u64:
      if (!m.has(zm::u64_id(n))) return false;
      out->push_back(std::to_string(m.value(zm::u64_id(n))));
      return true;
    case k_string:
      if (!m.has(zm::string_id(n))) return false;
      out->push_back(from_text(m.value(zm::string_id(n))));
      return true;
    case k_message:
      if (!m.has(zm::message_id(n))) return false;
      out->push_back(from_bytes(m.value(zm::message_id(n))));
      return true;
    case k_raw:
      if (!m.has(zm::raw_id(n))) return false;
      out->push_back(from_bytes(m.get(zm::raw_id(n))));
      return true;
    case k_bools: return read_elements(m, zm::bool_array_id(n), out);
    case k_u32s: return read_elements(m, zm::u32_array_id(n), out);
    case k_strings: return read_elements(m, zm::string_array_id(n), out);
    case k_messages: return read_elements(m, zm::message_array_id(n), out);
    default: return read_elements(m, zm::raw_array_id(n), out);
  }
}

std::string random_element(std::mt19937& rng, int k) {
  switch (k) {
    case k_bool:
    case k_bools: return rng() % 2 ? "1" : "0";
    case k_u32:
    case k_u32s: return std::to_string(rng() % 3 ? rng() % 300 : rng());
    case k_u64: return std::to_string((unsigned long long)rng() << 32 | rng());
    default: {
      std::string s(rng() % 5, ' ');
      for (char& c : s) c = char(rng() % 256);
      return s;
    }
  }
}

value random_value(std::mt19937& rng, int k) {
  value v;
  unsigned int count = is_array_kind(k) ? rng() % 4 : 1;
  for (unsigned int i = 0; i < count; ++i) v.push_back(random_element(rng, k));
  return v;
}

void expect_matches(const message& m, const model& expected, const char* which) {
  value got;
  for (int k = 0; k < kind_count; ++k) {
    for (unsigned int n : numbers) {
      auto it = expected.find(std::make_pair(k, n));
      bool present = read(m, k, n, &got);
      ASSERT_EQ(it != expected.end(), present) << which << ": kind " << k << " number " << n;
      if (present) {
        ASSERT_EQ(it->second, got) << which << ": kind " << k << " number " << n;
      }
    }
  }
}

TEST(MessageModel, RandomHandlesMatchTheirMaps) {
  const int handles = 4;
  for (unsigned int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    std::vector<message> h(handles);
    std::vector<model> expected(handles);
    // A reference from ref kept across steps: it must go on naming its own
    // handle's field while other handles copy, assign or merge from that
    // handle. Any change of the handle itself drops it.
    string* held = nullptr;
    int held_handle = -1;
    unsigned int held_number = 0;
    for (int step = 0; step < 300; ++step) {
      int i = rng() % handles, j = rng() % handles;
      int k = rng() % kind_count;
      unsigned int n = numbers[rng() % number_count];
      std::pair<int, unsigned int> field(k, n);
      unsigned int op = rng() % 100;
      if (held && op >= 88) {
        std::string t = random_element(rng, k_string);
        *held = to_text(t);
        expected[held_handle][std::make_pair(int(k_string), held_number)] = value(1, t);
        op = 100;  // this step changes no handle otherwise
      } else if (i == held_handle) {
        held = nullptr;
        held_handle = -1;
      }
      if (op == 100) {
      } else if (op < 40) {
        value v = random_value(rng, k);
        put(h[i], k, n, v);
        expected[i][field] = v;
      } else if (op < 55) {
        erase(h[i], k, n);
        expected[i].erase(field);
      } else if (op < 70) {
        value v = random_value(rng, k);
        put_through_ref(h[i], k, n, v);
        write_through_ref(expected[i][field], k, v);
      } else if (op < 78) {
        h[i] = h[j];
        expected[i] = expected[j];
      } else if (op < 84) {
        // Copy construction into handle i (through a temporary when i == j).
        message source(h[j]);
        h[i].~message();
        new (&h[i]) message(i == j ? source : h[j]);
        expected[i] = expected[j];
      } else if (op < 92) {
        h[i].merge(h[j]);
        for (const auto& f : expected[j]) expected[i][f.first] = f.second;
      } else if (op < 96) {
        h[i] = message();
        expected[i].clear();
      } else if (op < 98) {
        held = &h[i].ref(zm::string_id(n));
        held_handle = i;
        held_number = n;
        expected[i].emplace(std::make_pair(int(k_string), n), value(1, std::string()));
      } else {
        // Storing a field's own value into itself.
        value v;
        if (k == k_string && read(h[i], k, n, &v)) h[i].set(zm::string_id(n), h[i].value(zm::string_id(n)));
        if (k == k_u32s && read(h[i], k, n, &v)) h[i].set(zm::u32_array_id(n), h[i].value(zm::u32_array_id(n)));
      }
      SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op << " on " << i << " from " << j);
      for (int x = 0; x < handles; ++x) {
        expect_matches(h[x], expected[x], ("handle " + std::to_string(x)).c_str());
        if (::testing::Test::HasFatalFailure()) return;
      }
      for (int x = 0; x < handles; ++x) {
        for (int y = 0; y < handles; ++y) {
          ASSERT_EQ(expected[x] == expected[y], h[x] == h[y]) << x << " == " << y;
          ASSERT_EQ(model_contains(expected[x], expected[y]), h[x].contains(h[y]))
              << x << " contains " << y;
        }
      }
    }
  }
}

}  // namespace
