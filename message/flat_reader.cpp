// The flat reader: unflatten, the constructors and the assignment from flat
// bytes.
//
// Input comes from the network, so every length and count is compared with
// the bytes left before it is used (bytes needed against bytes left, never a
// pointer moved past the end), and no allocation is larger than the input
// can fill. Damage is met by keeping what was decoded and skipping or
// stopping as each case below says. Records are read in one pass; input in
// the older counted form goes to its own reader (legacy_reader.cpp).
//
// Memory in proportion to the input. A count proves nothing: an array is
// given room only for the elements that are there whole (the element
// lengths are walked before the block is taken), which is exactly the block
// that appending them one by one leaves, and none when no element arrived.
// So the heap a decode of one message holds at once is at most
// decode_heap_per_byte (40) bytes per input byte plus decode_heap_fixed
// (8 KiB), at 32 and 64 bits (message/format.h). Measured with the libraries
// counting their blocks (decode_heap_bound_test, crafted shapes at 16, 32
// and 64 KiB): the worst is a run of distinct string[], message[] or raw[]
// records of one empty element each, 8 input bytes for a node, an eight-
// element block and a share of the side index: 32.4 bytes per input byte at
// 64 bits, 17.2 on the 32-bit Linux build and 18.3 on the Windows one. A
// dump holds one decoded message per nesting level, each with the flat
// bytes of the levels below it, so it holds at most dump_heap_per_byte
// (104) per byte plus 65 times the fixed part; 64 levels of nesting around
// such a run measured 98.2 (64 bits), 82.6 and 83.8 (32 bits).
#include <assert.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "message/body.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/message_access.h"
#include "message/reader_elements.h"
#include "support/memory.h"

namespace zm {

namespace {

using namespace flat;

// Whether p points into the block [first, limit) of one of the message's
// values: the input being read is then bytes that the message holds itself.
// Compared as integers, since p may belong to any object.
template <class C>
inline bool in_block(const unsigned char* p, const C* first, const C* limit) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(p);
  return a >= reinterpret_cast<uintptr_t>(first) && a < reinterpret_cast<uintptr_t>(limit);
}

// Replaces a byte vector's content with n bytes in one block. The bytes may
// lie in the vector's own block (a message decoded from the value it holds):
// the block then has room for them already and stays, and they move down
// with memmove; the input after them is not touched.
inline void take_bytes(vector<unsigned char>& v, const unsigned char* p, unsigned int n) {
  if (in_block(p, v.first, v.limit)) {
    assert(n <= static_cast<unsigned int>(v.limit - p) && "the bytes lie within the block");
    memmove(v.first, p, n);
    v.last = v.first + n;
    return;
  }
  v.clear();
  v.reserve(n);
  copy_bytes(v.first, p, n);
  v.last += n;
}

// The record path's functions are inlined into the loop, so that the read
// position stays in a register there; the few kept out of it take the
// position by value.
#if defined(__GNUC__)
#define ARLAN_READER_INLINE inline __attribute__((always_inline))
#define ARLAN_READER_OUTLINE __attribute__((noinline))
#else
#define ARLAN_READER_INLINE inline
#define ARLAN_READER_OUTLINE
#endif

class reader {
 public:
  reader(message& m, const unsigned char* data, unsigned int length)
      : b_(message_access::body(m)), data_(data), length_(length), copied_(0), steps_(0) {}
  // Mostly nothing was kept, and the test spares the call.
  ~reader() {
    if (kept_ != nullptr) free_block(kept_);
  }

  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  unsigned long long steps() const { return steps_; }

  // The flat records from `start` up to the end, then the end step when the
  // input was used up exactly. One loop for each mode, so that the common
  // one tests no pass-through mark.
  template <bool PassThrough>
  void records(unsigned int start) {
    cursor c = {start, 0};
    copied_ = 0;
    record_loop(c, PassThrough);
    steps_ += c.steps;
    if (PassThrough) clear_after_kept();
  }

 private:
  // The read position and the steps taken, kept apart from the reader so
  // that they live in registers through the record loop: the calls that
  // make nodes and blocks never see them.
  struct cursor {
    unsigned int pos;
    unsigned long long steps;
  };

  ARLAN_READER_INLINE void record_loop(cursor& c, bool pass_through) {
    while (left(c) >= id_size) {
      ++c.steps;
      const unsigned int word = get32(at(c));
      const unsigned int record = c.pos;
      c.pos += id_size;
      if (pass_through && (word & pass_through_flag) != 0) {
        if (!keep_undecoded(c, word, record)) return;
        continue;
      }
      if (!decode(c, word)) return;
    }
    if (left(c) != 0) return;  // 1 to 3 bytes left over: no end step
    message_body* b = b_;
    if (pass_through) {
      b->unparsed->resize(copied_);
    } else if (b->unparsed != nullptr) {
      delete_unparsed(b->unparsed);
      b->unparsed = nullptr;
    }
  }

  // After a pass-through read that stopped early, the retained-records
  // buffer still has the input's length: the bytes after the records copied
  // are zeroed, so that none that an earlier read into a reused buffer left
  // there reads as a record it kept (a zero word carries no mark).
  void clear_after_kept() {
    vector<unsigned char>& kept = *b_->unparsed;
    if (kept.size() > copied_) memset(kept.first + copied_, 0, kept.size() - copied_);
  }

  unsigned int left(const cursor& c) const { return length_ - c.pos; }
  const unsigned char* at(const cursor& c) const { return data_ + c.pos; }

  // A record with the pass-through mark goes into `unparsed` whole. One whose
  // value runs past the end is not copied: reading stops there, and the
  // retained records stay as the entry step left them.
  ARLAN_READER_INLINE bool keep_undecoded(cursor& c, unsigned int word, unsigned int record) {
    unsigned int size = 0;
    if (!value_size(word, at(c), left(c), size, c.steps)) return false;
    const unsigned int total = id_size + size;
    vector<unsigned char>& kept = *b_->unparsed;
    // unparsed is as long as the input and copying never overtakes reading.
    assert(kept.size() - copied_ >= total && "retained records outgrow their buffer");
    copy_bytes(kept.first + copied_, data_ + record, total);
    copied_ += total;
    c.pos += size;
    return true;
  }

  // The body, marked as ref would mark it. The body is private from the start
  // of the read, so each record goes straight into it: what ref(id) would do
  // for the record, without the call and its detach check.
  message_body* marked_body() {
    message_body* b = b_;
    assert(b->refcount == 1 && "the reader works on a private body");
    b->unshareable = 1;
    return b;
  }

  // The most nodes that the records from here on can still make, with
  // bytes_left of the input after a record's id word, that record's node
  // included: one for each of the smallest records that make a node (an id
  // word and a one-byte length). The body sizes its first node block by it.
  static unsigned int nodes_coming(unsigned int bytes_left) {
    return 1 + bytes_left / (id_size + short_length_size);
  }

  // The field's node, found or added. With a side index, one probe finds
  // the node or the slot that the new node takes. bytes_left is the input
  // still to read.
  scalar_node* scalar(unsigned int fid, unsigned int bytes_left) {
    message_body* b = marked_body();
    unsigned int slot = 0;
    if (scalar_node* node = find_scalar_or_slot(b, fid, slot)) return node;
    return add_scalar(b, fid, slot, nodes_coming(bytes_left));
  }

  array_node* array(unsigned int fid, unsigned int bytes_left) {
    message_body* b = marked_body();
    unsigned int slot = 0;
    if (array_node* node = find_array_or_slot(b, fid, slot)) return node;
    return add_array(b, fid, slot, nodes_coming(bytes_left));
  }

  // find_scalar and find_array, which with a side index also give in slot
  // where an absent id's node goes.
  static scalar_node* find_scalar_or_slot(const message_body* b, unsigned int fid, unsigned int& slot) {
    return b->scalar_index ? probe_index(*b->scalar_index, fid, slot) : short_find(b, fid);
  }
  static array_node* find_array_or_slot(const message_body* b, unsigned int fid, unsigned int& slot) {
    return b->array_index ? probe_index(*b->array_index, fid, slot) : walk_find(b->arrays, fid);
  }
  template <class Node>
  static Node* probe_index(const node_index<Node>& index, unsigned int fid, unsigned int& slot) {
    slot = index.probe(fid);
    return index.ids[slot] == fid ? index.nodes[slot] : nullptr;
  }

  // Decodes one record whose id word was just read. False stops the reader
  // at once, without the end step. A record of no kind is its id word alone.
  ARLAN_READER_INLINE bool decode(cursor& c, unsigned int word) {
    const unsigned int fid = word & ~short_flag;
    const bool is_short = (word & short_flag) != 0;
    bool go_on = true;
    visit_kind(word & kind_mask, [&](auto kind) { go_on = field(c, kind, fid, is_short); });
    return go_on;
  }

  // One field of each kind, from the bytes after its id word.
  ARLAN_READER_INLINE bool field(cursor&, kind_traits<bool_tag>, unsigned int fid, bool is_short) {
    store_bool(marked_body(), fid, is_short);
    return true;
  }

  ARLAN_READER_INLINE bool field(cursor& c, kind_traits<u32_tag>, unsigned int fid, bool is_short) {
    if (is_short) {
      if (left(c) < u32_short_size) return false;
      *marked_body()->u32_table.insert(fid) = at(c)[0];
      c.pos += u32_short_size;
    } else {
      if (left(c) < u32_long_size) return false;
      *marked_body()->u32_table.insert(fid) = get32(at(c));
      c.pos += u32_long_size;
    }
    return true;
  }

  ARLAN_READER_INLINE bool field(cursor& c, kind_traits<u64_tag>, unsigned int fid, bool) {
    // Checked before the node is made: a cut record leaves no field.
    if (left(c) < u64_size) return false;
    scalar(fid, left(c))->u64 = get64(at(c));
    c.pos += u64_size;
    return true;
  }

  ARLAN_READER_INLINE bool field(cursor& c, kind_traits<string_tag>, unsigned int fid, bool is_short) {
    // As ref(string_id) then assign, but a new field is made with its text
    // in one step.
    message_body* b = marked_body();
    const unsigned int bytes_left = left(c);
    unsigned int slot = 0;
    scalar_node* node = find_scalar_or_slot(b, fid, slot);
    unsigned int length;
    const bool whole = value_length(c, is_short, length);
    const char* text = reinterpret_cast<const char*>(at(c));
    if (!node) {
      if (whole)
        add_string(b, fid, text, length, slot, nodes_coming(bytes_left));
      else
        add_scalar(b, fid, slot, nodes_coming(bytes_left));
    } else if (whole) {
      node->text.assign(text, length);
    }
    if (whole) c.pos += length;
    return true;
  }

  // The byte and array kinds: the field's node, found or added, and its
  // value read by the overload for the value's type (each keeps what part
  // of a cut value the format lets it keep).
  template <class Kind>
  ARLAN_READER_INLINE bool field(cursor& c, Kind, unsigned int fid, bool is_short) {
    return value(c, Kind::value(*node(static_cast<typename Kind::node_type*>(nullptr), fid, left(c))), is_short);
  }

  scalar_node* node(scalar_node*, unsigned int fid, unsigned int bytes_left) { return scalar(fid, bytes_left); }
  array_node* node(array_node*, unsigned int fid, unsigned int bytes_left) { return array(fid, bytes_left); }

  ARLAN_READER_INLINE bool value(cursor& c, vector<unsigned char>& v, bool is_short) {
    bytes_value(c, v, is_short);
    return true;
  }
  ARLAN_READER_INLINE bool value(cursor& c, vector<bool>& v, bool) {
    bool_array(c, v);
    return true;
  }
  ARLAN_READER_INLINE bool value(cursor& c, vector<unsigned int>& v, bool) {
    u32_array(c, v);
    return true;
  }
  // Counted arrays of blocks take a call of their own (inlined, the loop
  // over their elements made the record loop slower); the position goes to
  // it and comes back by value, so that the record loop's cursor stays in
  // registers.
  template <class T>
  ARLAN_READER_INLINE bool value(cursor& c, vector<T>& v, bool) {
    static_assert(is_counted_element<T>, "this array kind's records need a value reader of their own");
    c.pos = counted_array(c.pos, v);
    return true;
  }

  // Reads a value's length field. True when the field and all the bytes it
  // announces are there (position then after the field). A field cut short
  // leaves the position at its start; a value cut short leaves it after the
  // field, so the bytes that follow are read as further records.
  ARLAN_READER_INLINE bool value_length(cursor& c, bool is_short, unsigned int& length) {
    const unsigned int field = is_short ? short_length_size : long_length_size;
    if (left(c) < field) return false;
    length = is_short ? at(c)[0] : get16(at(c));
    c.pos += field;
    return length <= left(c);
  }

  ARLAN_READER_INLINE void bytes_value(cursor& c, vector<unsigned char>& value, bool is_short) {
    unsigned int length;
    if (!value_length(c, is_short, length)) return;
    take_bytes(value, at(c), length);
    c.pos += length;
  }

  // Reads an array's count and empties the array. False when the count is
  // cut short (the array keeps its elements) or, with `each` given, when not
  // all of the elements are there (the array stays empty).
  template <class T>
  ARLAN_READER_INLINE bool array_count(cursor& c, vector<T>& v, unsigned int each, unsigned int& count) {
    if (left(c) < count_size) return false;
    count = get16(at(c));
    c.pos += count_size;
    v.clear();
    return each == 0 || count <= left(c) / each;
  }

  ARLAN_READER_INLINE void bool_array(cursor& c, vector<bool>& v) {
    unsigned int count;
    if (!array_count(c, v, 1, count)) return;
    c.steps += count;
    v.reserve(count);
    const unsigned char* p = at(c);
    for (unsigned int i = 0; i < count; ++i) v.last[i] = p[i] != 0;
    v.last += count;
    c.pos += count;
  }

  ARLAN_READER_INLINE void u32_array(cursor& c, vector<unsigned int>& v) {
    unsigned int count;
    if (!array_count(c, v, u32_element_size, count)) return;
    c.steps += count;
    v.reserve(count);
    const unsigned char* p = at(c);
    for (unsigned int i = 0; i < count; ++i) v.last[i] = get32(p + u32_element_size * i);
    v.last += count;
    c.pos += count * u32_element_size;
  }

  // Elements appended one by one; an element cut short ends the array, and
  // reading goes on at it (its length field cut) or right after its length
  // field (its bytes cut).
  template <class T>
  ARLAN_READER_OUTLINE unsigned int counted_array(unsigned int pos, vector<T>& v) {
    cursor own = {pos, 0};
    counted_elements(own, v);
    steps_ += own.steps;
    return own.pos;
  }

  template <class T>
  ARLAN_READER_INLINE void counted_elements(cursor& c, vector<T>& v) {
    // Only an array that already has elements can hold the input.
    if (v.first != v.last && left(c) >= count_size) keep_input_element(v);
    unsigned int count;
    if (!array_count(c, v, 0, count)) return;
    // Room for the elements that are there whole, which the loop below
    // appends: the block that appending them one by one leaves (none when
    // there are none), and never more than the input holds. The walk has
    // checked their lengths, so the loop reads them unchecked.
    const unsigned int whole = whole_elements(c.pos, count);
    v.reserve(whole);
    c.steps += whole;
    for (unsigned int i = 0; i < whole; ++i) {
      const unsigned int length = get16(at(c));
      c.pos += long_length_size;
      append_element(v, at(c), length);
      c.pos += length;
    }
    if (whole == count) return;
    // The element cut short: reading goes on at it when its length field is
    // cut, else right after the length field.
    ++c.steps;
    if (left(c) >= long_length_size) c.pos += long_length_size;
  }

  // How many of the next `count` elements from `pos` are there whole, each a
  // 2-byte length and that many bytes: a walk over their length fields alone.
  unsigned int whole_elements(unsigned int pos, unsigned int count) const {
    unsigned int n = 0;
    while (n < count && length_ - pos >= long_length_size) {
      const unsigned int element = long_length_size + get16(data_ + pos);
      if (length_ - pos < element) break;
      pos += element;
      ++n;
    }
    return n;
  }

  // Before an array's elements are destroyed to take the record's: when the
  // input is the bytes of one of them (a message decoded from an element it
  // holds itself), that element gives its block to the reader, which frees
  // it once the read is over, so that the records after this one are still
  // read from live bytes. The element, left without a block, is destroyed
  // with the others. One block at most: once taken, no value holds the input.
  template <class T>
  void keep_input_element(vector<T>& v) {
    if (kept_ != nullptr) return;
    for (T* e = v.first; e != v.last; ++e) {
      if (in_block(data_, e->first, e->limit)) {
        kept_ = e->first;
        e->first = e->last = e->limit = nullptr;
        return;
      }
    }
  }

  message_body* const b_;  // private for the whole read
  const unsigned char* data_;
  unsigned int length_;
  unsigned int copied_;   // copy position in unparsed
  unsigned long long steps_;
  void* kept_ = nullptr;  // the block of an element that held the input, freed at the end
};

}  // namespace

namespace flat {

unsigned long long read(message& m, const unsigned char* data, unsigned int length, int mode) {
  assert((data != nullptr || length == 0) && "no bytes to read");
  message_body* b = message_access::private_body(m);
  if (length == 0) return 0;
  if (mode == mode_pass_through) {
    if (b->unparsed == nullptr)
      b->unparsed = new_unparsed(length);
    else
      b->unparsed->resize(length);
  }
  reader r(m, data, length);
  if (mode == mode_bare) {
    r.records<false>(0);
    return r.steps();
  }
  if (!starts_message(data, length)) return 0;
  const unsigned int first = get16(data);
  if (first != signature)
    return read_legacy(m, data, length);
  if (mode == mode_pass_through)
    r.records<true>(signature_size);
  else
    r.records<false>(signature_size);
  return r.steps();
}

}  // namespace flat

void message::unflatten(const unsigned char* data, unsigned int length, int mode) {
  flat::read(*this, data, length, mode);
}

message::message(const unsigned char* data, unsigned int length) : body(new_body()) {
  // The commonest input, records after the signature, goes straight to the
  // record loop: the fresh body is private already and the mode is known.
  if (length >= signature_size && get16(data) == signature) {
    reader r(*this, data, length);
    r.records<false>(signature_size);
    return;
  }
  flat::read(*this, data, length, mode_normal);
}

message::message(const vector<unsigned char>& flat) : body(new_body()) {
  flat::read(*this, flat.first, flat.size(), mode_normal);
}

message& message::operator=(const vector<unsigned char>& flat) {
  // The bytes may belong to the old body, so it goes only after the decode.
  message_body* old = body;
  body = new_body();
  flat::read(*this, flat.first, flat.size(), mode_normal);
  if (--old->refcount == 0) release_body(old);
  return *this;
}

}  // namespace zm
