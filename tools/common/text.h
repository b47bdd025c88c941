// Texts of the tools' messages and outputs: input made terminal-safe, and
// hex digits both ways.
//
// Texts that come from the input or the command line and go into a message
// are written terminal-safe, as the dumps write texts to a terminal: a
// backslash as \\, every byte outside 0x20-0x7E as \xHH (ESC as \x1b), and
// cut after a bound so that a 5000-digit number or a huge key does not
// flood the terminal.
#ifndef ARLAN_TOOLS_COMMON_TEXT_H
#define ARLAN_TOOLS_COMMON_TEXT_H

#include <stddef.h>

#include <string>

namespace arlan_tools {

// The terminal-safe form of a text for a message; longer texts keep their
// first `bound` bytes and say how long they are ("1234...(5000 bytes)").
std::string safe_text(const std::string& text, size_t bound = 80);
inline std::string safe_text(const char* text, size_t bound = 80) {
  return safe_text(std::string(text), bound);
}

// The value of a hex digit (0-9, a-f, A-F), or -1 for any other byte.
int hex_digit(unsigned char c);

// Appends the bytes as pairs of lower-case hex digits, no separator.
void append_hex(std::string& out, const unsigned char* bytes, size_t n);

}  // namespace arlan_tools

#endif  // ARLAN_TOOLS_COMMON_TEXT_H
