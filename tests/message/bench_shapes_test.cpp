// The benchmarks' messages keep their flat bytes and dumps: built, parsed
// back, deep-copied (which reverses the lists) and changed after the copy.
// The fingerprints were taken from the code before it was tuned for speed,
// so any change to the bytes, to slot or list order, or to the text shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "message/message.h"
#include "support/ostream.h"
#include "tests/message/bench_shapes.h"
#include "tests/platform/console_recorder.h"

namespace {

// Length and FNV-1a 64 of a run of bytes.
struct fingerprint {
  unsigned long long length;
  unsigned long long hash;
  bool operator==(const fingerprint& o) const { return length == o.length && hash == o.hash; }
};

std::ostream& operator<<(std::ostream& out, const fingerprint& f) {
  return out << "{" << f.length << ", 0x" << std::hex << f.hash << std::dec << "ull}";
}

fingerprint of(const unsigned char* p, size_t n) {
  unsigned long long h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return fingerprint{n, h};
}

fingerprint flat_of(const zm::message& m) {
  vector<unsigned char> flat;
  m.flatten(flat);
  return of(flat.first, flat.size());
}

fingerprint dump_of(const zm::message& m) {
  console_recorder recorder;
  {
    consolebuf buffer(STD_OUTPUT_HANDLE);
    ostream out(&buffer);
    m.dump(out, string("  "));
    out.flush();
  }
  const std::string text = recorder.accepted();
  return of(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

struct shape_case {
  const char* name;
  std::function<zm::message()> build;
  unsigned int changed_u32;   // the u32 set after the copy
  bool dumped;                // the raw shapes' dumps are left out for their size
  fingerprint built;          // flat bytes as built
  fingerprint parsed;         // flat bytes of the message parsed from them
  fingerprint copied;         // flat bytes of a copy of the parsed message
  fingerprint changed;        // the same after one u32 set
  fingerprint built_dump;     // dump text as built
  fingerprint parsed_dump;    // dump text of the parsed message
  fingerprint copied_dump;    // dump text of the copy of the parsed message
};

const fingerprint none = {0, 0};

TEST(BenchShapes, FlatBytesAndDumpsStayAsTheyWere) {
  const bench_shapes::worked_inputs worked;
  const bench_shapes::mixed_inputs mixed;
  const vector<vector<unsigned char> > raws = bench_shapes::raw_elements_1mib();
  const shape_case cases[] = {
      {"worked example", [&] { return bench_shapes::build_worked(worked); }, 2, true,
       {41, 0xb09e489a831cafa4ull}, {41, 0xb09e489a831cafa4ull},
       {41, 0xb09e489a831cafa4ull}, {44, 0x1ccef3323a720b9ull},
       {195, 0x9e20c366d8f3ae52ull}, {195, 0x9e20c366d8f3ae52ull}, {195, 0x9e20c366d8f3ae52ull}},
      {"64 mixed fields", [&] { return bench_shapes::build_mixed_64(mixed); }, 203, true,
       {4614, 0xb4df987a97aa5c2eull}, {4614, 0xd0d9771a5c6142b4ull},
       {4614, 0xb4df987a97aa5c2eull}, {4617, 0x5fd914f0a640fe07ull},
       {6465, 0xfda46d6ba3899799ull}, {6465, 0xc5c49a9803d9e69dull}, {6465, 0xfda46d6ba3899799ull}},
      {"44 scalars", [] { return bench_shapes::scalars_44(); }, 205, true,
       {383, 0x68570dde83fcec79ull}, {383, 0x97e154c6d836e359ull},
       {383, 0x68570dde83fcec79ull}, {383, 0xa63d4d4cae58b84dull},
       {1476, 0x3afa8e2f6acd8c4full}, {1476, 0xa1c76f31c9378f11ull}, {1476, 0x3afa8e2f6acd8c4full}},
      {"one 1 MiB raw", [] { return bench_shapes::raw_1mib(); }, 7, false,
       {65543, 0x9c76899a45a2e0a3ull}, {65543, 0x9c76899a45a2e0a3ull},
       {65543, 0x9c76899a45a2e0a3ull}, {65551, 0xc29eea554f8a0885ull},
       none, none, none},
      {"16 x 65535 raw array", [&] { return bench_shapes::build_raw_array_1mib(raws); }, 7, false,
       {1048600, 0xe45f1fbb085dfa97ull}, {1048600, 0xe45f1fbb085dfa97ull},
       {1048600, 0xe45f1fbb085dfa97ull}, {1048608, 0xebb208b62d1c6e5ull},
       none, none, none},
  };
  for (const shape_case& c : cases) {
    SCOPED_TRACE(c.name);
    const zm::message built = c.build();
    vector<unsigned char> flat;
    built.flatten(flat);
    EXPECT_EQ(of(flat.first, flat.size()), c.built);

    // The reader marks the body, so the copy is a deep copy at once.
    const zm::message parsed(flat);
    EXPECT_EQ(flat_of(parsed), c.parsed);
    zm::message copy(parsed);
    EXPECT_EQ(flat_of(copy), c.copied);
    if (c.dumped) {
      EXPECT_EQ(dump_of(built), c.built_dump);
      EXPECT_EQ(dump_of(parsed), c.parsed_dump);
      EXPECT_EQ(dump_of(copy), c.copied_dump);
    }
    copy.set(zm::u32_id(c.changed_u32), 0x12345u);
    EXPECT_EQ(flat_of(copy), c.changed);
    EXPECT_EQ(flat_of(parsed), c.parsed) << "the change reached the parsed message";
  }
}

}  // namespace
