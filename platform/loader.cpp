// Plug-in module loader: dlopen and an explicit DllMain natively, the real
// Windows loader on Windows. Errors are kept as text in a static buffer, so
// a failed load allocates nothing.
#include "platform/loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

char load_error[512];

void set_error(const char* what, const char* path, const char* detail) {
  snprintf(load_error, sizeof load_error, "%s %s: %s", what, path, detail);
}

// Writes the folder part of `exe` (up to and with its last separator)
// followed by `file` into out; false, with out left as it was, when that
// does not fit in out_size bytes with its terminating zero.
bool join_beside(const char* exe, const char* last_separator, const char* file, char* out,
                 unsigned int out_size) {
  size_t folder = last_separator ? static_cast<size_t>(last_separator - exe) + 1 : 0;
  size_t length = folder + strlen(file);
  if (length + 1 > out_size) return false;
  memcpy(out, exe, folder);
  memcpy(out + folder, file, strlen(file) + 1);
  return true;
}

}  // namespace

#ifdef _WIN32

struct plugin_module {
  HMODULE handle;
};

plugin_module* load_plugin(const char* path) {
  HMODULE handle = LoadLibraryA(path);
  if (!handle) {
    DWORD code = GetLastError();
    char detail[300];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0,
                             code, 0, detail, sizeof detail, 0);
    // System texts end in a line break; the error is one line.
    while (n > 0 && (detail[n - 1] == '\r' || detail[n - 1] == '\n' || detail[n - 1] == ' '))
      --n;
    if (n == 0)
      snprintf(detail, sizeof detail, "error %lu", static_cast<unsigned long>(code));
    else
      detail[n] = 0;
    set_error("cannot load", path, detail);
    return 0;
  }
  plugin_module* module = static_cast<plugin_module*>(malloc(sizeof(plugin_module)));
  module->handle = handle;
  return module;
}

void unload_plugin(plugin_module* module) {
  if (!module) return;
  FreeLibrary(module->handle);
  free(module);
}

const char* plugin_file_name() { return "arlan.dll"; }

bool path_beside_executable(const char* file, char* out, unsigned int out_size) {
  if (out_size > 0) out[0] = 0;
  char exe[MAX_PATH + 1];
  DWORD n = GetModuleFileNameA(0, exe, sizeof exe);
  if (n == 0 || n >= sizeof exe) return false;
  exe[n] = 0;
  // Windows takes either separator.
  const char* slash = strrchr(exe, '\\');
  const char* other = strrchr(exe, '/');
  if (other && (!slash || other > slash)) slash = other;
  return join_beside(exe, slash, file, out, out_size);
}

#else

typedef BOOL (*dll_main_function)(HINSTANCE, DWORD, LPVOID);

struct plugin_module {
  void* handle;
  dll_main_function dll_main;
  plugin_module* next;  // in the list of loaded modules
};

namespace {

// Every module record that load_plugin gave and unload_plugin has not freed
// yet. dlopen counts a module loaded twice and gives the same handle; like
// the Windows loader, DllMain sees the attach on the first load only and the
// detach on the last unload only.
plugin_module* loaded_modules;

bool loaded_already(const void* handle) {
  for (const plugin_module* m = loaded_modules; m; m = m->next) {
    if (m->handle == handle) return true;
  }
  return false;
}

}  // namespace

plugin_module* load_plugin(const char* path) {
  // RTLD_LOCAL keeps the module's symbols out of the global scope, like a
  // Windows DLL whose names only its importers see.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* detail = dlerror();
    set_error("cannot load", path, detail ? detail : "unknown error");
    return 0;
  }
  dll_main_function dll_main = reinterpret_cast<dll_main_function>(dlsym(handle, "DllMain"));
  if (!dll_main) {
    set_error("cannot load", path, "the module exports no DllMain");
    dlclose(handle);
    return 0;
  }
  HINSTANCE instance = static_cast<HINSTANCE>(handle);
  if (!loaded_already(handle) && !dll_main(instance, DLL_PROCESS_ATTACH, 0)) {
    // Windows detaches and unloads a module whose DllMain refuses the
    // attach, and the load fails.
    dll_main(instance, DLL_PROCESS_DETACH, 0);
    dlclose(handle);
    set_error("cannot load", path, "DllMain refused the process attach");
    return 0;
  }
  plugin_module* module = static_cast<plugin_module*>(malloc(sizeof(plugin_module)));
  module->handle = handle;
  module->dll_main = dll_main;
  module->next = loaded_modules;
  loaded_modules = module;
  return module;
}

void unload_plugin(plugin_module* module) {
  if (!module) return;
  plugin_module** link = &loaded_modules;
  while (*link && *link != module) link = &(*link)->next;
  if (*link) *link = module->next;
  // The records left say whether another load still holds the module.
  if (!loaded_already(module->handle))
    module->dll_main(static_cast<HINSTANCE>(module->handle), DLL_PROCESS_DETACH, 0);
  dlclose(module->handle);
  free(module);
}

const char* plugin_file_name() { return "arlan.so"; }

bool path_beside_executable(const char* file, char* out, unsigned int out_size) {
  if (out_size > 0) out[0] = 0;
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  exe[n] = 0;
  return join_beside(exe, strrchr(exe, '/'), file, out, out_size);
}

#endif

const char* last_load_error() { return load_error; }

}  // namespace platform
