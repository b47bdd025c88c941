// ArlanStatus: counting, owner and id, the type tag and the class's packer.
#include "plugin/arlan_status.h"

#include "plugin/fields.h"
#include "plugin/member_offset.h"

ArlanStatus::ArlanStatus() : registered(0), owner(0), id(0), refCount(0) {}

ArlanStatus::~ArlanStatus() {
  if (owner) owner->release();
}

void ArlanStatus::retain() { ++refCount; }

void ArlanStatus::release() {
  if (--refCount > 0) return;
  refCount = 0;
  delete this;
}

int ArlanStatus::getRefCount() { return refCount; }

IBase* ArlanStatus::getOwner() { return owner; }

void ArlanStatus::setOwner(IBase* p) {
  if (p) p->retain();
  if (owner) owner->release();
  owner = p;
}

int ArlanStatus::getId() { return id; }

void ArlanStatus::setId(int v) { id = v; }

const char* ArlanStatus::objtype() { return "virtual const char* ArlanStatus::objtype()"; }

IPacker* ArlanStatus::getPacker() {
  // One packer for the class, separate from the interface's, released at
  // unload. The status is not an interface: no Interface fields.
  static ref<IPacker> packer;
  return classPacker(packer, [](IPacker* p) {
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanStatus, accessPoint), mbr_type_Raw(), fldRstRaw,
                   zm::raw_id(2010), readOnly);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanStatus, backbone), mbr_type_Raw(), fldRstRaw,
                   zm::raw_id(2011), readOnly);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanStatus, registered), mbr_type_generic(1), fldBool,
                   zm::bool_id(2012), readOnly);
  });
}
