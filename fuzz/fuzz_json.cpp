// libFuzzer entry for zm_fuzz::check_json (see json_check.h); a failed check
// aborts, which libFuzzer reports as a finding.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/json_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* failure = zm_fuzz::check_json(data, size)) {
    fprintf(stderr, "check_json: %s\n", failure);
    abort();
  }
  return 0;
}
