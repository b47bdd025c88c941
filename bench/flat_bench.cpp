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
#include "tests/message/bench_shapes.h"
#include "tests/message/flat_examples.h"

namespace {

using flat_examples::worked_example;

using bench_shapes::build_mixed_64;
using bench_shapes::build_raw_array_1mib;
using bench_shapes::build_worked;
using bench_shapes::mixed_inputs;
using bench_shapes::raw_1mib;
using bench_shapes::worked_inputs;

const mixed_inputs& mixed() {
  static const mixed_inputs inputs;
  return inputs;
}

zm::message mixed_64() { return build_mixed_64(mixed()); }

const vector<vector<unsigned char> >& raw_elements_1mib() {
  static const vector<vector<unsigned char> > raws = bench_shapes::raw_elements_1mib();
  return raws;
}

zm::message raw_array_1mib() { return build_raw_array_1mib(raw_elements_1mib()); }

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

// ---- whole round trips: build + flatten, parse + read --------------------

// Reading a field back folds what a caller would look at into a checksum:
// every scalar value, the length and first and last byte of every string or
// byte value, every element of a bool or u32 array.
struct checksum {
  unsigned long long sum = 0;
  void add(unsigned long long v) { sum = sum * 31 + v; }
  template <class Bytes>
  void bytes(const Bytes& b) {
    const unsigned int n = b.size();
    add(n);
    if (n) add(static_cast<unsigned char>(b.first[0]) + 256u * static_cast<unsigned char>(b.first[n - 1]));
  }
};

unsigned long long read_worked(const zm::message& m) {
  checksum c;
  c.add(m.get(zm::bool_id(5), false));
  c.add(m.get(zm::u32_id(2), 0));
  c.add(m.get(zm::u32_id(0xFF0007), 0));
  c.bytes(m.value(zm::string_id(1)));
  const vector<unsigned int>& from = m.value(zm::u32_array_id(0xFF0002));
  for (const unsigned int* p = from.first; p != from.last; ++p) c.add(*p);
  return c.sum;
}

unsigned long long read_mixed_64(const zm::message& m) {
  checksum c;
  for (unsigned int i = 0; i < 8; ++i) c.add(m.get(zm::bool_id(100 + i), false));
  for (unsigned int i = 0; i < 16; ++i) c.add(m.get(zm::u32_id(200 + i), 0));
  for (unsigned int i = 0; i < 8; ++i) c.add(m.get(zm::u64_id(300 + i), 0));
  for (unsigned int i = 0; i < 12; ++i) c.bytes(m.value(zm::string_id(400 + i)));
  for (unsigned int i = 0; i < 4; ++i) c.bytes(m.value(zm::raw_id(500 + i)));
  for (unsigned int i = 0; i < 2; ++i) c.bytes(m.value(zm::message_id(600 + i)));
  for (unsigned int i = 0; i < 3; ++i) {
    const vector<unsigned int>& u32s = m.value(zm::u32_array_id(700 + i));
    for (const unsigned int* p = u32s.first; p != u32s.last; ++p) c.add(*p);
    const vector<bool>& bools = m.value(zm::bool_array_id(710 + i));
    for (const bool* p = bools.first; p != bools.last; ++p) c.add(*p);
    const vector<string>& strings = m.value(zm::string_array_id(720 + i));
    for (const string* p = strings.first; p != strings.last; ++p) c.bytes(*p);
    const vector<vector<unsigned char> >& raws = m.value(zm::raw_array_id(730 + i));
    for (const vector<unsigned char>* p = raws.first; p != raws.last; ++p) c.bytes(*p);
  }
  for (unsigned int i = 0; i < 2; ++i) {
    const vector<message_bytes>& messages = m.value(zm::message_array_id(740 + i));
    for (const message_bytes* p = messages.first; p != messages.last; ++p) c.bytes(*p);
  }
  return c.sum;
}

unsigned long long read_raw_array(const zm::message& m) {
  checksum c;
  const vector<vector<unsigned char> >& raws = m.value(zm::raw_array_id(1));
  for (const vector<unsigned char>* p = raws.first; p != raws.last; ++p) c.bytes(*p);
  return c.sum;
}

const char* const shape_names[] = {"worked_example", "mixed_64", "raw_array_16x65535"};

// A fresh message, every field set from inputs made beforehand, flattened
// into a byte vector; both destroyed.
void BM_BuildFlatten(benchmark::State& state) {
  const worked_inputs worked;
  const mixed_inputs& mixed_in = mixed();
  const vector<vector<unsigned char> >& raws = raw_elements_1mib();
  unsigned int length = 0;
  for (auto _ : state) {
    vector<unsigned char> out;
    switch (state.range(0)) {
      case 0: build_worked(worked).flatten(out); break;
      case 1: build_mixed_64(mixed_in).flatten(out); break;
      default: build_raw_array_1mib(raws).flatten(out); break;
    }
    length = out.size();
    benchmark::DoNotOptimize(out.first);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  state.SetLabel(shape_names[state.range(0)]);
}

// A message built from the flat bytes, every field read back, destroyed.
// The checksum must be the one of the message the bytes came from.
void BM_ParseRead(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const zm::message source = shape == 0 ? build_worked(worked_inputs()) : shape == 1 ? mixed_64() : raw_array_1mib();
  typedef unsigned long long (*reader_fn)(const zm::message&);
  const reader_fn read = shape == 0 ? read_worked : shape == 1 ? read_mixed_64 : read_raw_array;
  const unsigned long long expected = read(source);
  vector<unsigned char> flat;
  source.flatten(flat);
  unsigned long long got = 0;
  for (auto _ : state) {
    zm::message m(flat.first, flat.size());
    got = read(m);
    benchmark::DoNotOptimize(got);
  }
  if (got != expected) state.SkipWithError("read back other values than were written");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * flat.size());
  state.SetLabel(shape_names[shape]);
}

// A copy of the parsed 64-field message (marked by the reader, so the copy
// takes its own body at once), then one u32 changed.
void BM_CopyParsedMixedChangeOne(benchmark::State& state) {
  vector<unsigned char> flat;
  mixed_64().flatten(flat);
  const zm::message parsed(flat);
  unsigned int i = 0;
  for (auto _ : state) {
    zm::message copy(parsed);
    copy.set(zm::u32_id(203), ++i);
    benchmark::DoNotOptimize(copy.find(zm::u32_id(203)));
  }
}

BENCHMARK(BM_CopyParsedMixedChangeOne);
BENCHMARK(BM_BuildFlatten)->DenseRange(0, 2);
BENCHMARK(BM_ParseRead)->DenseRange(0, 2);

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
