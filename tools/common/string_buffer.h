// A support stream buffer that collects what is written through it into a
// std::string: arlan-host's dumps go to its own output through it, and the
// tests and fuzz targets read the text of dumps and renderings through it.
// Header only: a user needs support's headers and nothing of the tools.
#ifndef ARLAN_TOOLS_COMMON_STRING_BUFFER_H
#define ARLAN_TOOLS_COMMON_STRING_BUFFER_H

#include <string>

#include "support/ostream.h"

class string_buffer : public streambuf {
 public:
  std::string text;

  int overflow(int c) override {
    if (c < 0) return -1;
    text.push_back(static_cast<char>(c));
    return c;
  }
  int xsputn(const char* s, int n) override {
    text.append(s, static_cast<size_t>(n));
    return n;
  }
};

#endif  // ARLAN_TOOLS_COMMON_STRING_BUFFER_H
