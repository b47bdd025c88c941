// Packers, fields and member descriptions: how the host learns which member
// of an object travels in which message field.
//
// A packer describes a class, not one object: each field names a member by
// its byte offset from the start of the object, its member type and the
// message field id. To add a field the plug-in fills a `member` record on the
// stack with init, makes the field from it (the field keeps what it needs),
// adds the field to the packer, which keeps it, and clears the record with
// destroy. Slot order after IBase's six (base.h):
//   IPacker  6 addField  7 addReadOnlyField
#ifndef ARLAN_PLUGIN_HOST_PACKER_H
#define ARLAN_PLUGIN_HOST_PACKER_H

#include "message/ids.h"
#include "plugin/host/base.h"

// How the host reads and writes one kind of member; defined by the host, the
// plug-in only passes the pointers that mbr_type_* give.
class member_type;

// A member description, filled by init and cleared by destroy. The plug-in
// only places it on its stack; the contents are the host's.
struct member {
  unsigned int offset;  // byte offset of the member in its object
  member_type* type;    // how the member is read and written
  void* host;           // the host's own
};

class IField : public IBase {
 protected:
  ~IField() override;
};

class IPacker : public IBase {
 protected:
  ~IPacker() override;

 public:
  // Both keep the field. The plug-in passes -1 as the int; its meaning is
  // the host's. A read-only field travels from the message to the object
  // only.
  virtual void addField(IField* field, int where) = 0;
  virtual void addReadOnlyField(IField* field, int where) = 0;
};

// A new, empty packer, or null.
CORVANE_API IPacker* createPacker();
// Adds the fields of the Interface members (interface.h).
CORVANE_API void addInterfaceFields(IPacker* packer);

CORVANE_API void init(member& m, unsigned int offset, member_type* type);
CORVANE_API void destroy(member& m);

// Member types: an integer of `size` bytes (1 for Bool, 4 for Number), a
// string, a vector<unsigned char>.
CORVANE_API member_type* mbr_type_generic(unsigned int size);
CORVANE_API member_type* mbr_type_string();
CORVANE_API member_type* mbr_type_Raw();

// Field makers; each id is the bare field number in its kind's typed id. How
// fldRstRaw differs from fldRaw is the host's.
CORVANE_API IField* fldRaw(const member& m, zm::raw_id id);
CORVANE_API IField* fldRstRaw(const member& m, zm::raw_id id);
CORVANE_API IField* fldNumber(const member& m, zm::u32_id id);
CORVANE_API IField* fldBool(const member& m, zm::bool_id id);
CORVANE_API IField* fldString(const member& m, zm::string_id id);

#endif  // ARLAN_PLUGIN_HOST_PACKER_H
