// The JSON round trip check (json_check.h).
#include "fuzz/json_check.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/heap_bound.h"
#include "message/message.h"
#include "tools/json/message_json.h"

namespace zm_fuzz {

namespace {

// The document with the top-level bool and u32 fields sorted by id: what
// stays of it when the packer could not rebuild their tables' order.
std::string without_table_order(const zm_json::json& document) {
  zm_json::json fields = document["fields"];
  std::vector<zm_json::json> tables, others;
  // Fields of other kinds keep their relative order, so a change in their order still shows up as
  // a difference.
  for (const zm_json::json& f : fields) {
    const std::string kind = f["kind"].get<std::string>();
    (kind == "bool" || kind == "u32" ? tables : others).push_back(f);
  }
  std::sort(tables.begin(), tables.end(), [](const zm_json::json& a, const zm_json::json& b) {
    return a["id"].get<unsigned int>() < b["id"].get<unsigned int>();
  });
  // Starts from a copy so that everything outside "fields" stays in the comparison. Fields u32 7,
  // string 1, bool 3 come out as bool 3, u32 7, string 1.
  zm_json::json out = document;
  out["fields"] = zm_json::json::array();
  for (const zm_json::json& f : tables) out["fields"].push_back(f);
  for (const zm_json::json& f : others) out["fields"].push_back(f);
  return out.dump();
}

// The decode, or an empty message with `over` set when it held more heap
// than the bound for the input's length.
zm::message read_in(const unsigned char* data, size_t size, int mode, bool& over) {
  zm::message m;
  if (!within_heap(decode_bound(size), [&] { m.unflatten(size ? data : nullptr, static_cast<unsigned int>(size), mode); }))
    over = true;
  return m;
}

}  // namespace

const char* check_json(const unsigned char* data, size_t size) {
  if (size > 0xFFFFFFFFu) return nullptr;
  const int modes[] = {zm::mode_normal, zm::mode_pass_through, zm::mode_bare};
  for (int mode : modes) {
    bool over = false;
    const zm::message original = read_in(data, size, mode, over);
    if (over) return "the decode held more heap than the bound for its input's length";
    std::string text;
    std::vector<unsigned char> packed;
    bool order_kept = true;
    try {
      // The document decodes the nested messages, as the dump does.
      zm_json::json first;
      if (!within_heap(dump_bound(size), [&] { first = zm_json::to_json(original); }))
        return "writing the document held more heap than the bound for the input's length";
      text = first.dump();
      const zm_json::json parsed = zm_json::parse_document(text);
      if (parsed.dump() != text) return "the document reads back as another document";
      packed = zm_json::pack_json(parsed, &order_kept);
    } catch (const zm_json::pack_error&) {
      return "a document of a message read from bytes does not pack";
    } catch (const std::exception&) {
      return "a document of a message read from bytes cannot be written or parsed";
    }
    const int again = mode == zm::mode_bare ? zm::mode_normal : mode;
    const zm::message back = read_in(packed.data(), packed.size(), again, over);
    if (over) return "the decode of the packed bytes held more heap than the bound for their length";
    if (!(back == original)) return "the packed bytes read back to another message";
    const zm_json::json document = zm_json::to_json(back);
    if (order_kept && document.dump() != text) return "the packed bytes give another document";
    if (!order_kept &&
        without_table_order(document) != without_table_order(zm_json::json::parse(text)))
      return "the packed bytes give another document, not only another table order";
  }
  return nullptr;
}

}  // namespace zm_fuzz
