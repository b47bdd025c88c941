// arlan-host run as a user runs it: the window of the built-in example, a
// router message from a file through the object and back out with edits,
// and the errors with their exit codes.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "message/message.h"
#include "platform/loader.h"
#include "support/ostream.h"
#include "tests/support/arlan_members.h"
#include "tests/support/program_runner.h"
#include "tools/common/string_buffer.h"


namespace {

using arlan_test::set_arlan_members;
using arlan_test::without_cr;

struct run_result {
  int code;
  std::string out;
  std::string err;
};

std::string beside(const char* file) { return arlan_test::path_beside(file); }

// Runs arlan-host from beside this test with the arguments.
run_result run_host(const std::vector<std::string>& args) {
  const arlan_test::program_result r = arlan_test::run_program("arlan-host", args);
  return run_result{r.status, without_cr(r.out), without_cr(r.err)};
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  std::vector<std::string> all = lines(text);
  return std::find(all.begin(), all.end(), line) != all.end();
}

// The dump's field lines, sorted: list and table order are the message's
// own business.
std::vector<std::string> field_lines(const std::vector<std::string>& dump) {
  std::vector<std::string> fields;
  for (const std::string& l : dump) {
    if (l.compare(0, 3, "---") != 0) fields.push_back(l);
  }
  std::sort(fields.begin(), fields.end());
  return fields;
}

TEST(ArlanHost, ShowsTheWindowOfTheBuiltInExample) {
  run_result r = run_host({});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const char* expected[] = {
      "Window: ArlanInterface \"wlan1\"",
      "[General]",
      "  MAC Address   00:40:96:A1:B2:C3",
      "  ARP           enabled",
      "[Radio]",
      "  Frequency     2442 MHz",
      "  Bitrate       2 Mbps",
      "  TMA Mode      yes",
      "  Card Name     Arlan 655",
      "  SID           1A2B  (hex)",
      "[Status]",
      "  Registered    yes",
      "  Access Point  00:40:96:10:20:30",
      "  Backbone      00:40:96:40:50:60",
      "[Traffic]",
  };
  std::vector<std::string> shown = lines(r.out);
  auto at = std::find(shown.begin(), shown.end(), expected[0]);
  ASSERT_NE(at, shown.end()) << r.out;
  for (const char* line : expected) {
    ASSERT_NE(at, shown.end()) << "missing: " << line;
    EXPECT_EQ(*at, line);
    ++at;
  }
  EXPECT_TRUE(has_line(r.out, "Icon: 16 x 16 pixels, 16 colours (resource 300, image 1, 296 bytes)"))
      << r.out;
  EXPECT_EQ(r.out.find("Message sent back"), std::string::npos) << "no edit, no reply";
}

// Every output ends its lines with LF alone, on Windows too: the help, the
// window, the reply's dump and the errors.
TEST(ArlanHost, LinesEndInLFAlone) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
        std::vector<std::string>{"--set", "SID=1"}, std::vector<std::string>{"--set", "SID=X"},
        std::vector<std::string>{"--colour"}}) {
    SCOPED_TRACE(args[0]);
    const arlan_test::program_result r = arlan_test::run_program("arlan-host", args);
    EXPECT_NE("", r.out + r.err);
    EXPECT_EQ(std::string::npos, r.out.find('\r'));
    EXPECT_EQ(std::string::npos, r.err.find('\r'));
  }
}

TEST(ArlanHost, HelpNamesTheOptions) {
  run_result r = run_host({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.compare(0, 17, "Usage: arlan-host"), 0) << r.out;
  for (const char* option : {"--plugin", "--set", "MESSAGE_FILE"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The version is the one the build states (CMake's project version), and
// asking for it loads no plug-in.
TEST(ArlanHost, VersionIsTheProjectVersion) {
  run_result r = run_host({"--version", "--plugin", "no-such-module"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "arlan-host " ARLAN_TEST_VERSION "\n");
}

TEST(ArlanHost, MessageFromAFileGoesThroughTheObjectAndBackWithEdits) {
  zm::message in;
  in.set(zm::string_id(1), string("wlan7"));
  const unsigned char mac[] = {0x00, 0x40, 0x96, 0x77, 0x88, 0x99};
  in.set(zm::raw_id(1001), vector<unsigned char>(mac, mac + 6));
  set_arlan_members(in, {1u, 5u, 2u, false, "Card", 0x10u});
  in.set(zm::bool_id(2012), false);
  vector<unsigned char> flat;
  in.flatten(flat);
  std::string file = beside("arlan_host_test_message.bin");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(flat.first), flat.size());
  }

  run_result r = run_host({file, "--set", "Frequency=2412 MHz", "--set", "SID=0xC0DE", "--set",
                           "Card Name=Lab card", "--set", "TMA Mode=on"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "  MAC Address   00:40:96:77:88:99")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  ARP           disabled"));
  EXPECT_TRUE(has_line(r.out, "  Bitrate       500 kbps"));
  EXPECT_TRUE(has_line(r.out, "  Frequency     2412 MHz")) << "edited";
  EXPECT_TRUE(has_line(r.out, "  SID           C0DE  (hex)"));
  EXPECT_TRUE(has_line(r.out, "  Registered    no"));
  EXPECT_TRUE(has_line(r.out, "  Access Point  ")) << "not reported";

  // The reply: every writable member, the edits in, the read-only MAC out.
  std::vector<std::string> shown = lines(r.out);
  auto head = std::find(shown.begin(), shown.end(), "Message sent back to the router:");
  ASSERT_NE(head, shown.end()) << r.out;
  std::vector<std::string> reply(head + 1, shown.end());
  zm::message expected;
  expected.set(zm::string_id(1), string("wlan7"));
  expected.set(zm::bool_id(0xFE000A), false);
  set_arlan_members(expected, {1u, 1u, 2u, true, "Lab card", 0xC0DEu});
  string_buffer dump;
  ostream to(&dump);
  expected.dump(to, string(""));
  std::vector<std::string> wanted = lines(dump.text);
  ASSERT_EQ(reply.size(), wanted.size()) << r.out;
  EXPECT_EQ(reply.front(), wanted.front());
  EXPECT_EQ(reply.back(), wanted.back());
  EXPECT_EQ(field_lines(reply), field_lines(wanted));
  remove(file.c_str());
}

TEST(ArlanHost, TextsFromTheRouterShowAsEscapesNeverRaw) {
  // A card name that would clear the screen, colour it and forge a row, and
  // an interface name that would set the terminal's title.
  const std::string card = "Evil\x1b[2J\x1b[31m\r\n  SID           FAKE\xff";
  zm::message in;
  in.set(zm::string_id(1), string("wlan\x1b]0;owned\x07"));
  in.set(zm::string_id(2001), string(card.data(), static_cast<unsigned int>(card.size())));
  vector<unsigned char> flat;
  in.flatten(flat);
  std::string file = beside("arlan_host_test_escapes.bin");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(flat.first), flat.size());
  }
  run_result r = run_host({file, "--set", "TMA Mode=on"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string shown_card = "Evil\\x1b[2J\\x1b[31m\\x0d\\x0a  SID           FAKE\\xff";
  EXPECT_TRUE(has_line(r.out, "Window: ArlanInterface \"wlan\\x1b]0;owned\\x07\"")) << r.out;
  EXPECT_TRUE(has_line(r.out, "  Card Name     " + shown_card)) << r.out;
  EXPECT_TRUE(has_line(r.out, " string [global(2001)]=" + shown_card)) << "the reply too";
  EXPECT_FALSE(has_line(r.out, "  SID           FAKE")) << "no forged row";
  for (char c : r.out) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << "raw byte " << int(byte);
  }
  remove(file.c_str());
}

TEST(ArlanHost, ErrorsGoToStandardErrorWithAnExitCode) {
  struct error_case {
    std::vector<std::string> args;
    int code;
    const char* says;
  };
  // A folder, an empty file and a text file: none of them holds a message.
  std::string folder = beside("");
  folder.pop_back();  // without its trailing separator
  std::string empty = beside("arlan_host_test_empty.bin");
  std::string text = beside("arlan_host_test_text.bin");
  std::ofstream(empty, std::ios::binary).flush();
  std::ofstream(text, std::ios::binary) << "interface wlan1\n";
  const error_case cases[] = {
      {{"--plugin", "no-such-plugin.module"}, 1, "cannot load"},
      {{"no-such-message-file"}, 1, "cannot read no-such-message-file"},
      {{folder}, 1, "cannot read"},
      {{empty}, 1, "arlan_host_test_empty.bin: no message: it is empty"},
      {{text}, 1, "arlan_host_test_text.bin: no message: it starts with the bytes 69 6E"},
      {{"--set", "Speed=1"}, 1, "\"Speed\" to \"1\": unknown label"},
      {{"--set", "SID=100000000"}, 1, "out of range"},
      {{"--set", "MAC Address=00:01"}, 1, "read-only"},
      {{"--set", "Registered=yes"}, 1, "read-only"},
      {{"--set", "Bitrate=9 Mbps"}, 1, "bad value"},
      {{"--set", "SID=1", "--set", "TMA Mode=perhaps"}, 1, "bad value"},
      {{"--set", "no-equals-sign"}, 2, "LABEL=VALUE"},
      {{"--set"}, 2, "needs a value"},
      {{"--plugin"}, 2, "--plugin needs a value"},
      {{"--max-input=0"}, 2, "--max-input takes a number of bytes"},
      {{"--colour"}, 2, "unknown option --colour"},
      {{"one", "two"}, 2, "one message file only"},
  };
  for (const error_case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    run_result r = run_host(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("[General]"), std::string::npos) << "no window after an error";
  }
  remove(empty.c_str());
  remove(text.c_str());
}

// A refused edit says what the row would take: the texts of an
// enumeration, the words of a flag, the range and form of a number, the
// length of a text. An empty value is no entry of an enumeration, and a text
// longer than a message value holds is refused. Labels and values are
// echoed terminal-safe and cut.
TEST(ArlanHost, RefusedEditsSayWhatWouldBeAccepted) {
  const std::string long_name(70000, 'a');
  const struct {
    std::string edit;
    std::string says;  // the whole of standard error
  } cases[] = {
      {"Frequency=", "cannot set \"Frequency\" to \"\": bad value; expected one of: 2412 MHz, "
                     "2427 MHz, 2442 MHz, 2457 MHz, 2465 MHz"},
      {"Bitrate=9 Mbps", "cannot set \"Bitrate\" to \"9 Mbps\": bad value; expected one of: "
                         "354 kbps, 500 kbps, 1 Mbps, 2 Mbps"},
      {"ARP=on", "cannot set \"ARP\" to \"on\": bad value; expected one of: enabled, disabled, "
                 "proxy-arp, reply-only"},
      {"SID=XYZ", "cannot set \"SID\" to \"XYZ\": bad value; expected a hexadecimal number (0x "
                  "allowed) from 0 to FFFFFFFF"},
      {"SID=100000000", "cannot set \"SID\" to \"100000000\": out of range; expected a "
                        "hexadecimal number (0x allowed) from 0 to FFFFFFFF"},
      {"SID=", "cannot set \"SID\" to \"\": bad value; expected a hexadecimal number"},
      {"TMA Mode=perhaps", "cannot set \"TMA Mode\" to \"perhaps\": bad value; expected yes, no, "
                           "true, false, on, off, 1 or 0"},
#ifndef _WIN32
      // (A Windows command line holds at most 32767 characters.)
      {"Card Name=" + long_name, "cannot set \"Card Name\" to \"" + std::string(80, 'a') +
                                     "...(70000 bytes)\": out of range; expected a text of at "
                                     "most 65535 bytes"},
#endif
      {"Speed=1", "cannot set \"Speed\" to \"1\": unknown label; the labels that take edits are: "
                  "ARP, Frequency, Bitrate, TMA Mode, Card Name, SID"},
      {"Registered=no", "cannot set \"Registered\" to \"no\": read-only\n"},
      {"\x1b[2JSID=\x1b]0;x\x07", "cannot set \"\\x1b[2JSID\" to \"\\x1b]0;x\\x07\": unknown label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit.substr(0, 40));
    run_result r = run_host({"--set", c.edit});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.find("arlan-host: " + c.says), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
#ifndef _WIN32
  // The longest text a message value holds is taken.
  run_result r = run_host({"--set=Card Name=" + std::string(65535, 'b')});
  EXPECT_EQ(r.code, 0) << r.err.substr(0, 200);
#endif
}

// The message from standard input, options in the --option=value form, a
// message file cut short (shown as decoded, with where and why, exit 3), and
// an input too large for the bound.
TEST(ArlanHost, ReadsStandardInputAndSaysWhatTheReaderMadeOfTheFile) {
  zm::message in;
  in.set(zm::string_id(1), string("wlan9"));
  set_arlan_members(in, {2u, 2u, 3u, true, "Card", 0x21u});
  vector<unsigned char> flat;
  in.flatten(flat);
  const std::string whole(reinterpret_cast<const char*>(flat.first), flat.size());
  const std::string file = beside("arlan_host_test_stdin.bin");
  const std::string cut = beside("arlan_host_test_cut.bin");
  arlan_test::write_file(file, whole);
  arlan_test::write_file(cut, whole + "xy");

  arlan_test::program_result r =
      arlan_test::run_program("arlan-host", {"-", "--set=SID=0xC0DE"}, file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(has_line(without_cr(r.out), "Arlan interface from standard input (kind code 2)")) << r.out;
  EXPECT_TRUE(has_line(without_cr(r.out), "Window: ArlanInterface \"wlan9\""));
  EXPECT_TRUE(has_line(without_cr(r.out), "  SID           C0DE  (hex)"));

  r = arlan_test::run_program("arlan-host", {cut});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(has_line(without_cr(r.out), "Window: ArlanInterface \"wlan9\"")) << "shown as decoded";
  EXPECT_NE(r.err.find("arlan_host_test_cut.bin: decoding stopped at offset " +
                       std::to_string(whole.size()) + " of " + std::to_string(whole.size() + 2) +
                       ": 2 bytes after the last record, too few for a record"),
            std::string::npos)
      << r.err;

  r = arlan_test::run_program("arlan-host", {"--max-input", std::to_string(whole.size() - 1), file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("input larger than " + std::to_string(whole.size() - 1) + " bytes"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
#ifndef _WIN32
  r = arlan_test::run_program("arlan-host", {"-"}, "/dev/zero");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("standard input: input larger than 64 MiB"), std::string::npos) << r.err;
#endif
  remove(file.c_str());
  remove(cut.c_str());
}

#ifdef _WIN32
// The DLLs that a program's import table names, lower case.
std::vector<std::string> imported_dlls(const std::string& program) {
  std::vector<std::string> names;
  HMODULE image = LoadLibraryExA(program.c_str(), 0, DONT_RESOLVE_DLL_REFERENCES);
  if (!image) {
    ADD_FAILURE() << "cannot map " << program;
    return names;
  }
  const unsigned char* base = reinterpret_cast<const unsigned char*>(image);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress) {
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name; ++d) {
      std::string name = reinterpret_cast<const char*>(base + d->Name);
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(tolower(c)); });
      names.push_back(name);
    }
  }
  FreeLibrary(image);
  return names;
}

// The text mode needs no window libraries: a program that imports user32
// makes Wine start its desktop process, and with it the errors of the runs
// above often went missing from their file. --gui loads them itself.
TEST(ArlanHost, TheTextModeLoadsNoWindowLibrary) {
  std::vector<std::string> dlls = imported_dlls(beside("arlan-host.exe"));
  EXPECT_NE(std::find(dlls.begin(), dlls.end(), "corvane.dll"), dlls.end())
      << "the import table was not read";
  for (const char* window_library : {"user32.dll", "gdi32.dll", "comctl32.dll"}) {
    EXPECT_EQ(std::find(dlls.begin(), dlls.end(), window_library), dlls.end()) << window_library;
  }
}
#else
// A path as one word of a shell command line, whatever folder the build is in.
std::string shell_word(const std::string& path) {
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The window needs the Windows build; the native one says so and shows and
// applies nothing, even with edits that would be good.
// Output that cannot be written (a full device) is a failure with its
// reason: the window and the reply never reached the user, nor did the
// text of --help or --version.
TEST(ArlanHost, AnOutputThatCannotBeWrittenFails) {
  const std::string err = beside("arlan_host_test_full.err");
  for (const char* args : {"", " --set SID=0xC0DE", " --help", " --version"}) {
    SCOPED_TRACE(args);
    const std::string command = shell_word(arlan_test::program_path("arlan-host")) + args +
                                " > /dev/full 2> " + shell_word(err);
    const int raw = system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    const std::string says = arlan_test::file_bytes(err);
    EXPECT_NE(says.find("arlan-host: cannot write the output"), std::string::npos) << says;
  }
  remove(err.c_str());
}

TEST(ArlanHost, GuiNeedsTheWindowsBuild) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--gui"},
        std::vector<std::string>{"--set", "SID=1", "--gui"}}) {
    run_result r = run_host(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--gui needs the Windows build"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}
#endif

}  // namespace
