// Replays the fuzz seeds, every past finding and each target's corpus
// (embedded at configure time from fuzz/seeds, fuzz/findings and
// fuzz/corpus/<target>) through the fuzz targets' own checks, so that each
// build, the Windows one under Wine included, runs them. Seeds and findings
// go through every check; a corpus input through its own target's check.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>

#include "fuzz/inputs.h"
#include "fuzz/targets.h"
#include "fuzz/view_checks.h"

namespace {

const struct {
  const char* target;
  const char* (*run)(const unsigned char*, size_t);
} checks[] = {
    {"fuzz_read", zm_fuzz::check_read},
    {"fuzz_dump", zm_fuzz::check_dump},
    {"fuzz_round_trip", zm_fuzz::check_round_trip},
    {"fuzz_ops", zm_fuzz::check_ops},
    {"fuzz_containers", zm_fuzz::check_containers},
    {"fuzz_view", zm_fuzz::check_view},
    {"fuzz_builder", zm_fuzz::check_builder},
    // The JSON round trip needs the JSON library: message_json_test
    // (tests/tools) replays its corpus.
    {"fuzz_json", nullptr},
};

// The target whose corpus holds the input ("corpus/<target>/<file>"), or
// the empty text for seeds and findings.
std::string corpus_target(const char* name) {
  const char prefix[] = "corpus/";
  if (strncmp(name, prefix, sizeof prefix - 1) != 0) return std::string();
  const char* target = name + sizeof prefix - 1;
  const char* slash = strchr(target, '/');
  return slash ? std::string(target, slash) : std::string();
}

TEST(FuzzReplay, SeedsFindingsAndCorporaPassTheirChecks) {
  ASSERT_GT(zm_fuzz::input_count, 0u) << "no seeds were embedded";
  for (size_t i = 0; i < zm_fuzz::input_count; ++i) {
    const zm_fuzz::input& in = zm_fuzz::inputs[i];
    SCOPED_TRACE(in.name);
    // A block of exactly the input's size, so that a read past its end shows.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size ? in.size : 1]);
    memcpy(exact.get(), in.data, in.size);
    const std::string target = corpus_target(in.name);
    bool known = target.empty();
    for (const auto& c : checks) {
      if (!target.empty() && target != c.target) continue;
      known = true;
      if (!c.run) continue;
      const char* failure = c.run(exact.get(), in.size);
      EXPECT_EQ(nullptr, failure) << c.target << ": " << failure;
    }
    EXPECT_TRUE(known) << "a corpus of no known target";
  }
}

}  // namespace
