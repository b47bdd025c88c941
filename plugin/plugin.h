// The plug-in's process-wide state and its entry point.
//
// Loading the module registers it: DllMain adds an ArlanService to the host's
// service manager at process attach, and the service, when the host starts
// it, loads the kind's icon from the module's own resources and registers the
// interface kind "Arlan" with its factory. The module exports DllMain alone;
// everything else reaches the host through calls.
#ifndef ARLAN_PLUGIN_PLUGIN_H
#define ARLAN_PLUGIN_PLUGIN_H

#include "platform/win.h"
#include "plugin/host/host.h"

// The module's own handle as DllMain received it at process attach; the
// module whose icon resource loadIcon reads.
extern HINSTANCE moduleHandle;

// The kind's icon, empty until the service starts (and null if the host
// found no icon). Built before DllMain runs, after the console streams and
// the empty message body; released at unload after both packer holders.
extern ref<IIcon> arlanIcon;

// The resource id of the kind's icon group.
const int arlanIconResource = 300;

// Returns TRUE for every reason; process attach stores the module handle and
// adds the service, every other reason does nothing.
// On Windows the module-definition file exports it; elsewhere the version
// script keeps it the one visible symbol.
#ifdef _WIN32
#define ARLAN_ENTRY_API
#else
#define ARLAN_ENTRY_API __attribute__((visibility("default")))
#endif

extern "C" ARLAN_ENTRY_API BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#endif  // ARLAN_PLUGIN_PLUGIN_H
