// Building and flattening the peers program's small, mixed and scalars shapes with zm
// alone, whole and in parts, so that a change to the setters, the writer or
// the destructor shows where it gains:
//   <shape>_build     a fresh message, every field set, flattened into a
//                     reused byte vector, destroyed (the peers case)
//   <shape>_set       the same without the flatten: set and destroy
//   <shape>_flatten   the flatten alone, of one message built beforehand
//   <shape>_size      flat_size alone, of the same message
// Run pinned to one core with repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include "bench/shapes/shapes.h"
#include "message/message.h"
#include "message/message_access.h"

namespace {

template <class Input>
const Input& input_of();

template <>
const shapes::small_input& input_of<shapes::small_input>() {
  static const shapes::small_input in = shapes::make_small();
  return in;
}

template <>
const shapes::mixed_input& input_of<shapes::mixed_input>() {
  static const shapes::mixed_input in = shapes::make_mixed();
  return in;
}

template <>
const shapes::scalars_input& input_of<shapes::scalars_input>() {
  static const shapes::scalars_input in = shapes::make_scalars();
  return in;
}

uint64_t read_back(const zm::message& m, const shapes::small_input&) { return shapes::read_small(m); }
uint64_t read_back(const zm::message& m, const shapes::scalars_input&) { return shapes::read_scalars(m); }
uint64_t read_back(const zm::message& m, const shapes::mixed_input&) { return shapes::read_mixed(m); }

template <class Input>
void check(benchmark::State& state, const vector<unsigned char>& flat) {
  const Input& in = input_of<Input>();
  if (read_back(zm::message(flat), in) != shapes::expected_sum(in)) state.SkipWithError("wrong bytes");
}

// Fresh: a new message built, flattened and destroyed every iteration (the
// peers case); otherwise one message built before the loop, flattened in it.
template <class Input, bool Fresh>
void flattened(benchmark::State& state) {
  const Input& in = input_of<Input>();
  zm::message kept;
  if (!Fresh) shapes::build(kept, in);
  vector<unsigned char> out;
  for (auto _ : state) {
    if (Fresh) {
      zm::message m;
      shapes::build(m, in);
      m.flatten(out);
    } else {
      kept.flatten(out);
    }
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  check<Input>(state, out);
}

template <class Input>
void set_only(benchmark::State& state) {
  const Input& in = input_of<Input>();
  for (auto _ : state) {
    zm::message m;
    shapes::build(m, in);
    benchmark::DoNotOptimize(zm::message_access::body(m));
    benchmark::ClobberMemory();
  }
}

template <class Input>
void size_only(benchmark::State& state) {
  zm::message m;
  shapes::build(m, input_of<Input>());
  for (auto _ : state) {
    unsigned int n = m.flat_size();
    benchmark::DoNotOptimize(n);
  }
}

}  // namespace

BENCHMARK_TEMPLATE(flattened, shapes::small_input, true)->Name("small_build");
BENCHMARK_TEMPLATE(set_only, shapes::small_input)->Name("small_set");
BENCHMARK_TEMPLATE(flattened, shapes::small_input, false)->Name("small_flatten");
BENCHMARK_TEMPLATE(size_only, shapes::small_input)->Name("small_size");
BENCHMARK_TEMPLATE(flattened, shapes::mixed_input, true)->Name("mixed_build");
BENCHMARK_TEMPLATE(set_only, shapes::mixed_input)->Name("mixed_set");
BENCHMARK_TEMPLATE(flattened, shapes::mixed_input, false)->Name("mixed_flatten");
BENCHMARK_TEMPLATE(size_only, shapes::mixed_input)->Name("mixed_size");

BENCHMARK_TEMPLATE(flattened, shapes::scalars_input, true)->Name("scalars_build");
BENCHMARK_TEMPLATE(set_only, shapes::scalars_input)->Name("scalars_set");
BENCHMARK_TEMPLATE(flattened, shapes::scalars_input, false)->Name("scalars_flatten");
BENCHMARK_TEMPLATE(size_only, shapes::scalars_input)->Name("scalars_size");

BENCHMARK_MAIN();
