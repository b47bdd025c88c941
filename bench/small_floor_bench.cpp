// What a small message (the peers benchmark's small shape: one bool, two
// u32s, a 3-byte string and a 2-element u32 array) costs, next to the
// blocks it cannot do without: its body and the string's and the array's own
// blocks, which cross to the host as they are. Each case runs the same
// steps every iteration:
//   small_build   a fresh message, every field set, flattened into a reused
//                 byte vector, destroyed
//   small_parse   a message made from the flat bytes, every field read into
//                 a checksum, destroyed
//   small_blocks_alone  malloc and free of three blocks of the sizes the
//                 message holds (body, string block, array block), in the
//                 order the build takes and the destructor gives them back
// and, to split small_parse into its parts:
//   small_decode  the message made from the bytes and destroyed, no read
//   small_read    every field of one message read into a checksum
//   small_header  a message made from the signature alone and destroyed:
//                 the body's block, its setting up and its destroy
// The ratio small_blocks_alone / small_build is the share of the build that
// goes to the heap alone; run with --benchmark_repetitions and a pinned core.
//
// The same for the copy of the peers benchmark's 44-scalar message (4 bools,
// 32 u32s, 8 u64s, built with set):
//   scalars_copy         a copy of the message, one u32 of the copy set and
//                        read back, the copy destroyed (the set detaches the
//                        shared body: a deep copy)
//   scalars_copy_blocks  malloc and free of the two blocks that copy takes
//                        (its body and its u32 table's slot array), in the
//                        order the copy takes and gives them back
//   scalars_copy_floor   the same with the source's u32 slot array copied
//                        into the second block, one memcpy of its size as
//                        the copy makes it: the part of scalars_copy that
//                        keeps every slot where it was and that no change
//                        to the copy's own code removes
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include "bench/shapes/shapes.h"
#include "message/body.h"
#include "message/message_access.h"

namespace {

const shapes::small_input& input() {
  static const shapes::small_input in = shapes::make_small();
  return in;
}

struct block_sizes {
  size_t body, text, array;
};

// The sizes of the blocks a built small message holds, read off one.
block_sizes small_blocks() {
  zm::message m;
  shapes::build(m, input());
  const string& text = m.value(zm::string_id(shapes::small_input::name_number));
  const vector<unsigned int>& from = m.value(zm::u32_array_id(shapes::small_input::from_number));
  return {sizeof(zm::message_body), text.capacity() + 1u, from.capacity() * sizeof(unsigned int)};
}

void small_build(benchmark::State& state) {
  vector<unsigned char> out;
  for (auto _ : state) {
    zm::message m;
    shapes::build(m, input());
    m.flatten(out);
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  if (shapes::read_small(zm::message(out)) != shapes::expected_sum(input())) state.SkipWithError("wrong bytes");
}

void small_parse(benchmark::State& state) {
  vector<unsigned char> flat;
  {
    zm::message m;
    shapes::build(m, input());
    m.flatten(flat);
  }
  uint64_t sum = 0;
  for (auto _ : state) {
    zm::message m(flat.first, flat.size());
    sum = shapes::read_small(m);
    benchmark::DoNotOptimize(sum);
  }
  if (sum != shapes::expected_sum(input())) state.SkipWithError("wrong fields");
}

vector<unsigned char> small_flat() {
  zm::message m;
  shapes::build(m, input());
  vector<unsigned char> flat;
  m.flatten(flat);
  return flat;
}

void small_decode(benchmark::State& state) {
  const vector<unsigned char> flat = small_flat();
  for (auto _ : state) {
    zm::message m(flat.first, flat.size());
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}

void small_read(benchmark::State& state) {
  const zm::message m(small_flat());
  uint64_t sum = 0;
  for (auto _ : state) {
    sum = shapes::read_small(m);
    benchmark::DoNotOptimize(sum);
    benchmark::ClobberMemory();
  }
  if (sum != shapes::expected_sum(input())) state.SkipWithError("wrong fields");
}

void small_header(benchmark::State& state) {
  const vector<unsigned char> flat = small_flat();
  for (auto _ : state) {
    zm::message m(flat.first, 2);
    benchmark::DoNotOptimize(m);
    benchmark::ClobberMemory();
  }
}

void small_blocks_alone(benchmark::State& state) {
  const block_sizes sizes = small_blocks();
  for (auto _ : state) {
    void* body = malloc(sizes.body);
    benchmark::DoNotOptimize(body);
    void* text = malloc(sizes.text);
    benchmark::DoNotOptimize(text);
    void* array = malloc(sizes.array);
    benchmark::DoNotOptimize(array);
    free(text);
    free(array);
    free(body);
  }
  state.counters["body_bytes"] = double(sizes.body);
}

const shapes::scalars_input& scalars() {
  static const shapes::scalars_input in = shapes::make_scalars();
  return in;
}

const zm::u32_id scalars_changed(shapes::scalars_input::u32_number(shapes::scalars_input::changed));

void scalars_copy(benchmark::State& state) {
  zm::message source;
  shapes::build(source, scalars());
  unsigned int got = 0;
  for (auto _ : state) {
    zm::message copy(source);
    copy.set(scalars_changed, 12345u);
    got = copy.get(scalars_changed, 0u);
    benchmark::DoNotOptimize(got);
  }
  zm::message copy(source);
  copy.set(scalars_changed, 12345u);
  shapes::scalars_input want = scalars();
  want.u[want.changed] = 12345u;
  if (got != 12345u || shapes::read_scalars(copy) != shapes::expected_sum(want) ||
      shapes::read_scalars(source) != shapes::expected_sum(scalars()))
    state.SkipWithError("wrong fields");
}

void scalars_copy_blocks(benchmark::State& state) {
  zm::message source;
  shapes::build(source, scalars());
  const size_t table_bytes = zm::message_access::body(source)->u32_table.capacity * sizeof(zm::id_entry<unsigned int>);
  for (auto _ : state) {
    void* body = malloc(sizeof(zm::message_body));
    benchmark::DoNotOptimize(body);
    void* table = malloc(table_bytes);
    benchmark::DoNotOptimize(table);
    free(table);
    free(body);
  }
  state.counters["body_bytes"] = double(sizeof(zm::message_body));
  state.counters["table_bytes"] = double(table_bytes);
}

void scalars_copy_floor(benchmark::State& state) {
  zm::message source;
  shapes::build(source, scalars());
  const zm::u32_id_table& from = zm::message_access::body(source)->u32_table;
  const size_t table_bytes = from.capacity * sizeof(zm::id_entry<unsigned int>);
  for (auto _ : state) {
    void* body = malloc(sizeof(zm::message_body));
    benchmark::DoNotOptimize(body);
    void* table = malloc(table_bytes);
    memcpy(table, from.entries, table_bytes);
    benchmark::DoNotOptimize(table);
    free(table);
    free(body);
  }
  state.counters["body_bytes"] = double(sizeof(zm::message_body));
  state.counters["table_bytes"] = double(table_bytes);
}

}  // namespace

BENCHMARK(small_build);
BENCHMARK(small_parse);
BENCHMARK(small_blocks_alone);
BENCHMARK(scalars_copy);
BENCHMARK(scalars_copy_blocks);
BENCHMARK(scalars_copy_floor);
BENCHMARK(small_decode);
BENCHMARK(small_read);
BENCHMARK(small_header);

BENCHMARK_MAIN();
