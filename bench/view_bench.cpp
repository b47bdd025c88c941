// zm::flat_view and zm::flat_builder next to zm::message on the peers
// benchmark's shapes (bench/shapes/shapes.h), same data and same work in one
// program:
//   *_parse_message  a message made from the flat bytes, every field read
//                    into the shape's checksum, destroyed
//   *_parse_view     a view made over the same bytes, every field read into
//                    the same checksum
//   *_build_message  a fresh message, every field set, flattened into a
//                    reused byte vector
//   *_build_builder  the same fields added by a builder into the same kind
//                    of reused byte vector
//   *_checksum_floor the shape's checksum from the plain input alone, the
//                    part of each parse case that no reader can take away
// for the small message (the flat format's worked example), the 64-field
// mixed message and the 16 x 65535-byte raw array. Each case reports its
// heap calls per iteration (zm calls malloc and free, counted here by
// wrapping them). Run pinned, with repetitions, and compare medians.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include "bench/shapes/shapes.h"
#include "message/flat_builder.h"
#include "message/flat_view.h"

// Heap calls, counted by wrapping malloc (zm's only allocator).
namespace {
uint64_t heap_calls = 0;
}

extern "C" void* __libc_malloc(size_t);
extern "C" void* malloc(size_t n) {
  ++heap_calls;
  return __libc_malloc(n);
}

namespace {

void count_heap(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] = benchmark::Counter(double(heap_calls - before) / double(state.iterations()));
}

void sum_span(shapes::checksum& c, const zm::flat_span& s) { c.add_bytes(s.data, s.size); }

template <class Input>
vector<unsigned char> flat_of(const Input& in) {
  zm::message m;
  shapes::build(m, in);
  vector<unsigned char> flat;
  m.flatten(flat);
  return flat;
}

// small -----------------------------------------------------------------

uint64_t read_small(const zm::flat_view& v) {
  typedef shapes::small_input in;
  shapes::checksum c;
  c.add(in::flag_number), c.add(v.get(zm::bool_id(in::flag_number), false));
  c.add(in::count_number), c.add(v.get(zm::u32_id(in::count_number), 0));
  c.add(in::command_number), c.add(v.get(zm::u32_id(in::command_number), 0));
  c.add(in::name_number), sum_span(c, v.value(zm::string_id(in::name_number)));
  const zm::u32_array_id from(in::from_number);
  const unsigned int n = v.count(from);
  c.add(in::from_number), c.add(n);
  for (unsigned int i = 0; i < n; ++i) c.add(v.at(from, i));
  return c.h;
}

void build_small(zm::flat_builder& w, const shapes::small_input& in) {
  w.add(zm::bool_id(in.flag_number), in.flag);
  w.add(zm::u32_id(in.count_number), in.count);
  w.add(zm::u32_id(in.command_number), in.command);
  w.add(zm::string_id(in.name_number), in.name.data(), unsigned(in.name.size()));
  w.add(zm::u32_array_id(in.from_number), in.from.data(), unsigned(in.from.size()));
}

// mixed -----------------------------------------------------------------

uint64_t read_mixed(const zm::flat_view& v) {
  typedef shapes::mixed_input in;
  shapes::checksum c;
  for (int j = 0; j < in::per_kind; ++j) {
    c.add(in::number(0, j)), c.add(v.get(zm::u32_id(in::number(0, j)), 0));
    c.add(in::number(1, j)), c.add(v.get(zm::u64_id(in::number(1, j)), 0ull));
    c.add(in::number(2, j)), sum_span(c, v.value(zm::string_id(in::number(2, j))));
    c.add(in::number(3, j)), sum_span(c, v.value(zm::raw_id(in::number(3, j))));
    {
      const zm::u32_array_id id(in::number(4, j));
      const unsigned int n = v.count(id);
      c.add(in::number(4, j)), c.add(n);
      for (unsigned int i = 0; i < n; ++i) c.add(v.at(id, i));
    }
    {
      const zm::string_array_id id(in::number(5, j));
      const unsigned int n = v.count(id);
      c.add(in::number(5, j)), c.add(n);
      for (unsigned int i = 0; i < n; ++i) sum_span(c, v.at(id, i));
    }
    {
      const zm::raw_array_id id(in::number(6, j));
      const unsigned int n = v.count(id);
      c.add(in::number(6, j)), c.add(n);
      for (unsigned int i = 0; i < n; ++i) sum_span(c, v.at(id, i));
    }
    {
      const zm::bool_array_id id(in::number(7, j));
      const unsigned int n = v.count(id);
      c.add(in::number(7, j)), c.add(n);
      for (unsigned int i = 0; i < n; ++i) c.add(v.at(id, i));
    }
  }
  return c.h;
}

void build_mixed(zm::flat_builder& w, const shapes::mixed_input& in) {
  zm::flat_span spans[16];
  for (int j = 0; j < in.per_kind; ++j) {
    w.add(zm::u32_id(in.number(0, j)), in.u32[j]);
    w.add(zm::u64_id(in.number(1, j)), (unsigned long long)in.u64[j]);
    w.add(zm::string_id(in.number(2, j)), in.str[j].data(), unsigned(in.str[j].size()));
    w.add(zm::raw_id(in.number(3, j)), in.raw[j].data(), unsigned(in.raw[j].size()));
    w.add(zm::u32_array_id(in.number(4, j)), in.u32s[j].data(), unsigned(in.u32s[j].size()));
    for (size_t i = 0; i < in.strs[j].size(); ++i)
      spans[i] = {reinterpret_cast<const unsigned char*>(in.strs[j][i].data()), unsigned(in.strs[j][i].size())};
    w.add(zm::string_array_id(in.number(5, j)), spans, unsigned(in.strs[j].size()));
    for (size_t i = 0; i < in.raws[j].size(); ++i) spans[i] = {in.raws[j][i].data(), unsigned(in.raws[j][i].size())};
    w.add(zm::raw_array_id(in.number(6, j)), spans, unsigned(in.raws[j].size()));
    bool bools[16];
    for (size_t i = 0; i < in.bools[j].size(); ++i) bools[i] = in.bools[j][i];
    w.add(zm::bool_array_id(in.number(7, j)), bools, unsigned(in.bools[j].size()));
  }
}

// The four cases and the checksum floor of a shape, one template each over
// the shape's input, its reads through the message and the view, and its
// adds through a builder.
struct small_shape {
  typedef shapes::small_input input;
  static input make() { return shapes::make_small(); }
  static uint64_t read(const zm::message& m) { return shapes::read_small(m); }
  static uint64_t read(const zm::flat_view& v) { return read_small(v); }
  static void add(zm::flat_builder& w, const input& in) { build_small(w, in); }
};

struct mixed_shape {
  typedef shapes::mixed_input input;
  static input make() { return shapes::make_mixed(); }
  static uint64_t read(const zm::message& m) { return shapes::read_mixed(m); }
  static uint64_t read(const zm::flat_view& v) { return read_mixed(v); }
  static void add(zm::flat_builder& w, const input& in) { build_mixed(w, in); }
};

template <class Shape>
void parse_message(benchmark::State& state) {
  const typename Shape::input in = Shape::make();
  const vector<unsigned char> flat = flat_of(in);
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    const zm::message m(flat.first, flat.size());
    benchmark::DoNotOptimize(Shape::read(m));
  }
  count_heap(state, before);
}

template <class Shape>
void parse_view(benchmark::State& state) {
  const typename Shape::input in = Shape::make();
  const vector<unsigned char> flat = flat_of(in);
  if (Shape::read(zm::flat_view(flat.first, flat.size())) != shapes::expected_sum(in)) state.SkipWithError("checksum");
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    const unsigned char* p = flat.first;
    benchmark::DoNotOptimize(p);
    const zm::flat_view v(p, flat.size());
    benchmark::DoNotOptimize(Shape::read(v));
  }
  count_heap(state, before);
}

template <class Shape>
void build_message(benchmark::State& state) {
  const typename Shape::input in = Shape::make();
  vector<unsigned char> out;
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    zm::message m;
    shapes::build(m, in);
    m.flatten(out);
    benchmark::DoNotOptimize(out.first);
  }
  count_heap(state, before);
}

template <class Shape>
void build_builder(benchmark::State& state) {
  const typename Shape::input in = Shape::make();
  vector<unsigned char> out;
  {
    zm::flat_builder w(out);
    Shape::add(w, in);
    if (!(zm::message(out) == zm::message(flat_of(in)))) state.SkipWithError("bytes");
  }
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    zm::flat_builder w(out);
    Shape::add(w, in);
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  count_heap(state, before);
}

// The checksum alone, from the plain input: the part of every parse case
// that is the shape's own summing.
template <class Shape>
void checksum_floor(benchmark::State& state) {
  const typename Shape::input in = Shape::make();
  for (auto _ : state) {
    const typename Shape::input* p = &in;
    benchmark::DoNotOptimize(p);
    benchmark::DoNotOptimize(shapes::expected_sum(*p));
  }
}

// raw_many --------------------------------------------------------------

void raw_many_parse_message(benchmark::State& state) {
  const shapes::raw_input in = shapes::make_raw();
  zm::message built;
  shapes::build_many(built, in);
  vector<unsigned char> flat;
  built.flatten(flat);
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    const zm::message m(flat.first, flat.size());
    benchmark::DoNotOptimize(shapes::read_many(m));
  }
  count_heap(state, before);
}

void raw_many_parse_view(benchmark::State& state) {
  const shapes::raw_input in = shapes::make_raw();
  zm::message built;
  shapes::build_many(built, in);
  vector<unsigned char> flat;
  built.flatten(flat);
  const uint64_t before = heap_calls;
  for (auto _ : state) {
    const zm::flat_view v(flat.first, flat.size());
    shapes::checksum c;
    const zm::raw_array_id id(in.many_number);
    const unsigned int n = v.count(id);
    c.add(in.many_number), c.add(n);
    for (unsigned int i = 0; i < n; ++i) sum_span(c, v.at(id, i));
    benchmark::DoNotOptimize(c.h);
  }
  count_heap(state, before);
}

// Registered under the names the cases have always had.
benchmark::internal::Benchmark* const registered[] = {
    benchmark::RegisterBenchmark("small_checksum_floor", checksum_floor<small_shape>),
    benchmark::RegisterBenchmark("mixed_checksum_floor", checksum_floor<mixed_shape>),
    benchmark::RegisterBenchmark("small_parse_message", parse_message<small_shape>),
    benchmark::RegisterBenchmark("small_parse_view", parse_view<small_shape>),
    benchmark::RegisterBenchmark("small_build_message", build_message<small_shape>),
    benchmark::RegisterBenchmark("small_build_builder", build_builder<small_shape>),
    benchmark::RegisterBenchmark("mixed_parse_message", parse_message<mixed_shape>),
    benchmark::RegisterBenchmark("mixed_parse_view", parse_view<mixed_shape>),
    benchmark::RegisterBenchmark("mixed_build_message", build_message<mixed_shape>),
    benchmark::RegisterBenchmark("mixed_build_builder", build_builder<mixed_shape>),
};
BENCHMARK(raw_many_parse_message);
BENCHMARK(raw_many_parse_view);

}  // namespace

BENCHMARK_MAIN();
