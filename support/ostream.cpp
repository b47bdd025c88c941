// Stream buffers, the console buffer, the formatting stream and the two
// process-wide console streams.
#include "support/ostream.h"
#include "support/memory.h"

#include <assert.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform/console.h"
#include "support/init_order.h"
#include "support/string.h"

// streambuf ----------------------------------------------------------------

streambuf::~streambuf() {}

void* streambuf::operator new(size_t bytes) { return checked_malloc(bytes); }

void streambuf::operator delete(void* p) { free_block(p); }

streambuf* streambuf::setbuf(char*, int) { return this; }

int streambuf::seekoff(int, int, int) { return -1; }

int streambuf::seekpos(int, int) { return -1; }

int streambuf::sync() { return 0; }

int streambuf::showmanyc() { return 0; }

int streambuf::xsgetn(char* s, int n) {
  int done = 0;
  while (done < n) {
    ptrdiff_t available = get_end - get_next;
    if (available > 0) {
      int take = available < n - done ? static_cast<int>(available) : n - done;
      memcpy(s + done, get_next, static_cast<size_t>(take));
      get_next += take;
      done += take;
    } else {
      int c = uflow();
      if (c == -1) break;
      s[done++] = static_cast<char>(c);
    }
  }
  return done;
}

int streambuf::underflow() { return -1; }

int streambuf::uflow() {
  if (underflow() == -1) return -1;
  if (get_next < get_end) return static_cast<unsigned char>(*get_next++);
  return -1;
}

int streambuf::pbackfail(int) { return -1; }

int streambuf::xsputn(const char* s, int n) {
  int done = 0;
  while (done < n) {
    ptrdiff_t room = put_end - put_next;
    if (room > 0) {
      int take = room < n - done ? static_cast<int>(room) : n - done;
      memcpy(put_next, s + done, static_cast<size_t>(take));
      put_next += take;
      done += take;
    } else {
      if (overflow(static_cast<unsigned char>(s[done])) == -1) break;
      ++done;
    }
  }
  return done;
}

int streambuf::overflow(int) { return -1; }

int streambuf::sgetc() {
  if (get_next < get_end) return static_cast<unsigned char>(*get_next);
  return underflow();
}

int streambuf::sbumpc() {
  if (get_next < get_end) return static_cast<unsigned char>(*get_next++);
  return uflow();
}

int streambuf::snextc() {
  if (sbumpc() == -1) return -1;
  return sgetc();
}

int streambuf::sputbackc(int c) {
  if (get_next > get_start && static_cast<unsigned char>(get_next[-1]) == c) {
    --get_next;
    return c;
  }
  return pbackfail(c);
}

int streambuf::sungetc() {
  if (get_next > get_start) return static_cast<unsigned char>(*--get_next);
  return pbackfail(-1);
}

int streambuf::in_avail() {
  ptrdiff_t available = get_end - get_next;
  return available > 0 ? static_cast<int>(available) : showmanyc();
}

// consolebuf ---------------------------------------------------------------

consolebuf::consolebuf(DWORD id) : handle(GetStdHandle(id)) {
  setp(buffer, buffer + size - 1);
}

consolebuf::~consolebuf() { sync(); }

int consolebuf::sync() { return drain() ? 0 : -1; }

int consolebuf::overflow(int c) {
  if (c == -1) return -1;
  // The reserve byte is still taken after a failed drain: there is no room
  // for c until the system takes some bytes.
  if (put_next > put_end && !drain()) return -1;
  *put_next++ = static_cast<char>(c);
  return drain() ? static_cast<unsigned char>(c) : -1;
}

// Out of line and apart from the buffering: this is the only path to the
// system.
bool consolebuf::drain() {
  DWORD n = static_cast<DWORD>(put_next - put_start);
  if (n == 0) return true;
  DWORD written = 0;
  platform::console_write(handle, put_start, n, &written);
  if (written == 0) return false;
  if (written >= n) {
    put_next = put_start;
    return true;
  }
  DWORD rest = n - written;
  memmove(put_start, put_start + written, rest);
  put_next = put_start + rest;
  return true;
}

// ostream ------------------------------------------------------------------

ostream& ostream::put(char c) {
  if (state_ == 0 && rdbuf_ &&
      rdbuf_->sputc(static_cast<unsigned char>(c)) == -1) {
    state_ |= badbit;
  }
  return *this;
}

ostream& ostream::write(const char* s, int n) {
  assert((s || n == 0) && "write needs characters");
  if (state_ == 0 && rdbuf_ && rdbuf_->xsputn(s, n) != n) state_ |= badbit;
  return *this;
}

ostream& ostream::flush() {
  if (state_ == 0 && rdbuf_ && rdbuf_->sync() == -1) state_ |= badbit;
  return *this;
}

ostream& ostream::seekp(int position) {
  if ((state_ & (badbit | failbit)) == 0 && rdbuf_ &&
      rdbuf_->seekpos(position, out) == -1) {
    state_ |= failbit;
  }
  return *this;
}

ostream& ostream::seekp(int offset, int direction) {
  if ((state_ & (badbit | failbit)) == 0 && rdbuf_ &&
      rdbuf_->seekoff(offset, direction, out) == -1) {
    state_ |= failbit;
  }
  return *this;
}

int ostream::tellp() {
  if ((state_ & (badbit | failbit)) != 0 || !rdbuf_) return -1;
  return rdbuf_->seekoff(0, cur, out);
}

int ostream::base() const {
  if (flags_ & oct) return 8;
  if (flags_ & hex) return 16;
  return 10;
}

void ostream::write_prefix() {
  if ((flags_ & showbase) == 0) return;
  int b = base();
  if (b == 8) write("0", 1);
  if (b == 16) write("0x", 2);
}

ostream& ostream::operator<<(const char* s) {
  assert(s && "text must not be null");
  return write(s, static_cast<int>(strlen(s)));
}

ostream& ostream::operator<<(const string& s) {
  return write(s.first, static_cast<int>(s.size()));
}

ostream& ostream::operator<<(bool b) {
  if (flags_ & boolalpha) return b ? write("true", 4) : write("false", 5);
  return write(b ? "1" : "0", 1);
}

// Numbers are formatted on the stack, then written as text; the base prefix
// goes out as a write of its own before the digits.

ostream& ostream::operator<<(int n) {
  if (base() != 10) return *this << static_cast<unsigned int>(n);
  char text[16];
  snprintf(text, sizeof text, "%d", n);
  return *this << text;
}

ostream& ostream::operator<<(unsigned int n) {
  int b = base();
  char text[16];
  snprintf(text, sizeof text, b == 8 ? "%o" : b == 16 ? "%x" : "%u", n);
  write_prefix();
  return *this << text;
}

ostream& ostream::operator<<(long long n) {
  if (base() != 10) return *this << static_cast<unsigned long long>(n);
  char text[24];
  snprintf(text, sizeof text, "%lld", n);
  return *this << text;
}

ostream& ostream::operator<<(unsigned long long n) {
  int b = base();
  char text[24];
  snprintf(text, sizeof text, b == 8 ? "%llo" : b == 16 ? "%llx" : "%llu", n);
  write_prefix();
  return *this << text;
}

ostream& ostream::operator<<(double d) {
  char text[32];
  snprintf(text, sizeof text, "%f", d);
  text[sizeof text - 1] = '\0';  // some runtimes leave a cut text open
  return *this << text;
}

// An address is always hexadecimal with its "0x", whatever base the stream
// is in, and as wide as a pointer of the target.
ostream& ostream::operator<<(const void* p) {
  unsigned int previous = flags_;
  setf(hex, basefield);
  setf(showbase);
  uintptr_t value = reinterpret_cast<uintptr_t>(p);
  if (sizeof value <= sizeof(unsigned int)) {
    *this << static_cast<unsigned int>(value);
  } else {
    *this << static_cast<unsigned long long>(value);
  }
  flags_ = previous;
  return *this;
}

// Manipulators -------------------------------------------------------------

ostream& endl(ostream& out) {
  out.put('\n');
  return out.flush();
}

ostream& dec(ostream& out) {
  out.setf(ostream::dec, ostream::basefield);
  return out;
}

ostream& hex(ostream& out) {
  out.setf(ostream::hex, ostream::basefield);
  return out;
}

ostream& showbase(ostream& out) {
  out.setf(ostream::showbase);
  return out;
}

// cout and cerr ------------------------------------------------------------

// Built before every other static object of the library, cout first (same
// priority, so declaration order). The streams have no destructor and their
// buffers are never destroyed: nothing runs or flushes at exit, and the
// streams stay usable while the module's other static objects are destroyed.
// The buffers live in static storage of their own rather than on the heap, so
// a module that is loaded and unloaded again and again gives them back with
// its image instead of losing two 4 KiB blocks each time.
namespace {
alignas(consolebuf) unsigned char cout_buffer[sizeof(consolebuf)];
alignas(consolebuf) unsigned char cerr_buffer[sizeof(consolebuf)];
}  // namespace

ostream cout ARLAN_INIT_ORDER(ARLAN_INIT_CONSOLE)(
    ::new (static_cast<void*>(cout_buffer)) consolebuf(STD_OUTPUT_HANDLE));
ostream cerr ARLAN_INIT_ORDER(ARLAN_INIT_CONSOLE)(
    ::new (static_cast<void*>(cerr_buffer)) consolebuf(STD_ERROR_HANDLE));
