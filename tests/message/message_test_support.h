// Small helpers shared by the message tests: building values, reading lists.
#ifndef ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H
#define ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/message_access.h"
#include "tests/message/message_printer.h"

namespace zm_test {

inline zm::message_body* body_of(const zm::message& m) { return zm::message_access::body(m); }

inline std::string text(const string& s) { return std::string(s.c_str(), s.size()); }

inline vector<unsigned char> bytes(std::initializer_list<unsigned char> list) {
  vector<unsigned char> v;
  for (unsigned char c : list) v.push_back(c);
  return v;
}

inline std::vector<unsigned char> std_bytes(const vector<unsigned char>& v) {
  return std::vector<unsigned char>(v.first, v.last);
}

// Decodes from a block of exactly the input's size, so that AddressSanitizer
// sees any read past its end.
inline void decode(zm::message& m, const std::vector<unsigned char>& input, int mode) {
  std::vector<unsigned char> exact(input);
  exact.shrink_to_fit();
  m.unflatten(exact.empty() ? nullptr : exact.data(), static_cast<unsigned int>(exact.size()), mode);
}

// The records a pass-through read kept undecoded, as its buffer holds them.
inline std::vector<unsigned char> unparsed_of(const zm::message& m) {
  const vector<unsigned char>* u = body_of(m)->unparsed;
  return u ? std_bytes(*u) : std::vector<unsigned char>();
}

template <class T>
vector<T> make_vector(std::initializer_list<T> list) {
  vector<T> v;
  for (const T& e : list) v.push_back(e);
  return v;
}

// Ids of the scalars list, head first.
inline std::vector<unsigned int> scalar_ids(const zm::message& m) {
  std::vector<unsigned int> ids;
  for (const zm::scalar_node* n = body_of(m)->scalars; n; n = n->next) ids.push_back(n->id);
  return ids;
}

// Ids of the arrays list, head first.
inline std::vector<unsigned int> array_ids(const zm::message& m) {
  std::vector<unsigned int> ids;
  for (const zm::array_node* n = body_of(m)->arrays; n; n = n->next) ids.push_back(n->id);
  return ids;
}

// Lists of steps for tests that replay a sequence of changes: make(n) for
// each n from `from` to `to`, and a list followed by another.
template <class Make>
auto numbered(unsigned int from, unsigned int to, Make make) -> std::vector<decltype(make(from))> {
  std::vector<decltype(make(from))> steps;
  for (unsigned int n = from; n <= to; ++n) steps.push_back(make(n));
  return steps;
}

template <class Step>
std::vector<Step> join(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A value of each value type the kinds hold, for a record with bytes after
// its id word: lengths and numbers past the short forms, two elements an
// array.
inline bool sample(const bool*) { return true; }
inline unsigned int sample(const unsigned int*) { return 0x10000u; }
inline unsigned long long sample(const unsigned long long*) { return 0x123456789ull; }
inline string sample(const string*) { return string(300u, 'a'); }
inline vector<unsigned char> sample(const vector<unsigned char>*) { return bytes({1, 2, 3}); }
inline message_bytes sample(const message_bytes*) { return bytes({0x4D, 0x32, 0x05, 0x00, 0x00, 0x01}); }
template <class T>
vector<T> sample(const vector<T>*) {
  vector<T> v;
  v.push_back(sample(static_cast<const T*>(nullptr)));
  v.push_back(sample(static_cast<const T*>(nullptr)));
  return v;
}

// Calls f(kind name, record) for every kind of the kind table, with the
// writer's record (id word included) of a sample value under an id that
// carries the pass-through mark, bit 25.
template <class F>
void for_each_marked_record(F f) {
  for (unsigned int number = 0; number <= zm::kind_mask >> zm::kind_shift; ++number) {
    zm::visit_kind(number << zm::kind_shift, [&](auto k) {
      typedef decltype(k) K;
      zm::message one;
      one.set(typename K::id_type(zm::flat::pass_through_flag | 7),
              sample(static_cast<const typename K::value_type*>(nullptr)));
      vector<unsigned char> flat;
      one.flatten(flat);
      f(K::name(), std::vector<unsigned char>(flat.first + zm::flat::signature_size, flat.last));
    });
  }
}

}  // namespace zm_test

#endif  // ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H
