// Messages as JSON documents, both ways: to_json for zmdump --json and
// pack_json for zmpack. The tools' own code: it uses the standard library,
// nlohmann-json and exceptions, which product code does not.
//
// A message is an object; its fields stand in the dump's order:
//
//   {"fields": [
//      {"id": 5, "kind": "bool", "value": true},
//      {"id": 134217730, "kind": "u32", "value": 7},
//      {"id": 150929415, "name": "SYS_CMD", "kind": "u32", "value": 16646146,
//       "value_name": "CMD_GETOBJ"},
//      {"id": 536870913, "kind": "string", "value": "abc"},
//      {"id": 2298413058, "name": "SYS_FROM", "kind": "u32[]", "value": [15, 3],
//       "handler": "ID_xxx"}]}
//
// - "id" is the full field id as a number (kind tag and bits 25 and 26
//   included), "kind" the dump's kind name: bool, u32, u64, string,
//   message, raw, bool[], u32[], string[], message[], raw[].
// - "name", "value_name" and "handler" are the dump's symbolic names, given
//   where the dump has them; pack_json ignores them.
// - bool as true/false, u32 as a number; u64 as a decimal string (JSON
//   readers such as jq hold numbers as doubles, which would round values
//   above 2^53); pack_json also takes a u64 as a number.
// - string as a JSON string whose bytes are escaped losslessly: bytes
//   0x20-0x7E stand as they are except the backslash, which is doubled;
//   well-formed UTF-8 sequences of U+00A0 and above stand as characters;
//   every other byte (controls 0x00-0x1F and 0x7F, the C1 controls U+0080-
//   U+009F, bytes that are no well-formed UTF-8) is written \xHH with two
//   lower-case hex digits. In JSON text the backslash doubles again: ESC is
//   "\\x1b", one backslash "\\\\".
// - raw as a string of lower-case hex digit pairs ("004096a1b2c3").
// - arrays as JSON arrays of their elements in order.
// - message as a nested message object. Its "fields" are given down to 64
//   levels below the top, the bound of the dump; a message nested deeper
//   has only "bytes", its flat encoding in hex. A nested message whose bytes
//   are not exactly what pack_json writes for its fields (another record
//   order or form, damaged or trailing bytes, the older counted encoding)
//   keeps "bytes" beside "fields", so that the message round-trips exactly;
//   pack_json then writes "bytes", after checking that they decode to the
//   given "fields" (drop "bytes" to write edited fields).
// - the top-level object of a message read in pass-through mode has
//   "passed_through": the retained records in hex, when there are any.
//
// pack_json writes the records so that reading them gives the fields in the
// document's order: a document that to_json made round-trips exactly. The
// bools and u32s live in hash tables whose slot order depends on the order
// of insertion and on the table's growth; pack_json rebuilds an insert order
// level by level from the layout of the final table and checks it with the
// reader. For a table of more than 1024 bools or u32s that are not already
// in an order the reader keeps, or when its bounded search finds no order,
// it writes those records in the document's order and reports it: the
// message read back is equal, only its dump lists those fields in another
// order.
#ifndef ARLAN_TOOLS_JSON_MESSAGE_JSON_H
#define ARLAN_TOOLS_JSON_MESSAGE_JSON_H

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zm {
class message;
}

namespace zm_json {

using json = nlohmann::ordered_json;

// Levels of nested messages decoded below the top one, as in the dump.
const unsigned int max_nesting = 64;

// A document that does not fit a message: `path` is the JSON pointer of the
// offending value ("/fields/2/value"), what() says what is wrong with it.
class pack_error : public std::runtime_error {
 public:
  pack_error(const std::string& where, const std::string& what)
      : std::runtime_error(what), path(where.empty() ? "/" : where) {}
  std::string path;
};

// The document of a message.
json to_json(const zm::message& m);

// The flat encoding of a document (signature first). Throws pack_error.
// *order_kept, when given, tells whether every field will read back in the
// document's order (see above).
std::vector<unsigned char> pack_json(const json& document, bool* order_kept = nullptr);

// The string escaping described above, both ways. unescape_text answers
// false (with the reason) for a backslash that starts no \\ or \xHH.
std::string escape_text(const char* bytes, size_t n);
bool unescape_text(const std::string& text, std::string& bytes, std::string& error);

// JSON parse with a bound on nesting depth; throws nlohmann's parse_error,
// or pack_error for a document nested too deep.
json parse_document(const std::string& text);

}  // namespace zm_json

#endif  // ARLAN_TOOLS_JSON_MESSAGE_JSON_H
