// The example files of the README's first steps still are what the tools
// make and show: the router message's JSON document is zmdump's of its flat
// file and packs back into the same bytes, arlan-host shows the same window
// for the flat file as for its built-in example, the worked example is the
// one the fuzz seeds hold, and the damaged message is the router message cut
// off inside a record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/message.h"
#include "tests/support/program_runner.h"

namespace {

using arlan_test::file_bytes;
using arlan_test::path_beside;
using arlan_test::program_result;
using arlan_test::run_program;
using arlan_test::without_cr;

std::string example(const char* name) { return path_beside(std::string("examples/") + name); }

zm::message message_of(const std::string& bytes) {
  return zm::message(reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned int>(bytes.size()));
}

// Everything after the first line, which names where the message came from.
std::string after_first_line(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(end + 1);
}

TEST(Examples, RouterJsonIsZmdumpsDocumentOfRouterBin) {
  const std::string json = file_bytes(example("router.json"));
  ASSERT_FALSE(json.empty());
  const program_result r = run_program("zmdump", {"--json", example("router.bin")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(without_cr(r.out), json);
}

TEST(Examples, ZmpackWritesRouterBinFromRouterJson) {
  const std::string flat = file_bytes(example("router.bin"));
  ASSERT_FALSE(flat.empty());
  const program_result r = run_program("zmpack", {example("router.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, flat);
  EXPECT_EQ(r.err, "");
}

// The flat file holds the message arlan-host uses when it is given none:
// the same window, and the same reply to the same edits.
TEST(Examples, RouterBinIsTheBuiltInExample) {
  const std::vector<std::vector<std::string>> edits = {
      {}, {"--set", "Frequency=2457 MHz", "--set", "SID=0xC0DE", "--set", "TMA Mode=off"}};
  for (const std::vector<std::string>& edit : edits) {
    std::vector<std::string> with_file = edit;
    with_file.push_back(example("router.bin"));
    const program_result built_in = run_program("arlan-host", edit);
    const program_result from_file = run_program("arlan-host", with_file);
    ASSERT_EQ(built_in.status, 0) << built_in.err;
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_NE(without_cr(built_in.out).find("from the built-in example"), std::string::npos);
    EXPECT_NE(without_cr(from_file.out).find("router.bin"), std::string::npos);
    EXPECT_EQ(after_first_line(without_cr(from_file.out)),
              after_first_line(without_cr(built_in.out)));
  }
}

TEST(Examples, WorkedExampleIsTheSeed) {
  const std::string flat = file_bytes(example("worked_example.bin"));
  ASSERT_FALSE(flat.empty());
  EXPECT_EQ(flat, file_bytes(example("seed_worked_example")));
}

// Cut inside a record: the reader keeps what came before and loses fields,
// so the message differs from the whole one.
TEST(Examples, DamagedIsTheRouterMessageCutShort) {
  const std::string whole = file_bytes(example("router.bin"));
  const std::string damaged = file_bytes(example("damaged.bin"));
  ASSERT_FALSE(damaged.empty());
  ASSERT_LT(damaged.size(), whole.size());
  EXPECT_EQ(whole.compare(0, damaged.size(), damaged), 0);
  EXPECT_FALSE(message_of(damaged) == message_of(whole));
}

}  // namespace
