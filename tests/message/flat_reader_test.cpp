// The flat reader: decoded byte cases in each mode and in the legacy form, a
// table of broken inputs (what is kept, whether the end step ran), the
// pass-through buffer, decoding into a message that already has fields, the
// body it leaves behind, and allocations bounded by the input.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tests/message/message_test_support.h"

namespace {

using flat_examples::hex;
using flat_examples::to_value;
using zm_test::body_of;
using zm_test::decode;
using zm_test::unparsed_of;
using zm_test::array_ids;
using zm_test::make_vector;
using zm_test::scalar_ids;

// A row of the tables that need only an input and what it shows.
struct input_case {
  // Shown by SCOPED_TRACE when a row fails. The input beside it is text for hex(), where blanks
  // only separate the parts of a record for the reader.
  const char* what;
  const char* input;
};

typedef std::function<void(zm::message&)> builder;

// Starts from an empty message, so the result has exactly the fields the builder sets.
zm::message built(const builder& b) {
  zm::message m;
  b(m);
  return m;
}

// One input and the message it must decode to from empty. The expected side is built with set and
// compared as a message, so it does not depend on the order of the records.
struct decode_case {
  const char* what;
  int mode;
  const char* input;
  builder expected;
};

const decode_case decode_cases[] = {
    {"worked example", zm::mode_normal, flat_examples::worked_example_hex,
     [](zm::message& m) { m = flat_examples::worked_example(); }},
    {"no records", zm::mode_normal, "4D32", [](zm::message&) {}},
    {"bare: records from the first byte", zm::mode_bare, "05000001",
     [](zm::message& m) { m.set(zm::bool_id(5), true); }},
    {"the same bytes in normal mode: a legacy count of 5 whose entry does not fit",
     zm::mode_normal, "05000001", [](zm::message&) {}},
    {"legacy form with no entries", zm::mode_normal, "0000", [](zm::message&) {}},
    {"first word 0x0100: neither form", zm::mode_normal, "0001 05000001",
     [](zm::message&) {}},
    {"false bool", zm::mode_normal, "4D32 05000000",
     [](zm::message& m) { m.set(zm::bool_id(5), false); }},
    {"short u32", zm::mode_normal, "4D32 02000009 FF",
     [](zm::message& m) { m.set(zm::u32_id(2), 255u); }},
    {"long u32 holding a small value", zm::mode_normal, "4D32 02000008 07000000",
     [](zm::message& m) { m.set(zm::u32_id(2), 7u); }},
    {"u64, low word first", zm::mode_normal, "4D32 03000010 8877665544332211",
     [](zm::message& m) { m.set(zm::u64_id(3), 0x1122334455667788ull); }},
    {"long-form string", zm::mode_normal, "4D32 01000020 0200 6869",
     [](zm::message& m) { m.set(zm::string_id(1), string("hi")); }},
    {"string with a zero byte inside", zm::mode_normal, "4D32 01000021 03 610062",
     [](zm::message& m) { m.set(zm::string_id(1), string("a\0b", 3)); }},
    {"raw and message values", zm::mode_normal, "4D32 01000031 02 0102 02000029 02 4D32",
     [](zm::message& m) {
       m.set(zm::raw_id(1), zm_test::bytes({1, 2}));
       m.set(zm::message_id(2), zm_test::bytes({0x4D, 0x32}));
     }},
    {"bool[]: any nonzero byte is true; bit 24 of an array record is not looked at",
     zm::mode_normal, "4D32 01000081 0300 000201",
     [](zm::message& m) { m.set(zm::bool_array_id(1), make_vector<bool>({false, true, true})); }},
    {"u32[]", zm::mode_normal, "4D32 01000088 0200 01000000 FFFFFFFF",
     [](zm::message& m) { m.set(zm::u32_array_id(1), make_vector<unsigned int>({1, 0xFFFFFFFF})); }},
    {"string[], message[] and raw[]", zm::mode_normal,
     "4D32 010000A0 0200 0100 61 0000 020000A8 0100 0200 4D32 030000B0 0100 0100 FF",
     [](zm::message& m) {
       m.set(zm::string_array_id(1), make_vector<string>({string("a"), string()}));
       vector<message_bytes> nested;
       nested.push_back(message_bytes(zm_test::bytes({0x4D, 0x32})));
       m.set(zm::message_array_id(2), nested);
       m.set(zm::raw_array_id(3),
             make_vector<vector<unsigned char> >({zm_test::bytes({0xFF})}));
     }},
    {"a record of no kind is its id word alone", zm::mode_normal, "4D32 01000018 05000001",
     [](zm::message& m) { m.set(zm::bool_id(5), true); }},
    {"the pass-through mark is decoded in normal mode and kept in the id", zm::mode_normal,
     "4D32 05000007", [](zm::message& m) { m.set(zm::bool_id(0x06000005), true); }},
    {"a mode of no name reads as normal", 7, "4D32 05000003",
     [](zm::message& m) { m.set(zm::bool_id(0x02000005), true); }},
    {"a later record of the same field wins", zm::mode_normal, "4D32 02000009 01 02000009 02",
     [](zm::message& m) { m.set(zm::u32_id(2), 2u); }},
    {"a later record of the same bool wins", zm::mode_normal, "4D32 05000001 05000000",
     [](zm::message& m) { m.set(zm::bool_id(5), false); }},
    {"bools after the first: each keeps its value, a later record of any of them wins",
     zm::mode_normal, "4D32 05000001 06000000 07000001 05000000 06000001",
     [](zm::message& m) {
       m.set(zm::bool_id(5), false);
       m.set(zm::bool_id(6), true);
       m.set(zm::bool_id(7), true);
     }},
    {"legacy string: the last byte is the terminator", zm::mode_normal,
     "0100 03 01000000 0100 0000 0400 61626300",
     [](zm::message& m) { m.set(zm::string_id(1), string("abc")); }},
    {"legacy string of length 0 is empty", zm::mode_normal, "0100 03 01000000 0100 0000 0000",
     [](zm::message& m) { m.set(zm::string_id(1), string()); }},
    {"legacy string array: elements carry no terminator", zm::mode_normal,
     "0100 03 01000000 0200 0000 0200 6162 0100 63",
     [](zm::message& m) { m.set(zm::string_array_id(1), make_vector<string>({string("ab"), string("c")})); }},
    {"legacy group codes 1 std, 2 local, 3 sys, others global; bits 16-23 and 28-31 ignored",
     zm::mode_normal,
     "0400 02 05000001 0100 0000 01000000 02 05000002 0100 0000 02000000"
     " 02 05000003 0100 0000 03000000 02 0500ABF7 0100 0000 04000000",
     [](zm::message& m) {
       m.set(zm::u32_id(0xFE0005), 1u);
       m.set(zm::u32_id(0xFD0005), 2u);
       m.set(zm::u32_id(0xFF0005), 3u);
       m.set(zm::u32_id(0x000005), 4u);
     }},
    {"legacy bool, raw and message single values", zm::mode_normal,
     "0300 01 01000000 0100 0000 02 04 02000000 0100 0000 0200 0102 05 03000000 0100 0000 0200 4D32",
     [](zm::message& m) {
       m.set(zm::bool_id(1), true);
       m.set(zm::raw_id(2), zm_test::bytes({1, 2}));
       m.set(zm::message_id(3), zm_test::bytes({0x4D, 0x32}));
     }},
    {"legacy arrays of bool and u32; count 0 is an empty array", zm::mode_normal,
     "0300 01 01000000 0200 0000 0100 02 02000000 0200 0000 07000000 08000000"
     " 04 03000000 0000 0000",
     [](zm::message& m) {
       m.set(zm::bool_array_id(1), make_vector<bool>({true, false}));
       m.set(zm::u32_array_id(2), make_vector<unsigned int>({7, 8}));
       m.set(zm::raw_array_id(3), vector<vector<unsigned char> >());
     }},
    {"legacy bytes after the last entry are ignored", zm::mode_normal,
     "0100 01 01000000 0100 0000 01 FFFFFFFF",
     [](zm::message& m) { m.set(zm::bool_id(1), true); }},
};

// Each row decodes into a fresh message, so nothing carries over from the row before it.
TEST(FlatReader, DecodesEachCase) {
  for (const decode_case& c : decode_cases) {
    SCOPED_TRACE(c.what);
    zm::message m;
    decode(m, hex(c.input), c.mode);
    EXPECT_EQ(m, built(c.expected));
  }
}

TEST(FlatReader, ConstructorsAndAssignmentReadTheFlatForm) {
  const std::vector<unsigned char> flat = hex("4D32 05000001 02000009 07");
  const zm::message expected = built([](zm::message& m) {
    m.set(zm::bool_id(5), true);
    m.set(zm::u32_id(2), 7u);
  });
  EXPECT_EQ(zm::message(flat.data(), static_cast<unsigned int>(flat.size())), expected);
  EXPECT_EQ(zm::message(to_value(flat)), expected);

  // Assignment replaces every field and lets go of the old body.
  zm::message m;
  // The field, which the new bytes do not name, must vanish on assignment, unlike with unflatten,
  // which keeps such fields.
  m.set(zm::string_id(9), string("old"));
  const zm::message sharer = m;
  // Copying shares the body, and this must hold for the later count of 1 to mean anything: that
  // count shows that the assignment released its share and left the sharer's fields alone.
  ASSERT_EQ(2, body_of(sharer)->refcount);
  m = to_value(flat);
  EXPECT_EQ(m, expected);
  EXPECT_EQ(1, body_of(sharer)->refcount);
  EXPECT_TRUE(sharer.has(zm::string_id(9)));
}

TEST(FlatReader, AssignmentFromTheMessagesOwnFieldIsSafe) {
  // The bytes live in the body being replaced, which must outlive the decode.
  zm::message m;
  // Field 1 holds the encoding of a message with the bool 5. After the assignment the message has
  // that bool alone, and the field that supplied the bytes is gone.
  m.set(zm::message_id(1), to_value(hex("4D32 05000001")));
  m = m.value(zm::message_id(1));
  EXPECT_EQ(m, built([](zm::message& e) { e.set(zm::bool_id(5), true); }));
}

// A message decoded from bytes that it holds itself: a value or an array
// element whose bytes are a flat message naming that same field, followed by
// a further record, so that the reader still reads after it has replaced the
// field. Each row stores the input in its field and gives the field's bytes.
struct own_bytes_case {
  const char* what;
  std::function<std::pair<const unsigned char*, unsigned int>(zm::message&, const vector<unsigned char>&)> hold;
  const char* record;  // the record of the same field, after the signature
};

std::pair<const unsigned char*, unsigned int> bytes_of(const vector<unsigned char>& v) {
  return {v.first, v.size()};
}

const own_bytes_case own_bytes_cases[] = {
    {"message value",
     [](zm::message& m, const vector<unsigned char>& in) {
       m.set(zm::message_id(1), in);
       return bytes_of(m.value(zm::message_id(1)));
     },
     "01000029 0A 00010203040506070809"},
    {"raw value",
     [](zm::message& m, const vector<unsigned char>& in) {
       m.set(zm::raw_id(1), in);
       return bytes_of(m.value(zm::raw_id(1)));
     },
     "01000031 0A 00010203040506070809"},
    {"string value",
     [](zm::message& m, const vector<unsigned char>& in) {
       m.set(zm::string_id(1), string(reinterpret_cast<const char*>(in.first), in.size()));
       const string& s = m.value(zm::string_id(1));
       return std::make_pair(reinterpret_cast<const unsigned char*>(s.first), s.size());
     },
     "01000021 03 616263"},
    {"message[] element",
     [](zm::message& m, const vector<unsigned char>& in) {
       vector<message_bytes> v;
       v.push_back(message_bytes(in));
       v.push_back(message_bytes(in));
       m.set(zm::message_array_id(1), v);
       return bytes_of(m.value(zm::message_array_id(1)).first[1]);
     },
     "010000A8 0100 0600 4D3205000001"},
    {"raw[] element",
     [](zm::message& m, const vector<unsigned char>& in) {
       vector<vector<unsigned char> > v;
       v.push_back(in);
       m.set(zm::raw_array_id(1), v);
       return bytes_of(m.value(zm::raw_array_id(1)).first[0]);
     },
     "010000B0 0200 0300 010203 0000"},
    {"string[] element",
     [](zm::message& m, const vector<unsigned char>& in) {
       vector<string> v;
       v.push_back(string("first"));
       v.push_back(string(reinterpret_cast<const char*>(in.first), in.size()));
       m.set(zm::string_array_id(1), v);
       const string& s = m.value(zm::string_array_id(1)).first[1];
       return std::make_pair(reinterpret_cast<const unsigned char*>(s.first), s.size());
     },
     "010000A0 0100 0200 6869"},
};

TEST(FlatReader, UnflattenFromTheMessagesOwnValueIsSafe) {
  // The field's old value (the input itself) is replaced by the record's
  // while the u32 record after it is still to be read. The message must end
  // as when it decodes a copy of the bytes that it held.
  for (const own_bytes_case& c : own_bytes_cases) {
    for (int mode : {zm::mode_normal, zm::mode_pass_through}) {
      SCOPED_TRACE(std::string(c.what) + (mode == zm::mode_normal ? ", normal" : ", pass-through"));
      const std::vector<unsigned char> input = hex((std::string("4D32 ") + c.record + " 07000008 2A000000").c_str());
      zm::message m;
      m.set(zm::u32_id(2), 2u);
      const std::pair<const unsigned char*, unsigned int> own = c.hold(m, to_value(input));
      ASSERT_EQ(input, std::vector<unsigned char>(own.first, own.first + own.second));
      zm::message expected = m;
      decode(expected, input, mode);
      ASSERT_EQ(42u, expected.get(zm::u32_id(7), 0));

      m.unflatten(own.first, own.second, mode);
      EXPECT_EQ(m, expected);
      EXPECT_EQ(unparsed_of(m), unparsed_of(expected));
    }
  }
}

// Every row decodes into the same prepared message: it holds fields the
// inputs may touch and retained records, so each row shows what was kept and
// whether the end step (which drops retained records in normal mode) ran.
void prepared(zm::message& m) {
  // Three kinds use the same id 0x63 without disturbing one another. Inputs with 63 in the id word
  // touch one of them, which shows whether a broken record keeps, empties or extends an existing
  // value.
  m.set(zm::u32_id(0x63), 99u);
  m.set(zm::string_id(0x63), string("old"));
  m.set(zm::u32_array_id(0x63), make_vector<unsigned int>({7, 8}));
}

struct broken_case {
  const char* what;
  const char* input;
  // Applied after prepared() on the expected message, so a row names just the differences; an
  // empty function means that no field changes.
  builder decoded;  // fields that appear or change, laid over the prepared ones
  // True when the reader gets to the end of the input without stopping. Using up the bytes is not
  // enough: a short u32 whose value byte is missing ends the input too, but stops the reader.
  bool end_step;
};

const broken_case broken_cases[] = {
    {"control: nothing broken", "4D32 02000009 07", [](zm::message& m) { m.set(zm::u32_id(2), 7u); },
     true},
    {"a single byte", "4D", [](zm::message&) {}, false},
    {"first word neither signature nor legacy count", "3412 05000001", [](zm::message&) {},
     false},
    {"short u32 without its byte: stop, no end step although the input is used up",
     "4D32 05000001 02000009", [](zm::message& m) { m.set(zm::bool_id(5), true); }, false},
    {"long u32 with 2 of its 4 bytes", "4D32 02000008 0102", [](zm::message&) {}, false},
    {"u64 with 4 of its 8 bytes", "4D32 03000010 01020304", [](zm::message&) {}, false},
    {"long length field cut after one byte: string created empty, no end step",
     "4D32 01000020 05", [](zm::message& m) { m.set(zm::string_id(1), string()); }, false},
    {"length field missing entirely: string created empty, end step runs", "4D32 01000020",
     [](zm::message& m) { m.set(zm::string_id(1), string()); }, true},
    {"length field missing: an existing string keeps its value", "4D32 63000020",
     [](zm::message&) {}, true},
    {"string announces 10 bytes, 6 remain: no text, the 6 are read as records",
     "4D32 01000021 0A 05000001 0000",
     [](zm::message& m) {
       // The length byte 0A announces 10 bytes. The reader goes on right behind it, so 05000001 is
       // read as the bool 5, and the last two bytes are too few for an id word, which is why the
       // end step does not run.
       m.set(zm::string_id(1), string());
       m.set(zm::bool_id(5), true);
     },
     false},
    {"value cut short: an existing string keeps its value", "4D32 63000021 0A 05000001",
     [](zm::message& m) { m.set(zm::bool_id(5), true); }, true},
    {"raw cut short: created empty, reading goes on after its length", "4D32 01000031 09 05000001",
     [](zm::message& m) {
       // Here the four bytes left behind the length 09 form exactly one record, so the reader ends
       // at the end of the input and the end step runs.
       m.set(zm::raw_id(1), vector<unsigned char>());
       m.set(zm::bool_id(5), true);
     },
     true},
    {"u32[] elements cut short: emptied, reading goes on after the count",
     "4D32 63000088 0200 01000000",
     [](zm::message& m) {
       // Two elements need 8 bytes and 4 remain. The array loses its 7 and 8 even so, because it
       // is emptied before its elements are found to be missing.
       m.set(zm::u32_array_id(0x63), vector<unsigned int>());
       m.set(zm::bool_id(1), false);  // the 4 element bytes read as a record
     },
     true},
    {"bool[] elements cut short: the array stays empty", "4D32 01000080 0300 0101",
     [](zm::message& m) { m.set(zm::bool_array_id(1), vector<bool>()); }, false},
    {"count field cut: an existing array keeps its elements", "4D32 63000088 02",
     [](zm::message&) {}, false},
    {"string[] element length cut: earlier elements stay, reading goes on at it",
     "4D32 010000A0 0200 0100 61 05",
     [](zm::message& m) { m.set(zm::string_array_id(1), make_vector<string>({string("a")})); },
     false},
    {"string[] element bytes cut: reading goes on after its length field",
     "4D32 010000A0 0100 0900 05000001",
     [](zm::message& m) {
       // The element announces 9 bytes and 4 remain. Its length field is used up but no element is
       // added, and the next four bytes are read as the bool 5.
       m.set(zm::string_array_id(1), vector<string>());
       m.set(zm::bool_id(5), true);
     },
     true},
    {"raw[] announces 65535 elements and has one", "4D32 010000B0 FFFF 0100 AA",
     [](zm::message& m) {
       // The count is not held against the reader: it takes the one element there is, finds the
       // input used up, and still runs the end step.
       m.set(zm::raw_array_id(1), make_vector<vector<unsigned char> >({zm_test::bytes({0xAA})}));
     },
     true},
    {"1 to 3 trailing bytes are ignored and keep the retained records",
     "4D32 05000001 AABBCC", [](zm::message& m) { m.set(zm::bool_id(5), true); }, false},
    {"legacy entry header cut short: earlier entries stay",
     "0200 02 01000000 0100 0000 07000000 02 0100",
     [](zm::message& m) { m.set(zm::u32_id(1), 7u); }, false},
    {"legacy kind 6 stops", "0200 06 01000000 0100 0000 02 01000000 0100 0000 07000000",
     [](zm::message&) {}, false},
    {"legacy kind 0 stops", "0100 00 01000000 0100 0000", [](zm::message&) {}, false},
    {"legacy single value past the end is not stored", "0100 03 01000000 0100 0000 0500 6162",
     [](zm::message&) {}, false},
    {"legacy array element past the end: the elements before stay",
     "0100 03 01000000 0300 0000 0100 61 0900 62",
     [](zm::message& m) { m.set(zm::string_array_id(1), make_vector<string>({string("a")})); },
     false},
    {"legacy u32 array with 1.5 of its elements: the whole one stays",
     "0100 02 63000000 0200 0000 09000000 0102",
     [](zm::message& m) { m.set(zm::u32_array_id(0x63), make_vector<unsigned int>({7, 8, 9})); },
     false},
};

TEST(FlatReader, BrokenInputsKeepWhatWasDecoded) {
  // The id word is 0x03000005, a bool with the mark in bit 25. Decoded in pass-through mode it
  // goes to the retained records and adds no field.
  const std::vector<unsigned char> retained = hex("4D32 05000003");
  for (const broken_case& c : broken_cases) {
    SCOPED_TRACE(c.what);
    zm::message m;
    prepared(m);
    decode(m, retained, zm::mode_pass_through);
    // Without retained records at this point, a row could not show whether the end step dropped
    // them, so the row is given up here.
    ASSERT_FALSE(unparsed_of(m).empty());

    decode(m, hex(c.input), zm::mode_normal);
    zm::message expected;
    prepared(expected);
    c.decoded(expected);
    // The expected message never had retained records, while a row without the end step still
    // holds some. The two compare equal because only fields count; the retained records are
    // checked by the next line.
    EXPECT_EQ(m, expected);
    // Looks at the pointer and not at unparsed_of, since the end step in normal mode leaves no
    // buffer at all, not an empty one.
    EXPECT_EQ(c.end_step, body_of(m)->unparsed == nullptr);
  }
}

// The first byte of each marked shape holds tag, form and mark together at the top of the word:
// 07000023 is 0x23000007, the string tag 0x20000000 with bit 24 for the short form and bit 25 for
// the mark.
TEST(FlatReader, PassThroughKeepsMarkedRecordsWhole) {
  // Marked records of three shapes between two decoded ones: a short string,
  // a u32 and a string array; the previous retained records are dropped.
  const char* marked[] = {"07000023 03 616263", "0800000A 00000100",
                          "090000A2 0200 0100 78 0000"};
  std::string input = "4D32 05000001 ";
  std::string kept;
  // The input gets the marked records between its own, the kept text gets them alone: retained
  // records are stored back to back, without a signature. Missing blanks between them do not
  // matter to hex().
  for (const char* r : marked) {
    input += r;
    input += " ";
    kept += r;
  }
  input += "02000009 05";

  zm::message m;
  // Leaves two retained records of four bytes each. If the next decode appended to them, the
  // comparison with the kept bytes would fail.
  decode(m, hex("4D32 05000003 05000003"), zm::mode_pass_through);
  decode(m, hex(input.c_str()), zm::mode_pass_through);
  EXPECT_EQ(hex(kept.c_str()), unparsed_of(m));
  EXPECT_EQ(m, built([](zm::message& e) {
    e.set(zm::bool_id(5), true);
    e.set(zm::u32_id(2), 5u);
  }));

  // In normal mode the same records are fields whose ids keep bit 25, and
  // writing reproduces them.
  zm::message normal;
  decode(normal, hex(input.c_str()), zm::mode_normal);
  // The ids in these three checks are the low part of the word with bit 25 still set and the tag
  // and the short-form bit taken off. The u32 bytes 00000100 are 0x00010000, low byte first.
  EXPECT_EQ(std::string("abc"), zm_test::text(normal.value(zm::string_id(0x02000007))));
  EXPECT_EQ(0x10000u, normal.get(zm::u32_id(0x02000008), 0));
  EXPECT_EQ(2u, normal.count(zm::string_array_id(0x02000009)));
  vector<unsigned char> again;
  normal.flatten(again);
  EXPECT_EQ(hex(input.c_str()).size(), again.size());  // the same records, in writer order
  zm::message round;
  decode(round, zm_test::std_bytes(again), zm::mode_pass_through);
  // Sizes are compared and not bytes, because the writer puts the u32 ahead of the string while
  // the input had them the other way round. Equality with m then shows that the marked records
  // were retained again and not decoded.
  EXPECT_EQ(hex(kept.c_str()).size(), unparsed_of(round).size());
  EXPECT_EQ(round, m);
}

TEST(FlatReader, PassThroughSizesARecordOfEveryKind) {
  // For every row of the kind table, the writer's record of a sample value
  // with the pass-through mark, then a marked u32 record: both are kept
  // whole and nothing is decoded. A kind whose size the reader got wrong
  // would cut the first record or read into the second.
  zm_test::for_each_marked_record([](const char* kind, const std::vector<unsigned char>& record) {
    SCOPED_TRACE(kind);
    std::vector<unsigned char> kept = record;
    const std::vector<unsigned char> tail = hex("0800000A 05000000");
    kept.insert(kept.end(), tail.begin(), tail.end());
    std::vector<unsigned char> input = hex("4D32");
    input.insert(input.end(), kept.begin(), kept.end());

    zm::message m;
    decode(m, input, zm::mode_pass_through);
    EXPECT_EQ(kept, unparsed_of(m));
    EXPECT_EQ(m, zm::message());
  });
}

TEST(FlatReader, PassThroughRecordRunningPastTheEndIsNotCopied) {
  const input_case cases[] = {
      {"string announces 9 bytes, 2 remain", "4D32 05000001 07000023 09 6162"},
      {"u32 without its 4 bytes", "4D32 05000001 0700000A 0102"},
      {"string array whose second element is cut", "4D32 05000001 070000A2 0200 0100 78 0500 61"},
      {"bool array count cut", "4D32 05000001 07000082 03"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a variable because its size is the expected size of the buffer. The first row has 2
    // + 4 + 4 + 1 + 2 = 13 bytes, so 13 zero bytes are expected.
    const std::vector<unsigned char> input = hex(c.input);
    zm::message m;
    decode(m, input, zm::mode_pass_through);
    EXPECT_EQ(m, built([](zm::message& e) { e.set(zm::bool_id(5), true); }));
    // The entry step sized the buffer to the input; nothing was copied.
    EXPECT_EQ(std::vector<unsigned char>(input.size(), 0), unparsed_of(m));
  }
}

TEST(FlatReader, FlatArraysReplaceLegacyArraysAppend) {
  // The array's id in the sys group is written as 0200FF88 in the flat form and as 02000003 in the
  // legacy form, where code 3 names that group. All rows thus address the same field.
  auto holding_7_8 = [](zm::message& m) {
    m.set(zm::u32_array_id(0xFF0002), make_vector<unsigned int>({7, 8}));
  };
  const struct {
    const char* what;
    const char* input;
    std::vector<unsigned int> array;
    bool single;  // the u32 0x08FF0002 is set to 1
  } cases[] = {
      {"flat record", "4D32 0200FF88 0200 01000000 02000000", {1, 2}, false},
      {"legacy entry of two", "0100 02 02000003 0200 0000 01000000 02000000", {7, 8, 1, 2}, false},
      {"legacy entry of one sets the single value", "0100 02 02000003 0100 0000 01000000",
       {7, 8}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zm::message m = built(holding_7_8);
    decode(m, hex(c.input), zm::mode_normal);
    const vector<unsigned int>& a = m.value(zm::u32_array_id(0xFF0002));
    EXPECT_EQ(c.array, std::vector<unsigned int>(a.first, a.last));
    // The u32 and the u32[] with the same id are separate fields, so a legacy entry of one value
    // sets the first and leaves 7 and 8 in the second.
    EXPECT_EQ(c.single, m.has(zm::u32_id(0xFF0002)));
    EXPECT_EQ(c.single ? 1u : 0u, m.get(zm::u32_id(0xFF0002), 0));
  }
}

TEST(FlatReader, DecodingMakesTheBodyPrivateAndMarksIt) {
  zm::message m;
  m.set(zm::u32_id(1), 1u);
  const zm::message sharer = m;

  // An empty input changes no field but still detaches.
  m.unflatten(nullptr, 0, zm::mode_normal);
  // The bodies differ while the fields are still equal: the reader copies a shared body before it
  // looks at the input, so the sharer is never written through.
  EXPECT_NE(body_of(m), body_of(sharer));
  EXPECT_EQ(m, sharer);

  // Flat records are stored through ref, so copies are deep at once.
  decode(m, hex("4D32 02000009 02"), zm::mode_normal);
  // Storing through ref marks the body as unshareable, and the copy made next must therefore get a
  // body of its own instead of a second reference to this one.
  EXPECT_EQ(1u, body_of(m)->unshareable);
  const zm::message copy = m;
  EXPECT_NE(body_of(m), body_of(copy));

  // Legacy single values are stored with set and leave the body shareable.
  zm::message legacy;
  decode(legacy, hex("0100 02 01000000 0100 0000 05000000"), zm::mode_normal);
  EXPECT_EQ(0u, body_of(legacy)->unshareable);
  EXPECT_EQ(5u, legacy.get(zm::u32_id(1), 0));
}

TEST(FlatReader, FieldsTheInputDoesNotNameStay) {
  zm::message m;
  m.set(zm::u32_id(1), 1u);
  m.set(zm::string_id(2), string("two"));
  // Names the u32 1, which changes from 1 to 5, and the string 3, which is new and empty. The
  // string 2 is not named and must keep its text.
  decode(m, hex("4D32 01000009 05 03000021 00"), zm::mode_normal);
  EXPECT_EQ(5u, m.get(zm::u32_id(1), 0));
  EXPECT_EQ(std::string("two"), zm_test::text(m.value(zm::string_id(2))));
  EXPECT_TRUE(m.has(zm::string_id(3)));
}

// Size and capacity of the first array field of the message the input
// decodes to in normal mode, whatever the array's kind.
struct array_room {
  unsigned int size;
  unsigned int capacity;
};

// The inputs used here hold a single array, so the head of the body's list is the one to measure.
// Without any array the room is 0 and 0, and the caller's check of the size fails.
array_room first_array_of(const std::vector<unsigned char>& input) {
  zm::message m;
  decode(m, input, zm::mode_normal);
  const zm::array_node* n = body_of(m)->arrays;
  if (n == nullptr) return {0, 0};
  array_room room = {0, 0};
  // The generic lambda is instantiated for each array kind, so one function measures them all; the
  // first argument is not needed.
  zm::visit_node(*n, [&](auto, const auto& v) { room = {v.size(), v.capacity()}; });
  return room;
}

TEST(FlatReader, ArrayStorageIsBoundedByTheInput) {
  // Counts say 65535 elements, but a few bytes cannot hold them: the room
  // taken for the array follows the bytes, not the count.
  const input_case cases[] = {
      {"flat string[]", "4D32 010000A0 FFFF 0000 0000"},
      {"flat raw[]", "4D32 010000B0 FFFF 0000 0000"},
      {"legacy string[]", "0100 03 01000000 FFFF 0000 0000 0000"},
      {"legacy bool[]", "0100 01 01000000 FFFF 0000 01 01"},
  };
  for (const input_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> input = hex(c.input);
    const array_room room = first_array_of(input);
    // The elements present are still stored although the count is far larger. In the first row
    // each 0000 is the length of an empty string, which gives two elements.
    EXPECT_EQ(2u, room.size);
    // An element takes at least one byte of input, so the input's size is a generous limit: 12 for
    // the first row, against the 65535 its count asks for.
    EXPECT_LE(room.capacity, input.size());
  }
}

TEST(FlatReader, KnownCountsAreReservedOnce) {
  // 1000 elements of each array kind: one block of exactly that room, not
  // one grown element by element.
  const struct {
    const char* what;
    const char* head;     // id word and count 1000
    const char* element;  // the bytes of one element
  } cases[] = {
      {"bool[]", "01000080 E803", "01"},
      {"u32[]", "01000088 E803", "01000000"},
      {"string[]", "010000A0 E803", "0100 61"},
      {"message[]", "010000A8 E803", "0200 4D32"},
      {"raw[]", "010000B0 E803", "0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string input = std::string("4D32 ") + c.head;
    // Adds the element's text once for each of the 1000 that the count E803 (0x03E8) announces, so
    // this time the count is true and can be reserved in full.
    for (int i = 0; i < 1000; ++i) (input += " ") += c.element;
    const array_room room = first_array_of(hex(input.c_str()));
    EXPECT_EQ(1000u, room.size);
    // Exact equality is what shows the single reservation: storage that grew by doubling from one
    // element would end at 1024.
    EXPECT_EQ(1000u, room.capacity);
  }
}

// Long lists read from records, where each field's node is found or placed
// through the list's side index: fields of every list kind with scattered
// numbers, at sizes on both sides of where the index is made and where it
// grows, then a second record for every third field. The message read must
// be the one set() gives for the same steps: each value the later one, the
// lists in the order of first appearance (so the same flat bytes), and every
// node reachable through the index.
std::vector<unsigned char> flat_of(const zm::message& m) {
  vector<unsigned char> out;
  m.flatten(out);
  return zm_test::std_bytes(out);
}

// Field i of a long list: its kind by i, its number scattered over 24 bits,
// its value from i and the round.
void set_long_field(zm::message& m, unsigned int i, unsigned int round) {
  const unsigned int number = (1 + i * 2654435761u) & 0xFFFFFF;
  const unsigned int v = i * 10 + round;
  switch (i % 6) {
    case 0: m.set(zm::u64_id(number), 0x100000000ull * v + 1); break;
    case 1: m.set(zm::string_id(number), string(std::to_string(v).c_str())); break;
    case 2: m.set(zm::raw_id(number), zm_test::bytes({static_cast<unsigned char>(v), 1, 2})); break;
    case 3: m.set(zm::u32_array_id(number), make_vector<unsigned int>({v, v + 1})); break;
    case 4: m.set(zm::string_array_id(number), make_vector<string>({string("e"), string(std::to_string(v).c_str())})); break;
    default: m.set(zm::bool_array_id(number), make_vector<bool>({v % 2 == 0, true})); break;
  }
}

// Appends the record of field i alone, as the writer gives it.
void append_record(std::vector<unsigned char>& input, unsigned int i, unsigned int round) {
  zm::message one;
  set_long_field(one, i, round);
  const std::vector<unsigned char> record = flat_of(one);
  input.insert(input.end(), record.begin() + zm::flat::signature_size, record.end());
}

// The message read holds what the one built by set() holds, in the same
// list order and flat bytes, with every node of a long list in its index.
void expect_read_as_set(const zm::message& expected, const zm::message& m) {
  EXPECT_EQ(expected, m);
  EXPECT_EQ(scalar_ids(expected), scalar_ids(m));
  EXPECT_EQ(array_ids(expected), array_ids(m));
  EXPECT_EQ(flat_of(expected), flat_of(m));
  const zm::message_body* b = body_of(m);
  EXPECT_EQ(b->scalar_count, b->scalar_index ? b->scalar_index->size : b->scalar_count);
  EXPECT_EQ(b->array_count, b->array_index ? b->array_index->size : b->array_count);
}

TEST(FlatReader, LongListsReadAsTheSameSetsMakeThem) {
  for (unsigned int fields : {9u, 17u, 48u, 54u, 66u, 70u, 130u, 400u}) {
    SCOPED_TRACE(fields);
    zm::message expected;
    std::vector<unsigned char> input = hex("4D32");
    for (unsigned int i = 0; i < fields; ++i) {
      set_long_field(expected, i, 0);
      append_record(input, i, 0);
    }
    for (unsigned int i = 0; i < fields; i += 3) {
      set_long_field(expected, i, 1);
      append_record(input, i, 1);
    }

    zm::message m;
    decode(m, input, zm::mode_normal);
    expect_read_as_set(expected, m);
    const zm::message_body* b = body_of(m);
    EXPECT_EQ(b->scalar_count > zm::list_index_threshold, b->scalar_index != nullptr);
    EXPECT_EQ(b->array_count > zm::list_index_threshold, b->array_index != nullptr);
    for (unsigned int i = 0; i < fields + 6; ++i) {
      const unsigned int number = (1 + i * 2654435761u) & 0xFFFFFF;
      const bool held = i < fields;
      switch (i % 6) {
        case 0: ASSERT_EQ(held, m.has(zm::u64_id(number))) << i; break;
        case 1: ASSERT_EQ(held, m.has(zm::string_id(number))) << i; break;
        case 2: ASSERT_EQ(held, m.has(zm::raw_id(number))) << i; break;
        case 3: ASSERT_EQ(held, m.has(zm::u32_array_id(number))) << i; break;
        case 4: ASSERT_EQ(held, m.has(zm::string_array_id(number))) << i; break;
        default: ASSERT_EQ(held, m.has(zm::bool_array_id(number))) << i; break;
      }
    }
  }
}

// The same records read into a message that already holds some of the
// fields and has had others removed, so that new nodes take freed slots.
TEST(FlatReader, LongListsReadIntoAMessageWithRemovedFields) {
  const unsigned int fields = 90;
  zm::message expected;
  zm::message m;
  for (unsigned int i = 0; i < fields; i += 2) {
    set_long_field(expected, i, 5);
    set_long_field(m, i, 5);
  }
  for (unsigned int i = 0; i < fields; i += 4) {
    const unsigned int number = (1 + i * 2654435761u) & 0xFFFFFF;
    zm::message* both[] = {&expected, &m};
    for (zm::message* x : both) {
      switch (i % 6) {
        case 0: x->remove(zm::u64_id(number)); break;
        case 2: x->remove(zm::raw_id(number)); break;
        default: x->remove(zm::string_array_id(number)); break;
      }
    }
  }
  std::vector<unsigned char> input = hex("4D32");
  for (unsigned int i = 1; i < fields; i += 2) {
    set_long_field(expected, i, 0);
    append_record(input, i, 0);
  }
  decode(m, input, zm::mode_normal);
  expect_read_as_set(expected, m);
  EXPECT_NE(nullptr, body_of(m)->scalar_index);
  EXPECT_NE(nullptr, body_of(m)->array_index);
}

}  // namespace
