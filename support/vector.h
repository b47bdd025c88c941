// vector: the library's own typed array, shared in layout with the host.
//
// A vector is three element pointers, in this order, and nothing else:
//
//   first                         last                limit
//     | e[0] | e[1] | ... | e[n-1] |    spare room     |
//
// `first` is the start of a block from malloc and the first element, `last`
// is one past the last element, `limit` one past the end of the block. There
// is no terminator. A default-constructed vector holds three nulls and owns
// no block until an element is added; once it has a block it keeps it until
// it is destroyed, whatever is erased. The host library reads and writes the
// same members and grows or frees blocks the other side allocated, so the
// member order and malloc/free are binding.
//
// All storage work is done on bytes by the non-template vector_base, which is
// given the element size on every call; the template adds only copying an
// element in (copy construction into uninitialised room, or one block copy
// for elements that are copied as their bytes) and destroying one (an
// explicit destructor call). Everywhere else elements are moved as raw
// bytes, so an element type must tolerate being moved by memcpy; the string
// and byte-vector elements do, since they hold only pointers to their own
// blocks.
//
// Elements and ranges that lie inside the vector being changed are safe to
// pass to push_back, insert and assign: they are found again by index after
// the block moves, without a copy.
#ifndef ARLAN_SUPPORT_VECTOR_H
#define ARLAN_SUPPORT_VECTOR_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <type_traits>

#include "support/memory.h"
#include "support/three_pointers.h"

// The byte level under every vector: a block of bytes [first, limit) whose
// bytes [first, last) are in use. Sizes are in bytes; the element size is
// passed in where the growth rule needs it.
class vector_base {
public:
  unsigned char* first;
  unsigned char* last;
  unsigned char* limit;

  vector_base() : first(0), last(0), limit(0) {}
  // Takes over a block described by the three pointers (all null for none).
  vector_base(unsigned char* first_, unsigned char* last_, unsigned char* limit_)
      : first(first_), last(last_), limit(limit_) {}
  // Frees the block; nothing when there is none.
  ~vector_base();

  // Makes the block hold at least `needed` bytes.
  void grow_to(unsigned int needed, unsigned int element_size);
  // Makes room for `count` elements before `p` (an address within
  // [first, last]) and returns the start of that room, whose bytes are not
  // initialised. The block may move: use only the returned address.
  unsigned char* open_gap(unsigned char* p, unsigned int count, unsigned int element_size);
  // Removes the bytes [from, to), moving the rest down; returns `from`.
  unsigned char* close_gap(unsigned char* from, unsigned char* to);

  vector_base(const vector_base&) = delete;
  vector_base& operator=(const vector_base&) = delete;
};

static_assert(sizeof(vector_base) == 3 * sizeof(void*), "vector_base is three pointers");

// The typed array. Its members stay element pointers, so for each byte-level
// operation the block is lent to a local vector_base and taken back after.
template <class T>
class vector {
public:
  T* first;
  T* last;
  T* limit;

  vector() : first(0), last(0), limit(0) {}

  // Empty, then every element of `other` inserted; an empty source gives a
  // vector without a block.
  vector(const vector& other) : first(0), last(0), limit(0) { insert(first, other.first, other.last); }

  // Empty, then the elements [from, to) inserted.
  vector(const T* from, const T* to) : first(0), last(0), limit(0) { insert(first, from, to); }

  // `n` value-initialised elements (zero bytes for a byte vector).
  explicit vector(unsigned int n) : first(0), last(0), limit(0) { resize(n, T()); }

  // Frees the block as vector_base does; a vector without one frees nothing.
  ~vector() {
    destroy(first, last);
    if (first) free_block(first);
  }

  // Assigning a vector to itself leaves it unchanged.
  vector& operator=(const vector& other) {
    if (this != &other) assign(other.first, other.last);
    return *this;
  }

  // Every present element erased, then [from, to) inserted at the front. A
  // range inside this vector is kept by erasing what lies around it.
  void assign(const T* from, const T* to) {
    if (from != to && holds(from)) {
      assert(to <= last && "assigned range runs past the end of the vector");
      T* keep_from = first + (from - first);
      T* keep_to = first + (to - first);
      erase(keep_to, last);
      erase(first, keep_from);
      return;
    }
    erase(first, last);
    insert(first, from, to);
  }

  // Destroys the elements [from, to) in order and closes the gap; returns
  // `from`, now the address of the element that followed the range.
  T* erase(T* from, T* to) {
    assert(first <= from && from <= to && to <= last && "erased range outside the vector");
    if (from == to) return from;
    destroy(from, to);
    if (to == last) {
      // Nothing follows the range: no bytes to move down.
      last = from;
      return from;
    }
    vector_base block(bytes(first), bytes(last), bytes(limit));
    block.close_gap(bytes(from), bytes(to));
    take(block);
    return from;
  }

  // Copies [from, to) in before `p`; returns the address of the first new
  // element, or `p` when the range is empty.
  T* insert(T* p, const T* from, const T* to) {
    assert(first <= p && p <= last && "insertion point outside the vector");
    assert(from <= to && "range ends before it starts");
    if (from == to) return p;
    unsigned int count = static_cast<unsigned int>(to - from);
    if (holds(from)) {
      // The source lies in this vector: find each element again by index,
      // past the gap when it stood at or after `p`.
      assert(to <= last && "inserted range runs past the end of the vector");
      size_t at = p - first;
      size_t source = from - first;
      T* gap = open_gap(p, count);
      if constexpr (copies_as_bytes()) {
        // The part of the range before the gap stayed where it was, the
        // rest moved up by count; neither overlaps the gap.
        size_t before = source < at ? (at - source < count ? at - source : count) : 0;
        if (before) memcpy(gap, first + source, before * sizeof(T));
        if (before < count) memcpy(gap + before, first + source + before + count, (count - before) * sizeof(T));
      } else {
        for (unsigned int i = 0; i < count; ++i) {
          size_t s = source + i;
          ::new (static_cast<void*>(gap + i)) T(first[s < at ? s : s + count]);
        }
      }
      return gap;
    }
    T* gap = p == last && count <= static_cast<size_t>(limit - last) ? append_room(count) : open_gap(p, count);
    if constexpr (copies_as_bytes()) {
      memcpy(gap, from, count * sizeof(T));
    } else {
      for (unsigned int i = 0; i < count; ++i) ::new (static_cast<void*>(gap + i)) T(from[i]);
    }
    return gap;
  }

  // `n` copies of `value` before `p`; returns the address of the first, or
  // `p` when `n` is 0.
  T* insert(T* p, unsigned int n, const T& value) {
    assert(first <= p && p <= last && "insertion point outside the vector");
    if (n == 0) return p;
    const T* source = &value;
    size_t index = index_of(source);
    size_t at = p - first;
    T* gap = open_gap(p, n);
    if (index != not_held) source = first + (index < at ? index : index + n);
    if constexpr (byte_like()) {
      memset(gap, *source, n);
    } else {
      for (unsigned int i = 0; i < n; ++i) ::new (static_cast<void*>(gap + i)) T(*source);
    }
    return gap;
  }

  // Copies `value` in at the end.
  void push_back(const T& value) {
    const T* source = &value;
    if (last == limit) {
      // Where the element stands is worked out before the block is freed.
      size_t index = index_of(source);
      grow_to(size() + 1);
      if (index != not_held) source = first + index;
    }
    ::new (static_cast<void*>(last)) T(*source);
    ++last;
  }

  // Makes an element at the end from the arguments, as T(args...) makes it:
  // a string element from (text, length) takes its own block and nothing
  // else, where push_back would copy a temporary string. When the block is
  // full the element is made first and then moved in as its bytes, like
  // every element the block holds, so arguments that refer into this vector
  // are read before the block moves.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (last == limit) {
      alignas(T) unsigned char made[sizeof(T)];
      ::new (static_cast<void*>(made)) T(static_cast<Args&&>(args)...);
      grow_to(size() + 1);
      memcpy(static_cast<void*>(last), made, sizeof(T));
    } else {
      ::new (static_cast<void*>(last)) T(static_cast<Args&&>(args)...);
    }
    return *last++;
  }

  // Cuts to `n` elements, or lengthens at the end with copies of `value`.
  // Cutting keeps the block.
  void resize(unsigned int n, const T& value = T()) {
    unsigned int present = size();
    if (n < present)
      erase(first + n, last);
    else
      insert(last, n - present, value);
  }

  // Grows the block once to room for `n` elements in all, following the same
  // growth rule as push_back: the block is the one that push_backs up to `n`
  // elements would end with, and those push_backs then take no new block.
  void reserve(unsigned int n) {
    if (n <= capacity()) return;
    assert(n <= 0xFFFFFFFFu / sizeof(T) && "reserved element count overflows the byte size");
    if (n > 0xFFFFFFFFu / sizeof(T)) return;
    grow_to(n);
  }

  void clear() { erase(first, last); }

  // Exchanges blocks and elements with `other`.
  void swap(vector& other) { swap_three_pointers(*this, other); }

  unsigned int size() const { return static_cast<unsigned int>(last - first); }
  unsigned int capacity() const { return static_cast<unsigned int>(limit - first); }
  bool empty() const { return first == last; }

  T* begin() { return first; }
  T* end() { return last; }
  const T* begin() const { return first; }
  const T* end() const { return last; }

  T& operator[](unsigned int i) {
    assert(i < size() && "vector index out of range");
    return first[i];
  }
  const T& operator[](unsigned int i) const {
    assert(i < size() && "vector index out of range");
    return first[i];
  }

  // Same number of elements, pairwise equal.
  bool operator==(const vector& other) const {
    unsigned int n = size();
    if (n != other.size()) return false;
    if (n == 0) return true;
    if constexpr (std::is_integral<T>::value) return memcmp(first, other.first, n * sizeof(T)) == 0;
    for (unsigned int i = 0; i < n; ++i)
      if (!(first[i] == other.first[i])) return false;
    return true;
  }
  bool operator!=(const vector& other) const { return !(*this == other); }

private:
  static unsigned char* bytes(const T* p) { return reinterpret_cast<unsigned char*>(const_cast<T*>(p)); }

  // One-byte integral elements are filled with memset.
  static constexpr bool byte_like() { return std::is_integral<T>::value && sizeof(T) == 1; }

  // Elements whose copy is a copy of their bytes (bytes, bools, words,
  // pointers) are copied in as one block; the others one by one through
  // their copy constructor.
  static constexpr bool copies_as_bytes() { return std::is_trivially_copyable<T>::value; }

  // Whether `p` points at an element of this vector.
  bool holds(const T* p) const { return index_of(p) != not_held; }

  // The index of the element `p` points at, or not_held when it is not one
  // of this vector's. Worked out on integers, so that it stays valid (and
  // needs no pointer into the block) after the block has been replaced.
  static const size_t not_held = ~static_cast<size_t>(0);
  size_t index_of(const T* p) const {
    uintptr_t a = reinterpret_cast<uintptr_t>(p);
    uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    if (a < begin || a >= reinterpret_cast<uintptr_t>(last)) return not_held;
    return (a - begin) / sizeof(T);
  }

  // Takes the block back from a vector_base that worked on it.
  void take(vector_base& block) {
    first = reinterpret_cast<T*>(block.first);
    last = reinterpret_cast<T*>(block.last);
    limit = reinterpret_cast<T*>(block.limit);
    block.first = block.last = block.limit = 0;
  }

  void grow_to(unsigned int n) {
    if (!first) {
      if (n) first_block(n);
      return;
    }
    vector_base block(bytes(first), bytes(last), bytes(limit));
    block.grow_to(n * static_cast<unsigned int>(sizeof(T)), sizeof(T));
    take(block);
  }

  // `count` elements of room at the end, which the block has.
  T* append_room(unsigned int count) {
    T* room = last;
    last += count;
    return room;
  }

  // The first block of a vector that has none, with room for n elements:
  // the one vector_base::grow_to would give (the bytes asked for, at least
  // eight elements), taken without lending the members out. No elements yet.
  void first_block(unsigned int n) {
    const unsigned int size = static_cast<unsigned int>(sizeof(T));
    const unsigned int needed = n * size;
    // A byte size that does not fit 32 bits can never be allocated.
    if (needed / size != n) abort();
    const unsigned int block_size = needed > 8 * size ? needed : 8 * size;
    T* block = static_cast<T*>(checked_malloc(block_size));
    first = last = block;
    limit = block + block_size / size;
  }

  // Room for `count` elements before p; a vector without a block takes its
  // first one here.
  T* open_gap(T* p, unsigned int count) {
    if (!first) {
      first_block(count);
      return append_room(count);
    }
    vector_base block(bytes(first), bytes(last), bytes(limit));
    unsigned char* gap = block.open_gap(bytes(p), count, sizeof(T));
    take(block);
    return reinterpret_cast<T*>(gap);
  }

  static void destroy(T* from, T* to) {
    if constexpr (!std::is_trivially_destructible<T>::value)
      for (T* e = from; e != to; ++e) e->~T();
  }
};

static_assert(sizeof(vector<unsigned char>) == 3 * sizeof(void*), "vector is three pointers");
static_assert(sizeof(void*) != 4 || sizeof(vector<unsigned char>) == 12, "vector is 12 bytes on i686");
static_assert(offsetof(vector<unsigned char>, first) == 0 &&
                  offsetof(vector<unsigned char>, last) == sizeof(void*) &&
                  offsetof(vector<unsigned char>, limit) == 2 * sizeof(void*),
              "vector members are first, last, limit in that order");

#endif  // ARLAN_SUPPORT_VECTOR_H
