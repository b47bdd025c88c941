// Texts of the tools' messages and outputs (text.h).
#include "tools/common/text.h"

namespace arlan_tools {

namespace {

const char lower_digits[] = "0123456789abcdef";

}  // namespace

std::string safe_text(const std::string& text, size_t bound) {
  // bound counts input bytes, not output: 80 bytes that each need \xHH give 320 characters before
  // the length note.
  const size_t shown = text.size() > bound ? bound : text.size();
  std::string out;
  out.reserve(shown + 16);
  for (size_t i = 0; i < shown; ++i) {
    // Unsigned, so that bytes from 0x80 up give a digit index of 0 to 15 below and not a negative
    // one.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Doubled so that a backslash in the input cannot be mistaken for the start of an escape.
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      const char escape[4] = {'\\', 'x', lower_digits[c >> 4], lower_digits[c & 0xF]};
      out.append(escape, 4);
    }
  }
  if (shown < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_hex(std::string& out, const unsigned char* bytes, size_t n) {
  out.reserve(out.size() + 2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0x4F becomes "4f".
    out += lower_digits[bytes[i] >> 4];
    out += lower_digits[bytes[i] & 0xF];
  }
}

}  // namespace arlan_tools
