// zmpack: writes the flat message of a JSON document in the form that
// zmdump --json writes (tools/json/message_json.h).
//
//   zmpack [--hex] [-o FILE] [JSON_FILE]
//   zmpack --help | --version
//
// Reads one document from JSON_FILE, or from standard input when there is
// none or it is "-", and writes the message's flat bytes (or, with --hex,
// their hex digits on one line) to standard output or to FILE. A file is
// written through a temporary file beside it and renamed into place, so it
// is either the whole message or left as it was. Exit 0 when written, 1 for
// input that cannot be read, is no JSON or does not fit a message (the
// reason and the JSON pointer of the value go to standard error), or output
// that cannot be written; 2 for a usage error.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "arlan_version.h"
#include "tools/json/message_json.h"

namespace {

const char usage_text[] =
    "usage: zmpack [--hex] [-o FILE] [JSON_FILE]\n"
    "Writes the flat message of a JSON document as zmdump --json writes it,\n"
    "read from JSON_FILE, or from standard input when none is given or it is -.\n"
    "  --hex          write the bytes as hex digits on one line (zmdump --hex\n"
    "                 reads them back)\n"
    "  -o FILE        write to FILE, through a temporary file renamed into\n"
    "                 place: FILE is the whole message or stays as it was\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "A document is {\"fields\": [{\"id\": ..., \"kind\": ..., \"value\": ...}, ...]};\n"
    "the records are written so that reading them gives the fields in the\n"
    "document's order; where no record order is found for the bool or u32\n"
    "fields, a warning says so and the message read back is equal, its dump\n"
    "listing those fields in another order. \"name\", \"value_name\" and\n"
    "\"handler\" are ignored.\n"
    "Exit status: 0 when the message was written; 1 when the input cannot be\n"
    "read, is no JSON or does not fit a message (the JSON pointer of the value\n"
    "and the reason go to standard error), or the output cannot be written;\n"
    "2 for a usage error.\n";

struct options {
  bool hex = false;
  std::string output;
  std::string input = "-";
};

void usage_error(const std::string& what) {
  fprintf(stderr, "zmpack: %s\nTry 'zmpack --help'.\n", what.c_str());
}

// 0 to go on, else the exit status (-1: help or version shown).
int parse_arguments(int argc, char** argv, options& opts) {
  bool input_given = false;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!only_files && arg == "--") {
      only_files = true;
    } else if (!only_files && (arg == "--help" || arg == "-h")) {
      fputs(usage_text, stdout);
      return -1;
    } else if (!only_files && arg == "--version") {
      fputs("zmpack " ARLAN_VERSION "\n", stdout);
      return -1;
    } else if (!only_files && arg == "--hex") {
      opts.hex = true;
    } else if (!only_files && (arg == "-o" || arg == "--output")) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        usage_error("missing file name after " + arg);
        return 2;
      }
      opts.output = argv[++i];
    } else if (!only_files && arg.size() > 1 && arg[0] == '-') {
      usage_error("unknown option: " + arg);
      return 2;
    } else {
      if (input_given) {
        usage_error("one JSON file only (" + opts.input + ", " + arg + ")");
        return 2;
      }
      opts.input = arg;
      input_given = true;
    }
  }
  return 0;
}

bool read_all(FILE* in, std::string& text) {
  char chunk[65536];
  for (;;) {
    size_t got = fread(chunk, 1, sizeof chunk, in);
    text.append(chunk, got);
    if (got < sizeof chunk) return !ferror(in);
  }
}

bool read_input(const std::string& name, std::string& text) {
  const bool from_stdin = name == "-";
  FILE* in = from_stdin ? stdin : fopen(name.c_str(), "rb");
  if (in == nullptr) {
    fprintf(stderr, "zmpack: cannot open %s: %s\n", name.c_str(), strerror(errno));
    return false;
  }
#ifdef _WIN32
  if (from_stdin) _setmode(_fileno(stdin), _O_BINARY);
#endif
  errno = 0;
  const bool ok = read_all(in, text);
  const int read_errno = errno;
  if (!from_stdin) fclose(in);
  if (!ok) {
    fprintf(stderr, "zmpack: cannot read %s: %s\n", from_stdin ? "standard input" : name.c_str(),
            read_errno ? strerror(read_errno) : "read error");
  }
  return ok;
}

std::string hex_line(const std::vector<unsigned char>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * bytes.size() + 1);
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  text += '\n';
  return text;
}

// Flushes standard output; false, with the reason on standard error, when
// what was written to it (here or before) did not get out.
bool stdout_flushed() {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "zmpack: cannot write the output: %s\n", strerror(errno));
    return false;
  }
  return true;
}

bool write_stdout(const std::string& data) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  fwrite(data.data(), 1, data.size(), stdout);
  return stdout_flushed();
}

// Creates the temporary file, which must not exist yet: its name is easy to
// guess, and in a shared folder a link planted under it would otherwise
// have the message written through it into the file it points to.
FILE* create_new(const std::string& name) {
#ifdef _WIN32
  const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  FILE* out = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && out == nullptr) _close(fd);
#else
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  FILE* out = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && out == nullptr) close(fd);
#endif
  return out;
}

// Writes a temporary file beside `path`, then renames it over `path`.
bool write_file(const std::string& path, const std::string& data) {
#ifdef _WIN32
  const std::string temporary = path + ".zmpack-" + std::to_string(_getpid());
#else
  const std::string temporary = path + ".zmpack-" + std::to_string(getpid());
#endif
  FILE* out = create_new(temporary);
  if (out == nullptr) {
    fprintf(stderr, "zmpack: cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  bool ok = fwrite(data.data(), 1, data.size(), out) == data.size();
  ok = fflush(out) == 0 && ok;
  int error = errno;
  ok = fclose(out) == 0 && ok;
  if (ok) {
#ifdef _WIN32
    ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) error = EACCES;
#else
    ok = rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) error = errno;
#endif
  } else if (error == 0) {
    error = EIO;
  }
  if (!ok) {
    remove(temporary.c_str());
    fprintf(stderr, "zmpack: cannot write %s: %s\n", path.c_str(), strerror(error));
  }
  return ok;
}

// nlohmann's texts start with "[json.exception.parse_error.101] ".
std::string without_tag(const char* what) {
  const char* end = strstr(what, "] ");
  return what[0] == '[' && end ? end + 2 : what;
}

}  // namespace

int main(int argc, char** argv) {
  options opts;
  if (int status = parse_arguments(argc, argv, opts)) {
    if (status > 0) return status;
    // Help or version: done only when the text got out.
    return stdout_flushed() ? 0 : 1;
  }

  std::string text;
  if (!read_input(opts.input, text)) return 1;
  const std::string shown = opts.input == "-" ? "standard input" : opts.input;

  std::vector<unsigned char> bytes;
  bool order_kept = true;
  try {
    bytes = zm_json::pack_json(zm_json::parse_document(text), &order_kept);
  } catch (const zm_json::pack_error& e) {
    fprintf(stderr, "zmpack: %s: %s: %s\n", shown.c_str(), e.path.c_str(), e.what());
    return 1;
  } catch (const zm_json::json::exception& e) {
    fprintf(stderr, "zmpack: %s: not JSON: %s\n", shown.c_str(), without_tag(e.what()).c_str());
    return 1;
  }

  if (!order_kept) {
    fprintf(stderr,
            "zmpack: %s: warning: found no record order that rebuilds the hash-table order "
            "of the bool or u32 fields; the message is equal, its dump lists those fields in "
            "another order\n",
            shown.c_str());
  }
  const std::string data =
      opts.hex ? hex_line(bytes) : std::string(bytes.begin(), bytes.end());
  const bool written = opts.output.empty() ? write_stdout(data) : write_file(opts.output, data);
  return written ? 0 : 1;
}
