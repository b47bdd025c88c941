// The module entry point and the plug-in's process-wide state.
#include "plugin/plugin.h"

#include "plugin/arlan_service.h"
#include "support/init_order.h"

HINSTANCE moduleHandle;

// Built after the console streams and the empty message body, before
// DllMain sees the attach; destroyed after both packer holders (function-
// local statics, made later), releasing the icon it holds.
ref<IIcon> arlanIcon ARLAN_INIT_ORDER(ARLAN_INIT_PLUGIN);

namespace {

// Hands a new service to the host's service manager, held for the length of
// the step. Without a manager nothing is created or registered.
void addService() {
  ref<IServiceManager> manager(getServiceManager());
  if (!manager) return;
  ArlanService* service = new ArlanService;
  // The host takes the service over; the plug-in keeps no pointer to it.
  if (service) manager->addService(service);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    moduleHandle = module;
    addService();
  }
  return TRUE;
}
