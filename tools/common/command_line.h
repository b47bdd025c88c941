// The command line of a tool, read the same way by every tool:
//
// - "--help" (or "-h") and "--version" are there for every tool; the tool
//   shows its text (output.h) as soon as one comes, whatever follows.
// - A long option takes its value as the next argument or after "="
//   ("--mode bare", "--mode=bare"); a short one also joined ("-oFILE"). An
//   option that takes no value is unknown with "=" after it.
// - "-" is an operand (standard input); any other argument that starts
//   with "-" is an option, known or not. Where the tool lets it, "--" ends
//   the options: every argument after it is an operand.
// - The exit statuses below are every tool's.
//
// The reader hands the arguments over one at a time, in order, and the tool
// decides what each means, so that a usage error is reported where it
// stands, in the tool's words.
#ifndef ARLAN_TOOLS_COMMON_COMMAND_LINE_H
#define ARLAN_TOOLS_COMMON_COMMAND_LINE_H

#include <stddef.h>

#include <string>

namespace arlan_tools {

// Exit statuses.
const int exit_done = 0;        // everything done
const int exit_failed = 1;      // an input, the output or the work failed
const int exit_usage = 2;       // a bad command line
const int exit_incomplete = 3;  // done, but an input was not read whole

// An option of a tool.
struct option_spec {
  int id;                  // the tool's own number for it
  const char* name;        // "--mode"
  const char* short_name;  // "-o", or null
  bool takes_value;
};

enum class argument_kind {
  option,          // a known option, with its value when it takes one
  operand,         // a file name or other operand
  help,            // --help or -h
  version,         // --version
  missing_value,   // a known option that takes a value, last on the line
  unknown_option,  // an argument starting with "-" that names no option
};

struct argument {
  argument_kind kind;
  int id;             // the option's (option, missing_value)
  std::string name;   // the option as written, without "=VALUE" (option,
                      // missing_value); the whole argument (unknown_option)
  std::string value;  // the option's value; the operand
};

class command_line {
 public:
  // `double_dash_ends_options`: "--" ends the options; otherwise it is an
  // unknown option like any other.
  command_line(int argc, char** argv, const option_spec* options, size_t count,
               bool double_dash_ends_options);

  // The next argument; false after the last.
  bool next(argument& out);

 private:
  bool match(const option_spec& spec, const char* name, bool is_short, argument& out);

  int argc_;
  char** argv_;
  int at_;
  const option_spec* options_;
  size_t count_;
  bool double_dash_ends_options_;
  bool only_operands_;
};

// A usage error in the form zmdump and zmpack give it: "TOOL: WHAT" and
// "Try 'TOOL --help'." on standard error.
void usage_error(const char* tool, const std::string& what);

}  // namespace arlan_tools

#endif  // ARLAN_TOOLS_COMMON_COMMAND_LINE_H
