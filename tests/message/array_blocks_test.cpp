// The block each array is left with by a decode is that of the entry-by-entry
// decode: the array emptied (flat form) or kept (older counted form), then
// every whole element appended one at a time, so that an array no element
// reached has no block, and one reached by k elements holds room for
// max(k, 8) or for what its block held before. A count that claims more
// elements than follow proves nothing. The reference decoder below does just
// that through the message API, and each input's arrays must match it block
// for block, with the same elements and list order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "tests/message/hostile_shapes.h"
#include "tests/message/message_test_support.h"

namespace {

using hostile_shapes::bytes;
using zm::flat::get16;
using zm::flat::get32;

// The flat records after the signature, decoded record by record through
// set and ref, each array element by push_back. No pass-through, no end step.
void reference_records(zm::message& m, const bytes& in) {
  size_t pos = 2;
  auto left = [&] { return in.size() - pos; };
  while (left() >= 4) {
    const unsigned int word = get32(&in[pos]);
    pos += 4;
    const unsigned int fid = word & ~zm::flat::short_flag;
    const bool is_short = (word & zm::flat::short_flag) != 0;
    const unsigned int kind = word & zm::kind_mask;
    if (kind == zm::bool_tag) {
      m.set(zm::bool_id(fid), is_short);
    } else if (kind == zm::u32_tag) {
      const size_t n = is_short ? 1 : 4;
      if (left() < n) return;
      m.set(zm::u32_id(fid), is_short ? in[pos] : get32(&in[pos]));
      pos += n;
    } else if (kind == zm::u64_tag) {
      if (left() < 8) return;
      m.set(zm::u64_id(fid), get32(&in[pos]) | static_cast<unsigned long long>(get32(&in[pos + 4])) << 32);
      pos += 8;
    } else if (kind == zm::string_tag || kind == zm::message_tag || kind == zm::raw_tag) {
      const size_t field = is_short ? 1 : 2;
      if (kind == zm::string_tag) m.ref(zm::string_id(fid));
      if (kind == zm::message_tag) m.ref(zm::message_id(fid));
      if (kind == zm::raw_tag) m.ref(zm::raw_id(fid));
      if (left() < field) return;
      const size_t n = is_short ? in[pos] : get16(&in[pos]);
      pos += field;
      if (left() < n) continue;
      const unsigned char* p = &in[pos];
      if (kind == zm::string_tag) m.ref(zm::string_id(fid)).assign(reinterpret_cast<const char*>(p), n);
      if (kind == zm::message_tag) m.ref(zm::message_id(fid)).assign(p, p + n);
      if (kind == zm::raw_tag) m.ref(zm::raw_id(fid)).assign(p, p + n);
      pos += n;
    } else if (kind == zm::bool_array_tag || kind == zm::u32_array_tag) {
      const unsigned int number = fid;
      vector<bool>* bools = kind == zm::bool_array_tag ? &m.ref(zm::bool_array_id(number)) : nullptr;
      vector<unsigned int>* u32s = bools ? nullptr : &m.ref(zm::u32_array_id(number));
      if (left() < 2) return;
      const size_t count = get16(&in[pos]);
      pos += 2;
      const size_t each = bools ? 1 : 4;
      if (bools) bools->clear(); else u32s->clear();
      if (count * each > left()) continue;
      for (size_t i = 0; i < count; ++i) {
        if (bools) bools->push_back(in[pos + i] != 0);
        else u32s->push_back(get32(&in[pos + 4 * i]));
      }
      pos += count * each;
    } else if (kind == zm::string_array_tag || kind == zm::message_array_tag || kind == zm::raw_array_tag) {
      const unsigned int number = fid;
      vector<string>* strings = kind == zm::string_array_tag ? &m.ref(zm::string_array_id(number)) : nullptr;
      vector<message_bytes>* messages = kind == zm::message_array_tag ? &m.ref(zm::message_array_id(number)) : nullptr;
      vector<vector<unsigned char> >* raws = kind == zm::raw_array_tag ? &m.ref(zm::raw_array_id(number)) : nullptr;
      if (left() < 2) return;
      const size_t count = get16(&in[pos]);
      pos += 2;
      if (strings) strings->clear();
      if (messages) messages->clear();
      if (raws) raws->clear();
      for (size_t i = 0; i < count; ++i) {
        if (left() < 2) break;
        const size_t n = get16(&in[pos]);
        pos += 2;
        if (left() < n) break;
        const unsigned char* p = &in[pos];
        if (strings) strings->push_back(string(reinterpret_cast<const char*>(p), n));
        if (messages) messages->push_back(message_bytes(p, p + n));
        if (raws) raws->push_back(vector<unsigned char>(p, p + n));
        pos += n;
      }
    }
  }
}

// The older counted form's string, raw and message entries (the only kinds
// the shapes use), single values by set, arrays appended to by push_back.
void reference_legacy(zm::message& m, const bytes& in) {
  const unsigned int entries = get16(&in[0]);
  size_t pos = 2;
  auto left = [&] { return in.size() - pos; };
  for (unsigned int e = 0; e < entries; ++e) {
    if (left() < 9) return;
    const unsigned int kind = in[pos];
    const unsigned int word = get32(&in[pos + 1]);
    const unsigned int count = get16(&in[pos + 5]);
    pos += 9;
    ASSERT_TRUE(kind >= 3 && kind <= 5 && (word >> 24) == 0) << "the reference reads group 0 strings and bytes";
    const unsigned int number = word & 0xFFFF;
    vector<string>* strings = nullptr;
    vector<vector<unsigned char> >* raws = nullptr;
    vector<message_bytes>* messages = nullptr;
    if (count != 1) {
      if (kind == 3) strings = &m.ref(zm::string_array_id(number));
      if (kind == 4) raws = &m.ref(zm::raw_array_id(number));
      if (kind == 5) messages = &m.ref(zm::message_array_id(number));
    }
    for (unsigned int i = 0; i < (count == 1 ? 1u : count); ++i) {
      if (left() < 2) return;
      const size_t n = get16(&in[pos]);
      if (left() - 2 < n) return;
      const unsigned char* p = &in[pos + 2];
      pos += 2 + n;
      if (count == 1) {
        if (kind == 3) m.set(zm::string_id(number), string(reinterpret_cast<const char*>(p), n ? n - 1 : 0));
        if (kind == 4) m.set(zm::raw_id(number), vector<unsigned char>(p, p + n));
        if (kind == 5) m.set(zm::message_id(number), vector<unsigned char>(p, p + n));
      } else {
        if (strings) strings->push_back(string(reinterpret_cast<const char*>(p), n));
        if (raws) raws->push_back(vector<unsigned char>(p, p + n));
        if (messages) messages->push_back(message_bytes(p, p + n));
      }
    }
  }
}

// Each array of the list, in list order: id, element count and block size.
std::string blocks_of(const zm::message& m) {
  std::string out;
  for (const zm::array_node* n = zm_test::body_of(m)->arrays; n; n = n->next) {
    zm::visit_node(*n, [&](auto, const auto& v) {
      out += std::to_string(n->id) + ":" + std::to_string(v.size()) + "/" + std::to_string(v.capacity()) + " ";
    });
  }
  return out;
}

void expect_entry_by_entry(const bytes& input, zm::message decoded, zm::message reference) {
  zm_test::decode(decoded, input, zm::mode_normal);
  if (get16(input.data()) == zm::flat::signature)
    reference_records(reference, input);
  else
    reference_legacy(reference, input);
  EXPECT_TRUE(decoded == reference) << "the decode holds other fields than the reference";
  EXPECT_EQ(blocks_of(reference), blocks_of(decoded));
}

TEST(ArrayBlocks, EveryHostileShapeLeavesTheEntryByEntryBlocks) {
  for (const hostile_shapes::shape& s : hostile_shapes::all()) {
    for (size_t length : {40u, 333u, 4096u, 16384u}) {
      SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(length));
      expect_entry_by_entry(s.make(length), zm::message(), zm::message());
    }
  }
}

// Hand-made records: a count above the elements that follow, an array that
// had a block before, elements cut in the length or in the bytes, and the
// older form appending over several entries (one of them cut).
TEST(ArrayBlocks, CountsProveNothingAndKeptBlocksStay) {
  using namespace hostile_shapes;
  auto element = [](bytes& b, unsigned int n) {
    put16(b, n);
    for (unsigned int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>('a' + i));
  };
  struct case_ {
    const char* name;
    bytes input;
  };
  std::vector<case_> cases;
  for (unsigned int tag : {string_array, message_array, raw_array}) {
    bytes b = signature();
    put32(b, tag | 1);  // 20 whole elements of 3 claimed 1000, then the end
    put16(b, 1000);
    for (int i = 0; i < 20; ++i) element(b, 3);
    cases.push_back({"twenty of a thousand", b});

    bytes c = signature();
    put32(c, tag | 1);  // 12 elements, then the same array again: 2 of 60000
    put16(c, 12);
    for (int i = 0; i < 12; ++i) element(c, 1);
    put32(c, tag | 1);
    put16(c, 60000);
    element(c, 2);
    element(c, 0);
    put16(c, 900);  // a length whose bytes are cut
    cases.push_back({"a kept block, then a cut element", c});

    bytes d = signature();
    put32(d, tag | 2);  // 3 of 3, then a count and one byte of a length
    put16(d, 3);
    for (int i = 0; i < 3; ++i) element(d, 5);
    put32(d, tag | 3);
    put16(d, 65535);
    d.push_back(7);
    cases.push_back({"whole, then a length cut", d});
  }
  for (unsigned int kind : {3u, 4u, 5u}) {
    bytes l;
    put16(l, 4);
    for (unsigned int e = 0; e < 4; ++e) {  // 5 + 5 + 5 elements, then 2 of 30000
      l.push_back(static_cast<unsigned char>(kind));
      put32(l, 9);
      put16(l, e < 3 ? 5 : 30000);
      put16(l, 0);
      for (int i = 0; i < (e < 3 ? 5 : 2); ++i) element(l, 4);
    }
    put16(l, 60000);
    cases.push_back({"older form appending, last entry cut", l});
  }
  for (const case_& c : cases) {
    SCOPED_TRACE(c.name);
    expect_entry_by_entry(c.input, zm::message(), zm::message());
  }
}

}  // namespace
