// Console output streams: streambuf, consolebuf, ostream, cout and cerr.
//
// An ostream formats text and numbers and hands the characters to a
// streambuf, which it does not own. The one concrete buffer, consolebuf,
// collects bytes in a fixed 4096-byte array and gives them to the system
// with WriteFile on a standard handle (through platform::console_write, the
// seam tests use). It reaches the system only when a byte arrives while the
// put area is full, on sync (flush, endl) and on destruction; cout and cerr
// are never destroyed, so bytes left in them at exit are not written.
//
// Characters travel between stream and buffer as int values 0 to 255; -1
// means end of data or failure and is never a character.
//
// A stream is good while its state is 0. The first failed put, write or
// flush sets badbit and from then on put, write and flush do nothing until
// clear(). Nothing here allocates; the buffers of cout and cerr live in
// static storage.
#ifndef ARLAN_SUPPORT_OSTREAM_H
#define ARLAN_SUPPORT_OSTREAM_H

#include <stddef.h>

#include "platform/win.h"

class string;

// Base of the stream buffers. The virtual operations keep this slot order
// (the destructor's two forms, then setbuf ... overflow); the base versions
// do nothing useful: positioning and reading answer -1, sync 0.
//
// The get area is [get_start, get_end) with get_next the next byte to read;
// the put area is [put_start, put_end) with put_next where the next byte
// goes. All six pointers are null after construction.
class streambuf {
 public:
  streambuf()
      : get_start(nullptr), get_next(nullptr), get_end(nullptr),
        put_start(nullptr), put_next(nullptr), put_end(nullptr) {}
  virtual ~streambuf();

  // Buffers are heap objects on either side of the host boundary, so they
  // come from malloc and go back through free.
  static void* operator new(size_t bytes);
  static void* operator new(size_t, void* place) { return place; }
  static void operator delete(void* p);
  static void operator delete(void*, void*) {}

  virtual streambuf* setbuf(char* s, int n);
  virtual int seekoff(int offset, int direction, int mode);
  virtual int seekpos(int position, int mode);
  virtual int sync();
  virtual int showmanyc();
  virtual int xsgetn(char* s, int n);
  virtual int underflow();
  virtual int uflow();
  virtual int pbackfail(int c);
  virtual int xsputn(const char* s, int n);
  virtual int overflow(int c);

  void setp(char* start, char* end) {
    put_start = start;
    put_next = start;
    put_end = end;
  }
  void setg(char* start, char* next, char* end) {
    get_start = start;
    get_next = next;
    get_end = end;
  }

  // Stores c (a byte value) and returns it, or returns overflow(c) when the
  // put area is full.
  int sputc(int c) {
    if (put_next < put_end) {
      *put_next++ = static_cast<char>(c);
      return static_cast<unsigned char>(c);
    }
    return overflow(static_cast<unsigned char>(c));
  }
  int sgetc();
  int sbumpc();
  int snextc();
  int sputbackc(int c);
  int sungetc();
  int in_avail();

 protected:
  char* get_start;
  char* get_next;
  char* get_end;
  char* put_start;
  char* put_next;
  char* put_end;

  streambuf(const streambuf&) = delete;
  streambuf& operator=(const streambuf&) = delete;
};

// A buffer on a standard handle (identifier -11 output, -12 error).
//
// Pointer invariant, over the 4096-byte array `buffer`:
//
//     buffer = put_start <= put_next <= put_end + 1,  put_end = buffer + 4095
//
// The first 4095 bytes are the put area; the last byte is the reserve byte,
// which takes the character that arrives while the area is full, so a full
// drain hands 4096 bytes to the system in one call. After a drain only the
// bytes the system did not take remain, moved to the start in order.
// put_next == buffer + 4096 (reserve byte taken) happens only after a drain
// failed; overflow then first retries the drain and stores nothing while it
// still fails. The get area stays empty: reading and positioning answer -1.
class consolebuf : public streambuf {
 public:
  static constexpr int size = 4096;

  explicit consolebuf(DWORD id);
  ~consolebuf() override;  // syncs first

  int sync() override;        // 0 when the drain succeeds, else -1
  int overflow(int c) override;

  // Hands the buffered bytes to the system in one call; false when it
  // accepted none (the bytes then stay as they were).
  bool drain();

  HANDLE console() const { return handle; }

 private:
  char buffer[size];
  HANDLE handle;
};

static_assert(sizeof(streambuf) == 7 * sizeof(void*),
              "streambuf is its table pointer and six area pointers");
static_assert(sizeof(consolebuf) ==
                  sizeof(streambuf) + consolebuf::size + sizeof(HANDLE),
              "consolebuf adds its array and its handle, nothing else");

// Formatting stream over a streambuf it does not own. No virtual operations:
// the object is its flags, its state and its buffer pointer, in that order.
class ostream {
 public:
  // Format flags.
  static constexpr unsigned int boolalpha = 0x01;
  static constexpr unsigned int dec = 0x02;
  static constexpr unsigned int hex = 0x04;
  static constexpr unsigned int oct = 0x08;
  static constexpr unsigned int basefield = 0x0E;
  static constexpr unsigned int showbase = 0x10;
  // State bits.
  static constexpr unsigned int badbit = 0x01;   // write or flush failed,
                                                 // or no buffer
  static constexpr unsigned int failbit = 0x04;  // positioning failed
  // Positioning arguments: output mode, and counting from the current place.
  static constexpr int out = 16;
  static constexpr int cur = 1;

  explicit ostream(streambuf* buffer) : flags_(dec), state_(0), rdbuf_(buffer) {
    clear(0);
  }

  unsigned int flags() const { return flags_; }
  unsigned int flags(unsigned int f) {
    unsigned int previous = flags_;
    flags_ = f;
    return previous;
  }
  unsigned int setf(unsigned int f) {
    unsigned int previous = flags_;
    flags_ |= f;
    return previous;
  }
  unsigned int setf(unsigned int f, unsigned int mask) {
    unsigned int previous = flags_;
    flags_ = (flags_ & ~mask) | (f & mask);
    return previous;
  }

  unsigned int state() const { return state_; }
  // Sets the state to s; badbit is added while there is no buffer.
  void clear(unsigned int s = 0) { state_ = rdbuf_ ? s : (s | badbit); }

  streambuf* rdbuf() const { return rdbuf_; }
  // Replaces the buffer and clears the state; returns the previous buffer.
  streambuf* rdbuf(streambuf* buffer) {
    streambuf* previous = rdbuf_;
    rdbuf_ = buffer;
    clear(0);
    return previous;
  }

  // put, write and flush act only while the state is 0.
  ostream& put(char c);
  ostream& write(const char* s, int n);
  ostream& flush();

  // Positioning looks at badbit and failbit only; a failure adds failbit.
  ostream& seekp(int position);
  ostream& seekp(int offset, int direction);
  int tellp();  // -1 when badbit or failbit is set

  ostream& operator<<(const char* s);  // strlen(s) bytes
  ostream& operator<<(const string& s);
  ostream& operator<<(char c) { return put(c); }
  ostream& operator<<(bool b);
  ostream& operator<<(int n);
  ostream& operator<<(unsigned int n);
  ostream& operator<<(long long n);
  ostream& operator<<(unsigned long long n);
  ostream& operator<<(double d);  // "%f", cut to 31 characters
  ostream& operator<<(const void* p);
  ostream& operator<<(ostream& (*manipulator)(ostream&)) {
    return manipulator(*this);
  }

 private:
  // 8, 16 or 10 from the flags; oct wins over hex.
  int base() const;
  // Writes the base prefix that showbase asks for, if any.
  void write_prefix();

  unsigned int flags_;
  unsigned int state_;
  streambuf* rdbuf_;
};

static_assert(sizeof(ostream) == 2 * sizeof(unsigned int) + sizeof(void*),
              "ostream is its flags, its state and its buffer pointer");
static_assert(sizeof(void*) != 4 || sizeof(ostream) == 12,
              "ostream takes 12 bytes on 32-bit targets");

// Manipulators: `out << "x" << endl`.
ostream& endl(ostream& out);      // put('\n'), then flush
ostream& dec(ostream& out);       // setf(dec, basefield)
ostream& hex(ostream& out);       // setf(hex, basefield)
ostream& showbase(ostream& out);  // setf(showbase)

// The process-wide streams on the standard output (-11) and standard error
// (-12). Built before every other static object of the library, cout first;
// never destroyed and never flushed at exit.
extern ostream cout;
extern ostream cerr;

#endif  // ARLAN_SUPPORT_OSTREAM_H
