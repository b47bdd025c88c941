// Small helpers shared by the message tests: building values, reading lists.
#ifndef ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H
#define ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H

#include <initializer_list>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/message.h"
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

}  // namespace zm_test

#endif  // ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H
