// ArlanService: counting, the service start and the empty notifications.
#include "plugin/arlan_service.h"

#include "plugin/arlan_interface.h"
#include "plugin/plugin.h"

namespace {

// The host's code for the kind and the flag it is registered with.
const unsigned int arlanKindCode = 2;
const bool arlanKindFlag = false;

}  // namespace

ArlanService::~ArlanService() {}

void ArlanService::retain() { ++refCount; }

void ArlanService::release() {
  if (--refCount > 0) return;
  refCount = 0;
  delete this;
}

int ArlanService::getRefCount() { return refCount; }

void ArlanService::start() {
  arlanIcon = loadIcon(moduleHandle, arlanIconResource);
  registerInterfaceType(arlanKindCode, string("Arlan"), createArlanInterface, arlanKindFlag);
}

void ArlanService::notifyA() {}
void ArlanService::notifyB() {}
void ArlanService::notifyC() {}
