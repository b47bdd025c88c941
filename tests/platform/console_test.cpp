// The console calls of the platform layer and the seam in front of them.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/console_recorder.h"
#include "tests/platform/std_handle_capture.h"

namespace {

// These tests check how the platform layer writes to the standard handles, first through the
// system calls themselves and then through console_write, which hands each call to a hook when one
// is installed. A std_handle_capture turns the real output into a pipe that finish() reads back,
// while a console_recorder acts as the hook for as long as it is in scope. Using both together
// shows whether bytes reached the system or stopped at the hook.
TEST(StdHandle, OutputAndErrorAreDistinctValidHandles) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  EXPECT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_NE(err, INVALID_HANDLE_VALUE);
  EXPECT_NE(out, err);
  EXPECT_EQ(GetStdHandle(STD_OUTPUT_HANDLE), out) << "the same handle each time";
}

TEST(StdHandle, UnknownIdentifierGivesNoHandle) {
  EXPECT_EQ(GetStdHandle(static_cast<DWORD>(7)), INVALID_HANDLE_VALUE);
}

// Each standard handle reaches its own destination, with every byte
// (zero and 0xFF among them) and the count reported.
TEST(WriteFileTest, WritesEveryByteToTheStandardHandle) {
  // The explicit length 9 counts 3 + 1 + 3 + 1 + 1 bytes; without it the string would end at the
  // zero, after "out".
  const std::string text("out\0put\xff\n", 9);
  for (DWORD id : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    SCOPED_TRACE(id == STD_OUTPUT_HANDLE ? "output" : "error");
    std_handle_capture capture(id);
    ASSERT_TRUE(capture.ok());
    // A start value that matches no expected count proves that the call stored one itself.
    DWORD written = 12345;
    BOOL result = WriteFile(GetStdHandle(id), text.data(),
                            static_cast<DWORD>(text.size()), &written, nullptr);
    // Finishing before the checks puts the handle back, so natively a failure message does not
    // vanish into the pipe.
    std::string seen = capture.finish();
    EXPECT_TRUE(result);
    EXPECT_EQ(written, text.size());
    EXPECT_EQ(seen, text);
  }
}

TEST(WriteFileTest, NoHandleWritesNothingAndReportsZero) {
  for (HANDLE handle : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
    DWORD written = 12345;
    EXPECT_FALSE(WriteFile(handle, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 0u);
  }
}

TEST(ConsoleWrite, GoesToTheSystemWithoutAHook) {
  // A hook left behind by another test would take the bytes and leave the pipe empty.
  ASSERT_EQ(platform::console_write_hook_installed(), nullptr);
  std_handle_capture capture(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(capture.ok());
  DWORD written = 0;
  EXPECT_TRUE(
      platform::console_write(GetStdHandle(STD_OUTPUT_HANDLE), "seam", 4,
                              &written));
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(capture.finish(), "seam");
}

TEST(ConsoleWrite, HookSeesTheCallAndDecidesTheCount) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std_handle_capture capture(STD_OUTPUT_HANDLE);
  ASSERT_TRUE(capture.ok());
  {
    console_recorder recorder;
    recorder.accept_at_most(2);
    DWORD written = 0;
    // Accepting 2 of 5 bytes is a short write: the call gives false, yet the count still tells how
    // far it got.
    EXPECT_FALSE(platform::console_write(out, "abcde", 5, &written));
    EXPECT_EQ(written, 2u);
    recorder.accept_at_most(0);
    EXPECT_FALSE(platform::console_write(out, "fg", 2, &written));
    EXPECT_EQ(written, 0u);
    recorder.accept_all();
    EXPECT_TRUE(platform::console_write(out, "h", 1, &written));
    EXPECT_EQ(written, 1u);

    ASSERT_EQ(recorder.calls().size(), 3u);
    EXPECT_EQ(recorder.calls()[0].handle, out);
    EXPECT_EQ(recorder.call_bytes(),
              (std::vector<std::string>{"abcde", "fg", "h"}));
    // The calls keep the full requests, but only accepted bytes join here: "ab" of "abcde", none
    // of "fg", then "h".
    EXPECT_EQ(recorder.accepted(), "abh");
  }
  EXPECT_EQ(capture.finish(), "") << "the system saw nothing while hooked";
}

// Hooks nest: removing the inner one puts the outer one back, with its
// context, and removing that one leaves no hook.
TEST(ConsoleWrite, RecordersPutBackTheHookTheyFound) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  {
    console_recorder outer;
    {
      console_recorder inner;
      platform::console_write(out, "1", 1, &written);
      EXPECT_EQ(inner.calls().size(), 1u);
    }
    platform::console_write(out, "2", 1, &written);
    // Seeing only "2" shows that the inner recorder did not pass "1" on to the outer one.
    EXPECT_EQ(outer.call_bytes(), std::vector<std::string>{"2"});
  }
  EXPECT_EQ(platform::console_write_hook_installed(), nullptr);
  EXPECT_EQ(platform::console_write_hook_context(), nullptr);
}

}  // namespace
