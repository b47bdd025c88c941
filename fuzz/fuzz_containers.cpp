// libFuzzer entry for zm_fuzz::check_containers (see targets.h); a failed check
// aborts, which libFuzzer reports as a finding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* failure = zm_fuzz::check_containers(data, size)) {
    fprintf(stderr, "check_containers: %s\n", failure);
    abort();
  }
  return 0;
}
