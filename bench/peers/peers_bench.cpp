// zm side by side with its peers, on the shapes of bench/shapes/shapes.h:
// protobuf, msgpack-cxx, FlatBuffers, std::unordered_map,
// absl::flat_hash_map and memcpy.
// Every benchmark is named "<case>/<library>"; bench/README.md says what each
// case does and where the libraries do not do the same work. Every library's
// result is checked against the checksum of the input it was given, and a
// mismatch aborts the program with a message, so no figure comes from a
// library that read back something else.
#include <benchmark/benchmark.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <flatbuffers/flatbuffers.h>
#include <msgpack.hpp>

#include "bench/shapes/shapes.h"
#include "message/flat_builder.h"
#include "message/flat_view.h"
#include "message/id_table.h"
#include "message/message.h"
#include "peers.pb.h"
#include "peers_fb_generated.h"

// Every malloc, calloc and realloc of the process is counted, so that each
// case can report its allocations per iteration (zm calls malloc directly;
// protobuf, msgpack and the maps reach it through operator new). The count
// is a plain counter: the benchmark runs on one thread.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {
uint64_t allocations = 0;

// The heap calls of one run of a zm case, for the "blocks" cases: each take
// (malloc or calloc, with its size) or give-back (free, with the number of
// the take whose block it returns), in the order zm made them.
struct heap_call {
  bool take;
  bool zeroed;
  size_t size;
  size_t block;
};
std::vector<heap_call>* recording = nullptr;
std::vector<void*>* recorded_blocks = nullptr;  // the block of each take

void note_take(void* block, size_t size, bool zeroed) {
  if (recording == nullptr || recording->size() == recording->capacity()) return;
  recording->push_back(heap_call{true, zeroed, size, recorded_blocks->size()});
  recorded_blocks->push_back(block);
}

void note_give_back(void* block) {
  if (recording == nullptr || block == nullptr || recording->size() == recording->capacity()) return;
  for (size_t i = 0; i < recorded_blocks->size(); ++i)
    if ((*recorded_blocks)[i] == block) {
      recording->push_back(heap_call{false, false, 0, i});
      (*recorded_blocks)[i] = nullptr;
      return;
    }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* malloc(size_t size) {
  ++allocations;
  void* block = __libc_malloc(size);
  note_take(block, size, false);
  return block;
}

extern "C" __attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
  ++allocations;
  void* block = __libc_calloc(count, size);
  note_take(block, count * size, true);
  return block;
}

extern "C" __attribute__((visibility("default"))) void* realloc(void* block, size_t size) {
  ++allocations;
  note_give_back(block);
  void* moved = __libc_realloc(block, size);
  note_take(moved, size, false);
  return moved;
}

extern "C" __attribute__((visibility("default"))) void free(void* block) {
  note_give_back(block);
  __libc_free(block);
}

namespace {

// Reports the allocations made since `before`, per iteration, as the
// counter "allocs".
void count_allocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs"] =
      benchmark::Counter(double(allocations - before) / double(state.iterations()));
}

using shapes::bytes;
using shapes::checksum;

void expect(const std::string& name, uint64_t got, uint64_t want) {
  if (got == want) return;
  fprintf(stderr, "peers_bench: %s: checksum %016llx, expected %016llx\n", name.c_str(),
          (unsigned long long)got, (unsigned long long)want);
  abort();
}

void fail(const std::string& name, const char* what) {
  fprintf(stderr, "peers_bench: %s: %s\n", name.c_str(), what);
  abort();
}

// The inputs, each made by its make function once, on first use.
template <auto make>
const auto& made_once() {
  static const auto in = make();
  return in;
}
const shapes::small_input& small_in() { return made_once<shapes::make_small>(); }
const shapes::mixed_input& mixed_in() { return made_once<shapes::make_mixed>(); }
const shapes::raw_input& raw_in() { return made_once<shapes::make_raw>(); }
const shapes::scalars_input& scalars_in() { return made_once<shapes::make_scalars>(); }

// The u32 that the copy cases change, and the value they give it.
const uint32_t changed_value = 0xC0FFEEu;
const int mixed_changed = 3;  // u32 field j = 3 of the mixed shape

// ===========================================================================
// zm

template <class Fill>
bytes zm_flat(Fill fill) {
  zm::message m;
  fill(m);
  vector<unsigned char> out;
  m.flatten(out);
  return bytes(out.first, out.last);
}

// A fresh message, every field set, flattened into a byte vector that the
// loop reuses, destroyed.
template <class Fill, class Read>
void zm_build(benchmark::State& state, const std::string& name, Fill fill, Read read, uint64_t want) {
  vector<unsigned char> out;
  {
    zm::message m;
    fill(m);
    m.flatten(out);
    expect(name, read(zm::message(out)), want);
  }
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    zm::message m;
    fill(m);
    m.flatten(out);
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// A message made from the bytes, every field read, destroyed.
template <class Read>
void zm_parse(benchmark::State& state, const std::string& name, const bytes& flat, Read read, uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    zm::message m(flat.data(), unsigned(flat.size()));
    got = read(m);
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

// The heap calls of one run of `work` once it has run before (so that the
// reused output vector has its block): every block zm takes and gives back.
template <class Work>
std::vector<heap_call> heap_calls_of(Work work) {
  work();
  std::vector<heap_call> calls;
  std::vector<void*> blocks;
  calls.reserve(1 << 16);
  blocks.reserve(1 << 16);
  recorded_blocks = &blocks;
  recording = &calls;
  work();
  recording = nullptr;
  recorded_blocks = nullptr;
  if (calls.size() == calls.capacity()) fail("blocks", "too many heap calls to record");
  for (size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i] != nullptr) fail("blocks", "a case kept a block it took");
  return calls;
}

// The same heap calls as a zm case, made with nothing else in between:
// what the case would cost if everything but its allocations were free.
// Each string and byte value and each array is a heap block of its own
// (those blocks cross to the host), so most of these calls are the floor of
// any zm build or parse.
void blocks_case(benchmark::State& state, const std::vector<heap_call>& calls) {
  size_t takes = 0;
  for (const heap_call& c : calls) takes += c.take;
  std::vector<void*> blocks(takes);
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    for (const heap_call& c : calls) {
      if (!c.take) {
        free(blocks[c.block]);
      } else {
        blocks[c.block] = c.zeroed ? calloc(1, c.size) : malloc(c.size);
        benchmark::DoNotOptimize(blocks[c.block]);
      }
    }
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
}

// ===========================================================================
// zm without a message: zm_view reads every field in place through a
// flat_view over the bytes, and zm_builder writes the records straight from
// the input through a flat_builder into a byte vector that the loop reuses.
// The builder takes text and bytes as pointer and length, a string[] or
// raw[] as an array of spans and a bool[] as an array of bools: those are
// made from the input inside the loop, on the stack, as a caller holding
// standard containers would make them.

// The longest array of any shape, and the room for one on the stack.
const unsigned int most_elements = 16;

zm::flat_span span_of(const std::string& s) {
  zm::flat_span r = {reinterpret_cast<const unsigned char*>(s.data()), unsigned(s.size())};
  return r;
}

zm::flat_span span_of(const bytes& b) {
  zm::flat_span r = {b.data(), unsigned(b.size())};
  return r;
}

template <class Id, class Element>
void add_spans(zm::flat_builder& w, Id id, const std::vector<Element>& v) {
  zm::flat_span spans[most_elements];
  if (v.size() > most_elements) fail("zm_builder", "an array longer than the room on the stack");
  const unsigned int n = unsigned(v.size());
  for (unsigned int i = 0; i < n; ++i) spans[i] = span_of(v[i]);
  w.add(id, spans, n);
}

void add_bools(zm::flat_builder& w, zm::bool_array_id id, const std::vector<bool>& v) {
  bool values[most_elements];
  if (v.size() > most_elements) fail("zm_builder", "an array longer than the room on the stack");
  const unsigned int n = unsigned(v.size());
  for (unsigned int i = 0; i < n; ++i) values[i] = v[i];
  w.add(id, values, n);
}

void zm_write(zm::flat_builder& w, const shapes::small_input& in) {
  w.add(zm::bool_id(in.flag_number), in.flag);
  w.add(zm::u32_id(in.count_number), in.count);
  w.add(zm::u32_id(in.command_number), in.command);
  w.add(zm::string_id(in.name_number), in.name.data(), unsigned(in.name.size()));
  w.add(zm::u32_array_id(in.from_number), in.from.data(), unsigned(in.from.size()));
}

void zm_write(zm::flat_builder& w, const shapes::mixed_input& in) {
  for (int j = 0; j < in.per_kind; ++j) {
    w.add(zm::u32_id(in.number(0, j)), in.u32[j]);
    w.add(zm::u64_id(in.number(1, j)), (unsigned long long)in.u64[j]);
    w.add(zm::string_id(in.number(2, j)), in.str[j].data(), unsigned(in.str[j].size()));
    w.add(zm::raw_id(in.number(3, j)), in.raw[j].data(), unsigned(in.raw[j].size()));
    w.add(zm::u32_array_id(in.number(4, j)), in.u32s[j].data(), unsigned(in.u32s[j].size()));
    add_spans(w, zm::string_array_id(in.number(5, j)), in.strs[j]);
    add_spans(w, zm::raw_array_id(in.number(6, j)), in.raws[j]);
    add_bools(w, zm::bool_array_id(in.number(7, j)), in.bools[j]);
  }
}

void zm_write_one(zm::flat_builder& w, const shapes::raw_input& in) {
  w.add(zm::raw_id(in.one_number), in.one.data(), unsigned(in.one.size()));
}

void zm_write_many(zm::flat_builder& w, const shapes::raw_input& in) {
  add_spans(w, zm::raw_array_id(in.many_number), in.many);
}

void zm_write(zm::flat_builder& w, const shapes::scalars_input& in) {
  for (int i = 0; i < in.bools; ++i) w.add(zm::bool_id(in.bool_number(i)), in.b[i]);
  for (int i = 0; i < in.u32s; ++i) w.add(zm::u32_id(in.u32_number(i)), in.u[i]);
  for (int i = 0; i < in.u64s; ++i) w.add(zm::u64_id(in.u64_number(i)), (unsigned long long)in.w[i]);
}

void view_sum(checksum& c, zm::flat_span s) { c.add_bytes(s.data, s.size); }

uint64_t view_read(const zm::flat_view& v, const shapes::small_input&) {
  typedef shapes::small_input in;
  checksum c;
  c.add(in::flag_number), c.add(v.get(zm::bool_id(in::flag_number), false));
  c.add(in::count_number), c.add(v.get(zm::u32_id(in::count_number), 0u));
  c.add(in::command_number), c.add(v.get(zm::u32_id(in::command_number), 0u));
  c.add(in::name_number), view_sum(c, v.value(zm::string_id(in::name_number)));
  const zm::flat_u32s from = v.elements(zm::u32_array_id(in::from_number));
  const unsigned int n = from.size();
  c.add(in::from_number), c.add(n);
  for (unsigned int i = 0; i < n; ++i) c.add(from[i]);
  return c.h;
}

uint64_t view_read(const zm::flat_view& v, const shapes::mixed_input&) {
  typedef shapes::mixed_input in;
  checksum c;
  for (int j = 0; j < in::per_kind; ++j) {
    c.add(in::number(0, j)), c.add(v.get(zm::u32_id(in::number(0, j)), 0u));
    c.add(in::number(1, j)), c.add(v.get(zm::u64_id(in::number(1, j)), 0ull));
    c.add(in::number(2, j)), view_sum(c, v.value(zm::string_id(in::number(2, j))));
    c.add(in::number(3, j)), view_sum(c, v.value(zm::raw_id(in::number(3, j))));
    const zm::flat_u32s u32s = v.elements(zm::u32_array_id(in::number(4, j)));
    const unsigned int n_u32s = u32s.size();
    c.add(in::number(4, j)), c.add(n_u32s);
    for (unsigned int i = 0; i < n_u32s; ++i) c.add(u32s[i]);
    const zm::string_array_id strs(in::number(5, j));
    const unsigned int n_strs = v.count(strs);
    c.add(in::number(5, j)), c.add(n_strs);
    for (unsigned int i = 0; i < n_strs; ++i) view_sum(c, v.at(strs, i));
    const zm::raw_array_id raws(in::number(6, j));
    const unsigned int n_raws = v.count(raws);
    c.add(in::number(6, j)), c.add(n_raws);
    for (unsigned int i = 0; i < n_raws; ++i) view_sum(c, v.at(raws, i));
    const zm::flat_bools bools = v.elements(zm::bool_array_id(in::number(7, j)));
    const unsigned int n_bools = bools.size();
    c.add(in::number(7, j)), c.add(n_bools);
    for (unsigned int i = 0; i < n_bools; ++i) c.add(bools[i]);
  }
  return c.h;
}

uint64_t view_read_one(const zm::flat_view& v) {
  checksum c;
  c.add(shapes::raw_input::one_number), view_sum(c, v.value(zm::raw_id(shapes::raw_input::one_number)));
  return c.h;
}

uint64_t view_read_many(const zm::flat_view& v) {
  const zm::raw_array_id many(shapes::raw_input::many_number);
  checksum c;
  const unsigned int n = v.count(many);
  c.add(shapes::raw_input::many_number), c.add(n);
  for (unsigned int i = 0; i < n; ++i) view_sum(c, v.at(many, i));
  return c.h;
}

uint64_t view_read(const zm::flat_view& v, const shapes::scalars_input&) {
  typedef shapes::scalars_input in;
  checksum c;
  for (int i = 0; i < in::bools; ++i) c.add(in::bool_number(i)), c.add(v.get(zm::bool_id(in::bool_number(i)), false));
  for (int i = 0; i < in::u32s; ++i) c.add(in::u32_number(i)), c.add(v.get(zm::u32_id(in::u32_number(i)), 0u));
  for (int i = 0; i < in::u64s; ++i) c.add(in::u64_number(i)), c.add(v.get(zm::u64_id(in::u64_number(i)), 0ull));
  return c.h;
}

// Written into a byte vector that the loop reuses. Before the loop, the
// bytes are read back through a message and through a view (both must give
// the input's checksum), and the message read back must equal (==) the one
// that the zm case builds from the same input (the records come in the
// order of the input, not in flatten's, so the bytes themselves may differ).
template <class Write, class Fill, class Read, class ViewRead>
void zm_builder_build(benchmark::State& state, const std::string& name, Write write, Fill fill, Read read,
                      ViewRead view_read_fn, uint64_t want) {
  vector<unsigned char> out;
  {
    zm::flat_builder w(out);
    write(w);
    if (!w.ok() || w.size() != out.size()) fail(name, "the builder refused a record");
    const zm::message back(out);
    expect(name + " (message)", read(back), want);
    zm::message built;
    fill(built);
    if (!(back == built)) fail(name, "the bytes read back are not the message the same fields build");
    zm::flat_view v(out);
    expect(name + " (view)", view_read_fn(v), want);
  }
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    zm::flat_builder w(out);
    write(w);
    benchmark::DoNotOptimize(out.first);
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

// A view made over the bytes, every field read, the view destroyed.
template <class ViewRead>
void zm_view_parse(benchmark::State& state, const std::string& name, const bytes& flat, ViewRead read,
                   uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    zm::flat_view v(flat.data(), unsigned(flat.size()));
    got = read(v);
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

// ===========================================================================
// protobuf

void sum_bytes(checksum& c, const std::string& s) { c.add_bytes(s.data(), s.size()); }

template <class Msg, class Fill, class Read>
void pb_build(benchmark::State& state, const std::string& name, Fill fill, Read read, uint64_t want) {
  std::string out;
  {
    Msg m;
    fill(m);
    if (!m.SerializeToString(&out)) fail(name, "protobuf did not serialize");
    Msg back;
    if (!back.ParseFromString(out)) fail(name, "protobuf did not parse its own bytes");
    expect(name, read(back), want);
  }
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    Msg m;
    fill(m);
    m.SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

template <class Msg, class Fill>
std::string pb_flat(Fill fill) {
  Msg m;
  fill(m);
  return m.SerializeAsString();
}

template <class Msg, class Read>
void pb_parse(benchmark::State& state, const std::string& name, const std::string& flat, Read read, uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    Msg m;
    if (!m.ParseFromArray(flat.data(), int(flat.size()))) fail(name, "protobuf did not parse");
    got = read(m);
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

#define EACH4(X) X(0) X(1) X(2) X(3)
#define EACH8(X) EACH4(X) X(4) X(5) X(6) X(7)
#define EACH32(X)                                                                          \
  EACH8(X) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21) \
  X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30) X(31)

void pb_fill(peers::Small& m, const shapes::small_input& in) {
  m.set_flag(in.flag);
  m.set_count(in.count);
  m.set_command(in.command);
  m.set_name(in.name);
  m.mutable_from()->Add(in.from.begin(), in.from.end());
}

uint64_t pb_read(const peers::Small& m) {
  typedef shapes::small_input in;
  checksum c;
  c.add(in::flag_number), c.add(m.flag());
  c.add(in::count_number), c.add(m.count());
  c.add(in::command_number), c.add(m.command());
  c.add(in::name_number), sum_bytes(c, m.name());
  c.add(in::from_number), c.add(uint64_t(m.from_size()));
  for (uint32_t v : m.from()) c.add(v);
  return c.h;
}

void pb_fill(peers::Mixed& m, const shapes::mixed_input& in) {
#define FILL(j)                                                                       \
  m.set_u32_##j(in.u32[j]);                                                           \
  m.set_u64_##j(in.u64[j]);                                                           \
  m.set_str_##j(in.str[j]);                                                           \
  m.set_raw_##j(in.raw[j].data(), in.raw[j].size());                                  \
  m.mutable_u32s_##j()->Add(in.u32s[j].begin(), in.u32s[j].end());                    \
  m.mutable_strs_##j()->Reserve(int(in.strs[j].size()));                              \
  for (const std::string& s : in.strs[j]) m.add_strs_##j(s);                          \
  m.mutable_raws_##j()->Reserve(int(in.raws[j].size()));                              \
  for (const bytes& b : in.raws[j]) m.add_raws_##j(b.data(), b.size());               \
  m.mutable_bools_##j()->Reserve(int(in.bools[j].size()));                            \
  for (bool b : in.bools[j]) m.add_bools_##j(b);
  EACH8(FILL)
#undef FILL
}

uint64_t pb_read(const peers::Mixed& m) {
  typedef shapes::mixed_input in;
  checksum c;
#define READ(j)                                                    \
  c.add(in::number(0, j)), c.add(m.u32_##j());                     \
  c.add(in::number(1, j)), c.add(m.u64_##j());                     \
  c.add(in::number(2, j)), sum_bytes(c, m.str_##j());              \
  c.add(in::number(3, j)), sum_bytes(c, m.raw_##j());              \
  c.add(in::number(4, j)), c.add(uint64_t(m.u32s_##j##_size()));   \
  for (uint32_t v : m.u32s_##j()) c.add(v);                        \
  c.add(in::number(5, j)), c.add(uint64_t(m.strs_##j##_size()));   \
  for (const std::string& s : m.strs_##j()) sum_bytes(c, s);       \
  c.add(in::number(6, j)), c.add(uint64_t(m.raws_##j##_size()));   \
  for (const std::string& s : m.raws_##j()) sum_bytes(c, s);       \
  c.add(in::number(7, j)), c.add(uint64_t(m.bools_##j##_size()));  \
  for (bool b : m.bools_##j()) c.add(b);
  EACH8(READ)
#undef READ
  return c.h;
}

void pb_fill(peers::RawOne& m, const shapes::raw_input& in) { m.set_one(in.one.data(), in.one.size()); }

uint64_t pb_read(const peers::RawOne& m) {
  checksum c;
  c.add(shapes::raw_input::one_number), sum_bytes(c, m.one());
  return c.h;
}

void pb_fill(peers::RawMany& m, const shapes::raw_input& in) {
  m.mutable_many()->Reserve(int(in.many.size()));
  for (const bytes& b : in.many) m.add_many(b.data(), b.size());
}

uint64_t pb_read(const peers::RawMany& m) {
  checksum c;
  c.add(shapes::raw_input::many_number), c.add(uint64_t(m.many_size()));
  for (const std::string& s : m.many()) sum_bytes(c, s);
  return c.h;
}

void pb_fill(peers::Scalars& m, const shapes::scalars_input& in) {
#define FILL_B(i) m.set_b_##i(in.b[i]);
#define FILL_U(i) m.set_u_##i(in.u[i]);
#define FILL_W(i) m.set_w_##i(in.w[i]);
  EACH4(FILL_B) EACH32(FILL_U) EACH8(FILL_W)
#undef FILL_B
#undef FILL_U
#undef FILL_W
}

uint64_t pb_read(const peers::Scalars& m) {
  typedef shapes::scalars_input in;
  checksum c;
#define READ_B(i) c.add(in::bool_number(i)), c.add(m.b_##i());
#define READ_U(i) c.add(in::u32_number(i)), c.add(m.u_##i());
#define READ_W(i) c.add(in::u64_number(i)), c.add(m.w_##i());
  EACH4(READ_B) EACH32(READ_U) EACH8(READ_W)
#undef READ_B
#undef READ_U
#undef READ_W
  return c.h;
}

// ===========================================================================
// msgpack: a map from the zm field number to the value, packed straight from
// the input; read back by walking the unpacked object tree.

typedef msgpack::packer<msgpack::sbuffer> packer;

void mp_str(packer& p, const std::string& s) {
  p.pack_str(uint32_t(s.size()));
  p.pack_str_body(s.data(), uint32_t(s.size()));
}

void mp_bin(packer& p, const bytes& b) {
  p.pack_bin(uint32_t(b.size()));
  p.pack_bin_body(reinterpret_cast<const char*>(b.data()), uint32_t(b.size()));
}

void mp_pack(packer& p, const shapes::small_input& in) {
  p.pack_map(5);
  p.pack(in.flag_number), p.pack(in.flag);
  p.pack(in.count_number), p.pack(in.count);
  p.pack(in.command_number), p.pack(in.command);
  p.pack(in.name_number), mp_str(p, in.name);
  p.pack(in.from_number), p.pack_array(uint32_t(in.from.size()));
  for (uint32_t v : in.from) p.pack(v);
}

void mp_pack(packer& p, const shapes::mixed_input& in) {
  p.pack_map(64);
  for (int j = 0; j < in.per_kind; ++j) {
    p.pack(in.number(0, j)), p.pack(in.u32[j]);
    p.pack(in.number(1, j)), p.pack(in.u64[j]);
    p.pack(in.number(2, j)), mp_str(p, in.str[j]);
    p.pack(in.number(3, j)), mp_bin(p, in.raw[j]);
    p.pack(in.number(4, j)), p.pack_array(uint32_t(in.u32s[j].size()));
    for (uint32_t v : in.u32s[j]) p.pack(v);
    p.pack(in.number(5, j)), p.pack_array(uint32_t(in.strs[j].size()));
    for (const std::string& s : in.strs[j]) mp_str(p, s);
    p.pack(in.number(6, j)), p.pack_array(uint32_t(in.raws[j].size()));
    for (const bytes& b : in.raws[j]) mp_bin(p, b);
    p.pack(in.number(7, j)), p.pack_array(uint32_t(in.bools[j].size()));
    for (bool b : in.bools[j]) p.pack(b);
  }
}

void mp_pack_one(packer& p, const shapes::raw_input& in) {
  p.pack_map(1);
  p.pack(in.one_number), mp_bin(p, in.one);
}

void mp_pack_many(packer& p, const shapes::raw_input& in) {
  p.pack_map(1);
  p.pack(in.many_number), p.pack_array(uint32_t(in.many.size()));
  for (const bytes& b : in.many) mp_bin(p, b);
}

void mp_pack(packer& p, const shapes::scalars_input& in) {
  p.pack_map(in.bools + in.u32s + in.u64s);
  for (int i = 0; i < in.bools; ++i) p.pack(in.bool_number(i)), p.pack(in.b[i]);
  for (int i = 0; i < in.u32s; ++i) p.pack(in.u32_number(i)), p.pack(in.u[i]);
  for (int i = 0; i < in.u64s; ++i) p.pack(in.u64_number(i)), p.pack(in.w[i]);
}

// Returns false for a type that no shape packs.
bool mp_sum_value(checksum& c, const msgpack::object& o) {
  switch (o.type) {
    case msgpack::type::POSITIVE_INTEGER: c.add(o.via.u64); return true;
    case msgpack::type::BOOLEAN: c.add(o.via.boolean); return true;
    case msgpack::type::STR: c.add_bytes(o.via.str.ptr, o.via.str.size); return true;
    case msgpack::type::BIN: c.add_bytes(o.via.bin.ptr, o.via.bin.size); return true;
    case msgpack::type::ARRAY:
      c.add(o.via.array.size);
      for (uint32_t i = 0; i < o.via.array.size; ++i)
        if (!mp_sum_value(c, o.via.array.ptr[i])) return false;
      return true;
    default: return false;
  }
}

uint64_t mp_read(const std::string& name, const char* data, size_t size) {
  msgpack::object_handle handle = msgpack::unpack(data, size);
  const msgpack::object& o = handle.get();
  if (o.type != msgpack::type::MAP) fail(name, "msgpack did not unpack a map");
  checksum c;
  for (uint32_t i = 0; i < o.via.map.size; ++i) {
    const msgpack::object_kv& kv = o.via.map.ptr[i];
    c.add(kv.key.via.u64);
    if (!mp_sum_value(c, kv.val)) fail(name, "msgpack unpacked a value of an unexpected type");
  }
  return c.h;
}

// Packed into an sbuffer that the loop reuses.
template <class Pack>
void mp_build(benchmark::State& state, const std::string& name, Pack pack, uint64_t want) {
  msgpack::sbuffer out;
  {
    packer p(out);
    pack(p);
    expect(name, mp_read(name, out.data(), out.size()), want);
  }
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    out.clear();
    packer p(out);
    pack(p);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

template <class Pack>
std::string mp_flat(Pack pack) {
  msgpack::sbuffer out;
  packer p(out);
  pack(p);
  return std::string(out.data(), out.size());
}

void mp_parse(benchmark::State& state, const std::string& name, const std::string& flat, uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    got = mp_read(name, flat.data(), flat.size());
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

// ===========================================================================
// FlatBuffers: a FlatBufferBuilder kept across iterations and cleared before
// each build, as its users keep one; every string, vector and nested table
// made before the table that holds it, as FlatBuffers requires. A parse runs
// the Verifier over the bytes first (so that hostile bytes are refused, as
// zm's reader and view refuse them) and then reads every field in place
// through the generated accessors.

typedef flatbuffers::FlatBufferBuilder fb_builder;

void fb_sum_bytes(checksum& c, const flatbuffers::Vector<uint8_t>* v) {
  if (v == nullptr) return c.add_bytes(nullptr, 0);
  c.add_bytes(v->data(), v->size());
}

void fb_sum_bytes(checksum& c, const flatbuffers::String* s) {
  if (s == nullptr) return c.add_bytes(nullptr, 0);
  c.add_bytes(s->data(), s->size());
}

template <class T>
uint64_t fb_size(const flatbuffers::Vector<T>* v) {
  return v == nullptr ? 0 : v->size();
}

flatbuffers::Offset<flatbuffers::Vector<uint8_t>> fb_raw(fb_builder& b, const bytes& v) {
  return b.CreateVector(v.data(), v.size());
}

// A raw array: one Bytes table per element, their offsets gathered on the
// stack and then written as one vector.
flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<peers_fb::Bytes>>> fb_raws(
    fb_builder& b, const std::vector<bytes>& v) {
  flatbuffers::Offset<peers_fb::Bytes> elements[most_elements];
  if (v.size() > most_elements) fail("flatbuffers", "an array longer than the room on the stack");
  for (size_t i = 0; i < v.size(); ++i) elements[i] = peers_fb::CreateBytes(b, fb_raw(b, v[i]));
  return b.CreateVector(elements, v.size());
}

flatbuffers::Offset<peers_fb::Small> fb_fill(fb_builder& b, const shapes::small_input& in) {
  const auto name = b.CreateString(in.name);
  const auto from = b.CreateVector(in.from);
  peers_fb::SmallBuilder m(b);
  m.add_flag(in.flag);
  m.add_count(in.count);
  m.add_command(in.command);
  m.add_name(name);
  m.add_from(from);
  return m.Finish();
}

uint64_t fb_read(const peers_fb::Small& m) {
  typedef shapes::small_input in;
  checksum c;
  c.add(in::flag_number), c.add(m.flag());
  c.add(in::count_number), c.add(m.count());
  c.add(in::command_number), c.add(m.command());
  c.add(in::name_number), fb_sum_bytes(c, m.name());
  c.add(in::from_number), c.add(fb_size(m.from()));
  if (m.from() != nullptr)
    for (uint32_t v : *m.from()) c.add(v);
  return c.h;
}

flatbuffers::Offset<peers_fb::Mixed> fb_fill(fb_builder& b, const shapes::mixed_input& in) {
#define CHILDREN(j)                                   \
  const auto str_##j = b.CreateString(in.str[j]);     \
  const auto raw_##j = fb_raw(b, in.raw[j]);          \
  const auto u32s_##j = b.CreateVector(in.u32s[j]);   \
  const auto strs_##j = b.CreateVectorOfStrings(in.strs[j]); \
  const auto raws_##j = fb_raws(b, in.raws[j]);       \
  const auto bools_##j = b.CreateVector(in.bools[j]);
  EACH8(CHILDREN)
#undef CHILDREN
  peers_fb::MixedBuilder m(b);
#define FILL(j)                  \
  m.add_u32_##j(in.u32[j]);      \
  m.add_u64_##j(in.u64[j]);      \
  m.add_str_##j(str_##j);        \
  m.add_raw_##j(raw_##j);        \
  m.add_u32s_##j(u32s_##j);      \
  m.add_strs_##j(strs_##j);      \
  m.add_raws_##j(raws_##j);      \
  m.add_bools_##j(bools_##j);
  EACH8(FILL)
#undef FILL
  return m.Finish();
}

uint64_t fb_read(const peers_fb::Mixed& m) {
  typedef shapes::mixed_input in;
  checksum c;
#define READ(j)                                                                 \
  c.add(in::number(0, j)), c.add(m.u32_##j());                                  \
  c.add(in::number(1, j)), c.add(m.u64_##j());                                  \
  c.add(in::number(2, j)), fb_sum_bytes(c, m.str_##j());                        \
  c.add(in::number(3, j)), fb_sum_bytes(c, m.raw_##j());                        \
  c.add(in::number(4, j)), c.add(fb_size(m.u32s_##j()));                        \
  if (m.u32s_##j() != nullptr)                                                  \
    for (uint32_t v : *m.u32s_##j()) c.add(v);                                  \
  c.add(in::number(5, j)), c.add(fb_size(m.strs_##j()));                        \
  if (m.strs_##j() != nullptr)                                                  \
    for (const flatbuffers::String* s : *m.strs_##j()) fb_sum_bytes(c, s);      \
  c.add(in::number(6, j)), c.add(fb_size(m.raws_##j()));                        \
  if (m.raws_##j() != nullptr)                                                  \
    for (const peers_fb::Bytes* e : *m.raws_##j()) fb_sum_bytes(c, e->b());     \
  c.add(in::number(7, j)), c.add(fb_size(m.bools_##j()));                       \
  if (m.bools_##j() != nullptr)                                                 \
    for (bool v : *m.bools_##j()) c.add(v);
  EACH8(READ)
#undef READ
  return c.h;
}

flatbuffers::Offset<peers_fb::RawOne> fb_fill(fb_builder& b, const shapes::raw_input& in) {
  return peers_fb::CreateRawOne(b, fb_raw(b, in.one));
}

uint64_t fb_read(const peers_fb::RawOne& m) {
  checksum c;
  c.add(shapes::raw_input::one_number), fb_sum_bytes(c, m.one());
  return c.h;
}

flatbuffers::Offset<peers_fb::RawMany> fb_fill_many(fb_builder& b, const shapes::raw_input& in) {
  return peers_fb::CreateRawMany(b, fb_raws(b, in.many));
}

uint64_t fb_read(const peers_fb::RawMany& m) {
  checksum c;
  c.add(shapes::raw_input::many_number), c.add(fb_size(m.many()));
  if (m.many() != nullptr)
    for (const peers_fb::Bytes* e : *m.many()) fb_sum_bytes(c, e->b());
  return c.h;
}

flatbuffers::Offset<peers_fb::Scalars> fb_fill(fb_builder& b, const shapes::scalars_input& in) {
  peers_fb::ScalarsBuilder m(b);
#define FILL_B(i) m.add_b_##i(in.b[i]);
#define FILL_U(i) m.add_u_##i(in.u[i]);
#define FILL_W(i) m.add_w_##i(in.w[i]);
  EACH4(FILL_B) EACH32(FILL_U) EACH8(FILL_W)
#undef FILL_B
#undef FILL_U
#undef FILL_W
  return m.Finish();
}

uint64_t fb_read(const peers_fb::Scalars& m) {
  typedef shapes::scalars_input in;
  checksum c;
#define READ_B(i) c.add(in::bool_number(i)), c.add(m.b_##i());
#define READ_U(i) c.add(in::u32_number(i)), c.add(m.u_##i());
#define READ_W(i) c.add(in::u64_number(i)), c.add(m.w_##i());
  EACH4(READ_B) EACH32(READ_U) EACH8(READ_W)
#undef READ_B
#undef READ_U
#undef READ_W
  return c.h;
}

// The Verifier over the bytes, then every field read in place; a buffer the
// Verifier refuses fails the case.
template <class Table>
uint64_t fb_verify_read(const std::string& name, const uint8_t* data, size_t size) {
  flatbuffers::Verifier verifier(data, size);
  if (!verifier.VerifyBuffer<Table>(nullptr)) fail(name, "the FlatBuffers verifier refused the bytes");
  return fb_read(*flatbuffers::GetRoot<Table>(data));
}

// Built into a FlatBufferBuilder that the loop clears and reuses.
template <class Table, class Fill>
void fb_build(benchmark::State& state, const std::string& name, Fill fill, uint64_t want) {
  fb_builder b;
  b.Finish(fill(b));
  expect(name, fb_verify_read<Table>(name, b.GetBufferPointer(), b.GetSize()), want);
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    b.Clear();
    b.Finish(fill(b));
    benchmark::DoNotOptimize(b.GetBufferPointer());
    benchmark::ClobberMemory();
  }
  count_allocations(state, allocations_before);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.GetSize()));
}

template <class Fill>
bytes fb_flat(Fill fill) {
  fb_builder b;
  b.Finish(fill(b));
  return bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
}

template <class Table>
void fb_parse(benchmark::State& state, const std::string& name, const bytes& flat, uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    got = fb_verify_read<Table>(name, flat.data(), flat.size());
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(flat.size()));
}

// ===========================================================================
// Registration of the build and parse cases of one shape.

template <class PbMsg, class FbTable, class ZmFill, class ZmRead, class ZmWrite, class ViewRead, class PbFill,
          class MpPack, class FbFill>
void register_shape(const std::string& shape, ZmFill zm_fill, ZmRead zm_read, ZmWrite zm_write_fn,
                    ViewRead view_read_fn, PbFill pb_fill_fn, MpPack mp_pack_fn, FbFill fb_fill_fn, uint64_t want) {
  const std::string build = shape + "_build";
  const std::string parse = shape + "_parse";
  benchmark::RegisterBenchmark((build + "/zm").c_str(), [=](benchmark::State& s) {
    zm_build(s, build + "/zm", zm_fill, zm_read, want);
  });
  benchmark::RegisterBenchmark((build + "/zm_builder").c_str(), [=](benchmark::State& s) {
    zm_builder_build(s, build + "/zm_builder", zm_write_fn, zm_fill, zm_read, view_read_fn, want);
  });
  benchmark::RegisterBenchmark((build + "/protobuf").c_str(), [=](benchmark::State& s) {
    pb_build<PbMsg>(s, build + "/protobuf", pb_fill_fn,
                    [](const PbMsg& m) { return pb_read(m); }, want);
  });
  benchmark::RegisterBenchmark((build + "/msgpack").c_str(), [=](benchmark::State& s) {
    mp_build(s, build + "/msgpack", mp_pack_fn, want);
  });
  benchmark::RegisterBenchmark((build + "/flatbuffers").c_str(), [=](benchmark::State& s) {
    fb_build<FbTable>(s, build + "/flatbuffers", fb_fill_fn, want);
  });
  const std::vector<heap_call> build_calls = heap_calls_of([zm_fill] {
    static vector<unsigned char> out;
    zm::message m;
    zm_fill(m);
    m.flatten(out);
  });
  benchmark::RegisterBenchmark((build + "/blocks").c_str(),
                               [=](benchmark::State& s) { blocks_case(s, build_calls); });

  const bytes zm_bytes = zm_flat(zm_fill);
  const std::string pb_bytes = pb_flat<PbMsg>(pb_fill_fn);
  const std::string mp_bytes = mp_flat(mp_pack_fn);
  const bytes fb_bytes = fb_flat(fb_fill_fn);
  benchmark::RegisterBenchmark((parse + "/zm").c_str(), [=](benchmark::State& s) {
    zm_parse(s, parse + "/zm", zm_bytes, zm_read, want);
  });
  benchmark::RegisterBenchmark((parse + "/zm_view").c_str(), [=](benchmark::State& s) {
    zm_view_parse(s, parse + "/zm_view", zm_bytes, view_read_fn, want);
  });
  benchmark::RegisterBenchmark((parse + "/protobuf").c_str(), [=](benchmark::State& s) {
    pb_parse<PbMsg>(s, parse + "/protobuf", pb_bytes, [](const PbMsg& m) { return pb_read(m); }, want);
  });
  benchmark::RegisterBenchmark((parse + "/msgpack").c_str(), [=](benchmark::State& s) {
    mp_parse(s, parse + "/msgpack", mp_bytes, want);
  });
  benchmark::RegisterBenchmark((parse + "/flatbuffers").c_str(), [=](benchmark::State& s) {
    fb_parse<FbTable>(s, parse + "/flatbuffers", fb_bytes, want);
  });
  const std::vector<heap_call> parse_calls = heap_calls_of([zm_bytes, zm_read] {
    zm::message m(zm_bytes.data(), unsigned(zm_bytes.size()));
    benchmark::DoNotOptimize(zm_read(m));
  });
  benchmark::RegisterBenchmark((parse + "/blocks").c_str(),
                               [=](benchmark::State& s) { blocks_case(s, parse_calls); });
}

// A shape whose input every library builds, fills, packs and sums through
// the overloads on its input type; in must outlive the benchmarks.
template <class PbMsg, class FbTable, class Input, class ZmRead>
void register_shape_of(const std::string& shape, const Input& in, ZmRead zm_read) {
  register_shape<PbMsg, FbTable>(
      shape, [&in](zm::message& m) { shapes::build(m, in); }, zm_read,
      [&in](zm::flat_builder& w) { zm_write(w, in); },
      [&in](const zm::flat_view& v) { return view_read(v, in); }, [&in](PbMsg& m) { pb_fill(m, in); }, [&in](packer& p) { mp_pack(p, in); },
      [&in](fb_builder& b) { return fb_fill(b, in); }, shapes::expected_sum(in));
}

void register_shapes() {
  register_shape_of<peers::Small, peers_fb::Small>("small", small_in(), shapes::read_small);
  register_shape_of<peers::Mixed, peers_fb::Mixed>("mixed", mixed_in(), shapes::read_mixed);

  const shapes::raw_input& raw = raw_in();
  register_shape<peers::RawOne, peers_fb::RawOne>(
      "raw_one", [&raw](zm::message& m) { shapes::build_one(m, raw); }, shapes::read_one,
      [&raw](zm::flat_builder& w) { zm_write_one(w, raw); }, view_read_one,
      [&raw](peers::RawOne& m) { pb_fill(m, raw); }, [&raw](packer& p) { mp_pack_one(p, raw); },
      [&raw](fb_builder& b) { return fb_fill(b, raw); }, shapes::expected_sum_one(raw));
  register_shape<peers::RawMany, peers_fb::RawMany>(
      "raw_many", [&raw](zm::message& m) { shapes::build_many(m, raw); }, shapes::read_many,
      [&raw](zm::flat_builder& w) { zm_write_many(w, raw); }, view_read_many,
      [&raw](peers::RawMany& m) { pb_fill(m, raw); }, [&raw](packer& p) { mp_pack_many(p, raw); },
      [&raw](fb_builder& b) { return fb_fill_many(b, raw); }, shapes::expected_sum_many(raw));

  register_shape_of<peers::Scalars, peers_fb::Scalars>("scalars", scalars_in(), shapes::read_scalars);
}

// ===========================================================================
// Lookup of every present field by id, in the order the fields were set: a u32
// or a string value per field, summed (a string as its length and last byte).

template <class Find>
void lookup_loop(benchmark::State& state, const std::string& name, const shapes::lookup_input& in, Find find,
                 uint64_t want) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (uint32_t number : in.numbers) sum += find(number);
    got = sum;
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, want);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.numbers.size()));
}

uint64_t text_sum(const char* data, size_t size) { return size + uint8_t(data[size - 1]); }

void register_lookups() {
  for (size_t n : {size_t(8), size_t(1000)}) {
    // Made once, kept for the program's life, shared by the lambdas below.
    const shapes::lookup_input* in = new shapes::lookup_input(shapes::make_lookup(n));
    const uint64_t want_u32 = shapes::expected_sum_u32(*in);
    const uint64_t want_str = shapes::expected_sum_str(*in);

    zm::message* zm_u32 = new zm::message;
    shapes::build_u32(*zm_u32, *in);
    zm::message* zm_str = new zm::message;
    shapes::build_str(*zm_str, *in);
    auto* std_u32 = new std::unordered_map<uint32_t, uint32_t>;
    auto* std_str = new std::unordered_map<uint32_t, std::string>;
    auto* absl_u32 = new absl::flat_hash_map<uint32_t, uint32_t>;
    auto* absl_str = new absl::flat_hash_map<uint32_t, std::string>;
    for (size_t i = 0; i < in->numbers.size(); ++i) {
      (*std_u32)[in->numbers[i]] = in->u32[i];
      (*std_str)[in->numbers[i]] = in->str[i];
      (*absl_u32)[in->numbers[i]] = in->u32[i];
      (*absl_str)[in->numbers[i]] = in->str[i];
    }

    const std::string u32_case = "lookup_u32_" + std::to_string(n);
    benchmark::RegisterBenchmark((u32_case + "/zm").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, u32_case + "/zm", *in, [zm_u32](uint32_t k) { return zm_u32->get(zm::u32_id(k), 0u); },
                  want_u32);
    });
    benchmark::RegisterBenchmark((u32_case + "/unordered_map").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, u32_case + "/unordered_map", *in, [std_u32](uint32_t k) { return std_u32->find(k)->second; },
                  want_u32);
    });
    benchmark::RegisterBenchmark((u32_case + "/absl").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, u32_case + "/absl", *in, [absl_u32](uint32_t k) { return absl_u32->find(k)->second; },
                  want_u32);
    });

    const std::string str_case = "lookup_string_" + std::to_string(n);
    benchmark::RegisterBenchmark((str_case + "/zm").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, str_case + "/zm", *in, [zm_str](uint32_t k) {
        const string& v = zm_str->value(zm::string_id(k));
        return text_sum(v.c_str(), v.size());
      }, want_str);
    });
    benchmark::RegisterBenchmark((str_case + "/unordered_map").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, str_case + "/unordered_map", *in, [std_str](uint32_t k) {
        const std::string& v = std_str->find(k)->second;
        return text_sum(v.data(), v.size());
      }, want_str);
    });
    benchmark::RegisterBenchmark((str_case + "/absl").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, str_case + "/absl", *in, [absl_str](uint32_t k) {
        const std::string& v = absl_str->find(k)->second;
        return text_sum(v.data(), v.size());
      }, want_str);
    });

    // The id table alone, keyed by the full u32 field id as a message keys it.
    auto* table = new zm::u32_id_table;
    auto* absl_ids = new absl::flat_hash_map<uint32_t, uint32_t>;
    auto* std_ids = new std::unordered_map<uint32_t, uint32_t>;
    for (size_t i = 0; i < in->numbers.size(); ++i) {
      const uint32_t key = zm::u32_id(in->numbers[i]).id();
      *table->insert(key) = in->u32[i];
      (*absl_ids)[key] = in->u32[i];
      (*std_ids)[key] = in->u32[i];
    }
    const std::string table_case = "id_table_" + std::to_string(n);
    benchmark::RegisterBenchmark((table_case + "/zm").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, table_case + "/zm", *in, [table](uint32_t k) { return *table->find(k | zm::u32_tag); },
                  want_u32);
    });
    benchmark::RegisterBenchmark((table_case + "/absl").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, table_case + "/absl", *in,
                  [absl_ids](uint32_t k) { return absl_ids->find(k | zm::u32_tag)->second; }, want_u32);
    });
    benchmark::RegisterBenchmark((table_case + "/unordered_map").c_str(), [=](benchmark::State& s) {
      lookup_loop(s, table_case + "/unordered_map", *in,
                  [std_ids](uint32_t k) { return std_ids->find(k | zm::u32_tag)->second; }, want_u32);
    });
  }
}

// ===========================================================================
// Copy, then change one u32 of the copy; the copy is destroyed. zm copies a
// message read from bytes (its body is marked, so the copy is deep at once)
// and, for the scalars, a message built with set (the copy shares the body
// until the change detaches it). protobuf copies into a fresh message with
// CopyFrom.

template <class Copy>
void copy_loop(benchmark::State& state, const std::string& name, Copy copy) {
  uint64_t got = 0;
  const uint64_t allocations_before = allocations;
  for (auto _ : state) {
    got = copy();
    benchmark::DoNotOptimize(got);
  }
  count_allocations(state, allocations_before);
  expect(name, got, changed_value);
}

// Registers shape/zm: the source copied, the u32 `id` of the copy changed
// and read back. Before the timing, the copy's and the source's checksums
// (through read) are checked.
template <class Read>
void register_zm_copy(const std::string& shape, const zm::message* source, zm::u32_id id, Read read,
                      uint64_t copy_want, uint64_t source_want) {
  const std::string name = shape + "/zm";
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
    {
      zm::message copy(*source);
      copy.set(id, changed_value);
      expect(name + " copy", read(copy), copy_want);
      expect(name + " source", read(*source), source_want);
    }
    copy_loop(s, name, [=] {
      zm::message copy(*source);
      copy.set(id, changed_value);
      return copy.get(id, 0u);
    });
  });
}

// The same for shape/protobuf: CopyFrom into a fresh message, set changes
// the u32, get reads it back.
template <class Message, class Set, class Get>
void register_pb_copy(const std::string& shape, const Message* source, Set set, Get get,
                      uint64_t copy_want, uint64_t source_want) {
  const std::string name = shape + "/protobuf";
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
    {
      Message copy;
      copy.CopyFrom(*source);
      set(copy);
      expect(name + " copy", pb_read(copy), copy_want);
      expect(name + " source", pb_read(*source), source_want);
    }
    copy_loop(s, name, [=] {
      Message copy;
      copy.CopyFrom(*source);
      set(copy);
      return get(copy);
    });
  });
}

void register_copies() {
  // The expected checksums of the copy and of the source after one change.
  shapes::mixed_input mixed_changed_in = mixed_in();
  mixed_changed_in.u32[mixed_changed] = changed_value;
  const uint64_t mixed_copy_want = shapes::expected_sum(mixed_changed_in);
  const uint64_t mixed_source_want = shapes::expected_sum(mixed_in());
  shapes::scalars_input scalars_changed_in = scalars_in();
  scalars_changed_in.u[scalars_changed_in.changed] = changed_value;
  const uint64_t scalars_copy_want = shapes::expected_sum(scalars_changed_in);
  const uint64_t scalars_source_want = shapes::expected_sum(scalars_in());
  const zm::u32_id mixed_id(shapes::mixed_input::number(0, mixed_changed));
  const zm::u32_id scalars_id(shapes::scalars_input::u32_number(shapes::scalars_input::changed));

  const bytes mixed_flat = zm_flat([](zm::message& m) { shapes::build(m, mixed_in()); });
  const zm::message* zm_mixed = new zm::message(mixed_flat.data(), unsigned(mixed_flat.size()));
  zm::message* zm_scalars = new zm::message;
  shapes::build(*zm_scalars, scalars_in());
  auto* pb_mixed = new peers::Mixed;
  pb_mixed->ParseFromString(pb_flat<peers::Mixed>([](peers::Mixed& m) { pb_fill(m, mixed_in()); }));
  auto* pb_scalars = new peers::Scalars;
  pb_fill(*pb_scalars, scalars_in());

  register_zm_copy("copy_mixed", zm_mixed, mixed_id, shapes::read_mixed, mixed_copy_want,
                   mixed_source_want);
  register_pb_copy(
      "copy_mixed", pb_mixed, [](peers::Mixed& m) { m.set_u32_3(changed_value); },
      [](const peers::Mixed& m) { return m.u32_3(); }, mixed_copy_want, mixed_source_want);
  register_zm_copy("copy_scalars", zm_scalars, scalars_id, shapes::read_scalars, scalars_copy_want,
                   scalars_source_want);
  register_pb_copy(
      "copy_scalars", pb_scalars, [](peers::Scalars& m) { m.set_u_17(changed_value); },
      [](const peers::Scalars& m) { return m.u_17(); }, scalars_copy_want, scalars_source_want);
}

// ===========================================================================
// Raw values against memcpy of their encoded bytes. Flatten writes into a
// buffer of the message's flat_size, against memcpy of the same bytes into
// the same buffer from the same places: each raw value from its own block in
// the message, where the writer reads it, and the bytes around the values
// (signature, ids, lengths) from the encoding. How fast a 64 KiB copy runs
// depends on where its destination lies relative to its source within a page
// (about 1.35 times as long at 1 to 63 bytes past it, with glibc 2.36 here),
// so a yardstick that copied between two other blocks would measure the
// heap's layout as much as the writer; bench/raw_placement_bench.cpp shows
// the effect at several placements. Unflatten makes a message from the
// encoding, reads the value's checksum and destroys it, against malloc,
// memcpy and free of the encoding.

// One copy of the flatten yardstick: length bytes from source to the output
// at offset.
struct copy_piece {
  size_t offset;
  const unsigned char* source;
  size_t length;
};

// The copies that put flat into an output buffer with every raw value taken
// from its own block; values are in the order the encoding holds them.
std::vector<copy_piece> pieces_of(const bytes& flat, const std::vector<const vector<unsigned char>*>& values) {
  std::vector<copy_piece> pieces;
  size_t at = 0;
  for (const vector<unsigned char>* v : values) {
    const void* found = memmem(flat.data() + at, flat.size() - at, v->first, v->size());
    if (found == nullptr) fail("raw copies", "a raw value is not in the encoding");
    const size_t offset = size_t(static_cast<const unsigned char*>(found) - flat.data());
    if (offset > at) pieces.push_back(copy_piece{at, flat.data() + at, offset - at});
    pieces.push_back(copy_piece{offset, v->first, v->size()});
    at = offset + v->size();
  }
  if (at < flat.size()) pieces.push_back(copy_piece{at, flat.data() + at, flat.size() - at});
  return pieces;
}

void register_raw_copies(const std::string& shape, std::function<void(zm::message&)> fill,
                         uint64_t (*read)(const zm::message&),
                         std::vector<const vector<unsigned char>*> (*values)(const zm::message&),
                         uint64_t want) {
  zm::message* m = new zm::message;
  fill(*m);
  const bytes* flat = new bytes(zm_flat(fill));
  const unsigned int capacity = m->flat_size();
  std::vector<unsigned char>* out = new std::vector<unsigned char>(capacity);
  const std::vector<copy_piece> pieces = pieces_of(*flat, values(*m));

  const std::string flatten = shape + "_flatten";
  benchmark::RegisterBenchmark((flatten + "/zm").c_str(), [=](benchmark::State& s) {
    unsigned int length = capacity;
    const uint64_t allocations_before = allocations;
    for (auto _ : s) {
      length = capacity;
      m->flatten(out->data(), &length);
      benchmark::DoNotOptimize(out->data());
      benchmark::ClobberMemory();
    }
    count_allocations(s, allocations_before);
    if (length != flat->size() || memcmp(out->data(), flat->data(), length) != 0)
      fail(flatten + "/zm", "flatten into a buffer wrote other bytes");
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(flat->size()));
  });
  benchmark::RegisterBenchmark((flatten + "/memcpy").c_str(), [=](benchmark::State& s) {
    const uint64_t allocations_before = allocations;
    for (auto _ : s) {
      for (const copy_piece& p : pieces) memcpy(out->data() + p.offset, p.source, p.length);
      benchmark::DoNotOptimize(out->data());
      benchmark::ClobberMemory();
    }
    count_allocations(s, allocations_before);
    if (memcmp(out->data(), flat->data(), flat->size()) != 0) fail(flatten + "/memcpy", "the copy holds other bytes");
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(flat->size()));
  });

  const std::string unflatten = shape + "_unflatten";
  benchmark::RegisterBenchmark((unflatten + "/zm").c_str(), [=](benchmark::State& s) {
    uint64_t got = 0;
    const uint64_t allocations_before = allocations;
    for (auto _ : s) {
      zm::message back(flat->data(), unsigned(flat->size()));
      got = read(back);
      benchmark::DoNotOptimize(got);
    }
    count_allocations(s, allocations_before);
    expect(unflatten + "/zm", got, want);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(flat->size()));
  });
  benchmark::RegisterBenchmark((unflatten + "/memcpy").c_str(), [=](benchmark::State& s) {
    {
      unsigned char* copy = static_cast<unsigned char*>(malloc(flat->size()));
      if (copy == nullptr) fail(unflatten + "/memcpy", "out of memory");
      memcpy(copy, flat->data(), flat->size());
      const bool same = memcmp(copy, flat->data(), flat->size()) == 0;
      free(copy);
      if (!same) fail(unflatten + "/memcpy", "the copy holds other bytes");
    }
    const uint64_t allocations_before = allocations;
    for (auto _ : s) {
      unsigned char* copy = static_cast<unsigned char*>(malloc(flat->size()));
      memcpy(copy, flat->data(), flat->size());
      benchmark::DoNotOptimize(copy);
      benchmark::ClobberMemory();
      free(copy);
    }
    count_allocations(s, allocations_before);
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(flat->size()));
  });
}

}  // namespace

int main(int argc, char** argv) {
  register_shapes();
  register_lookups();
  register_copies();
  register_raw_copies(
      "raw_one", [](zm::message& m) { shapes::build_one(m, raw_in()); }, shapes::read_one,
      [](const zm::message& m) {
        return std::vector<const vector<unsigned char>*>{&m.value(zm::raw_id(shapes::raw_input::one_number))};
      },
      shapes::expected_sum_one(raw_in()));
  register_raw_copies(
      "raw_many", [](zm::message& m) { shapes::build_many(m, raw_in()); }, shapes::read_many,
      [](const zm::message& m) {
        std::vector<const vector<unsigned char>*> values;
        for (const vector<unsigned char>& v : m.value(zm::raw_array_id(shapes::raw_input::many_number)))
          values.push_back(&v);
        return values;
      },
      shapes::expected_sum_many(raw_in()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
