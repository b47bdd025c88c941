// Interface: the host's base class of every interface object.
//
// The plug-in carries its constructor, destructor, counting and the owner and
// id accessors; createWindow, canClone, getPacker, toString, getName,
// getFlags and getIcon are the host's own, exported by the host library. The
// slot order is IObject's (base.h). Members, in this order, are shared in
// layout with the host (offsets on i686):
//
//    0 vptr            4 name (string)       16 hostValue1
//   20 typeName        32 hostValue2         36 hostFlags[3]
//   40 hostValue3      44 owner              48 id          52 refCount
//
// The unnamed host values are the host's; the plug-in only constructs them.
// `owner` holds a reference.
#ifndef ARLAN_PLUGIN_HOST_INTERFACE_H
#define ARLAN_PLUGIN_HOST_INTERFACE_H

#include "plugin/host/base.h"

class Interface : public IObject {
 protected:
  // Releases the owner, then destroys typeName and name. Declared first, out
  // of line in base.cpp: it is the key function, so every module carries
  // Interface's vtable and none imports it from another module.
  ~Interface() override;

 public:
  Interface()
      : hostValue1(0), hostValue2(0), hostValue3(0), owner(0), id(0), refCount(0) {
    hostFlags[0] = 0;
    hostFlags[1] = 0;
    hostFlags[2] = 0;
  }

  void retain() override { ++refCount; }
  void release() override {
    if (--refCount > 0) return;
    refCount = 0;
    delete this;
  }
  int getRefCount() override { return refCount; }

  CORVANE_API IObjectWindow* createWindow(IBase* parent) override;
  IBase* getOwner() override { return owner; }
  void setOwner(IBase* p) override {
    if (p) p->retain();
    if (owner) owner->release();
    owner = p;
  }
  int getId() override { return id; }
  void setId(int v) override { id = v; }
  // "virtual const char* Interface::objtype()"
  const char* objtype() override;
  CORVANE_API bool canClone() override;
  CORVANE_API IPacker* getPacker() override;
  CORVANE_API string toString() override;
  CORVANE_API string getName() override;
  CORVANE_API void getFlags(vector<IFlag*>& flags) override;
  CORVANE_API IIcon* getIcon() override;

  string name;
  unsigned int hostValue1;
  string typeName;
  unsigned int hostValue2;
  unsigned char hostFlags[3];
  unsigned int hostValue3;
  IBase* owner;
  int id;
  int refCount;

 private:
  Interface(const Interface&) = delete;
  Interface& operator=(const Interface&) = delete;
};

#endif  // ARLAN_PLUGIN_HOST_INTERFACE_H
