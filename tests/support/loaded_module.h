// A plug-in module loaded for a test, unloaded when the holder goes out of
// scope, so that a failed assertion part-way through a test leaves no module
// attached for the next one.
#ifndef ARLAN_TESTS_SUPPORT_LOADED_MODULE_H
#define ARLAN_TESTS_SUPPORT_LOADED_MODULE_H

#include <string>

#include "platform/loader.h"

namespace arlan_test {

class loaded_module {
 public:
  loaded_module() = default;
  explicit loaded_module(const std::string& path) { load(path); }
  ~loaded_module() { unload(); }

  loaded_module(const loaded_module&) = delete;
  loaded_module& operator=(const loaded_module&) = delete;

  // Loads the module at path, unloading the one held before; false (with
  // platform::last_load_error saying why) when the load fails.
  bool load(const std::string& path) {
    unload();
    module_ = platform::load_plugin(path.c_str());
    return module_ != nullptr;
  }

  // Detaches and unloads the module now; nothing when none is held.
  void unload() {
    if (module_) platform::unload_plugin(module_);
    module_ = nullptr;
  }

  bool loaded() const { return module_ != nullptr; }
  platform::plugin_module* get() const { return module_; }

 private:
  platform::plugin_module* module_ = nullptr;
};

}  // namespace arlan_test

#endif  // ARLAN_TESTS_SUPPORT_LOADED_MODULE_H
