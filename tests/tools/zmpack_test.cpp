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
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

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
                             "zmpack_test_kept.bin"};

class Zmpack : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* f : files) remove(f);
  }
};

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
    result r = run("{zmdump} --json" + mode + " zmpack_test_in.bin > zmpack_test_doc.json");
    ASSERT_EQ(0, r.status) << r.err;
    r = run("{zmdump} --json" + mode + " zmpack_test_in.bin | {zmpack} > zmpack_test_out.bin");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    const std::string packed = file_bytes("zmpack_test_out.bin");
    ASSERT_EQ(0, packed.compare(0, 2, "M2")) << "flat signature first";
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

TEST_F(Zmpack, ErrorsGoToStandardErrorWithTheirExitCodes) {
  write_file("zmpack_test_bad.json",
             R"({"fields":[{"id":134217730,"kind":"u32","value":4294967296}]})");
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
    EXPECT_EQ("", file_bytes("zmpack_test_out.bin")) << "no output after an error";
  }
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
// message is written all the same, equal to the one read, with a warning
// on standard error and exit 0; the warning names the input.
TEST_F(Zmpack, ATableItCannotRebuildIsWrittenEqualWithAWarning) {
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
  const result r = run("{zmpack} -o zmpack_test_out.bin zmpack_test_doc.json");
  EXPECT_EQ(0, r.status);
  EXPECT_NE(std::string::npos, r.err.find("zmpack: zmpack_test_doc.json: warning: ")) << r.err;
  EXPECT_TRUE(message_of(file_bytes("zmpack_test_out.bin")) == message_of(flat));

  // The writer's own order needs no rebuilding: no warning.
  write_file("zmpack_test_in.bin", bytes_of_hex(flat_examples::worked_example_hex));
  ASSERT_EQ(0, run("{zmdump} --json zmpack_test_in.bin > zmpack_test_doc.json").status);
  EXPECT_EQ("", run("{zmpack} zmpack_test_doc.json > zmpack_test_out.bin").err);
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
  // Standard output is in text mode on Windows: the line may end in CR LF.
  EXPECT_EQ("zmpack " ARLAN_TEST_VERSION "\n", arlan_test::without_cr(file_bytes("zmpack_test_out.txt")));
  EXPECT_EQ("", r.err);
}

}  // namespace
