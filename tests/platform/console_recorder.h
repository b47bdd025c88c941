// Test helper: while alive, takes every console write through the console
// seam, records it (handle and bytes) and decides how many bytes it accepts.
// By default every call accepts all its bytes; accept_at_most(0) fails every
// call. The hook found at construction is put back at destruction.
#ifndef ARLAN_TESTS_PLATFORM_CONSOLE_RECORDER_H
#define ARLAN_TESTS_PLATFORM_CONSOLE_RECORDER_H

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"

class console_recorder {
 public:
  struct call {
    HANDLE handle;
    std::string bytes;  // what the caller handed over
    DWORD accepted;     // how many of them the recorder took
  };

  console_recorder()
      : previous_hook_(platform::console_write_hook_installed()),
        previous_context_(platform::console_write_hook_context()) {
    platform::set_console_write_hook(&hook, this);
  }
  ~console_recorder() {
    platform::set_console_write_hook(previous_hook_, previous_context_);
  }
  console_recorder(const console_recorder&) = delete;
  console_recorder& operator=(const console_recorder&) = delete;

  // Every later call accepts at most n bytes.
  void accept_at_most(DWORD n) {
    policy_ = [n](const std::string& bytes) {
      return bytes.size() < n ? static_cast<DWORD>(bytes.size()) : n;
    };
  }
  void accept_all() { policy_ = nullptr; }
  // Every later call accepts what `policy` answers for its bytes (capped at
  // their number).
  void accept_by(std::function<DWORD(const std::string&)> policy) {
    policy_ = std::move(policy);
  }

  const std::vector<call>& calls() const { return calls_; }
  std::vector<std::string> call_bytes() const {
    std::vector<std::string> out;
    for (const call& c : calls_) out.push_back(c.bytes);
    return out;
  }
  // Everything accepted so far, in order.
  std::string accepted() const {
    std::string out;
    for (const call& c : calls_) out += c.bytes.substr(0, c.accepted);
    return out;
  }

 private:
  static BOOL hook(void* context, HANDLE handle, const void* data,
                   DWORD count, DWORD* written) {
    console_recorder* self = static_cast<console_recorder*>(context);
    std::string bytes(static_cast<const char*>(data), count);
    DWORD accepted = self->policy_ ? self->policy_(bytes) : count;
    if (accepted > count) accepted = count;
    self->calls_.push_back(call{handle, bytes, accepted});
    *written = accepted;
    return accepted == count ? TRUE : FALSE;
  }

  platform::console_write_hook previous_hook_;
  void* previous_context_;
  std::function<DWORD(const std::string&)> policy_;
  std::vector<call> calls_;
};

#endif  // ARLAN_TESTS_PLATFORM_CONSOLE_RECORDER_H
