// zmdump as a program: its exact standard output for each input form and
// option, and its errors and exit codes. Runs the program from the working
// directory (the binary folder) through the system's command shell.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/message/flat_examples.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32
const char program[] = "zmdump.exe";
#else
const char program[] = "./zmdump";
#endif

const char out_file[] = "zmdump_test_out.txt";
const char err_file[] = "zmdump_test_err.txt";

struct result {
  int status;
  std::string out;
  std::string err;
};

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const char* name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

result run(const std::string& arguments) {
  const std::string command =
      std::string(program) + " " + arguments + " > " + out_file + " 2> " + err_file;
  int status = system(command.c_str());
#ifndef _WIN32
  status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return result{status, read_file(out_file), read_file(err_file)};
}

// The bytes of hexadecimal text, as file content.
std::string bytes_of_hex(const char* text) {
  const std::vector<unsigned char> bytes = flat_examples::hex(text);
  return std::string(bytes.begin(), bytes.end());
}

const char* const worked_hex = flat_examples::worked_example_hex;
const char* const worked_dump = flat_examples::worked_example_dump;

class Zmdump : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file("zmdump_test_worked.bin", bytes_of_hex(worked_hex));
    write_file("zmdump_test_worked.hex", "4D32 0500\n0001 02000009\t07 0700FF08\r\n0200FE00 01000021 03 616263"
                                         " 0200FF88 0200 0F000000 03000000\n");
    // A bool, then a u32 carrying the pass-through mark.
    write_file("zmdump_test_marked.bin", bytes_of_hex("4D32 05000001 0700000B 09"));
    write_file("zmdump_test_bare.bin", bytes_of_hex("05000001"));
    write_file("zmdump_test_empty.bin", "");
  }
  void TearDown() override {
    for (const char* f : {out_file, err_file, "zmdump_test_worked.bin", "zmdump_test_worked.hex",
                          "zmdump_test_marked.bin", "zmdump_test_bare.bin", "zmdump_test_empty.bin", "zmdump_test_bad.hex",
                          "zmdump_test_odd.hex"})
      remove(f);
  }
};

TEST_F(Zmdump, OutputIsExactlyTheDump) {
  const struct {
    const char* what;
    const char* arguments;
    std::string out;
  } cases[] = {
      {"binary file", "zmdump_test_worked.bin", worked_dump},
      {"hexadecimal text with blanks and line ends", "--hex zmdump_test_worked.hex", worked_dump},
      {"standard input", "< zmdump_test_worked.bin", worked_dump},
      {"standard input named -", "- < zmdump_test_worked.bin", worked_dump},
      {"prefix on every line", "--prefix ab zmdump_test_bare.bin --mode bare",
       "ab--- zm::message --------\nab bool [global(5)]=true\nab------------------------\n"},
      {"bare mode", "--mode bare zmdump_test_bare.bin",
       "--- zm::message --------\n bool [global(5)]=true\n------------------------\n"},
      {"the same bytes in normal mode decode to nothing", "zmdump_test_bare.bin",
       "--- zm::message --------\n------------------------\n"},
      {"normal mode decodes the marked record",
       "--mode normal zmdump_test_marked.bin",
       "--- zm::message --------\n bool [global(5)]=true\n u32 [global(7)]=9 0x9 \n"
       "------------------------\n"},
      {"pass-through mode keeps it undecoded", "--mode pass-through zmdump_test_marked.bin",
       "--- zm::message --------\n bool [global(5)]=true\n------------------------\n"},
      {"empty input: an empty message", "< zmdump_test_empty.bin",
       "--- zm::message --------\n------------------------\n"},
      {"two inputs, each after its name",
       "--mode bare zmdump_test_bare.bin zmdump_test_bare.bin",
       "==> zmdump_test_bare.bin <==\n--- zm::message --------\n bool [global(5)]=true\n"
       "------------------------\n==> zmdump_test_bare.bin <==\n--- zm::message --------\n"
       " bool [global(5)]=true\n------------------------\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const result r = run(c.arguments);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST_F(Zmdump, ErrorsGoToStandardErrorWithNonZeroStatus) {
  write_file("zmdump_test_bad.hex", "4D32 0G");
  write_file("zmdump_test_odd.hex", "4D32 0");
  const struct {
    const char* what;
    const char* arguments;
    int status;
    const char* message;  // part of what standard error says
  } cases[] = {
      {"missing file", "zmdump_test_missing.bin", 1, "cannot open zmdump_test_missing.bin"},
      {"malformed hex", "--hex zmdump_test_bad.hex", 1, "malformed hex at offset 6"},
      {"binary input read as hex", "--hex < zmdump_test_worked.bin", 1, "malformed hex at offset 0"},
      {"odd number of hex digits", "--hex zmdump_test_odd.hex", 1, "odd number of digits"},
      {"a folder is not a readable file", ".", 1, "zmdump: cannot"},
      {"unknown mode", "--mode fast zmdump_test_worked.bin", 2, "unknown mode: fast"},
      {"option without its value", "zmdump_test_worked.bin --prefix", 2, "missing value after"},
      {"unknown option", "--verbose zmdump_test_worked.bin", 2, "unknown option: --verbose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const result r = run(c.arguments);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
  }
}

TEST_F(Zmdump, AFailedInputDoesNotStopTheOthers) {
  const result r = run("--mode bare zmdump_test_missing.bin zmdump_test_bare.bin");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("==> zmdump_test_bare.bin <==\n--- zm::message --------\n bool [global(5)]=true\n"
            "------------------------\n",
            r.out);
  EXPECT_NE(std::string::npos, r.err.find("cannot open zmdump_test_missing.bin"));
}

TEST_F(Zmdump, HelpDescribesTheOptions) {
  const result r = run("--help");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(0u, r.out.find("usage: zmdump"));
  for (const char* option : {"--hex", "--mode", "--prefix", "pass-through", "bare"})
    EXPECT_NE(std::string::npos, r.out.find(option)) << option;
  EXPECT_EQ("", r.err);
}

// The version is the one the build states (CMake's project version).
TEST_F(Zmdump, VersionIsTheProjectVersion) {
  const result r = run("--version");
  EXPECT_EQ(0, r.status);
  // Standard output is in text mode on Windows: the line may end in CR LF.
  std::string line = r.out;
  line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
  EXPECT_EQ("zmdump " ARLAN_TEST_VERSION "\n", line);
  EXPECT_EQ("", r.err);
}

}  // namespace
