// GoogleTest printer for zm::message: a failed EXPECT_EQ on two messages
// shows each one's dump. Include it wherever messages are compared with
// EXPECT_EQ; it brings the support types' printers along.
#ifndef ARLAN_TESTS_MESSAGE_MESSAGE_PRINTER_H
#define ARLAN_TESTS_MESSAGE_MESSAGE_PRINTER_H

#include <ostream>

#include "message/message.h"
#include "support/ostream.h"
#include "tests/support/printers.h"
#include "tools/common/string_buffer.h"

namespace zm {

inline void PrintTo(const message& m, std::ostream* os) {
  string_buffer sink;
  ostream out(&sink);
  m.dump(out, string("    "));
  out.flush();
  *os << "\n" << sink.text;
}

}  // namespace zm

#endif  // ARLAN_TESTS_MESSAGE_MESSAGE_PRINTER_H
