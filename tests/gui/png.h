// A small PNG writer for screenshots: 8-bit RGB, stored (uncompressed)
// deflate blocks, which every PNG reader takes.
#ifndef ARLAN_TESTS_GUI_PNG_H
#define ARLAN_TESTS_GUI_PNG_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace png {

// Turns an RGB pixel buffer into a PNG byte stream in memory and saves it to disk. Rows gain a
// filter byte, are wrapped in a zlib stream of stored blocks, and go out as length-prefixed,
// checksummed chunks. The file is opened only once encoding is done.
inline uint32_t crc32(const unsigned char* data, size_t n, uint32_t crc = 0) {
  static uint32_t table[256];
  // Entry 1 tells whether the table is filled, since entry 0 is zero even afterwards.
  if (!table[1]) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  }
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline void put32(std::vector<unsigned char>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

inline void chunk(std::vector<unsigned char>& out, const char* type,
                  const std::vector<unsigned char>& data) {
  // The length counts the data alone, while the CRC below also covers the four type bytes.
  put32(out, static_cast<uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  put32(out, crc32(body.data(), body.size()));
}

// `rgb` holds height rows of width * 3 bytes, top row first.
inline std::vector<unsigned char> encode(unsigned int width, unsigned int height,
                                         const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> raw;
  raw.reserve((width * 3 + 1) * height);
  for (unsigned int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    // `rgb` must hold at least width * height * 3 bytes, as nothing here checks its size.
    raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
  }
  std::vector<unsigned char> z = {0x78, 0x01};
  size_t at = 0;
  // A stored block carries at most 65535 bytes, so 70000 raw bytes become blocks of 65535 and
  // 4465. Testing at the end gives an empty image its one final block.
  do {
    size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<unsigned char>(n));
    z.push_back(static_cast<unsigned char>(n >> 8));
    z.push_back(static_cast<unsigned char>(~n));
    z.push_back(static_cast<unsigned char>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
  } while (at < raw.size());
  // Adler-32 runs over the raw rows, without the block headers, and is stored high byte first.
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(z, (b << 16) | a);

  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

inline bool write(const std::string& path, unsigned int width, unsigned int height,
                  const std::vector<unsigned char>& rgb) {
  std::vector<unsigned char> bytes = encode(width, height, rgb);
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that the file is closed even after a short write; a failed final flush
  // also returns false.
  return fclose(f) == 0 && ok;
}

}  // namespace png

#endif  // ARLAN_TESTS_GUI_PNG_H
