// The window model behind corvane's object windows: windows with their tabs
// and rows, the views the rows show and the enumerations of enum views.
// Internal to corvane; windows.cpp builds and inspects windows, views.cpp
// makes views and enumerations, window_text.cpp renders values and windows
// as text and applies edits.
//
// A window keeps references on its parent, its object, each view and each
// status object, and gives them all back when it is destroyed, views first
// (they point into the status objects). Views keep their enumerations.
// Whatever the plug-in hands over and the window cannot take (a view after
// finish, a status object for a window that is not ours) belongs to the host
// all the same, so the host disposes of it instead of leaking it.
#ifndef ARLAN_CORVANE_WINDOW_MODEL_H
#define ARLAN_CORVANE_WINDOW_MODEL_H

#include <stdlib.h>
#include <string.h>

#include "corvane/host_object.h"

namespace corvane {
namespace model {

// Plain records of the window live in malloc blocks like everything else.
struct host_record {
  static void* operator new(size_t bytes) noexcept { return malloc(bytes); }
  static void operator delete(void* p) { free(p); }
};

// Destroys an object handed to the host that nobody holds yet.
inline void dispose(IBase* object, const char* what) {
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

class view : public counted<IView> {
 public:
  view(const char* maker, row_kind kind, const string& label, void* member, bool read_only)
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
  row_kind kind_;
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
    e.numbers[0] = tabs_.size() - 1;
    e.flag = true;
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

// Appends the text a row shows for the view's member (window_text.cpp).
void value_text(const view& v, string& out);
// Checks an edit of the view's member from text and, when `store` and the
// edit is good, stores it; a refused edit changes nothing (window_text.cpp).
edit_result apply_edit(const window& w, view& v, const char* text, bool store);
// How the view's row takes edits in the window (window_text.cpp).
row_input input_of(const window& w, const view& v);
// Appends what values the view's row takes (window_text.cpp).
void accepted_text(const window& w, const view& v, string& out);
// Copies a text into a caller's buffer, snprintf-style (window_text.cpp).
unsigned int give_text(const string& text, char* out, unsigned int size);

}  // namespace model
}  // namespace corvane

#endif  // ARLAN_CORVANE_WINDOW_MODEL_H
