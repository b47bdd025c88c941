// zmpack as a program, with zmdump --json: the round trip through pipes and
// files, hex output, the temporary file behind -o, errors with their exit
// codes, help and version. Runs the programs from the working directory (the binary
// folder) through the system's command shell.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tests/support/program_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Standard output has no member here: the commands send it to files or pipes, and the tests read
// the files back.
struct result {
  int status;
  std::string err;
};

using arlan_test::file_bytes;
using arlan_test::write_file;
using flat_examples::bytes_of_hex;

// Runs a command line in which the programs are named as {zmpack} and
// {zmdump}; the line sends standard output where it wants it.
result run(const std::string& command) {
  const arlan_test::program_result r =
      arlan_test::run_shell(command, {"zmpack", "zmdump"}, false);
  return result{r.status, r.err};
}

// Decodes with the constructor's default reading, as no mode is passed. The size goes along
// because the bytes may contain zeros.
zm::message message_of(const std::string& bytes) {
  return zm::message(reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()));
}

const char* const files[] = {"zmpack_test_in.bin",
                             "zmpack_test_doc.json",
                             "zmpack_test_out.bin",
                             "zmpack_test_again.json",
                             "zmpack_test_out.hex",
                             "zmpack_test_bad.json",
                             "zmpack_test_kept.bin",
                             "zmpack_test_out.txt"};

class Zmpack : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* f : files) remove(f);
  }
};

// Each case goes from bytes to JSON to packed bytes and back to JSON. The two documents must agree
// byte for byte, so a changed field order would show as well as a changed value.
TEST_F(Zmpack, DocumentsOfZmdumpPackToEqualMessagesAndTheSameDocuments) {
  const struct {
    const char* what;
    const char* hex;
    const char* mode;     // zmdump's reader mode for the input
    const char* back_in;  // and for the packed bytes
  } cases[] = {
      {"the worked example", flat_examples::worked_example_hex, "normal", "normal"},
      {"nested messages and arrays",
       "4D32 03000029 0A 4D32 0800FF08 0500FE00 0200FFA8 0200 0600 4D32 05000001 0200 4D32",
       "normal", "normal"},
      {"a long value with control bytes",
       "4D32 01000020 0001 1B5B324A0D0A5C61616161616161616161616161616161616161616161616"
       "16161616161616161616161616161616161616161616161616161616161616161616161616161616"
       "16161616161616161616161616161616161616161616161616161616161616161616161616161616"
       "16161616161616161616161616161616161616161616161616161616161616161616161616161616"
       "16161616161616161616161616161616161616161616161616161616161616161616161616161616"
       "16161616161616161616161616161616161616161616161616161616161616161616161616161616"
       "161616161616161616161616161616161616161616161616161",
       "normal", "normal"},
      {"the older counted encoding",
       "04000301000000010000000400616263000202000003020000000100000002000000010500000101"
       "000000010407000000020000000100aa0000",
       "normal", "normal"},
      {"pass-through records", "4D32 05000001 0700000B 09", "pass-through", "pass-through"},
      {"bare records, read back with the signature", "05000001 02000009 07", "bare", "normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string input = bytes_of_hex(c.hex);
    write_file("zmpack_test_in.bin", input);
    const std::string mode = std::string(" --mode ") + c.mode;
    const std::string back = std::string(" --mode ") + c.back_in;
    // Run without the pipe first: the file is the reference for the last comparison, and the
    // status is zmdump's own. The pipeline below reports the status of its last command, zmpack.
    result r = run("{zmdump} --json" + mode + " zmpack_test_in.bin > zmpack_test_doc.json");
    ASSERT_EQ(0, r.status) << r.err;
    r = run("{zmdump} --json" + mode + " zmpack_test_in.bin | {zmpack} > zmpack_test_out.bin");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string packed = file_bytes("zmpack_test_out.bin");
    // 4D32 is "M2" in ASCII. It is required whatever the input looked like, including the bare
    // records and the counted encoding, which do not begin with it.
    ASSERT_EQ(0, packed.compare(0, 2, "M2")) << "flat signature first";
    // message_of knows no mode, so the messages are compared for normal input only. Bare bytes
    // would decode to nothing there; the other modes rest on the comparison of documents.
    if (std::string(c.mode) == "normal") {
      EXPECT_TRUE(message_of(packed) == message_of(input));
    }
    r = run("{zmdump} --json" + back + " zmpack_test_out.bin > zmpack_test_again.json");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(file_bytes("zmpack_test_doc.json"), file_bytes("zmpack_test_again.json"));
  }
}

TEST_F(Zmpack, WritesHexAndFilesWhole) {
  write_file("zmpack_test_in.bin", bytes_of_hex(flat_examples::worked_example_hex));
  ASSERT_EQ(0, run("{zmdump} --json zmpack_test_in.bin > zmpack_test_doc.json").status);

  result r = run("{zmpack} --hex zmpack_test_doc.json > zmpack_test_out.hex");
  ASSERT_EQ(0, r.status) << r.err;
  const std::string hex = file_bytes("zmpack_test_out.hex");
  EXPECT_EQ(0u, hex.find("4d32"));
  EXPECT_EQ('\n', hex.back());
  EXPECT_EQ(bytes_of_hex(hex.c_str()), bytes_of_hex(flat_examples::worked_example_hex))
      << "the writer's own bytes come back";

  r = run("{zmpack} -o zmpack_test_out.bin zmpack_test_doc.json");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_EQ(bytes_of_hex(flat_examples::worked_example_hex), file_bytes("zmpack_test_out.bin"));

  // A document that does not fit leaves an existing output file as it was,
  // and no temporary file behind.
  write_file("zmpack_test_kept.bin", "kept");
  write_file("zmpack_test_bad.json", R"({"fields":[{"id":5,"kind":"u32","value":1}]})");
  r = run("{zmpack} -o zmpack_test_kept.bin zmpack_test_bad.json");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("kept", file_bytes("zmpack_test_kept.bin"));
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".zmpack-"))
        << entry.path();
}

#ifndef _WIN32
// The temporary file's name is easy to guess (the output's name and the
// process id): a link planted there, as anyone could in a shared folder,
// must not have the message written through it into the file it points to.
// The child plants it under its own id, then becomes zmpack.
TEST_F(Zmpack, ALinkUnderTheTemporaryNameIsNotWrittenThrough) {
  write_file("zmpack_test_in.bin", bytes_of_hex(flat_examples::worked_example_hex));
  ASSERT_EQ(0, run("{zmdump} --json zmpack_test_in.bin > zmpack_test_doc.json").status);
  write_file("zmpack_test_kept.bin", "kept");
  const pid_t child = fork();
  if (child == 0) {
    const std::string planted = "zmpack_test_out.bin.zmpack-" + std::to_string(getpid());
    if (symlink("zmpack_test_kept.bin", planted.c_str()) != 0) _exit(126);
    freopen("/dev/null", "w", stderr);
    execl("./zmpack", "./zmpack", "-o", "zmpack_test_out.bin", "zmpack_test_doc.json",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  remove(("zmpack_test_out.bin.zmpack-" + std::to_string(child)).c_str());
  EXPECT_EQ("kept", file_bytes("zmpack_test_kept.bin")) << "written through the link";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ("", file_bytes("zmpack_test_out.bin"));
}
#endif

#ifndef _WIN32
// -o for each kind of thing that can stand at the name, made in a folder of
// the test's own: a regular file is replaced whole and keeps its mode and
// owner; a link stays a link and its file gets the message; a device, a
// FIFO and a socket are written straight through (a copy of /dev/full
// fails as the device does), never replaced by a file.
TEST_F(Zmpack, OutputTargetsOfEveryKind) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::absolute("zmpack_test_targets");
  fs::remove_all(dir);
  fs::create_directory(dir);
  const std::string d = dir.string() + "/";
  write_file(d + "doc.json", R"({"fields":[{"id":5,"kind":"bool","value":true}]})");
  const std::string message = bytes_of_hex("4D32 05000001");
  const bool root = geteuid() == 0;

  write_file(d + "kept", "old");
  ASSERT_EQ(0, chmod((d + "kept").c_str(), 0640));
  if (root) {
    ASSERT_EQ(0, chown((d + "kept").c_str(), 1234, 5678));
  }
  write_file(d + "file", "old");
  ASSERT_EQ(0, symlink("file", (d + "link").c_str()));
  ASSERT_EQ(0, symlink("absent", (d + "dangling").c_str()));
  ASSERT_EQ(0, symlink("loop2", (d + "loop1").c_str()));
  ASSERT_EQ(0, symlink("loop1", (d + "loop2").c_str()));
  ASSERT_EQ(0, mkfifo((d + "fifo").c_str(), 0600));
  const bool device = mknod((d + "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0;
  ASSERT_EQ(0, symlink("full", (d + "link-to-full").c_str()));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = d + "socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));

  const struct {
    const char* what;
    const char* target;
    int status;
    const char* says;     // part of standard error; "" for none
    const char* content;  // the file that gets the message, or null
  } cases[] = {
      {"a new file", "new", 0, "", "new"},
      {"a file: replaced, its mode and owner kept", "kept", 0, "", "kept"},
      {"a link: its file written, the link kept", "link", 0, "", "file"},
      {"a dangling link: its file made", "dangling", 0, "", "absent"},
      {"a loop of links", "loop1", 1, "cannot write", nullptr},
      {"a folder", ".", 1, "Is a directory", nullptr},
      {"a socket: written through, which it refuses", "socket", 1, "No such device or address",
       nullptr},
      {"a device that is full", "full", 1, "No space left on device", nullptr},
      {"a link to it", "link-to-full", 1, "No space left on device", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!device && std::string(c.target).find("full") != std::string::npos) continue;
    const result r = run("(cd " + d + " && " + fs::absolute("zmpack").string() + " -o " + c.target +
                         " doc.json)");
    EXPECT_EQ(c.status, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    if (c.content) {
      EXPECT_EQ(message, file_bytes(d + c.content));
    }
  }
  struct stat st;
  ASSERT_EQ(0, stat((d + "kept").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  if (root) {
    EXPECT_EQ(1234u, st.st_uid);
    EXPECT_EQ(5678u, st.st_gid);
  }
  for (const char* link : {"link", "dangling", "link-to-full"}) {
    EXPECT_EQ(0, lstat((d + link).c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
  }
  if (device) {
    ASSERT_EQ(0, lstat((d + "full").c_str(), &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device stays a device";
  }
  ASSERT_EQ(0, lstat((d + "socket").c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  close(listener);

  // A FIFO is written through to its reader, and stays a FIFO. The test
  // is the reader, opened without waiting, so that a FIFO replaced by a
  // file reads as nothing instead of leaving a reader blocked.
  const int reader = open((d + "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const result fifo = run(fs::absolute("zmpack").string() + " -o " + d + "fifo " + d + "doc.json");
  EXPECT_EQ(0, fifo.status) << fifo.err;
  char got[64];
  const ssize_t n = read(reader, got, sizeof got);
  close(reader);
  EXPECT_EQ(message, std::string(got, n > 0 ? static_cast<size_t>(n) : 0));
  ASSERT_EQ(0, lstat((d + "fifo").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // The standard output as a file name: a pipe, a file the shell emptied,
  // and one it appends to.
  const std::string zmpack = fs::absolute("zmpack").string();
  EXPECT_EQ(0, run(zmpack + " -o /dev/stdout " + d + "doc.json | cat > " + d + "piped").status);
  EXPECT_EQ(message, file_bytes(d + "piped"));
  EXPECT_EQ(0, run(zmpack + " --output=/dev/stdout " + d + "doc.json > " + d + "out").status);
  EXPECT_EQ(0, run(zmpack + " -o /dev/stdout " + d + "doc.json >> " + d + "out").status);
  EXPECT_EQ(message + message, file_bytes(d + "out"));
  // Nothing left behind but what the cases made.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".zmpack-")) << entry.path();
  fs::remove_all(dir);
}
#endif

#ifdef _WIN32
// On Windows NUL is a device in every folder and under any extension: it is
// written straight through (a temporary name beside it would be NUL too,
// and could not be renamed), and an existing file is replaced whole.
TEST_F(Zmpack, OutputToTheNulDeviceAndOverAFile) {
  write_file("zmpack_test_doc.json", R"({"fields":[{"id":5,"kind":"bool","value":true}]})");
  result r = run("{zmpack} -o NUL zmpack_test_doc.json");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ("", r.err);
  write_file("zmpack_test_kept.bin", "old content");
  r = run("{zmpack} --output=zmpack_test_kept.bin zmpack_test_doc.json");
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(bytes_of_hex("4D32 05000001"), file_bytes("zmpack_test_kept.bin"));
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".zmpack-"))
        << entry.path();
}
#endif

TEST_F(Zmpack, ErrorsGoToStandardErrorWithTheirExitCodes) {
  // 4294967296 is 2 to the 32nd, one above the largest u32. The id is a proper u32 id, so the
  // value alone is at fault, and the path /fields/0/value counts fields from 0.
  write_file("zmpack_test_bad.json",
             R"({"fields":[{"id":134217730,"kind":"u32","value":4294967296}]})");
  // JSON cut off inside the array, so it fails in parsing, before any field is looked at.
  write_file("zmpack_test_doc.json", "{\"fields\": [");
  const struct {
    const char* what;
    const char* command;
    int status;
    const char* says;
  } cases[] = {
      {"value out of range, with its path", "{zmpack} zmpack_test_bad.json > zmpack_test_out.bin", 1,
       "zmpack: zmpack_test_bad.json: /fields/0/value: number out of range for u32"},
      {"from standard input", "{zmpack} < zmpack_test_bad.json > zmpack_test_out.bin", 1,
       "zmpack: standard input: /fields/0/value"},
      {"not JSON", "{zmpack} zmpack_test_doc.json > zmpack_test_out.bin", 1,
       "zmpack: zmpack_test_doc.json: not JSON: "},
      {"missing file", "{zmpack} zmpack_test_missing.json > zmpack_test_out.bin", 1,
       "cannot open zmpack_test_missing.json"},
      {"unknown option", "{zmpack} --binary > zmpack_test_out.bin", 2, "unknown option: --binary"},
      {"two inputs", "{zmpack} a.json b.json > zmpack_test_out.bin", 2, "one JSON file only"},
      {"-o without a file", "{zmpack} zmpack_test_bad.json -o", 2, "missing file name after -o"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const result r = run(c.command);
    EXPECT_EQ(c.status, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    // The shell creates or empties the file before zmpack starts, so any byte in it was written by
    // zmpack. The -o case has no redirection and sees the empty file left by the case before it.
    EXPECT_EQ("", file_bytes("zmpack_test_out.bin")) << "no output after an error";
  }
}

// Keys, values and file names from the input go into error messages
// terminal-safe (\x1b, as the dumps write them), and long ones are cut.
TEST_F(Zmpack, ErrorsShowTextsFromTheInputTerminalSafeAndCut) {
  const std::string digits(5000, '9');
  const struct {
    const char* what;
    std::string document;
    const char* says;
  } cases[] = {
      {"a key with an escape sequence", "{\"\\u001b[31mRED\":1}", "/\\x1b[31mRED: unknown key"},
      {"a key that sets the window title", "{\"\\u001b]0;owned\\u0007\":1}", "/\\x1b]0;owned\\x07:"},
      {"a key with a C1 control in UTF-8", "{\"\xc2\x9b" "31m\":1}", "/\\xc2\\x9b31m:"},
      {"a kind with an escape", R"({"fields":[{"id":1,"kind":"\u001b[2J","value":1}]})",
       "unknown kind \"\\\\u001b[2J\""},
      {"a raw escape in the text", "{\"\x1b[31m\":1}", "<U+001B>"},
      {"a 5000-digit number", "{\"fields\":[{\"id\":1,\"kind\":\"u32\",\"value\":" + digits + "}]}",
       "...(5"},
      {"a 5000-byte key", "{\"" + std::string(5000, 'k') + "\":1}", "kkk...:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("zmpack_test_bad.json", c.document);
    const result r = run("{zmpack} zmpack_test_bad.json > zmpack_test_out.bin");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    EXPECT_LT(r.err.size(), 1000u) << "cut";
    for (char ch : r.err) {
      const unsigned char byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << "raw byte " << int(byte);
    }
  }
#ifndef _WIN32
  // A file name with an escape sequence.
  const result r = run("{zmpack} \"$(printf 'no\\033[2Jsuch')\" > zmpack_test_out.bin");
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("cannot open no\\x1b[2Jsuch")) << r.err;
#endif
}

#ifndef _WIN32
// Output that cannot be written (a full device) fails with the reason, the
// message in either form and the texts of --help and --version alike.
TEST_F(Zmpack, AnOutputThatCannotBeWrittenFails) {
  write_file("zmpack_test_doc.json", R"({"fields":[{"id":5,"kind":"bool","value":true}]})");
  for (const char* options : {"", "--hex ", "--help ", "--version "}) {
    SCOPED_TRACE(options);
    const result r = run(std::string("{zmpack} ") + options + "zmpack_test_doc.json > /dev/full");
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("zmpack: cannot write the output")) << r.err;
  }
}
#endif

// A crowded table of more u32 ids than zmpack rebuilds an order for: the
// message is written all the same, equal to the one read, exit 0; a
// warning names the input where --keep-order asked for the document's
// order, and only there.
TEST_F(Zmpack, ATableItCannotRebuildIsWrittenEqualWithAWarningWhenAsked) {
  std::string flat = bytes_of_hex("4d32");
  unsigned int state = 99;
  for (unsigned int r = 0; r < 2000; ++r) {
    state = state * 1103515245u + 12345u;
    const unsigned int word = 0x09000000u | (11 * ((state >> 8) % 3000));
    for (int b = 0; b < 4; ++b) flat.push_back(static_cast<char>(word >> (8 * b)));
    flat.push_back(static_cast<char>(r));
  }
  write_file("zmpack_test_in.bin", flat);
  ASSERT_EQ(0, run("{zmdump} --json zmpack_test_in.bin > zmpack_test_doc.json").status);
  result r = run("{zmpack} --keep-order -o zmpack_test_out.bin zmpack_test_doc.json");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("zmpack: zmpack_test_doc.json: warning: ")) << r.err;
  EXPECT_TRUE(message_of(file_bytes("zmpack_test_out.bin")) == message_of(flat));
  r = run("{zmpack} -o zmpack_test_out.bin zmpack_test_doc.json");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.err) << "not asked for";
  EXPECT_TRUE(message_of(file_bytes("zmpack_test_out.bin")) == message_of(flat));

  // Hand-written documents in an order no table has: written, no word
  // unless asked. The writer's own order needs no rebuilding: no warning
  // even when asked.
  write_file("zmpack_test_doc.json",
             R"({"fields":[{"id":134219730,"kind":"u32","value":4},)"
             R"({"id":134219728,"kind":"u32","value":1}]})");
  EXPECT_EQ("", run("{zmpack} zmpack_test_doc.json > zmpack_test_out.bin").err);
  EXPECT_NE("", run("{zmpack} --keep-order zmpack_test_doc.json > zmpack_test_out.bin").err);
  write_file("zmpack_test_in.bin", bytes_of_hex(flat_examples::worked_example_hex));
  ASSERT_EQ(0, run("{zmdump} --json zmpack_test_in.bin > zmpack_test_doc.json").status);
  EXPECT_EQ("", run("{zmpack} --keep-order zmpack_test_doc.json > zmpack_test_out.bin").err);
}

// Every output ends its lines with LF alone, on Windows too: the help, the
// hex line and the errors.
TEST_F(Zmpack, LinesEndInLFAlone) {
  write_file("zmpack_test_doc.json", R"({"fields":[{"id":5,"kind":"bool","value":true}]})");
  write_file("zmpack_test_bad.json", R"({"fields":[{"id":5,"kind":"u32","value":1}]})");
  for (const char* options : {"--help", "--version", "--hex zmpack_test_doc.json", "zmpack_test_bad.json",
                              "--colour", "zmpack_test_missing.json"}) {
    SCOPED_TRACE(options);
    const result r = run(std::string("{zmpack} ") + options + " > zmpack_test_out.txt");
    const std::string out = file_bytes("zmpack_test_out.txt");
    EXPECT_NE("", out + r.err);
    EXPECT_EQ(std::string::npos, out.find('\r'));
    EXPECT_EQ(std::string::npos, r.err.find('\r'));
  }
}

TEST_F(Zmpack, HelpDescribesTheOptionsAndExitCodes) {
  const result r = run("{zmpack} --help > zmpack_test_out.bin");
  EXPECT_EQ(0, r.status);
  const std::string help = file_bytes("zmpack_test_out.bin");
  EXPECT_EQ(0u, help.find("usage: zmpack"));
  for (const char* part : {"--hex", "-o FILE", "--version", "Exit status", "zmdump --json"})
    EXPECT_NE(std::string::npos, help.find(part)) << part;
  EXPECT_EQ("", r.err);
}

// The version is the one the build states (CMake's project version), and
// asking for it reads no input.
TEST_F(Zmpack, VersionIsTheProjectVersion) {
  const result r = run("{zmpack} --version no-such-document.json > zmpack_test_out.txt");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("zmpack " ARLAN_TEST_VERSION "\n", file_bytes("zmpack_test_out.txt"));
  EXPECT_EQ("", r.err);
}

}  // namespace
