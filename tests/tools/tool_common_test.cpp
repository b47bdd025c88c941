// The tools' shared pieces in the process: the command-line reader every
// tool parses its arguments with, and the hex digits both ways. The tools'
// own tests run the programs and pin their messages and exit statuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/common/command_line.h"
#include "tools/common/text.h"

namespace {

using arlan_tools::argument_kind;

enum { flag_id, value_id, output_id };

const arlan_tools::option_spec options[] = {
    {flag_id, "--flag", nullptr, false},
    {value_id, "--value", nullptr, true},
    {output_id, "--output", "-o", true},
};

// What the reader makes of a command line, one line per argument:
// "option ID NAME=VALUE", "operand VALUE", "help", "version",
// "missing NAME", "unknown NAME".
std::vector<std::string> read(std::vector<std::string> words, bool double_dash = true) {
  std::vector<char*> argv;
  static char program[] = "tool";
  argv.push_back(program);
  for (std::string& w : words) argv.push_back(&w[0]);
  arlan_tools::command_line line(static_cast<int>(argv.size()), argv.data(), options,
                                 sizeof options / sizeof options[0], double_dash);
  std::vector<std::string> seen;
  arlan_tools::argument a;
  while (line.next(a)) {
    switch (a.kind) {
      case argument_kind::option:
        seen.push_back("option " + std::to_string(a.id) + " " + a.name + "=" + a.value);
        break;
      case argument_kind::operand: seen.push_back("operand " + a.value); break;
      case argument_kind::help: seen.push_back("help"); break;
      case argument_kind::version: seen.push_back("version"); break;
      case argument_kind::missing_value: seen.push_back("missing " + a.name); break;
      case argument_kind::unknown_option: seen.push_back("unknown " + a.name); break;
    }
  }
  return seen;
}

TEST(CommandLine, OptionsTakeTheirValueEveryWayAndOperandsStayInOrder) {
  struct line_case {
    std::vector<std::string> words;
    std::vector<std::string> seen;
  };
  const line_case cases[] = {
      {{"--value", "x", "a", "--value=y=z", "b"},
       {"option 1 --value=x", "operand a", "option 1 --value=y=z", "operand b"}},
      {{"--value="}, {"option 1 --value="}},
      {{"--value", "--flag"}, {"option 1 --value=--flag"}},  // the next word, whatever it is
      {{"-o", "out", "-oout", "-o=out", "--output=out"},
       {"option 2 -o=out", "option 2 -o=out", "option 2 -o=out", "option 2 --output=out"}},
      {{"--flag", "-", ""}, {"option 0 --flag=", "operand -", "operand "}},
      {{"--value"}, {"missing --value"}},
      {{"a", "-o"}, {"operand a", "missing -o"}},
      {{"--flag=1", "--flags", "--val", "-x", "--"}, {"unknown --flag=1", "unknown --flags",
                                                      "unknown --val", "unknown -x", "unknown --"}},
      {{"x", "--help", "-h", "--version", "--help=1"},
       {"operand x", "help", "help", "version", "unknown --help=1"}},
  };
  for (const line_case& c : cases) {
    std::string shown;
    for (const std::string& w : c.words) shown += "[" + w + "]";
    EXPECT_EQ(read(c.words, false), c.seen) << shown;
  }
}

TEST(CommandLine, DoubleDashEndsTheOptionsWhereTheToolLetsIt) {
  const std::vector<std::string> words = {"--flag", "--", "--flag", "--help", "--", "-o"};
  EXPECT_EQ(read(words, true), (std::vector<std::string>{"option 0 --flag=", "operand --flag",
                                                        "operand --help", "operand --",
                                                        "operand -o"}));
  EXPECT_EQ(read(words, false)[1], "unknown --");
}

TEST(Hex, DigitsBothWays) {
  const std::string digits = "0123456789abcdefABCDEF";
  for (size_t i = 0; i < digits.size(); ++i)
    EXPECT_EQ(arlan_tools::hex_digit(static_cast<unsigned char>(digits[i])), i < 16 ? i : i - 6);
  for (unsigned char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0', '\xff'})
    EXPECT_EQ(arlan_tools::hex_digit(c), -1) << int(c);
  const unsigned char bytes[] = {0x00, 0x0f, 0xa5, 0xff};
  std::string text = "at ";
  arlan_tools::append_hex(text, bytes, sizeof bytes);
  EXPECT_EQ(text, "at 000fa5ff");
}

}  // namespace
