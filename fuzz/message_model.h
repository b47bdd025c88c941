// The model of message fields that the model test and the fuzz target for
// the message API share: the eleven kinds as numbers, a field's value as a
// list of element texts (one element for a scalar), a message as a map of
// such fields, the writes and removes that put a model field into a
// zm::message, and what a write through ref and containment mean in the
// model.
#ifndef ARLAN_FUZZ_MESSAGE_MODEL_H
#define ARLAN_FUZZ_MESSAGE_MODEL_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "message/message.h"

namespace message_model {

using zm::message;

// The eleven kinds; a field is (kind, number), its value a list of element
// texts (one element for a scalar).
enum kind { k_bool, k_u32, k_u64, k_string, k_message, k_raw, k_bools, k_u32s, k_strings, k_messages, k_raws };
const int kind_count = 11;
typedef std::vector<std::string> value;
// A message's fields by (kind, number).
typedef std::map<std::pair<int, unsigned int>, value> model;

inline bool is_array_kind(int k) { return k >= k_bools; }

// What a write of v through ref does to the model's value of a field: a
// scalar is replaced, an array gets v's elements appended.
inline void write_through_ref(value& held, int k, const value& v) {
  if (is_array_kind(k))
    held.insert(held.end(), v.begin(), v.end());
  else
    held = v;
}

// Whether every field of b is in a with the same value, as
// message::contains answers for the messages they model.
inline bool model_contains(const model& a, const model& b) {
  for (const auto& f : b) {
    auto it = a.find(f.first);
    if (it == a.end() || it->second != f.second) return false;
  }
  return true;
}

inline string to_text(const std::string& s) { return string(s.data(), unsigned(s.size())); }
inline std::string from_text(const string& s) { return std::string(s.c_str(), s.size()); }
inline vector<unsigned char> to_bytes(const std::string& s) {
  vector<unsigned char> v;
  v.reserve(unsigned(s.size()));
  for (char c : s) v.push_back((unsigned char)c);
  return v;
}
inline std::string from_bytes(const vector<unsigned char>& v) { return std::string(v.first, v.last); }
inline unsigned int to_u32(const std::string& s) { return unsigned(std::stoul(s)); }

// An array element's text in the model, for each element type.
inline std::string element_text(bool b) { return b ? "1" : "0"; }
inline std::string element_text(unsigned int u) { return std::to_string(u); }
inline std::string element_text(const string& s) { return from_text(s); }
inline std::string element_text(const vector<unsigned char>& b) { return from_bytes(b); }

// Sets field (k, n) to v.
inline void put(message& m, int k, unsigned int n, const value& v) {
  switch (k) {
    case k_bool: m.set(zm::bool_id(n), v[0] == "1"); break;
    case k_u32: m.set(zm::u32_id(n), to_u32(v[0])); break;
    case k_u64: m.set(zm::u64_id(n), std::stoull(v[0])); break;
    case k_string: m.set(zm::string_id(n), to_text(v[0])); break;
    case k_message: m.set(zm::message_id(n), to_bytes(v[0])); break;
    case k_raw: m.set(zm::raw_id(n), to_bytes(v[0])); break;
    case k_bools: {
      vector<bool> a;
      for (const std::string& e : v) a.push_back(e == "1");
      m.set(zm::bool_array_id(n), a);
      break;
    }
    case k_u32s: {
      vector<unsigned int> a;
      for (const std::string& e : v) a.push_back(to_u32(e));
      m.set(zm::u32_array_id(n), a);
      break;
    }
    case k_strings: {
      vector<string> a;
      for (const std::string& e : v) a.push_back(to_text(e));
      m.set(zm::string_array_id(n), a);
      break;
    }
    case k_messages: {
      vector<message_bytes> a;
      for (const std::string& e : v) a.push_back(message_bytes(to_bytes(e)));
      m.set(zm::message_array_id(n), a);
      break;
    }
    default: {
      vector<vector<unsigned char> > a;
      for (const std::string& e : v) a.push_back(to_bytes(e));
      m.set(zm::raw_array_id(n), a);
    }
  }
}

// Removes field (k, n).
inline void erase(message& m, int k, unsigned int n) {
  switch (k) {
    case k_bool: m.remove(zm::bool_id(n)); break;
    case k_u32: m.remove(zm::u32_id(n)); break;
    case k_u64: m.remove(zm::u64_id(n)); break;
    case k_string: m.remove(zm::string_id(n)); break;
    case k_message: m.remove(zm::message_id(n)); break;
    case k_raw: m.remove(zm::raw_id(n)); break;
    case k_bools: m.remove(zm::bool_array_id(n)); break;
    case k_u32s: m.remove(zm::u32_array_id(n)); break;
    case k_strings: m.remove(zm::string_array_id(n)); break;
    case k_messages: m.remove(zm::message_array_id(n)); break;
    default: m.remove(zm::raw_array_id(n));
  }
}

}  // namespace message_model

#endif  // ARLAN_FUZZ_MESSAGE_MODEL_H
