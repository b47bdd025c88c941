// ArlanInterface: the object that stands for one Arlan interface in the host.
//
// Made by the factory createArlanInterface with count 0 (the host takes the
// first reference). Its members travel in message fields through the class's
// one packer, which names them by byte offset, so the layout is shared with
// the host. Members after Interface's (offsets on i686):
//
//   56 macAddress (vector<unsigned char>)   68 arp        72 frequency
//   76 bitrate                               80 tmaMode    84 cardName (string)
//   96 sid                                   size 100
//
// Field ids: 1001 MAC address (raw, read-only), 1002 ARP, 2002 frequency,
// 2003 bit rate (u32), 2004 TMA mode (bool), 2001 card name (string),
// 2000 SID (u32). Slot order is IObject's (plugin/host/base.h).
#ifndef ARLAN_PLUGIN_ARLAN_INTERFACE_H
#define ARLAN_PLUGIN_ARLAN_INTERFACE_H

#include "plugin/host/host.h"

class ArlanInterface : public Interface {
 protected:
  // Destroys cardName and macAddress, then the Interface part.
  ~ArlanInterface() override;

 public:
  // Every member empty or 0; typeName "arlan".
  ArlanInterface();

  // Builds the window: the host's general tab, the "Radio" tab, the status
  // tab with a new ArlanStatus and the traffic tab. Null when the host gives
  // no window.
  IObjectWindow* createWindow(IBase* parent) override;
  // "virtual const char* ArlanInterface::objtype()"
  const char* objtype() override;
  // The class's packer, built on the first call that finds none: the
  // Interface fields, then the seven Arlan fields. No reference for the
  // caller; null when the host gives no packer (a later call tries again).
  IPacker* getPacker() override;
  // The kind's icon (arlanIcon), without a reference for the caller.
  IIcon* getIcon() override;

  vector<unsigned char> macAddress;
  Number arp;
  Number frequency;
  Number bitrate;
  Bool tmaMode;
  string cardName;
  Number sid;

 private:
  ArlanInterface(const ArlanInterface&) = delete;
  ArlanInterface& operator=(const ArlanInterface&) = delete;
};

namespace zm {
class message;
}

// The factory registered with the kind "Arlan": a new ArlanInterface as an
// untyped pointer with count 0. The message is not read.
void* createArlanInterface(const zm::message& message);

// The enumeration texts of the frequency and bit-rate rows: the empty text
// first, a null entry last.
extern const char* const frequencyNames[7];
extern const char* const bitrateNames[6];

#endif  // ARLAN_PLUGIN_ARLAN_INTERFACE_H
