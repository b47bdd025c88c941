// Merging one message into another, where every field of the source is
// already in the target with another value: each value is copied over the
// one there through the node visit. A program of its own, so that adding
// or changing cases here does not move the code of the other benchmarks.
#include <benchmark/benchmark.h>

#include "message/message.h"

namespace {

const char* const text = "frequency";

// string and string[] fields, 8 and 200 of each; the target is a copy whose
// body is made on the first change, as a caller's merge into a copy does.
void BM_MergeOver(benchmark::State& state) {
  const unsigned int fields = unsigned(state.range(0));
  vector<string> strings;
  strings.push_back(string(text));
  zm::message target;
  zm::message source;
  for (unsigned int i = 0; i < fields; ++i) {
    target.set(zm::string_id(2000 + i), string("old"));
    target.set(zm::string_array_id(2000 + i), vector<string>());
    source.set(zm::string_id(2000 + i), string(text));
    source.set(zm::string_array_id(2000 + i), strings);
  }
  for (auto _ : state) {
    zm::message merged(target);
    merged.merge(source);
    benchmark::DoNotOptimize(merged.has(zm::string_id(2000)));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 2 * fields);
}

BENCHMARK(BM_MergeOver)->Arg(8)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
