// Test helper: while alive, the standard handle for -11 or -12 is the write
// end of a pipe, so that what reaches the real system call can be read back.
// Natively the descriptor (1 or 2) is redirected; on Windows the process's
// standard handle is replaced, which only objects asking GetStdHandle after
// construction see. Keep captured text well below 64 KiB: nobody reads the
// pipe until finish().
#ifndef ARLAN_TESTS_PLATFORM_STD_HANDLE_CAPTURE_H
#define ARLAN_TESTS_PLATFORM_STD_HANDLE_CAPTURE_H

#include <stdio.h>

#include <string>

#include "platform/win.h"

#ifndef _WIN32
#include <unistd.h>
#endif

class std_handle_capture {
 public:
  explicit std_handle_capture(DWORD id) {
    fflush(stdout);
    fflush(stderr);
#ifdef _WIN32
    id_ = id;
    saved_ = GetStdHandle(id);
    ok_ = CreatePipe(&read_, &write_, nullptr, 65536) &&
          SetStdHandle(id, write_);
#else
    fd_ = id == STD_OUTPUT_HANDLE ? 1 : 2;
    ok_ = pipe(pipe_) == 0 && (saved_ = dup(fd_)) >= 0 &&
          dup2(pipe_[1], fd_) >= 0;
#endif
  }
  ~std_handle_capture() { finish(); }
  std_handle_capture(const std_handle_capture&) = delete;
  std_handle_capture& operator=(const std_handle_capture&) = delete;

  bool ok() const { return ok_; }

  // Ends the redirect and returns every byte written meanwhile.
  std::string finish() {
    std::string out;
    if (finished_) return out;
    finished_ = true;
    char chunk[512];
#ifdef _WIN32
    SetStdHandle(id_, saved_);
    if (write_) CloseHandle(write_);
    DWORD n = 0;
    while (read_ && ReadFile(read_, chunk, sizeof chunk, &n, nullptr) && n)
      out.append(chunk, n);
    if (read_) CloseHandle(read_);
#else
    if (saved_ >= 0) {
      dup2(saved_, fd_);
      close(saved_);
    }
    if (pipe_[1] >= 0) close(pipe_[1]);
    ssize_t n;
    while (pipe_[0] >= 0 && (n = read(pipe_[0], chunk, sizeof chunk)) > 0)
      out.append(chunk, static_cast<size_t>(n));
    if (pipe_[0] >= 0) close(pipe_[0]);
#endif
    return out;
  }

 private:
  bool ok_ = false;
  bool finished_ = false;
#ifdef _WIN32
  DWORD id_ = 0;
  HANDLE saved_ = nullptr;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
#else
  int fd_ = -1;
  int saved_ = -1;
  int pipe_[2] = {-1, -1};
#endif
};

#endif  // ARLAN_TESTS_PLATFORM_STD_HANDLE_CAPTURE_H
