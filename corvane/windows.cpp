// Object windows: the host functions that make them and open their tabs,
// and the inspection functions that tests and tools read them through.
#include "corvane/window_model.h"

namespace corvane {

using namespace model;

namespace {

const char* tab_title(const tab& k) { return k.title.c_str(); }

// Opens one of the host's tabs. Record: target = window, arg = object,
// flag = opened.
bool host_tab(const char* name, const char* title, tab_kind kind, IObjectWindow* w,
              IObject* object) {
  event& e = add_event(call, name);
  e.target = w;
  e.arg = object;
  window* ours = live_as<window>(w, class_window);
  if (!ours || ours->finished_) return false;
  ours->open_tab(string(title), kind, 0);
  e.flag = true;
  return true;
}

}  // namespace

// ---- Inspection ------------------------------------------------------------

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
  out->kind = v.kind_;
  out->input = input_of(*ours, v);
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

edit_result edit_row(IObjectWindow* w, const char* label, const char* value) {
  const row_edit edit = {label, value};
  return edit_rows(w, &edit, 1, 0);
}

edit_result edit_rows(IObjectWindow* w, const row_edit* edits, unsigned int count,
                      unsigned int* refused) {
  window* ours = live_as<window>(w, class_window);
  // Every edit is checked first; only when all of them are good is any
  // stored, in their order.
  for (unsigned int pass = 0; pass < 2; ++pass) {
    const bool store = pass == 1;
    for (unsigned int i = 0; i < count; ++i) {
      row* found = ours ? ours->find_row(edits[i].label) : 0;
      edit_result result =
          found ? apply_edit(*ours, *found->shown, edits[i].value, store) : edit_unknown_label;
      if (result != edit_done) {
        if (refused) *refused = i;
        return result;
      }
    }
  }
  return edit_done;
}

bool find_row(const IObjectWindow* w, const char* label, unsigned int* tab, unsigned int* row) {
  window* ours = live_as<window>(w, class_window);
  if (!ours) return false;
  for (unsigned int t = 0; t < ours->tabs_.size(); ++t) {
    const model::tab* k = ours->tabs_.first[t];
    for (unsigned int r = 0; r < k->rows.size(); ++r) {
      if (k->rows.first[r]->shown->label_.compare(label) == 0) {
        *tab = t;
        *row = r;
        return true;
      }
    }
  }
  return false;
}

unsigned int row_accepts(const IObjectWindow* w, unsigned int t, unsigned int r, char* out,
                         unsigned int size) {
  window* ours = live_as<window>(w, class_window);
  const model::row* found = ours ? ours->row_at(t, r) : 0;
  string text;
  if (found) accepted_text(*ours, *found->shown, text);
  return give_text(text, out, size);
}

bool unpack_window(IObjectWindow* w, const zm::message& message) {
  window* ours = live_as<window>(w, class_window);
  if (!ours || !unpack(ours->object_, message)) return false;
  for (unsigned int t = 0; t < ours->tabs_.size(); ++t) {
    IObject* status = ours->tabs_.first[t]->status;
    if (status && status != ours->object_) unpack(status, message);
  }
  return true;
}

IObjectWindow* open_window(IObject* object, IBase* parent) {
  if (!object) return 0;
  event& e = add_event(host_call, "createWindow");
  e.target = object;
  e.arg = parent;
  IObjectWindow* w = object->createWindow(parent);
  e.result = w;
  if (w) w->retain();
  return w;
}

void release_window(IObjectWindow* w) {
  if (w) w->release();
}

}  // namespace corvane

// ---- Host functions --------------------------------------------------------

using namespace corvane;
using namespace corvane::model;

// Record: arg = parent, arg2 = object, flag = flag, result = window, forced.
IObjectWindow* createObjectWindow(IBase* parent, IObject* object, bool flag) {
  event& e = add_event(call, "createObjectWindow");
  e.arg = parent;
  e.arg2 = object;
  e.flag = flag;
  if (take_null(create_object_window, e)) return 0;
  if (!object) return 0;
  window* w = new window(parent, object, flag);
  e.result = static_cast<IObjectWindow*>(w);
  return w;
}

bool createGeneralTab(IObjectWindow* w, IObject* object) {
  return host_tab("createGeneralTab", "General", general_tab, w, object);
}

bool createTrafficTab(IObjectWindow* w, IObject* object) {
  return host_tab("createTrafficTab", "Traffic", traffic_tab, w, object);
}

// Record: target = window, arg = status, arg2 = its owner link (none for the
// window's own object or an interface made through a kind), flag = opened.
bool createStatusTab(IObjectWindow* w, IObject* status) {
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
  e.flag = true;
  // The window's own object keeps its owner: a link held in its own owner
  // slot that holds the object would keep it alive for ever. An interface
  // made through a kind's factory keeps the link that records its end.
  if (status == ours->object_ || made_by_factory(status)) return true;
  // The status belongs to the window's object: its link keeps that alive.
  IBase* link = make_owner_link(status, ours->object_);
  e.arg2 = link;
  event& s = add_event(host_call, "setOwner");
  s.target = status;
  s.arg = link;
  status->setOwner(link);
  return true;
}

