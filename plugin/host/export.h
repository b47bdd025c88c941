// CORVANE_API: marks the functions the host library exports.
//
// Natively every module hides its symbols, so the host's functions are given
// default visibility on both sides. On Windows the host library (built with
// CORVANE_BUILD) exports them and the plug-in reaches them through the
// import library as ordinary calls: no dllimport, so the addresses that go
// into the plug-in's vtables are its own import thunks, never data imports.
#ifndef ARLAN_PLUGIN_HOST_EXPORT_H
#define ARLAN_PLUGIN_HOST_EXPORT_H

#ifdef _WIN32
#ifdef CORVANE_BUILD
#define CORVANE_API __declspec(dllexport)
#else
#define CORVANE_API
#endif
#else
#define CORVANE_API __attribute__((visibility("default")))
#endif

#endif  // ARLAN_PLUGIN_HOST_EXPORT_H
