// zmdump as a program: its exact standard output for each input form and
// option, and its errors and exit codes. Runs the program from the working
// directory (the binary folder) through the system's command shell.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/message/flat_examples.h"
#include "tests/support/program_runner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
// The program as the tests that start it without a shell name it.
const char program[] = "./zmdump";
#endif


typedef arlan_test::program_result result;
using arlan_test::write_file;
using flat_examples::bytes_of_hex;

// Runs zmdump with the arguments (redirections included) through the shell.
result run(const std::string& arguments) {
  return arlan_test::run_shell("{zmdump} " + arguments, {"zmdump"});
}

// Runs zmdump and expects it to succeed with exactly `out` on standard
// output and nothing on standard error.
void expect_dump(const std::string& arguments, const std::string& out) {
  const result r = run(arguments);
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(out, r.out);
  // A warning is a failure too: standard error must be empty even when the status and the output
  // are right.
  EXPECT_EQ("", r.err);
}

// A run of zmdump and the exact standard output it gives.
struct dump_case {
  const char* what;
  const char* arguments;
  // A std::string rather than a pointer because some expected outputs are built at run time, such
  // as worked_json followed by a second line.
  std::string out;
};

// The checks inside are non-fatal, so a wrong case does not hide the ones after it; the trace
// tells which case failed.
void expect_dumps(const std::vector<dump_case>& cases) {
  for (const dump_case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_dump(c.arguments, c.out);
  }
}

// Runs zmdump and expects it to fail with the status, nothing on standard
// output, and standard error saying `says` among other things.
void expect_failure(const std::string& arguments, int status, const char* says) {
  const result r = run(arguments);
  EXPECT_EQ(status, r.status);
  EXPECT_EQ("", r.out);
  // Matches a fragment, so the wording around it may change freely; on a mismatch the whole of
  // standard error is printed.
  EXPECT_NE(std::string::npos, r.err.find(says)) << r.err;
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
    write_file("zmdump_test_signature.bin", "M2");
    // A string field whose text would drive a terminal and forge a line,
    // and a string array with a backslash and a byte above 0x7E.
    write_file("zmdump_test_control.bin",
               bytes_of_hex("4D32 01000021 0F 1B5B324A 0D0A 2062 6F6F6C205B785D" "0200FFA0 0100 0200 5CE9"));
  }
  void TearDown() override {
    for (const char* f : {"zmdump_test_worked.bin", "zmdump_test_worked.hex",
                          "zmdump_test_marked.bin", "zmdump_test_bare.bin", "zmdump_test_empty.bin", "zmdump_test_bad.hex",
                          "zmdump_test_odd.hex", "zmdump_test_control.bin",
                          "zmdump_test_signature.bin", "zmdump_test_case.bin"})
      remove(f);
  }
};

TEST_F(Zmdump, OutputIsExactlyTheDump) {
  expect_dumps({
      {"binary file", "zmdump_test_worked.bin", worked_dump},
      {"hexadecimal text with blanks and line ends", "--hex zmdump_test_worked.hex", worked_dump},
      {"standard input", "< zmdump_test_worked.bin", worked_dump},
      {"standard input named -", "- < zmdump_test_worked.bin", worked_dump},
      {"prefix on every line", "--prefix ab zmdump_test_bare.bin --mode bare",
       "ab--- zm::message --------\nab bool [global(5)]=true\nab------------------------\n"},
      {"bare mode", "--mode bare zmdump_test_bare.bin",
       "--- zm::message --------\n bool [global(5)]=true\n------------------------\n"},
      {"normal mode decodes the marked record",
       "--mode normal zmdump_test_marked.bin",
       "--- zm::message --------\n bool [global(5)]=true\n u32 [global(7)]=9 0x9 \n"
       "------------------------\n"},
      {"pass-through mode keeps it undecoded", "--mode pass-through zmdump_test_marked.bin",
       "--- zm::message --------\n bool [global(5)]=true\n------------------------\n"},
      {"the signature alone: an empty message", "zmdump_test_signature.bin",
       "--- zm::message --------\n------------------------\n"},
      {"options also take --option=value", "--mode=bare --prefix=ab zmdump_test_bare.bin",
       "ab--- zm::message --------\nab bool [global(5)]=true\nab------------------------\n"},
      {"two inputs, each after its name",
       "--mode bare zmdump_test_bare.bin zmdump_test_bare.bin",
       "==> zmdump_test_bare.bin <==\n--- zm::message --------\n bool [global(5)]=true\n"
       "------------------------\n==> zmdump_test_bare.bin <==\n--- zm::message --------\n"
       " bool [global(5)]=true\n------------------------\n"},
  });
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
      {"unknown mode", "--mode fast zmdump_test_worked.bin", 2, "unknown mode (expected normal, pass-through or bare): fast"},
      {"option without its value", "zmdump_test_worked.bin --prefix", 2, "missing value after"},
      {"unknown option", "--verbose zmdump_test_worked.bin", 2, "unknown option: --verbose"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_failure(c.arguments, c.status, c.message);
  }
}

// The status stays 1 although the second input is dumped in full. The header shows that two inputs
// were named, and the one that cannot be opened gets no header on standard output.
TEST_F(Zmdump, AFailedInputDoesNotStopTheOthers) {
  const result r = run("--mode bare zmdump_test_missing.bin zmdump_test_bare.bin");
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("==> zmdump_test_bare.bin <==\n--- zm::message --------\n bool [global(5)]=true\n"
            "------------------------\n",
            r.out);
  EXPECT_NE(std::string::npos, r.err.find("cannot open zmdump_test_missing.bin"));
}

// Inputs that are no message are errors (except in bare mode); a decode
// that stopped early or met damage still gives the dump of what was
// decoded, with where and why on standard error and exit status 3.
TEST_F(Zmdump, SaysWhenAnInputIsNoMessageOrWasNotReadWhole) {
  const std::string empty_dump = "--- zm::message --------\n------------------------\n";
  const std::string worked = bytes_of_hex(worked_hex);
  const struct {
    const char* what;
    std::string input;
    const char* options;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"an empty file", "", "", 1, "",
       "zmdump: zmdump_test_case.bin: no message: it is empty (--mode bare reads records without "
       "the signature)\n"},
      {"an empty file in bare mode: no records", "", "--mode bare ", 0, empty_dump, ""},
      {"text", "interface wlan1\n", "", 1, "",
       "zmdump: zmdump_test_case.bin: no message: it starts with the bytes 69 6E, neither the "
       "signature 4D 32 nor an entry count (00 00 to FF 00) of the older counted form (--mode "
       "bare reads records without the signature)\n"},
      {"no message as JSON either", "\x01\x01", "--json ", 1, "", "zmdump: zmdump_test_case.bin: no message: "},
      {"the worked example cut after 10 bytes", worked.substr(0, 10), "", 3,
       "--- zm::message --------\n bool [global(5)]=true\n------------------------\n",
       "zmdump: zmdump_test_case.bin: decoding stopped at offset 6 of 10: a u32 record runs past "
       "the end\n"},
      {"bytes left over", worked + "ab", "--json ", 3, "",
       "zmdump: zmdump_test_case.bin: decoding stopped at offset 41 of 43: 2 bytes after the last "
       "record, too few for a record\n"},
      {"a string longer than the bytes left", bytes_of_hex("4D32 01000021 0A 05000001"), "", 3,
       "--- zm::message --------\n bool [global(5)]=true\n string [global(1)]=\n"
       "------------------------\n",
       "zmdump: zmdump_test_case.bin: damage at offset 2 of 11: a string record runs past the end "
       "(it announces 10 bytes, 4 are left; the reader read them as further records)\n"},
      {"bare records read in normal mode: the older form's count", bytes_of_hex("05000001"), "", 3,
       empty_dump,
       "zmdump: zmdump_test_case.bin: decoding stopped at offset 2 of 4: the header of entry 1 of "
       "5 runs past the end\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("zmdump_test_case.bin", c.input);
    const result r = run(std::string(c.options) + "zmdump_test_case.bin");
    EXPECT_EQ(c.status, r.status);
    if (std::string(c.options) != "--json ") {
      EXPECT_EQ(c.out, r.out);
    }
    if (c.status == 1) {
      EXPECT_EQ("", r.out);
    }
    EXPECT_EQ(0u, r.err.find(c.err)) << r.err;
  }
  // Of several inputs, one that failed outweighs one with a report.
  write_file("zmdump_test_case.bin", worked.substr(0, 10));
  EXPECT_EQ(1, run("zmdump_test_case.bin zmdump_test_missing.bin").status);
  EXPECT_EQ(3, run("zmdump_test_worked.bin zmdump_test_case.bin").status);
}

#ifndef _WIN32
// File names and option values from the command line go into error
// messages terminal-safe and cut.
TEST_F(Zmdump, ErrorsShowNamesAndValuesTerminalSafe) {
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"\"$(printf 'no\\033]0;owned\\007such')\"", "cannot open no\\x1b]0;owned\\x07such"},
      {"--mode \"$(printf 'fast\\033[2J')\"", "unknown mode (expected normal, pass-through or bare): fast\\x1b[2J"},
      {"\"$(printf -- '--bad\\033[2J')\"", "unknown option: --bad\\x1b[2J"},
      {"--mode \"$(head -c 3000 /dev/zero | tr '\\0' x)\"", "xxx...(3000 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const result r = run(c.arguments);
    EXPECT_NE(0, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
    EXPECT_LT(r.err.size(), 400u);
    for (char ch : r.err) {
      const unsigned char byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << "raw byte " << int(byte);
    }
  }
}
#endif

// An input is read in pieces and refused past the bound, at once, rather
// than read to its end (an endless one would take all the memory).
TEST_F(Zmdump, AnInputLargerThanTheBoundIsRefused) {
  const struct {
    const char* arguments;
    int status;
    const char* says;
  } cases[] = {
      {"--max-input 40 zmdump_test_worked.bin", 1,
       "zmdump: zmdump_test_worked.bin: input larger than 40 bytes; --max-input raises the limit"},
      {"--max-input=41 zmdump_test_worked.bin", 0, ""},
      {"--hex --max-input 1K zmdump_test_worked.hex", 0, ""},
      {"--max-input 0 zmdump_test_worked.bin", 2, "--max-input takes a number of bytes"},
      {"--max-input 4G zmdump_test_worked.bin", 2, "--max-input takes a number of bytes"},
#ifndef _WIN32
      {"/dev/zero", 1,
       "zmdump: /dev/zero: input larger than 64 MiB (67108864 bytes); --max-input raises the limit"},
      {"--hex - < /dev/zero", 1, "zmdump: standard input: input larger than 64 MiB"},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const result r = run(c.arguments);
    EXPECT_EQ(c.status, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
  }
}

// What the control file holds, unescaped. Its string is 15 bytes long (0F): ESC [2J, CR LF, then "
// bool [x]", which looks like a dump line of its own.
const char control_raw[] =
    "--- zm::message --------\n"
    " string [global(1)]=\x1b[2J\r\n bool [x]\n"
    " string[] [SYS_FROM]=\\\xe9, \n"
    "------------------------\n";
// The same dump with the text's bytes written as \x and two hex digits, and the backslash doubled.
// The CR LF of the text no longer breaks the line, while the line ends of the dump itself stay as
// they are.
const char control_escaped[] =
    "--- zm::message --------\n"
    " string [global(1)]=\\x1b[2J\\x0d\\x0a bool [x]\n"
    " string[] [SYS_FROM]=\\\\\\xe9, \n"
    "------------------------\n";

TEST_F(Zmdump, TextsAreRawToAFileAndEscapedOnRequest) {
  expect_dumps({
      {"to a file: the dump byte for byte", "zmdump_test_control.bin", control_raw},
      {"--raw: the same", "--raw zmdump_test_control.bin", control_raw},
      {"--escape: control bytes, bytes above 0x7E and backslashes escaped",
       "--escape zmdump_test_control.bin", control_escaped},
      {"--escape changes nothing else", "--escape zmdump_test_worked.bin", worked_dump},
  });
}

#ifndef _WIN32
// With a terminal as standard output the dump is escaped, as ls escapes
// names; the terminal turns each LF into CR LF, so CRs are dropped here.
TEST_F(Zmdump, ATerminalGetsTheEscapedForm) {
  const struct {
    const char* option;
    const char* out;
  } cases[] = {{nullptr, control_escaped}, {"--raw", control_raw}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "no option");
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(0, grantpt(master));
    ASSERT_EQ(0, unlockpt(master));
    const std::string terminal = ptsname(master);
    pid_t child = fork();
    if (child == 0) {
      int slave = open(terminal.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      dup2(slave, 1);
      if (c.option)
        execl(program, program, c.option, "zmdump_test_control.bin", static_cast<char*>(nullptr));
      else
        execl(program, program, "zmdump_test_control.bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string shown;
    int flags = fcntl(master, F_GETFL);
    fcntl(master, F_SETFL, flags | O_NONBLOCK);
    char chunk[4096];
    for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0;) shown.append(chunk, n);
    close(master);
    std::string lines;
    for (size_t i = 0; i < shown.size(); ++i)
      if (!(shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n')) lines += shown[i];
    EXPECT_EQ(c.out, lines);
  }
}

// A dump that cannot be written (a full device) fails in every form, with
// the reason, rather than exiting 0 with nothing written; so do the texts
// of --help and --version.
TEST_F(Zmdump, AnOutputThatCannotBeWrittenFails) {
  for (const char* form : {"", "--escape ", "--json ", "--mode bare ", "--help ", "--version "}) {
    SCOPED_TRACE(form);
    const result r = arlan_test::run_shell(
        std::string("{zmdump} ") + form + "zmdump_test_worked.bin > /dev/full", {"zmdump"}, false);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("zmdump: cannot write the output")) << r.err;
  }
}
#endif

TEST_F(Zmdump, JsonGivesOneDocumentALine) {
  const std::string worked_json =
      R"({"fields":[{"id":5,"kind":"bool","value":true},)"
      R"({"id":134217730,"kind":"u32","value":7},)"
      R"({"id":150929415,"name":"SYS_CMD","kind":"u32","value":16646146,"value_name":"CMD_GETOBJ"},)"
      R"({"id":536870913,"kind":"string","value":"abc"},)"
      R"({"id":2298413058,"name":"SYS_FROM","kind":"u32[]","value":[15,3],"handler":"ID_xxx"}]})"
      "\n";
  expect_dumps({
      {"one input", "--json zmdump_test_worked.bin", worked_json},
      {"hex input", "--json --hex zmdump_test_worked.hex", worked_json},
      {"several inputs, no headers", "--json zmdump_test_worked.bin - < zmdump_test_signature.bin",
       worked_json + "{\"fields\":[]}\n"},
      {"texts escaped inside the JSON string", "--json zmdump_test_control.bin",
       R"({"fields":[{"id":536870913,"kind":"string","value":"\\x1b[2J\\x0d\\x0a bool [x]"},)"
       R"({"id":2701066242,"name":"SYS_FROM","kind":"string[]","value":["\\\\\\xe9"]}]})"
       "\n"},
  });
  for (const char* clash : {"--json --prefix x zmdump_test_worked.bin",
                            "--json --raw zmdump_test_worked.bin",
                            "--escape --raw zmdump_test_worked.bin"}) {
    SCOPED_TRACE(clash);
    expect_failure(clash, 2, "zmdump: ");
  }
}

// Every output ends its lines with LF alone, on Windows too: the help, the
// errors and the dumps alike.
TEST_F(Zmdump, LinesEndInLFAlone) {
  for (const char* arguments : {"--help", "--version", "zmdump_test_worked.bin", "--json zmdump_test_worked.bin",
                                "--mode fast", "zmdump_test_missing.bin", "zmdump_test_empty.bin"}) {
    SCOPED_TRACE(arguments);
    const result r = run(arguments);
    EXPECT_NE("", r.out + r.err);
    EXPECT_EQ(std::string::npos, r.out.find('\r'));
    EXPECT_EQ(std::string::npos, r.err.find('\r'));
  }
}

TEST_F(Zmdump, HelpDescribesTheOptions) {
  const result r = run("--help");
  EXPECT_EQ(0, r.status);
  // Position 0: the usage line must come first, on standard output and not on standard error.
  EXPECT_EQ(0u, r.out.find("usage: zmdump"));
  for (const char* option :
       {"--hex", "--mode", "--prefix", "pass-through", "bare", "--json", "--raw", "--escape"})
    EXPECT_NE(std::string::npos, r.out.find(option)) << option;
  EXPECT_EQ("", r.err);
}

// The version is the one the build states (CMake's project version).
TEST_F(Zmdump, VersionIsTheProjectVersion) {
  const result r = run("--version");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("zmdump " ARLAN_TEST_VERSION "\n", r.out);
  EXPECT_EQ("", r.err);
}

}  // namespace
