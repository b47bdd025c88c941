// Replays the fuzz seeds and every past finding (embedded at configure time
// from fuzz/seeds and fuzz/findings) through the fuzz targets' own checks, so
// that each build, the Windows one under Wine included, runs them.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>

#include "fuzz/targets.h"

namespace zm_fuzz {
struct input {
  const char* name;
  const unsigned char* data;
  size_t size;
};
extern const input inputs[];
extern const size_t input_count;
}  // namespace zm_fuzz

namespace {

TEST(FuzzReplay, SeedsAndFindingsPassEveryCheck) {
  ASSERT_GT(zm_fuzz::input_count, 0u) << "no seeds were embedded";
  for (size_t i = 0; i < zm_fuzz::input_count; ++i) {
    const zm_fuzz::input& in = zm_fuzz::inputs[i];
    SCOPED_TRACE(in.name);
    // A block of exactly the input's size, so that a read past its end shows.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size ? in.size : 1]);
    memcpy(exact.get(), in.data, in.size);
    const struct {
      const char* check;
      const char* (*run)(const unsigned char*, size_t);
    } checks[] = {
        {"read", zm_fuzz::check_read},
        {"dump", zm_fuzz::check_dump},
        {"round trip", zm_fuzz::check_round_trip},
    };
    for (const auto& c : checks) {
      const char* failure = c.run(exact.get(), in.size);
      EXPECT_EQ(nullptr, failure) << c.check << ": " << failure;
    }
  }
}

}  // namespace
