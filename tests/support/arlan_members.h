// The read-write members of an Arlan interface as message fields, in the
// order its packer lists them (plugin/arlan_interface.h): 1002 ARP, 2002
// frequency, 2003 bit rate, 2004 TMA mode, 2001 card name, 2000 SID. The
// tests that feed the plug-in a router's message and those that check what
// it sends back set them through here.
#ifndef ARLAN_TESTS_SUPPORT_ARLAN_MEMBERS_H
#define ARLAN_TESTS_SUPPORT_ARLAN_MEMBERS_H

#include "message/message.h"
#include "support/string.h"

namespace arlan_test {

struct arlan_members {
  unsigned int arp;
  unsigned int frequency;
  unsigned int bitrate;
  bool tma_mode;
  const char* card_name;
  unsigned int sid;
};

inline void set_arlan_members(zm::message& m, const arlan_members& v) {
  m.set(zm::u32_id(1002), v.arp);
  m.set(zm::u32_id(2002), v.frequency);
  m.set(zm::u32_id(2003), v.bitrate);
  m.set(zm::bool_id(2004), v.tma_mode);
  m.set(zm::string_id(2001), string(v.card_name));
  m.set(zm::u32_id(2000), v.sid);
}

}  // namespace arlan_test

#endif  // ARLAN_TESTS_SUPPORT_ARLAN_MEMBERS_H
