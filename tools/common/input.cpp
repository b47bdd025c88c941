// Reading a tool's input (input.h).
#include "tools/common/input.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/common/text.h"

namespace arlan_tools {

namespace {

enum read_result { read_ok, read_failed, read_too_large };

// Reads the stream to its end into `bytes`, in pieces, stopping as soon as
// more than `limit` bytes came: read_too_large then, read_failed (errno set)
// on a read error.
read_result read_limited(FILE* in, unsigned long long limit, std::string& bytes) {
  bytes.clear();
  char piece[65536];
  for (;;) {
    const size_t got = fread(piece, 1, sizeof piece, in);
    if (got > 0) {
      // Tested before the append, so bytes never grows past limit, and an input of exactly limit
      // bytes still passes. With a limit of 100000, the first full piece (65536) is kept and a
      // second full one is refused at 131072.
      if (bytes.size() + got > limit) return read_too_large;
      bytes.append(piece, got);
    }
    // A short piece means the end or an error. A file of exactly 65536 bytes takes one more fread,
    // which gets 0 and sets the end flag.
    if (got < sizeof piece) {
      if (ferror(in)) {
        if (errno == 0) errno = EIO;
        return read_failed;
      }
      if (feof(in)) return read_ok;
    }
  }
}

}  // namespace

std::string too_large_text(unsigned long long limit) {
  std::string text = "input larger than ";
  const char* units[] = {"GiB", "MiB", "KiB"};
  const unsigned long long sizes[] = {1ull << 30, 1ull << 20, 1ull << 10};
  bool named = false;
  for (int u = 0; u < 3 && !named; ++u) {
    // The largest unit that divides evenly is used: 1610612736 is no whole number of GiB and reads
    // "1536 MiB".
    if (limit >= sizes[u] && limit % sizes[u] == 0) {
      text += std::to_string(limit / sizes[u]) + " " + units[u] + " (" + std::to_string(limit) +
              " bytes)";
      named = true;
    }
  }
  if (!named) text += std::to_string(limit) + " bytes";
  if (limit < largest_max_input) text += "; --max-input raises the limit";
  return text;
}

bool parse_max_input(const std::string& text, unsigned long long& limit) {
  size_t digits = 0;
  unsigned long long n = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    n = n * 10 + static_cast<unsigned int>(text[digits] - '0');
    // Checked at each digit, so n is below 2^32 before the next multiplication and cannot wrap,
    // however many digits come.
    if (n > largest_max_input) return false;
    ++digits;
  }
  if (digits == 0) return false;
  const std::string suffix = text.substr(digits);
  unsigned long long unit = 1;
  if (suffix == "K") unit = 1ull << 10;
  else if (suffix == "M") unit = 1ull << 20;
  else if (suffix == "G") unit = 1ull << 30;
  else if (!suffix.empty()) return false;
  // Dividing the bound keeps the product from passing it: for G the quotient is 3, so "3G" passes
  // and "4G" is refused. limit is written only on success.
  if (n == 0 || n > largest_max_input / unit) return false;
  limit = n * unit;
  return true;
}

std::string input_name(const std::string& path) {
  return path == "-" ? "standard input" : safe_text(path, 1024);
}

bool read_all(const char* tool, const std::string& path, unsigned long long limit,
              std::string& bytes, const char* open_failure) {
  const bool from_stdin = path == "-";
  FILE* in = stdin;
  if (from_stdin) {
#ifdef _WIN32
    // Text mode would turn CR LF into LF and take Ctrl-Z for the end.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  } else {
    in = fopen(path.c_str(), "rb");
    if (!in) {
      fprintf(stderr, "%s: %s %s: %s\n", tool, open_failure, input_name(path).c_str(),
              strerror(errno));
      return false;
    }
  }
  // read_limited() puts EIO only where errno is 0, so a value left by an earlier call would be
  // reported as the cause.
  errno = 0;
  const read_result got = read_limited(in, limit, bytes);
  // Saved before fclose, which may change errno.
  const int read_errno = errno;
  if (!from_stdin) fclose(in);
  if (got == read_failed) {
    fprintf(stderr, "%s: cannot read %s: %s\n", tool, input_name(path).c_str(),
            read_errno ? strerror(read_errno) : "read error");
  } else if (got == read_too_large) {
    fprintf(stderr, "%s: %s: %s\n", tool, input_name(path).c_str(), too_large_text(limit).c_str());
  }
  return got == read_ok;
}

}  // namespace arlan_tools
