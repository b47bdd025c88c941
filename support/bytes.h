// Little-endian loads and stores of 16, 32 and 64-bit words at any address.
// Every byte format of the system (flat messages, icon resources) is
// little-endian and unaligned, so these work byte by byte and leave it to the
// compiler to merge them into one load or store where the target allows.
#ifndef ARLAN_SUPPORT_BYTES_H
#define ARLAN_SUPPORT_BYTES_H

inline unsigned int load_le16(const unsigned char* p) {
  return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8);
}

inline unsigned int load_le32(const unsigned char* p) {
  return static_cast<unsigned int>(p[0]) | (static_cast<unsigned int>(p[1]) << 8) |
         (static_cast<unsigned int>(p[2]) << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

inline unsigned long long load_le64(const unsigned char* p) {
  return static_cast<unsigned long long>(load_le32(p)) |
         (static_cast<unsigned long long>(load_le32(p + 4)) << 32);
}

inline void store_le16(unsigned char* p, unsigned int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

inline void store_le32(unsigned char* p, unsigned int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

inline void store_le64(unsigned char* p, unsigned long long v) {
  store_le32(p, static_cast<unsigned int>(v));
  store_le32(p + 4, static_cast<unsigned int>(v >> 32));
}

#endif  // ARLAN_SUPPORT_BYTES_H
