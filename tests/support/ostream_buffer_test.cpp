// streambuf's base operations and the console buffer: batching, short and
// failed writes, the reserve byte, destruction.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/ostream.h"
#include "tests/platform/console_recorder.h"
#include "tests/platform/std_handle_capture.h"

namespace {

// Product classes carry no run-time type information, so tests use them as
// they are instead of deriving from them: a plain streambuf with areas set
// by hand shows the base's own transfers and defaults.

TEST(StreambufBase, DefaultsAnswerEndOfDataAndCannotPosition) {
  streambuf base;
  char s[4];
  EXPECT_EQ(base.setbuf(s, 4), &base);
  EXPECT_EQ(base.seekoff(0, 1, 16), -1);
  EXPECT_EQ(base.seekpos(0, 16), -1);
  EXPECT_EQ(base.sync(), 0);
  EXPECT_EQ(base.showmanyc(), 0);
  EXPECT_EQ(base.underflow(), -1);
  EXPECT_EQ(base.uflow(), -1);
  EXPECT_EQ(base.pbackfail('a'), -1);
  EXPECT_EQ(base.overflow('a'), -1);
  // With no areas every transfer stops at once.
  EXPECT_EQ(base.sputc('a'), -1);
  EXPECT_EQ(base.xsputn("ab", 2), 0);
  EXPECT_EQ(base.xsgetn(s, 4), 0);
  EXPECT_EQ(base.sgetc(), -1);
  EXPECT_EQ(base.sbumpc(), -1);
  EXPECT_EQ(base.snextc(), -1);
  EXPECT_EQ(base.sungetc(), -1);
  EXPECT_EQ(base.in_avail(), 0);
}

// Bytes come back as 0 to 255, 0xFF included, never as -1.
TEST(StreambufBase, GetAreaReadsStepsBackAndCounts) {
  streambuf b;
  char area[] = "ab\xff";
  b.setg(area, area, area + 3);
  EXPECT_EQ(b.in_avail(), 3);
  EXPECT_EQ(b.sgetc(), 'a');
  EXPECT_EQ(b.sgetc(), 'a') << "sgetc does not advance";
  EXPECT_EQ(b.sbumpc(), 'a');
  EXPECT_EQ(b.snextc(), 0xFF) << "skips b, shows the next";
  EXPECT_EQ(b.in_avail(), 1);
  EXPECT_EQ(b.sbumpc(), 0xFF);
  EXPECT_EQ(b.sgetc(), -1);
  EXPECT_EQ(b.snextc(), -1);

  EXPECT_EQ(b.sputbackc(0xFF), 0xFF);
  EXPECT_EQ(b.sputbackc('z'), -1) << "the byte before is b";
  EXPECT_EQ(b.sungetc(), 'b');
  EXPECT_EQ(b.sungetc(), 'a');
  EXPECT_EQ(b.sungetc(), -1) << "at the start of the area";
  EXPECT_EQ(b.sputbackc('a'), -1);
  EXPECT_EQ(b.in_avail(), 3);
}

TEST(StreambufBase, XsgetnTakesWhatTheAreaHolds) {
  streambuf b;
  char area[] = "hello, world";
  b.setg(area, area, area + 12);
  char s[32] = {};
  EXPECT_EQ(b.xsgetn(s, 5), 5);
  EXPECT_EQ(std::string(s, 5), "hello");
  EXPECT_EQ(b.xsgetn(s, 32), 7) << "stops when the area and uflow are empty";
  EXPECT_EQ(std::string(s, 7), ", world");
  EXPECT_EQ(b.xsgetn(s, 1), 0);
}

TEST(StreambufBase, PutsFillTheAreaThenStopAtOverflow) {
  streambuf b;
  char area[4];
  b.setp(area, area + 4);
  EXPECT_EQ(b.sputc(0xFF), 0xFF);
  EXPECT_EQ(b.xsputn("abcdef", 6), 3) << "only what fits: overflow fails";
  EXPECT_EQ(std::string(area, 4), "\xff" "abc");
  EXPECT_EQ(b.sputc('z'), -1);
  EXPECT_EQ(b.xsputn("", 0), 0);
}

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
// With the Itanium ABI a pointer to a virtual member function holds
// 1 + the byte offset of its slot.
template <class F>
ptrdiff_t slot_of(F f) {
  ptrdiff_t raw;
  memcpy(&raw, &f, sizeof raw);
  return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
}

TEST(StreambufLayout, VirtualSlotsKeepTheirOrder) {
  // Slots 0 and 1 are the two forms of the destructor.
  EXPECT_EQ(slot_of(&streambuf::setbuf), 2);
  EXPECT_EQ(slot_of(&streambuf::seekoff), 3);
  EXPECT_EQ(slot_of(&streambuf::seekpos), 4);
  EXPECT_EQ(slot_of(&streambuf::sync), 5);
  EXPECT_EQ(slot_of(&streambuf::showmanyc), 6);
  EXPECT_EQ(slot_of(&streambuf::xsgetn), 7);
  EXPECT_EQ(slot_of(&streambuf::underflow), 8);
  EXPECT_EQ(slot_of(&streambuf::uflow), 9);
  EXPECT_EQ(slot_of(&streambuf::pbackfail), 10);
  EXPECT_EQ(slot_of(&streambuf::xsputn), 11);
  EXPECT_EQ(slot_of(&streambuf::overflow), 12);
  EXPECT_EQ(slot_of(&consolebuf::sync), 5);
  EXPECT_EQ(slot_of(&consolebuf::overflow), 12);
}
#endif

// A fresh console buffer on the standard output, every write recorded.
class ConsoleBuffer : public ::testing::Test {
 public:
  std::string bytes(size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 23);
    return s;
  }
  void write(const std::string& s) {
    out.write(s.data(), static_cast<int>(s.size()));
  }

  console_recorder recorder;  // outlives the buffer, whose destructor syncs
  HANDLE stdout_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  consolebuf* buf = new consolebuf(STD_OUTPUT_HANDLE);
  ostream out{buf};

  void TearDown() override {
    recorder.accept_all();
    delete buf;
  }
};

TEST_F(ConsoleBuffer, FullPutAreaAndTheNextByteGoOutTogether) {
  const std::string text = bytes(4095);
  write(text);
  EXPECT_TRUE(recorder.calls().empty()) << "4095 bytes fit the put area";
  out.put('!');
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].bytes, text + "!");
  EXPECT_EQ(recorder.calls()[0].handle, stdout_handle);
  out.flush();
  EXPECT_EQ(recorder.calls().size(), 1u) << "the buffer was left empty";
  EXPECT_EQ(out.state(), 0u);
}

TEST_F(ConsoleBuffer, LongWriteGoesOutIn4096ByteBatches) {
  const std::string text = bytes(10000);
  write(text);
  out.flush();
  EXPECT_EQ(recorder.call_bytes(),
            (std::vector<std::string>{text.substr(0, 4096),
                                      text.substr(4096, 4096),
                                      text.substr(8192)}));
}

TEST_F(ConsoleBuffer, FlushOnEmptyBufferCallsNothingEndlWritesOneByte) {
  out.flush();
  EXPECT_TRUE(recorder.calls().empty());
  out << endl;
  EXPECT_EQ(recorder.call_bytes(), std::vector<std::string>{"\n"});
  EXPECT_EQ(out.state(), 0u);
}

TEST_F(ConsoleBuffer, DestructionSyncsThroughTheBasePointer) {
  streambuf* err = new consolebuf(STD_ERROR_HANDLE);
  err->xsputn("last words", 10);
  EXPECT_TRUE(recorder.calls().empty());
  delete err;
  ASSERT_EQ(recorder.calls().size(), 1u);
  EXPECT_EQ(recorder.calls()[0].bytes, "last words");
  EXPECT_EQ(recorder.calls()[0].handle, GetStdHandle(STD_ERROR_HANDLE));
}

TEST_F(ConsoleBuffer, ShortWriteLeavesTheRestToGoFirst) {
  recorder.accept_at_most(3);
  out << "abcdefgh";
  out.flush();
  out << "XY";
  out.flush();
  EXPECT_EQ(recorder.call_bytes(),
            (std::vector<std::string>{"abcdefgh", "defghXY"}));
  EXPECT_EQ(out.state(), 0u) << "a partial write is a success";
}

// Random writes against random short writes: each system call must start
// with the oldest byte not yet taken, hold at most 4096 bytes, and in the
// end every byte goes out once, in order.
TEST_F(ConsoleBuffer, ShortWritesNeverLoseOrReorderBytes) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::string pending;  // written to the stream, not yet taken
    std::string all;
    bool in_order = true;
    size_t largest = 0;
    recorder.accept_by([&](const std::string& b) {
      in_order = in_order && pending.compare(0, b.size(), b) == 0;
      largest = b.size() > largest ? b.size() : largest;
      DWORD take = 1 + random() % static_cast<DWORD>(b.size());
      pending.erase(0, take);
      return take;
    });
    for (int step = 0; step < 60; ++step) {
      std::string chunk = bytes(random() % 3000, static_cast<char>(step));
      pending += chunk;
      all += chunk;
      if (random() % 2) {
        write(chunk);
      } else {
        for (char c : chunk) out.put(c);
      }
      if (random() % 5 == 0) out.flush();
    }
    while (!pending.empty() && recorder.calls().size() < 100000) out.flush();
    EXPECT_TRUE(in_order);
    EXPECT_LE(largest, 4096u);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(out.state(), 0u);
    std::string taken = recorder.accepted();
    EXPECT_EQ(taken.substr(taken.size() - all.size()), all);
    for (const console_recorder::call& c : recorder.calls())
      ASSERT_EQ(c.handle, stdout_handle);
  }
}

// Every way of reaching the system, failing: the stream takes badbit, later
// output is dropped without a call, and after clear() the bytes held since
// the failure go out first.
TEST_F(ConsoleBuffer, HandleThatTakesNothingSilencesTheStreamUntilClear) {
  struct failing_case {
    const char* name;
    std::function<void(ConsoleBuffer&)> act;
    std::string held;  // what stays in the buffer after the failure
  };
  const std::string full = bytes(4095);
  const failing_case cases[] = {
      {"flush", [](ConsoleBuffer& t) { t.out << "abc"; t.out.flush(); },
       "abc"},
      {"endl", [](ConsoleBuffer& t) { t.out << "abc" << endl; }, "abc\n"},
      {"put on full area",
       [&](ConsoleBuffer& t) { t.write(full); t.out.put('z'); }, full + "z"},
      {"write past full area",
       [&](ConsoleBuffer& t) { t.write(full + "zz"); }, full + "z"},
  };
  for (const failing_case& c : cases) {
    SCOPED_TRACE(c.name);
    consolebuf* fresh = new consolebuf(STD_OUTPUT_HANDLE);
    delete out.rdbuf(fresh);
    buf = fresh;
    console_recorder local;
    local.accept_at_most(0);

    c.act(*this);
    EXPECT_EQ(out.state(), ostream::badbit);
    EXPECT_EQ(local.calls().size(), 1u);

    out.put('p');
    out << "write" << 12u << endl;
    out.flush();
    EXPECT_EQ(local.calls().size(), 1u) << "a bad stream calls nothing";
    EXPECT_EQ(out.state(), ostream::badbit);

    local.accept_all();
    out.clear();
    out.flush();
    EXPECT_EQ(out.state(), 0u);
    ASSERT_EQ(local.calls().size(), 2u);
    EXPECT_EQ(local.calls()[1].bytes, c.held);
    EXPECT_EQ(local.calls()[1].handle, stdout_handle);
  }
}

// After a failed drain has taken the reserve byte, overflow stores nothing
// beyond the array: it retries the drain and fails while the handle still
// takes nothing, and once the handle takes bytes again the new byte follows
// the held ones.
TEST_F(ConsoleBuffer, OverflowWithReserveTakenStoresNothingWhileFailing) {
  const std::string held = bytes(4096);
  recorder.accept_at_most(0);
  EXPECT_EQ(buf->xsputn(held.data(), 4096), 4095);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buf->sputc('x'), -1);
    EXPECT_EQ(buf->overflow('y'), -1);
    EXPECT_EQ(buf->xsputn("zz", 2), 0);
  }
  EXPECT_EQ(buf->console(), stdout_handle) << "nothing stored past the array";
  for (const console_recorder::call& c : recorder.calls()) {
    EXPECT_EQ(c.bytes, held) << "each retry offers the same 4096 bytes";
    EXPECT_EQ(c.handle, stdout_handle);
  }

  recorder.accept_all();
  size_t before = recorder.calls().size();
  EXPECT_EQ(buf->sputc(0xFF), 0xFF);
  ASSERT_EQ(recorder.calls().size(), before + 2);
  EXPECT_EQ(recorder.calls()[before].bytes, held);
  EXPECT_EQ(recorder.calls()[before + 1].bytes, "\xff");
  EXPECT_EQ(buf->sync(), 0);
  EXPECT_EQ(recorder.calls().size(), before + 2) << "nothing left behind";
}

TEST_F(ConsoleBuffer, ReadingAndPositioningAnswerMinusOne) {
  char s[4];
  EXPECT_EQ(buf->sgetc(), -1);
  EXPECT_EQ(buf->sbumpc(), -1);
  EXPECT_EQ(buf->xsgetn(s, 4), 0);
  EXPECT_EQ(buf->in_avail(), 0);
  EXPECT_EQ(buf->seekoff(0, 1, 16), -1);
  EXPECT_EQ(buf->seekpos(0, 16), -1);
  EXPECT_EQ(buf->overflow(-1), -1);
  EXPECT_TRUE(recorder.calls().empty());
}

// Without a hook the bytes reach the real standard handle.
TEST(ConsoleBufferSystem, BytesReachTheStandardHandle) {
  for (DWORD id : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SCOPED_TRACE(id == STD_OUTPUT_HANDLE ? "output" : "error");
    std_handle_capture capture(id);
    ASSERT_TRUE(capture.ok());
    consolebuf* b = new consolebuf(id);
    ostream s(b);
    s << "to the system " << 42u << endl;
    s << "and at destruction";
    delete b;
    EXPECT_EQ(capture.finish(), "to the system 42\nand at destruction");
    EXPECT_EQ(s.state(), 0u);
  }
}

}  // namespace
