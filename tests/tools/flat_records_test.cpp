// The JSON tools' flat records against the library: the run of complete
// retained records that the tools find in a message's pass-through buffer
// is exactly what the reader kept, for a record of every kind and for input
// cut at every byte. The tools size retained records with code of their
// own, so this holds the two sizings together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/format.h"
#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_test_support.h"
#include "tools/json/flat_records.h"

namespace {

using flat_examples::hex;

TEST(FlatRecords, RetainedRunIsWhatTheReaderKeptForEveryKind) {
  // A marked record of each kind, then a marked u32 record, read in
  // pass-through mode from every prefix of the input. Where the reader
  // stops early it leaves the rest of its buffer zeroed, and the run must
  // end exactly after the records it copied whole.
  zm_test::for_each_marked_record([](const char* kind, const std::vector<unsigned char>& record) {
    SCOPED_TRACE(kind);
    const std::vector<unsigned char> tail = hex("0800000A 05000000");
    std::vector<unsigned char> input = hex("4D32");
    input.insert(input.end(), record.begin(), record.end());
    input.insert(input.end(), tail.begin(), tail.end());
    const size_t first_end = zm::flat::signature_size + record.size();

    for (size_t cut = zm::flat::signature_size; cut <= input.size(); ++cut) {
      SCOPED_TRACE("input cut to " + std::to_string(cut) + " bytes");
      zm::message m;
      zm_test::decode(m, std::vector<unsigned char>(input.begin(), input.begin() + cut), zm::mode_pass_through);
      const std::vector<unsigned char> kept = zm_test::unparsed_of(m);
      const size_t whole = cut == input.size() ? input.size() - zm::flat::signature_size
                           : cut >= first_end  ? record.size()
                                               : 0;
      ASSERT_EQ(whole, zm_json::passed_through_run(kept.data(), kept.size()));
      EXPECT_EQ(std::vector<unsigned char>(input.begin() + zm::flat::signature_size,
                                           input.begin() + zm::flat::signature_size + whole),
                std::vector<unsigned char>(kept.begin(), kept.begin() + whole));
    }
  });
}

}  // namespace
