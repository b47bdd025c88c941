// The fuzz inputs embedded in a test program by arlan_embed_fuzz_inputs
// (fuzz/inputs.cmake): every seed, finding and corpus input, named by its
// path under fuzz/, in the order of their names, seeds first. The table
// ends with an entry of null name after input_count entries.
#ifndef ARLAN_FUZZ_INPUTS_H
#define ARLAN_FUZZ_INPUTS_H

#include <stddef.h>

namespace zm_fuzz {

struct input {
  const char* name;
  const unsigned char* data;
  size_t size;
};

extern const input inputs[];
extern const size_t input_count;

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_INPUTS_H
