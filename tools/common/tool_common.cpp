// What the command-line tools share (tool_common.h).
#include "tools/common/tool_common.h"

#include <errno.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace arlan_tools {

// The stream stays open for the caller, who should set errno to 0 first, since EIO is filled in
// only where errno is 0. On read_failed or read_too_large, bytes holds the pieces taken so far.
read_result read_limited(FILE* in, unsigned long long limit, std::string& bytes) {
  bytes.clear();
  char piece[65536];
  for (;;) {
    const size_t got = fread(piece, 1, sizeof piece, in);
    if (got > 0) {
      // The sum is tested before the append: with a limit of 65536 one full piece fits, and a
      // single byte after it is refused.
      if (bytes.size() + got > limit) return read_too_large;
      bytes.append(piece, got);
    }
    if (got < sizeof piece) {
      if (ferror(in)) {
        if (errno == 0) errno = EIO;
        return read_failed;
      }
      if (feof(in)) return read_ok;
    }
  }
}

std::string too_large_text(unsigned long long limit) {
  std::string text = "input larger than ";
  const char* units[] = {"GiB", "MiB", "KiB"};
  const unsigned long long sizes[] = {1ull << 30, 1ull << 20, 1ull << 10};
  bool named = false;
  for (int u = 0; u < 3 && !named; ++u) {
    // A limit of 1048576 reads "1 MiB (1048576 bytes)"; 1000 fits no unit and falls through to
    // plain "1000 bytes".
    if (limit >= sizes[u] && limit % sizes[u] == 0) {
      text += std::to_string(limit / sizes[u]) + " " + units[u] + " (" + std::to_string(limit) +
              " bytes)";
      named = true;
    }
  }
  if (!named) text += std::to_string(limit) + " bytes";
  // At largest_max_input the option has nothing higher to offer, so the hint is left out.
  if (limit < largest_max_input) text += "; --max-input raises the limit";
  return text;
}

bool parse_max_input(const std::string& text, unsigned long long& limit) {
  size_t digits = 0;
  unsigned long long n = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    n = n * 10 + static_cast<unsigned int>(text[digits] - '0');
    if (n > largest_max_input) return false;
    ++digits;
  }
  if (digits == 0) return false;
  // The whole rest must be one upper-case letter: "64k" and "64MB" are refused.
  const std::string suffix = text.substr(digits);
  unsigned long long unit = 1;
  if (suffix == "K") unit = 1ull << 10;
  else if (suffix == "M") unit = 1ull << 20;
  else if (suffix == "G") unit = 1ull << 30;
  else if (!suffix.empty()) return false;
  // For K the quotient is 4194303, so "4194304K" is refused although its digits alone are in
  // range.
  if (n == 0 || n > largest_max_input / unit) return false;
  limit = n * unit;
  return true;
}

std::string safe_text(const std::string& text, size_t bound) {
  static const char digits[] = "0123456789abcdef";
  const size_t shown = text.size() > bound ? bound : text.size();
  std::string out;
  out.reserve(shown + 16);
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      const char escape[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
      out.append(escape, 4);
    }
  }
  if (shown < text.size()) out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

bool option_value(int argc, char** argv, int& i, const char* name, std::string& value,
                  bool& missing) {
  const char* arg = argv[i];
  const size_t n = strlen(name);
  if (strncmp(arg, name, n) != 0) return false;
  missing = false;
  if (arg[n] == '=') {
    // "--mode=" gives an empty value, not a missing one.
    value = arg + n + 1;
    return true;
  }
  // A longer argument that only begins with the name, as "--model" does with "--mode", is not this
  // option.
  if (arg[n] != '\0') return false;
  if (i + 1 >= argc) {
    missing = true;
    return true;
  }
  // i is left on the value, so the caller's own step goes on to the argument after it. A value
  // that starts with "-" is taken as well.
  value = argv[++i];
  return true;
}

void binary_standard_streams() {
#ifdef _WIN32
  fflush(stdout);
  fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace arlan_tools
