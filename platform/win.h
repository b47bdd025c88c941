// The few Windows types and calls the system uses.
//
// On Windows this is <windows.h>. Elsewhere it declares stand-ins with the
// same names and widths, implemented by this folder on file descriptors, so
// that the plug-in, the console streams and the host library compile and run
// natively exactly as they do on Windows.
#ifndef ARLAN_PLATFORM_WIN_H
#define ARLAN_PLATFORM_WIN_H

#ifdef _WIN32
#include <windows.h>
#else

#include <stdint.h>

typedef void* HANDLE;
typedef struct arlan_module_tag* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef int BOOL;
typedef uint32_t DWORD;
typedef void* LPVOID;

#define TRUE 1
#define FALSE 0
#define WINAPI

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// The standard handle for -11 (output) or -12 (error); INVALID_HANDLE_VALUE
// for any other identifier.
HANDLE GetStdHandle(DWORD id);

// Writes up to `count` bytes to the handle and stores in *written how many
// went out. The overlapped argument must be null.
BOOL WriteFile(HANDLE handle, const void* data, DWORD count, DWORD* written,
               void* overlapped);

#endif  // _WIN32

#endif  // ARLAN_PLATFORM_WIN_H
