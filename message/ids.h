// Field ids, value kinds and typed ids of the message library.
//
// A field id is one 32-bit word that carries the field's kind in its top five
// bits, so a field's kind can always be read from its id alone:
//
//    31      27 26  24 23     16 15              0
//   +----------+------+---------+-----------------+
//   | kind tag | free |  group  |     number      |
//   +----------+------+---------+-----------------+
//
// Bit 31 of the tag marks the array kinds. Bits 24-26 are zero in the ids that
// callers name; ids read back from the flat form keep bits 25 and 26 of their
// record. Ids are always compared whole, so the same number under two kinds
// names two different fields.
//
// Callers name fields through typed ids (zm::u32_id(2002) and so on): the type
// gives the kind, the word gives the field number, and id() yields the full id
// with the kind's tag in bits 27-31.
#ifndef ARLAN_MESSAGE_IDS_H
#define ARLAN_MESSAGE_IDS_H

#include "message/kind_table.h"

namespace zm {

// The kind of an id is id & kind_mask.
const unsigned int kind_mask = 0xF8000000u;
// The tag shifted down by this is the kind's number, 0 to 31.
const unsigned int kind_shift = 27;
const unsigned int array_bit = 0x80000000u;
// Group and number: the part of an id that names the field within its kind.
const unsigned int number_mask = 0x00FFFFFFu;

// The kind tags, bool_tag to raw_array_tag, one a row of the kind table.
// An array kind is its element kind with bit 31 set; u64 has no array kind.
#define ZM_KIND_TAG(kind, tag_bits, ...)    \
  const unsigned int kind##_tag = tag_bits; \
  static_assert((kind##_tag & ~kind_mask) == 0, "a tag is the top five bits");
#define ZM_ELEMENT_TAG(kind, ...) ZM_KIND_TAG(kind, __VA_ARGS__) \
  static_assert((kind##_tag & array_bit) == 0, "only array kinds have bit 31");
#define ZM_ARRAY_TAG(kind, ...) ZM_KIND_TAG(kind, __VA_ARGS__) \
  static_assert((kind##_tag & array_bit) != 0, "an array kind has bit 31");
ZM_TABLE_KINDS(ZM_ELEMENT_TAG)
ZM_SCALAR_KINDS(ZM_ELEMENT_TAG)
ZM_ARRAY_KINDS(ZM_ARRAY_TAG)
#undef ZM_KIND_TAG
#undef ZM_ELEMENT_TAG
#undef ZM_ARRAY_TAG

// Tag value 31 is no kind, so these two words can never be field ids. The
// first stands for "no id" (the body's empty inline bool slot, a never-used
// id table slot), the second for a removed id table slot.
const unsigned int no_id = 0xFFFFFFFFu;
const unsigned int removed_id = 0xFFFFFFFEu;

// Group values (bits 16-23).
const unsigned int group_global = 0x00u;
const unsigned int group_local = 0xFDu;
const unsigned int group_std = 0xFEu;
const unsigned int group_sys = 0xFFu;

inline unsigned int kind_of(unsigned int id) { return id & kind_mask; }
inline bool is_array(unsigned int id) { return (id & array_bit) != 0; }
inline unsigned int group_of(unsigned int id) { return (id >> 16) & 0xFFu; }

// What every typed id does: one word holding a field number, passed by
// value. Whatever tag bits the given number carries are cleared before the
// kind's own tag is put in, so a typed id never yields an id of another kind
// (a u64 stored under a string-tagged id would later be destroyed as a
// string). Bits 0-26 stay as given, which keeps bits 25 and 26 of ids read
// from the flat form. Only the typed ids below are built from it.
template <unsigned int Tag>
class typed_id {
 public:
  static const unsigned int tag = Tag;

  // The field number without the tag.
  unsigned int number() const { return number_; }
  // The full id the message stores.
  unsigned int id() const { return number_ | Tag; }

 protected:
  explicit typed_id(unsigned int number) : number_(number & ~kind_mask) {}

 private:
  unsigned int number_;
};

// The typed ids, bool_id to raw_array_id: kind##_id names a field of that
// kind. Each is a class of its own, not an alias of typed_id<tag>, because
// its name is part of the linker's name of every function that takes it:
// the host's field makers take them (fldRaw(const member&, zm::raw_id)), and
// a module built against the host resolves those functions by name.
#define ZM_TYPED_ID(kind, ...)                                              \
  class kind##_id : public typed_id<kind##_tag> {                            \
   public:                                                                   \
    explicit kind##_id(unsigned int number) : typed_id<kind##_tag>(number) {} \
  };                                                                         \
  static_assert(sizeof(kind##_id) == 4, "a typed id is one 32-bit word");    \
  static_assert(__is_trivially_copyable(kind##_id), "a typed id is passed as its word");
ZM_TABLE_KINDS(ZM_TYPED_ID)
ZM_SCALAR_KINDS(ZM_TYPED_ID)
ZM_ARRAY_KINDS(ZM_TYPED_ID)
#undef ZM_TYPED_ID

}  // namespace zm

#endif  // ARLAN_MESSAGE_IDS_H
