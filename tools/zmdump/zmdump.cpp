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
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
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
#include "tools/common/tool_common.h"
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

void usage_error(const char* what, const char* arg) {
  const std::string shown = arg ? arlan_tools::safe_text(arg) : std::string();
  fprintf(stderr, "zmdump: %s%s%s\n", what, arg ? ": " : "", shown.c_str());
  fprintf(stderr, "Try 'zmdump --help'.\n");
}

parse_result parse_arguments(int argc, char** argv, options& opts) {
  using arlan_tools::option_value;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    std::string value;
    bool missing = false;
    if (only_files || arg[0] != '-' || strcmp(arg, "-") == 0) {
      opts.inputs.push_back(arg);
    } else if (strcmp(arg, "--") == 0) {
      only_files = true;
    } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
      return parse_help;
    } else if (strcmp(arg, "--version") == 0) {
      return parse_version;
    } else if (strcmp(arg, "--hex") == 0) {
      opts.hex = true;
    } else if (strcmp(arg, "--json") == 0 || strcmp(arg, "--raw") == 0 ||
               strcmp(arg, "--escape") == 0) {
      const output_form form =
          arg[2] == 'j' ? form_json : arg[2] == 'r' ? form_raw : form_escape;
      if (opts.form != form_auto && opts.form != form) {
        usage_error("only one of --json, --raw and --escape", arg);
        return parse_error;
      }
      opts.form = form;
    } else if (option_value(argc, argv, i, "--mode", value, missing) ||
               option_value(argc, argv, i, "--prefix", value, missing) ||
               option_value(argc, argv, i, "--max-input", value, missing)) {
      if (missing) {
        usage_error("missing value after", arg);
        return parse_error;
      }
      if (arg[2] == 'p') {
        opts.prefix = value;
        opts.prefix_given = true;
      } else if (strncmp(arg, "--max-input", 11) == 0) {
        if (!arlan_tools::parse_max_input(value, opts.max_input)) {
          usage_error("--max-input takes a number of bytes from 1 to 4294967295 (K, M, G allowed)",
                      value.c_str());
          return parse_error;
        }
      } else if (value == "normal") {
        opts.mode = zm::mode_normal;
      } else if (value == "pass-through") {
        opts.mode = zm::mode_pass_through;
      } else if (value == "bare") {
        opts.mode = zm::mode_bare;
      } else {
        usage_error("unknown mode (expected normal, pass-through or bare)", value.c_str());
        return parse_error;
      }
    } else {
      usage_error("unknown option", arg);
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

int hex_digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
    int high = hex_digit(text[i]);
    int low = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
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
  const bool from_stdin = name == "-";
  const std::string shown = from_stdin ? "standard input" : arlan_tools::safe_text(name, 1024);
  FILE* in = stdin;
  if (from_stdin) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  } else {
    in = fopen(name.c_str(), "rb");
    if (in == nullptr) {
      fprintf(stderr, "zmdump: cannot open %s: %s\n", shown.c_str(), strerror(errno));
      return false;
    }
  }
  errno = 0;
  std::string raw;
  const arlan_tools::read_result got = arlan_tools::read_limited(in, limit, raw);
  const int read_errno = errno;
  if (!from_stdin) fclose(in);
  if (got == arlan_tools::read_failed) {
    fprintf(stderr, "zmdump: cannot read %s: %s\n", shown.c_str(),
            read_errno ? strerror(read_errno) : "read error");
    return false;
  }
  if (got == arlan_tools::read_too_large) {
    fprintf(stderr, "zmdump: %s: %s\n", shown.c_str(), arlan_tools::too_large_text(limit).c_str());
    return false;
  }
  const std::vector<unsigned char> text(raw.begin(), raw.end());
  std::string().swap(raw);
  if (hex) {
    std::string error;
    if (!decode_hex(text, bytes, error)) {
      fprintf(stderr, "zmdump: %s: %s\n", shown.c_str(), error.c_str());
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
  const std::string shown = name == "-" ? "standard input" : arlan_tools::safe_text(name, 1024);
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

// Writes the text of --help or --version: 0 when it got out, else 1 with
// the reason.
int show(const char* text) {
  if (fputs(text, stdout) < 0 || fflush(stdout) != 0) {
    fprintf(stderr, "zmdump: cannot write the output: %s\n", strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // LF line ends on Windows too, in the texts of --help and the errors as
  // in the dumps.
  arlan_tools::binary_standard_streams();
  options opts;
  switch (parse_arguments(argc, argv, opts)) {
    case parse_help:
      return show(usage_text);
    case parse_version:
      return show("zmdump " ARLAN_VERSION "\n");
    case parse_error:
      return 2;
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
      if (fwrite(line.data(), 1, line.size(), stdout) != line.size() || fflush(stdout) != 0) {
        fprintf(stderr, "zmdump: cannot write the output: %s\n", strerror(errno));
        return 1;
      }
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
      fprintf(stderr, "zmdump: cannot write the output\n");
      return 1;
    }
    note_status(report_decode(name, bytes, report));
  }
  return status;
}
