// GoogleTest printers for the support types, so that a failed EXPECT_EQ on a
// string or a vector shows both values instead of their raw bytes.
//
// string prints as a quoted C string with escapes for bytes outside printable
// ASCII; a vector prints as its size and elements, bytes in hex. Include this
// header in every test file that compares these types with EXPECT_EQ: a
// printer must be visible where the assertion is instantiated.
#ifndef ARLAN_TESTS_SUPPORT_PRINTERS_H
#define ARLAN_TESTS_SUPPORT_PRINTERS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "message/message_bytes.h"
#include "support/ostream.h"
#include "support/string.h"
#include "support/vector.h"

namespace arlan_test {

inline void print_bytes_quoted(const char* first, const char* last, std::ostream* os) {
  *os << '"';
  for (const char* p = first; p != last; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      *os << '\\' << static_cast<char>(c);
    } else if (c >= 0x20 && c <= 0x7E) {
      *os << static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      *os << escape;
    }
  }
  *os << '"';
}

inline void print_element(unsigned char byte, std::ostream* os) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", byte);
  *os << hex;
}

template <class T>
void print_element(const T& element, std::ostream* os) {
  *os << ::testing::PrintToString(element);
}

}  // namespace arlan_test

inline void PrintTo(const string& s, std::ostream* os) {
  arlan_test::print_bytes_quoted(s.first, s.last, os);
}

template <class T>
void PrintTo(const vector<T>& v, std::ostream* os) {
  *os << v.size() << " elements {";
  for (const T* p = v.first; p != v.last; ++p) {
    *os << (p == v.first ? " " : ", ");
    arlan_test::print_element(*p, os);
  }
  *os << " }";
}

inline void PrintTo(const message_bytes& v, std::ostream* os) {
  PrintTo(static_cast<const vector<unsigned char>&>(v), os);
}

#endif  // ARLAN_TESTS_SUPPORT_PRINTERS_H
