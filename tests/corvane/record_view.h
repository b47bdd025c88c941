// Test helpers over corvane's record: copies of the events, filtered by kind,
// name and object, so a test can state what the host saw.
#ifndef ARLAN_TESTS_CORVANE_RECORD_VIEW_H
#define ARLAN_TESTS_CORVANE_RECORD_VIEW_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/corvane.h"

namespace record_view {

inline std::vector<corvane::event> all() {
  std::vector<corvane::event> events;
  for (unsigned int i = 0; i < corvane::record_size(); ++i) events.push_back(corvane::record_at(i));
  return events;
}

// Events of one kind, with the name when one is given.
inline std::vector<corvane::event> of(corvane::event_kind kind, const std::string& name = "") {
  std::vector<corvane::event> out;
  for (const corvane::event& e : all()) {
    if (e.kind == kind && (name.empty() || name == e.name)) out.push_back(e);
  }
  return out;
}

inline std::vector<corvane::event> calls(const std::string& name) {
  return of(corvane::call, name);
}

// Events of any kind that concern the object (as target).
inline std::vector<corvane::event> about(const void* target) {
  std::vector<corvane::event> out;
  for (const corvane::event& e : all()) {
    if (e.target == target) out.push_back(e);
  }
  return out;
}

// The n-th event (from 0) of `events` with that name, found by name rather
// than by position so that unrelated calls may come and go around it. A
// missing one fails the test and gives an empty event.
inline const corvane::event& nth(const std::vector<corvane::event>& events,
                                 const std::string& name, unsigned int n = 0) {
  for (const corvane::event& e : events) {
    if (e.name && name == e.name && n-- == 0) return e;
  }
  ADD_FAILURE() << "no event number " << n << " named " << name;
  static const corvane::event none = {};
  return none;
}

// Index of the first event at or after `from` that matches, or -1.
inline int find(corvane::event_kind kind, const std::string& name, const void* target = 0,
                int from = 0) {
  std::vector<corvane::event> events = all();
  for (int i = from; i < static_cast<int>(events.size()); ++i) {
    const corvane::event& e = events[i];
    if (e.kind == kind && name == e.name && (!target || e.target == target)) return i;
  }
  return -1;
}

// Every host object that was released to 0 was destroyed exactly once, right
// on that release, and nothing was destroyed without it; returns the
// problems found, one line each.
inline std::vector<std::string> destruction_problems() {
  std::vector<std::string> problems;
  std::vector<corvane::event> events = all();
  for (size_t i = 0; i < events.size(); ++i) {
    const corvane::event& e = events[i];
    if (e.kind == corvane::destroy) {
      // The nearest earlier counted event on the object must be its final
      // release (the process-wide objects are never destroyed).
      bool released = false;
      for (size_t j = i; j-- > 0;) {
        const corvane::event& p = events[j];
        if (p.target != e.target) continue;
        if (p.kind == corvane::destroy) break;
        if (p.kind == corvane::release || p.kind == corvane::retain) {
          released = p.kind == corvane::release && p.count == 0;
          break;
        }
      }
      if (!released) problems.push_back(std::string("destroyed without a final release: ") + e.name);
    }
    if (e.kind == corvane::release && e.count == 0) {
      int destroys = 0;
      for (size_t j = i + 1; j < events.size(); ++j) {
        const corvane::event& n = events[j];
        if (n.target != e.target) continue;
        if (n.kind == corvane::destroy) ++destroys;
        // A new object at the same address starts with a call that made it.
        if (n.kind == corvane::retain) break;
      }
      if (destroys != 1) {
        problems.push_back(std::string("released to 0 and destroyed ") + std::to_string(destroys) +
                           " times: " + e.name);
      }
    }
  }
  return problems;
}

// The plug-in's objects that carry an owner link (interfaces made through a
// factory, status objects): every host release to 0 is followed by exactly
// one destruction of the object's link (the object's destructor releases
// it), and no link goes without such a release.
inline std::vector<std::string> linked_destruction_problems() {
  std::vector<std::string> problems;
  std::vector<corvane::event> events = all();
  for (size_t i = 0; i < events.size(); ++i) {
    const corvane::event& e = events[i];
    if (e.kind == corvane::host_release && e.count == 0) {
      int ends = 0;
      for (size_t j = i + 1; j < events.size(); ++j) {
        const corvane::event& n = events[j];
        if (n.kind == corvane::host_retain && n.target == e.target) break;  // address reused
        if (n.kind == corvane::destroy && std::string(n.name) == "owner_link" &&
            n.arg == e.target) {
          ++ends;
        }
      }
      bool linked = false;
      for (size_t j = 0; j < i; ++j) {
        const corvane::event& p = events[j];
        if (p.kind == corvane::host_call && std::string(p.name) == "setOwner" &&
            p.target == e.target) {
          linked = true;
        }
      }
      if (linked && ends != 1) {
        problems.push_back(std::string("a linked ") + e.name + " released to 0 ended " +
                           std::to_string(ends) + " times");
      }
    }
    if (e.kind == corvane::destroy && std::string(e.name) == "owner_link") {
      bool released = false;
      for (size_t j = i; j-- > 0;) {
        const corvane::event& p = events[j];
        if (p.target == e.arg && (p.kind == corvane::host_release || p.kind == corvane::host_retain)) {
          released = p.kind == corvane::host_release && p.count == 0;
          break;
        }
      }
      if (!released) problems.push_back("an owner link ended without its object's final release");
    }
  }
  return problems;
}

}  // namespace record_view

#endif  // ARLAN_TESTS_CORVANE_RECORD_VIEW_H
