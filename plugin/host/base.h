// IBase and IObject: the host's counted object classes, as the plug-in and the
// host library both compile them.
//
// The virtual slot order is the binary contract between the two modules and
// must never change:
//
//   IBase    0 ~IBase (complete)   1 ~IBase (deleting)   2 retain
//            3 release             4 getRefCount         5 baseReserved
//   IObject  6 createWindow        7 objectReserved      8 type
//            9 getOwner           10 setOwner           11 getId
//           12 setId              13 objtype            14 canClone
//           15 canCopy            16 getPacker          17 toString
//           18 getName            19 getFlags           20 getIcon
//
// Each class declares its destructor first and defines it out of line in
// base.cpp: it is the class's key function, so every module that compiles
// base.cpp in carries the vtable itself and none imports it from another.
//
// Counting is left to each concrete class, which keeps its own signed 32-bit
// count starting at 0: whoever receives a new object takes the first
// reference, and the release that brings the count to 0 or below destroys it.
// Destructors are protected so that nothing deletes a counted object except
// its own last release. Every counted object lives in a malloc block.
#ifndef ARLAN_PLUGIN_HOST_BASE_H
#define ARLAN_PLUGIN_HOST_BASE_H

#include <stddef.h>
#include <stdlib.h>

#include "plugin/host/export.h"
#include "plugin/host/ref.h"
#include "support/string.h"
#include "support/vector.h"

// The member types that the host's packers and views read and write.
typedef unsigned char Bool;   // 0 false, 1 true
typedef unsigned int Number;  // any 32-bit value

static_assert(sizeof(Bool) == 1, "Bool is one byte");
static_assert(sizeof(Number) == 4, "Number is 32 bits");

class IObject;
class IObjectWindow;
class IPacker;

class IBase {
 protected:
  // Declared first: the destructor takes slots 0 and 1. Out of line in
  // base.cpp, which every module compiles in, so that each module carries
  // its own vtable (the destructor is the class's key function).
  virtual ~IBase();

 public:
  // Counted objects come from malloc and go back through free, on either
  // side of the module boundary. A failed allocation gives a null object.
  static void* operator new(size_t bytes) noexcept { return malloc(bytes); }
  static void operator delete(void* p) { free(p); }

  virtual void retain() = 0;
  virtual void release() = 0;
  virtual int getRefCount() = 0;
  // Reserved to the host; the plug-in never calls or overrides it.
  virtual void* baseReserved() { return 0; }
};

// A flag the host shows beside an object (IObject::getFlags).
class IFlag : public IBase {
 protected:
  ~IFlag() override;
};

// An icon the host shows for an object or a kind.
class IIcon : public IBase {
 protected:
  ~IIcon() override;
};

// The host's description of an object's type, the value of IObject::type().
CORVANE_API string getType(IObject* object);

class IObject : public IBase {
 protected:
  ~IObject() override;

 public:
  // The object's window, made with the host's object window; none by default.
  virtual IObjectWindow* createWindow(IBase* parent) { (void)parent; return 0; }
  // Reserved to the host; the plug-in never calls or overrides it.
  virtual void* objectReserved() { return 0; }
  virtual string type() { return getType(this); }
  // The owner is returned without a reference for the caller.
  virtual IBase* getOwner() = 0;
  virtual void setOwner(IBase* owner) = 0;
  virtual int getId() = 0;
  virtual void setId(int id) = 0;
  // The class's type tag: the same constant text on every call.
  virtual const char* objtype() = 0;
  virtual bool canClone() { return true; }
  virtual bool canCopy() { return canClone(); }
  // The class's packer, without a reference for the caller.
  virtual IPacker* getPacker() = 0;
  virtual string toString() { return string("unknown"); }
  virtual string getName() { return toString(); }
  virtual void getFlags(vector<IFlag*>& flags) { (void)flags; }
  virtual IIcon* getIcon() { return 0; }
};

#endif  // ARLAN_PLUGIN_HOST_BASE_H
