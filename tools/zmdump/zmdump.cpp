// zmdump: prints flat messages as text through the message library's dump,
// or as JSON documents.
//
//   zmdump [--hex] [--mode normal|pass-through|bare] [--prefix TEXT]
//          [--json | --raw | --escape] [FILE...]
//
// Each FILE (or standard input when there is none, or for "-") is read whole
// and decoded in the chosen reader mode, then dumped to standard output. For
// one input the output is exactly the dump; with several, each dump is
// preceded by a line "==> NAME <==". To a terminal the dump is terminal-safe
// (texts with control bytes, bytes above 0x7E and backslashes escaped, as
// ls escapes file names); to a file or pipe it is the dump byte for byte.
// --escape and --raw force either. --json writes each message as one JSON
// document on one line (tools/json/message_json.h). Errors go to standard
// error: exit 1 for an input that cannot be read or is malformed hex, or for
// output that cannot be written; 2 for a usage error.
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
#include "message/message.h"
#include "support/ostream.h"
#include "support/string.h"
#include "tools/json/message_json.h"

namespace {

const char usage_text[] =
    "usage: zmdump [--hex] [--mode normal|pass-through|bare] [--prefix TEXT]\n"
    "              [--json | --raw | --escape] [FILE...]\n"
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
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "Exit status: 0 when every input was dumped, 1 when an input could not be\n"
    "read or is malformed hex or the output could not be written, 2 for a\n"
    "usage error.\n";

enum output_form { form_auto, form_raw, form_escape, form_json };

struct options {
  bool hex = false;
  output_form form = form_auto;
  bool prefix_given = false;
  int mode = zm::mode_normal;
  std::string prefix;
  std::vector<std::string> inputs;
};

enum parse_result { parse_ok, parse_help, parse_version, parse_error };

void usage_error(const char* what, const char* arg) {
  fprintf(stderr, "zmdump: %s%s%s\n", what, arg ? ": " : "", arg ? arg : "");
  fprintf(stderr, "Try 'zmdump --help'.\n");
}

parse_result parse_arguments(int argc, char** argv, options& opts) {
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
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
    } else if (strcmp(arg, "--mode") == 0 || strcmp(arg, "--prefix") == 0) {
      if (i + 1 >= argc) {
        usage_error("missing value after", arg);
        return parse_error;
      }
      const char* value = argv[++i];
      if (arg[2] == 'p') {
        opts.prefix = value;
        opts.prefix_given = true;
      } else if (strcmp(value, "normal") == 0) {
        opts.mode = zm::mode_normal;
      } else if (strcmp(value, "pass-through") == 0) {
        opts.mode = zm::mode_pass_through;
      } else if (strcmp(value, "bare") == 0) {
        opts.mode = zm::mode_bare;
      } else {
        usage_error("unknown mode", value);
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

// Reads a whole stream; false (with errno) on a read error.
bool read_all(FILE* in, std::vector<unsigned char>& bytes) {
  unsigned char chunk[65536];
  for (;;) {
    size_t got = fread(chunk, 1, sizeof chunk, in);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < sizeof chunk) return !ferror(in);
  }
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
bool load_input(const std::string& name, bool hex, std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> raw;
  const bool from_stdin = name == "-";
  const char* shown = from_stdin ? "standard input" : name.c_str();
  FILE* in = stdin;
  if (from_stdin) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  } else {
    in = fopen(name.c_str(), "rb");
    if (in == nullptr) {
      fprintf(stderr, "zmdump: cannot open %s: %s\n", shown, strerror(errno));
      return false;
    }
  }
  errno = 0;
  bool ok = read_all(in, raw);
  int read_errno = errno;
  if (!from_stdin) fclose(in);
  if (!ok) {
    fprintf(stderr, "zmdump: cannot read %s: %s\n", shown,
            read_errno ? strerror(read_errno) : "read error");
    return false;
  }
  if (hex) {
    std::string error;
    if (!decode_hex(raw, bytes, error)) {
      fprintf(stderr, "zmdump: %s: %s\n", shown, error.c_str());
      return false;
    }
  } else {
    bytes.swap(raw);
  }
  if (bytes.size() > 0xFFFFFFFFu) {
    fprintf(stderr, "zmdump: %s: input larger than 4 GiB\n", shown);
    return false;
  }
  return true;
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
    form = _isatty(_fileno(stdout)) ? form_escape : form_raw;
#else
    form = isatty(STDOUT_FILENO) ? form_escape : form_raw;
#endif
  }
#ifdef _WIN32
  // JSON documents are written byte for byte, without CR before LF.
  if (form == form_json) _setmode(_fileno(stdout), _O_BINARY);
#endif

  const string prefix(opts.prefix.data(), static_cast<unsigned int>(opts.prefix.size()));
  const bool several = opts.inputs.size() > 1;
  int status = 0;
  for (const std::string& name : opts.inputs) {
    std::vector<unsigned char> bytes;
    if (!load_input(name, opts.hex, bytes)) {
      status = 1;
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
  }
  return status;
}
