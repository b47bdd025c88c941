// Flat writer and reader throughput, each against memcpy of the same encoded
// bytes in the same run: the worked example, a 64-field mixed message, a
// message with one 1 MiB raw value (whose record the writer cuts to 65535
// bytes, the most a length field holds) and a raw array carrying 1 MiB in 16
// elements of 65535 bytes. Also the decode of many distinct empty string
// records, with its complexity fitted over the record count.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "message/message.h"
#include "tests/message/flat_examples.h"

namespace {

using flat_examples::worked_example;

vector<unsigned char> filled(unsigned int n, unsigned char seed) {
  vector<unsigned char> v(n);
  for (unsigned int i = 0; i < n; ++i) v.first[i] = static_cast<unsigned char>(seed + i * 7);
  return v;
}

// 8 bools, 16 u32s (short and long), 8 u64s, 12 strings up to 300 bytes,
// 4 raw values, 2 nested messages and 14 arrays of every kind.
zm::message mixed_64() {
  zm::message m;
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::bool_id(100 + i), i % 2 == 0);
  for (unsigned int i = 0; i < 16; ++i) m.set(zm::u32_id(200 + i), i % 2 ? i : 0x10000u * i);
  for (unsigned int i = 0; i < 8; ++i) m.set(zm::u64_id(300 + i), 0x123456789ull * i);
  for (unsigned int i = 0; i < 12; ++i) m.set(zm::string_id(400 + i), string(i * 25, 'a' + i));
  for (unsigned int i = 0; i < 4; ++i) m.set(zm::raw_id(500 + i), filled(64 * i, 1));
  vector<unsigned char> nested;
  worked_example().flatten(nested);
  for (unsigned int i = 0; i < 2; ++i) m.set(zm::message_id(600 + i), nested);
  for (unsigned int i = 0; i < 3; ++i) {
    vector<unsigned int> u32s;
    vector<bool> bools;
    vector<string> strings;
    vector<vector<unsigned char> > raws;
    for (unsigned int j = 0; j < 20; ++j) {
      u32s.push_back(j * 1000);
      bools.push_back(j % 3 == 0);
      strings.push_back(string("element"));
      raws.push_back(filled(16, static_cast<unsigned char>(j)));
    }
    m.set(zm::u32_array_id(700 + i), u32s);
    m.set(zm::bool_array_id(710 + i), bools);
    m.set(zm::string_array_id(720 + i), strings);
    m.set(zm::raw_array_id(730 + i), raws);
  }
  vector<message_bytes> messages;
  messages.push_back(message_bytes(nested));
  messages.push_back(message_bytes(nested));
  for (unsigned int i = 0; i < 2; ++i) m.set(zm::message_array_id(740 + i), messages);
  return m;
}

zm::message raw_1mib() {
  zm::message m;
  m.set(zm::raw_id(1), filled(1u << 20, 3));
  return m;
}

zm::message raw_array_1mib() {
  zm::message m;
  vector<vector<unsigned char> > raws;
  for (unsigned char i = 0; i < 16; ++i) raws.push_back(filled(65535, i));
  m.set(zm::raw_array_id(1), raws);
  return m;
}

typedef zm::message (*maker)();
const maker makers[] = {worked_example, mixed_64, raw_1mib, raw_array_1mib};

void label(benchmark::State& state) {
  static const char* const names[] = {"worked_example", "mixed_64", "raw_1MiB", "raw_array_1MiB"};
  state.SetLabel(names[state.range(0)]);
}

void BM_Flatten(benchmark::State& state) {
  const zm::message m = makers[state.range(0)]();
  std::vector<unsigned char> buffer(m.flat_size());
  unsigned int length = 0;
  for (auto _ : state) {
    length = static_cast<unsigned int>(buffer.size());
    m.flatten(buffer.data(), &length);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  label(state);
}

void BM_FlattenToVector(benchmark::State& state) {
  const zm::message m = makers[state.range(0)]();
  unsigned int length = 0;
  for (auto _ : state) {
    vector<unsigned char> out;
    m.flatten(out);
    length = out.size();
    benchmark::DoNotOptimize(out.first);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  label(state);
}

void BM_Unflatten(benchmark::State& state) {
  vector<unsigned char> flat;
  makers[state.range(0)]().flatten(flat);
  for (auto _ : state) {
    zm::message m(flat.first, flat.size());
    benchmark::DoNotOptimize(&m);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * flat.size());
  label(state);
}

// The yardstick: copying the encoded bytes once. The destination sits half a
// page from the source's page offset: a destination 1 to 63 bytes past it
// sends large copies down a slow path of the C library and would flatter the
// comparison.
void BM_MemcpyEncoded(benchmark::State& state) {
  vector<unsigned char> flat;
  makers[state.range(0)]().flatten(flat);
  std::vector<unsigned char> room(flat.size() + 8192);
  const uintptr_t want = (reinterpret_cast<uintptr_t>(flat.first) + 2048) & 4095;
  unsigned char* copy = room.data() + ((want - reinterpret_cast<uintptr_t>(room.data())) & 4095);
  for (auto _ : state) {
    memcpy(copy, flat.first, flat.size());
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * flat.size());
  label(state);
}

BENCHMARK(BM_MemcpyEncoded)->DenseRange(0, 3);
BENCHMARK(BM_Flatten)->DenseRange(0, 3);
BENCHMARK(BM_FlattenToVector)->DenseRange(0, 3);
BENCHMARK(BM_Unflatten)->DenseRange(0, 3);

// Distinct empty string records, 5 bytes each: every record creates a new
// list field, so the decode is linear only while lookups do not walk the
// list.
void BM_UnflattenDistinctStrings(benchmark::State& state) {
  const unsigned int records = static_cast<unsigned int>(state.range(0));
  std::vector<unsigned char> flat = {0x4D, 0x32};
  for (unsigned int i = 0; i < records; ++i) {
    const unsigned int word = 0x21000000u | i;
    for (int b = 0; b < 4; ++b) flat.push_back(static_cast<unsigned char>(word >> (8 * b)));
    flat.push_back(0);
  }
  for (auto _ : state) {
    zm::message m(flat.data(), static_cast<unsigned int>(flat.size()));
    benchmark::DoNotOptimize(&m);
  }
  state.SetComplexityN(records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * flat.size());
}

BENCHMARK(BM_UnflattenDistinctStrings)
    ->RangeMultiplier(2)
    ->Range(12500, 200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
