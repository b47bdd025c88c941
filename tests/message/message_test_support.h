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

}  // namespace zm_test

#endif  // ARLAN_TESTS_MESSAGE_TEST_SUPPORT_H
