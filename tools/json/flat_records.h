// Flat records in the reader's order, for the JSON tools: a message's fields
// as one record each, and the bytes whose reading gives a list of records'
// fields back in the list's order.
//
// Both directions of the JSON form meet in one list of records in the
// writer's order, which is the dump's (message/fields.h): to_json reads it
// off a message (records_of), pack_json builds it from a document
// (record_of), and assemble() turns it into bytes that the reader decodes
// to the same order. The reader puts every new list field at the head of
// its list, so the list records go out in reverse; the bools and u32s go
// into hash tables whose slot order depends on the order of insertion
// (message/slot_order.h), so assemble() picks a record order that
// reproduces the slot order and checks it with the reader itself.
#ifndef ARLAN_TOOLS_JSON_FLAT_RECORDS_H
#define ARLAN_TOOLS_JSON_FLAT_RECORDS_H

#include <stddef.h>

#include <vector>

#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "tools/json/le_bytes.h"

namespace zm_json {

using le_bytes::bytes;

// One flat record, id word included, as the library's writer encodes the
// field: the flat bytes of a message that holds only this field, after the
// signature. The tool never encodes a value itself, so its records are the
// writer's by construction.
struct record {
  unsigned int id;
  bytes data;
};

template <class K>
record record_of(K, unsigned int id, const typename K::value_type& value) {
  zm::message one;
  one.set(typename K::id_type(id), value);
  vector<unsigned char> flat;
  one.flatten(flat);
  return record{id, bytes(flat.first + zm::flat::signature_size, flat.last)};
}

// The message's fields as records in the dump's order, message values as
// the bytes they hold.
std::vector<record> records_of(const zm::message& m);

// The bytes whose reading gives the records' fields in their order here,
// with `passed_through` (complete pass-through records) after them. `kept`,
// when given, is cleared if a table's order could not be rebuilt.
bytes assemble(const std::vector<record>& records, const bytes& passed_through, bool* kept = nullptr);

// The length of the run of complete pass-through records at the start of
// `p`, sized as the reader sizes them (zm::flat::pass_through_run).
size_t passed_through_run(const unsigned char* p, size_t n);

}  // namespace zm_json

#endif  // ARLAN_TOOLS_JSON_FLAT_RECORDS_H
