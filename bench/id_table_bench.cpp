// id_table against the maps a caller might use instead, on the same field
// ids: finding every key, and building a table by inserting every key, at 8
// and at 1000 keys.
//
//   IdTable         zm::id_table as it is
//   DivideProbe     the same table with the start slot taken by a hardware
//                   divide (key % capacity), the way the id table did it
//                   before; it places every key in the same slot
//   UnorderedMap    std::unordered_map<uint32_t, uint32_t>
//   AbslFlatHashMap absl::flat_hash_map<uint32_t, uint32_t> (when Abseil is
//                   installed)
//
// Run pinned to one core with repetitions and compare medians, e.g.
//   taskset -c 3 build/native-release/bin/id_table_bench
//     --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
//     --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>

#include <random>
#include <unordered_map>
#include <vector>

#include "message/id_table.h"
#include "tests/message/colliding_ids.h"

#ifdef ARLAN_BENCH_ABSL
#include "absl/container/flat_hash_map.h"
#endif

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

// The id table's plain probe with its start slot from a divide: same slots,
// same growth, no side index.
class divide_probe_table {
 public:
  divide_probe_table() : entries_(static_cast<zm::id_entry<uint32_t>*>(malloc(11 * sizeof *entries_))), capacity_(11), used_(0) {
    for (unsigned int i = 0; i < capacity_; ++i) entries_[i].key = 0xFFFFFFFFu;
  }
  ~divide_probe_table() { free(entries_); }

  const uint32_t* find(unsigned int key) const {
    const unsigned int start = key % capacity_;
    unsigned int slot = start;
    do {
      const unsigned int k = entries_[slot].key;
      if (k == key) return &entries_[slot].value;
      if (k == 0xFFFFFFFFu) return 0;
      if (++slot == capacity_) slot = 0;
    } while (slot != start);
    return 0;
  }

  uint32_t* insert(unsigned int key) {
    if (used_ + 1 > capacity_ / 2 + capacity_ / 16) grow();
    const unsigned int start = key % capacity_;
    unsigned int slot = start, reuse = capacity_;
    do {
      const unsigned int k = entries_[slot].key;
      if (k == key) return &entries_[slot].value;
      if (k == 0xFFFFFFFFu) break;
      if (k == 0xFFFFFFFEu && reuse == capacity_) reuse = slot;
      if (++slot == capacity_) slot = 0;
    } while (slot != start);
    if (reuse == capacity_) reuse = slot;
    entries_[reuse].key = key;
    entries_[reuse].value = 0;
    ++used_;
    return &entries_[reuse].value;
  }

 private:
  void grow() {
    zm::id_entry<uint32_t>* old = entries_;
    const unsigned int old_capacity = capacity_;
    capacity_ *= 2;
    entries_ = static_cast<zm::id_entry<uint32_t>*>(malloc(capacity_ * sizeof *entries_));
    for (unsigned int i = 0; i < capacity_; ++i) entries_[i].key = 0xFFFFFFFFu;
    used_ = 0;
    for (unsigned int i = 0; i < old_capacity; ++i)
      if (old[i].key < 0xFFFFFFFEu) *insert(old[i].key) = old[i].value;
    free(old);
  }

  zm::id_entry<uint32_t>* entries_;
  unsigned int capacity_;
  unsigned int used_;
};

template <class Map>
void fill(Map& map, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) map[id] = id;
}
void fill(zm::u32_id_table& t, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) *t.insert(id) = id;
}
void fill(divide_probe_table& t, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) *t.insert(id) = id;
}

// Every key found, its value summed, so that each find must complete.
inline uint32_t value_of(const zm::u32_id_table& t, uint32_t id) { return *t.find(id); }
inline uint32_t value_of(const divide_probe_table& t, uint32_t id) { return *t.find(id); }
template <class Map>
inline uint32_t value_of(const Map& map, uint32_t id) {
  return map.find(id)->second;
}

template <class Map>
void BM_Find(benchmark::State& state) {
  std::vector<uint32_t> ids = field_ids(int(state.range(0)));
  Map map;
  fill(map, ids);
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint32_t id : ids) sum += value_of(map, id);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

// A fresh map filled with ids; with find_every_key, every key is then found
// and its value summed.
template <class Map, bool find_every_key>
void fill_fresh(benchmark::State& state, const std::vector<uint32_t>& ids) {
  for (auto _ : state) {
    Map map;
    fill(map, ids);
    if constexpr (find_every_key) {
      uint32_t sum = 0;
      for (uint32_t id : ids) sum += value_of(map, id);
      benchmark::DoNotOptimize(sum);
    }
    benchmark::DoNotOptimize(&map);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ids.size()));
}

template <class Map>
void BM_Insert(benchmark::State& state) {
  fill_fresh<Map, false>(state, field_ids(int(state.range(0))));
}

typedef std::unordered_map<uint32_t, uint32_t> unordered_map;

BENCHMARK_TEMPLATE(BM_Find, zm::u32_id_table)->Name("IdTableFind")->Arg(2)->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Find, divide_probe_table)->Name("DivideProbeFind")->Arg(2)->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Find, unordered_map)->Name("UnorderedMapFind")->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Insert, zm::u32_id_table)->Name("IdTableInsert")->Arg(2)->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Insert, divide_probe_table)->Name("DivideProbeInsert")->Arg(2)->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Insert, unordered_map)->Name("UnorderedMapInsert")->Arg(8)->Arg(1000);
#ifdef ARLAN_BENCH_ABSL
typedef absl::flat_hash_map<uint32_t, uint32_t> flat_hash_map;
BENCHMARK_TEMPLATE(BM_Find, flat_hash_map)->Name("AbslFlatHashMapFind")->Arg(8)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Insert, flat_hash_map)->Name("AbslFlatHashMapInsert")->Arg(8)->Arg(1000);
#endif

// Ids that start in one window of slots at every capacity up to 11 << 15:
// the plain probe walks the whole cluster on every operation.
std::vector<uint32_t> colliding_ids(unsigned int count) {
  return zm_test::colliding_ids(count, 11u << 15);
}

// Inserting, then finding every colliding key: through the side index, the
// time per key stays flat as the count doubles. The plain probe is shown at
// sizes it can finish, where it already grows with the count.
template <class Table>
void BM_CollidingInsertFind(benchmark::State& state) {
  fill_fresh<Table, true>(state, colliding_ids(unsigned(state.range(0))));
}

BENCHMARK_TEMPLATE(BM_CollidingInsertFind, zm::u32_id_table)
    ->Name("IdTableCollidingInsertFind")->Arg(2500)->Arg(5000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_CollidingInsertFind, divide_probe_table)
    ->Name("DivideProbeCollidingInsertFind")->Arg(2500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
