// The text dump of a message: one line per field, in the writer's order, each
// after the caller's prefix.
//
// Nested messages (message values and message array elements) are decoded
// from their bytes and dumped four blanks further in. Nesting is bounded: a
// value nested deeper than max_nesting levels below the dumped message is not
// decoded and shows as an unreadable one (its head line, then the nested
// header and footer with nothing between), so no input can run the stack
// out however deeply it nests.
//
// The terminal-safe form (dump.h) writes string values through
// append_terminal_safe and is otherwise the same dump.
#include "message/dump.h"

#include "message/fields.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/names.h"
#include "support/ostream.h"
#include "support/string.h"

namespace zm {

namespace {

// Levels of nested messages the dump decodes below the dumped one.
const unsigned int max_nesting = 64;

const char header[] = "--- zm::message --------";
const char footer[] = "------------------------";
const char indent[] = "    ";

// How string values are written.
enum text_form { as_is, terminal_safe };

void dump_body(const message& m, ostream& out, const string& prefix, unsigned int depth,
               text_form form);

void write_text(ostream& out, const string& text, text_form form) {
  if (form == as_is) {
    out << text;
    return;
  }
  string safe;
  append_terminal_safe(safe, text.c_str(), text.size());
  out << safe;
}

void dump_nested(const vector<unsigned char>& flat, ostream& out, const string& prefix,
                 unsigned int depth, text_form form) {
  string inner(prefix);
  inner.append(indent);
  if (depth >= max_nesting) {
    out << inner << header << endl;
    out << inner << footer << endl;
    return;
  }
  const message nested(flat);
  dump_body(nested, out, inner, depth + 1, form);
}

// The start of a field's line: prefix, kind and field name, up to the
// bracket that closes the name.
void head(ostream& out, const string& prefix, const char* kind, unsigned int id) {
  out << prefix << " " << kind << " [" << field_name(id);
}

const char* truth(bool b) { return b ? "true" : "false"; }

// The rest of a field's line (and the nested messages after it), one
// function per kind.
struct value_dumper {
  ostream& out;
  const string& prefix;
  unsigned int depth;
  text_form form;
  unsigned int id;

  void value(kind_traits<bool_tag>, bool v) { out << "]=" << truth(v) << endl; }
  // A protocol field's value shows its name.
  void value(kind_traits<u32_tag>, unsigned int v) { out << "]=" << dec << value_name(id, v) << endl; }
  void value(kind_traits<u64_tag>, unsigned long long v) { out << "]=" << v << endl; }
  void value(kind_traits<string_tag>, const string& v) {
    out << "]=";
    write_text(out, v, form);
    out << endl;
  }
  void value(kind_traits<raw_tag>, const vector<unsigned char>& v) {
    out << "]=#" << v.size() << endl;
  }
  void value(kind_traits<message_tag>, const vector<unsigned char>& v) {
    out << "]..." << endl;
    dump_nested(v, out, prefix, depth, form);
  }
  void value(kind_traits<string_array_tag>, const vector<string>& v) {
    out << "]=";
    for (const string* s = v.first; s != v.last; ++s) {
      write_text(out, *s, form);
      out << ", ";
    }
    out << endl;
  }
  void value(kind_traits<raw_array_tag>, const vector<vector<unsigned char> >& v) {
    out << "]=";
    for (const vector<unsigned char>* r = v.first; r != v.last; ++r) out << "#" << r->size() << ", ";
    out << endl;
  }
  void value(kind_traits<bool_array_tag>, const vector<bool>& v) {
    out << "]=";
    for (const bool* e = v.first; e != v.last; ++e) out << truth(*e) << ", ";
    out << endl;
  }
  // The first address of SYS_TO and SYS_FROM shows its handler's name.
  void value(kind_traits<u32_array_tag>, const vector<unsigned int>& v) {
    out << "]=";
    const unsigned int field = id & number_mask;
    const bool addressed = field == field_sys_to || field == field_sys_from;
    for (const unsigned int* e = v.first; e != v.last; ++e) {
      out << *e;
      if (addressed && e == v.first && *e < handler_count) out << "(" << handler_names[*e] << ")";
      out << ", ";
    }
    out << endl;
  }
  void value(kind_traits<message_array_tag>, const vector<message_bytes>& v) {
    out << "].." << endl;
    for (const message_bytes* e = v.first; e != v.last; ++e) dump_nested(*e, out, prefix, depth, form);
    out << endl;
  }
  // Every kind has its own line above; a kind without one stops the build.
  template <class Kind, class Value>
  void value(Kind, const Value&) {
    static_assert(sizeof(Kind) == 0, "this kind needs a dump line of its own");
  }
};

void dump_body(const message& m, ostream& out, const string& prefix, unsigned int depth,
               text_form form) {
  out << prefix << header << endl;
  for_each_field(m, [&](auto kind, unsigned int id, const auto& value) {
    head(out, prefix, kind.name(), id);
    value_dumper{out, prefix, depth, form, id}.value(kind, value);
  });
  out << prefix << footer << endl;
}

}  // namespace

void append_terminal_safe(string& out, const char* text, unsigned int n) {
  // One pass to size the result, so that the text grows once: a string
  // grows to exactly the size asked for, and byte-by-byte appends would copy
  // the whole text again for every byte.
  unsigned int extra = 0;
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') extra += 1;
    else if (c < 0x20 || c > 0x7E) extra += 3;
  }
  out.reserve(out.size() + n + extra);
  static const char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\') {
      out.append("\\\\", 2);
    } else if (c < 0x20 || c > 0x7E) {
      const char escape[4] = {'\\', 'x', digits[c >> 4], digits[c & 0xF]};
      out.append(escape, 4);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

void dump_terminal_safe(const message& m, ostream& out, const string& prefix) {
  dump_body(m, out, prefix, 0, terminal_safe);
}

void message::dump(ostream& out, const string& prefix) const {
  dump_body(*this, out, prefix, 0, as_is);
}

}  // namespace zm
