// id_table against std::unordered_map<uint32_t, uint32_t> on the same field
// ids: finding every key, and building a table by inserting every key, at 8
// and at 1000 keys.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "message/id_table.h"

namespace {

// u32 field ids with random group and number bits, the same for every run.
std::vector<uint32_t> field_ids(int count) {
  std::mt19937 rng(12345);
  std::vector<uint32_t> ids;
  while (ids.size() < size_t(count)) {
    uint32_t id = 0x08000000u | (rng() & 0x00FFFFFFu);
    bool fresh = true;
    for (uint32_t have : ids) fresh = fresh && have != id;
    if (fresh) ids.push_back(id);
  }
  return ids;
}

void BM_IdTableFind(benchmark::State& state) {
  std::vector<uint32_t> ids = field_ids(int(state.range(0)));
  zm::u32_id_table table;
  for (uint32_t id : ids) *table.insert(id) = id;
  for (auto _ : state) {
    for (uint32_t id : ids) benchmark::DoNotOptimize(table.find(id));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

void BM_UnorderedMapFind(benchmark::State& state) {
  std::vector<uint32_t> ids = field_ids(int(state.range(0)));
  std::unordered_map<uint32_t, uint32_t> map;
  for (uint32_t id : ids) map[id] = id;
  for (auto _ : state) {
    for (uint32_t id : ids) benchmark::DoNotOptimize(map.find(id));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

void BM_IdTableInsert(benchmark::State& state) {
  std::vector<uint32_t> ids = field_ids(int(state.range(0)));
  for (auto _ : state) {
    zm::u32_id_table table;
    for (uint32_t id : ids) *table.insert(id) = id;
    benchmark::DoNotOptimize(table.entries);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

void BM_UnorderedMapInsert(benchmark::State& state) {
  std::vector<uint32_t> ids = field_ids(int(state.range(0)));
  for (auto _ : state) {
    std::unordered_map<uint32_t, uint32_t> map;
    for (uint32_t id : ids) map[id] = id;
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

BENCHMARK(BM_IdTableFind)->Arg(8)->Arg(1000);
BENCHMARK(BM_UnorderedMapFind)->Arg(8)->Arg(1000);
BENCHMARK(BM_IdTableInsert)->Arg(8)->Arg(1000);
BENCHMARK(BM_UnorderedMapInsert)->Arg(8)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
