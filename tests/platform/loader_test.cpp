// The loader plays the Windows loader: static initialisation, then DllMain
// with the attach; DllMain with the detach, then static destruction. A load
// that fails gives null and says why.
#include "platform/loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win.h"
#include "tests/support/loaded_module.h"

namespace {

using arlan_test::loaded_module;

void setVariable(const char* name, const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value);
#else
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
#endif
}

std::string besideExecutable(const char* file) {
  char path[4096];
  EXPECT_TRUE(platform::path_beside_executable(file, path, sizeof path));
  return path;
}

// Gives the test module a log to write its events into.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char address[64];
    snprintf(address, sizeof address, "%p", static_cast<void*>(log));
    setVariable("LOADER_TEST_LOG", address);
    setVariable("LOADER_TEST_REFUSE", 0);
    module = besideExecutable(LOADER_TEST_MODULE);
  }
  void TearDown() override {
    setVariable("LOADER_TEST_LOG", 0);
    setVariable("LOADER_TEST_REFUSE", 0);
  }

  char log[256] = {};
  std::string module;
};

TEST_F(LoaderTest, AttachFollowsStaticInitAndDetachPrecedesStaticDestruction) {
  loaded_module loaded;
  ASSERT_TRUE(loaded.load(module)) << platform::last_load_error();
  EXPECT_STREQ("SA", log);
  loaded.unload();
  EXPECT_STREQ("SADs", log);
}

TEST_F(LoaderTest, UnloadReallyUnloadsSoAReloadInitialisesAgain) {
  for (int round = 0; round < 2; ++round) {
    loaded_module loaded;
    ASSERT_TRUE(loaded.load(module)) << platform::last_load_error();
  }
  EXPECT_STREQ("SADsSADs", log);
}

// A module that is already loaded is only counted again, as LoadLibrary
// does: no second attach, and the detach comes with the last unload only.
TEST_F(LoaderTest, LoadingALoadedModuleAgainAttachesAndDetachesOnce) {
  loaded_module first;
  loaded_module second;
  ASSERT_TRUE(first.load(module)) << platform::last_load_error();
  ASSERT_TRUE(second.load(module)) << platform::last_load_error();
  EXPECT_STREQ("SA", log);
  first.unload();
  EXPECT_STREQ("SA", log) << "the second load keeps the module attached";
  // A refusing DllMain is not asked again either: the module is loaded.
  setVariable("LOADER_TEST_REFUSE", "1");
  ASSERT_TRUE(first.load(module)) << platform::last_load_error();
  second.unload();
  first.unload();
  EXPECT_STREQ("SADs", log);
}

TEST_F(LoaderTest, RefusedAttachFailsTheLoadAndUnloadsTheModule) {
  setVariable("LOADER_TEST_REFUSE", "1");
  loaded_module loaded;
  EXPECT_FALSE(loaded.load(module));
  EXPECT_STRNE("", platform::last_load_error());
  // The module was attached, then detached and destroyed again.
  EXPECT_STREQ("SADs", log);
}

TEST_F(LoaderTest, MissingFileFailsWithItsPathInTheError) {
  std::string missing = besideExecutable("no_such_module.bin");
  loaded_module loaded;
  EXPECT_FALSE(loaded.load(missing));
  EXPECT_NE(nullptr, strstr(platform::last_load_error(), missing.c_str()))
      << platform::last_load_error();
  EXPECT_STREQ("", log);
}

#ifndef _WIN32
// Windows needs no DllMain, but the native loader cannot attach without one.
TEST_F(LoaderTest, ModuleWithoutDllMainIsRefusedNatively) {
  std::string plain = besideExecutable(LOADER_TEST_PLAIN_MODULE);
  loaded_module loaded;
  EXPECT_FALSE(loaded.load(plain));
  EXPECT_NE(nullptr, strstr(platform::last_load_error(), "DllMain"))
      << platform::last_load_error();
}
#endif

// Unloading null touches no module: a loaded one stays attached until it is
// itself unloaded.
TEST_F(LoaderTest, UnloadingNothingLeavesLoadedModulesAlone) {
  loaded_module loaded;
  ASSERT_TRUE(loaded.load(module)) << platform::last_load_error();
  platform::unload_plugin(nullptr);
  EXPECT_STREQ("SA", log);
  loaded.unload();
  EXPECT_STREQ("SADs", log);
}

TEST(PluginFileName, NamesThePlatformsModule) {
#ifdef _WIN32
  EXPECT_STREQ("arlan.dll", platform::plugin_file_name());
#else
  EXPECT_STREQ("arlan.so", platform::plugin_file_name());
#endif
}

TEST(PathBesideExecutable, FindsFilesInTheExecutablesFolder) {
  char path[4096];
  ASSERT_TRUE(platform::path_beside_executable(LOADER_TEST_MODULE, path, sizeof path));
  std::string text = path;
  const std::string file = LOADER_TEST_MODULE;
  ASSERT_GT(text.size(), file.size());
  EXPECT_EQ(file, text.substr(text.size() - file.size()));
  char separator = text[text.size() - file.size() - 1];
  EXPECT_TRUE(separator == '/' || separator == '\\') << text;
  // The module is built beside the test program, so the path names it.
  FILE* f = fopen(path, "rb");
  EXPECT_NE(nullptr, f) << path;
  if (f) fclose(f);
}

TEST(PathBesideExecutable, RefusesABufferTooSmallForThePathAndItsZero) {
  char path[4096];
  ASSERT_TRUE(platform::path_beside_executable("x", path, sizeof path));
  unsigned int exact = static_cast<unsigned int>(strlen(path)) + 1;
  char small[4096];
  memset(small, 'z', sizeof small);
  EXPECT_FALSE(platform::path_beside_executable("x", small, exact - 1));
  EXPECT_EQ('\0', small[0]);
  EXPECT_TRUE(platform::path_beside_executable("x", small, exact));
  EXPECT_STREQ(path, small);
  // With no room at all nothing is written.
  memset(small, 'z', sizeof small);
  EXPECT_FALSE(platform::path_beside_executable("x", small, 0));
  EXPECT_EQ('z', small[0]);
}

}  // namespace
