// string: storage, editing, comparison and searches.
//
// Every edit goes through make_gap, which turns a run of m characters into a
// gap of k characters (growing first when the string gets longer); the
// callers then copy or fill the gap. Sources that lie inside this string's
// block are copied aside first, since growing or moving would overwrite or
// free them.
#include "support/string.h"

#include "support/memory.h"
#include "support/three_pointers.h"

#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The host and the plug-in share the runtime heap, so blocks come from
// malloc (support/memory.h).
char* allocate(size_t bytes) { return static_cast<char*>(checked_malloc(bytes)); }

// Whether the n bytes at s overlap [begin, end); compared as integers since
// the source may belong to any object.
bool overlaps(const char* s, unsigned int n, const char* begin,
              const char* end) {
  uintptr_t p = reinterpret_cast<uintptr_t>(s);
  return n != 0 && p < reinterpret_cast<uintptr_t>(end) &&
         p + n > reinterpret_cast<uintptr_t>(begin);
}

// -1, 0 or +1 for two runs of bytes taken as signed 8-bit values; when one
// run is a prefix of the other, the shorter is the smaller.
int compare_runs(const char* a, unsigned int na, const char* b,
                 unsigned int nb) {
  unsigned int n = na < nb ? na : nb;
  for (unsigned int i = 0; i < n; ++i) {
    signed char x = static_cast<signed char>(a[i]);
    signed char y = static_cast<signed char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (na == nb) return 0;
  return na < nb ? -1 : 1;
}

// A string holds at most npos - 1 characters: npos of them and the
// terminator would need a block size beyond 32 bits. A length past that
// stops the program as an exhausted heap does (support/memory.h), before a
// wrapped size takes a block too small for what is then written into it.
void check_length(unsigned int n) {
  if (n == string::npos) abort();
}

bool in_set(const char* set, unsigned int n, char ch) {
  return n != 0 && memchr(set, static_cast<unsigned char>(ch), n) != nullptr;
}

// The scans of the searches: the first position from pos up to the length,
// or the last one from start down to 0, at which hit(p) holds; npos where
// there is none. A backward start past the length (see back_start) is npos.
template <class Hit>
unsigned int first_hit(unsigned int pos, unsigned int length, Hit hit) {
  for (unsigned int p = pos; p < length; ++p) {
    if (hit(p)) return p;
  }
  return string::npos;
}

template <class Hit>
unsigned int last_hit(unsigned int start, unsigned int length, Hit hit) {
  if (start > length) return string::npos;
  for (unsigned int p = start + 1; p-- > 0;) {
    if (hit(p)) return p;
  }
  return string::npos;
}

}  // namespace

// Defined here too, so that code binding npos by reference links.
const unsigned int string::npos;

// ---- storage ----

void string::set_empty_block(unsigned int bytes) {
  first = allocate(bytes);
  last = first;
  limit = first + bytes;
  *last = '\0';
}

void string::init(const char* s, unsigned int n) {
  check_length(n);
  set_empty_block(n + 1);
  if (n != 0) memcpy(first, s, n);
  last = first + n;
  *last = '\0';
}

// Growth policy: exact, with an 8-character minimum. A string that must hold
// n characters keeps its block when n fits the capacity; otherwise it takes
// a block of max(n, 8) characters plus the terminator's byte, with no
// slack, so growing one character at a time past the capacity reallocates
// on every step. Blocks never shrink.
void string::grow(unsigned int n) {
  if (n <= capacity()) return;
  check_length(n);
  unsigned int cap = n < 8 ? 8 : n;
  unsigned int length = size();
  char* block = allocate(static_cast<size_t>(cap) + 1);
  memcpy(block, first, length + 1);
  free_block(first);
  first = block;
  last = block + length;
  limit = block + cap + 1;
}

// Replaces the m characters at `at` by a gap of k characters and returns the
// gap's address (the block may have moved). The terminator moves with the
// tail.
char* string::make_gap(char* at, unsigned int m, unsigned int k) {
  unsigned int length = size();
  unsigned int pos = static_cast<unsigned int>(at - first);
  assert(pos + m <= length && "run reaches past the end of the string");
  if (k == m) return at;
  unsigned int new_length = length - m + k;
  if (k > m) {
    // k - m more characters than the most a string holds beside the ones
    // it has would wrap the new length.
    if (k - m >= npos - length) abort();
    grow(new_length);
    at = first + pos;
  }
  memmove(at + k, at + m, length - pos - m + 1);
  last = first + new_length;
  return at;
}

string& string::replace_bytes(char* at, unsigned int m, const char* s,
                              unsigned int k) {
  if (overlaps(s, k, first, limit)) {
    char* copy = allocate(k);
    memcpy(copy, s, k);
    replace_bytes(at, m, copy, k);
    free_block(copy);
    return *this;
  }
  char* gap = make_gap(at, m, k);
  if (k != 0) memcpy(gap, s, k);
  return *this;
}

string& string::replace_fill(char* at, unsigned int m, unsigned int k,
                             char ch) {
  char* gap = make_gap(at, m, k);
  if (k != 0) memset(gap, ch, k);
  return *this;
}

// The length of the run (pos, n) with its count cut to the rest.
unsigned int string::rest(unsigned int pos, unsigned int n) const {
  assert(pos <= size() && "position past the end of the string");
  unsigned int left = size() - pos;
  return n < left ? n : left;
}

// ---- construction ----

string::string() { set_empty_block(8); }

string::string(const string& s) { init(s.first, s.size()); }

string::string(const string& s, unsigned int pos, unsigned int n) {
  init(s.first + pos, s.rest(pos, n));
}

string::string(const char* s, unsigned int n) { init(s, n); }

string::string(const char* s) {
  init(s, static_cast<unsigned int>(strlen(s)));
}

string::string(const char* from, const char* to) {
  assert(from <= to && "address range runs backwards");
  init(from, static_cast<unsigned int>(to - from));
}

string::string(unsigned int n, char ch) {
  check_length(n);
  set_empty_block(n + 1);
  memset(first, ch, n);
  last = first + n;
  *last = '\0';
}

string::~string() { free_block(first); }

string& string::operator=(const string& s) { return assign(s); }

string& string::operator=(const char* s) { return assign(s); }

void* string::operator new(size_t bytes) { return allocate(bytes); }
void* string::operator new[](size_t bytes) { return allocate(bytes); }
void string::operator delete(void* p) { free_block(p); }
void string::operator delete[](void* p) { free_block(p); }

char& string::operator[](unsigned int i) {
  assert(i <= size() && "index past the end of the string");
  return first[i];
}

const char& string::operator[](unsigned int i) const {
  assert(i <= size() && "index past the end of the string");
  return first[i];
}

// ---- assign ----

string& string::assign(const string& s) {
  if (&s == this) return *this;
  return replace_bytes(first, size(), s.first, s.size());
}

string& string::assign(const string& s, unsigned int pos, unsigned int n) {
  return replace_bytes(first, size(), s.first + pos, s.rest(pos, n));
}

string& string::assign(const char* s, unsigned int n) {
  return replace_bytes(first, size(), s, n);
}

string& string::assign(const char* s) {
  return replace_bytes(first, size(), s, static_cast<unsigned int>(strlen(s)));
}

string& string::assign(unsigned int n, char ch) {
  return replace_fill(first, size(), n, ch);
}

string& string::assign(const char* from, const char* to) {
  assert(from <= to && "address range runs backwards");
  return replace_bytes(first, size(), from,
                       static_cast<unsigned int>(to - from));
}

// ---- append ----

string& string::append(const string& s) {
  return replace_bytes(last, 0, s.first, s.size());
}

string& string::append(const string& s, unsigned int pos, unsigned int n) {
  return replace_bytes(last, 0, s.first + pos, s.rest(pos, n));
}

string& string::append(const char* s, unsigned int n) {
  return replace_bytes(last, 0, s, n);
}

string& string::append(const char* s) {
  return replace_bytes(last, 0, s, static_cast<unsigned int>(strlen(s)));
}

string& string::append(unsigned int n, char ch) {
  return replace_fill(last, 0, n, ch);
}

string& string::append(const char* from, const char* to) {
  assert(from <= to && "address range runs backwards");
  return replace_bytes(last, 0, from, static_cast<unsigned int>(to - from));
}

string& string::push_back(char ch) { return replace_fill(last, 0, 1, ch); }

// ---- insert ----

string& string::insert(unsigned int pos, const string& s) {
  assert(pos <= size() && "position past the end of the string");
  return replace_bytes(first + pos, 0, s.first, s.size());
}

string& string::insert(unsigned int pos, const string& s, unsigned int spos,
                       unsigned int n) {
  assert(pos <= size() && "position past the end of the string");
  return replace_bytes(first + pos, 0, s.first + spos, s.rest(spos, n));
}

string& string::insert(unsigned int pos, const char* s, unsigned int n) {
  assert(pos <= size() && "position past the end of the string");
  return replace_bytes(first + pos, 0, s, n);
}

string& string::insert(unsigned int pos, const char* s) {
  assert(pos <= size() && "position past the end of the string");
  return replace_bytes(first + pos, 0, s, static_cast<unsigned int>(strlen(s)));
}

string& string::insert(unsigned int pos, unsigned int n, char ch) {
  assert(pos <= size() && "position past the end of the string");
  return replace_fill(first + pos, 0, n, ch);
}

string& string::insert(char* p, const char* from, const char* to) {
  assert(p >= first && p <= last && "address outside the string");
  assert(from <= to && "address range runs backwards");
  return replace_bytes(p, 0, from, static_cast<unsigned int>(to - from));
}

string& string::insert(char* p, unsigned int n, char ch) {
  assert(p >= first && p <= last && "address outside the string");
  return replace_fill(p, 0, n, ch);
}

// ---- erase ----

string& string::erase(unsigned int pos, unsigned int n) {
  make_gap(first + pos, rest(pos, n), 0);
  return *this;
}

string& string::erase(char* p) {
  assert(p >= first && p < last && "address outside the characters");
  make_gap(p, 1, 0);
  return *this;
}

string& string::erase(char* from, char* to) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  make_gap(from, static_cast<unsigned int>(to - from), 0);
  return *this;
}

// ---- replace ----

string& string::replace(unsigned int pos, unsigned int n, const string& s) {
  return replace_bytes(first + pos, rest(pos, n), s.first, s.size());
}

string& string::replace(unsigned int pos, unsigned int n, const string& s,
                        unsigned int spos, unsigned int sn) {
  return replace_bytes(first + pos, rest(pos, n), s.first + spos,
                       s.rest(spos, sn));
}

string& string::replace(unsigned int pos, unsigned int n, const char* s,
                        unsigned int sn) {
  return replace_bytes(first + pos, rest(pos, n), s, sn);
}

string& string::replace(unsigned int pos, unsigned int n, const char* s) {
  return replace_bytes(first + pos, rest(pos, n), s,
                       static_cast<unsigned int>(strlen(s)));
}

string& string::replace(unsigned int pos, unsigned int n, unsigned int count,
                        char ch) {
  return replace_fill(first + pos, rest(pos, n), count, ch);
}

string& string::replace(char* from, char* to, const string& s) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  return replace_bytes(from, static_cast<unsigned int>(to - from), s.first,
                       s.size());
}

string& string::replace(char* from, char* to, const char* s, unsigned int n) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  return replace_bytes(from, static_cast<unsigned int>(to - from), s, n);
}

string& string::replace(char* from, char* to, const char* s) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  return replace_bytes(from, static_cast<unsigned int>(to - from), s,
                       static_cast<unsigned int>(strlen(s)));
}

string& string::replace(char* from, char* to, unsigned int count, char ch) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  return replace_fill(from, static_cast<unsigned int>(to - from), count, ch);
}

string& string::replace(char* from, char* to, const char* sfrom,
                        const char* sto) {
  assert(from >= first && from <= to && to <= last &&
         "address range outside the string");
  assert(sfrom <= sto && "source range runs backwards");
  return replace_bytes(from, static_cast<unsigned int>(to - from), sfrom,
                       static_cast<unsigned int>(sto - sfrom));
}

// ---- resize, reserve, swap ----

string& string::resize(unsigned int n, char ch) {
  unsigned int length = size();
  if (n < length) {
    make_gap(first + n, length - n, 0);
    return *this;
  }
  return replace_fill(last, 0, n - length, ch);
}

string& string::reserve(unsigned int n) {
  grow(n);
  return *this;
}

string& string::swap(string& s) {
  swap_three_pointers(*this, s);
  return *this;
}

// ---- copy, substr ----

unsigned int string::copy(char* dst, unsigned int n, unsigned int pos) const {
  unsigned int k = rest(pos, n);
  if (k != 0) memcpy(dst, first + pos, k);
  return k;
}

string string::substr(unsigned int pos, unsigned int n) const {
  return string(first + pos, rest(pos, n));
}

// ---- compare ----

int string::compare(const string& s) const {
  return compare_runs(first, size(), s.first, s.size());
}

int string::compare(unsigned int pos, unsigned int n, const string& s) const {
  return compare_runs(first + pos, rest(pos, n), s.first, s.size());
}

int string::compare(unsigned int pos, unsigned int n, const string& s,
                    unsigned int spos, unsigned int sn) const {
  return compare_runs(first + pos, rest(pos, n), s.first + spos,
                      s.rest(spos, sn));
}

int string::compare(const char* s) const {
  return compare_runs(first, size(), s, static_cast<unsigned int>(strlen(s)));
}

int string::compare(unsigned int pos, unsigned int n, const char* s) const {
  return compare_runs(first + pos, rest(pos, n), s,
                      static_cast<unsigned int>(strlen(s)));
}

int string::compare(unsigned int pos, unsigned int n, const char* s,
                    unsigned int sn) const {
  return compare_runs(first + pos, rest(pos, n), s, sn);
}

// Equal runs compare equal under any byte order, so memcmp decides.
bool operator==(const string& a, const string& b) {
  return a.size() == b.size() && memcmp(a.first, b.first, a.size()) == 0;
}

bool operator!=(const string& a, const string& b) { return !(a == b); }

// ---- searches ----

// The start of a backward scan: min(pos, size - 1) in unsigned arithmetic,
// so on an empty string it is pos itself. A start past the terminator
// (only possible on an empty string) would read outside the block; the
// callers answer npos for it, as for the start npos.
unsigned int string::back_start(unsigned int pos) const {
  unsigned int end = size() - 1;
  return pos < end ? pos : end;
}

unsigned int string::find(const string& s, unsigned int pos) const {
  return find(s.first, pos);
}

unsigned int string::find(const char* s, unsigned int pos) const {
  assert(pos <= size() && "position past the end of the string");
  const char* hit = strstr(first + pos, s);
  return hit == nullptr ? npos : static_cast<unsigned int>(hit - first);
}

// A pattern running past the end meets the terminator, where strncmp stops
// reading this string.
unsigned int string::find(const char* s, unsigned int pos,
                          unsigned int n) const {
  return first_hit(pos, size(), [&](unsigned int p) {
    return strncmp(first + p, s, n) == 0;
  });
}

unsigned int string::find(char ch, unsigned int pos) const {
  unsigned int length = size();
  if (pos >= length) return npos;
  const void* hit =
      memchr(first + pos, static_cast<unsigned char>(ch), length - pos);
  return hit == nullptr
             ? npos
             : static_cast<unsigned int>(static_cast<const char*>(hit) - first);
}

unsigned int string::rfind_bytes(const char* s, unsigned int pos,
                                 unsigned int n) const {
  return last_hit(back_start(pos), size(), [&](unsigned int p) {
    return strncmp(first + p, s, n) == 0;
  });
}

unsigned int string::rfind(const string& s, unsigned int pos) const {
  return rfind_bytes(s.first, pos, s.size());
}

unsigned int string::rfind(const char* s, unsigned int pos) const {
  return rfind_bytes(s, pos, static_cast<unsigned int>(strlen(s)));
}

unsigned int string::rfind(const char* s, unsigned int pos,
                           unsigned int n) const {
  return rfind_bytes(s, pos, n);
}

unsigned int string::rfind(char ch, unsigned int pos) const {
  return rfind_of(&ch, pos, 1, true);
}

// Forward scan from `pos` (below the size) for the first byte that is
// (member) or is not (!member) in the n-byte set.
unsigned int string::find_of(const char* set, unsigned int pos,
                             unsigned int n, bool member) const {
  return first_hit(pos, size(), [&](unsigned int p) {
    return in_set(set, n, first[p]) == member;
  });
}

// Backward scan from the clamped start down to position 0.
unsigned int string::rfind_of(const char* set, unsigned int pos,
                              unsigned int n, bool member) const {
  return last_hit(back_start(pos), size(), [&](unsigned int p) {
    return in_set(set, n, first[p]) == member;
  });
}

unsigned int string::find_first_of(const string& set, unsigned int pos) const {
  return find_first_of(set.first, pos, set.size());
}

unsigned int string::find_first_of(const char* set, unsigned int pos) const {
  return find_first_of(set, pos, static_cast<unsigned int>(strlen(set)));
}

// The start is clamped to the last character, so a start at or past the end
// of a non-empty string still examines that character.
unsigned int string::find_first_of(const char* set, unsigned int pos,
                                   unsigned int n) const {
  unsigned int start = back_start(pos);
  if (start >= size()) return npos;
  return find_of(set, start, n, true);
}

unsigned int string::find_first_of(char ch, unsigned int pos) const {
  return find(ch, pos);
}

unsigned int string::find_last_of(const string& set, unsigned int pos) const {
  return rfind_of(set.first, pos, set.size(), true);
}

unsigned int string::find_last_of(const char* set, unsigned int pos) const {
  return rfind_of(set, pos, static_cast<unsigned int>(strlen(set)), true);
}

unsigned int string::find_last_of(const char* set, unsigned int pos,
                                  unsigned int n) const {
  return rfind_of(set, pos, n, true);
}

unsigned int string::find_last_of(char ch, unsigned int pos) const {
  return rfind(ch, pos);
}

unsigned int string::find_first_not_of(const string& set,
                                       unsigned int pos) const {
  return find_first_not_of(set.first, pos, set.size());
}

unsigned int string::find_first_not_of(const char* set,
                                       unsigned int pos) const {
  return find_first_not_of(set, pos, static_cast<unsigned int>(strlen(set)));
}

unsigned int string::find_first_not_of(const char* set, unsigned int pos,
                                       unsigned int n) const {
  if (pos >= size()) return npos;
  return find_of(set, pos, n, false);
}

unsigned int string::find_first_not_of(char ch, unsigned int pos) const {
  return find_first_not_of(&ch, pos, 1);
}

unsigned int string::find_last_not_of(const string& set,
                                      unsigned int pos) const {
  return rfind_of(set.first, pos, set.size(), false);
}

unsigned int string::find_last_not_of(const char* set,
                                      unsigned int pos) const {
  return rfind_of(set, pos, static_cast<unsigned int>(strlen(set)), false);
}

unsigned int string::find_last_not_of(const char* set, unsigned int pos,
                                      unsigned int n) const {
  return rfind_of(set, pos, n, false);
}

unsigned int string::find_last_not_of(char ch, unsigned int pos) const {
  return rfind_of(&ch, pos, 1, false);
}
