// Console writes, with a seam for tests.
//
// The console buffers never call WriteFile directly: they call
// platform::console_write, which hands the bytes to an installed hook when
// there is one and to WriteFile otherwise. A hook sees every call (handle,
// bytes, count) and decides how many bytes "went out", so a test can count
// calls, read the bytes, accept fewer bytes than asked or fail the write
// (written count 0), on the native build and on Windows alike.
//
// The hook is process-wide (one per module, since every module links its own
// copy of this layer) and not synchronised: install it while no other thread
// writes to the console.
#ifndef ARLAN_PLATFORM_CONSOLE_H
#define ARLAN_PLATFORM_CONSOLE_H

#include "platform/win.h"

namespace platform {

// Stands in for WriteFile. It must store in *written how many of the first
// `count` bytes it accepted (0 means the write failed) and return what
// WriteFile would return. `context` is the pointer given at installation.
typedef BOOL (*console_write_hook)(void* context, HANDLE handle,
                                   const void* data, DWORD count,
                                   DWORD* written);

// Installs `hook` (null removes it) with its context pointer.
void set_console_write_hook(console_write_hook hook, void* context);

// The installed hook and its context, null when none is installed; lets a
// test put back what it found.
console_write_hook console_write_hook_installed();
void* console_write_hook_context();

// WriteFile(handle, data, count, written, null), or the hook when installed.
BOOL console_write(HANDLE handle, const void* data, DWORD count,
                   DWORD* written);

}  // namespace platform

#endif  // ARLAN_PLATFORM_CONSOLE_H
