// Console calls and their test seam. On Windows the real GetStdHandle and
// WriteFile are used; elsewhere the two standard handles stand for file
// descriptors 1 and 2.
#include "platform/console.h"

#include <assert.h>
#include <stddef.h>

#ifndef _WIN32
#include <errno.h>
#include <stdint.h>
#include <unistd.h>
#endif

namespace {

platform::console_write_hook installed_hook = nullptr;
void* installed_context = nullptr;

}  // namespace

namespace platform {

void set_console_write_hook(console_write_hook hook, void* context) {
  installed_hook = hook;
  installed_context = hook ? context : nullptr;
}

console_write_hook console_write_hook_installed() { return installed_hook; }

void* console_write_hook_context() { return installed_context; }

BOOL console_write(HANDLE handle, const void* data, DWORD count,
                   DWORD* written) {
  if (installed_hook) {
    return installed_hook(installed_context, handle, data, count, written);
  }
  return WriteFile(handle, data, count, written, nullptr);
}

}  // namespace platform

#ifndef _WIN32

namespace {

// The standard handles are the descriptor numbers themselves; every other
// value (INVALID_HANDLE_VALUE and null among them) is no handle.
int descriptor_of(HANDLE handle) {
  intptr_t value = reinterpret_cast<intptr_t>(handle);
  return value == 1 || value == 2 ? static_cast<int>(value) : -1;
}

}  // namespace

HANDLE GetStdHandle(DWORD id) {
  if (id == STD_OUTPUT_HANDLE) return reinterpret_cast<HANDLE>(intptr_t{1});
  if (id == STD_ERROR_HANDLE) return reinterpret_cast<HANDLE>(intptr_t{2});
  return INVALID_HANDLE_VALUE;
}

// Like a synchronous WriteFile, returns only when every byte went out or the
// descriptor failed; *written says how many went out either way.
BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
               void* overlapped) {
  assert(overlapped == nullptr && "overlapped writes are not supported");
  assert(written != nullptr && "WriteFile needs a written count");
  (void)overlapped;
  *written = 0;
  int fd = descriptor_of(handle);
  if (fd < 0) return FALSE;
  const char* bytes = static_cast<const char*>(data);
  DWORD done = 0;
  while (done < count) {
    ssize_t n = write(fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<DWORD>(n);
  }
  *written = done;
  return done == count ? TRUE : FALSE;
}

#endif  // !_WIN32
