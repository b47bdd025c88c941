// Fixtures shared by the tests and benchmarks of the flat encoding, the
// reader and the dump: hexadecimal text to bytes, encodings as standard or
// library byte vectors, and the two example messages with their bytes and
// dumps, so that every suite checks the very same example.
//
// Header only and free of GoogleTest, so that bench/ and tests/tools/ can use
// it too; the functions that build messages need the zm library linked.
#ifndef ARLAN_TESTS_MESSAGE_FLAT_EXAMPLES_H
#define ARLAN_TESTS_MESSAGE_FLAT_EXAMPLES_H

#include <assert.h>

#include <string>
#include <vector>

#include "message/message.h"
#include "support/string.h"
#include "support/vector.h"

namespace flat_examples {

// "4D32 05 00" -> the bytes 4D 32 05 00. Blanks, tabs and line ends between
// the pairs of digits are ignored.
inline std::vector<unsigned char> hex(const char* text) {
  std::vector<unsigned char> out;
  int high = -1;
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else continue;
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<unsigned char>(high * 16 + digit));
      high = -1;
    }
  }
  assert(high < 0 && "odd number of hex digits");
  return out;
}

// The library's byte vector of the same bytes, as a raw or message value.
// The same bytes as a std::string, for file content.
inline std::string bytes_of_hex(const char* text) {
  const std::vector<unsigned char> bytes = hex(text);
  return std::string(bytes.begin(), bytes.end());
}

inline vector<unsigned char> to_value(const std::vector<unsigned char>& bytes) {
  return vector<unsigned char>(bytes.data(), bytes.data() + bytes.size());
}

// The message's encoding (the byte-vector form of flatten).
inline vector<unsigned char> flat_value(const zm::message& m) {
  vector<unsigned char> v;
  m.flatten(v);
  return v;
}

inline std::vector<unsigned char> flat_bytes(const zm::message& m) {
  const vector<unsigned char> v = flat_value(m);
  return std::vector<unsigned char>(v.first, v.last);
}

// The worked example: bool 0x00000005 = true, u32 0x08000002 = 7, u32
// 0x08FF0007 ("SYS_CMD") = 0x00FE0002, string 0x20000001 = abc and u32[]
// 0x88FF0002 ("SYS_FROM") = {15, 3}. 41 bytes; flat_size 45.
inline zm::message worked_example() {
  zm::message m;
  m.set(zm::bool_id(5), true);
  m.set(zm::u32_id(2), 7u);
  m.set(zm::u32_id(0xFF0007), 0x00FE0002u);
  m.set(zm::string_id(1), string("abc"));
  vector<unsigned int> from;
  from.push_back(15);
  from.push_back(3);
  m.set(zm::u32_array_id(0xFF0002), from);
  return m;
}

const char worked_example_hex[] =
    "4D32 05000001 02000009 07 0700FF08 0200FE00 01000021 03 616263"
    " 0200FF88 0200 0F000000 03000000";

// Its dump with an empty prefix: the u32 7 line ends in a blank, the array
// line in a comma and a blank.
const char worked_example_dump[] =
    "--- zm::message --------\n"
    " bool [global(5)]=true\n"
    " u32 [global(2)]=7 0x7 \n"
    " u32 [SYS_CMD]=CMD_GETOBJ\n"
    " string [global(1)]=abc\n"
    " u32[] [SYS_FROM]=15(ID_xxx), 3, \n"
    "------------------------\n";

// The nested example: the message 0x28000003 holding the encoding of a
// message whose only field is the u32 0x08FF0008 ("SYS_ERRNO") = 0x00FE0005.
inline zm::message nested_example_inner() {
  zm::message m;
  m.set(zm::u32_id(0xFF0008), 0x00FE0005u);
  return m;
}

inline zm::message nested_example() {
  zm::message m;
  m.set(zm::message_id(3), flat_value(nested_example_inner()));
  return m;
}

const char nested_example_dump[] =
    "--- zm::message --------\n"
    " message [global(3)]...\n"
    "    --- zm::message --------\n"
    "     u32 [SYS_ERRNO]=ERROR_MISSING\n"
    "    ------------------------\n"
    "------------------------\n";

}  // namespace flat_examples

#endif  // ARLAN_TESTS_MESSAGE_FLAT_EXAMPLES_H
