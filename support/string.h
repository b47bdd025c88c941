// string: the library's own byte string, shared in layout with the host.
//
// Three pointers into one block taken from malloc, which the string owns
// alone (no sharing, no inline buffer):
//
//     first                      last         limit
//       v                          v            v
//       [ c h a r a c t e r s ... ][0][ spare  ]
//
// size() is last - first, capacity() is limit - first - 1 (the zero byte at
// `last` is not counted). A string always has a block: a default-constructed
// one owns 8 bytes, one built from characters exactly size + 1 bytes. Blocks
// grow exactly (at least 8 characters) and never shrink. Characters are bytes
// and zero bytes may stand inside; comparison takes bytes as signed.
//
// Positions and counts are unsigned 32-bit. A position handed to an
// operation must be at most the size of the string it indexes (asserted); a
// count larger than what remains reaches the end. A string holds at most
// npos - 1 characters: asking for more (whose block size would wrap 32
// bits) ends the process as an exhausted heap does. The address forms take
// addresses of this string's characters, from `first` to `last` inclusive.
// Sources may lie inside the string being changed.
//
// The literal 0 converts to a position, a count and an address alike, so
// write 0u where two forms would take it: erase(0u), insert(0u, n, ch),
// replace(0u, 0u, ...), string(s, 0u), assign(s, 0u), append(s, 0u).
#ifndef ARLAN_SUPPORT_STRING_H
#define ARLAN_SUPPORT_STRING_H

#include <assert.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "support/memory.h"

class string {
 public:
  static const unsigned int npos = 0xFFFFFFFF;

  char* first;  // start of the block and first character
  char* last;   // one past the last character; a zero byte stands here
  char* limit;  // one past the end of the block

  // Construction; every form allocates.
  string();                                              // 8-byte block
  string(const string& s);                               // size + 1 bytes
  string(const string& s, unsigned int pos, unsigned int n = npos);
  string(const char* s, unsigned int n);                 // zero bytes kept
  string(const char* s);                                 // strlen(s) bytes
  string(const char* from, const char* to);
  string(unsigned int n, char ch);
  // The n bytes at s in a block with room for at least `room` characters:
  // max(n, room) + 1 bytes. With room 7 it is the string a default-
  // constructed one becomes once assigned those bytes, in one allocation.
  string(unsigned int room, const char* s, unsigned int n);
  ~string();

  string& operator=(const string& s);
  string& operator=(const char* s);

  // Strings may be allocated by either side of the host boundary, so their
  // own objects come from malloc too.
  static void* operator new(size_t bytes);
  static void* operator new[](size_t bytes);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* p);
  static void operator delete[](void* p);
  static void operator delete(void*, void*) {}

  // Reading.
  unsigned int size() const { return static_cast<unsigned int>(last - first); }
  unsigned int capacity() const {
    return static_cast<unsigned int>(limit - first - 1);
  }
  bool empty() const { return last == first; }
  const char* c_str() const { return first; }
  char& operator[](unsigned int i);
  const char& operator[](unsigned int i) const;

  // Replacing the content.
  string& assign(const string& s);
  string& assign(const string& s, unsigned int pos, unsigned int n = npos);
  string& assign(const char* s, unsigned int n);
  string& assign(const char* s);
  string& assign(unsigned int n, char ch);
  string& assign(const char* from, const char* to);

  // Adding at the end.
  string& append(const string& s);
  string& append(const string& s, unsigned int pos, unsigned int n = npos);
  string& append(const char* s, unsigned int n);
  string& append(const char* s);
  string& append(unsigned int n, char ch);
  string& append(const char* from, const char* to);
  string& push_back(char ch);

  // Inserting before a position.
  string& insert(unsigned int pos, const string& s);
  string& insert(unsigned int pos, const string& s, unsigned int spos,
                 unsigned int n = npos);
  string& insert(unsigned int pos, const char* s, unsigned int n);
  string& insert(unsigned int pos, const char* s);
  string& insert(unsigned int pos, unsigned int n, char ch);
  // Inserting before an address of this string.
  string& insert(char* p, const char* from, const char* to);
  string& insert(char* p, unsigned int n, char ch);

  // Removing: a counted run, the character at p, or a range of addresses.
  string& erase(unsigned int pos = 0, unsigned int n = npos);
  string& erase(char* p);
  string& erase(char* from, char* to);

  // Replacing the run from pos (count cut to the rest) by a source.
  string& replace(unsigned int pos, unsigned int n, const string& s);
  string& replace(unsigned int pos, unsigned int n, const string& s,
                  unsigned int spos, unsigned int sn = npos);
  string& replace(unsigned int pos, unsigned int n, const char* s,
                  unsigned int sn);
  string& replace(unsigned int pos, unsigned int n, const char* s);
  string& replace(unsigned int pos, unsigned int n, unsigned int count,
                  char ch);
  // Replacing the range from `from` up to `to` by a source.
  string& replace(char* from, char* to, const string& s);
  string& replace(char* from, char* to, const char* s, unsigned int n);
  string& replace(char* from, char* to, const char* s);
  string& replace(char* from, char* to, unsigned int count, char ch);
  string& replace(char* from, char* to, const char* sfrom, const char* sto);

  string& resize(unsigned int n, char ch = '\0');
  string& reserve(unsigned int n);
  string& swap(string& s);

  // Copies the run from pos to dst without a terminator; returns its length.
  unsigned int copy(char* dst, unsigned int n, unsigned int pos = 0) const;
  string substr(unsigned int pos = 0, unsigned int n = npos) const;

  // -1, 0 or +1, bytes taken as signed; a shorter run that is a prefix of
  // the other is the smaller.
  int compare(const string& s) const;
  int compare(unsigned int pos, unsigned int n, const string& s) const;
  int compare(unsigned int pos, unsigned int n, const string& s,
              unsigned int spos, unsigned int sn = npos) const;
  int compare(const char* s) const;
  int compare(unsigned int pos, unsigned int n, const char* s) const;
  int compare(unsigned int pos, unsigned int n, const char* s,
              unsigned int sn) const;

  // Searches answer a position or npos. find with a string or zero-terminated
  // pattern searches the zero-terminated text from pos (both texts end at
  // their first zero byte); the counted forms compare under strncmp rules.
  // Backward searches start at min(pos, size - 1) in unsigned arithmetic;
  // find_first_of (set forms) starts there too, so a start past the end of
  // a non-empty string still examines its last character.
  unsigned int find(const string& s, unsigned int pos = 0) const;
  unsigned int find(const char* s, unsigned int pos = 0) const;
  unsigned int find(const char* s, unsigned int pos, unsigned int n) const;
  unsigned int find(char ch, unsigned int pos = 0) const;

  unsigned int rfind(const string& s, unsigned int pos = npos) const;
  unsigned int rfind(const char* s, unsigned int pos = npos) const;
  unsigned int rfind(const char* s, unsigned int pos, unsigned int n) const;
  unsigned int rfind(char ch, unsigned int pos = npos) const;

  unsigned int find_first_of(const string& set, unsigned int pos = 0) const;
  unsigned int find_first_of(const char* set, unsigned int pos = 0) const;
  unsigned int find_first_of(const char* set, unsigned int pos,
                             unsigned int n) const;
  unsigned int find_first_of(char ch, unsigned int pos = 0) const;

  unsigned int find_last_of(const string& set, unsigned int pos = npos) const;
  unsigned int find_last_of(const char* set, unsigned int pos = npos) const;
  unsigned int find_last_of(const char* set, unsigned int pos,
                            unsigned int n) const;
  unsigned int find_last_of(char ch, unsigned int pos = npos) const;

  unsigned int find_first_not_of(const string& set,
                                 unsigned int pos = 0) const;
  unsigned int find_first_not_of(const char* set, unsigned int pos = 0) const;
  unsigned int find_first_not_of(const char* set, unsigned int pos,
                                 unsigned int n) const;
  unsigned int find_first_not_of(char ch, unsigned int pos = 0) const;

  unsigned int find_last_not_of(const string& set,
                                unsigned int pos = npos) const;
  unsigned int find_last_not_of(const char* set,
                                unsigned int pos = npos) const;
  unsigned int find_last_not_of(const char* set, unsigned int pos,
                                unsigned int n) const;
  unsigned int find_last_not_of(char ch, unsigned int pos = npos) const;

 private:
  void grow(unsigned int n);
  void set_empty_block(unsigned int bytes);
  void init(const char* s, unsigned int n);
  char* make_gap(char* at, unsigned int m, unsigned int k);
  string& replace_bytes(char* at, unsigned int m, const char* s,
                        unsigned int k);
  string& replace_fill(char* at, unsigned int m, unsigned int k, char ch);
  unsigned int rest(unsigned int pos, unsigned int n) const;
  unsigned int back_start(unsigned int pos) const;
  unsigned int rfind_bytes(const char* s, unsigned int pos,
                           unsigned int n) const;
  unsigned int find_of(const char* set, unsigned int pos, unsigned int n,
                       bool member) const;
  unsigned int rfind_of(const char* set, unsigned int pos, unsigned int n,
                        bool member) const;
};

// The host reads and writes the three pointers directly.
static_assert(sizeof(string) == 3 * sizeof(char*),
              "string is three pointers, as the host lays it out");
static_assert(offsetof(string, first) == 0 &&
                  offsetof(string, last) == sizeof(char*) &&
                  offsetof(string, limit) == 2 * sizeof(char*),
              "string members are first, last, limit in this order");

// Inline, since the message library makes one for every string value it
// sets or reads: the block and the copy then cost no call but malloc's and
// memcpy's.
inline string::string(unsigned int room, const char* s, unsigned int n) {
  // npos characters and the terminator do not fit a 32-bit size (see
  // string::grow).
  if (n == npos || room == npos) abort();
  const unsigned int bytes = (n > room ? n : room) + 1;
  first = static_cast<char*>(checked_malloc(bytes));
  limit = first + bytes;
  if (n != 0) memcpy(first, s, n);
  last = first + n;
  *last = '\0';
}

// Equal when the sizes are equal and compare gives 0.
bool operator==(const string& a, const string& b);
bool operator!=(const string& a, const string& b);

#endif  // ARLAN_SUPPORT_STRING_H
