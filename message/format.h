// The flat message encoding: what the bytes are, apart from the code that
// writes and reads them (flat_writer.cpp, flat_reader.cpp).
//
// All integers are little-endian and unaligned; nothing is padded. A flat
// message is the 2-byte signature 4D 32 ("M2", the word 0x324D) followed by
// field records back to back up to the end of the bytes: there is no record
// count and no terminator. Every record starts with a 4-byte id word, the
// field's full id with two free bits used as flags:
//
//   bits 27-31  kind tag, as in the id
//   bit  26     copied from the stored id, no meaning in the format
//   bit  25     pass-through mark: a pass-through reader keeps the record
//               undecoded instead of decoding it
//   bit  24     short_flag: the value of a bool; the short form of a u32,
//               string, message or raw record; clear in every other record
//   bits 0-23   group and number
//
//   kind                   short_flag  value bytes after the id word
//   bool                   the value   none                                  4
//   u32                    1           1 byte value (0-255)                  5
//   u32                    0           4 byte value                          8
//   u64                    0           8 byte value, low word first         12
//   string, message, raw   1           1 byte length L, then L bytes     5 + L
//   string, message, raw   0           2 byte length L, then L bytes     6 + L
//   bool[]                 0           2 byte count n, n bytes (0 / 1)   6 + n
//   u32[]                  0           2 byte count n, n 4-byte values  6 + 4n
//   string[], message[],   0           2 byte count n, then n times a
//   raw[]                              2 byte length Li and Li bytes
//   any other tag          -           none                                  4
//
// The writer takes the short form exactly when a u32 is at most 255 or a
// value is at most 255 bytes long. Strings carry no terminating zero; a
// message value is the nested message's own flat encoding, copied as is.
//
// Worked example: bool 0x00000005 = true, u32 0x08000002 = 7, u32 0x08FF0007
// = 0x00FE0002, string 0x20000001 = "abc", u32[] 0x88FF0002 = {15, 3}, 41
// bytes (flat_size, which counts every u32 long and every length as 2 bytes,
// gives 45):
//
//   00  4D 32                  signature
//   02  05 00 00 01            bool 0x00000005, short_flag set: true
//   06  02 00 00 09  07        u32 0x08000002, short form, 7
//   0B  07 00 FF 08  02 00 FE 00
//                              u32 0x08FF0007, long form, 0x00FE0002
//   13  01 00 00 21  03  61 62 63
//                              string 0x20000001, short form, length 3, abc
//   1B  02 00 FF 88  02 00  0F 00 00 00  03 00 00 00
//                              u32[] 0x88FF0002, count 2, 15, 3
//
// Over-long values. A length or count field holds at most 65535. The writer
// cuts a longer string, message or raw value to its first 65535 bytes, and a
// longer array to its first 65535 elements (each element cut the same way),
// so every record it writes agrees with the bytes that follow it and the
// rest of the message stays readable; flat_size counts the cut sizes.
//
// The legacy counted encoding is read only (never written). Its first word N
// is at most 255, the number of entries that follow; an entry is a 9-byte
// header (kind code, id word, element count, 2 unused bytes) and the value:
//
//   00  kind code: 1 bool, 2 u32, 3 string, 4 raw, 5 message; others stop
//   01  id word: bits 0-15 number, bits 24-27 group code (1 std, 2 local,
//       3 sys, any other global); the other bits are ignored
//   05  element count n: 1 is a single value, any other n an array
//   07  unused
//   09  single value: bool 1 byte, u32 4 bytes, string 2-byte L and L bytes
//       ending in a zero that is not part of the text, raw and message
//       2-byte L and L bytes; array: n bytes (bool), 4n (u32), or n times a
//       2-byte length and its bytes (string elements carry no zero)
#ifndef ARLAN_MESSAGE_FORMAT_H
#define ARLAN_MESSAGE_FORMAT_H

#include <stdint.h>
#include <string.h>

#include "message/ids.h"
#include "support/bytes.h"

namespace zm {

class message;

namespace flat {

// Signature word and its two bytes in order.
const unsigned int signature = 0x324D;
const unsigned char signature_byte0 = 0x4D;
const unsigned char signature_byte1 = 0x32;
const unsigned int signature_size = 2;

// Flags of the id word; its kind is id & kind_mask (message/ids.h).
const unsigned int short_flag = 0x01000000u;
const unsigned int pass_through_flag = 0x02000000u;

// Records carry the ids' own kind tags (message/ids.h) in bits 27-31.

// Field sizes in bytes.
const unsigned int id_size = 4;
const unsigned int u32_short_size = 1;
const unsigned int u32_long_size = 4;
const unsigned int u64_size = 8;
const unsigned int short_length_size = 1;
const unsigned int long_length_size = 2;
const unsigned int count_size = 2;
const unsigned int u32_element_size = 4;

// Largest value of a short form, and of a 2-byte length or count.
const unsigned int short_max = 255;
const unsigned int long_max = 65535;

// Legacy counted encoding.
const unsigned int legacy_max_entries = 255;
const unsigned int legacy_header_size = 9;
const unsigned int legacy_kind_bool = 1;
const unsigned int legacy_kind_u32 = 2;
const unsigned int legacy_kind_string = 3;
const unsigned int legacy_kind_raw = 4;
const unsigned int legacy_kind_message = 5;
const unsigned int legacy_group_std = 1;
const unsigned int legacy_group_local = 2;
const unsigned int legacy_group_sys = 3;

// Little-endian access to unaligned bytes.
inline unsigned int get16(const unsigned char* p) { return load_le16(p); }
inline unsigned int get32(const unsigned char* p) { return load_le32(p); }
inline unsigned long long get64(const unsigned char* p) { return load_le64(p); }
inline void put16(unsigned char* p, unsigned int v) { store_le16(p, v); }
inline void put32(unsigned char* p, unsigned int v) { store_le32(p, v); }
inline void put64(unsigned char* p, unsigned long long v) { store_le64(p, v); }

// True when bytes of this length start as the normal reader takes a
// message: the signature, or a first word small enough to be the older
// encoding's entry count. Anything else reads as no field at all.
inline bool starts_message(const unsigned char* data, unsigned int length) {
  if (length < signature_size) return false;
  const unsigned int first = get16(data);
  return first == signature || first <= legacy_max_entries;
}

// Copies n bytes between blocks that do not overlap, as the writer and the
// reader copy values: the C library's memcpy, which on these machines beats
// splitting large copies into pieces in every relative layout of the two
// blocks, including those where the destination lies a few bytes past the
// source within a page.
inline void copy_bytes(unsigned char* dst, const unsigned char* src, unsigned int n) {
  if (n != 0) memcpy(dst, src, n);
}

// The number of value bytes after a record's id word `word`, read from the
// `room` bytes at p that follow the word: how the reader sizes a record
// that it keeps whole and undecoded (one with the pass-through mark in
// mode_pass_through), by the table above. True, with `size` set, when the
// whole record is within room; false when it runs past the end, where the
// reader stops. A word of no kind is its id word alone (size 0). Each
// element of a string[], message[] or raw[] whose length is looked at adds
// one to `elements`, the reader's count of steps.
//
// A switch on the tags rather than a dispatch through the kinds' traits:
// this is the hot path of pass-through reading, and this form compiles to
// the fastest code. A kind of the table missing here fails the reader test
// that keeps a record of every kind.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline bool value_size(unsigned int word, const unsigned char* p, unsigned int room, unsigned int& size,
                       unsigned long long& elements) {
  const bool is_short = (word & short_flag) != 0;
  switch (word & kind_mask) {
    case bool_tag: size = 0; return true;
    case u32_tag: size = is_short ? u32_short_size : u32_long_size; break;
    case u64_tag: size = u64_size; break;
    case string_tag:
    case message_tag:
    case raw_tag: {
      const unsigned int field = is_short ? short_length_size : long_length_size;
      if (room < field) return false;
      size = field + (is_short ? p[0] : get16(p));
      break;
    }
    case bool_array_tag:
    case u32_array_tag: {
      if (room < count_size) return false;
      const unsigned int each = (word & kind_mask) == u32_array_tag ? u32_element_size : 1;
      size = count_size + get16(p) * each;
      break;
    }
    case string_array_tag:
    case message_array_tag:
    case raw_array_tag: {
      if (room < count_size) return false;
      const unsigned int count = get16(p);
      size = count_size;
      for (unsigned int i = 0; i < count; ++i) {
        ++elements;
        if (room - size < long_length_size) return false;
        const unsigned int element = long_length_size + get16(p + size);
        if (room - size < element) return false;
        size += element;
      }
      return true;
    }
    default: size = 0; return true;
  }
  return size <= room;
}

// The kinds that value_size has a case for. Every kind of the table must be
// one of them: a kind added to the table without its size here stops the
// build below instead of being sized as a word of no kind.
constexpr bool has_value_size(unsigned int tag) {
  switch (tag) {
    case bool_tag:
    case u32_tag:
    case u64_tag:
    case string_tag:
    case message_tag:
    case raw_tag:
    case bool_array_tag:
    case u32_array_tag:
    case string_array_tag:
    case message_array_tag:
    case raw_array_tag:
      return true;
    default:
      return false;
  }
}
#define ZM_SIZED_KIND(kind, ...) \
  static_assert(has_value_size(kind##_tag), "this kind's records need a size of their own here (flat::value_size)");
ZM_TABLE_KINDS(ZM_SIZED_KIND)
ZM_SCALAR_KINDS(ZM_SIZED_KIND)
ZM_ARRAY_KINDS(ZM_SIZED_KIND)
#undef ZM_SIZED_KIND

// The same, without the count of elements.
inline bool value_size(unsigned int word, const unsigned char* p, unsigned int room, unsigned int& size) {
  unsigned long long elements = 0;
  return value_size(word, p, room, size, elements);
}

// The length of the run of whole records with the pass-through mark at the
// start of the n bytes at p, each sized as value_size sizes it: all n when
// the bytes are such records back to back and nothing else.
inline unsigned int pass_through_run(const unsigned char* p, unsigned int n) {
  unsigned int at = 0;
  while (n - at >= id_size) {
    const unsigned int word = get32(p + at);
    unsigned int size = 0;
    if ((word & pass_through_flag) == 0 || !value_size(word, p + at + id_size, n - at - id_size, size)) break;
    at += id_size + size;
  }
  return at;
}

// The reader behind message::unflatten. Answers the number of steps it took
// (records, array elements and legacy entries visited), so that tests can
// bound the work that hostile input causes without timing anything.
unsigned long long read(message& m, const unsigned char* data, unsigned int length, int mode);
// The reader of the older counted form, which read hands input whose first
// word is an entry count (legacy_reader.cpp); answers its steps likewise.
unsigned long long read_legacy(message& m, const unsigned char* data, unsigned int length);

// The most heap, in bytes, that decoding one message of `length` input bytes
// holds at once (the message's blocks and the reader's own), and that a
// dump of it holds, decoding its nested messages level by level: see the
// reader's header note (flat_reader.cpp) for where the figures come from.
const unsigned long long decode_heap_per_byte = 40;
const unsigned long long decode_heap_fixed = 8192;
const unsigned long long dump_nesting_levels = 65;  // the message and 64 levels below it
const unsigned long long dump_heap_per_byte = decode_heap_per_byte + dump_nesting_levels - 1;
const unsigned long long dump_heap_fixed = dump_nesting_levels * decode_heap_fixed;
inline unsigned long long decode_heap_bound(unsigned long long length) {
  return decode_heap_per_byte * length + decode_heap_fixed;
}
inline unsigned long long dump_heap_bound(unsigned long long length) {
  return dump_heap_per_byte * length + dump_heap_fixed;
}

#ifndef NDEBUG
// Elements the legacy reader has copied into a new block while appending to
// arrays, since the process started. Debug builds only; tests use it to show
// that many entries adding to one array do not copy it again and again.
extern unsigned long long legacy_elements_moved;
// The largest block, in elements, that the legacy reader has given an array
// while appending to it; tests reset it to 0 and read it after a decode.
extern unsigned long long legacy_largest_block;
#endif

}  // namespace flat
}  // namespace zm

#endif  // ARLAN_MESSAGE_FORMAT_H
