// The fuzzer's bytes, read from the front; past the end every byte is 0, so
// that a target can read as much as it likes from any input. Each target
// adds the readings of its own on top (positions, counts, words).
#ifndef ARLAN_FUZZ_BYTE_READER_H
#define ARLAN_FUZZ_BYTE_READER_H

#include <stddef.h>

namespace zm_fuzz {

struct byte_reader {
  const unsigned char* data;
  size_t size;
  size_t at;
  bool done() const { return at >= size; }
  unsigned int byte() { return at < size ? data[at++] : 0; }
};

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_BYTE_READER_H
