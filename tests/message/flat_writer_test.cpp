// The flat writer: byte-exact records of every kind and form, flat_size, the
// buffer form with its too-small warning, the byte-vector form, and the cut
// of values and arrays too long for 16-bit lengths.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "message/format.h"
#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_test_support.h"
#include "tests/platform/console_recorder.h"

namespace {

using flat_examples::flat_bytes;
using flat_examples::hex;
using flat_examples::worked_example;
using flat_examples::worked_example_hex;
using zm_test::make_vector;

// Records what reaches the console while alive; cout is flushed first so
// that only this test's output is seen.
struct cout_capture {
  cout_capture() { cout.flush(); }
  std::string text() const { return recorder.accepted(); }
  console_recorder recorder;
};

// One row of the table: build fills an empty message, and the encoding and flat_size are then
// compared with the row.
struct byte_case {
  const char* what;
  std::function<void(zm::message&)> build;
  // Hex of the expected encoding: the two signature bytes, then records. Id words stand low byte
  // first, so the fourth byte holds the kind and the flag bits: in 0200000F the 0F is the u32 kind
  // 08, the stored bits 25 and 26 (06) and the short-form bit 24 (01).
  const char* bytes;
  // An upper bound, with u32 values at 4 bytes and lengths at 2 even where the short form is
  // written. For u32 255 that is 2 + 4 + 4 = 10, while the encoding has 7 bytes.
  unsigned int flat_size;
};

const byte_case byte_cases[] = {
    {"empty message", [](zm::message&) {}, "4D32", 2},
    {"false bool: bit 24 clear, no value bytes",
     [](zm::message& m) { m.set(zm::bool_id(5), false); }, "4D32 05000000", 6},
    {"true bool: bit 24 set", [](zm::message& m) { m.set(zm::bool_id(5), true); },
     "4D32 05000001", 6},
    {"u32 255 takes the short form", [](zm::message& m) { m.set(zm::u32_id(2), 255u); },
     "4D32 02000009 FF", 10},
    {"u32 256 takes the long form", [](zm::message& m) { m.set(zm::u32_id(2), 256u); },
     "4D32 02000008 00010000", 10},
    {"u64, low word first",
     [](zm::message& m) { m.set(zm::u64_id(3), 0x1122334455667788ull); },
     "4D32 03000010 8877665544332211", 14},
    {"empty string: short form, length 0",
     [](zm::message& m) { m.set(zm::string_id(1), string()); }, "4D32 01000021 00", 8},
    {"empty raw", [](zm::message& m) { m.set(zm::raw_id(1), vector<unsigned char>()); },
     "4D32 01000031 00", 8},
    {"empty message value",
     [](zm::message& m) { m.set(zm::message_id(1), vector<unsigned char>()); },
     "4D32 01000029 00", 8},
    {"nested message copied as stored, signature included",
     [](zm::message& m) { m.set(zm::message_id(1), zm_test::bytes({0x4D, 0x32, 5, 0, 0, 1})); },
     "4D32 01000029 06 4D3205000001", 14},
    {"empty bool[]: id word and count 0",
     [](zm::message& m) { m.set(zm::bool_array_id(1), vector<bool>()); }, "4D32 01000080 0000",
     8},
    {"empty u32[]",
     [](zm::message& m) { m.set(zm::u32_array_id(1), vector<unsigned int>()); },
     "4D32 01000088 0000", 8},
    {"empty string[]",
     [](zm::message& m) { m.set(zm::string_array_id(1), vector<string>()); },
     "4D32 010000A0 0000", 8},
    {"empty message[]",
     [](zm::message& m) { m.set(zm::message_array_id(1), vector<message_bytes>()); },
     "4D32 010000A8 0000", 8},
    {"empty raw[]",
     [](zm::message& m) { m.set(zm::raw_array_id(1), vector<vector<unsigned char> >()); },
     "4D32 010000B0 0000", 8},
    {"bool[] one byte per element",
     [](zm::message& m) { m.set(zm::bool_array_id(1), make_vector<bool>({true, false, true})); },
     "4D32 01000080 0300 010001", 11},
    {"u32[] small values stay 4 bytes",
     [](zm::message& m) { m.set(zm::u32_array_id(1), make_vector<unsigned int>({1, 0x01020304})); },
     "4D32 01000088 0200 01000000 04030201", 16},
    {"string[] elements with 2-byte lengths, no terminators",
     [](zm::message& m) {
       // Array elements have no short form, so the bound is exact here: 2 + 4 + 2 for the count,
       // then 2 + 2 for "ab" and 2 + 0 for the empty string make 14.
       m.set(zm::string_array_id(1), make_vector<string>({string("ab"), string()}));
     },
     "4D32 010000A0 0200 0200 6162 0000", 14},
    {"raw[]",
     [](zm::message& m) {
       m.set(zm::raw_array_id(1), make_vector<vector<unsigned char> >({zm_test::bytes({1, 2, 3})}));
     },
     "4D32 010000B0 0100 0300 010203", 13},
    {"message[]",
     [](zm::message& m) {
       vector<message_bytes> v;
       v.push_back(message_bytes(zm_test::bytes({0x4D, 0x32})));
       m.set(zm::message_array_id(1), v);
     },
     "4D32 010000A8 0100 0200 4D32", 12},
    {"bits 25 and 26 of a stored id are copied",
     [](zm::message& m) { m.set(zm::u32_id(0x06000002), 1u); }, "4D32 0200000F 01", 10},
    {"bit 24 of a stored id does not leak into a record without short form",
     [](zm::message& m) { m.set(zm::u64_id(0x01000003), 1ull); },
     "4D32 03000010 0100000000000000", 14},
    {"scalars newest first",
     [](zm::message& m) {
       // Id 2 is set last and expected first. Both strings take the short form, so 14 bytes are
       // written against a flat_size of 16.
       m.set(zm::string_id(1), string("a"));
       m.set(zm::string_id(2), string("b"));
     },
     "4D32 02000021 0162 01000021 0161", 16},
    {"bools, then u32s, then scalars, then arrays, whatever the order of setting",
     [](zm::message& m) {
       // The fields are set in the reverse of the order expected in the output, so a writer that
       // followed the order of setting would fail this row.
       m.set(zm::u32_array_id(4), vector<unsigned int>());
       m.set(zm::string_id(3), string());
       m.set(zm::u32_id(2), 1u);
       m.set(zm::bool_id(1), true);
     },
     "4D32 01000001 02000009 01 03000021 00 04000088 0000", 26},
    {"worked example", [](zm::message& m) { m = worked_example(); }, worked_example_hex, 45},
};

TEST(FlatWriter, WritesEachCaseByteForByte) {
  for (const byte_case& c : byte_cases) {
    SCOPED_TRACE(c.what);
    zm::message m;
    c.build(m);
    EXPECT_EQ(hex(c.bytes), flat_bytes(m));
    EXPECT_EQ(c.flat_size, m.flat_size());
  }
}

TEST(FlatWriter, ShortFormEndsAt255Bytes) {
  // Record lengths at the edges of the short and long forms, for all three
  // kinds with a length field.
  struct kind {
    const char* name;
    std::function<void(zm::message&, const std::string&)> set;
    // The top byte of the id word in the long form; the short form adds bit 0 of this byte, which
    // is bit 24 of the word.
    unsigned char tag_byte;
  } kinds[] = {
      {"string", [](zm::message& m, const std::string& s) {
         m.set(zm::string_id(1), string(s.data(), static_cast<unsigned int>(s.size())));
       }, 0x20},
      {"raw", [](zm::message& m, const std::string& s) {
         m.set(zm::raw_id(1), flat_examples::to_value(std::vector<unsigned char>(s.begin(), s.end())));
       }, 0x30},
      {"message", [](zm::message& m, const std::string& s) {
         // The value is a run of 'q', not a readable message: a message field is written as the
         // bytes it was given.
         m.set(zm::message_id(1), flat_examples::to_value(std::vector<unsigned char>(s.begin(), s.end())));
       }, 0x28},
  };
  for (const kind& k : kinds) {
    // 255 is the last length that fits one byte, 256 the first that needs two, and 65535 the last
    // that two bytes can hold.
    for (unsigned int length : {0u, 1u, 255u, 256u, 65535u}) {
      SCOPED_TRACE(std::string(k.name) + " of " + std::to_string(length));
      const std::string value(length, 'q');
      zm::message m;
      k.set(m, value);
      const std::vector<unsigned char> flat = flat_bytes(m);
      const bool is_short = length <= 255;
      // Signature, then 4 bytes of id and 1 or 2 of length: 255 gives 262 bytes and 256 gives 264.
      // This is an ASSERT because the next lines index into the encoding.
      ASSERT_EQ(2u + (is_short ? 5u : 6u) + length, flat.size());
      EXPECT_EQ(is_short ? k.tag_byte | 1 : k.tag_byte, flat[5]);
      // The two-byte length is low byte first: 256 is stored as 00 01.
      const unsigned int written = is_short ? flat[6] : flat[6] | flat[7] << 8;
      EXPECT_EQ(length, written);
      // The bound counts a two-byte length for short values too, so an empty value gives 8 against
      // 7 bytes written.
      EXPECT_EQ(2u + 6u + length, m.flat_size());
    }
  }
}

TEST(FlatWriter, BufferOfExactlyTheLengthTakesTheEncodingWithoutWarning) {
  const zm::message m = worked_example();
  // 41 is the encoding's length and 45 its flat_size. 41 and 44 lie below the bound and must still
  // be accepted: what counts is the real length.
  for (unsigned int capacity : {41u, 44u, 45u, 100u}) {
    SCOPED_TRACE(capacity);
    std::vector<unsigned char> buffer(capacity, 0xEE);
    // Goes in as the buffer's capacity and comes back as the encoding's length, so it is set anew
    // for each capacity.
    unsigned int length = capacity;
    cout_capture out;
    m.flatten(buffer.data(), &length);
    EXPECT_EQ("", out.text());
    ASSERT_EQ(41u, length);
    EXPECT_EQ(hex(worked_example_hex), std::vector<unsigned char>(buffer.begin(), buffer.begin() + 41));
    for (unsigned int i = 41; i < capacity; ++i) EXPECT_EQ(0xEE, buffer[i]) << "byte " << i;
  }
}

TEST(FlatWriter, BufferTooSmallWarnsReportsTheFullLengthAndWritesNothing) {
  struct {
    const char* what;
    zm::message m;
    unsigned int capacity;
    // The encoding's real length, which the call reports back; for the worked example it is 41,
    // not the flat_size of 45.
    unsigned int needed;
  } cases[] = {
      {"one byte short", worked_example(), 40, 41},
      {"no room at all", worked_example(), 0, 41},
      {"empty message in one byte", zm::message(), 1, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The buffer is larger than the capacity given, so a write beyond the
    // capacity would show in the guard bytes.
    std::vector<unsigned char> buffer(64, 0xEE);
    unsigned int length = c.capacity;
    cout_capture out;
    c.m.flatten(buffer.data(), &length);
    EXPECT_EQ("WARNING: too small buffer for flatten\n", out.text());
    EXPECT_EQ(c.needed, length);
    // Comparing the whole buffer also shows that no leading part of the encoding was written
    // before the call gave up.
    EXPECT_EQ(std::vector<unsigned char>(64, 0xEE), buffer);
  }
}

TEST(FlatWriter, VectorFormIsExactlyTheEncodingAndNeverWarns) {
  const zm::message m = worked_example();
  // Longer than the 41 bytes to come, so a form that appended or failed to shrink would show in
  // the size.
  vector<unsigned char> out(100);  // old content to be replaced
  cout_capture capture;
  m.flatten(out);
  EXPECT_EQ("", capture.text());
  EXPECT_EQ(hex(worked_example_hex), zm_test::std_bytes(out));
  EXPECT_EQ(41u, out.size());
  EXPECT_EQ(45u, m.flat_size());
}

// The vector form keeps the vector's block when it holds flat_size bytes and
// otherwise grows it to exactly flat_size (at least 8), even when the
// encoding itself would fit: the block a caller ends up with depends on the
// bound alone, never on how far the writing got.
TEST(FlatWriter, VectorFormKeepsTheBlockExactlyWhenTheBoundFits) {
  struct shape {
    const char* what;
    std::function<void(zm::message&)> build;
  };
  const shape shapes[] = {
      {"one short u32 (7 bytes, bound 10)", [](zm::message& m) { m.set(zm::u32_id(2), 255u); }},
      {"worked example (41 bytes, bound 45)", [](zm::message& m) { m = worked_example(); }},
      {"bools, u32s, scalars and arrays of every kind",
       [](zm::message& m) {
         for (unsigned int i = 1; i <= 3; ++i) m.set(zm::bool_id(i), i != 2);
         for (unsigned int i = 1; i <= 12; ++i) m.set(zm::u32_id(i), i * 40u);
         for (unsigned int i = 1; i <= 10; ++i) {
           m.set(zm::string_id(i), string(i * 3u, 'a'));
           m.set(zm::u64_id(i), i * 0x0101010101ull);
         }
         m.set(zm::raw_id(20), zm_test::bytes({1, 2, 3}));
         m.set(zm::bool_array_id(1), make_vector<bool>({true, false}));
         m.set(zm::u32_array_id(2), make_vector<unsigned int>({1, 2, 3}));
         m.set(zm::string_array_id(3), make_vector<string>({string("ab"), string(300u, 'x')}));
         m.set(zm::raw_array_id(4), make_vector<vector<unsigned char> >({zm_test::bytes({7})}));
       }},
  };
  for (const shape& s : shapes) {
    zm::message m;
    s.build(m);
    const std::vector<unsigned char> expected = flat_bytes(m);
    const unsigned int exact = static_cast<unsigned int>(expected.size());
    const unsigned int bound = m.flat_size();
    ASSERT_LT(exact, bound) << s.what;
    // Short of the encoding, within it by a byte, exactly it, between it and
    // the bound, exactly the bound and past it.
    const unsigned int capacities[] = {0, exact / 2, exact - 1, exact, (exact + bound) / 2, bound - 1,
                                       bound, bound + 1, 2 * bound};
    for (unsigned int capacity : capacities) {
      for (unsigned int old_size : {0u, 1u, capacity}) {
        if (old_size > capacity) continue;
        SCOPED_TRACE(std::string(s.what) + ", capacity " + std::to_string(capacity) + ", old size " +
                     std::to_string(old_size));
        vector<unsigned char> out;
        out.reserve(capacity);
        out.resize(old_size, 0xEE);
        const unsigned int start_capacity = out.capacity();
        const unsigned char* const start_block = out.first;
        m.flatten(out);
        EXPECT_EQ(expected, zm_test::std_bytes(out));
        if (start_capacity >= bound) {
          EXPECT_EQ(start_block, out.first);
          EXPECT_EQ(start_capacity, out.capacity());
        } else {
          EXPECT_EQ(std::max(bound, 8u), out.capacity());
        }
      }
    }
  }
}

TEST(FlatWriter, RetainedRecordsAreNotWritten) {
  // The u32 record carries the pass-through mark, so a pass-through decode
  // keeps it undecoded in the message.
  const std::vector<unsigned char> input = hex("4D32 05000001 0700000B 09");
  zm::message with;
  // The top byte 0B of the second id word is the u32 kind 08, the mark in bit 25 (02) and the
  // short-form bit (01).
  with.unflatten(input.data(), static_cast<unsigned int>(input.size()), zm::mode_pass_through);
  ASSERT_NE(nullptr, zm_test::body_of(with)->unparsed);
  // The whole record is kept: 4 bytes of id word and 1 of value.
  ASSERT_EQ(5u, zm_test::body_of(with)->unparsed->size());
  zm::message without;
  without.set(zm::bool_id(5), true);
  // Only the bool is written, so both messages encode alike although one holds a retained record.
  EXPECT_EQ(flat_bytes(without), flat_bytes(with));
}

TEST(FlatWriter, OverlongValuesAndArraysAreCutTo65535) {
  // A length or count field holds at most 65535: the writer cuts the value
  // (or the array) so that the record agrees with the bytes that follow and
  // the records after it stay readable.
  zm::message m;
  // Uncut, 70000 would wrap to 4464 in a 16-bit field, and the reader would take the rest of the
  // text for records.
  m.set(zm::string_id(1), string(70000, 'x'));
  // One element too many: 65536 would wrap to a count of 0.
  m.set(zm::u32_array_id(2), vector<unsigned int>(65536));
  vector<string> strings;
  strings.push_back(string(65536, 'y'));
  m.set(zm::string_array_id(3), strings);
  m.set(zm::bool_id(4), true);

  const std::vector<unsigned char> flat = flat_bytes(m);
  // Signature, bool, string, u32[] and string[] in turn, 393236 bytes in all. The string is too
  // long for the short form and the other records have none, so flat_size must equal the length
  // exactly.
  const unsigned int expected = 2 + 4 + (6 + 65535) + (6 + 4 * 65535) + (6 + 2 + 65535);
  EXPECT_EQ(expected, flat.size());
  EXPECT_EQ(expected, m.flat_size());

  const zm::message back(flat.data(), static_cast<unsigned int>(flat.size()));
  EXPECT_EQ(65535u, back.value(zm::string_id(1)).size());
  EXPECT_EQ(65535u, back.count(zm::u32_array_id(2)));
  ASSERT_EQ(1u, back.count(zm::string_array_id(3)));
  EXPECT_EQ(65535u, back.value(zm::string_array_id(3))[0].size());
  EXPECT_TRUE(back.get(zm::bool_id(4), false));
}

TEST(FlatWriter, ValueCopiesAreExactForEverySkewAndSize) {
  // Large copies whose destination sits just past the source's page offset
  // take a piecewise path; every skew and a few sizes around the piece and
  // page sizes must copy exactly the bytes asked for.
  std::vector<unsigned char> source(70000 + 4096);
  // 131 is odd, so the pattern runs through all 256 byte values before it repeats, and a copy
  // shifted by a few bytes fails the memcmp.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 131 + 7);
  std::vector<unsigned char> target(70000 + 8192);
  for (unsigned int n : {4095u, 4096u, 5000u, 65535u}) {
    for (unsigned int skew = 0; skew < 70; ++skew) {
      const unsigned char* src = source.data() + 5;
      // The page offset the destination should have, wrapping at 4096: a source at offset 4090
      // with skew 10 wants offset 4.
      const uintptr_t want = (reinterpret_cast<uintptr_t>(src) + skew) & 4095;
      // Moves forward from target + 64 by 0 to 4095 bytes to reach that offset: from offset 80 to
      // a wanted 4 it is (4 - 80) & 4095 = 4020. The 64 bytes in front keep dst[-1] inside the
      // vector, and the 8192 extra bytes leave room for dst[n] at the largest n.
      unsigned char* dst = target.data() + 64 + ((want - reinterpret_cast<uintptr_t>(target.data() + 64)) & 4095);
      // Refilled each round, since bytes left by the previous copy could hide a missing write or
      // upset the guard bytes.
      std::fill(target.begin(), target.end(), 0xEE);
      zm::flat::copy_bytes(dst, src, n);
      ASSERT_EQ(0, memcmp(dst, src, n)) << n << " bytes, skew " << skew;
      // The bytes just after and just before the copy must keep the fill, so a piece that runs one
      // byte too far or starts one too early is caught.
      ASSERT_EQ(0xEE, dst[n]) << n << " bytes, skew " << skew;
      ASSERT_EQ(0xEE, dst[-1]) << n << " bytes, skew " << skew;
    }
  }
}

TEST(FlatWriter, ShortValuesAreWrittenWholeAndNothingPastThem) {
  // Each value alone in a message, at every length that the short copies
  // treat differently (none, 1 to 3, 4 to 7, 8 to 16, longer): the record
  // ends the encoding, so its bytes are the encoding's last ones, and a
  // buffer of exactly the encoding's length with guard bytes around it must
  // keep the guards.
  std::string pattern;
  for (unsigned int i = 0; i < 40; ++i) pattern += static_cast<char>(0x41 + i * 7 % 53);
  struct kind_case {
    const char* name;
    unsigned int head;  // bytes before the value: id word and length or count
    std::function<void(zm::message&, unsigned int)> set;
    std::function<std::string(unsigned int)> value;  // the bytes written
  };
  const kind_case kinds[] = {
      {"string", 5, [&](zm::message& m, unsigned int n) { m.set(zm::string_id(1), string(pattern.data(), n)); },
       [&](unsigned int n) { return pattern.substr(0, n); }},
      {"raw", 5,
       [&](zm::message& m, unsigned int n) {
         vector<unsigned char> v;
         for (unsigned int i = 0; i < n; ++i) v.push_back(static_cast<unsigned char>(pattern[i]));
         m.set(zm::raw_id(2), v);
       },
       [&](unsigned int n) { return pattern.substr(0, n); }},
      {"u32[] (n/4 elements)", 6,
       [&](zm::message& m, unsigned int n) {
         vector<unsigned int> v;
         for (unsigned int i = 0; i < n / 4; ++i) v.push_back(0x01020304u * (i + 1));
         m.set(zm::u32_array_id(3), v);
       },
       [](unsigned int n) {
         std::string out;
         for (unsigned int i = 0; i < n / 4; ++i) {
           const unsigned int v = 0x01020304u * (i + 1);
           for (unsigned int b = 0; b < 4; ++b) out += static_cast<char>(v >> (8 * b));
         }
         return out;
       }},
      {"bool[] (n elements)", 6,
       [](zm::message& m, unsigned int n) {
         vector<bool> v;
         for (unsigned int i = 0; i < n; ++i) v.push_back(i % 3 != 1);
         m.set(zm::bool_array_id(4), v);
       },
       [](unsigned int n) {
         std::string out;
         for (unsigned int i = 0; i < n; ++i) out += static_cast<char>(i % 3 != 1 ? 1 : 0);
         return out;
       }},
  };
  for (const kind_case& k : kinds) {
    for (unsigned int n = 0; n <= 33; ++n) {
      SCOPED_TRACE(std::string(k.name) + " of " + std::to_string(n) + " bytes");
      zm::message m;
      k.set(m, n);
      const std::string want = k.value(n);
      const std::vector<unsigned char> flat = flat_bytes(m);
      ASSERT_EQ(2u + k.head + want.size(), flat.size());
      EXPECT_EQ(want, std::string(flat.end() - static_cast<long>(want.size()), flat.end()));

      std::vector<unsigned char> buffer(flat.size() + 32, 0xEE);
      unsigned int length = static_cast<unsigned int>(flat.size());
      m.flatten(buffer.data() + 16, &length);
      ASSERT_EQ(flat.size(), length);
      EXPECT_TRUE(std::equal(flat.begin(), flat.end(), buffer.begin() + 16));
      EXPECT_EQ(std::vector<unsigned char>(16, 0xEE), std::vector<unsigned char>(buffer.begin(), buffer.begin() + 16));
      EXPECT_EQ(std::vector<unsigned char>(16, 0xEE), std::vector<unsigned char>(buffer.end() - 16, buffer.end()));
    }
  }
}

}  // namespace
