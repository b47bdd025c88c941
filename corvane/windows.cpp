// Object windows, their tabs and rows, views, enumerations, the text
// rendering of a window and edits by label.
//
// A window keeps references on its parent, its object, each view and each
// status object, and gives them all back when it is destroyed, views first
// (they point into the status objects). Views keep their enumerations.
// Whatever the plug-in hands over and the window cannot take (a view after
// finish, a status object for a window that is not ours) belongs to the host
// all the same, so the host disposes of it instead of leaking it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane/host_object.h"
#include "message/dump.h"

namespace corvane {

namespace {

// Plain records of the window live in malloc blocks like everything else.
struct host_record {
  static void* operator new(size_t bytes) noexcept { return malloc(bytes); }
  static void operator delete(void* p) { free(p); }
};

// Destroys an object handed to the host that nobody holds yet.
void dispose(IBase* object, const char* what) {
  if (!object || object->getRefCount() > 0) return;
  retain_object(object, what);
  release_object(object, what);
}

class enum_table : public counted<IEnum> {
 public:
  enum_table() : counted(class_enum, "enum") {}
  ~enum_table() override {
    for (unsigned int i = 0; i < entries_.size(); ++i) free(entries_.first[i]);
  }

  void add(const char* text) {
    size_t n = strlen(text);
    char* copy = static_cast<char*>(malloc(n + 1));
    memcpy(copy, text, n + 1);
    entries_.push_back(copy);
  }

  void reserve(unsigned int n) { entries_.reserve(n); }
  unsigned int size() const { return entries_.size(); }
  const char* entry(unsigned int i) const { return entries_.first[i]; }

  // The index of the entry with the text, or size() when none has it.
  unsigned int index_of(const char* text) const {
    for (unsigned int i = 0; i < size(); ++i) {
      if (strcmp(entries_.first[i], text) == 0) return i;
    }
    return size();
  }

 private:
  vector<char*> entries_;
};

enum view_kind { mac_view, opt_mac_view, enum_view, boolean_view, number_view, string_view };

class view : public counted<IView> {
 public:
  view(const char* maker, view_kind kind, const string& label, void* member, bool read_only)
      : counted(class_view, "view"),
        maker_(maker),
        kind_(kind),
        label_(label),
        member_(member),
        read_only_(read_only),
        names_(0) {
    about_ = member;
    numbers_[0] = numbers_[1] = numbers_[2] = 0;
  }
  ~view() override {
    if (names_) names_->release();
  }

  const char* maker_;
  view_kind kind_;
  string label_;
  void* member_;
  bool read_only_;
  unsigned int numbers_[3];
  enum_table* names_;
};

struct row : host_record {
  view* shown;
  string note;
};

struct tab : host_record {
  string title;
  tab_kind kind;
  IObject* status;  // held; the status tab's object
  vector<row*> rows;
};

class window : public counted<IObjectWindow> {
 public:
  window(IBase* parent, IObject* object, bool editable)
      : counted(class_window, "window"),
        parent_(parent),
        object_(object),
        editable_(editable),
        finished_(false) {
    about_ = object;
    retain_object(parent_, "parent");
    retain_object(object_, "object");
  }

  ~window() override {
    for (unsigned int t = 0; t < tabs_.size(); ++t) {
      tab* k = tabs_.first[t];
      for (unsigned int r = 0; r < k->rows.size(); ++r) {
        k->rows.first[r]->shown->release();
        delete k->rows.first[r];
      }
    }
    for (unsigned int t = 0; t < tabs_.size(); ++t) {
      tab* k = tabs_.first[t];
      release_object(k->status, "status");
      delete k;
    }
    release_object(object_, "object");
    release_object(parent_, "parent");
  }

  // Record: target = window, arg = view, text = its label, note = note,
  // numbers[0] = the tab it went to, flag = taken.
  void addView(IView* v, const string& note) override {
    unsigned int at = record_size();
    event& e = add_event(call, "addView");
    e.target = static_cast<IObjectWindow*>(this);
    e.arg = v;
    copy_text(e.note, sizeof e.note, note);
    view* ours = live_as<view>(v, class_view);
    if (ours) copy_text(e.text, sizeof e.text, ours->label_);
    if (!ours || finished_) {
      dispose(v, "view");
      return;
    }
    if (tabs_.size() == 0) open_tab("", plain_tab, 0);
    tab* last = tabs_.first[tabs_.size() - 1];
    row* r = new row;
    r->shown = ours;
    r->note = note;
    // Views arrive one call at a time; a vector grows to exactly the size
    // asked for, so room is made for twice as many.
    if (last->rows.size() == last->rows.capacity()) last->rows.reserve(2 * last->rows.size() + 8);
    last->rows.push_back(r);
    ours->retain();
    event& done = event_at(at);
    done.numbers[0] = tabs_.size() - 1;
    done.flag = true;
  }

  // Record: target = window, flag = result.
  bool finish() override {
    event& e = add_event(call, "finish");
    e.target = static_cast<IObjectWindow*>(this);
    if (finished_) return false;
    finished_ = true;
    e.flag = true;
    return true;
  }

  // Record: target = window, text = title, numbers[0] = the new tab's index,
  // flag = opened.
  void addTab(const string& title) override {
    event& e = add_event(call, "addTab");
    e.target = static_cast<IObjectWindow*>(this);
    copy_text(e.text, sizeof e.text, title);
    if (finished_) return;
    open_tab(title, plain_tab, 0);
    e.numbers[0] = tabs_.size() - 1;
    e.flag = true;
  }

  void open_tab(const string& title, tab_kind kind, IObject* status) {
    tab* k = new tab;
    k->title = title;
    k->kind = kind;
    k->status = status;
    if (tabs_.size() == tabs_.capacity()) tabs_.reserve(2 * tabs_.size() + 4);
    tabs_.push_back(k);
  }

  // The row with the label, first in tab order, or null.
  row* find_row(const char* label) const {
    for (unsigned int t = 0; t < tabs_.size(); ++t) {
      const tab* k = tabs_.first[t];
      for (unsigned int r = 0; r < k->rows.size(); ++r) {
        if (k->rows.first[r]->shown->label_.compare(label) == 0) return k->rows.first[r];
      }
    }
    return 0;
  }

  const row* row_at(unsigned int t, unsigned int r) const {
    if (t >= tabs_.size() || r >= tabs_.first[t]->rows.size()) return 0;
    return tabs_.first[t]->rows.first[r];
  }

  IBase* parent_;
  IObject* object_;
  bool editable_;
  bool finished_;
  vector<tab*> tabs_;
};

// ---- Value texts and edits ---------------------------------------------------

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

void value_text(const view& v, string& out) {
  switch (v.kind_) {
    case mac_view:
    case opt_mac_view: {
      const vector<unsigned char>& bytes = *static_cast<const vector<unsigned char>*>(v.member_);
      if (bytes.size() == 0) {
        if (v.kind_ == mac_view) out.append("00:00:00:00:00:00");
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
    case enum_view: {
      Number value = *static_cast<const Number*>(v.member_);
      if (v.names_ && value < v.names_->size()) out.append(v.names_->entry(value));
      else append_number(out, value, 10);
      break;
    }
    case boolean_view:
      out.append(*static_cast<const Bool*>(v.member_) ? "yes" : "no");
      break;
    case number_view:
      append_number(out, *static_cast<const Number*>(v.member_), v.numbers_[0]);
      break;
    case string_view: {
      // Texts come from routers: shown terminal-safe, so that control bytes
      // cannot drive the terminal or forge lines of the window.
      const string& text = *static_cast<const string*>(v.member_);
      zm::append_terminal_safe(out, text.c_str(), text.size());
      break;
    }
  }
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

edit_result apply_edit(const window& w, view& v, const char* text) {
  if (v.read_only_ || !w.editable_) return edit_read_only;
  switch (v.kind_) {
    case mac_view:
    case opt_mac_view:
      return edit_read_only;
    case enum_view: {
      if (!v.names_) return edit_bad_value;
      unsigned int index = v.names_->index_of(text);
      if (index == v.names_->size()) return edit_bad_value;
      *static_cast<Number*>(v.member_) = index;
      return edit_done;
    }
    case boolean_view: {
      Bool value;
      if (!parse_bool(text, &value)) return edit_bad_value;
      *static_cast<Bool*>(v.member_) = value;
      return edit_done;
    }
    case number_view: {
      unsigned int value;
      bool overflow;
      if (!parse_number(text, v.numbers_[0], &value, &overflow)) return edit_bad_value;
      if (overflow || value < v.numbers_[1] || value > v.numbers_[2]) return edit_out_of_range;
      *static_cast<Number*>(v.member_) = value;
      return edit_done;
    }
    case string_view: {
      size_t n = strlen(text);
      if (n != 0 && (n < v.numbers_[0] || n > v.numbers_[1])) return edit_out_of_range;
      *static_cast<string*>(v.member_) = text;
      return edit_done;
    }
  }
  return edit_bad_value;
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

const char* tab_title(const tab& k) { return k.title.c_str(); }

// Appends the class name inside an objtype() text ("virtual const char*
// X::objtype()" gives X), or the whole text when it has another shape.
void class_name(const char* objtype, string& out) {
  if (!objtype) return;
  const char* start = strstr(objtype, "* ");
  const char* end = strstr(objtype, "::objtype");
  if (start && end && start + 2 <= end) out.append(start + 2, end);
  else out.append(objtype);
}

view* make_view(const char* maker, view_kind kind, const string& label, void* member,
                bool read_only, unsigned int n0, unsigned int n1, unsigned int n2) {
  if (!member) return 0;
  view* v = new view(maker, kind, label, member, read_only);
  v->numbers_[0] = n0;
  v->numbers_[1] = n1;
  v->numbers_[2] = n2;
  return v;
}

// Record: text = label, arg = member, numbers as given, result = view.
IView* recorded_view(const char* maker, view_kind kind, const string& label, void* member,
                     bool read_only, unsigned int n0 = 0, unsigned int n1 = 0,
                     unsigned int n2 = 0) {
  event& e = add_event(call, maker);
  copy_text(e.text, sizeof e.text, label);
  e.arg = member;
  e.numbers[0] = n0;
  e.numbers[1] = n1;
  e.numbers[2] = n2;
  view* v = make_view(maker, kind, label, member, read_only, n0, n1, n2);
  e.result = static_cast<IView*>(v);
  return v;
}

// Opens one of the host's tabs. Record: target = window, arg = object,
// flag = opened.
bool host_tab(const char* name, const char* title, tab_kind kind, IObjectWindow* w,
              IObject* object) {
  unsigned int at = record_size();
  event& e = add_event(call, name);
  e.target = w;
  e.arg = object;
  window* ours = live_as<window>(w, class_window);
  if (!ours || ours->finished_) return false;
  ours->open_tab(string(title), kind, 0);
  event_at(at).flag = true;
  return true;
}

}  // namespace

// ---- Inspection ------------------------------------------------------------

void class_name_of(IObject* object, string& out) {
  if (object) class_name(object->objtype(), out);
}

bool describe_window(const IObjectWindow* w, window_info* out) {
  window* ours = live_as<window>(w, class_window);
  if (!ours) return false;
  out->object = ours->object_;
  out->parent = ours->parent_;
  out->editable = ours->editable_;
  out->finished = ours->finished_;
  out->tabs = ours->tabs_.size();
  return true;
}

bool window_tab(const IObjectWindow* w, unsigned int t, tab_info* out) {
  window* ours = live_as<window>(w, class_window);
  if (!ours || t >= ours->tabs_.size()) return false;
  const tab& k = *ours->tabs_.first[t];
  out->title = tab_title(k);
  out->kind = k.kind;
  out->rows = k.rows.size();
  out->status = k.status;
  return true;
}

bool window_row(const IObjectWindow* w, unsigned int t, unsigned int r, row_info* out) {
  window* ours = live_as<window>(w, class_window);
  const row* found = ours ? ours->row_at(t, r) : 0;
  if (!found) return false;
  const view& v = *found->shown;
  out->view = &v;
  out->maker = v.maker_;
  out->label = v.label_.c_str();
  out->note = found->note.c_str();
  out->member = v.member_;
  out->read_only = v.read_only_;
  out->numbers[0] = v.numbers_[0];
  out->numbers[1] = v.numbers_[1];
  out->numbers[2] = v.numbers_[2];
  out->names = v.names_;
  return true;
}

unsigned int enum_size(const IEnum* names) {
  enum_table* ours = live_as<enum_table>(names, class_enum);
  return ours ? ours->size() : 0;
}

const char* enum_entry(const IEnum* names, unsigned int index) {
  enum_table* ours = live_as<enum_table>(names, class_enum);
  return ours && index < ours->size() ? ours->entry(index) : 0;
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
  if (owner_link_object(object->getOwner()) == object) {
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

edit_result edit_row(IObjectWindow* w, const char* label, const char* value) {
  window* ours = live_as<window>(w, class_window);
  row* found = ours ? ours->find_row(label) : 0;
  if (!found) return edit_unknown_label;
  return apply_edit(*ours, *found->shown, value);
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

IObjectWindow* open_window(IObject* object, IBase* parent) {
  if (!object) return 0;
  unsigned int at = record_size();
  event& e = add_event(host_call, "createWindow");
  e.target = object;
  e.arg = parent;
  IObjectWindow* w = object->createWindow(parent);
  event_at(at).result = w;
  if (w) w->retain();
  return w;
}

void release_window(IObjectWindow* w) {
  if (w) w->release();
}

}  // namespace corvane

// ---- Host functions --------------------------------------------------------

using namespace corvane;

// Record: arg = parent, arg2 = object, flag = flag, result = window, forced.
IObjectWindow* createObjectWindow(IBase* parent, IObject* object, bool flag) {
  unsigned int at = record_size();
  event& e = add_event(call, "createObjectWindow");
  e.arg = parent;
  e.arg2 = object;
  e.flag = flag;
  if (take_null(create_object_window, e)) return 0;
  if (!object) return 0;
  window* w = new window(parent, object, flag);
  event_at(at).result = static_cast<IObjectWindow*>(w);
  return w;
}

bool createGeneralTab(IObjectWindow* w, IObject* object) {
  return host_tab("createGeneralTab", "General", general_tab, w, object);
}

bool createTrafficTab(IObjectWindow* w, IObject* object) {
  return host_tab("createTrafficTab", "Traffic", traffic_tab, w, object);
}

// Record: target = window, arg = status, arg2 = its owner link, flag = opened.
bool createStatusTab(IObjectWindow* w, IObject* status) {
  unsigned int at = record_size();
  event& e = add_event(call, "createStatusTab");
  e.target = w;
  e.arg = status;
  window* ours = live_as<window>(w, class_window);
  if (!status) return false;
  if (!ours || ours->finished_) {
    dispose(status, "status");
    return false;
  }
  ours->open_tab(string("Status"), status_tab, status);
  retain_object(status, "status");
  // The status belongs to the window's object: its link keeps that alive.
  IBase* link = make_owner_link(status, ours->object_);
  event_at(at).arg2 = link;
  event_at(at).flag = true;
  event& s = add_event(host_call, "setOwner");
  s.target = status;
  s.arg = link;
  status->setOwner(link);
  return true;
}

IView* roMACAddressView(const string& label, vector<unsigned char>* value) {
  return recorded_view("roMACAddressView", mac_view, label, value, true);
}

IView* roOptMACAddressView(const string& label, vector<unsigned char>* value) {
  return recorded_view("roOptMACAddressView", opt_mac_view, label, value, true);
}

// Record: text = label, arg = member, arg2 = enumeration, result = view.
IView* enumView(const string& label, Number* value, IEnum* names) {
  unsigned int at = record_size();
  IView* v = recorded_view("enumView", enum_view, label, value, false);
  event_at(at).arg2 = names;
  enum_table* table = live_as<enum_table>(names, class_enum);
  view* ours = live_as<view>(v, class_view);
  if (ours && table) {
    ours->names_ = table;
    table->retain();
  } else {
    dispose(names, "enum");
  }
  return v;
}

IView* booleanView(const string& label, Bool* value) {
  return recorded_view("booleanView", boolean_view, label, value, false);
}

IView* roBooleanView(const string& label, Bool* value) {
  return recorded_view("roBooleanView", boolean_view, label, value, true);
}

IView* numberView(const string& label, Number* value, unsigned int base, unsigned int minimum,
                  unsigned int maximum) {
  return recorded_view("numberView", number_view, label, value, false, base, minimum, maximum);
}

IView* optStringView(const string& label, string* value, unsigned int minLength,
                     unsigned int maxLength) {
  return recorded_view("optStringView", string_view, label, value, false, minLength, maxLength);
}

namespace {

// A new enumeration of the texts of a table ending in a null entry. Record:
// arg = the table, numbers[0] = its entries, result = the enumeration.
IEnum* recorded_enum(const char* maker, const char* const* names) {
  event& e = add_event(call, maker);
  e.arg = names;
  if (!names) return 0;
  enum_table* table = new enum_table;
  unsigned int count = 0;
  while (names[count]) ++count;
  table->reserve(count);  // one block, not one growth per entry
  for (const char* const* p = names; *p; ++p) table->add(*p);
  e.numbers[0] = table->size();
  e.result = static_cast<IEnum*>(table);
  return table;
}

}  // namespace

IEnum* createEnum(const char* const* names) { return recorded_enum("createEnum", names); }

IEnum* createArpsEnum() {
  static const char* const arp_modes[] = {"enabled", "disabled", "proxy-arp", "reply-only", 0};
  return recorded_enum("createArpsEnum", arp_modes);
}
