// ARLAN_MEMBER_OFFSET(Class, member): the member's byte offset in objects of
// Class, as the host's packers take it.
//
// The plug-in's classes have vtables, so they are not standard-layout and
// offsetof on them is only conditionally supported; GCC and Clang support it
// for single inheritance without virtual bases, which is all these classes
// use, and the binary-contract tests check the offsets on i686.
#ifndef ARLAN_PLUGIN_MEMBER_OFFSET_H
#define ARLAN_PLUGIN_MEMBER_OFFSET_H

#include <stddef.h>

#define ARLAN_MEMBER_OFFSET(Class, member)                                 \
  ([]() -> unsigned int {                                                  \
    _Pragma("GCC diagnostic push")                                         \
    _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")               \
    return static_cast<unsigned int>(offsetof(Class, member));             \
    _Pragma("GCC diagnostic pop")                                          \
  }())

#endif  // ARLAN_PLUGIN_MEMBER_OFFSET_H
