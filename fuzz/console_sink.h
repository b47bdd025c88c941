// While alive, takes everything written to the console through the platform
// seam: counts the bytes and keeps the first few hundred of them. The fuzz
// checks and the bit-flip sweep measure the dump's output with it, without
// writing anything to the real console.
#ifndef ARLAN_FUZZ_CONSOLE_SINK_H
#define ARLAN_FUZZ_CONSOLE_SINK_H

#include <stddef.h>

#include <string>

#include "platform/console.h"
#include "support/ostream.h"

namespace zm_fuzz {

class console_sink {
 public:
  // cout is flushed first, so that only what comes later is taken.
  console_sink()
      : previous_(platform::console_write_hook_installed()),
        context_(platform::console_write_hook_context()) {
    cout.flush();
    platform::set_console_write_hook(&take, this);
  }
  ~console_sink() { platform::set_console_write_hook(previous_, context_); }
  console_sink(const console_sink&) = delete;
  console_sink& operator=(const console_sink&) = delete;

  unsigned long long bytes() const { return bytes_; }
  const std::string& head() const { return head_; }

 private:
  static const size_t head_size = 256;

  static BOOL take(void* context, HANDLE, const void* data, DWORD count, DWORD* written) {
    console_sink* self = static_cast<console_sink*>(context);
    self->bytes_ += count;
    if (self->head_.size() < head_size) self->head_.append(static_cast<const char*>(data), count);
    *written = count;
    return TRUE;
  }

  platform::console_write_hook previous_;
  void* context_;
  unsigned long long bytes_ = 0;
  std::string head_;
};

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_CONSOLE_SINK_H
