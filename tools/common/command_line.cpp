// The command line of a tool (command_line.h).
#include "tools/common/command_line.h"

#include <stdio.h>
#include <string.h>

namespace arlan_tools {

// argv and options are kept as pointers, not copied, so both must outlive the reader. at_ starts
// at 1 because argv[0] holds the program's name.
command_line::command_line(int argc, char** argv, const option_spec* options, size_t count,
                           bool double_dash_ends_options)
    : argc_(argc),
      argv_(argv),
      at_(1),
      options_(options),
      count_(count),
      double_dash_ends_options_(double_dash_ends_options),
      only_operands_(false) {}

// True when argv[at_] is the option `name`: exactly, or followed by "=" and
// its value (or, for a short option, by the value itself). The value of
// an option written alone is the next argument.
bool command_line::match(const option_spec& spec, const char* name, bool is_short,
                         argument& out) {
  const char* arg = argv_[at_];
  const size_t n = strlen(name);
  // A mismatch returns before out or at_ is touched, so next() can try one spec after another.
  if (strncmp(arg, name, n) != 0) return false;
  const char* rest = arg + n;
  // With "--mode" as the name, "--model" leaves "l" and is refused, while "-oFILE" passes because
  // a short name may have its value joined on.
  if (*rest != '\0' && !(spec.takes_value && (*rest == '=' || is_short))) return false;
  out.id = spec.id;
  out.name.assign(arg, n);
  out.value.clear();
  out.kind = argument_kind::option;
  if (!spec.takes_value) return true;
  if (*rest == '=') {
    out.value = rest + 1;
  } else if (*rest != '\0') {
    out.value = rest;  // -oFILE
  } else if (at_ + 1 < argc_) {
    // at_ stops on the value and next() then steps past it. The value is taken whatever it looks
    // like: "--mode --help" gives the value "--help".
    out.value = argv_[++at_];
  } else {
    out.kind = argument_kind::missing_value;
  }
  return true;
}

bool command_line::next(argument& out) {
  for (; at_ < argc_; ++at_) {
    const char* arg = argv_[at_];
    out.id = -1;
    out.name.clear();
    out.value.clear();
    // Tested first, so after an ending "--" even "--help" comes back as an operand. An empty
    // argument is an operand too.
    if (only_operands_ || arg[0] != '-' || strcmp(arg, "-") == 0) {
      out.kind = argument_kind::operand;
      out.value = arg;
      ++at_;
      return true;
    }
    if (double_dash_ends_options_ && strcmp(arg, "--") == 0) {
      only_operands_ = true;
      continue;
    }
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      out.kind = argument_kind::help;
      out.name = arg;
      ++at_;
      return true;
    }
    if (strcmp(arg, "--version") == 0) {
      out.kind = argument_kind::version;
      out.name = arg;
      ++at_;
      return true;
    }
    bool found = false;
    for (size_t i = 0; i < count_ && !found; ++i) {
      // The first spec that fits wins, its long name tried before its short one.
      found = match(options_[i], options_[i].name, false, out) ||
              (options_[i].short_name && match(options_[i], options_[i].short_name, true, out));
    }
    if (!found) {
      out.kind = argument_kind::unknown_option;
      out.name = arg;
    }
    ++at_;
    return true;
  }
  return false;
}

void usage_error(const char* tool, const std::string& what) {
  fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, what.c_str(), tool);
}

}  // namespace arlan_tools
