// Copy of a 44-scalar message then one change, byte vector copy against
// memcpy, and field set and get on a message, for u32 fields (held in the id table) and
// string fields (held in the scalars list), count and value of array fields
// (the inline reads of the arrays list), and decoding a flat input made of
// many distinct empty string records, whose every record looks its id up in
// an ever longer list (through the list's side index once it is long).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "message/message.h"
#include "tests/message/bench_shapes.h"

namespace {

const char* const text = "frequency";

// A fresh message given `fields` fields of one kind, ids from 2000 up, field
// i holding value(i).
template <class Id, class Value>
void set_fields(benchmark::State& state, Value value) {
  const unsigned int fields = unsigned(state.range(0));
  for (auto _ : state) {
    zm::message m;
    for (unsigned int i = 0; i < fields; ++i) m.set(Id(2000 + i), value(i));
    benchmark::DoNotOptimize(m.has(Id(2000)));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * fields);
}

void BM_SetU32(benchmark::State& state) {
  set_fields<zm::u32_id>(state, [](unsigned int i) { return i; });
}

void BM_GetU32(benchmark::State& state) {
  const unsigned int fields = unsigned(state.range(0));
  zm::message m;
  for (unsigned int i = 0; i < fields; ++i) m.set(zm::u32_id(2000 + i), i);
  for (auto _ : state) {
    for (unsigned int i = 0; i < fields; ++i) benchmark::DoNotOptimize(m.get(zm::u32_id(2000 + i), 0));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * fields);
}

void BM_SetString(benchmark::State& state) {
  const string value(text);
  set_fields<zm::string_id>(state, [&value](unsigned int) -> const string& { return value; });
}

void BM_GetString(benchmark::State& state) {
  const unsigned int fields = unsigned(state.range(0));
  const string value(text);
  const string fallback;
  zm::message m;
  for (unsigned int i = 0; i < fields; ++i) m.set(zm::string_id(2000 + i), value);
  for (auto _ : state) {
    for (unsigned int i = 0; i < fields; ++i) benchmark::DoNotOptimize(m.value(zm::string_id(2000 + i)).size());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * fields);
}

// count and value of array fields of two kinds, present and absent alike:
// the inline reads of the array list.
void BM_ReadArrays(benchmark::State& state) {
  const unsigned int fields = unsigned(state.range(0));
  vector<unsigned int> u32s;
  u32s.push_back(1);
  vector<string> strings;
  strings.push_back(string(text));
  zm::message m;
  for (unsigned int i = 0; i < fields; i += 2) {
    m.set(zm::u32_array_id(2000 + i), u32s);
    m.set(zm::string_array_id(2000 + i), strings);
  }
  for (auto _ : state) {
    for (unsigned int i = 0; i < fields; ++i) {
      benchmark::DoNotOptimize(m.count(zm::u32_array_id(2000 + i)));
      benchmark::DoNotOptimize(m.count(zm::string_array_id(2000 + i)));
      if (i % 2 == 0) benchmark::DoNotOptimize(m.value(zm::string_array_id(2000 + i)).size());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * fields);
}

// Signature, then `records` empty string records (short form, length 0) with
// distinct ids: 5 bytes each.
std::vector<unsigned char> distinct_empty_strings(unsigned int records) {
  std::vector<unsigned char> flat = {0x4D, 0x32};
  for (unsigned int i = 0; i < records; ++i) {
    unsigned int word = 0x20000000u | 0x01000000u | i;
    for (int b = 0; b < 4; ++b) flat.push_back((unsigned char)(word >> (8 * b)));
    flat.push_back(0);
  }
  return flat;
}

void BM_DecodeDistinctEmptyStrings(benchmark::State& state) {
  std::vector<unsigned char> flat = distinct_empty_strings(unsigned(state.range(0)));
  for (auto _ : state) {
    zm::message m(flat.data(), unsigned(flat.size()));
    benchmark::DoNotOptimize(m.has(zm::string_id(0)));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

using bench_shapes::scalars_44;

// A copy shares the body; changing one field makes the copy's own body.
void BM_CopyChangeOne44(benchmark::State& state) {
  const zm::message source = scalars_44();
  unsigned int i = 0;
  for (auto _ : state) {
    zm::message copy(source);
    copy.set(zm::u32_id(205), ++i);
    benchmark::DoNotOptimize(copy.find(zm::u32_id(205)));
  }
}

// Copy construction of a byte vector (one block taken, the bytes copied),
// against malloc + memcpy + free and memcpy alone of the same bytes.
void BM_ByteVectorCopy(benchmark::State& state) {
  const unsigned int n = unsigned(state.range(0));
  vector<unsigned char> source(n);
  for (unsigned int i = 0; i < n; ++i) source.first[i] = (unsigned char)(i * 7);
  for (auto _ : state) {
    vector<unsigned char> copy(source);
    benchmark::DoNotOptimize(copy.first);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_MallocMemcpy(benchmark::State& state) {
  const unsigned int n = unsigned(state.range(0));
  vector<unsigned char> source(n);
  for (unsigned int i = 0; i < n; ++i) source.first[i] = (unsigned char)(i * 7);
  for (auto _ : state) {
    unsigned char* copy = (unsigned char*)malloc(n < 8 ? 8 : n);
    memcpy(copy, source.first, n);
    benchmark::DoNotOptimize(copy);
    benchmark::ClobberMemory();
    free(copy);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_Memcpy(benchmark::State& state) {
  const unsigned int n = unsigned(state.range(0));
  vector<unsigned char> source(n);
  for (unsigned int i = 0; i < n; ++i) source.first[i] = (unsigned char)(i * 7);
  std::vector<unsigned char> copy(n);
  for (auto _ : state) {
    memcpy(copy.data(), source.first, n);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

BENCHMARK(BM_CopyChangeOne44);
// Equality of two equal strings in different blocks (the common case of
// message comparison), at two lengths.
void BM_StringEqual(benchmark::State& state) {
  const string a(unsigned(state.range(0)), 'q');
  const string b(a);
  for (auto _ : state) {
    bool same = a == b;
    benchmark::DoNotOptimize(same);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_StringEqual)->Arg(16)->Arg(300);
BENCHMARK(BM_ByteVectorCopy)->Arg(64)->Arg(4096)->Arg(65535)->Arg(1 << 20);
BENCHMARK(BM_MallocMemcpy)->Arg(64)->Arg(4096)->Arg(65535)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(64)->Arg(4096)->Arg(65535)->Arg(1 << 20);
BENCHMARK(BM_SetU32)->Arg(8)->Arg(1000);
BENCHMARK(BM_GetU32)->Arg(8)->Arg(1000);
BENCHMARK(BM_SetString)->Arg(8)->Arg(1000);
BENCHMARK(BM_GetString)->Arg(8)->Arg(1000);
BENCHMARK(BM_ReadArrays)->Arg(8)->Arg(1000);
// 60000 records are 300 kB of input.
BENCHMARK(BM_DecodeDistinctEmptyStrings)->Arg(1000)->Arg(60000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
