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

#include "message/body.h"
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

void head(ostream& out, const string& prefix, const char* kind, unsigned int id) {
  out << prefix << kind << field_name(id);
}

const char* truth(bool b) { return b ? "true" : "false"; }

void dump_body(const message& m, ostream& out, const string& prefix, unsigned int depth,
               text_form form) {
  const message_body* b = message_access::body(m);
  out << prefix << header << endl;

  if (b->inline_bool_id != no_id) {
    head(out, prefix, " bool [", b->inline_bool_id);
    out << "]=" << truth(b->inline_bool_value) << endl;
  } else if (b->bool_table != nullptr) {
    const bool_id_table& t = *b->bool_table;
    for (unsigned int i = t.next(0xFFFFFFFFu); i < t.capacity; i = t.next(i)) {
      head(out, prefix, " bool [", t.entries[i].key);
      out << "]=" << truth(t.entries[i].value) << endl;
    }
  }

  const u32_id_table& u32s = b->u32_table;
  for (unsigned int i = u32s.next(0xFFFFFFFFu); i < u32s.capacity; i = u32s.next(i)) {
    head(out, prefix, " u32 [", u32s.entries[i].key);
    out << "]=" << dec << value_name(u32s.entries[i].key, u32s.entries[i].value) << endl;
  }

  for (const scalar_node* n = b->scalars; n != nullptr; n = n->next) {
    switch (kind_of(n->id)) {
      case u64_tag:
        head(out, prefix, " u64 [", n->id);
        out << "]=" << n->u64 << endl;
        break;
      case string_tag:
        head(out, prefix, " string [", n->id);
        out << "]=";
        write_text(out, n->text, form);
        out << endl;
        break;
      case raw_tag:
        head(out, prefix, " raw [", n->id);
        out << "]=#" << n->bytes.size() << endl;
        break;
      case message_tag:
        head(out, prefix, " message [", n->id);
        out << "]..." << endl;
        dump_nested(n->bytes, out, prefix, depth, form);
        break;
      default:
        break;
    }
  }

  for (const array_node* n = b->arrays; n != nullptr; n = n->next) {
    switch (kind_of(n->id)) {
      case string_array_tag:
        head(out, prefix, " string[] [", n->id);
        out << "]=";
        for (const string* s = n->strings.first; s != n->strings.last; ++s) {
          write_text(out, *s, form);
          out << ", ";
        }
        out << endl;
        break;
      case raw_array_tag:
        head(out, prefix, " raw[] [", n->id);
        out << "]=";
        for (const vector<unsigned char>* r = n->raws.first; r != n->raws.last; ++r)
          out << "#" << r->size() << ", ";
        out << endl;
        break;
      case bool_array_tag:
        head(out, prefix, " bool[] [", n->id);
        out << "]=";
        for (const bool* e = n->bools.first; e != n->bools.last; ++e) out << truth(*e) << ", ";
        out << endl;
        break;
      case u32_array_tag: {
        head(out, prefix, " u32[] [", n->id);
        out << "]=";
        const unsigned int field = n->id & number_mask;
        const bool addressed = field == field_sys_to || field == field_sys_from;
        for (const unsigned int* e = n->u32s.first; e != n->u32s.last; ++e) {
          out << *e;
          if (addressed && e == n->u32s.first && *e < handler_count)
            out << "(" << handler_names[*e] << ")";
          out << ", ";
        }
        out << endl;
        break;
      }
      case message_array_tag:
        head(out, prefix, " message[] [", n->id);
        out << "].." << endl;
        for (const message_bytes* e = n->messages.first; e != n->messages.last; ++e)
          dump_nested(*e, out, prefix, depth, form);
        out << endl;
        break;
      default:
        break;
    }
  }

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
