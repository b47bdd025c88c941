// A tool's output, checked (output.h).
#include "tools/common/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace arlan_tools {

void binary_standard_streams() {
#ifdef _WIN32
  // Text already buffered goes out under the old mode before the switch.
  fflush(stdout);
  fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

bool stdout_flushed(const char* tool) {
  // ferror also catches a write that failed earlier, when this flush has nothing left to send.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write the output: %s\n", tool, strerror(errno));
    return false;
  }
  return true;
}

bool write_stdout(const char* tool, const void* data, size_t n) {
  // The count is not looked at here: a short write sets the stream's error flag, which
  // stdout_flushed() tests.
  fwrite(data, 1, n, stdout);
  return stdout_flushed(tool);
}

int show_text(const char* tool, const char* text) {
  fputs(text, stdout);
  return stdout_flushed(tool) ? 0 : 1;
}

void output_failed(const char* tool) { fprintf(stderr, "%s: cannot write the output\n", tool); }

}  // namespace arlan_tools
