// zmpack: writes the flat message of a JSON document in the form that
// zmdump --json writes (tools/json/message_json.h).
//
//   zmpack [--hex] [-o FILE] [--keep-order] [--max-input BYTES] [JSON_FILE]
//   zmpack --help | --version
//
// Reads one document from JSON_FILE, or from standard input when there is
// none or it is "-" (up to the --max-input bound), and writes the message's
// flat bytes (or, with --hex, their hex digits on one line) to standard
// output or to FILE. A regular FILE (or one that does not exist yet) is
// written through a temporary file beside it and renamed into place, so it
// is either the whole message or left as it was, and keeps its mode and
// owner; a symbolic link stays a link, and the file it leads to is written
// so; anything else (a device, a FIFO, a socket, an open stream such as
// /dev/stdout) is written straight through. Exit 0 when written, 1 for input
// that cannot be read, is too large, is no JSON or does not fit a message
// (the reason and the JSON pointer of the value go to standard error), or
// output that cannot be written; 2 for a usage error.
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "arlan_version.h"
#include "tools/common/command_line.h"
#include "tools/common/input.h"
#include "tools/common/output.h"
#include "tools/common/text.h"
#include "tools/json/message_json.h"

namespace {

const char usage_text[] =
    "usage: zmpack [--hex] [-o FILE] [--keep-order] [--max-input BYTES] [JSON_FILE]\n"
    "Writes the flat message of a JSON document as zmdump --json writes it,\n"
    "read from JSON_FILE, or from standard input when none is given or it is -.\n"
    "  --hex          write the bytes as hex digits on one line (zmdump --hex\n"
    "                 reads them back)\n"
    "  -o FILE, --output FILE\n"
    "                 write to FILE: a regular file through a temporary file\n"
    "                 renamed into place (FILE is the whole message or stays\n"
    "                 as it was, and keeps its mode and owner); through a\n"
    "                 symbolic link to the file it leads to; a device, FIFO\n"
    "                 or socket straight through\n"
    "  --keep-order   warn when the bool or u32 fields cannot be written so\n"
    "                 that they read back in the document's order\n"
    "  --max-input BYTES  refuse a document larger than this (default 64M; K,\n"
    "                 M and G count 1024s; at most 4294967295)\n"
    "  --help         shows this text\n"
    "  --version      shows the version\n"
    "Every option also takes its value as --option=VALUE.\n"
    "A document is {\"fields\": [{\"id\": ..., \"kind\": ..., \"value\": ...}, ...]};\n"
    "the records are written so that reading them gives the fields in the\n"
    "document's order where a record order for it is found, which it always\n"
    "is for documents of zmdump --json; otherwise the message read back is\n"
    "equal, its dump listing those fields in another order (--keep-order\n"
    "warns then). \"name\", \"value_name\" and \"handler\" are ignored.\n"
    "Exit status: 0 when the message was written; 1 when the input cannot be\n"
    "read, is too large, is no JSON or does not fit a message (the JSON\n"
    "pointer of the value and the reason go to standard error), or the output\n"
    "cannot be written; 2 for a usage error.\n";

struct options {
  bool hex = false;
  bool keep_order = false;
  unsigned long long max_input = arlan_tools::default_max_input;
  std::string output;
  std::string input = "-";
};

void usage_error(const std::string& what) { arlan_tools::usage_error("zmpack", what); }

enum option_id { hex_option, keep_order_option, output_option, max_input_option };

const arlan_tools::option_spec option_table[] = {
    {hex_option, "--hex", nullptr, false},
    {keep_order_option, "--keep-order", nullptr, false},
    {output_option, "--output", "-o", true},
    {max_input_option, "--max-input", nullptr, true},
};

// 0 to go on, else the exit status (-1: help or version asked for).
int parse_arguments(int argc, char** argv, options& opts, const char** text) {
  arlan_tools::command_line line(argc, argv, option_table,
                                 sizeof option_table / sizeof option_table[0], true);
  bool input_given = false;
  arlan_tools::argument a;
  while (line.next(a)) {
    switch (a.kind) {
      case arlan_tools::argument_kind::help:
        *text = usage_text;
        return -1;
      case arlan_tools::argument_kind::version:
        *text = "zmpack " ARLAN_VERSION "\n";
        return -1;
      case arlan_tools::argument_kind::operand:
        if (input_given) {
          usage_error("one JSON file only (" + arlan_tools::safe_text(opts.input, 1024) + ", " +
                      arlan_tools::safe_text(a.value, 1024) + ")");
          return arlan_tools::exit_usage;
        }
        opts.input = a.value;
        input_given = true;
        break;
      case arlan_tools::argument_kind::missing_value:
      case arlan_tools::argument_kind::option: {
        const bool missing = a.kind == arlan_tools::argument_kind::missing_value;
        if (a.id == hex_option) {
          opts.hex = true;
        } else if (a.id == keep_order_option) {
          opts.keep_order = true;
        } else if (a.id == output_option) {
          if (missing || a.value.empty()) {
            usage_error("missing file name after " + a.name);
            return arlan_tools::exit_usage;
          }
          opts.output = a.value;
        } else if (missing || !arlan_tools::parse_max_input(a.value, opts.max_input)) {
          usage_error(arlan_tools::max_input_error +
                      (missing ? std::string() : ": " + arlan_tools::safe_text(a.value)));
          return arlan_tools::exit_usage;
        }
        break;
      }
      case arlan_tools::argument_kind::unknown_option:
        usage_error("unknown option: " + arlan_tools::safe_text(a.name));
        return arlan_tools::exit_usage;
    }
  }
  return 0;
}

std::string hex_line(const std::vector<unsigned char>& bytes) {
  std::string text;
  text.reserve(2 * bytes.size() + 1);
  arlan_tools::append_hex(text, bytes.data(), bytes.size());
  text += '\n';
  return text;
}

// Creates the temporary file, which must not exist yet: its name is easy to
// guess, and in a shared folder a link planted under it would otherwise
// have the message written through it into the file it points to.
int create_new(const std::string& name) {
#ifdef _WIN32
  return _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
#endif
}

// Writes all of the data to an open descriptor; false with errno set.
bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
#ifdef _WIN32
    const int n = _write(fd, data.data() + done, static_cast<unsigned int>(data.size() - done));
#else
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void cannot_write(const std::string& path, int error) {
  fprintf(stderr, "zmpack: cannot write %s: %s\n", arlan_tools::safe_text(path, 1024).c_str(),
          strerror(error));
}

// Writes straight into what stands at `path` (a device, a FIFO, a socket,
// an open stream): there is nothing to replace, only something to write to.
// A regular file reached as an open stream is appended to, as the stream's
// own writes would be after what the shell did to it (> empties it first).
bool write_through(const std::string& path, const std::string& data, bool append) {
#ifdef _WIN32
  (void)append;
  const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
#else
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | (append ? O_APPEND : 0));
#endif
  if (fd < 0) {
    cannot_write(path, errno);
    return false;
  }
  bool ok = write_all(fd, data);
  int error = errno;
#ifdef _WIN32
  if (_close(fd) != 0 && ok) ok = false, error = errno;
#else
  if (close(fd) != 0 && ok) ok = false, error = errno;
#endif
  if (!ok) cannot_write(path, error);
  return ok;
}

// Writes a temporary file beside `path`, then renames it over `path`. When
// a file stood there (`old` not null), the new one takes its owner and mode
// first, so that the rename changes the content only.
#ifdef _WIN32
bool replace_file(const std::string& path, const std::string& data, const struct _stat* old) {
  const std::string temporary = path + ".zmpack-" + std::to_string(_getpid());
#else
bool replace_file(const std::string& path, const std::string& data, const struct stat* old) {
  const std::string temporary = path + ".zmpack-" + std::to_string(getpid());
#endif
  const int fd = create_new(temporary);
  if (fd < 0) {
    cannot_write(path, errno);
    return false;
  }
  bool ok = write_all(fd, data);
  int error = errno;
#ifdef _WIN32
  (void)old;
  if (_close(fd) != 0 && ok) ok = false, error = errno;
  if (ok) {
    // Rename over the file; Windows replaces it only when asked to.
    ok = MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    if (!ok) error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  }
#else
  if (ok && old != nullptr) {
    // The owner first: changing it may clear the set-id bits of the mode.
    // Only root may give a file away; others keep their own file as it is.
    if (fchown(fd, old->st_uid, old->st_gid) != 0 && geteuid() == 0) ok = false, error = errno;
    if (ok && fchmod(fd, old->st_mode & 07777) != 0) ok = false, error = errno;
  }
  if (close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false, error = errno;
#endif
  if (!ok) {
    remove(temporary.c_str());
    cannot_write(path, error);
  }
  return ok;
}

#ifndef _WIN32
// Follows symbolic links from `path` to what they lead to: a file, a
// device, or nothing yet (the link's last target, to be created). False
// for a loop of links. `stream` is set, and the walk ends, where the way
// reaches the open descriptors of the process (/dev/stdout is a link to
// /proc/self/fd/1): what stands there is written as the stream it is.
bool follow_links(std::string& path, bool& stream) {
  stream = false;
  for (int hops = 0; hops < 40; ++hops) {
    if (path.compare(0, 8, "/dev/fd/") == 0 || path.compare(0, 6, "/proc/") == 0) {
      stream = true;  // its links name open files, and pipes, not paths
      return true;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = readlink(path.c_str(), &target[0], target.size());
    if (n < 0) return true;
    target.resize(static_cast<size_t>(n));
    if (!target.empty() && target[0] != '/') {
      const size_t slash = path.rfind('/');
      target = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + target;
    }
    path = target;
  }
  errno = ELOOP;
  return false;
}
#endif

// Writes the output file as -o promises (see the head of this file).
bool write_file(const std::string& path, const std::string& data) {
#ifdef _WIN32
  // NUL, CON, COM1 and the like are devices under any folder and with any
  // extension (so a temporary name beside NUL is NUL too): what opens as no
  // disk file is written straight through.
  const int probe = _open(path.c_str(), _O_WRONLY | _O_BINARY);
  if (probe >= 0) {
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(probe)));
    _close(probe);
    if (type != FILE_TYPE_DISK) return write_through(path, data, false);
  }
  struct _stat st;
  if (_stat(path.c_str(), &st) != 0) return replace_file(path, data, nullptr);
  if ((st.st_mode & _S_IFMT) == _S_IFREG) return replace_file(path, data, &st);
  return write_through(path, data, false);
#else
  std::string target = path;
  bool stream = false;
  if (!follow_links(target, stream)) {
    cannot_write(path, errno);
    return false;
  }
  struct stat st;
  if (stream) return write_through(path, data, stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  if (lstat(target.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      cannot_write(path, errno);
      return false;
    }
    return replace_file(target, data, nullptr);
  }
  if (S_ISREG(st.st_mode)) return replace_file(target, data, &st);
  return write_through(path, data, false);
#endif
}

// nlohmann's texts start with "[json.exception.parse_error.101] ".
std::string without_tag(const char* what) {
  const char* end = strstr(what, "] ");
  return what[0] == '[' && end ? end + 2 : what;
}

}  // namespace

int main(int argc, char** argv) {
  // LF line ends on Windows too, in the texts of --help and the errors.
  arlan_tools::binary_standard_streams();
  options opts;
  const char* text_asked = nullptr;
  if (int status = parse_arguments(argc, argv, opts, &text_asked)) {
    if (status > 0) return status;
    // Help or version: done only when the text got out.
    return arlan_tools::show_text("zmpack", text_asked);
  }

  std::string text;
  if (!arlan_tools::read_all("zmpack", opts.input, opts.max_input, text)) return arlan_tools::exit_failed;
  const std::string shown = arlan_tools::input_name(opts.input);

  std::vector<unsigned char> bytes;
  bool order_kept = true;
  try {
    bytes = zm_json::pack_json(zm_json::parse_document(text), &order_kept);
  } catch (const zm_json::pack_error& e) {
    // The pointer holds the document's keys and the text may quote its
    // values: both terminal-safe.
    fprintf(stderr, "zmpack: %s: %s: %s\n", shown.c_str(), arlan_tools::safe_text(e.path, 1024).c_str(),
            arlan_tools::safe_text(e.what(), 400).c_str());
    return 1;
  } catch (const zm_json::json::exception& e) {
    // The parser quotes the text it last read, which can be anything.
    fprintf(stderr, "zmpack: %s: not JSON: %s\n", shown.c_str(),
            arlan_tools::safe_text(without_tag(e.what()), 200).c_str());
    return 1;
  }

  if (!order_kept && opts.keep_order) {
    fprintf(stderr,
            "zmpack: %s: warning: found no record order that rebuilds the document's order "
            "of the bool or u32 fields; the message is equal, its dump lists those fields in "
            "another order\n",
            shown.c_str());
  }
  const std::string data =
      opts.hex ? hex_line(bytes) : std::string(bytes.begin(), bytes.end());
  const bool written = opts.output.empty() ? arlan_tools::write_stdout("zmpack", data.data(), data.size())
                                            : write_file(opts.output, data);
  return written ? arlan_tools::exit_done : arlan_tools::exit_failed;
}
