// zm::flat::check against the reader itself: a table of inputs with the
// report each gives, and over every fuzz input (and its prefixes) the
// properties the report states: the bytes before the stop decode to the
// same fields, and the reader's end step runs exactly when the report says
// that it read up to the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "message/body.h"
#include "message/flat_check.h"
#include "message/format.h"
#include "message/message.h"
#include "message/message_access.h"
#include "tests/message/flat_examples.h"
#include "tools/common/string_buffer.h"

namespace {

using zm::flat::check;
using zm::flat::check_report;

// Turns a message into text, so that two decodes can be compared as strings and a mismatch shows
// both sets of fields.
std::string dump_of(const zm::message& m) {
  string_buffer text;
  ostream out(&text);
  m.dump(out, string(""));
  // Flushed before the buffer's text is read, so that nothing still held in the stream is missing
  // from the result.
  out.flush();
  return text.text;
}

// Decodes n bytes with the reader itself. A length of 0 is passed as a null pointer whatever p is,
// so a prefix cut to nothing and an empty vector take the same path. The result of unflatten is
// not looked at: input that stops early still gives the fields read up to there, and those are
// what the callers compare.
zm::message decoded(const unsigned char* p, unsigned int n, int mode) {
  zm::message m;
  m.unflatten(n ? p : nullptr, n, mode);
  return m;
}

TEST(FlatCheck, SaysWhereAndWhyTheReaderStops) {
  const struct {
    const char* what;
    const char* hex;
    // Part of the expected answer: no bytes at all are no message in normal mode but a complete
    // one in bare mode, and 4D32 0700000B gets a different reason in pass-through mode than in
    // normal mode.
    int mode;
    zm::flat::check_outcome outcome;
    // Where the record at fault begins; in a complete row it equals stop. For 4D32 05000001
    // 02000009 it is 6: 2 bytes of signature and 4 of the bool record.
    unsigned int offset;
    // How far the reader got. In that same row it is 10, since the u32's id word was read and its
    // value was missing. In a damaged row it lies past the bad record, because the reader went on:
    // the string announcing 10 bytes starts at 2, and the 8 bytes left are read as two more
    // records, up to 15.
    unsigned int stop;
    // Not the same as stop being the input's length: the u32 cut after its id word stops at the
    // last byte with false, the string[] without its second element does so with true.
    bool ended;
    const char* reason;
  } cases[] = {
      {"the worked example", flat_examples::worked_example_hex, zm::mode_normal,
       zm::flat::check_complete, 41, 41, true, ""},
      {"the signature alone", "4D32", zm::mode_normal, zm::flat::check_complete, 2, 2, true, ""},
      {"empty", "", zm::mode_normal, zm::flat::check_not_message, 0, 0, false, "it is empty"},
      {"empty, bare: no records", "", zm::mode_bare, zm::flat::check_complete, 0, 0, true, ""},
      {"one byte", "4D", zm::mode_normal, zm::flat::check_not_message, 0, 0, false,
       "it is 1 byte long"},
      {"neither form", "0001 0000", zm::mode_pass_through, zm::flat::check_not_message, 0, 0, false,
       "it starts with the bytes 00 01, neither the signature 4D 32 nor an entry count (00 00 "
       "to FF 00) of the older counted form"},
      {"the same bytes, bare", "05000001", zm::mode_bare, zm::flat::check_complete, 4, 4, true, ""},
      {"cut after the u32's id word", "4D32 05000001 02000009", zm::mode_normal,
       zm::flat::check_stopped, 6, 10, false, "a u32 record runs past the end"},
      {"u64 cut", "4D32 05000010 0102030405", zm::mode_normal, zm::flat::check_stopped, 2, 6, false,
       "a u64 record runs past the end"},
      {"a string announcing more than is left", "4D32 01000021 0A 05000001 05000001", zm::mode_normal,
       zm::flat::check_damaged, 2, 15, true,
       "a string record runs past the end (it announces 10 bytes, 8 are left; the reader read them "
       "as further records)"},
      {"a long raw length cut", "4D32 01000030 00", zm::mode_normal, zm::flat::check_stopped, 2, 6,
       false, "the length of a raw record runs past the end"},
      {"a u32[] with too few elements", "4D32 01000088 0300 01000000 05000001", zm::mode_normal,
       zm::flat::check_damaged, 2, 16, true,
       "a u32[] record runs past the end (it announces 3 elements, 8 bytes are left; the reader "
       "read them as further records)"},
      {"a string[] element cut", "4D32 010000A0 0200 0100 61 0500", zm::mode_normal,
       zm::flat::check_damaged, 2, 13, true,
       "element 2 of 2 of a string[] record runs past the end (it announces 5 bytes, 0 are left; "
       "the reader read them as further records)"},
      {"a string[] with its second element missing", "4D32 010000A0 0200 0100 61", zm::mode_normal,
       zm::flat::check_stopped, 2, 11, true,
       "a string[] record runs past the end (element 2 of 2 is not there)"},
      {"trailing bytes", "4D32 05000001 0000", zm::mode_normal, zm::flat::check_stopped, 6, 6, false,
       "2 bytes after the last record, too few for a record"},
      {"a record of no kind", "4D32 01000078", zm::mode_normal, zm::flat::check_damaged, 2, 6, true,
       "a record of no known kind (kind tag 15, read as its id word alone)"},
      {"a marked record cut, pass-through", "4D32 0700000B", zm::mode_pass_through,
       zm::flat::check_stopped, 2, 6, false,
       "a u32 record with the pass-through mark runs past the end"},
      {"the same in normal mode", "4D32 0700000B", zm::mode_normal, zm::flat::check_stopped, 2, 6,
       false, "a u32 record runs past the end"},
      {"older form, complete", "0100 02 01000000 0100 0000 07000000", zm::mode_normal,
       zm::flat::check_complete, 15, 15, true, ""},
      {"older form, a header cut", "0200 02 01000000 0100 0000 07000000 01", zm::mode_normal,
       zm::flat::check_stopped, 15, 15, false, "the header of entry 2 of 2 runs past the end"},
      {"older form, a kind code of 6", "0100 06 01000000 0100 0000", zm::mode_normal,
       zm::flat::check_stopped, 2, 11, false,
       "entry 1 of 1 has the kind code 6, which is none of 1 to 5"},
      {"older form, a value cut", "0100 03 01000000 0100 0000 0500 6162", zm::mode_normal,
       zm::flat::check_stopped, 2, 13, false, "the value of entry 1 of 1 runs past the end"},
      {"older form, bytes after the entries", "0000 01", zm::mode_normal, zm::flat::check_stopped, 2,
       2, false, "1 byte after the last of the 0 entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> in = flat_examples::hex(c.hex);
    // For the empty rows data() may be null, with a size of 0.
    const check_report r = check(in.data(), static_cast<unsigned int>(in.size()), c.mode);
    EXPECT_EQ(c.outcome, r.outcome);
    EXPECT_EQ(c.offset, r.offset);
    EXPECT_EQ(c.stop, r.stop);
    EXPECT_EQ(c.ended, r.ended);
    EXPECT_STREQ(c.reason, r.reason);
  }
}

// Whether the reader's end step ran: in pass-through mode the retained
// buffer is made as long as the input and cut to what was kept only by it.
bool end_step_ran(const unsigned char* p, unsigned int n) {
  const zm::message m = decoded(p, n, zm::mode_pass_through);
  const zm::message_body* b = zm::message_access::body(m);
  // The signature is not among the kept bytes, so a buffer that was cut is shorter than n even
  // when every record was retained. No buffer at all counts as the step not having run.
  return b->unparsed != nullptr && b->unparsed->size() < n;
}

void expect_report_holds(const unsigned char* p, unsigned int n, int mode) {
  const check_report r = check(p, n, mode);
  // Must hold before the prefix decode below, which takes r.stop as a length and would otherwise
  // read past the input.
  ASSERT_LE(r.stop, n);
  ASSERT_LE(r.offset, n);
  const std::string whole = dump_of(decoded(p, n, mode));
  if (r.outcome == zm::flat::check_not_message) {
    EXPECT_EQ(dump_of(zm::message()), whole) << "nothing decoded";
    return;
  }
  // Checked both ways: a complete report has no reason, and any other report that gets here has
  // one.
  EXPECT_EQ(r.outcome == zm::flat::check_complete, r.reason[0] == 0);
  if (r.outcome == zm::flat::check_complete) {
    // The reverse does not hold: damaged input can also be read up to its end.
    EXPECT_TRUE(r.ended);
  }
  // The bytes before the stop decode to the same fields.
  EXPECT_EQ(whole, dump_of(decoded(p, r.stop, mode))) << "stop " << r.stop;
  // The end step runs exactly when the report says the reader got to the
  // end (flat records after the signature; the older form has none).
  if (mode == zm::mode_pass_through && n >= 2 && zm::flat::get16(p) == zm::flat::signature) {
    // Prefixes of 0 or 1 bytes don't get here, as the length is tested before get16 reads two
    // bytes.
    EXPECT_EQ(r.ended, end_step_ran(p, n)) << "outcome " << r.outcome;
  }
}

TEST(FlatCheck, AgreesWithTheReaderOnEveryFuzzInputAndItsPrefixes) {
  for (size_t i = 0; i < zm_fuzz::input_count; ++i) {
    const zm_fuzz::input& in = zm_fuzz::inputs[i];
    SCOPED_TRACE(in.name);
    const unsigned int n = static_cast<unsigned int>(in.size);
    // Each mode gets the whole input and three cuts: 10 bytes are also tried as 5, 9 and 7. The
    // conditions on n keep the unsigned subtractions from wrapping on very short inputs.
    for (int mode : {zm::mode_normal, zm::mode_pass_through, zm::mode_bare}) {
      SCOPED_TRACE(mode);
      expect_report_holds(in.data, n, mode);
      // Cut short at a few places: truncation is the commonest damage.
      for (unsigned int cut : {n / 2, n > 0 ? n - 1 : 0u, n > 3 ? n - 3 : 0u})
        expect_report_holds(in.data, cut, mode);
      // A failed ASSERT in the helper only leaves the helper, so the loops are ended here, after
      // the first input and mode with a failure, to keep the output short.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
