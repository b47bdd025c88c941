// zmdump: prints flat messages as text through the message library's dump,
// or as JSON documents.
//
//   zmdump [--hex] [--mode normal|pass-through|bare] [--prefix TEXT]
//          [--json | --raw | --escape] [--max-input BYTES] [FILE...]
//
// Each FILE (or standard input when there is none, or for "-") is read whole
// (up to the --max-input bound) and decoded in the chosen reader mode, then
// dumped to standard output. An input that is no message (modes other than
// bare) is an error; where decoding stopped before the end or met damage,
// the dump of what was decoded is written and standard error says where
// and why (zm::flat::check). For
// one input the output is exactly the dump; with several, each dump is
// preceded by a line "==> NAME <==". To a terminal the dump is terminal-safe
// (texts with control bytes, bytes above 0x7E and backslashes escaped, as
// ls escapes file names); to a file or pipe it is the dump byte for byte.
// --escape and --raw force either. --json writes each message as one JSON
// document on one line (tools/json/message_json.h). Errors go to standard
// error: exit 1 for an input that cannot be read, is too large, is malformed
// hex or is no message, or for output that cannot be written; 2 for a usage
// error; 3 when every input was dumped but some decode stopped early.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "arlan_version.h"
#include "message/dump.h"
#include "message/flat_check.h"
#include "message/message.h"
#include "support/ostream.h"
#include "support/string.h"
#include "tools/common/command_line.h"
#include "tools/common/input.h"
#include "tools/common/output.h"
#include "tools/common/text.h"
#include "tools/json/message_json.h"

namespace {

const char usage_text[] =
    "usage: zmdump [--hex] [--mode normal|pass-through|bare] [--prefix TEXT]\n"
    "              [--json | --raw | --escape] [--max-input BYTES] [FILE...]\n"
    "Dumps flat messages read from each FILE, or from standard input when no\n"
    "FILE is given or FILE is -.\n"
    "  --hex          the input is hexadecimal text (pairs of digits; blanks,\n"
    "                 tabs and line ends between bytes are ignored)\n"
    "  --mode MODE    reader mode: normal (default), pass-through or bare\n"
    "  --prefix TEXT  text put at the start of every line of the dump\n"
    "  --escape       write texts terminal-safe: a backslash as \\\\, every byte\n"
    "                 outside 0x20-0x7E as \\xHH (ESC as \\x1b); the default\n"
    "                 when standard output is a terminal\n"
    "  --raw          write texts byte for byte; the default to a file or pipe\n"
    "  --json         write each message as one JSON document on one line:\n"
    "                 fields in dump order with id, name, kind and value (u64\n"
    "                 as a decimal string, raw as hex, strings with \\\\ and\n"
    "                 \\xHH escapes); zmpack turns it back into the message\n"
    "  --max-input BYTES  refuse an input larger than this (default 64M; K, M\n"
    "                 and G count 1024s; at most 4294967295)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "Every option also takes its value as --option=VALUE.\n"
    "An input that is neither the flat encoding (4D 32 first) nor the older\n"
    "counted form is an error, except with --mode bare. When decoding stopped\n"
    "before the end (a cut record, bytes left over) or met damage (a value\n"
    "longer than the bytes left, a record of no kind), the dump of what was\n"
    "decoded is written and standard error says at which offset and why.\n"
    "Exit status: 0 when every input was dumped whole; 1 when an input could\n"
    "not be read, is too large, is malformed hex or no message, or the output\n"
    "could not be written; 2 for a usage error; 3 when every input was dumped\n"
    "but decoding stopped early or met damage in some.\n";

enum output_form { form_auto, form_raw, form_escape, form_json };

struct options {
  bool hex = false;
  output_form form = form_auto;
  bool prefix_given = false;
  int mode = zm::mode_normal;
  unsigned long long max_input = arlan_tools::default_max_input;
  std::string prefix;
  std::vector<std::string> inputs;
};

enum parse_result { parse_ok, parse_help, parse_version, parse_error };

enum option_id { hex_option, json_option, raw_option, escape_option, mode_option, prefix_option,
                 max_input_option };

const arlan_tools::option_spec option_table[] = {
    {hex_option, "--hex", nullptr, false},
    {json_option, "--json", nullptr, false},
    {raw_option, "--raw", nullptr, false},
    {escape_option, "--escape", nullptr, false},
    {mode_option, "--mode", nullptr, true},
    {prefix_option, "--prefix", nullptr, true},
    {max_input_option, "--max-input", nullptr, true},
};

void usage_error(const char* what, const char* arg) {
  arlan_tools::usage_error(
      "zmdump", std::string(what) + (arg ? ": " + arlan_tools::safe_text(arg) : std::string()));
}

// Applies one known option; false (with the usage error told) when its
// value is no good.
bool take_option(const arlan_tools::argument& a, options& opts) {
  switch (a.id) {
    case hex_option:
      opts.hex = true;
      return true;
    case json_option:
    case raw_option:
    case escape_option: {
      const output_form form =
          a.id == json_option ? form_json : a.id == raw_option ? form_raw : form_escape;
      if (opts.form != form_auto && opts.form != form) {
        usage_error("only one of --json, --raw and --escape", a.name.c_str());
        return false;
      }
      opts.form = form;
      return true;
    }
    case prefix_option:
      opts.prefix = a.value;
      opts.prefix_given = true;
      return true;
    case max_input_option:
      if (!arlan_tools::parse_max_input(a.value, opts.max_input)) {
        usage_error(arlan_tools::max_input_error, a.value.c_str());
        return false;
      }
      return true;
    case mode_option:
      if (a.value == "normal") {
        opts.mode = zm::mode_normal;
      } else if (a.value == "pass-through") {
        opts.mode = zm::mode_pass_through;
      } else if (a.value == "bare") {
        opts.mode = zm::mode_bare;
      } else {
        usage_error("unknown mode (expected normal, pass-through or bare)", a.value.c_str());
        return false;
      }
      return true;
  }
  return true;
}

parse_result parse_arguments(int argc, char** argv, options& opts) {
  arlan_tools::command_line line(argc, argv, option_table,
                                 sizeof option_table / sizeof option_table[0], true);
  arlan_tools::argument a;
  while (line.next(a)) {
    switch (a.kind) {
      case arlan_tools::argument_kind::operand:
        opts.inputs.push_back(a.value);
        break;
      case arlan_tools::argument_kind::help:
        return parse_help;
      case arlan_tools::argument_kind::version:
        return parse_version;
      case arlan_tools::argument_kind::option:
        if (!take_option(a, opts)) return parse_error;
        break;
      case arlan_tools::argument_kind::missing_value:
        usage_error("missing value after", a.name.c_str());
        return parse_error;
      case arlan_tools::argument_kind::unknown_option:
        usage_error("unknown option", a.name.c_str());
        return parse_error;
    }
  }
  if (opts.inputs.empty()) opts.inputs.push_back("-");
  if (opts.form == form_json && opts.prefix_given) {
    usage_error("--prefix applies to the text dump, not to --json", nullptr);
    return parse_error;
  }
  return parse_ok;
}

bool is_blank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Turns hexadecimal text into bytes: two digits per byte, blanks allowed
// between bytes. On malformed text, fills `error` and answers false.
bool decode_hex(const std::vector<unsigned char>& text, std::vector<unsigned char>& bytes,
                std::string& error) {
  bytes.clear();
  size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    int high = arlan_tools::hex_digit(text[i]);
    int low = i + 1 < text.size() ? arlan_tools::hex_digit(text[i + 1]) : -1;
    if (high < 0 || low < 0) {
      size_t at = high < 0 ? i : i + 1;
      char where[96];
      if (at < text.size())
        snprintf(where, sizeof where, "malformed hex at offset %zu (byte 0x%02x)", at,
                 text[at]);
      else
        snprintf(where, sizeof where, "malformed hex: odd number of digits");
      error = where;
      return false;
    }
    bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    i += 2;
  }
  return true;
}

// Reads one input into flat bytes; prints the reason and answers false when
// it cannot.
bool load_input(const std::string& name, bool hex, unsigned long long limit,
                std::vector<unsigned char>& bytes) {
  std::string raw;
  if (!arlan_tools::read_all("zmdump", name, limit, raw)) return false;
  const std::vector<unsigned char> text(raw.begin(), raw.end());
  std::string().swap(raw);
  if (hex) {
    std::string error;
    if (!decode_hex(text, bytes, error)) {
      fprintf(stderr, "zmdump: %s: %s\n", arlan_tools::input_name(name).c_str(), error.c_str());
      return false;
    }
  } else {
    bytes = text;
  }
  return true;
}

// What the reader made of an input, told on standard error: nothing when it
// read every record whole. Answers the input's exit status: 0 whole, 1 no
// message (nothing is dumped then), 3 stopped early or damaged.
int report_decode(const std::string& name, const std::vector<unsigned char>& bytes,
                  const zm::flat::check_report& r) {
  const std::string shown = arlan_tools::input_name(name);
  switch (r.outcome) {
    case zm::flat::check_complete:
      return 0;
    case zm::flat::check_not_message:
      fprintf(stderr, "zmdump: %s: no message: %s (--mode bare reads records without the signature)\n",
              shown.c_str(), r.reason);
      return 1;
    case zm::flat::check_stopped:
      fprintf(stderr, "zmdump: %s: decoding stopped at offset %u of %zu: %s\n", shown.c_str(),
              r.offset, bytes.size(), r.reason);
      return 3;
    case zm::flat::check_damaged:
      fprintf(stderr, "zmdump: %s: damage at offset %u of %zu: %s\n", shown.c_str(), r.offset,
              bytes.size(), r.reason);
      return 3;
  }
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  // LF line ends on Windows too, in the texts of --help and the errors as
  // in the dumps.
  arlan_tools::binary_standard_streams();
  options opts;
  switch (parse_arguments(argc, argv, opts)) {
    case parse_help:
      return arlan_tools::show_text("zmdump", usage_text);
    case parse_version:
      return arlan_tools::show_text("zmdump", "zmdump " ARLAN_VERSION "\n");
    case parse_error:
      return arlan_tools::exit_usage;
    case parse_ok:
      break;
  }

  output_form form = opts.form;
  if (form == form_auto) {
#ifdef _WIN32
    // Asked before the streams change mode: a console stays a console.
    form = _isatty(_fileno(stdout)) ? form_escape : form_raw;
#else
    form = isatty(STDOUT_FILENO) ? form_escape : form_raw;
#endif
  }

  const string prefix(opts.prefix.data(), static_cast<unsigned int>(opts.prefix.size()));
  const bool several = opts.inputs.size() > 1;
  int status = 0;
  // An input that failed outweighs one that was dumped with a report.
  const auto note_status = [&status](int input) {
    if (input == 1 || (input == 3 && status == 0)) status = input;
  };
  for (const std::string& name : opts.inputs) {
    std::vector<unsigned char> bytes;
    if (!load_input(name, opts.hex, opts.max_input, bytes)) {
      note_status(1);
      continue;
    }
    const zm::flat::check_report report = zm::flat::check(
        bytes.empty() ? nullptr : bytes.data(), static_cast<unsigned int>(bytes.size()), opts.mode);
    if (report.outcome == zm::flat::check_not_message) {
      note_status(report_decode(name, bytes, report));
      continue;
    }
    zm::message msg;
    msg.unflatten(bytes.empty() ? nullptr : bytes.data(),
                  static_cast<unsigned int>(bytes.size()), opts.mode);
    if (form == form_json) {
      const std::string line = zm_json::to_json(msg).dump() + "\n";
      if (!arlan_tools::write_stdout("zmdump", line.data(), line.size())) return arlan_tools::exit_failed;
      note_status(report_decode(name, bytes, report));
      continue;
    }
    const char* shown = name == "-" ? "standard input" : name.c_str();
    if (form == form_escape) {
      if (several) {
        string safe;
        zm::append_terminal_safe(safe, shown, static_cast<unsigned int>(strlen(shown)));
        cout << "==> " << safe << " <==" << endl;
      }
      zm::dump_terminal_safe(msg, cout, prefix);
    } else {
      if (several) cout << "==> " << shown << " <==" << endl;
      msg.dump(cout, prefix);
    }
    // The stream keeps its first failure; a dump that did not get out is
    // no dump.
    cout.flush();
    if (cout.state() != 0) {
      arlan_tools::output_failed("zmdump");
      return arlan_tools::exit_failed;
    }
    note_status(report_decode(name, bytes, report));
  }
  return status;
}
