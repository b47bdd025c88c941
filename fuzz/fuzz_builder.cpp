// libFuzzer entry for zm_fuzz::check_builder (see view_checks.h); a failed
// check aborts, which libFuzzer reports as a finding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/view_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* failure = zm_fuzz::check_builder(data, size)) {
    fprintf(stderr, "check_builder: %s\n", failure);
    abort();
  }
  return 0;
}
