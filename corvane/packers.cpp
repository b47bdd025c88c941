// Member types, member records, fields and packers, and the moves of an
// object's members to and from a message.
//
// A field names a member by byte offset and member type and carries the
// message field id; a packer is an ordered list of fields, each marked
// writable or read-only. Moving a message into an object writes every member
// whose field the message holds (a fldRstRaw member is emptied when its
// field is absent); moving an object into a message writes the writable
// members, or all of them.
#include <assert.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "corvane/host_object.h"

// The host's member types. The plug-in only passes pointers to them.
class member_type {
 public:
  corvane::member_kind kind;
  unsigned int size;
  const char* name;
};

namespace corvane {

namespace {

member_type generic_types[] = {
    {integer_member, 1, "generic(1)"},
    {integer_member, 2, "generic(2)"},
    {integer_member, 4, "generic(4)"},
    {integer_member, 8, "generic(8)"},
};
member_type string_type = {string_member, 0, "string"};
member_type raw_type = {raw_member, 0, "Raw"};

// init's mark in member::host: a record that init filled and destroy has
// not cleared yet.
char filled_mark;

bool known_type(const member_type* type) {
  if (type == &string_type || type == &raw_type) return true;
  for (const member_type& t : generic_types) {
    if (type == &t) return true;
  }
  return false;
}

enum field_kind { number_field, bool_field, string_field, raw_field };

class field : public counted<IField> {
 public:
  field(const char* maker, field_kind kind, unsigned int offset, member_type* type,
        unsigned int id, bool reset, bool permanent)
      : counted(class_field, "field", permanent),
        maker_(maker),
        kind_(kind),
        offset_(offset),
        type_(type),
        id_(id),
        reset_(reset) {}
  ~field() override {}

  const char* maker_;
  field_kind kind_;
  unsigned int offset_;
  member_type* type_;
  unsigned int id_;  // full id, kind tag included
  bool reset_;
};

struct packer_entry {
  field* f;
  bool read_only;
};

class packer : public counted<IPacker> {
 public:
  explicit packer(bool permanent = false)
      : counted(class_packer, "packer", permanent), entries_(0), size_(0), capacity_(0) {}

  ~packer() override {
    for (unsigned int i = 0; i < size_; ++i) entries_[i].f->release();
    free(entries_);
  }

  void addField(IField* f, int where) override { add("addField", f, where, false); }
  void addReadOnlyField(IField* f, int where) override {
    add("addReadOnlyField", f, where, true);
  }

  // Record: target = packer, arg = field, numbers[0] = where.
  void add(const char* name, IField* f, int where, bool read_only) {
    event& e = add_event(call, name);
    e.target = static_cast<IPacker*>(this);
    e.arg = f;
    e.numbers[0] = static_cast<unsigned int>(where);
    field* ours = live_as<field>(f, class_field);
    // Null or a field of another library: nothing the packer could move.
    if (!ours) return;
    insert(ours, where, read_only);
  }

  void insert(field* f, int where, bool read_only) {
    if (size_ == capacity_) {
      capacity_ = capacity_ ? capacity_ * 2 : 8;
      entries_ = static_cast<packer_entry*>(realloc(entries_, capacity_ * sizeof(packer_entry)));
    }
    unsigned int at = size_;
    if (where >= 0 && static_cast<unsigned int>(where) < size_) at = static_cast<unsigned int>(where);
    memmove(entries_ + at + 1, entries_ + at, (size_ - at) * sizeof(packer_entry));
    entries_[at].f = f;
    entries_[at].read_only = read_only;
    ++size_;
    f->retain();
  }

  packer_entry* entries_;
  unsigned int size_;
  unsigned int capacity_;
};

// Checks the record and the member type against the field kind; null when
// they do not fit.
field* make_field(const char* maker, field_kind kind, const member& m, unsigned int id,
                  bool reset, bool permanent) {
  if (m.host != &filled_mark || !known_type(m.type)) return 0;
  const member_type& t = *m.type;
  bool fits = false;
  switch (kind) {
    case number_field: fits = t.kind == integer_member && t.size <= 4; break;
    case bool_field: fits = t.kind == integer_member; break;
    case string_field: fits = t.kind == string_member; break;
    case raw_field: fits = t.kind == raw_member; break;
  }
  if (!fits) return 0;
  return new field(maker, kind, m.offset, m.type, id, reset, permanent);
}

// Record: arg = the member record, arg2 = its type, numbers[0] = its offset,
// numbers[1] = the bare id, result = the field.
IField* recorded_field(const char* maker, field_kind kind, const member& m, unsigned int number,
                       unsigned int id, bool reset) {
  event& e = add_event(call, maker);
  e.arg = &m;
  e.arg2 = m.type;
  e.numbers[0] = m.offset;
  e.numbers[1] = number;
  field* f = make_field(maker, kind, m, id, reset, false);
  e.result = static_cast<IField*>(f);
  return f;
}

unsigned long long read_integer(const unsigned char* p, unsigned int size) {
  unsigned long long v = 0;
  for (unsigned int i = size; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

void write_integer(unsigned char* p, unsigned int size, unsigned long long v) {
  for (unsigned int i = 0; i < size; ++i) {
    p[i] = static_cast<unsigned char>(v);
    v >>= 8;
  }
}

void move_in(const field& f, unsigned char* object, const zm::message& message) {
  unsigned char* at = object + f.offset_;
  unsigned int number = f.id_ & ~zm::kind_mask;
  switch (f.kind_) {
    case number_field:
      if (const unsigned int* v = message.find(zm::u32_id(number))) {
        write_integer(at, f.type_->size, *v);
      }
      break;
    case bool_field:
      if (const bool* v = message.find(zm::bool_id(number))) {
        write_integer(at, f.type_->size, *v ? 1 : 0);
      }
      break;
    case string_field:
      if (message.has(zm::string_id(number))) {
        *reinterpret_cast<string*>(at) = message.value(zm::string_id(number));
      }
      break;
    case raw_field: {
      vector<unsigned char>& bytes = *reinterpret_cast<vector<unsigned char>*>(at);
      if (message.has(zm::raw_id(number))) {
        bytes = message.value(zm::raw_id(number));
      } else if (f.reset_) {
        bytes.erase(bytes.first, bytes.last);
      }
      break;
    }
  }
}

void move_out(const field& f, const unsigned char* object, zm::message& message) {
  const unsigned char* at = object + f.offset_;
  unsigned int number = f.id_ & ~zm::kind_mask;
  switch (f.kind_) {
    case number_field:
      message.set(zm::u32_id(number),
                  static_cast<unsigned int>(read_integer(at, f.type_->size)));
      break;
    case bool_field:
      message.set(zm::bool_id(number), read_integer(at, f.type_->size) != 0);
      break;
    case string_field:
      message.set(zm::string_id(number), *reinterpret_cast<const string*>(at));
      break;
    case raw_field:
      message.set(zm::raw_id(number), *reinterpret_cast<const vector<unsigned char>*>(at));
      break;
  }
}

// Adds a field for a member of Interface, made without recording the
// plug-in-facing calls (the host describes its own class).
void add_interface_field(packer* p, field_kind kind, const char* maker, unsigned int offset,
                         member_type* type, unsigned int id, bool read_only, bool permanent) {
  member m;
  m.offset = offset;
  m.type = type;
  m.host = &filled_mark;
  field* f = make_field(maker, kind, m, id, false, permanent);
  assert(f && "the host's own interface fields fit their members");
  p->insert(f, -1, read_only);
}

// Interface is not standard-layout (it has virtual functions), so offsetof
// is only conditionally supported; GCC gives the real offsets of its
// non-virtual members.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const unsigned int id_offset = offsetof(Interface, id);
const unsigned int name_offset = offsetof(Interface, name);
const unsigned int flags_offset = offsetof(Interface, hostFlags);
#pragma GCC diagnostic pop

void fill_interface_fields(packer* p, bool permanent) {
  add_interface_field(p, number_field, "fldNumber", id_offset, &generic_types[2],
                      zm::u32_id(0xFE0001).id(), true, permanent);
  add_interface_field(p, string_field, "fldString", name_offset, &string_type,
                      zm::string_id(1).id(), false, permanent);
  add_interface_field(p, bool_field, "fldBool", flags_offset + 0, &generic_types[0],
                      zm::bool_id(0xFE000A).id(), false, permanent);
  add_interface_field(p, bool_field, "fldBool", flags_offset + 1, &generic_types[0],
                      zm::bool_id(0xFE0007).id(), true, permanent);
  add_interface_field(p, bool_field, "fldBool", flags_offset + 2, &generic_types[0],
                      zm::bool_id(0xFE0008).id(), true, permanent);
}

packer* the_interface_packer;

}  // namespace

IPacker* interface_packer() {
  if (!the_interface_packer) {
    the_interface_packer = new packer(true);
    fill_interface_fields(the_interface_packer, true);
  }
  return the_interface_packer;
}

bool describe_member_type(const member_type* type, member_type_info* out) {
  if (!known_type(type)) return false;
  out->kind = type->kind;
  out->size = type->size;
  out->name = type->name;
  return true;
}

unsigned int packer_size(const IPacker* p) {
  packer* ours = live_as<packer>(p, class_packer);
  return ours ? ours->size_ : 0;
}

bool packer_field(const IPacker* p, unsigned int index, field_info* out) {
  packer* ours = live_as<packer>(p, class_packer);
  if (!ours || index >= ours->size_) return false;
  const packer_entry& e = ours->entries_[index];
  out->field = e.f;
  out->maker = e.f->maker_;
  out->offset = e.f->offset_;
  out->type = e.f->type_;
  out->id = e.f->id_;
  out->number = e.f->id_ & ~zm::kind_mask;
  out->read_only = e.read_only;
  out->reset_when_absent = e.f->reset_;
  return true;
}

void unpack_with(const IPacker* p, void* object, const zm::message& message) {
  packer* ours = live_as<packer>(p, class_packer);
  if (!ours) return;
  for (unsigned int i = 0; i < ours->size_; ++i) {
    move_in(*ours->entries_[i].f, static_cast<unsigned char*>(object), message);
  }
}

void pack_with(const IPacker* p, const void* object, zm::message& message, bool with_read_only) {
  packer* ours = live_as<packer>(p, class_packer);
  if (!ours) return;
  for (unsigned int i = 0; i < ours->size_; ++i) {
    if (ours->entries_[i].read_only && !with_read_only) continue;
    move_out(*ours->entries_[i].f, static_cast<const unsigned char*>(object), message);
  }
}

namespace {

// Asks the object for its packer, recorded; null unless it is one of ours.
IPacker* packer_of(IObject* object) {
  event& e = add_event(host_call, "getPacker");
  e.target = object;
  IPacker* p = object->getPacker();
  e.result = p;
  return live_as<packer>(p, class_packer) ? p : 0;
}

}  // namespace

bool unpack(IObject* object, const zm::message& message) {
  IPacker* p = packer_of(object);
  if (!p) return false;
  // Offsets count from the start of the object, where its IObject part is.
  unpack_with(p, object, message);
  return true;
}

bool pack(IObject* object, zm::message& message, bool with_read_only) {
  IPacker* p = packer_of(object);
  if (!p) return false;
  pack_with(p, object, message, with_read_only);
  return true;
}

}  // namespace corvane

// ---- Host functions --------------------------------------------------------

using namespace corvane;

// Record: result = the packer, forced.
IPacker* createPacker() {
  event& e = add_event(call, "createPacker");
  if (take_null(create_packer, e)) return 0;
  packer* p = new packer;
  e.result = static_cast<IPacker*>(p);
  return p;
}

// Record: target = the packer.
void addInterfaceFields(IPacker* p) {
  add_event(call, "addInterfaceFields").target = p;
  packer* ours = live_as<packer>(p, class_packer);
  if (ours) fill_interface_fields(ours, false);
}

// Record: arg = the record, numbers[0] = offset, arg2 = type.
void init(member& m, unsigned int offset, member_type* type) {
  event& e = add_event(call, "init");
  e.arg = &m;
  e.arg2 = type;
  e.numbers[0] = offset;
  m.offset = offset;
  m.type = type;
  m.host = &filled_mark;
}

// Record: arg = the record.
void destroy(member& m) {
  add_event(call, "destroy").arg = &m;
  m.offset = 0;
  m.type = 0;
  m.host = 0;
}

// Record: numbers[0] = size, result = the type.
member_type* mbr_type_generic(unsigned int size) {
  event& e = add_event(call, "mbr_type_generic");
  e.numbers[0] = size;
  for (member_type& t : generic_types) {
    if (t.size == size) {
      e.result = &t;
      return &t;
    }
  }
  return 0;
}

member_type* mbr_type_string() {
  add_event(call, "mbr_type_string").result = &string_type;
  return &string_type;
}

member_type* mbr_type_Raw() {
  add_event(call, "mbr_type_Raw").result = &raw_type;
  return &raw_type;
}

IField* fldRaw(const member& m, zm::raw_id id) {
  return recorded_field("fldRaw", raw_field, m, id.number(), id.id(), false);
}

IField* fldRstRaw(const member& m, zm::raw_id id) {
  return recorded_field("fldRstRaw", raw_field, m, id.number(), id.id(), true);
}

IField* fldNumber(const member& m, zm::u32_id id) {
  return recorded_field("fldNumber", number_field, m, id.number(), id.id(), false);
}

IField* fldBool(const member& m, zm::bool_id id) {
  return recorded_field("fldBool", bool_field, m, id.number(), id.id(), false);
}

IField* fldString(const member& m, zm::string_id id) {
  return recorded_field("fldString", string_field, m, id.number(), id.id(), false);
}
