// Flatten of one 65535-byte raw value against memcpy of the same bytes
// between the same two addresses, at several placements of the output
// relative to the value's block.
//
// The writer's work for such a message is one copy of the value from its own
// block into the output, 8 bytes after the output's start (signature, id,
// length). How fast the C library copies 64 KiB depends on where the
// destination lies relative to the source within a page: on the machines
// these figures come from (glibc 2.36, a CPU with fast `rep movsb`), a
// destination 1 to 63 bytes past the source modulo 4096 takes about 1.35
// times as long as most other placements, for memcpy itself just as for the
// writer. Both addresses come from the heap (the value's block from the
// message, the output from the caller), so a benchmark that compares the
// writer with a memcpy between two other blocks measures the heap's layout
// as much as the writer. Here every case copies between the same two
// addresses, so the ratio of zm to memcpy at one placement is the writer's
// own cost.
//
// Arguments: the distance, in bytes modulo 4096, from the source to where the
// value lands in the output.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "message/message.h"
#include "tests/message/bench_shapes.h"

namespace {

const unsigned int value_size = 65535;
// Signature (2), record id (4) and long length (2) before the value.
const unsigned int value_offset = 8;

struct placement {
  zm::message m;
  const unsigned char* source;  // the value's own block
  unsigned char* area;
  unsigned char* out;  // the output buffer handed to flatten
  unsigned int capacity;

  explicit placement(unsigned int distance) {
    m.set(zm::raw_id(1), bench_shapes::filled(value_size, 5));
    source = m.value(zm::raw_id(1)).first;
    capacity = m.flat_size();
    area = static_cast<unsigned char*>(malloc(capacity + 2 * 4096));
    if (area == nullptr) abort();
    // out + value_offset == source + distance (mod 4096).
    const uintptr_t want = (reinterpret_cast<uintptr_t>(source) + distance - value_offset) & 4095;
    const uintptr_t have = reinterpret_cast<uintptr_t>(area) & 4095;
    out = area + ((want - have) & 4095);
  }
  ~placement() { free(area); }
};

void BM_RawFlatten_zm(benchmark::State& state) {
  placement p(static_cast<unsigned int>(state.range(0)));
  unsigned int length = 0;
  for (auto _ : state) {
    length = p.capacity;
    p.m.flatten(p.out, &length);
    benchmark::DoNotOptimize(p.out);
    benchmark::ClobberMemory();
  }
  if (length != value_size + value_offset || memcmp(p.out + value_offset, p.source, value_size) != 0)
    state.SkipWithError("flatten wrote other bytes");
  state.SetBytesProcessed(int64_t(state.iterations()) * (value_size + value_offset));
}

void BM_RawFlatten_memcpy(benchmark::State& state) {
  placement p(static_cast<unsigned int>(state.range(0)));
  unsigned char head[value_offset];
  unsigned int length = p.capacity;
  p.m.flatten(p.out, &length);
  memcpy(head, p.out, value_offset);
  for (auto _ : state) {
    memcpy(p.out, head, value_offset);
    memcpy(p.out + value_offset, p.source, value_size);
    benchmark::DoNotOptimize(p.out);
    benchmark::ClobberMemory();
  }
  if (memcmp(p.out + value_offset, p.source, value_size) != 0) state.SkipWithError("the copy holds other bytes");
  state.SetBytesProcessed(int64_t(state.iterations()) * (value_size + value_offset));
}

// 24: the placement the peers benchmark's zm case happened to get; 4064: the
// one its memcpy case got; the others for the shape of the effect.
#define PLACEMENTS ->Arg(0)->Arg(8)->Arg(24)->Arg(63)->Arg(64)->Arg(2048)->Arg(4064)

BENCHMARK(BM_RawFlatten_zm) PLACEMENTS;
BENCHMARK(BM_RawFlatten_memcpy) PLACEMENTS;

}  // namespace

BENCHMARK_MAIN();
