// Messages as JSON documents (tools/json): the document of a message, the
// string escaping both ways, the round trip over the fuzz seeds, findings
// and corpus, hash tables whose record order the packer must rebuild, and a
// table of documents that do not fit a message with their errors.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "fuzz/inputs.h"
#include "fuzz/json_check.h"
#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tools/json/message_json.h"

namespace {

using zm_json::json;

std::string document_of_hex(const char* hex, int mode = zm::mode_normal) {
  const std::vector<unsigned char> bytes = flat_examples::hex(hex);
  zm::message m;
  m.unflatten(bytes.data(), static_cast<unsigned int>(bytes.size()), mode);
  return zm_json::to_json(m).dump();
}

std::vector<unsigned char> pack_text(const std::string& text) {
  return zm_json::pack_json(zm_json::parse_document(text));
}

// Runs work on a thread of its own with `stack` bytes of stack, and gives
// what it threw (as text), or "" when it ended normally.
std::string on_stack_of(size_t stack, const std::function<void()>& work) {
  struct call {
    const std::function<void()>* work;
    std::string thrown;
    static void* run(void* self) {
      call& c = *static_cast<call*>(self);
      try {
        (*c.work)();
      } catch (const std::exception& e) {
        c.thrown = e.what();
      }
      return nullptr;
    }
  } c{&work, std::string()};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  const int started = pthread_create(&thread, &attributes, &call::run, &c);
  pthread_attr_destroy(&attributes);
  if (started != 0) return "no thread";
  pthread_join(thread, nullptr);
  return c.thrown;
}

// A value `depth` objects deep, each object holding it under "a" with a
// key after it: the shape that makes an object take a member after a deep
// one.
std::string nested_with_keys_after(int depth, const std::string& value) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  text += value;
  for (int i = 0; i < depth; ++i) text += R"(,"b":0})";
  return text;
}

TEST(MessageJson, DocumentsGiveFieldsInDumpOrderWithTheirNames) {
  const struct {
    const char* what;
    const char* hex;
    const char* document;
  } cases[] = {
      {"the worked example", flat_examples::worked_example_hex,
       R"({"fields":[{"id":5,"kind":"bool","value":true},)"
       R"({"id":134217730,"kind":"u32","value":7},)"
       R"({"id":150929415,"name":"SYS_CMD","kind":"u32","value":16646146,"value_name":"CMD_GETOBJ"},)"
       R"({"id":536870913,"kind":"string","value":"abc"},)"
       R"({"id":2298413058,"name":"SYS_FROM","kind":"u32[]","value":[15,3],"handler":"ID_xxx"}]})"},
      {"empty message", "4D32", R"({"fields":[]})"},
      {"u64 above 2^53 as a decimal string", "4D32 01000010 FFFFFFFF FFFFFFFF",
       R"({"fields":[{"id":268435457,"kind":"u64","value":"18446744073709551615"}]})"},
      {"raw as hex, bits 25 and 26 kept in the id", "4D32 01000037 03 0040FF",
       R"({"fields":[{"id":905969665,"kind":"raw","value":"0040ff"}]})"},
      {"nested message as an object", "4D32 03000029 0A 4D32 0800FF08 0500FE00",
       R"({"fields":[{"id":671088643,"kind":"message","value":{"fields":[)"
       R"({"id":150929416,"name":"SYS_ERRNO","kind":"u32","value":16646149,"value_name":"ERROR_MISSING"}]}}]})"},
      // The nested bytes use the long form for a short value: the object
      // keeps them, since packing its fields would give other bytes.
      {"nested bytes that packing would not give", "4D32 03000029 0C 4D32 01000008 07000000 0000",
       R"({"fields":[{"id":671088643,"kind":"message","value":{"fields":[)"
       R"({"id":134217729,"kind":"u32","value":7}],"bytes":"4d3201000008070000000000"}}]})"},
      {"arrays of every kind", "4D32 01000080 0200 0100 0200FFB0 0100 0000 030000A0 0100 0100 5C",
       R"({"fields":[{"id":2684354563,"kind":"string[]","value":["\\\\"]},)"
       R"({"id":2969501698,"name":"SYS_FROM","kind":"raw[]","value":[""]},)"
       R"({"id":2147483649,"kind":"bool[]","value":[true,false]}]})"},
      {"pass-through records kept as bytes", "4D32 05000001 0700000B 09",
       R"({"fields":[{"id":5,"kind":"bool","value":true}],"passed_through":"0700000b09"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool pass = std::string(c.what).find("pass-through") == 0;
    EXPECT_EQ(c.document, document_of_hex(c.hex, pass ? zm::mode_pass_through : zm::mode_normal));
  }
}

TEST(MessageJson, StringsEscapeEveryControlAndNonUtf8ByteLosslessly) {
  const struct {
    const char* what;
    std::string bytes;
    const char* text;  // the JSON string's content, before JSON's own escaping
  } cases[] = {
      {"printable ASCII", "Arlan 655", "Arlan 655"},
      {"backslash doubled", "a\\b", "a\\\\b"},
      {"ESC, CR, LF, DEL", "\x1b[2J\r\n\x7f", "\\x1b[2J\\x0d\\x0a\\x7f"},
      {"zero byte", std::string("a\0b", 3), "a\\x00b"},
      {"well-formed UTF-8 stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"C1 control U+009B escaped", "\xc2\x9b", "\\xc2\\x9b"},
      {"stray continuation byte", "\x80", "\\x80"},
      {"overlong form of /", "\xc0\xaf", "\\xc0\\xaf"},
      {"surrogate half", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"cut sequence at the end", "a\xe2\x82", "a\\xe2\\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = zm_json::escape_text(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(c.text, text);
    std::string back, error;
    ASSERT_TRUE(zm_json::unescape_text(text, back, error)) << error;
    EXPECT_EQ(c.bytes, back);
    EXPECT_NO_THROW(json(text).dump()) << "valid UTF-8 for JSON";
  }
  // Every byte value, in one string.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string back, error;
  ASSERT_TRUE(zm_json::unescape_text(zm_json::escape_text(all.data(), all.size()), back, error));
  EXPECT_EQ(all, back);
  for (const char* bad : {"\\", "a\\n", "\\x4", "\\xg0", "\\u0041"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(zm_json::unescape_text(bad, back, error));
    EXPECT_NE(std::string::npos, error.find("bad escape")) << error;
  }
}

// Every seed, finding and corpus input, in every reader mode: the document
// packs to bytes that read back to an equal message with the same document.
TEST(MessageJson, FuzzInputsRoundTrip) {
  ASSERT_GT(zm_fuzz::input_count, 0u);
  for (size_t i = 0; i < zm_fuzz::input_count; ++i) {
    const zm_fuzz::input& in = zm_fuzz::inputs[i];
    SCOPED_TRACE(in.name);
    EXPECT_EQ(nullptr, zm_fuzz::check_json(in.data, in.size));
  }
}

// Ids whose homes collide, wrap round the end of the table and fill it to
// its growth points, so that neither the document's order nor any simple
// rotation of it rebuilds the table.
TEST(MessageJson, HashTableOrderIsRebuiltThroughGrowthAndWrapping) {
  const struct {
    const char* what;
    const char* hex;
    int mode;
  } cases[] = {
      // Fuzz findings: bools read in bare mode, six and ten of them.
      {"six bools past the first growth, one wrapped",
       "0400 0301 0000 0001 0000 0004 0061 6263 0002 0200 0003 02b5 0001 0500 0000 0001"
       "0100 0002 0000 005b 0500 0001 0100 0000 0001 0000 0004 0061 6200 0001 08aa 0000",
       zm::mode_bare},
      {"ten bools", "4d32 0500 0001 0200 0009 0707 00ff 0202 00fe 0001 626f 6f03 6162 6300 02"
       "00ff 2302 000f 0000 0003 0000 00",
       zm::mode_bare},
      // Nine u32s homed to the last two slots of 22 (and of 11), read in an
      // order that leaves a table which writing in its own order would not
      // give back.
      {"u32s wrapping round the end through a growth",
       "4D32 0200000901 1800000902 2e00000903 4400000904 0300000905 1900000906"
       " 2f00000907 4500000908 0400000909",
       zm::mode_normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<unsigned char> bytes = flat_examples::hex(c.hex);
    EXPECT_EQ(nullptr, zm_fuzz::check_json(bytes.data(), bytes.size()));
    zm::message m;
    m.unflatten(bytes.data(), static_cast<unsigned int>(bytes.size()), c.mode);
    const json document = zm_json::to_json(m);
    bool order_kept = false;
    const std::vector<unsigned char> packed = zm_json::pack_json(document, &order_kept);
    EXPECT_TRUE(order_kept) << "these tables are rebuilt exactly";
    const zm::message back(packed.data(), static_cast<unsigned int>(packed.size()));
    EXPECT_EQ(document.dump(), zm_json::to_json(back).dump());
  }
}

// Random tables of bools and u32s whose ids crowd into few home slots at
// every capacity (numbers that are multiples of 11 apart, plus a few
// others), read in random orders with repeated records: the packer must
// rebuild each table's slot order through its growths, so that the
// document comes back exactly. The last rounds hold a few hundred ids. The
// seed of a failing case is in the trace.
TEST(MessageJson, CrowdedTablesInRandomOrdersRoundTrip) {
  unsigned int state = 12345;
  auto next = [&state](unsigned int bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  };
  for (int round = 0; round < 430; ++round) {
    const unsigned int seed = state;
    const bool large = round >= 400;
    const unsigned int keys = large ? 100 + next(300) : 2 + next(60);
    const unsigned int spread = large ? 120 : 40;
    std::vector<unsigned char> flat = {0x4D, 0x32};
    for (unsigned int r = 0; r < keys + keys / 4; ++r) {
      const bool is_bool = next(3) == 0;
      const unsigned int number = next(4) == 0 ? next(1000) : 11 * next(spread) + next(3);
      const unsigned int word = (is_bool ? 0x00000000u : 0x09000000u) | number |
                                (is_bool && next(2) ? 0x01000000u : 0);
      for (int b = 0; b < 4; ++b) flat.push_back(static_cast<unsigned char>(word >> (8 * b)));
      if (!is_bool) flat.push_back(static_cast<unsigned char>(next(256)));
    }
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    ASSERT_EQ(nullptr, zm_fuzz::check_json(flat.data(), flat.size()));
    const zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
    const json document = zm_json::to_json(m);
    bool order_kept = false;
    const std::vector<unsigned char> packed = zm_json::pack_json(document, &order_kept);
    ASSERT_TRUE(order_kept);
    const zm::message back(packed.data(), static_cast<unsigned int>(packed.size()));
    ASSERT_EQ(document.dump(), zm_json::to_json(back).dump());
  }
}

// A crowded table of more ids than the packer rebuilds orders for: it says
// so, and the message read back is still equal (check_json then accepts
// another order of those fields only).
TEST(MessageJson, TablesTooLargeToRebuildStillPackToEqualMessages) {
  std::vector<unsigned char> flat = {0x4D, 0x32};
  unsigned int state = 99;
  for (unsigned int r = 0; r < 2000; ++r) {
    state = state * 1103515245u + 12345u;
    const unsigned int word = 0x09000000u | (11 * ((state >> 8) % 3000));
    for (int b = 0; b < 4; ++b) flat.push_back(static_cast<unsigned char>(word >> (8 * b)));
    flat.push_back(static_cast<unsigned char>(r));
  }
  EXPECT_EQ(nullptr, zm_fuzz::check_json(flat.data(), flat.size()));
  const zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
  bool order_kept = true;
  const std::vector<unsigned char> packed = zm_json::pack_json(zm_json::to_json(m), &order_kept);
  EXPECT_FALSE(order_kept);
  EXPECT_TRUE(zm::message(packed.data(), static_cast<unsigned int>(packed.size())) == m);
}

TEST(MessageJson, PackedDocumentsReadBackToTheirFields) {
  const char* document =
      R"({"fields":[{"id":2004,"kind":"bool","value":true},)"
      R"({"id":134219730,"kind":"u32","value":4294967295},)"
      R"({"id":268435457,"kind":"u64","value":"9007199254740993"},)"
      R"({"id":536872913,"kind":"string","value":"Lab\\x1b\\\\"},)"
      R"({"id":805307369,"kind":"raw","value":"0040FF"}]})";
  const std::vector<unsigned char> flat = pack_text(document);
  const zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
  EXPECT_TRUE(m.get(zm::bool_id(2004), false));
  EXPECT_EQ(0xFFFFFFFFu, m.get(zm::u32_id(2002), 0u));
  EXPECT_EQ(9007199254740993ull, m.get(zm::u64_id(1), 0ull));
  EXPECT_EQ(string("Lab\x1b\\", 5), m.get(zm::string_id(2001), string()));
  const unsigned char raw[] = {0x00, 0x40, 0xFF};
  EXPECT_EQ(vector<unsigned char>(raw, raw + 3), m.get(zm::raw_id(1001)));
  // A u64 given as a number is taken too; the document then shows a string.
  const std::vector<unsigned char> number =
      pack_text(R"({"fields":[{"id":268435457,"kind":"u64","value":18446744073709551615}]})");
  EXPECT_EQ(document_of_hex("4D32 01000010 FFFFFFFF FFFFFFFF"),
            zm_json::to_json(zm::message(number.data(), static_cast<unsigned int>(number.size())))
                .dump());
}

// Each broken document with the JSON pointer and a part of the reason; the
// control row packs.
TEST(MessageJson, DocumentsThatDoNotFitAMessageAreRefusedWithTheirPath) {
  const struct {
    const char* what;
    std::string document;
    const char* path;  // "" for a control row that packs
    const char* reason;
  } cases[] = {
      {"control: fits", R"({"fields":[{"id":134217730,"kind":"u32","value":7}]})", "", ""},
      {"no message object", R"([1,2])", "/", "expected a message object"},
      {"no fields", R"({})", "/", "needs \"fields\""},
      {"fields not an array", R"({"fields":{}})", "/fields", "expected an array of fields"},
      {"unknown key in the message", R"({"fields":[],"field":[]})", "/field", "unknown key"},
      {"unknown kind", R"({"fields":[{"id":1,"kind":"int","value":1}]})", "/fields/0/kind",
       "unknown kind \"int\""},
      {"missing kind", R"({"fields":[{"id":1,"value":1}]})", "/fields/0", "needs a \"kind\""},
      {"missing value", R"({"fields":[{"id":1,"kind":"bool"}]})", "/fields/0", "needs a \"value\""},
      {"id not a number", R"({"fields":[{"id":"1","kind":"bool","value":true}]})",
       "/fields/0/id", "expected a field id"},
      {"id past 32 bits", R"({"fields":[{"id":4294967296,"kind":"bool","value":true}]})",
       "/fields/0/id", "expected a field id"},
      {"tag disagrees with the kind", R"({"fields":[{"id":5,"kind":"u32","value":1}]})",
       "/fields/0/id", "carries the tag of kind bool, not of u32"},
      {"tag of no kind", R"({"fields":[{"id":4160749569,"kind":"u32","value":1}]})",
       "/fields/0/id", "carries the tag of no kind"},
      {"record flag in the id", R"({"fields":[{"id":16777221,"kind":"bool","value":true}]})",
       "/fields/0/id", "bit 24"},
      {"u32 out of range", R"({"fields":[{"id":134217730,"kind":"u32","value":4294967296}]})",
       "/fields/0/value", "out of range for u32"},
      {"u32 negative", R"({"fields":[{"id":134217730,"kind":"u32","value":-1}]})",
       "/fields/0/value", "out of range for u32"},
      {"u32 not whole", R"({"fields":[{"id":134217730,"kind":"u32","value":1.5}]})",
       "/fields/0/value", "whole number"},
      {"u64 past 64 bits", R"({"fields":[{"id":268435457,"kind":"u64","value":"18446744073709551616"}]})",
       "/fields/0/value", "out of range for u64"},
      {"u64 not decimal", R"({"fields":[{"id":268435457,"kind":"u64","value":"0x10"}]})",
       "/fields/0/value", "decimal string"},
      {"bool not a boolean", R"({"fields":[{"id":5,"kind":"bool","value":1}]})",
       "/fields/0/value", "expected true or false"},
      {"bad escape in a string", R"({"fields":[{"id":536870913,"kind":"string","value":"a\\n"}]})",
       "/fields/0/value", "bad escape"},
      {"string too long", R"({"fields":[{"id":536870913,"kind":"string","value":")" +
                              std::string(65536, 'a') + R"("}]})",
       "/fields/0/value", "at most 65535 bytes"},
      {"raw not hex", R"({"fields":[{"id":805306369,"kind":"raw","value":"0g"}]})",
       "/fields/0/value", "not a hex digit"},
      {"raw odd digits", R"({"fields":[{"id":805306369,"kind":"raw","value":"abc"}]})",
       "/fields/0/value", "odd number of hex digits"},
      {"array element of another kind",
       R"({"fields":[{"id":2281701377,"kind":"u32[]","value":[1,"2"]}]})", "/fields/0/value/1",
       "expected a number"},
      {"same id twice",
       R"({"fields":[{"id":5,"kind":"bool","value":true},{"id":5,"kind":"bool","value":false}]})",
       "/fields/1/id", "already at /fields/0"},
      {"error deep inside a nested message",
       R"({"fields":[{"id":671088641,"kind":"message","value":{"fields":[{"id":5,"kind":"bool","value":"yes"}]}}]})",
       "/fields/0/value/fields/0/value", "expected true or false"},
      {"nested bytes that disagree with the fields",
       R"({"fields":[{"id":671088641,"kind":"message","value":{"fields":[],"bytes":"4d3205000001"}}]})",
       "/fields/0/value/fields", "differ from what \"bytes\" holds"},
      {"pass-through bytes that are no marked records",
       R"({"fields":[],"passed_through":"05000001"})", "/passed_through", "pass-through mark"},
      {"shown names must be texts", R"({"fields":[{"id":5,"name":7,"kind":"bool","value":true}]})",
       "/fields/0/name", "expected a string"},
      {"unknown key in a field", R"({"fields":[{"id":5,"kind":"bool","value":true,"vlaue":1}]})",
       "/fields/0/vlaue", "unknown key in a field"},
      {"a field's value twice", R"({"fields":[{"id":5,"kind":"bool","value":true,"value":false}]})",
       "/fields/0/value", "already in the object"},
      {"fields twice", R"({"fields":[{"id":5,"kind":"bool","value":true}],"fields":[]})",
       "/fields", "already in the object"},
      {"a key twice deep inside arrays, escaped in the pointer",
       R"({"fields":[{"id":5,"kind":"bool","value":true},)"
       R"({"id":2281701377,"kind":"u32[]","value":[1,2]},{"id":6,"kind":"bool","value":true,)"
       R"("name":"a","a/~b":1,"a/~b":2}]})",
       "/fields/2/a~1~0b", "already in the object"},
      {"control: -0 is zero", R"({"fields":[{"id":-0,"kind":"bool","value":true},)"
       R"({"id":134217730,"kind":"u32","value":-0},{"id":268435457,"kind":"u64","value":-0}]})",
       "", ""},
      {"a whole number with an exponent", R"({"fields":[{"id":134217730,"kind":"u32","value":1e3}]})",
       "/fields/0/value", "without a fraction or an exponent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const std::vector<unsigned char> flat = pack_text(c.document);
      EXPECT_STREQ("", c.path) << "packed " << flat.size() << " bytes";
    } catch (const zm_json::pack_error& e) {
      EXPECT_EQ(c.path, e.path);
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.reason)) << e.what();
    }
  }
}

TEST(MessageJson, NestingIsBoundedBothWays) {
  // 70 levels of messages, each the only field of the one above: the
  // document decodes 64 levels and keeps the rest as bytes, and packs back.
  std::vector<unsigned char> flat = {0x4D, 0x32};
  for (int level = 0; level < 70; ++level) {
    zm::message outer;
    outer.set(zm::message_id(1), vector<unsigned char>(flat.data(), flat.data() + flat.size()));
    vector<unsigned char> bytes;
    outer.flatten(bytes);
    flat.assign(bytes.first, bytes.last);
  }
  const zm::message top(flat.data(), static_cast<unsigned int>(flat.size()));
  const json document = zm_json::to_json(top);
  const json* at = &document;
  int decoded = 0;
  while (at->contains("fields") && !(*at)["fields"].empty()) {
    at = &(*at)["fields"][0]["value"];
    ++decoded;
  }
  EXPECT_EQ(65, decoded) << "the top and 64 levels below it";
  EXPECT_TRUE(at->contains("bytes"));
  EXPECT_FALSE(at->contains("fields"));
  EXPECT_EQ(flat, zm_json::pack_json(document));

  // Fields below the bound are refused; so is JSON nested beyond reason.
  json deep = *at;
  json too_deep = document;
  json* inner = &too_deep;
  for (int level = 0; level < 65; ++level) inner = &(*inner)["fields"][0]["value"];
  (*inner)["fields"] = json::array();
  inner->erase("bytes");
  EXPECT_THROW(zm_json::pack_json(too_deep), zm_json::pack_error);
  EXPECT_THROW(zm_json::parse_document(std::string(5000, '[') + std::string(5000, ']')),
               zm_json::pack_error);
}

// The documents parse_document gives are the ones the JSON parser reads
// from the same text: keys in the document's order, numbers of the same
// kinds, nesting as written.
TEST(MessageJson, ParsedDocumentsAreWhatTheJsonParserReads) {
  std::string many_keys = "{";
  for (int i = 0; i < 3000; ++i) {
    // Keys in no sorted order, so that any reordering shows.
    many_keys += (i ? ",\"k" : "\"k") + std::to_string((i * 7919) % 3000) + "\":" + std::to_string(i);
  }
  many_keys += "}";
  const std::string texts[] = {
      R"({"fields":[{"id":5,"kind":"bool","value":true}],"passed_through":"05000001"})",
      R"({"z":1,"a":{"y":[1,-2,3.5,1e3,-0,18446744073709551615],"b":null},"m":"\u00e9\n"})",
      R"([[],{},[{}],{"a":[]},"",0,false])",
      R"(7)",
      R"("text")",
      many_keys,
      nested_with_keys_after(200, R"([1,{"deep":true}])"),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    const json expected = json::parse(text);
    const json parsed = zm_json::parse_document(text);
    EXPECT_EQ(expected.dump(), parsed.dump());
    EXPECT_TRUE(expected == parsed);
  }
}

// How deep a document may nest, and which error a document with two faults
// gets: the JSON parser's, since the whole text is read before a document
// is refused for its keys or depth.
TEST(MessageJson, ParseRefusesDocumentsByDepthAndKeysAfterReadingThemWhole) {
  const auto arrays = [](int depth, const char* inside) {
    return std::string(depth, '[') + inside + std::string(depth, ']');
  };
  const struct {
    const char* what;
    std::string text;
    const char* refusal;  // "" when the document parses, "JSON" for a syntax error
  } cases[] = {
      {"control: a value inside 1024 arrays", arrays(1024, "0"), ""},
      {"a value inside 1025 arrays", arrays(1025, "0"), "nested more than 1024 levels"},
      {"a value 1025 objects deep", nested_with_keys_after(1025, "0"), "nested more than 1024 levels"},
      {"control: a value 1024 objects deep", nested_with_keys_after(1024, "0"), ""},
      {"a key twice", R"({"a":1,"a":2})", "already in the object"},
      {"a key twice, then the text cut short", R"({"a":1,"a":2)", "JSON"},
      {"too deep, then the text cut short", arrays(1100, "0").substr(0, 2150), "JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string refusal;
    try {
      zm_json::parse_document(c.text);
    } catch (const zm_json::pack_error& e) {
      refusal = e.what();
    } catch (const json::parse_error&) {
      refusal = "JSON";
    }
    if (*c.refusal == 0 || std::string(c.refusal) == "JSON")
      EXPECT_EQ(c.refusal, refusal);
    else
      EXPECT_NE(std::string::npos, refusal.find(c.refusal)) << refusal;
  }
}

// The deepest documents parse_document takes, each object taking a member
// after a deep one, parse on a thread with the stack a Windows thread gets
// by default (1 MiB): reading a document does not go deeper into the stack
// as the document nests.
TEST(MessageJson, DeepDocumentsParseWithinAThreadsDefaultStack) {
  const std::string text = nested_with_keys_after(1024, R"("bottom")");
  std::string depth_seen;
  EXPECT_EQ("", on_stack_of(1 << 20, [&] {
              const json document = zm_json::parse_document(text);
              int depth = 0;
              for (const json* at = &document; at->is_object(); at = &(*at)["a"]) ++depth;
              depth_seen = std::to_string(depth);
            }));
  EXPECT_EQ("1024", depth_seen);
}

}  // namespace
