// The dump: exact lines for each kind, the prefix on every line, nested
// messages and message arrays, handler annotations, the stream's number base,
// and the bound on nesting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_test_support.h"
#include "tests/platform/console_recorder.h"

namespace {

using flat_examples::flat_value;
using zm_test::make_vector;

// The dump's text, written through a console stream of its own.
std::string dump_text(const zm::message& m, const char* prefix = "",
                      std::function<void(ostream&)> before = nullptr) {
  // The recorder is declared outside the inner block so that it outlives the stream and its
  // buffer: both are destroyed, after the flush, before accepted() is read.
  console_recorder recorder;
  {
    consolebuf buffer(STD_OUTPUT_HANDLE);
    ostream out(&buffer);
    // Runs ahead of the dump so that a manipulator such as hex is already in force at the first
    // line; a null function is the default and is skipped.
    if (before) before(out);
    m.dump(out, string(prefix));
    out.flush();
  }
  return recorder.accepted();
}

// Each entry gets its own line end, the last one too, so lines({"a", ""}) is "a\n\n". An empty
// entry therefore stands for a blank line in an expected dump.
std::string lines(std::initializer_list<const char*> list) {
  std::string out;
  for (const char* l : list) (out += l) += '\n';
  return out;
}

// Lets a table row describe its message as a function that fills an empty one, so that the message
// is built when the row runs and not when the table is.
zm::message one(std::function<void(zm::message&)> build) {
  zm::message m;
  build(m);
  return m;
}

// The expected texts live beside the messages in flat_examples, so a change in the dump format has
// to be made there as well as in the rows below.
TEST(Dump, WorkedExamples) {
  EXPECT_EQ(flat_examples::worked_example_dump, dump_text(flat_examples::worked_example()));
  EXPECT_EQ(flat_examples::nested_example_dump, dump_text(flat_examples::nested_example()));
}

// Each row sets one field, so its line is the whole body of the dump. The number in brackets is
// the low 16 bits of the id in decimal: 0x12000A shows as ns(10). A u32 without a name table is
// shown signed and then in hexadecimal, hence -1 for 0xFFFFFFFF, while an array element with the
// same bits is shown unsigned.
TEST(Dump, EachKindItsLine) {
  const struct {
    const char* what;
    std::function<void(zm::message&)> build;
    const char* line;  // between the header and the footer
  } cases[] = {
      {"false bool", [](zm::message& m) { m.set(zm::bool_id(0xFE0009), false); },
       " bool [STD_DESCR]=false"},
      {"u64", [](zm::message& m) { m.set(zm::u64_id(0x120001), 18446744073709551615ull); },
       " u64 [ns(1)]=18446744073709551615"},
      {"string named in the std group", [](zm::message& m) { m.set(zm::string_id(0xFE0009), string("d")); },
       " string [STD_DESCR]=d"},
      {"raw shows its length only",
       [](zm::message& m) { m.set(zm::raw_id(0xFD0003), vector<unsigned char>(300)); },
       " raw [local(3)]=#300"},
      {"u32 of a field without tables, all bits set",
       [](zm::message& m) { m.set(zm::u32_id(0x12000A), 0xFFFFFFFFu); },
       " u32 [ns(10)]=-1 0xffffffff "},
      {"u32[] element of all bits set is unsigned",
       [](zm::message& m) { m.set(zm::u32_array_id(5), make_vector<unsigned int>({0xFFFFFFFF})); },
       " u32[] [global(5)]=4294967295, "},
      {"SYS_TO first element 0 named, later ones not",
       [](zm::message& m) { m.set(zm::u32_array_id(0xFF0001), make_vector<unsigned int>({0, 0})); },
       " u32[] [SYS_TO]=0(''), 0, "},
      {"handler 85 is the last named",
       [](zm::message& m) { m.set(zm::u32_array_id(0xFF0002), make_vector<unsigned int>({85})); },
       " u32[] [SYS_FROM]=85(ID_STORAGE), "},
      {"handler 86 has no name",
       [](zm::message& m) { m.set(zm::u32_array_id(0xFF0001), make_vector<unsigned int>({86})); },
       " u32[] [SYS_TO]=86, "},
      {"other u32[] fields are never annotated",
       [](zm::message& m) { m.set(zm::u32_array_id(0x0A), make_vector<unsigned int>({0})); },
       " u32[] [global(10)]=0, "},
      {"string[]",
       [](zm::message& m) { m.set(zm::string_array_id(1), make_vector<string>({string("a"), string()})); },
       " string[] [global(1)]=a, , "},
      {"raw[]",
       [](zm::message& m) {
         // Array elements are each followed by a comma and a blank, the last included, so lengths
         // 3 and 0 give "#3, #0, " with a trailing blank that the comparison needs.
         m.set(zm::raw_array_id(1),
               make_vector<vector<unsigned char> >({vector<unsigned char>(3), vector<unsigned char>()}));
       },
       " raw[] [global(1)]=#3, #0, "},
      {"bool[]",
       [](zm::message& m) { m.set(zm::bool_array_id(1), make_vector<bool>({true, false})); },
       " bool[] [global(1)]=true, false, "},
      {"empty array: the head alone",
       [](zm::message& m) { m.set(zm::u32_array_id(1), vector<unsigned int>()); },
       " u32[] [global(1)]="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The row's line is wrapped in the header and footer here, which also shows that nothing else
    // is printed for a message of one field.
    EXPECT_EQ(lines({"--- zm::message --------", c.line, "------------------------"}),
              dump_text(one(c.build)));
  }
}

TEST(Dump, EmptyMessageIsHeaderAndFooter) {
  EXPECT_EQ(lines({"--- zm::message --------", "------------------------"}), dump_text(zm::message()));
}

TEST(Dump, LinesFollowTheWritersOrder) {
  // Bools, u32s in slot order, scalars newest first, arrays newest first.
  zm::message m;
  // The fields are set in nearly the reverse of the expected order, so a dump in order of
  // insertion would fail: u32 6 is set before 5 but comes after it, and the string is set before
  // the u64 but follows it.
  m.set(zm::u32_array_id(1), vector<unsigned int>());
  m.set(zm::bool_array_id(2), vector<bool>());
  m.set(zm::string_id(3), string("x"));
  m.set(zm::u64_id(4), 4ull);
  m.set(zm::u32_id(6), 6u);
  m.set(zm::u32_id(5), 5u);
  m.set(zm::bool_id(7), true);
  m.set(zm::bool_id(8), false);
  EXPECT_EQ(lines({"--- zm::message --------",
                   " bool [global(7)]=true",
                   " bool [global(8)]=false",
                   " u32 [global(5)]=5 0x5 ",
                   " u32 [global(6)]=6 0x6 ",
                   " u64 [global(4)]=4",
                   " string [global(3)]=x",
                   " bool[] [global(2)]=",
                   " u32[] [global(1)]=",
                   "------------------------"}),
            dump_text(m));
}

// With a prefix of two blanks the nested header starts after six, and a field line adds one blank
// of its own, so the inner bool stands after seven. The blank line that closes a message[] has no
// prefix.
TEST(Dump, PrefixStartsEveryLineAndNestingAddsFourBlanks) {
  const zm::message inner = one([](zm::message& m) { m.set(zm::bool_id(1), true); });
  zm::message m;
  // A message field holds the encoding of the inner message as bytes, so the dump has to decode it
  // again before it can print the nested lines.
  m.set(zm::message_id(2), flat_value(inner));
  vector<message_bytes> two;
  two.push_back(message_bytes(flat_value(inner)));
  two.push_back(message_bytes(flat_value(zm::message())));
  m.set(zm::message_array_id(3), two);
  EXPECT_EQ(lines({"  --- zm::message --------",
                   "   message [global(2)]...",
                   "      --- zm::message --------",
                   "       bool [global(1)]=true",
                   "      ------------------------",
                   "   message[] [global(3)]..",
                   "      --- zm::message --------",
                   "       bool [global(1)]=true",
                   "      ------------------------",
                   "      --- zm::message --------",
                   "      ------------------------",
                   "",
                   "  ------------------------"}),
            dump_text(m, "  "));
}

TEST(Dump, UnreadableNestedValuesShowHeaderAndFooter) {
  zm::message m;
  // These bytes do not begin with the signature 4D 32 and yield no field, so the dump shows them
  // as an empty message. The message[] without elements prints its head and the closing blank line
  // alone.
  m.set(zm::message_id(1), zm_test::bytes({0x12, 0x34, 0x56}));
  m.set(zm::message_array_id(2), vector<message_bytes>());
  EXPECT_EQ(lines({"--- zm::message --------",
                   " message [global(1)]...",
                   "    --- zm::message --------",
                   "    ------------------------",
                   " message[] [global(2)]..",
                   "",
                   "------------------------"}),
            dump_text(m));
}

TEST(Dump, StreamBaseHoldsUntilTheFirstU32Line) {
  // Numbers the stream writes itself follow its base; the first u32 line
  // sets decimal for the rest of the dump.
  zm::message m;
  // 255 prints as ff while the u64 is the only field. Once the u32 is added below, its line comes
  // first and switches the stream to decimal, so the same u64 prints as 255.
  m.set(zm::u64_id(1), 255ull);
  EXPECT_EQ(lines({"--- zm::message --------", " u64 [global(1)]=ff", "------------------------"}),
            dump_text(m, "", [](ostream& out) { out << hex; }));
  m.set(zm::u32_id(2), 1u);
  EXPECT_EQ(lines({"--- zm::message --------", " u32 [global(2)]=1 0x1 ", " u64 [global(1)]=255",
                   "------------------------"}),
            dump_text(m, "", [](ostream& out) { out << hex; }));
}

// A message nested `depth` times in message fields, the innermost holding
// the bool 1.
vector<unsigned char> nested(unsigned int depth) {
  zm::message m;
  m.set(zm::bool_id(1), true);
  vector<unsigned char> flat = flat_value(m);
  // Each turn wraps the bytes so far in one more message field, and depth 0 returns the innermost
  // encoding itself. A level adds at most 8 bytes (signature, id word, length), so 2000 levels
  // take about 16000, well within a two-byte length.
  for (unsigned int i = 0; i < depth; ++i) {
    zm::message outer;
    outer.set(zm::message_id(2), flat);
    flat = flat_value(outer);
  }
  return flat;
}

// The search resumes one character after each hit, so overlapping matches count too. A footer is
// exactly as long as the dashes searched for and is counted once; the shorter runs of dashes in a
// header do not match.
size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Dump, NestingIsDecodedToSixtyFourLevels) {
  // 64 levels below the dumped message are shown in full.
  const std::string full = dump_text(zm::message(nested(64)));
  // The dumped message itself plus 64 nested ones make 65 headers. The innermost bool then stands
  // after 4 * 64 = 256 blanks and the one blank of a field line.
  EXPECT_EQ(65u, count_of(full, "--- zm::message"));
  EXPECT_EQ(1u, count_of(full, "bool [global(1)]=true"));
  EXPECT_NE(std::string::npos, full.find("\n" + std::string(4 * 64, ' ') + " bool [global(1)]=true\n"));

  // One more, and the innermost value shows as unreadable; thousands more
  // cost no deeper recursion and no more lines.
  for (unsigned int depth : {65u, 2000u}) {
    SCOPED_TRACE(depth);
    const std::string cut = dump_text(zm::message(nested(depth)));
    // The 65 decoded messages are followed by one more header and footer for the value that is not
    // decoded. The count is the same for depths 65 and 2000, which shows that the dump stops
    // there.
    EXPECT_EQ(66u, count_of(cut, "--- zm::message"));
    EXPECT_EQ(66u, count_of(cut, "------------------------"));
    EXPECT_EQ(0u, count_of(cut, "bool [global(1)]"));
  }
}

}  // namespace
