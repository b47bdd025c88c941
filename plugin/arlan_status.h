// ArlanStatus: the live status of one Arlan interface, shown on the status
// tab of its window.
//
// Each window makes its own status object with count 0 and hands it to the
// host's status tab, which takes the first reference. The plug-in never
// writes the members after construction; the host writes them through the
// class's packer. Layout shared with the host (offsets on i686):
//
//    0 vptr   4 accessPoint   16 backbone   28 registered
//   32 owner  36 id           40 refCount   size 44
//
// Field ids, all read-only: 2010 access point, 2011 backbone (raw),
// 2012 registered (bool). Slot order is IObject's (plugin/host/base.h).
#ifndef ARLAN_PLUGIN_ARLAN_STATUS_H
#define ARLAN_PLUGIN_ARLAN_STATUS_H

#include "plugin/host/host.h"

class ArlanStatus : public IObject {
 protected:
  // Releases the owner, then destroys backbone and accessPoint.
  ~ArlanStatus() override;

 public:
  // Empty addresses, not registered, no owner, id 0, count 0.
  ArlanStatus();

  void retain() override;
  void release() override;
  int getRefCount() override;
  // The owner is returned without a reference for the caller.
  IBase* getOwner() override;
  void setOwner(IBase* p) override;
  int getId() override;
  void setId(int v) override;
  // "virtual const char* ArlanStatus::objtype()"
  const char* objtype() override;
  // The class's packer, built on the first call that finds none, with the
  // three status fields. No reference for the caller; null when the host
  // gives no packer (a later call tries again).
  IPacker* getPacker() override;

  vector<unsigned char> accessPoint;
  vector<unsigned char> backbone;
  Bool registered;
  IBase* owner;
  int id;
  int refCount;

 private:
  ArlanStatus(const ArlanStatus&) = delete;
  ArlanStatus& operator=(const ArlanStatus&) = delete;
};

#endif  // ARLAN_PLUGIN_ARLAN_STATUS_H
