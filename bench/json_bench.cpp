// The JSON tool's parse (zm_json::parse_document, which zmpack reads its
// document with) on documents shaped to make it slow, each at three sizes
// so that the growth with the input shows:
//
//   ParseObjectKeys/n        one object of n distinct keys
//   ParseArrayOfObjects/n    an array of n objects of one key each, the
//                            shape of a message's "fields"
//   ParseKeysAfterDeep/d     a 1 MB string d objects deep, each object with
//                            a key after the one that holds the deeper value
//   ParseKeysBeforeDeep/d    the same with each key before it: the same
//                            size without the shape
//
// Each iteration parses the text and destroys the document. The program
// uses only parse_document, so the same file built in an older tree gives
// the times before a change, on the same inputs.
//   taskset -c 11 build/native-release/bin/json_bench
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>

#include "tools/json/message_json.h"

namespace {

std::string object_keys(int n) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

std::string array_of_objects(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += (i ? ",{\"k" : "{\"k") + std::to_string(i) + "\":0}";
  return text + "]";
}

std::string nested(int depth, bool keys_after) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += keys_after ? "{\"a\":" : "{\"b\":0,\"a\":";
  text += "\"" + std::string(1 << 20, 'x') + "\"";
  for (int i = 0; i < depth; ++i) text += keys_after ? ",\"b\":0}" : "}";
  return text;
}

void parse_each_iteration(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    zm_json::json document = zm_json::parse_document(text);
    benchmark::DoNotOptimize(&document);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseObjectKeys(benchmark::State& state) { parse_each_iteration(state, object_keys(int(state.range(0)))); }
void BM_ParseArrayOfObjects(benchmark::State& state) {
  parse_each_iteration(state, array_of_objects(int(state.range(0))));
}
void BM_ParseKeysAfterDeep(benchmark::State& state) { parse_each_iteration(state, nested(int(state.range(0)), true)); }
void BM_ParseKeysBeforeDeep(benchmark::State& state) {
  parse_each_iteration(state, nested(int(state.range(0)), false));
}

BENCHMARK(BM_ParseObjectKeys)->Name("ParseObjectKeys")->Arg(4096)->Arg(8192)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseArrayOfObjects)->Name("ParseArrayOfObjects")->Arg(4096)->Arg(8192)->Arg(16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeysAfterDeep)->Name("ParseKeysAfterDeep")->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseKeysBeforeDeep)->Name("ParseKeysBeforeDeep")->Arg(256)->Arg(512)->Arg(1024)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
