// Input shaped to make the reader slow, each beside a harmless input of the
// same size so that the two can be compared in one run, and each at two
// sizes so that the growth with the input shows:
//
//   CollidingU32Records/n   n short u32 records whose ids start in one
//                           window of id-table slots at every capacity
//   SpreadU32Records/n      n short u32 records with ids 1 to n
//   LegacyAppends/c/e       255 older-format entries of kind code c (2 u32,
//                           3 one-byte strings) with e elements each, all
//                           appending to one array
//   LegacyOneEntry/c/e      one entry of 255 * e elements
//   LegacyEmptyStrings/e    255 entries of e empty strings for one array:
//                           e = 65535 is 33 MB of input
//   LegacyEmptyStringsDecodeOnly/e   the same, destruction not timed
//   AimedStringRecords/n    n empty-string records whose ids share the top
//                           bits of their products with the list index's
//                           first hash
//   SpreadStringRecords/n   n empty-string records with ids 1 to n
//   HostileShape/s/k        crafted shape number s of tests/message/
//                           hostile_shapes.h (arrays whose count claims
//                           more elements than follow, many distinct ids,
//                           nested bombs, the older counted form) at k KiB;
//                           the counters give the heap the decoded message
//                           holds (heap, from the C library's own count)
//                           and that per input byte
//   OrdinaryMessage/k       k KiB of u32 and 12-byte string records with
//                           ids 1 to n, the same counters
//   RemoveOldestFirst/n     n string fields removed oldest first (the
//                           message is built with the clock stopped)
//   AbsentLookupsInRun/n    n lookups of absent ids homed in a run of n
//                           taken slots of the list index (ids with
//                           consecutive homes), in a message of 4n strings
//
// Each iteration decodes the bytes into a fresh message and destroys it.
// The program uses only the public reader and two header-only helpers
// (tools/json/le_bytes.h, tests/message/colliding_ids.h), so the same file
// built in an older tree (with those headers beside it) gives the times
// before a change, on the same inputs.
//   taskset -c 3 build/native-release/bin/hostile_input_bench
//     --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdint.h>

#include <vector>

#include "message/format.h"
#include "message/message.h"
#include "tests/message/colliding_ids.h"
#include "tests/message/hostile_shapes.h"
#include "tools/json/le_bytes.h"

namespace {

using le_bytes::bytes;
using le_bytes::put16;
using le_bytes::put32;

bytes u32_records(const std::vector<uint32_t>& ids) {
  bytes flat = {0x4D, 0x32};
  flat.reserve(2 + 5 * ids.size());
  for (uint32_t id : ids) {
    put32(flat, id | zm::flat::short_flag);
    flat.push_back(static_cast<unsigned char>(id));
  }
  return flat;
}

std::vector<uint32_t> colliding_ids(unsigned int count) {
  return zm_test::colliding_ids(count, 11u << 15);
}

std::vector<uint32_t> spread_ids(unsigned int count) {
  std::vector<uint32_t> ids;
  for (unsigned int i = 1; i <= count; ++i) ids.push_back(0x08000000u | i);
  return ids;
}

void decode_each_iteration(benchmark::State& state, const bytes& input) {
  for (auto _ : state) {
    zm::message m(input.data(), static_cast<unsigned int>(input.size()));
    benchmark::DoNotOptimize(&m);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_CollidingU32Records(benchmark::State& state) {
  decode_each_iteration(state, u32_records(colliding_ids(unsigned(state.range(0)))));
}

void BM_SpreadU32Records(benchmark::State& state) {
  decode_each_iteration(state, u32_records(spread_ids(unsigned(state.range(0)))));
}

// Empty-string records, one for each id.
bytes string_records(const std::vector<uint32_t>& ids) {
  bytes flat = {0x4D, 0x32};
  flat.reserve(2 + 5 * ids.size());
  for (uint32_t id : ids) {
    put32(flat, id | zm::flat::short_flag);
    flat.push_back(0);
  }
  return flat;
}

void BM_AimedStringRecords(benchmark::State& state) {
  decode_each_iteration(state, string_records(zm_test::index_colliding_ids(unsigned(state.range(0)), zm::string_tag)));
}

void BM_SpreadStringRecords(benchmark::State& state) {
  std::vector<uint32_t> ids;
  for (unsigned int i = 1; i <= unsigned(state.range(0)); ++i) ids.push_back(zm::string_tag | i);
  decode_each_iteration(state, string_records(ids));
}

// Older-format input: `entries` entries of kind `kind` for array number 9,
// each of `each` elements (u32 values, or strings of one byte).
bytes legacy_appends(unsigned int kind, unsigned int entries, unsigned int each, unsigned int length = 1) {
  bytes b;
  put16(b, entries);
  for (unsigned int e = 0; e < entries; ++e) {
    b.push_back(static_cast<unsigned char>(kind));
    put32(b, 9);
    put16(b, each);
    put16(b, 0);
    for (unsigned int i = 0; i < each; ++i) {
      if (kind == 2) {
        put32(b, e * each + i);
      } else {
        put16(b, length);
        for (unsigned int c = 0; c < length; ++c) b.push_back(static_cast<unsigned char>('a' + i % 26));
      }
    }
  }
  return b;
}

void BM_LegacyAppends(benchmark::State& state) {
  decode_each_iteration(state, legacy_appends(unsigned(state.range(0)), 255, unsigned(state.range(1))));
}

void BM_LegacyOneEntry(benchmark::State& state) {
  decode_each_iteration(state, legacy_appends(unsigned(state.range(0)), 1, 255 * unsigned(state.range(1))));
}

void BM_LegacyEmptyStrings(benchmark::State& state) {
  decode_each_iteration(state, legacy_appends(3, 255, unsigned(state.range(0)), 0));
}

// The same, timing the decode alone: the message is destroyed with the clock
// stopped (16.7 million strings, each with a block of its own to free).
void BM_LegacyEmptyStringsDecodeOnly(benchmark::State& state) {
  const bytes input = legacy_appends(3, 255, unsigned(state.range(0)), 0);
  for (auto _ : state) {
    zm::message* m = new zm::message(input.data(), static_cast<unsigned int>(input.size()));
    benchmark::DoNotOptimize(m);
    state.PauseTiming();
    delete m;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// Decodes the input each iteration; the counters give the heap the decoded
// message holds, by the C library's count of the bytes in use.
void decode_and_count(benchmark::State& state, const bytes& input) {
  size_t held = 0;
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    zm::message m(input.data(), static_cast<unsigned int>(input.size()));
    held = mallinfo2().uordblks - before;
    benchmark::DoNotOptimize(&m);
  }
  state.counters["heap"] = double(held);
  state.counters["heap_per_byte"] = double(held) / double(input.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

void BM_HostileShape(benchmark::State& state) {
  const hostile_shapes::shape& s = hostile_shapes::all()[size_t(state.range(0))];
  state.SetLabel(s.name);
  decode_and_count(state, s.make(size_t(state.range(1)) * 1024));
}

void BM_OrdinaryMessage(benchmark::State& state) {
  const size_t length = size_t(state.range(0)) * 1024;
  bytes flat = {0x4D, 0x32};
  for (unsigned int i = 1; flat.size() + 22 <= length; ++i) {
    put32(flat, zm::u32_tag | i);
    put32(flat, i * 7);
    put32(flat, zm::string_tag | zm::flat::short_flag | i);
    flat.push_back(12);
    for (int c = 0; c < 12; ++c) flat.push_back(static_cast<unsigned char>('a' + (i + c) % 26));
  }
  while (flat.size() + 4 <= length) put32(flat, 0x40000000u);
  while (flat.size() < length) flat.push_back(0);
  decode_and_count(state, flat);
}

void shapes_at(benchmark::internal::Benchmark* b) {
  for (int s = 0; s < int(hostile_shapes::all().size()); ++s)
    for (int k : {16, 32, 64}) b->Args({s, k});
}

void BM_AbsentLookupsInRun(benchmark::State& state) {
  const unsigned int n = unsigned(state.range(0));
  unsigned int bits = 6;
  while ((1u << bits) < 8 * n) ++bits;  // the index slots 4n strings leave
  const unsigned int shift = 32 - bits;
  zm::message m;
  for (unsigned int i = 1, made = 0; made < 3 * n; ++i) {
    const unsigned int home = ((zm::string_tag | i) * 0x9E3779B1u) >> shift;
    if (home >= 900 && home < 1000 + n + 100) continue;
    m.set(zm::string_id(i), string());
    ++made;
  }
  for (unsigned int id : zm_test::consecutive_home_ids(n, zm::string_tag, bits, 1000, 0))
    m.set(zm::string_id(id), string());
  const std::vector<unsigned int> absent = zm_test::consecutive_home_ids(n, zm::string_tag, bits, 1000, 1);
  for (auto _ : state) {
    unsigned int found = 0;
    for (unsigned int id : absent) found += m.has(zm::string_id(id));
    benchmark::DoNotOptimize(found);
  }
}

void BM_RemoveOldestFirst(benchmark::State& state) {
  const unsigned int n = unsigned(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    zm::message* m = new zm::message;
    for (unsigned int i = 1; i <= n; ++i) m->set(zm::string_id(i), string());
    state.ResumeTiming();
    for (unsigned int i = 1; i <= n; ++i) m->remove(zm::string_id(i));
    state.PauseTiming();
    delete m;
    state.ResumeTiming();
  }
}

BENCHMARK(BM_RemoveOldestFirst)->Name("RemoveOldestFirst")->Arg(25000)->Arg(50000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileShape)->Name("HostileShape")->Apply(shapes_at)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OrdinaryMessage)->Name("OrdinaryMessage")->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AbsentLookupsInRun)->Name("AbsentLookupsInRun")->Arg(4096)->Arg(8192)->Arg(16384)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollidingU32Records)->Name("CollidingU32Records")->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadU32Records)->Name("SpreadU32Records")->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond);
// 255 x 128 and 255 x 257 elements: one entry holds at most 65535.
BENCHMARK(BM_AimedStringRecords)->Name("AimedStringRecords")->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadStringRecords)->Name("SpreadStringRecords")->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LegacyAppends)->Name("LegacyAppends")->Args({2, 128})->Args({2, 257})->Args({3, 128})->Args({3, 257})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyOneEntry)->Name("LegacyOneEntry")->Args({2, 128})->Args({2, 257})->Args({3, 128})->Args({3, 257})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LegacyEmptyStrings)->Name("LegacyEmptyStrings")->Arg(32767)->Arg(65535)->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LegacyEmptyStringsDecodeOnly)->Name("LegacyEmptyStringsDecodeOnly")->Arg(32767)->Arg(65535)
    ->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
