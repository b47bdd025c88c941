// The JSON round trip as a check, shared by the fuzz_json target and by the
// round-trip test of the ordinary suites (tests/tools).
#ifndef ARLAN_FUZZ_JSON_CHECK_H
#define ARLAN_FUZZ_JSON_CHECK_H

#include <stddef.h>

namespace zm_fuzz {

// For every reader mode: the message read from the bytes, written as a JSON
// document (zmdump --json), parsed again and packed (zmpack), reads back to
// an equal message whose document is the same text. A message read in bare
// mode is read back in normal mode, since the packed bytes carry the
// signature. Where the packer reports that it found no record order that
// rebuilds a hash table's slot order, the document read back may list the
// top-level bools and u32s in another order, and must be the same otherwise.
// Null when every property held, else which one failed.
const char* check_json(const unsigned char* data, size_t size);

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_JSON_CHECK_H
