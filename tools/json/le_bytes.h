// Little-endian 16- and 32-bit words appended to a growing byte vector: how
// tests write flat input by hand (records the writer would never produce,
// older-format entries), and the byte vector the JSON tool works in.
// Header-only and standard C++, so that any program can use it.
#ifndef ARLAN_TOOLS_JSON_LE_BYTES_H
#define ARLAN_TOOLS_JSON_LE_BYTES_H

#include <vector>

namespace le_bytes {

typedef std::vector<unsigned char> bytes;

inline void put16(bytes& out, unsigned int v) {
  out.push_back(static_cast<unsigned char>(v));
  out.push_back(static_cast<unsigned char>(v >> 8));
}

inline void put32(bytes& out, unsigned int v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace le_bytes

#endif  // ARLAN_TOOLS_JSON_LE_BYTES_H
