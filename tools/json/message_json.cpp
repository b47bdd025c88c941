// Messages as JSON documents, both ways (see message_json.h). Both
// directions go through a list of flat records in the dump's order
// (flat_records.h): to_json reads it off a message, pack_json builds it
// from a document, and assemble() turns it into the bytes.
#include "tools/json/message_json.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>
#include <utility>

#include "message/fields.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/names.h"
#include "tools/common/text.h"
#include "tools/json/flat_records.h"

namespace zm_json {

namespace {

using zm::flat::short_flag;

// The kinds' names are the dump's (message/kinds.h).
using zm::kind_name;

bool kind_of_name(const std::string& name, unsigned int& tag) {
  for (unsigned int t = 0; t <= zm::kind_mask >> zm::kind_shift; ++t) {
    const char* known = kind_name(t << zm::kind_shift);
    if (known && name == known) {
      tag = t << zm::kind_shift;
      return true;
    }
  }
  return false;
}

std::string hex_id(unsigned int id) {
  char text[16];
  snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

// ---- Bytes ------------------------------------------------------------------

std::string hex_of(const unsigned char* p, size_t n) {
  std::string text;
  arlan_tools::append_hex(text, p, n);
  return text;
}

std::string hex_of(const vector<unsigned char>& v) { return hex_of(v.first, v.size()); }

using arlan_tools::hex_digit;

bool bytes_of_hex(const std::string& text, bytes& out, std::string& error) {
  if (text.size() % 2 != 0) {
    error = "odd number of hex digits";
    return false;
  }
  out.clear();
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_digit(text[i]);
    int low = hex_digit(text[i + 1]);
    if (high < 0 || low < 0) {
      error = "not a hex digit at offset " + std::to_string(high < 0 ? i : i + 1);
      return false;
    }
    out.push_back(static_cast<unsigned char>(high * 16 + low));
  }
  return true;
}

// ---- From a message ------------------------------------------------------------

json message_json(const zm::message& m, unsigned int level);

// A nested message held as bytes, `level` levels below the top.
json nested_json(const unsigned char* p, size_t n, unsigned int level) {
  json out = json::object();
  if (level > max_nesting) {
    out["bytes"] = hex_of(p, n);
    return out;
  }
  const zm::message nested(p, static_cast<unsigned int>(n));
  out = message_json(nested, level);
  const bytes packed = assemble(records_of(nested), bytes());
  if (packed.size() != n || !std::equal(packed.begin(), packed.end(), p)) out["bytes"] = hex_of(p, n);
  return out;
}

json text_json(const string& s) { return escape_text(s.c_str(), s.size()); }

json field_json(unsigned int id) {
  json f = json::object();
  f["id"] = id;
  if (const char* name = zm::known_field_name(id)) f["name"] = name;
  f["kind"] = kind_name(zm::kind_of(id));
  return f;
}

// The value of a field, one overload a kind; `level` is the field's
// message's. An array's elements go one by one through element_json. A kind
// with none of its own stops the build here until it has.
json value_json(zm::kind_traits<zm::bool_tag>, bool v, unsigned int) { return v; }
json value_json(zm::kind_traits<zm::u32_tag>, unsigned int v, unsigned int) { return v; }
json value_json(zm::kind_traits<zm::u64_tag>, unsigned long long v, unsigned int) {
  return std::to_string(v);
}
json value_json(zm::kind_traits<zm::string_tag>, const string& s, unsigned int) { return text_json(s); }
json value_json(zm::kind_traits<zm::raw_tag>, const vector<unsigned char>& v, unsigned int) {
  return hex_of(v);
}
json value_json(zm::kind_traits<zm::message_tag>, const vector<unsigned char>& v, unsigned int level) {
  return nested_json(v.first, v.size(), level + 1);
}

json element_json(zm::kind_traits<zm::bool_array_tag>, bool e, unsigned int) { return e; }
json element_json(zm::kind_traits<zm::u32_array_tag>, unsigned int e, unsigned int) { return e; }
json element_json(zm::kind_traits<zm::string_array_tag>, const string& e, unsigned int) {
  return text_json(e);
}
json element_json(zm::kind_traits<zm::message_array_tag>, const message_bytes& e, unsigned int level) {
  return nested_json(e.first, e.size(), level + 1);
}
json element_json(zm::kind_traits<zm::raw_array_tag>, const vector<unsigned char>& e, unsigned int) {
  return hex_of(e);
}
template <class K, class T>
json element_json(K, const T&, unsigned int) {
  static_assert(sizeof(K) == 0, "this array kind needs a JSON form of its elements here");
  return json();
}

template <class K, class T>
json value_json(K k, const vector<T>& v, unsigned int level) {
  json values = json::array();
  for (const T* e = v.first; e != v.last; ++e) values.push_back(element_json(k, *e, level));
  return values;
}

// The dump's symbolic names of a value, shown beside it: the name of a
// protocol field's u32 value, and the handler named by the first address of
// SYS_TO and SYS_FROM.
template <class K, class V>
void add_value_names(json&, K, unsigned int, const V&) {}
void add_value_names(json& f, zm::kind_traits<zm::u32_tag>, unsigned int id, unsigned int value) {
  if (const char* name = zm::known_value_name(id, value)) f["value_name"] = name;
}
void add_value_names(json& f, zm::kind_traits<zm::u32_array_tag>, unsigned int id,
                     const vector<unsigned int>& value) {
  const unsigned int field = id & zm::number_mask;
  if ((field == zm::field_sys_to || field == zm::field_sys_from) && value.size() > 0 &&
      value.first[0] < zm::handler_count)
    f["handler"] = zm::handler_names[value.first[0]];
}

json message_json(const zm::message& m, unsigned int level) {
  json fields = json::array();
  zm::for_each_field(m, [&](auto kind, unsigned int id, const auto& value) {
    json f = field_json(id);
    f["value"] = value_json(kind, value, level);
    add_value_names(f, kind, id, value);
    fields.push_back(std::move(f));
  });
  json out = json::object();
  out["fields"] = std::move(fields);
  return out;
}

// ---- From a document ------------------------------------------------------------

const size_t max_length = 0xFFFF;

// Appends one step of a JSON pointer: "/" and the key or index, with "~"
// and "/" inside it written "~0" and "~1". The pointer is for a person to
// find the value by: a key longer than 64 bytes shows its start and "...".
void append_pointer_step(std::string& pointer, const std::string& step) {
  const size_t shown_bytes = 64;
  pointer += '/';
  for (size_t i = 0; i < step.size() && i < shown_bytes; ++i) {
    const char c = step[i];
    if (c == '~') pointer += "~0";
    else if (c == '/') pointer += "~1";
    else pointer += c;
  }
  if (step.size() > shown_bytes) pointer += "...";
}

// A value of the document quoted in an error: its JSON text, cut after 40
// bytes.
std::string quoted_value(const json& v) {
  std::string text = v.dump();
  if (text.size() > 40) text = text.substr(0, 40) + "...";
  return text;
}

// Builds the bytes of a document, keeping the JSON pointer of the value at
// hand for errors.
class packer {
 public:
  // Cleared when some table's order could not be rebuilt.
  bool order_kept = true;

  bytes message_bytes(const json& j, unsigned int level) {
    if (!j.is_object()) fail("expected a message object {\"fields\": [...]}");
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "fields" || (key == "bytes" && level > 0) ||
          (key == "passed_through" && level == 0))
        continue;
      enter(key);
      fail(level == 0 ? "unknown key in the message (expected \"fields\" and \"passed_through\")"
                      : "unknown key in a nested message (expected \"fields\" and \"bytes\")");
    }
    const auto fields = j.find("fields");
    const auto exact = j.find("bytes");
    if (exact != j.end()) {
      enter("bytes");
      bytes b = hex_value(*exact);
      if (fields != j.end()) {
        leave();
        check_same(b, *fields, level);
        enter("bytes");
      }
      leave();
      return b;
    }
    if (fields == j.end()) fail("a message needs \"fields\" (or, nested, \"bytes\")");
    if (level > max_nesting) {
      enter("fields");
      fail("a message nested more than " + std::to_string(max_nesting) +
           " levels deep is kept as \"bytes\", not \"fields\"");
    }
    enter("fields");
    std::vector<record> records = field_records(*fields, level);
    leave();
    bytes passed;
    const auto retained = j.find("passed_through");
    if (retained != j.end()) {
      enter("passed_through");
      passed = hex_value(*retained);
      if (passed_through_run(passed.data(), passed.size()) != passed.size())
        fail("expected complete records whose id words carry the pass-through mark (bit 25)");
      leave();
    }
    return assemble(records, passed, &order_kept);
  }

 private:
  [[noreturn]] void fail(const std::string& what) { throw pack_error(pointer(), what); }

  void enter(const std::string& key) { path_.push_back(key); }
  void enter(size_t index) { path_.push_back(std::to_string(index)); }
  void leave() { path_.pop_back(); }

  std::string pointer() const {
    std::string p;
    for (const std::string& part : path_) append_pointer_step(p, part);
    return p;
  }

  // "bytes" beside "fields": the bytes win, but only when they say the same.
  void check_same(const bytes& b, const json& fields, unsigned int level) {
    enter("fields");
    const bytes given = assemble(field_records(fields, level), bytes());
    const zm::message decoded(b.data(), static_cast<unsigned int>(b.size()));
    const bytes held = assemble(records_of(decoded), bytes());
    if (given != held)
      fail("the fields differ from what \"bytes\" holds; remove \"bytes\" to write the fields");
    leave();
  }

  std::vector<record> field_records(const json& fields, unsigned int level) {
    if (!fields.is_array()) fail("expected an array of fields");
    std::vector<record> records;
    records.reserve(fields.size());
    std::map<unsigned int, size_t> seen;
    for (size_t i = 0; i < fields.size(); ++i) {
      enter(i);
      records.push_back(field_record(fields[i], level));
      auto first = seen.emplace(records.back().id, i);
      if (!first.second) {
        enter("id");
        fail("field id " + hex_id(records.back().id) + " is already at /fields/" +
             std::to_string(first.first->second) + " of this message");
      }
      leave();
    }
    return records;
  }

  record field_record(const json& f, unsigned int level) {
    if (!f.is_object()) fail("expected a field object {\"id\": ..., \"kind\": ..., \"value\": ...}");
    for (auto it = f.begin(); it != f.end(); ++it) {
      const std::string& key = it.key();
      if (key == "id" || key == "kind" || key == "value") continue;
      enter(key);
      if (key == "name" || key == "value_name" || key == "handler") {
        if (!it->is_string()) fail("expected a string (it is shown for reading, and ignored)");
        leave();
        continue;
      }
      fail("unknown key in a field (expected id, kind, value, name, value_name, handler)");
    }
    const auto kind = f.find("kind");
    if (kind == f.end()) fail("a field needs a \"kind\"");
    enter("kind");
    unsigned int tag = 0;
    if (!kind->is_string() || !kind_of_name(kind->get<std::string>(), tag))
      fail("unknown kind " + quoted_value(*kind) +
           " (expected bool, u32, u64, string, message, raw, bool[], u32[], string[], "
           "message[] or raw[])");
    leave();
    const auto id_value = f.find("id");
    if (id_value == f.end()) fail("a field needs an \"id\"");
    enter("id");
    unsigned long long whole = 0;
    if (!whole_number(*id_value, whole) || whole > 0xFFFFFFFFull)
      fail(std::string("expected a field id, a whole number from 0 to 4294967295") +
           (id_value->is_number_float() ? written_whole : ""));
    const unsigned int id = static_cast<unsigned int>(whole);
    if (zm::kind_of(id) != tag) {
      const char* carried = kind_name(zm::kind_of(id));
      fail("field id " + hex_id(id) + " carries the tag of " +
           (carried ? std::string("kind ") + carried : std::string("no kind")) + ", not of " +
           kind->get<std::string>());
    }
    if ((id & short_flag) != 0)
      fail("field id " + hex_id(id) + " has bit 24 set, which the flat form uses as the record flag");
    leave();
    const auto value = f.find("value");
    if (value == f.end()) fail("a field needs a \"value\"");
    enter("value");
    record r = value_record(id, tag, *value, level);
    leave();
    return r;
  }

  record value_record(unsigned int id, unsigned int tag, const json& v, unsigned int level) {
    record r{id, {}};
    if (!zm::visit_kind(tag, [&](auto k) { r = kind_record(k, id, v, level); })) fail("unknown kind");
    return r;
  }

  // The record of a field's value, one overload a kind: the value is read
  // from the document, and the record is the writer's (record_of). Arrays
  // go element by element through element_of. A kind with none of its own
  // stops the build here until it has.
  record kind_record(zm::kind_traits<zm::bool_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, bool_value(v));
  }
  record kind_record(zm::kind_traits<zm::u32_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, u32_value(v));
  }
  record kind_record(zm::kind_traits<zm::u64_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, u64_value(v));
  }
  record kind_record(zm::kind_traits<zm::string_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, zm_text(text_value(v)));
  }
  record kind_record(zm::kind_traits<zm::raw_tag> k, unsigned int id, const json& v, unsigned int) {
    return record_of(k, id, zm_bytes(hex_value(v)));
  }
  record kind_record(zm::kind_traits<zm::message_tag> k, unsigned int id, const json& v, unsigned int level) {
    return record_of(k, id, zm_bytes(nested_value(v, level)));
  }
  template <class K>
  record kind_record(K k, unsigned int id, const json& v, unsigned int level) {
    static_assert((K::tag & zm::array_bit) != 0, "this kind needs a reading of its JSON value here");
    if (!v.is_array()) fail("expected an array");
    if (v.size() > max_length) fail("an array holds at most 65535 elements");
    typename K::value_type elements;
    elements.reserve(static_cast<unsigned int>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) {
      enter(i);
      elements.push_back(element_of(k, v[i], level));
      leave();
    }
    return record_of(k, id, elements);
  }

  // An array's element read from the document, one overload an array kind.
  bool element_of(zm::kind_traits<zm::bool_array_tag>, const json& e, unsigned int) { return bool_value(e); }
  unsigned int element_of(zm::kind_traits<zm::u32_array_tag>, const json& e, unsigned int) {
    return u32_value(e);
  }
  string element_of(zm::kind_traits<zm::string_array_tag>, const json& e, unsigned int) {
    return zm_text(text_value(e));
  }
  vector<unsigned char> element_of(zm::kind_traits<zm::raw_array_tag>, const json& e, unsigned int) {
    return zm_bytes(hex_value(e));
  }
  ::message_bytes element_of(zm::kind_traits<zm::message_array_tag>, const json& e, unsigned int level) {
    return zm_bytes(nested_value(e, level));
  }
  template <class K>
  void element_of(K, const json&, unsigned int) {
    static_assert(sizeof(K) == 0, "this array kind needs a reading of its JSON elements here");
  }

  static string zm_text(const std::string& s) {
    return string(s.data(), static_cast<unsigned int>(s.size()));
  }
  static vector<unsigned char> zm_bytes(const bytes& b) {
    return vector<unsigned char>(b.data(), b.data() + b.size());
  }

  bool bool_value(const json& v) {
    if (!v.is_boolean()) fail("expected true or false");
    return v.get<bool>();
  }

  // A JSON number written as a whole number, as its value: the parser holds
  // one without a sign as unsigned, and "-0" as a signed zero. A number
  // with a fraction or an exponent is a double, whose value may already be
  // rounded; it is refused even when whole ("1e3").
  static bool whole_number(const json& v, unsigned long long& n) {
    if (v.is_number_unsigned()) {
      n = v.get<unsigned long long>();
      return true;
    }
    if (v.is_number_integer() && v.get<long long>() == 0) {
      n = 0;
      return true;
    }
    return false;
  }
  static constexpr const char* written_whole = ", written without a fraction or an exponent";

  unsigned int u32_value(const json& v) {
    unsigned long long n = 0;
    if (whole_number(v, n) && n <= 0xFFFFFFFFull) return static_cast<unsigned int>(n);
    if (v.is_number_integer()) fail("number out of range for u32 (0 to 4294967295)");
    if (v.is_number()) fail(std::string("expected a whole number from 0 to 4294967295") + written_whole);
    fail("expected a number from 0 to 4294967295");
  }

  unsigned long long u64_value(const json& v) {
    unsigned long long whole = 0;
    if (whole_number(v, whole)) return whole;
    if (v.is_number_integer()) fail("number out of range for u64 (0 to 18446744073709551615)");
    if (!v.is_string())
      fail("expected a decimal string (or a whole number) from 0 to 18446744073709551615");
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty() || s.size() > 20) fail("expected a decimal string from 0 to 18446744073709551615");
    unsigned long long n = 0;
    for (char c : s) {
      if (c < '0' || c > '9') fail("expected a decimal string from 0 to 18446744073709551615");
      const unsigned int digit = static_cast<unsigned int>(c - '0');
      if (n > (~0ull - digit) / 10) fail("number out of range for u64 (0 to 18446744073709551615)");
      n = n * 10 + digit;
    }
    return n;
  }

  std::string text_value(const json& v) {
    if (!v.is_string()) fail("expected a string");
    std::string out, error;
    if (!unescape_text(v.get_ref<const std::string&>(), out, error)) fail(error);
    if (out.size() > max_length) fail("a string holds at most 65535 bytes");
    return out;
  }

  bytes hex_value(const json& v) {
    if (!v.is_string()) fail("expected a string of hex digit pairs");
    bytes out;
    std::string error;
    if (!bytes_of_hex(v.get_ref<const std::string&>(), out, error)) fail(error);
    if (out.size() > max_length) fail("a value holds at most 65535 bytes");
    return out;
  }

  bytes nested_value(const json& v, unsigned int level) {
    bytes b = message_bytes(v, level + 1);
    if (b.size() > max_length) fail("the nested message takes more than 65535 bytes");
    return b;
  }

  std::vector<std::string> path_;
};

// Length of the well-formed UTF-8 sequence at p (at most n bytes) for a
// character of U+00A0 or above, or 0.
size_t utf8_sequence(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t length;
  unsigned int code;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (n < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  // Overlong forms, surrogates, code points past U+10FFFF, C1 controls.
  if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) return 0;
  if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) return 0;
  if (code < 0xA0) return 0;
  return length;
}

}  // namespace

std::string escape_text(const char* text, size_t n) {
  static const char digits[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  std::string out;
  out.reserve(n + n / 4 + 8);
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t length = c >= 0x80 ? utf8_sequence(p + i, n - i) : 0) {
      out.append(text + i, length);
      i += length;
    } else {
      const char escape[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
      out.append(escape, 4);
      ++i;
    }
  }
  return out;
}

bool unescape_text(const std::string& text, std::string& out, std::string& error) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out += '\\';
      ++i;
      continue;
    }
    if (i + 3 < text.size() && text[i + 1] == 'x' && hex_digit(text[i + 2]) >= 0 &&
        hex_digit(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
      i += 3;
      continue;
    }
    error = "bad escape at character " + std::to_string(i) +
            " (a backslash starts \\\\ or \\xHH; write a backslash itself as \\\\)";
    return false;
  }
  return true;
}

json to_json(const zm::message& m) {
  json out = message_json(m, 0);
  const zm::flat_span kept = zm::passed_through(m);
  if (kept.size > 0) out["passed_through"] = hex_of(kept.data, kept.size);
  return out;
}

std::vector<unsigned char> pack_json(const json& document, bool* order_kept) {
  packer p;
  std::vector<unsigned char> flat = p.message_bytes(document, 0);
  if (order_kept != nullptr) *order_kept = p.order_kept;
  return flat;
}

namespace {

// Builds the document parse_document gives from the parser's events, as the
// parser's own builder would, with two checks on the way: the depth bound,
// and a key given twice in one object (the parser would keep the last, so a
// document with two "fields" or a field with two "value"s says two things
// at once; it is refused with the pointer of the second).
//
// The parser's own builder, with the callback these checks took, cost time
// in the square of the input on ordinary documents. It added each member to
// its object as it was read: in an ordered object that first walks the
// members so far, to look the key up, and whenever the object's block grows
// it copies those members whole, each deep value by a recursion as deep as
// it is (their keys are const, so they cannot be moved). And after each
// object or array it closed, it walked the members of the one around it for
// a value to drop. So an object of n keys, and an array of n objects (the
// "fields" of a message of n fields), took time in n * n, and a value d
// objects down was copied up to d times. Here an open object's members wait
// in a list of their own, whose growth moves them, and go into the object
// when it closes, into a block made for all of them; keys are checked
// against the set of those seen, which the duplicate check needs anyway.
//
// Refusals wait for the end of the text: a document that is no JSON at all
// gets the parser's error, as before.
class document_builder {
 public:
  explicit document_builder(size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool v) { return scalar(json(v)); }
  bool number_integer(json::number_integer_t v) { return scalar(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return scalar(json(v)); }
  bool number_float(json::number_float_t v, const std::string&) { return scalar(json(v)); }
  bool string(std::string& v) { return scalar(json(v)); }
  bool binary(json::binary_t& v) { return scalar(json(v)); }

  bool start_object(size_t) { return open(true); }
  bool start_array(size_t) { return open(false); }

  bool key(std::string& k) {
    if (!within_bound()) return true;
    open_value& in = open_.back();
    in.key = k;
    if (!in.keys.insert(k).second) {
      for (const open_value& o : open_)
        append_pointer_step(failure_path_, o.object ? o.key : std::to_string(o.elements.size()));
      failure_ = "this key is already in the object (JSON keeps only one)";
    }
    return true;
  }

  bool end_object() { return close(); }
  bool end_array() { return close(); }

  template <class Exception>
  bool parse_error(size_t, const std::string&, const Exception& e) {
    throw e;
  }

  // The document, once the whole text was read. Throws pack_error for a
  // document refused on the way.
  json document() {
    if (!failure_.empty()) throw pack_error(failure_path_, failure_);
    return std::move(root_);
  }

 private:
  struct open_value {
    bool object;
    std::string key;              // an object's key of the value being read
    std::set<std::string> keys;   // an object's keys so far
    std::vector<std::pair<std::string, json>> members;  // an object's members so far
    json::array_t elements;       // an array's elements so far
  };
  static_assert(std::is_nothrow_move_constructible<open_value>::value,
                "open values move, not copy, as the list of them grows");

  // Nothing more is built once the document is refused; the rest of the
  // text is only read through.
  bool within_bound() {
    if (!failure_.empty()) return false;
    if (open_.size() > max_depth_) {
      failure_ = "JSON nested more than " + std::to_string(max_depth_) + " levels deep";
      return false;
    }
    return true;
  }

  bool scalar(json&& v) {
    if (within_bound()) add(std::move(v));
    return true;
  }

  bool open(bool object) {
    if (within_bound()) open_.push_back(open_value{object, std::string(), {}, {}, {}});
    return true;
  }

  bool close() {
    if (!failure_.empty()) return true;
    open_value& done = open_.back();
    json v;
    if (done.object) {
      v = json::object();
      // Into a block for all the members, keys known to be distinct:
      // straight onto the object's list, past its look-up.
      json::object_t::Container& members = v.get_ref<json::object_t&>();
      members.reserve(done.members.size());
      for (auto& m : done.members) members.emplace_back(std::move(m.first), std::move(m.second));
    } else {
      v = json::array();
      v.get_ref<json::array_t&>().swap(done.elements);
    }
    open_.pop_back();
    add(std::move(v));
    return true;
  }

  void add(json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return;
    }
    open_value& in = open_.back();
    if (in.object)
      in.members.emplace_back(std::move(in.key), std::move(v));
    else
      in.elements.push_back(std::move(v));
  }

  const size_t max_depth_;
  std::vector<open_value> open_;
  json root_;
  std::string failure_, failure_path_;
};

}  // namespace

json parse_document(const std::string& text) {
  // Well beyond any document to_json writes (a few JSON levels per message
  // level), and far from exhausting the stack of the code that walks it.
  document_builder builder(1024);
  json::sax_parse(text, &builder);
  return builder.document();
}

}  // namespace zm_json
