// The module's own handler of a call to a pure virtual function.
//
// The vtable slot of a pure virtual function names __cxa_pure_virtual. GCC
// refers to it weakly and leaves the slot null; clang refers to it strongly,
// and then the static C++ library's handler was linked into the module with
// all it needs: the exception runtime, the demangler and the thread library,
// whose TLS callback and process-wide exception handler came with every load
// of the module. With this definition the modules of both compilers carry
// none of it. Such a call is a fault of the program: the process ends.
#include <stdlib.h>

extern "C" void __cxa_pure_virtual() { abort(); }
