// A tool's output, checked: what a tool prints must get out, and output
// that cannot be written (a full disk, a closed pipe) makes the run fail
// with "TOOL: cannot write the output" on standard error, never a run that
// looks done. On Windows, standard output and standard error are put in
// binary mode first, so that every tool writes LF line ends there too, as
// the dumps do.
#ifndef ARLAN_TOOLS_COMMON_OUTPUT_H
#define ARLAN_TOOLS_COMMON_OUTPUT_H

#include <stddef.h>

namespace arlan_tools {

// Standard output and error in binary mode on Windows: LF line ends, the
// same bytes as elsewhere. Nothing to do on other systems.
void binary_standard_streams();

// Flushes standard output (the C library's stream, which std::cout writes
// through as well); false, with "TOOL: cannot write the output: REASON" on
// standard error, when what was written to it did not get out.
bool stdout_flushed(const char* tool);

// Writes the bytes to standard output and flushes it, as stdout_flushed.
bool write_stdout(const char* tool, const void* data, size_t n);

// The text of --help or --version on standard output: the exit status, 0
// when it got out, else 1 (as stdout_flushed says).
int show_text(const char* tool, const char* text);

// For output through a stream that keeps no reason (std::cout, support's
// cout): "TOOL: cannot write the output" on standard error.
void output_failed(const char* tool);

}  // namespace arlan_tools

#endif  // ARLAN_TOOLS_COMMON_OUTPUT_H
