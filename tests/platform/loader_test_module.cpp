// A module for the loader tests: it notes in a buffer of the test process
// when its static object is built ('S') and destroyed ('s') and when DllMain
// sees the process attach ('A') and detach ('D'). The test passes the
// buffer's address in LOADER_TEST_LOG; LOADER_TEST_REFUSE=1 makes DllMain
// refuse the attach.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/win.h"

namespace {

bool readVariable(const char* name, char* out, unsigned int size) {
#ifdef _WIN32
  DWORD n = GetEnvironmentVariableA(name, out, size);
  return n > 0 && n < size;
#else
  const char* value = getenv(name);
  if (!value || strlen(value) >= size) return false;
  strcpy(out, value);
  return true;
#endif
}

void note(char event) {
  char text[64];
  void* address = 0;
  if (!readVariable("LOADER_TEST_LOG", text, sizeof text) || sscanf(text, "%p", &address) != 1)
    return;
  char* log = static_cast<char*>(address);
  size_t n = strlen(log);
  log[n] = event;
  log[n + 1] = 0;
}

struct witness {
  witness() { note('S'); }
  ~witness() { note('s'); }
} staticObject;

}  // namespace

#ifdef _WIN32
#define TEST_MODULE_ENTRY
#else
#define TEST_MODULE_ENTRY __attribute__((visibility("default")))
#endif

extern "C" TEST_MODULE_ENTRY BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    note('A');
    char refuse[8];
    if (readVariable("LOADER_TEST_REFUSE", refuse, sizeof refuse) && refuse[0] == '1')
      return FALSE;
  } else if (reason == DLL_PROCESS_DETACH) {
    note('D');
  }
  return TRUE;
}
