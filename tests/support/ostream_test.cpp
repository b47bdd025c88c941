// ostream: number, bool, text and address formats, flags and manipulators,
// state and positioning, the layout, and the process-wide cout and cerr.
#include "support/ostream.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "support/string.h"
#include "tests/platform/console_recorder.h"

namespace {

// Read at static initialisation of this file, which runs after the library's
// console streams only if they really are built first.
const bool streams_ready_for_other_statics =
    cout.rdbuf() != nullptr && cerr.rdbuf() != nullptr &&
    cout.flags() == ostream::dec && cerr.flags() == ostream::dec;

// Gives the text the C library's own printf makes of value, used as the expected side of the
// comparisons. The value passes through variable arguments, so its type must fit the conversion in
// format exactly, which is why callers cast. 512 bytes hold the longest text asked for here: "%f"
// of -1e300 takes 309 characters.
template <class T>
std::string printf_text(const char* format, T value) {
  char text[512];
  snprintf(text, sizeof text, format, value);
  return text;
}

// A stream on a fresh console buffer whose writes are recorded.
class Stream : public ::testing::Test {
 public:
  // What the stream wrote since the last call.
  std::string text() {
    // The recorder sees only what the buffer hands over, so held bytes must be flushed first.
    // While the state is not 0 the flush does nothing, and only bytes already written are
    // returned.
    out.flush();
    std::string all = recorder.accepted();
    // accepted() keeps growing over the whole test, so seen marks where the last call stopped:
    // after "ab" and then "c", seen is 2 and substr(2) gives "c".
    std::string fresh = all.substr(seen);
    seen = all.size();
    return fresh;
  }

  console_recorder recorder;
  consolebuf* buf = new consolebuf(STD_OUTPUT_HANDLE);
  ostream out{buf};
  size_t seen = 0;

  // Runs before the members are destroyed, so whatever the buffer still holds goes to the recorder
  // when its destructor syncs. The stream is left with a dangling pointer, so nothing may be
  // written to it after this.
  void TearDown() override { delete buf; }
};

// Every integer kind under every mix of base flags, against printf with the
// conversion and prefix that the flags call for.
TEST_F(Stream, IntegersMatchPrintfUnderEveryBase) {
  struct base_case {
    unsigned int flags;
    const char* prefix;  // written before the digits of unsigned forms
    char conversion;     // 'u' for decimal (signed kinds use d)
  };
  // Where several base bits are set, oct wins over hex and hex over dec; with none the output is
  // decimal. The prefix is added by hand because printf's own '#' flag drops it for zero, while
  // the stream writes "0x0" and "00".
  const base_case bases[] = {
      {0, "", 'u'},
      {ostream::dec, "", 'u'},
      {ostream::hex, "", 'x'},
      {ostream::oct, "", 'o'},
      {ostream::dec | ostream::hex, "", 'x'},
      {ostream::dec | ostream::oct, "", 'o'},
      {ostream::hex | ostream::oct, "", 'o'},
      {ostream::showbase, "", 'u'},
      {ostream::dec | ostream::showbase, "", 'u'},
      {ostream::hex | ostream::showbase, "0x", 'x'},
      {ostream::oct | ostream::showbase, "0", 'o'},
      {ostream::hex | ostream::oct | ostream::showbase, "0", 'o'},
      {ostream::boolalpha | ostream::hex | ostream::showbase, "0x", 'x'},
  };
  // The values sit at the edges: 8 is the first to need two octal digits, and INT_MIN has no
  // positive counterpart in int, so a formatter that simply negates it would overflow.
  const int ints[] = {0, 1, -1, 8, 255, -256, INT_MAX, INT_MIN};
  const unsigned int unsigneds[] = {0u, 1u, 8u, 255u, 0x80000000u, UINT_MAX};
  const long long longs[] = {0LL, -1LL, 1LL << 40, LLONG_MAX, LLONG_MIN};
  const unsigned long long ulongs[] = {0ULL, 8ULL, 1ULL << 63, ULLONG_MAX};

  for (const base_case& b : bases) {
    SCOPED_TRACE("flags " + std::to_string(b.flags));
    const std::string u = std::string("%") + b.conversion;
    const std::string ull = std::string("%ll") + b.conversion;
    const bool decimal = b.conversion == 'u';
    for (int v : ints) {
      // Set here for the loops below as well: they never set the flags again, relying on output
      // leaving them as they are, which the check after the last loop confirms.
      out.flags(b.flags);
      out << v;
      // Signed values keep their sign only in decimal. In hex and octal they appear as the
      // unsigned value of the same width: -256 with hex and showbase gives "0x" and "ffffff00".
      EXPECT_EQ(text(), decimal ? printf_text("%d", v)
                                : b.prefix + printf_text(u.c_str(),
                                                         static_cast<unsigned>(v)))
          << "int " << v;
    }
    for (unsigned int v : unsigneds) {
      out << v;
      EXPECT_EQ(text(), b.prefix + printf_text(u.c_str(), v)) << "unsigned " << v;
    }
    for (long long v : longs) {
      out << v;
      // The same rule at 64 bits, so -1 in hex has sixteen digits, not eight.
      EXPECT_EQ(text(),
                decimal ? printf_text("%lld", v)
                        : b.prefix + printf_text(
                                         ull.c_str(),
                                         static_cast<unsigned long long>(v)))
          << "long long " << v;
    }
    for (unsigned long long v : ulongs) {
      out << v;
      EXPECT_EQ(text(), b.prefix + printf_text(ull.c_str(), v))
          << "unsigned long long " << v;
    }
    EXPECT_EQ(out.flags(), b.flags) << "formatting leaves the flags alone";
  }
  EXPECT_EQ(out.state(), 0u);
}

TEST_F(Stream, KnownIntegerTexts) {
  struct known {
    unsigned int flags;
    // A function for each case rather than a value, since the cases insert different types and
    // each must pick its own operator at compile time.
    std::function<void(ostream&)> write;
    const char* text;
  };
  const unsigned int hex_base = ostream::hex | ostream::showbase;
  const unsigned int oct_base = ostream::oct | ostream::showbase;
  // Texts written out by hand, so that these cases do not lean on printf or on the prefix table of
  // the test above.
  const known cases[] = {
      {hex_base, [](ostream& o) { o << 255u; }, "0xff"},
      {hex_base, [](ostream& o) { o << 0u; }, "0x0"},
      {oct_base, [](ostream& o) { o << 8u; }, "010"},
      {oct_base, [](ostream& o) { o << 0u; }, "00"},
      {ostream::oct | ostream::hex, [](ostream& o) { o << 8u; }, "10"},
      {ostream::hex, [](ostream& o) { o << -1; }, "ffffffff"},
      {hex_base, [](ostream& o) { o << -1; }, "0xffffffff"},
      {ostream::dec, [](ostream& o) { o << -1LL; }, "-1"},
      {ostream::hex, [](ostream& o) { o << -1LL; }, "ffffffffffffffff"},
      {oct_base, [](ostream& o) { o << 8ULL; }, "010"},
      {ostream::dec | ostream::showbase, [](ostream& o) { o << 255u; }, "255"},
  };
  for (const known& c : cases) {
    out.flags(c.flags);
    c.write(out);
    EXPECT_EQ(text(), c.text);
  }
}

TEST_F(Stream, BoolsAreDigitsOrWords) {
  struct bool_case {
    unsigned int flags;
    bool value;
    const char* text;
  };
  // A bool without boolalpha is a bare digit that takes no prefix even under hex and showbase, and
  // with boolalpha the word is used whatever the base.
  const bool_case cases[] = {
      {ostream::dec, true, "1"},
      {ostream::dec, false, "0"},
      {ostream::hex | ostream::showbase, true, "1"},
      {ostream::boolalpha, true, "true"},
      {ostream::boolalpha, false, "false"},
      {ostream::boolalpha | ostream::oct | ostream::showbase, true, "true"},
  };
  for (const bool_case& c : cases) {
    out.flags(c.flags);
    out << c.value;
    EXPECT_EQ(text(), c.text);
  }
}

// "%f" as printf writes it, cut to its first 31 characters.
TEST_F(Stream, DoublesArePrintfFixedCutTo31Characters) {
  // Only the two values of size 1e300 reach the cut, the negative one keeping its sign and 30
  // digits. The others fit whole: 1e15 takes 23 characters, and 1e-7 rounds to "0.000000".
  const double values[] = {0.0,   -0.0,   1.5,     -2.25,  3.14159265358979,
                           1e15,  1e-7,   1e300,   -1e300, 123456789012345678.0};
  // Both flag sets expect the same text, which shows that neither the base nor showbase touches a
  // double.
  for (unsigned int flags : {ostream::dec, ostream::hex | ostream::showbase}) {
    out.flags(flags);
    for (double v : values) {
      out << v;
      EXPECT_EQ(text(), printf_text("%f", v).substr(0, 31)) << v;
    }
  }
  out << 1e300;
  EXPECT_EQ(text().size(), 31u);
  EXPECT_EQ(out.state(), 0u);
}

// An address is "0x" and lower-case hexadecimal whatever the stream's base,
// and the flags are as before afterwards.
TEST_F(Stream, AddressesAreHexWithPrefixAndLeaveTheFlags) {
  int object = 0;
  const void* addresses[] = {nullptr, reinterpret_cast<const void*>(0x1234),
                             &object};
  const unsigned int flag_sets[] = {ostream::dec, ostream::oct,
                                    ostream::oct | ostream::boolalpha,
                                    ostream::hex | ostream::showbase};
  for (unsigned int flags : flag_sets) {
    for (const void* p : addresses) {
      out.flags(flags);
      out << p;
      // Widened to unsigned long long because uintptr_t differs in size between platforms while
      // "%llx" always takes that type. The null pointer is expected as "0x0", with no special word
      // for it.
      EXPECT_EQ(text(),
                "0x" + printf_text("%llx", static_cast<unsigned long long>(
                                               reinterpret_cast<uintptr_t>(p))));
      EXPECT_EQ(out.flags(), flags);
    }
  }
  out << 10u;
  EXPECT_EQ(text(), "0xa") << "the last flags (hex, showbase) still rule";
}

TEST_F(Stream, TextStringsAndCharacters) {
  out << "plain" << "" << ' ' << '\xff' << '\0' << 'z';
  // The length is given because the text holds a zero byte, at which a plain C string would end:
  // six bytes of "plain ", then 0xFF, 0 and 'z' make 9.
  EXPECT_EQ(text(), std::string("plain \xff\0z", 9));
  EXPECT_EQ(out.state(), 0u) << "0xFF is a byte like any other";

  // This is the project's string, not std::string. Its explicit length keeps the inner zero byte,
  // which must reach the output too.
  string inner("a\0b", 3);
  string empty;
  out << inner << empty << string("!");
  EXPECT_EQ(text(), std::string("a\0b!", 4));

  out.put('\xff');
  out.write("w\0x", 3);
  EXPECT_EQ(text(), std::string("\xffw\0x", 4));
  EXPECT_EQ(out.state(), 0u);
}

// 0xFF as the byte that finds the put area full goes out with the batch.
TEST_F(Stream, ByteFFOnAFullBufferLeavesTheStateGood) {
  // 4095 bytes just fill the put area without a write, so the next byte has to go through
  // overflow. There 0xFF widened with its sign would be -1, the same as the failure answer, and
  // would wrongly set badbit.
  const std::string filler(4095, 'f');
  out.write(filler.data(), 4095);
  out.put('\xff');
  EXPECT_EQ(out.state(), 0u);
  // Checked without calling text(), whose flush would hide whether put alone sent the batch.
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].bytes, filler + "\xff");
}

TEST_F(Stream, ManipulatorsChangeTheBaseAndEndlFlushes) {
  out << hex << 255u << ' ' << dec << 255u;
  EXPECT_EQ(text(), "ff 255");
  out << showbase << hex << 255u << ' ' << dec << 255u << ' ' << -7;
  EXPECT_EQ(text(), "0xff 255 -7") << "showbase does nothing for decimal";
  // Replaces all the flags, so the showbase set earlier is gone and no "0x" is expected below.
  out.flags(ostream::oct);
  out << hex << 8u;
  EXPECT_EQ(text(), "8") << "hex replaces oct";
  out.flags(ostream::oct | ostream::boolalpha);
  out << dec << 8u << true;
  EXPECT_EQ(text(), "8true") << "dec keeps the other flags";

  // text() has just emptied the buffer, so the next write holds this line and nothing else.
  size_t calls = recorder.calls().size();
  out << "line" << endl;
  ASSERT_EQ(recorder.calls().size(), calls + 1) << "endl flushes";
  EXPECT_EQ(recorder.calls().back().bytes, "line\n");
}

TEST_F(Stream, FlagOperationsReturnThePreviousFlags) {
  EXPECT_EQ(out.flags(), ostream::dec);
  EXPECT_EQ(out.flags(ostream::hex | ostream::boolalpha), ostream::dec);
  EXPECT_EQ(out.setf(ostream::showbase), ostream::hex | ostream::boolalpha);
  EXPECT_EQ(out.flags(),
            ostream::hex | ostream::boolalpha | ostream::showbase);
  // With a mask, the bits inside it are replaced: hex goes and oct comes in, while showbase,
  // outside basefield, stays.
  EXPECT_EQ(out.setf(ostream::oct | ostream::boolalpha, ostream::basefield),
            ostream::hex | ostream::boolalpha | ostream::showbase);
  EXPECT_EQ(out.flags(), ostream::oct | ostream::boolalpha | ostream::showbase)
      << "only the mask's bits change";
  out.setf(0, ostream::boolalpha | ostream::showbase);
  EXPECT_EQ(out.flags(), ostream::oct);
}

// seekp and tellp on a console buffer, from different states: put, write
// and flush need state 0, positioning looks at badbit and failbit only.
TEST_F(Stream, PositioningFailsOnTheConsole) {
  struct position_case {
    const char* name;
    unsigned int before;
    std::function<void(ostream&)> act;
    unsigned int after;
  };
  // A failed seekp adds failbit, whereas tellp reports failure only through its result. With
  // badbit already set seekp does not try, so failbit is not added; the bit 0x02 does not hold it
  // back, so both end up set.
  const position_case cases[] = {
      {"seekp position", 0, [](ostream& o) { o.seekp(0); }, ostream::failbit},
      {"seekp offset", 0, [](ostream& o) { o.seekp(0, ostream::cur); },
       ostream::failbit},
      {"tellp", 0, [](ostream& o) { EXPECT_EQ(o.tellp(), -1); }, 0},
      {"other bit", 0x02, [](ostream& o) { o.seekp(3); }, 0x02 | ostream::failbit},
      {"badbit", ostream::badbit, [](ostream& o) { o.seekp(3); },
       ostream::badbit},
      {"failbit tellp", ostream::failbit,
       [](ostream& o) { EXPECT_EQ(o.tellp(), -1); }, ostream::failbit},
  };
  for (const position_case& c : cases) {
    SCOPED_TRACE(c.name);
    out.clear(c.before);
    c.act(out);
    EXPECT_EQ(out.state(), c.after);
    out << "lost" << 1u << endl;
    out.put('x');
    if (c.after != 0) {
      EXPECT_EQ(text(), "") << "output waits for state 0";
    }
    // The second look at text() comes after the state is cleared, when flush works again: it
    // proves that the refused output was dropped and not kept in the buffer to appear later.
    out.clear();
    EXPECT_EQ(text(), c.after != 0 ? "" : "lost1\nx");
  }
}

TEST(StreamWithoutBuffer, IsBadAndWritesNothing) {
  console_recorder recorder;
  ostream s(nullptr);
  EXPECT_EQ(s.state(), ostream::badbit);
  EXPECT_EQ(s.rdbuf(), nullptr);
  s << "text" << 12u << -3 << true << 2.5 << static_cast<const void*>(&s)
    << 'c' << endl;
  // Each call returns the stream, so the chain runs to its end. The seeks add no failbit, because
  // badbit is already set.
  s.put('x').write("y", 1).flush().seekp(1).seekp(1, ostream::cur);
  EXPECT_EQ(s.tellp(), -1);
  EXPECT_EQ(s.state(), ostream::badbit);
  s.clear();
  EXPECT_EQ(s.state(), ostream::badbit) << "clear keeps badbit without buffer";
  s.clear(ostream::failbit);
  EXPECT_EQ(s.state(), ostream::badbit | ostream::failbit);

  consolebuf* buf = new consolebuf(STD_OUTPUT_HANDLE);
  EXPECT_EQ(s.rdbuf(buf), nullptr);
  EXPECT_EQ(s.state(), 0u) << "a new buffer clears the state";
  // The flush in endl empties the buffer while it is still attached, so deleting it later writes
  // nothing and one recorded call is expected.
  s << "now" << endl;
  EXPECT_EQ(s.rdbuf(nullptr), buf);
  EXPECT_EQ(s.state(), ostream::badbit);
  delete buf;
  EXPECT_EQ(recorder.call_bytes(), std::vector<std::string>{"now\n"});
}

// The stream is its flags, its state and its buffer pointer, in that order.
TEST(StreamLayout, FlagsStateBufferInThatOrder) {
  streambuf b;
  ostream s(&b);
  s.flags(0x11);
  // Stored exactly as given because a buffer is attached; without one badbit would be added. The
  // two words get different values, so that a swap of the fields would show.
  s.clear(0x04);
  unsigned char bytes[sizeof(ostream)];
  memcpy(bytes, &s, sizeof bytes);
  unsigned int word = 0;
  memcpy(&word, bytes, 4);
  EXPECT_EQ(word, 0x11u);
  memcpy(&word, bytes + 4, 4);
  EXPECT_EQ(word, 0x04u);
  streambuf* pointer = nullptr;
  memcpy(&pointer, bytes + 8, sizeof pointer);
  EXPECT_EQ(pointer, &b);
  // Two 4-byte words and a pointer, 16 bytes on a 64-bit platform, leave no room for a virtual
  // table pointer.
  EXPECT_EQ(sizeof(ostream), 8 + sizeof(void*));
}

TEST(ConsoleStreams, BuiltBeforeOtherStaticsOnTheirOwnHandles) {
  EXPECT_TRUE(streams_ready_for_other_statics);
  EXPECT_EQ(cout.state(), 0u);
  EXPECT_EQ(cerr.state(), 0u);
  ASSERT_NE(cout.rdbuf(), cerr.rdbuf());
  EXPECT_EQ(static_cast<consolebuf*>(cout.rdbuf())->console(),
            GetStdHandle(STD_OUTPUT_HANDLE));
  EXPECT_EQ(static_cast<consolebuf*>(cerr.rdbuf())->console(),
            GetStdHandle(STD_ERROR_HANDLE));

  console_recorder recorder;
  // Stays in cout's own buffer until its endl, so the text for cerr, though inserted later, is the
  // first to be written. Output to cerr does not flush cout.
  cout << "to cout " << 1u;
  cerr << "to cerr" << endl;
  cout << endl;
  ASSERT_EQ(recorder.calls().size(), 2u);
  EXPECT_EQ(recorder.calls()[0].bytes, "to cerr\n");
  EXPECT_EQ(recorder.calls()[0].handle, GetStdHandle(STD_ERROR_HANDLE));
  EXPECT_EQ(recorder.calls()[1].bytes, "to cout 1\n");
  EXPECT_EQ(recorder.calls()[1].handle, GetStdHandle(STD_OUTPUT_HANDLE));
}

// The streams are never destroyed, so bytes still in a buffer when the
// process ends are not written.
TEST(ConsoleStreamsDeathTest, UnflushedBytesAreNotWrittenAtExit) {
  // The statement runs in a child process, whose standard error must match the pattern; "^$" asks
  // for none. exit, unlike _exit, runs static destructors and exit handlers, so a flush from any
  // of them would show here.
  EXPECT_EXIT(
      {
        cerr << "left in the buffer";
        exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  // The counterpart: it shows that flushed text does reach the captured standard error, so the
  // empty result above is not merely output going elsewhere.
  EXPECT_EXIT(
      {
        cerr << "flushed" << endl;
        exit(0);
      },
      ::testing::ExitedWithCode(0), "flushed");
}

}  // namespace
