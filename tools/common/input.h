// Reading a tool's input: a file, or standard input for "-", whole, in
// pieces and up to a limit, so that an endless or huge input (/dev/zero)
// ends the run at once with a clear error instead of taking all the memory
// there is; and the --max-input option that sets the limit.
#ifndef ARLAN_TOOLS_COMMON_INPUT_H
#define ARLAN_TOOLS_COMMON_INPUT_H

#include <string>

namespace arlan_tools {

// The default bound on an input, in bytes (64 MiB), and the largest one that
// --max-input takes: the flat reader counts its input in 32 bits.
const unsigned long long default_max_input = 64ull << 20;
const unsigned long long largest_max_input = 0xFFFFFFFFull;

// An input's name as messages show it: "standard input" for "-", else the
// path terminal-safe (text.h), cut after 1024 bytes.
std::string input_name(const std::string& path);

// Reads the file at `path`, or standard input for "-" (in binary mode on
// Windows), whole into `bytes`, in pieces, up to `limit` bytes: reading
// stops as soon as more came. False when it cannot,
// with the reason on standard error, after "TOOL: ":
//   "cannot open NAME: REASON"   the file does not open (`open_failure`
//                                gives the words before the name)
//   "cannot read NAME: REASON"   a read failed (a folder opens on some
//                                systems and fails on the first read)
//   "NAME: input larger than 64 MiB (67108864 bytes); --max-input raises
//   the limit"
bool read_all(const char* tool, const std::string& path, unsigned long long limit,
              std::string& bytes, const char* open_failure = "cannot open");

// The message for an input refused by the limit: "input larger than 64 MiB
// (67108864 bytes); --max-input raises the limit".
std::string too_large_text(unsigned long long limit);

// Reads --max-input's value: a whole number of bytes from 1 to
// largest_max_input, with an optional K, M or G suffix (powers of 1024).
bool parse_max_input(const std::string& text, unsigned long long& limit);

// The usage error of a bad --max-input value, without the value.
const char max_input_error[] =
    "--max-input takes a number of bytes from 1 to 4294967295 (K, M, G allowed)";

}  // namespace arlan_tools

#endif  // ARLAN_TOOLS_COMMON_INPUT_H
