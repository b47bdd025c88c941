// The differential checks of the flat view and the flat builder (see
// view_checks.h).
#include "fuzz/view_checks.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/targets.h"
#include "message/flat_builder.h"
#include "message/flat_view.h"
#include "message/format.h"
#include "message/message.h"

namespace zm_fuzz {

namespace {

using zm::flat_span;
using zm::flat_view;

// The reader's modes, and one value that is none of them (read as normal).
const int view_modes[] = {zm::mode_normal, zm::mode_pass_through, zm::mode_bare, 7};

// Id words tried at most (in a nested message fewer), and nested levels
// compared.
const size_t max_candidates = 64;
// A nested value gets a whole comparison of its own, with every number tried under eleven kinds,
// so the work multiplies with each level. The lower cap keeps it in hand.
const size_t max_nested_candidates = 16;
// Elements of a message[] compared as nested messages.
const unsigned int nested_elements = 4;
// The outermost message is compared at depth 0 and nested ones at depths 1 and 2. A message nested
// deeper is not opened, but its bytes are still compared as a value of its parent.
const int max_depth = 2;

// The sizes are compared first, so memcmp never reads past the shorter value. An empty value
// matches whatever its pointer is, null included, because memcmp is not called for it.
bool same(const flat_span& s, const void* data, unsigned int size) {
  return s.size == size && (size == 0 || memcmp(s.data, data, size) == 0);
}
bool same(const flat_span& s, const string& v) { return same(s, v.first, v.size()); }
bool same(const flat_span& s, const vector<unsigned char>& v) { return same(s, v.first, v.size()); }

// The ids of the message's fields, from its own encoding.
std::vector<unsigned int> message_ids(const zm::message& m) {
  vector<unsigned char> flat;
  m.flatten(flat);
  std::vector<size_t> at;
  record_offsets(flat, at);
  std::vector<unsigned int> ids;
  // An id word in the encoding carries the short flag when its record is in the short form.
  // Clearing it leaves the number and the kind bits, which is the form message_has and field_id
  // work with.
  for (size_t o : at) ids.push_back(zm::flat::get32(flat.first + o) & ~zm::flat::short_flag);
  return ids;
}

// Declared ahead because compare, compare_number and compare_nested call one another in a circle.
// The depth passed along ends the recursion.
const char* compare(const flat_view& v, const zm::message& m, int depth);

// A nested message (a message value or element): its view against the
// message read from the same bytes.
const char* compare_nested(const flat_view& nested, const vector<unsigned char>& bytes, int depth) {
  // Null means that no difference was found, so the limit counts as agreement. Both callers have
  // already compared the bytes of the nested value before they come here.
  if (depth >= max_depth) return nullptr;
  const zm::message inner(bytes);
  return compare(nested, inner, depth + 1);
}

// Every answer about the field number `n` under each kind.
const char* compare_number(const flat_view& v, const zm::message& m, unsigned int n, int depth) {
  {
    const zm::bool_id id(n);
    if (v.has(id) != m.has(id)) return "bool has";
    // Two different fallbacks tell a stored value from an absent one. With false alone, a view
    // that lost a field holding false would still give the right answer; with true as well, the
    // loss shows.
    if (v.get(id, false) != m.get(id, false) || v.get(id, true) != m.get(id, true)) return "bool get";
    const bool* a = v.find(id);
    const bool* b = m.find(id);
    if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) return "bool find";
  }
  {
    const zm::u32_id id(n);
    if (v.has(id) != m.has(id)) return "u32 has";
    if (v.get(id, 0u) != m.get(id, 0u) || v.get(id, 0xFFFFFFFFu) != m.get(id, 0xFFFFFFFFu)) return "u32 get";
    const unsigned int* a = v.find(id);
    const unsigned int* b = m.find(id);
    if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) return "u32 find";
  }
  {
    const zm::u64_id id(n);
    if (v.has(id) != m.has(id)) return "u64 has";
    if (v.get(id, 0ull) != m.get(id, 0ull) || v.get(id, ~0ull) != m.get(id, ~0ull)) return "u64 get";
    unsigned long long x = 0;
    if (v.find(id, x) != m.has(id) || (m.has(id) && x != m.value(id))) return "u64 find";
    // The message is asked for its value only when it has the field, while the view is asked
    // either way and must answer 0 for an absent one. The string, raw and message checks below
    // follow the same pattern with an empty value.
    if (v.value(id) != (m.has(id) ? m.value(id) : 0)) return "u64 value";
  }
  {
    const zm::string_id id(n);
    if (v.has(id) != m.has(id)) return "string has";
    const unsigned char fallback_bytes[] = {'f'};
    const flat_span fallback = {fallback_bytes, 1};
    const flat_span got = v.get(id, fallback);
    // For an absent field the view must hand back the caller's own span. The pointer is compared,
    // not the byte behind it, so a copy of the fallback would fail.
    if (m.has(id) ? !same(got, m.value(id)) : (got.data != fallback.data || got.size != 1)) return "string get";
    flat_span s = {nullptr, 0};
    if (v.find(id, s) != m.has(id) || (m.has(id) && !same(s, m.value(id)))) return "string find";
    if (!same(v.value(id), m.has(id) ? m.value(id) : string())) return "string value";
  }
  {
    const zm::raw_id id(n);
    if (v.has(id) != m.has(id)) return "raw has";
    flat_span s = {nullptr, 0};
    if (v.find(id, s) != m.has(id) || (m.has(id) && !same(s, m.value(id)))) return "raw find";
    if (!same(v.value(id), m.has(id) ? m.value(id) : vector<unsigned char>())) return "raw value";
  }
  {
    const zm::message_id id(n);
    if (v.has(id) != m.has(id)) return "message has";
    flat_span s = {nullptr, 0};
    if (v.find(id, s) != m.has(id) || (m.has(id) && !same(s, m.value(id)))) return "message find";
    if (m.has(id)) {
      if (!same(v.value(id), m.value(id))) return "message value";
      const flat_view nested = v.view(id);
      if (const char* f = compare_nested(nested, m.value(id), depth)) return f;
    } else if (v.value(id).size != 0 || v.view(id).field_count() != 0) {
      return "message value of an absent field";
    }
  }
  {
    const zm::bool_array_id id(n);
    if (v.has(id) != m.has(id)) return "bool[] has";
    if (v.count(id) != m.count(id)) return "bool[] count";
    for (unsigned int i = 0; i < m.count(id); ++i)
      if (v.at(id, i) != m.value(id).first[i]) return "bool[] element";
    // The index equal to the count is the first one past the end. For an absent field the count is
    // 0, so this also asks for element 0 of a field that is not there.
    if (v.at(id, m.count(id))) return "bool[] element past the end";
    const zm::flat_bools e = v.elements(id);
    if (e.size() != m.count(id)) return "bool[] elements size";
    for (unsigned int i = 0; i < m.count(id); ++i)
      if (e.at(i) != m.value(id).first[i]) return "bool[] elements element";
    if (e.at(m.count(id))) return "bool[] elements past the end";
  }
  {
    const zm::u32_array_id id(n);
    if (v.has(id) != m.has(id)) return "u32[] has";
    if (v.count(id) != m.count(id)) return "u32[] count";
    for (unsigned int i = 0; i < m.count(id); ++i)
      if (v.at(id, i) != m.value(id).first[i]) return "u32[] element";
    if (v.at(id, m.count(id)) != 0) return "u32[] element past the end";
    // The elements object is a second way to the same array, so its size, its elements and its
    // answer past the end are compared again. Here the elements go through operator[] and the one
    // past the end through at().
    const zm::flat_u32s e = v.elements(id);
    if (e.size() != m.count(id)) return "u32[] elements size";
    for (unsigned int i = 0; i < m.count(id); ++i)
      if (e[i] != m.value(id).first[i]) return "u32[] elements element";
    if (e.at(m.count(id)) != 0) return "u32[] elements past the end";
  }
  {
    const zm::string_array_id id(n);
    if (v.has(id) != m.has(id)) return "string[] has";
    if (v.count(id) != m.count(id)) return "string[] count";
    const unsigned int count = m.count(id);
    for (unsigned int i = 0; i < count; ++i)
      if (!same(v.at(id, i), m.value(id).first[i])) return "string[] element";
    // Backwards too: the remembered position must not lead astray.
    for (unsigned int i = count; i-- > 0;)
      if (!same(v.at(id, i), m.value(id).first[i])) return "string[] element, backwards";
    if (v.at(id, count).size != 0) return "string[] element past the end";
  }
  {
    const zm::raw_array_id id(n);
    if (v.has(id) != m.has(id)) return "raw[] has";
    if (v.count(id) != m.count(id)) return "raw[] count";
    const unsigned int count = m.count(id);
    // Even indexes first, then odd ones: with five elements the order is 0, 2, 4, 1, 3. That
    // covers steps that skip an element and one jump back to near the start, which a plain forward
    // walk would not.
    for (unsigned int i = 0; i < count; i += 2)
      if (!same(v.at(id, i), m.value(id).first[i])) return "raw[] element";
    for (unsigned int i = 1; i < count; i += 2)
      if (!same(v.at(id, i), m.value(id).first[i])) return "raw[] element, second pass";
  }
  {
    const zm::message_array_id id(n);
    if (v.has(id) != m.has(id)) return "message[] has";
    if (v.count(id) != m.count(id)) return "message[] count";
    for (unsigned int i = 0; i < m.count(id); ++i) {
      if (!same(v.at(id, i), m.value(id).first[i])) return "message[] element";
      // Elements from the fifth on are not opened as nested messages. The loop goes on instead of
      // stopping, so that their bytes are still compared.
      if (i >= nested_elements) continue;
      const flat_view nested = v.view(id, i);
      if (const char* f = compare_nested(nested, m.value(id).first[i], depth)) return f;
    }
  }
  return nullptr;
}

// Whether the message has the field of this full id.
bool message_has(const zm::message& m, unsigned int id) {
  // The kind bits of the id choose the typed id to ask with. An id of an unknown kind counts as
  // absent, so compare reports a view that lists one.
  switch (id & zm::kind_mask) {
    case zm::bool_tag: return m.has(zm::bool_id(id));
    case zm::u32_tag: return m.has(zm::u32_id(id));
    case zm::u64_tag: return m.has(zm::u64_id(id));
    case zm::string_tag: return m.has(zm::string_id(id));
    case zm::message_tag: return m.has(zm::message_id(id));
    case zm::raw_tag: return m.has(zm::raw_id(id));
    case zm::bool_array_tag: return m.has(zm::bool_array_id(id));
    case zm::u32_array_tag: return m.has(zm::u32_array_id(id));
    case zm::string_array_tag: return m.has(zm::string_array_id(id));
    case zm::message_array_tag: return m.has(zm::message_array_id(id));
    case zm::raw_array_tag: return m.has(zm::raw_array_id(id));
    default: return false;
  }
}

// Compares in three steps and returns at the first difference: the list of fields, then single
// numbers under every kind, then the whole message rebuilt from the view. The texts name the
// failed question, not the field.
const char* compare(const flat_view& v, const zm::message& m, int depth) {
  // The field list: each of the message's fields once.
  const std::vector<unsigned int> ids = message_ids(m);
  if (v.field_count() != ids.size()) return "field count";
  std::set<unsigned int> listed;
  // The counts are already equal, so it is enough that the view's ids are all different and that
  // the message has each of them. Together this means that the view lists exactly the message's
  // fields, in whatever order.
  for (unsigned int k = 0; k < v.field_count(); ++k) {
    const unsigned int id = v.field_id(k);
    if (!listed.insert(id).second) return "a field listed twice";
    if (!message_has(m, id)) return "a field listed that the message lacks";
  }
  if (v.field_id(v.field_count()) != zm::no_id) return "a field past the end of the list";

  // Numbers to ask about: the fields, every word of the input (with and
  // without the short flag) and a few of no input.
  std::set<unsigned int> numbers;
  for (unsigned int id : ids) numbers.insert(id & ~zm::kind_mask);
  const unsigned char* data = v.data();
  const unsigned int length = v.length();
  const size_t most = depth == 0 ? max_candidates : max_nested_candidates;
  // Words are taken at every byte offset, since records need not be aligned: six bytes give words
  // at offsets 0, 1 and 2. The cap only stops this loop. The message's own fields are all asked
  // about even when they exceed it, and the fixed numbers below come on top.
  for (unsigned int o = 0; o + 4 <= length && numbers.size() < most; ++o) {
    const unsigned int word = zm::flat::get32(data + o);
    numbers.insert(word & ~zm::kind_mask);
    numbers.insert(word & ~zm::kind_mask & ~zm::flat::short_flag);
  }
  for (unsigned int n : {0u, 1u, 2u, 5u, 0xFF0002u, 0xFF0007u, 0x02000001u, 0x04FFFFFFu, 0x07FFFFFFu})
    numbers.insert(n);
  for (unsigned int n : numbers)
    if (const char* f = compare_number(v, m, n, depth)) return f;

  if (!(v.to_message() == m)) return "to_message differs";
  return nullptr;
}

}  // namespace

// Decodes the same bytes once into a message and once as a view, and requires equal answers. The
// first block uses the constructors without a mode; the loop after it passes each mode to both
// sides.
const char* check_view(const unsigned char* data, size_t size) {
  const unsigned int length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(size);
  {
    const zm::message m(data, length);
    const flat_view v(data, length);
    if (const char* f = compare(v, m, 0)) return f;
    // The expected answer is worked out from the input itself: it starts a message but does not
    // begin with the signature. The length test has to come first, because get16 reads two bytes.
    if (v.built_message() != (length >= 2 && zm::flat::starts_message(data, length) &&
                              zm::flat::get16(data) != zm::flat::signature))
      return "built_message differs from the input's form";
    // Read again in the same view, after other bytes.
    flat_view again;
    const unsigned char other[] = {0x4D, 0x32, 0x05, 0x00, 0x00, 0x01};
    again.reset(other, sizeof other);
    // The second reset must leave nothing behind from the first input. A field list or position
    // kept from it would show as a difference in the comparison that follows.
    again.reset(data, length);
    if (const char* f = compare(again, m, 0)) return f;
  }
  // The message and the view get the same mode, so the value 7 checks that both treat an unknown
  // mode alike.
  for (int mode : view_modes) {
    zm::message m;
    m.unflatten(data, length, mode);
    const flat_view v(data, length, mode);
    if (const char* f = compare(v, m, 0)) return f;
  }
  return nullptr;
}

namespace {

// Values for the builder's adds, drawn from the input.
struct draws {
  // Every draw consumes input, so adding, removing or reordering draws changes what an existing
  // seed or finding does from that point on.
  byte_reader& r;
  unsigned char pool[600];

  explicit draws(byte_reader& reader) : r(reader) {
    // The factor 7 is odd, so 256 neighbouring entries hold every byte value once. Zero bytes
    // therefore occur, at indexes 219 and 475, and drawn strings can contain one.
    for (unsigned int i = 0; i < sizeof pool; ++i) pool[i] = static_cast<unsigned char>(i * 7 + 3);
  }

  // A field number from a handful, so that fields repeat, with bits 25
  // and 26 at times (bit 24 is the record flag: set calls with it store an
  // id that no record can give back, as flatten does not write it).
  unsigned int number() {
    // The low part gives 1 to 5 and the high bits of the same byte add the rest. For example, 0x27
    // is 39, which gives 5 and then 0xFF0005, while 0xC1 is 193, which gives 4 and then
    // 0x06000004.
    const unsigned int b = r.byte();
    unsigned int n = b % 5 + 1;
    if (b & 0x20) n |= 0xFF0000u;
    if (b & 0x40) n |= 0x02000000u;
    if ((b & 0xC0) == 0xC0) n |= 0x04000000u;
    return n;
  }
  unsigned int u32() {
    static const unsigned int edges[] = {0, 1, 254, 255, 256, 65535, 65536, 0xFFFFFFFFu};
    const unsigned int b = r.byte();
    // Small draws give multiples of 3 from 0 to 381, on both sides of 255. Draws from 128 to 199
    // pick one of the edge values, and those from 200 up take four more bytes for an arbitrary
    // value.
    if (b < 128) return b * 3;
    if (b < 200) return edges[b % 8];
    return r.byte() | r.byte() << 8 | r.byte() << 16 | unsigned(r.byte()) << 24;
  }
  unsigned long long u64() { return 1ull * u32() << 32 | u32(); }
  // A length around the short form's edge at times.
  unsigned int length() {
    // The result is 0 to 15 or 250 to 265. The longest is well below the pool's 600 bytes, so
    // bytes() always has room for an offset.
    const unsigned int b = r.byte();
    if (b & 0x80) return 250 + (b & 15);
    return b & 15;
  }
  // Bytes of that length from the pool, at an offset from the input.
  const unsigned char* bytes(unsigned int n) { return pool + (r.byte() % (sizeof pool - n + 1)); }
  // Gives 0 to 4, so empty arrays occur too. The local arrays of eight elements in check_builder
  // rely on this limit.
  unsigned int count() { return r.byte() % 5; }
};

// One message being built: the set calls' message, and for a nested one
// the bytes its adds give when written by a builder of its own.
struct frame {
  zm::message m;
  unsigned int id = 0;  // the message field it goes into
  // The builder in own writes into this vector, so a frame must not move while it is in use. The
  // stack holds pointers to frames on the heap, and growing it leaves them in place.
  vector<unsigned char> bytes;
  std::unique_ptr<zm::flat_builder> own;
};

// The builders that take every add: into a vector, and into a buffer.
struct targets {
  zm::flat_builder* into_vector;
  zm::flat_builder* into_buffer;
  frame* nested;  // the innermost nested message, or null

  template <class F>
  void each(F f) {
    // The function runs two or three times for one operation, so it must not draw from the input
    // itself. Values and the choice of overload are drawn beforehand; otherwise the builders would
    // get different ones.
    f(*into_vector);
    f(*into_buffer);
    if (nested) f(*nested->own);
  }
};

// The innermost nested message is done: its bytes go into its parent, cut
// to 65535 as a value that long is written. False when they do not read
// back as the message of the same set calls.
bool close(std::vector<std::unique_ptr<frame>>& stack) {
  // The frame is moved out before the pop so that it outlives its place on the stack. The caller
  // must make sure that a parent remains below it.
  std::unique_ptr<frame> done = std::move(stack.back());
  stack.pop_back();
  if (!(zm::message(done->bytes) == done->m)) return false;
  frame& parent = *stack.back();
  vector<unsigned char> value = done->bytes;
  if (value.size() > zm::flat::long_max) value.resize(zm::flat::long_max);
  parent.m.set(zm::message_id(done->id), value);
  // Only a nested parent has a builder of its own; the outermost frame has none. That builder gets
  // the uncut bytes, so its add has to cut them as was done for the set call, or the parent's own
  // comparison will fail.
  if (stack.size() > 1) parent.own->add(zm::message_id(done->id), done->bytes);
  return true;
}

}  // namespace

// Works in two phases. First the input drives random adds into a vector and a buffer, with the
// same fields set in a message as the reference. Then the fields of that message are added again
// in flatten's order, and the bytes must equal flatten's.
const char* check_builder(const unsigned char* data, size_t size) {
  byte_reader r = {data, size, 0};
  draws d(r);
  // The buffer's room comes from the input: mostly too small somewhere.
  const unsigned int room = (r.byte() << 8 | r.byte()) % 1500;
  // One byte more than the room, so that there is a buffer to point to even when the room is 0.
  std::vector<unsigned char> buffer(room + 1);
  vector<unsigned char> out;
  out.push_back(0xEE);  // replaced
  zm::flat_builder w(out);
  zm::flat_builder b(buffer.data(), room);
  if (out.size() != 2 || out.first[0] != 0x4D || out.first[1] != 0x32) return "no signature";

  std::vector<std::unique_ptr<frame>> stack;
  stack.emplace_back(new frame);
  // Offsets of the vector form's bytes between top-level records.
  std::set<unsigned int> boundaries = {2};
  if (room < 2) boundaries.insert(0);  // not even the signature fits
  // With less than two bytes of room the constructor may already refuse, so the record of refusals
  // starts from the builder's state and not from false.
  bool buffer_refused = !b.ok();

  for (int op = 0; op < 120 && !r.done(); ++op) {
    frame& top = *stack.back();
    targets t = {&w, &b, stack.size() > 1 ? &top : nullptr};
    const bool buffer_was_ok = b.ok();
    const unsigned int before = b.size();
    // Values 0 to 12 add a field, 13 opens a nested message, and 14 to 16 close one. Only the
    // first fourteen draw a field number.
    const unsigned int kind = r.byte() % 17;
    const unsigned int n = kind < 14 ? d.number() : 0;
    switch (kind) {
      case 0: {
        const bool v = r.byte() & 1;
        top.m.set(zm::bool_id(n), v);
        t.each([&](zm::flat_builder& x) { x.add(zm::bool_id(n), v); });
        break;
      }
      case 1: {
        const unsigned int v = d.u32();
        top.m.set(zm::u32_id(n), v);
        t.each([&](zm::flat_builder& x) { x.add(zm::u32_id(n), v); });
        break;
      }
      case 2: {
        const unsigned long long v = d.u64();
        top.m.set(zm::u64_id(n), v);
        t.each([&](zm::flat_builder& x) { x.add(zm::u64_id(n), v); });
        break;
      }
      case 3: {
        const unsigned int len = d.length();
        const char* p = reinterpret_cast<const char*>(d.bytes(len));
        top.m.set(zm::string_id(n), string(p, len));
        t.each([&](zm::flat_builder& x) { x.add(zm::string_id(n), p, len); });
        break;
      }
      case 4: {
        // Six bytes are asked for whatever the length, so any length from 0 to 6 stays inside the
        // pool. A slice may cover a zero byte, and then c_str() would end the text early, hence
        // the choice of overload below.
        const string s(reinterpret_cast<const char*>(d.bytes(6)), r.byte() % 7);
        top.m.set(zm::string_id(n), s);
        // A zero-terminated text of the same characters, when it holds none.
        const bool plain = memchr(s.first, 0, s.size()) == nullptr;
        t.each([&](zm::flat_builder& x) {
          if (plain)
            x.add(zm::string_id(n), s.c_str());
          else
            x.add(zm::string_id(n), s);
        });
        break;
      }
      case 5:
      case 6: {
        const unsigned int len = d.length();
        const unsigned char* p = d.bytes(len);
        const vector<unsigned char> v(p, p + len);
        const bool as_vector = r.byte() & 1;
        if (kind == 5) {
          top.m.set(zm::raw_id(n), v);
          t.each([&](zm::flat_builder& x) {
            if (as_vector)
              x.add(zm::raw_id(n), v);
            else
              x.add(zm::raw_id(n), p, len);
          });
        } else {
          top.m.set(zm::message_id(n), v);
          t.each([&](zm::flat_builder& x) {
            if (as_vector)
              x.add(zm::message_id(n), v);
            else
              x.add(zm::message_id(n), p, len);
          });
        }
        break;
      }
      case 7: {
        const unsigned int count = d.count();
        bool v[8];
        vector<bool> elements;
        for (unsigned int i = 0; i < count; ++i) elements.push_back(v[i] = (r.byte() & 1) != 0);
        top.m.set(zm::bool_array_id(n), elements);
        t.each([&](zm::flat_builder& x) { x.add(zm::bool_array_id(n), v, count); });
        break;
      }
      case 8: {
        const unsigned int count = d.count();
        unsigned int v[8];
        vector<unsigned int> elements;
        for (unsigned int i = 0; i < count; ++i) elements.push_back(v[i] = d.u32());
        top.m.set(zm::u32_array_id(n), elements);
        t.each([&](zm::flat_builder& x) { x.add(zm::u32_array_id(n), v, count); });
        break;
      }
      case 9:
      case 10:
      case 11: {
        const unsigned int count = d.count();
        flat_span v[8];
        vector<string> texts;
        vector<vector<unsigned char>> blocks;
        vector<message_bytes> messages;
        for (unsigned int i = 0; i < count; ++i) {
          const unsigned int len = d.length();
          v[i].data = d.bytes(len);
          v[i].size = len;
          texts.push_back(string(v[i].text(), len));
          blocks.push_back(vector<unsigned char>(v[i].data, v[i].data + len));
          messages.push_back(message_bytes(v[i].data, v[i].data + len));
        }
        // The spans point into the pool, and the three lists hold copies of the same bytes in the
        // library's types. Either overload must give the same records, and the set call is the
        // reference for both.
        const bool own_types = r.byte() & 1;
        if (kind == 9) {
          top.m.set(zm::string_array_id(n), texts);
          t.each([&](zm::flat_builder& x) {
            if (own_types)
              x.add(zm::string_array_id(n), texts.first, count);
            else
              x.add(zm::string_array_id(n), v, count);
          });
        } else if (kind == 10) {
          top.m.set(zm::raw_array_id(n), blocks);
          t.each([&](zm::flat_builder& x) {
            if (own_types)
              x.add(zm::raw_array_id(n), blocks.first, count);
            else
              x.add(zm::raw_array_id(n), v, count);
          });
        } else {
          top.m.set(zm::message_array_id(n), messages);
          t.each([&](zm::flat_builder& x) {
            if (own_types)
              x.add(zm::message_array_id(n), messages.first, count);
            else
              x.add(zm::message_array_id(n), v, count);
          });
        }
        break;
      }
      case 12: {
        // A nested message made by a builder of its own, added whole.
        vector<unsigned char> bytes;
        zm::flat_builder inner(bytes);
        inner.add(zm::u32_id(1), d.u32());
        inner.add(zm::string_id(2), "in", 2);
        // The vector already holds a complete encoding after each add, with no closing call, so it
        // can be stored here while the inner builder still exists.
        top.m.set(zm::message_id(n), bytes);
        t.each([&](zm::flat_builder& x) { x.add(zm::message_id(n), inner); });
        break;
      }
      case 13: {
        // At most three nested messages are open above the outermost one. The field number was
        // already drawn and is dropped.
        if (stack.size() > 3) break;
        // A nested message built in place from here to its end_message.
        // Only the two builders under test: a nested message's own builder
        // gets the finished bytes at end_message.
        w.begin_message(zm::message_id(n));
        b.begin_message(zm::message_id(n));
        frame* f = new frame;
        f->id = n;
        f->own.reset(new zm::flat_builder(f->bytes));
        stack.emplace_back(f);
        break;
      }
      default: {
        if (stack.size() == 1) break;
        w.end_message();
        b.end_message();
        if (!close(stack)) return "a nested message reads back different";
        break;
      }
    }
    if (!w.ok()) return "the vector form refused an add";
    // Sizes are recorded only while no message is open. A position inside an open message is no
    // boundary, as a buffer cut there would end in an unfinished value.
    if (stack.size() == 1) boundaries.insert(w.size());
    if (buffer_was_ok && !b.ok()) {
      buffer_refused = true;
      // The size may fall on a refusal but not grow. If a top-level message was begun at 40 and an
      // add is refused at 60, the final check accepts a return to 40 but not a stop at 60. Later
      // calls must then leave the size alone.
      if (b.size() > before) return "a refused add wrote into the buffer";
    } else if (!buffer_was_ok && b.size() != before) {
      return "a refused builder went on writing";
    }
    // The address is compared as well as the size, so data() has to follow the vector when it
    // moves to a larger block.
    if (out.size() != w.size() || out.first != w.data()) return "the vector is not the bytes written";
  }
  // The input can end with messages still open. They are closed from the innermost outwards until
  // only the outermost frame is left, which is the message the rest compares with.
  while (stack.size() > 1) {
    w.end_message();
    b.end_message();
    if (!close(stack)) return "a nested message reads back different";
  }
  boundaries.insert(w.size());
  const zm::message& built = stack.back()->m;

  // Field numbers repeat, so the bytes can hold several records for one id while the message keeps
  // only the last value set. Reading must let the last record win.
  if (!(zm::message(out) == built)) return "the builder's bytes read back different";
  if (b.ok() == buffer_refused) return "ok() does not tell a refusal";
  if (b.ok() && (b.size() != w.size() || memcmp(b.data(), w.data(), w.size()) != 0))
    return "the buffer form wrote other bytes";
  if (!b.ok()) {
    // A buffer that refused must stop between two top-level records, and what it kept must be a
    // prefix of the vector's bytes.
    if (boundaries.count(b.size()) == 0) return "a refusal left a record cut";
    if (memcmp(b.data(), w.data(), b.size()) != 0) return "the buffer form wrote other bytes before the refusal";
  }
  if (b.depth() != 0 || w.depth() != 0) return "messages left open";

  // The same fields added in flatten's order: flatten's bytes.
  vector<unsigned char> flat;
  built.flatten(flat);
  std::vector<size_t> at;
  if (!record_offsets(flat, at)) return "flatten's records do not end at its end";
  vector<unsigned char> again;
  zm::flat_builder f(again);
  std::vector<unsigned char> exact(flat.size() + 1);
  zm::flat_builder fb(exact.data(), flat.size());
  std::vector<unsigned char> short_by_one(flat.size());
  zm::flat_builder fs(short_by_one.data(), flat.size() - 1);
  for (size_t o : at) {
    // The id keeps its kind bits, and the switch uses them to choose the overload. Each field
    // occurs once in flatten's output, so this loop adds no duplicates.
    const unsigned int id = zm::flat::get32(flat.first + o) & ~zm::flat::short_flag;
    for (zm::flat_builder* x : {&f, &fb, &fs}) {
      switch (id & zm::kind_mask) {
        case zm::bool_tag: x->add(zm::bool_id(id), built.get(zm::bool_id(id), false)); break;
        case zm::u32_tag: x->add(zm::u32_id(id), built.get(zm::u32_id(id), 0u)); break;
        case zm::u64_tag: x->add(zm::u64_id(id), built.value(zm::u64_id(id))); break;
        case zm::string_tag: x->add(zm::string_id(id), built.value(zm::string_id(id))); break;
        case zm::message_tag: x->add(zm::message_id(id), built.value(zm::message_id(id))); break;
        case zm::raw_tag: x->add(zm::raw_id(id), built.value(zm::raw_id(id))); break;
        case zm::bool_array_tag: {
          const vector<bool>& v = built.value(zm::bool_array_id(id));
          x->add(zm::bool_array_id(id), v.first, v.size());
          break;
        }
        case zm::u32_array_tag: {
          const vector<unsigned int>& v = built.value(zm::u32_array_id(id));
          x->add(zm::u32_array_id(id), v.first, v.size());
          break;
        }
        case zm::string_array_tag: {
          const vector<string>& v = built.value(zm::string_array_id(id));
          x->add(zm::string_array_id(id), v.first, v.size());
          break;
        }
        case zm::message_array_tag: {
          const vector<message_bytes>& v = built.value(zm::message_array_id(id));
          x->add(zm::message_array_id(id), v.first, v.size());
          break;
        }
        case zm::raw_array_tag: {
          const vector<vector<unsigned char>>& v = built.value(zm::raw_array_id(id));
          x->add(zm::raw_array_id(id), v.first, v.size());
          break;
        }
        default: return "flatten wrote a record of no kind";
      }
    }
  }
  if (again.size() != flat.size() || memcmp(again.first, flat.first, flat.size()) != 0)
    return "in flatten's order the builder wrote other bytes than flatten";
  if (!fb.ok() || fb.size() != flat.size() || memcmp(exact.data(), flat.first, flat.size()) != 0)
    return "into a buffer of the exact size the builder wrote other bytes than flatten";
  // The last record, or the signature when there are no fields, does not fit in one byte less.
  // Only the refusal is checked here; the first phase compares what a refused buffer keeps.
  if (fs.ok()) return "a buffer one byte short was not refused";
  return nullptr;
}

}  // namespace zm_fuzz
