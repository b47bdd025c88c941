// Text of windows: the value a row shows, edits of a row's value from text,
// and the rendering of a whole window.
#include <stdio.h>

#include "corvane/window_model.h"
#include "message/dump.h"
#include "message/format.h"

namespace corvane {

using namespace model;

namespace {

// Appends the class name inside an objtype() text ("virtual const char*
// X::objtype()" gives X), or the whole text when it has another shape.
void class_name(const char* objtype, string& out) {
  if (!objtype) return;
  const char* start = strstr(objtype, "* ");
  const char* end = strstr(objtype, "::objtype");
  if (start && end && start + 2 <= end) out.append(start + 2, end);
  else out.append(objtype);
}

// The digits are made lowest first into the end of a buffer and appended in
// one piece: a string grows to exactly the size asked for.
void append_number(string& out, unsigned int value, unsigned int base) {
  if (base < 2 || base > 16) base = 10;
  char digits[32];
  unsigned int at = sizeof digits;
  do {
    digits[--at] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value);
  out.append(digits + at, sizeof digits - at);
}

// Reads a whole number in `base` (0x allowed for 16); false on any other
// text, with *overflow set when the digits exceed 32 bits.
bool parse_number(const char* text, unsigned int base, unsigned int* out, bool* overflow) {
  if (base < 2 || base > 16) base = 10;
  *overflow = false;
  if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!*text) return false;
  unsigned long long value = 0;
  for (; *text; ++text) {
    char c = *text;
    unsigned int digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned int>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned int>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned int>(c - 'A' + 10);
    else return false;
    if (digit >= base) return false;
    value = value * base + digit;
    if (value > 0xFFFFFFFFull) *overflow = true;
    if (*overflow) value = 0xFFFFFFFFull + 1;  // keep reading, stay above the range
  }
  *out = static_cast<unsigned int>(value);
  return true;
}

bool parse_bool(const char* text, Bool* out) {
  static const char* const yes[] = {"yes", "true", "on", "1"};
  static const char* const no[] = {"no", "false", "off", "0"};
  for (const char* t : yes) {
    if (strcmp(text, t) == 0) return *out = 1, true;
  }
  for (const char* t : no) {
    if (strcmp(text, t) == 0) return *out = 0, true;
  }
  return false;
}

}  // namespace

namespace model {

void value_text(const view& v, string& out) {
  switch (v.kind_) {
    case row_kind::mac_address:
    case row_kind::optional_mac_address: {
      const vector<unsigned char>& bytes = *static_cast<const vector<unsigned char>*>(v.member_);
      if (bytes.size() == 0) {
        if (v.kind_ == row_kind::mac_address) out.append("00:00:00:00:00:00");
        break;
      }
      // Three characters a byte, reserved at once: a string grows to exactly
      // the size asked for, so appending pair by pair would copy the whole
      // text again for every byte.
      out.reserve(out.size() + 3 * bytes.size() - 1);
      static const char digits[] = "0123456789ABCDEF";
      for (unsigned int i = 0; i < bytes.size(); ++i) {
        const char pair[3] = {':', digits[bytes.first[i] >> 4], digits[bytes.first[i] & 0xF]};
        if (i) out.append(pair, 3);
        else out.append(pair + 1, 2);
      }
      break;
    }
    case row_kind::choice: {
      Number value = *static_cast<const Number*>(v.member_);
      if (v.names_ && value < v.names_->size()) out.append(v.names_->entry(value));
      else append_number(out, value, 10);
      break;
    }
    case row_kind::flag:
      out.append(*static_cast<const Bool*>(v.member_) ? "yes" : "no");
      break;
    case row_kind::number:
      append_number(out, *static_cast<const Number*>(v.member_), v.numbers_[0]);
      break;
    case row_kind::text: {
      // Texts come from routers: shown terminal-safe, so that control bytes
      // cannot drive the terminal or forge lines of the window.
      const string& text = *static_cast<const string*>(v.member_);
      zm::append_terminal_safe(out, text.c_str(), text.size());
      break;
    }
  }
}

edit_result apply_edit(const window& w, view& v, const char* text, bool store) {
  if (v.read_only_ || !w.editable_) return edit_read_only;
  switch (v.kind_) {
    case row_kind::mac_address:
    case row_kind::optional_mac_address:
      return edit_read_only;
    case row_kind::choice: {
      // The empty text names no entry: an empty entry (the plug-in's first)
      // stands for a value that is not set, which an edit cannot choose.
      if (!v.names_ || !*text) return edit_bad_value;
      unsigned int index = v.names_->index_of(text);
      if (index == v.names_->size()) return edit_bad_value;
      if (store) *static_cast<Number*>(v.member_) = index;
      return edit_done;
    }
    case row_kind::flag: {
      Bool value;
      if (!parse_bool(text, &value)) return edit_bad_value;
      if (store) *static_cast<Bool*>(v.member_) = value;
      return edit_done;
    }
    case row_kind::number: {
      unsigned int value;
      bool overflow;
      if (!parse_number(text, v.numbers_[0], &value, &overflow)) return edit_bad_value;
      if (overflow || value < v.numbers_[1] || value > v.numbers_[2]) return edit_out_of_range;
      if (store) *static_cast<Number*>(v.member_) = value;
      return edit_done;
    }
    case row_kind::text: {
      // A text goes to the router as a message value, which holds at most
      // 65535 bytes, whatever longer maximum the view states.
      size_t n = strlen(text);
      if (n > zm::flat::long_max) return edit_out_of_range;
      if (n != 0 && (n < v.numbers_[0] || n > v.numbers_[1])) return edit_out_of_range;
      if (store) *static_cast<string*>(v.member_) = text;
      return edit_done;
    }
  }
  return edit_bad_value;
}

row_input input_of(const window& w, const view& v) {
  if (v.read_only_ || !w.editable_) return row_input::none;
  switch (v.kind_) {
    case row_kind::mac_address:
    case row_kind::optional_mac_address:
      return row_input::none;
    case row_kind::choice:
      return row_input::choice;
    case row_kind::flag:
      return row_input::flag;
    case row_kind::number:
    case row_kind::text:
      return row_input::text;
  }
  return row_input::none;
}

void accepted_text(const window& w, const view& v, string& out) {
  if (input_of(w, v) == row_input::none) {
    out.append("the row is read-only");
    return;
  }
  char line[160];
  switch (v.kind_) {
    case row_kind::mac_address:
    case row_kind::optional_mac_address:
      return;  // read-only, above
    case row_kind::choice: {
      out.append("expected one of: ");
      bool first = true;
      for (unsigned int e = 0; v.names_ && e < v.names_->size(); ++e) {
        const char* entry = v.names_->entry(e);
        if (!*entry) continue;
        if (!first) out.append(", ");
        out.append(entry);
        first = false;
      }
      return;
    }
    case row_kind::flag:
      out.append("expected yes, no, true, false, on, off, 1 or 0");
      return;
    case row_kind::number: {
      const unsigned int base = v.numbers_[0] >= 2 && v.numbers_[0] <= 16 ? v.numbers_[0] : 10;
      if (base == 16)
        snprintf(line, sizeof line, "expected a hexadecimal number (0x allowed) from %X to %X",
                 v.numbers_[1], v.numbers_[2]);
      else if (base == 10)
        snprintf(line, sizeof line, "expected a decimal number from %u to %u", v.numbers_[1],
                 v.numbers_[2]);
      else
        snprintf(line, sizeof line, "expected a number in base %u, from %u to %u (decimal)", base,
                 v.numbers_[1], v.numbers_[2]);
      out.append(line);
      return;
    }
    case row_kind::text: {
      const unsigned int most = v.numbers_[1] < zm::flat::long_max ? v.numbers_[1] : zm::flat::long_max;
      if (v.numbers_[0] <= 1)
        snprintf(line, sizeof line, "expected a text of at most %u bytes", most);
      else
        snprintf(line, sizeof line, "expected no text or one of %u to %u bytes", v.numbers_[0],
                 most);
      out.append(line);
      return;
    }
  }
}

// Copies a text into a caller's buffer, snprintf-style.
unsigned int give_text(const string& text, char* out, unsigned int size) {
  if (size) {
    unsigned int n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(out, text.c_str(), n);
    out[n] = 0;
  }
  return text.size();
}

}  // namespace model

void class_name_of(IObject* object, string& out) {
  if (object) class_name(object->objtype(), out);
}

unsigned int row_text(const IObjectWindow* w, unsigned int t, unsigned int r, char* out,
                      unsigned int size) {
  window* ours = live_as<window>(w, class_window);
  const row* found = ours ? ours->row_at(t, r) : 0;
  string text;
  if (found) value_text(*found->shown, text);
  return give_text(text, out, size);
}

namespace {

// Where a window's text goes: counted only (text null), or appended. The
// rendering runs twice, once to count and once into a string reserved to
// the count: a string grows to exactly the size asked for, so appending
// piece by piece would copy the whole text again for every piece.
struct text_sink {
  string* text;
  unsigned int length;

  void add(const char* s, unsigned int n) {
    if (text) text->append(s, n);
    length += n;
  }
  void add(const char* s) { add(s, static_cast<unsigned int>(strlen(s))); }
  void add(const string& s) { add(s.c_str(), s.size()); }
  void add(unsigned int n, char c) {
    if (text) text->append(n, c);
    length += n;
  }
};

void render_into(const window& w, text_sink& text) {
  unsigned int width = 0;
  for (unsigned int t = 0; t < w.tabs_.size(); ++t) {
    const tab& k = *w.tabs_.first[t];
    for (unsigned int r = 0; r < k.rows.size(); ++r) {
      unsigned int n = k.rows.first[r]->shown->label_.size();
      if (n > width) width = n;
    }
  }

  text.add("Window: ");
  string class_text;
  class_name_of(w.object_, class_text);
  text.add(class_text);
  // Objects the host made through a kind's factory are interfaces: show
  // their name too, terminal-safe since it comes from the router.
  IObject* object = w.object_;
  if (made_by_factory(object)) {
    const string& name = static_cast<Interface*>(object)->name;
    if (!name.empty()) {
      string safe;
      zm::append_terminal_safe(safe, name.c_str(), name.size());
      text.add(" \"");
      text.add(safe);
      text.add("\"");
    }
  }
  if (!w.editable_) text.add(" (read-only)");
  text.add("\n");
  for (unsigned int t = 0; t < w.tabs_.size(); ++t) {
    const tab& k = *w.tabs_.first[t];
    text.add("[");
    text.add(k.title);
    text.add("]\n");
    if (k.rows.size() == 0) text.add("  (no rows)\n");
    for (unsigned int r = 0; r < k.rows.size(); ++r) {
      const row& line = *k.rows.first[r];
      text.add("  ");
      text.add(line.shown->label_);
      text.add(width + 2 - line.shown->label_.size(), ' ');
      string value;
      value_text(*line.shown, value);
      text.add(value);
      if (!line.note.empty()) {
        text.add("  (");
        text.add(line.note);
        text.add(")");
      }
      text.add("\n");
    }
  }
}

}  // namespace

unsigned int render_window(const IObjectWindow* w, char* out, unsigned int size) {
  window* ours = live_as<window>(w, class_window);
  string text;
  if (!ours) return give_text(text, out, size);
  text_sink count = {0, 0};
  render_into(*ours, count);
  text.reserve(count.length);
  text_sink fill = {&text, 0};
  render_into(*ours, fill);
  return give_text(text, out, size);
}

const char* edit_result_text(edit_result result) {
  switch (result) {
    case edit_done: return "done";
    case edit_unknown_label: return "unknown label";
    case edit_read_only: return "read-only";
    case edit_bad_value: return "bad value";
    case edit_out_of_range: return "out of range";
  }
  return "unknown result";
}

}  // namespace corvane
