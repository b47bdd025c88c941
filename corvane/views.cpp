// Views and enumerations: the host functions that make them for the
// plug-in's window rows, and the inspection of enumerations.
#include "corvane/window_model.h"

namespace corvane {

using namespace model;

namespace {

view* make_view(const char* maker, row_kind kind, const string& label, void* member,
                bool read_only, unsigned int n0, unsigned int n1, unsigned int n2) {
  if (!member) return 0;
  view* v = new view(maker, kind, label, member, read_only);
  v->numbers_[0] = n0;
  v->numbers_[1] = n1;
  v->numbers_[2] = n2;
  return v;
}

// Record: text = label, arg = member, numbers as given, result = view.
IView* recorded_view(const char* maker, row_kind kind, const string& label, void* member,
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

}  // namespace

unsigned int enum_size(const IEnum* names) {
  enum_table* ours = live_as<enum_table>(names, class_enum);
  return ours ? ours->size() : 0;
}

const char* enum_entry(const IEnum* names, unsigned int index) {
  enum_table* ours = live_as<enum_table>(names, class_enum);
  return ours && index < ours->size() ? ours->entry(index) : 0;
}

}  // namespace corvane

// ---- Host functions --------------------------------------------------------

using namespace corvane;
using namespace corvane::model;

IView* roMACAddressView(const string& label, vector<unsigned char>* value) {
  return recorded_view("roMACAddressView", row_kind::mac_address, label, value, true);
}

IView* roOptMACAddressView(const string& label, vector<unsigned char>* value) {
  return recorded_view("roOptMACAddressView", row_kind::optional_mac_address, label, value, true);
}

// Record: text = label, arg = member, arg2 = enumeration, result = view.
IView* enumView(const string& label, Number* value, IEnum* names) {
  unsigned int at = record_size();
  IView* v = recorded_view("enumView", row_kind::choice, label, value, false);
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
  return recorded_view("booleanView", row_kind::flag, label, value, false);
}

IView* roBooleanView(const string& label, Bool* value) {
  return recorded_view("roBooleanView", row_kind::flag, label, value, true);
}

IView* numberView(const string& label, Number* value, unsigned int base, unsigned int minimum,
                  unsigned int maximum) {
  return recorded_view("numberView", row_kind::number, label, value, false, base, minimum, maximum);
}

IView* optStringView(const string& label, string* value, unsigned int minLength,
                     unsigned int maxLength) {
  return recorded_view("optStringView", row_kind::text, label, value, false, minLength, maxLength);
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
