// The host's services, kind registry and icons as the plug-in sees them.
//
// A plug-in hands the host's service manager an IService while its module is
// being attached; the host starts the service later, and the service
// registers its interface kinds with a factory. Slot orders after IBase's six
// (base.h):
//   IServiceManager  6 addService
//   IService         6 start  7 notifyA  8 notifyB  9 notifyC
#ifndef ARLAN_PLUGIN_HOST_SERVICE_H
#define ARLAN_PLUGIN_HOST_SERVICE_H

#include "platform/win.h"
#include "plugin/host/base.h"

namespace zm {
class message;
}

class IService : public IBase {
 protected:
  ~IService() override;

 public:
  virtual void start() = 0;
  virtual void notifyA() = 0;
  virtual void notifyB() = 0;
  virtual void notifyC() = 0;
};

class IServiceManager : public IBase {
 protected:
  ~IServiceManager() override;

 public:
  // Keeps the service (taking its own reference) and starts it before the
  // kinds it registers are needed.
  virtual void addService(IService* service) = 0;
};

// The factory of an interface kind: a new object with count 0, as an untyped
// pointer; the host takes the first reference. The message describes the
// interface the host is about to fill.
typedef void* (*InterfaceFactory)(const zm::message& message);

// The process's service manager, or null when there is none.
CORVANE_API IServiceManager* getServiceManager();

// Registers an interface kind under the host's kind code; the name is copied.
// The meaning of the code and of the flag, and the result, are the host's.
CORVANE_API bool registerInterfaceType(unsigned int code, const string& name,
                                       InterfaceFactory factory, bool flag);

// The icon resource `id` of the given module, or null.
CORVANE_API IIcon* loadIcon(HINSTANCE module, int id);

#endif  // ARLAN_PLUGIN_HOST_SERVICE_H
