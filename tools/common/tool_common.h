// What the command-line tools (zmdump, zmpack, arlan-host) share.
//
// - Inputs are read in pieces and refused once they pass a limit, so that
//   an endless or huge input (/dev/zero) ends the run at once with a clear
//   error, instead of taking all the memory there is.
// - Texts that come from the input or the command line and go into an error
//   message are written terminal-safe, as the dumps write texts to a
//   terminal: a backslash as \\, every byte outside 0x20-0x7E as \xHH (ESC
//   as \x1b), and cut after a bound so that a 5000-digit number or a huge
//   key does not flood the terminal.
// - Options take their value as the next argument or after "=".
// - On Windows, standard output and standard error are put in binary mode,
//   so that every tool writes LF line ends there too, as the dumps do.
#ifndef ARLAN_TOOLS_COMMON_TOOL_COMMON_H
#define ARLAN_TOOLS_COMMON_TOOL_COMMON_H

#include <stddef.h>
#include <stdio.h>

#include <string>

namespace arlan_tools {

// The default bound on an input, in bytes (64 MiB), and the largest one that
// --max-input takes: the flat reader counts its input in 32 bits.
const unsigned long long default_max_input = 64ull << 20;
const unsigned long long largest_max_input = 0xFFFFFFFFull;

enum read_result { read_ok, read_failed, read_too_large };

// Reads the stream to its end into `bytes`, in pieces, stopping as soon as
// more than `limit` bytes came: read_too_large then, read_failed (errno set)
// on a read error.
read_result read_limited(FILE* in, unsigned long long limit, std::string& bytes);

// The message for an input refused by the limit: "input larger than 64 MiB
// (67108864 bytes); --max-input raises the limit".
std::string too_large_text(unsigned long long limit);

// Reads --max-input's value: a whole number of bytes from 1 to
// largest_max_input, with an optional K, M or G suffix (powers of 1024).
bool parse_max_input(const std::string& text, unsigned long long& limit);

// The terminal-safe form of a text for a message; longer texts keep their
// first `bound` bytes and say how long they are ("1234...(5000 bytes)").
std::string safe_text(const std::string& text, size_t bound = 80);
inline std::string safe_text(const char* text, size_t bound = 80) {
  return safe_text(std::string(text), bound);
}

// For option `name` ("--mode") at argv[i]: true when argv[i] is the option,
// as "--mode VALUE" (i then moves to the value) or "--mode=VALUE". A
// missing value leaves `missing` set and answers true.
bool option_value(int argc, char** argv, int& i, const char* name, std::string& value,
                  bool& missing);

// Standard output and error in binary mode on Windows: LF line ends, the
// same bytes as elsewhere. Nothing to do on other systems.
void binary_standard_streams();

}  // namespace arlan_tools

#endif  // ARLAN_TOOLS_COMMON_TOOL_COMMON_H
