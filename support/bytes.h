// Little-endian loads and stores of 16, 32 and 64-bit words at any address.
// Every byte format of the system (flat messages, icon resources) is
// little-endian and unaligned. On a little-endian target a word is its bytes
// in memory order, so a fixed-size memcpy is the load or store (one move);
// elsewhere the bytes are put together one by one. The compilers do not
// always merge the byte-by-byte form (a 64-bit store came out as shifts and
// ors of eight bytes), hence the two forms.
#ifndef ARLAN_SUPPORT_BYTES_H
#define ARLAN_SUPPORT_BYTES_H

#include <string.h>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ARLAN_LITTLE_ENDIAN_WORDS 1
#else
#define ARLAN_LITTLE_ENDIAN_WORDS 0
#endif

inline unsigned int load_le16(const unsigned char* p) {
  return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8);
}

inline unsigned int load_le32(const unsigned char* p) {
#if ARLAN_LITTLE_ENDIAN_WORDS
  unsigned int v;
  memcpy(&v, p, 4);
  return v;
#else
  return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
         (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
#endif
}

inline unsigned long long load_le64(const unsigned char* p) {
#if ARLAN_LITTLE_ENDIAN_WORDS
  unsigned long long v;
  memcpy(&v, p, 8);
  return v;
#else
  return static_cast<unsigned long long>(load_le32(p)) |
         (static_cast<unsigned long long>(load_le32(p + 4)) << 32);
#endif
}

inline void store_le16(unsigned char* p, unsigned int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void store_le32(unsigned char* p, unsigned int v) {
#if ARLAN_LITTLE_ENDIAN_WORDS
  memcpy(p, &v, 4);
#else
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
#endif
}

inline void store_le64(unsigned char* p, unsigned long long v) {
#if ARLAN_LITTLE_ENDIAN_WORDS
  memcpy(p, &v, 8);
#else
  store_le32(p, static_cast<unsigned int>(v));
  store_le32(p + 4, static_cast<unsigned int>(v >> 32));
#endif
}

#endif  // ARLAN_SUPPORT_BYTES_H
