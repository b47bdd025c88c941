// How both flat readers (flat_reader.cpp, legacy_reader.cpp) append an
// array element from input bytes: one allocation an element, the blocks
// that the same values set by hand would have (string and vector blocks
// cross to the host, so their sizes are part of the contract). Internal to
// the message library.
#ifndef ARLAN_MESSAGE_READER_ELEMENTS_H
#define ARLAN_MESSAGE_READER_ELEMENTS_H

#include <string.h>

#include "support/string.h"
#include "support/vector.h"

namespace zm {
namespace flat {

// A string element of n bytes takes the block string(p, n) would, n + 1
// bytes with the terminating zero, through the inline constructor; made in
// place, it is that one allocation also when the vector's block is full.
inline void append_element(vector<string>& v, const unsigned char* p, unsigned int n) {
  v.emplace_back(0u, reinterpret_cast<const char*>(p), n);
}

// Makes `v`, a byte vector with no block, hold n bytes: reserve takes an
// empty vector's first block inline, so this is one allocation and the copy.
inline void fill_fresh_bytes(vector<unsigned char>& v, const unsigned char* p, unsigned int n) {
  if (n == 0) return;
  v.reserve(n);
  memcpy(v.first, p, n);
  v.last = v.first + n;
}

// A raw or message element: a fresh byte vector at the end, then its bytes.
template <class Bytes>
inline void append_element(vector<Bytes>& v, const unsigned char* p, unsigned int n) {
  fill_fresh_bytes(v.emplace_back(), p, n);
}

}  // namespace flat
}  // namespace zm

#endif  // ARLAN_MESSAGE_READER_ELEMENTS_H
