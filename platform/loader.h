// Loading and unloading a plug-in module the way Windows does.
//
// On Windows this is LoadLibraryA and FreeLibrary, and Windows itself runs
// the module's static initialisation and its DllMain. Elsewhere the loader
// plays that part: load opens the module (static initialisation), then calls
// its exported DllMain(handle, DLL_PROCESS_ATTACH, 0); unload calls
// DllMain(handle, DLL_PROCESS_DETACH, 0), then closes the module (static
// destruction). A module loaded again while it is loaded is only counted,
// as on Windows: DllMain sees the attach at the first load and the detach at
// the last unload. A DllMain that refuses the attach makes the load fail, as
// on Windows. The loader allocates nothing that the caller must free besides
// the module record, which unload_plugin frees.
#ifndef ARLAN_PLATFORM_LOADER_H
#define ARLAN_PLATFORM_LOADER_H

namespace platform {

struct plugin_module;  // opaque

// The loaded module, or null; then last_load_error() says why.
plugin_module* load_plugin(const char* path);

// The reason of the last failed load, or "" when none failed yet. The text
// stays valid until the next load_plugin call.
const char* last_load_error();

// Process detach, then the module unloads. A null module is ignored.
void unload_plugin(plugin_module* module);

// "arlan.so" natively, "arlan.dll" on Windows.
const char* plugin_file_name();

// Writes <folder of the running executable>/<file> into out. False, with out
// left an empty text if it has room, when the path does not fit in out_size
// bytes (terminating zero included) or the executable's path is unknown.
bool path_beside_executable(const char* file, char* out, unsigned int out_size);

}  // namespace platform

#endif  // ARLAN_PLATFORM_LOADER_H
