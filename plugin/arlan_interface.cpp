// ArlanInterface: construction, the factory, the type tag, the icon and the
// class's packer. The window is in arlan_window.cpp.
#include "plugin/arlan_interface.h"

#include "plugin/fields.h"
#include "plugin/member_offset.h"
#include "plugin/plugin.h"

ArlanInterface::ArlanInterface() : arp(0), frequency(0), bitrate(0), tmaMode(0), sid(0) {
  typeName = "arlan";
}

ArlanInterface::~ArlanInterface() {}

void* createArlanInterface(const zm::message& message) {
  (void)message;
  return new ArlanInterface;
}

const char* ArlanInterface::objtype() { return "virtual const char* ArlanInterface::objtype()"; }

IIcon* ArlanInterface::getIcon() { return arlanIcon.get(); }

IPacker* ArlanInterface::getPacker() {
  // One packer for the class, released at unload; it describes members by
  // offset, so every Arlan interface shares it.
  static ref<IPacker> packer;
  return classPacker(packer, [](IPacker* p) {
    addInterfaceFields(p);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, macAddress), mbr_type_Raw(), fldRaw,
                   zm::raw_id(1001), readOnly);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, arp), mbr_type_generic(4), fldNumber,
                   zm::u32_id(1002), readWrite);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, frequency), mbr_type_generic(4),
                   fldNumber, zm::u32_id(2002), readWrite);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, bitrate), mbr_type_generic(4),
                   fldNumber, zm::u32_id(2003), readWrite);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, tmaMode), mbr_type_generic(1), fldBool,
                   zm::bool_id(2004), readWrite);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, cardName), mbr_type_string(),
                   fldString, zm::string_id(2001), readWrite);
    addMemberField(p, ARLAN_MEMBER_OFFSET(ArlanInterface, sid), mbr_type_generic(4), fldNumber,
                   zm::u32_id(2000), readWrite);
  });
}
