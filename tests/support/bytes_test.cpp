// Little-endian words at any address: the bytes each store writes, in order,
// at every offset within a word, and loads giving back what was stored.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "support/bytes.h"

namespace {

struct word_case {
  unsigned long long value;
  unsigned char le[8];  // the value's eight bytes, lowest first
};

const word_case cases[] = {
    {0x0000000000000000ull, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0x0807060504030201ull, {1, 2, 3, 4, 5, 6, 7, 8}},
    {0xFFFFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {0x80000000000000FFull, {0xFF, 0, 0, 0, 0, 0, 0, 0x80}},
    {0x00FE0002324D0101ull, {0x01, 0x01, 0x4D, 0x32, 0x02, 0x00, 0xFE, 0x00}},
};

// Stores write exactly their width, lowest byte first, and nothing around it.
TEST(Bytes, StoresWriteLowestByteFirstAtAnyOffset) {
  for (const word_case& c : cases) {
    for (unsigned int offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.value << " at offset " << offset);
      for (unsigned int width : {2u, 4u, 8u}) {
        unsigned char buffer[24];
        memset(buffer, 0xA5, sizeof buffer);
        unsigned char* p = buffer + offset;
        if (width == 2) store_le16(p, static_cast<unsigned int>(c.value));
        if (width == 4) store_le32(p, static_cast<unsigned int>(c.value));
        if (width == 8) store_le64(p, c.value);
        for (unsigned int i = 0; i < sizeof buffer; ++i) {
          const bool inside = i >= offset && i < offset + width;
          ASSERT_EQ(inside ? c.le[i - offset] : 0xA5, buffer[i]) << "width " << width << ", byte " << i;
        }
      }
    }
  }
}

TEST(Bytes, LoadsReadLowestByteFirstAtAnyOffset) {
  for (const word_case& c : cases) {
    for (unsigned int offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(::testing::Message() << std::hex << c.value << " at offset " << offset);
      unsigned char buffer[24];
      memset(buffer, 0x5A, sizeof buffer);
      memcpy(buffer + offset, c.le, 8);
      const unsigned char* p = buffer + offset;
      EXPECT_EQ(c.value & 0xFFFFu, load_le16(p));
      EXPECT_EQ(c.value & 0xFFFFFFFFu, load_le32(p));
      EXPECT_EQ(c.value, load_le64(p));
    }
  }
}

}  // namespace
