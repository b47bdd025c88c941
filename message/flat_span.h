// flat_span: bytes in place inside flat input or a message's own storage,
// as a pointer and a length; nothing is copied or owned.
#ifndef ARLAN_MESSAGE_FLAT_SPAN_H
#define ARLAN_MESSAGE_FLAT_SPAN_H

namespace zm {

// Bytes in place: a string's text (no terminating zero), a raw value, the
// flat encoding of a nested message, one element of such an array, or a
// message's retained pass-through records.
struct flat_span {
  const unsigned char* data;
  unsigned int size;

  const char* text() const { return reinterpret_cast<const char*>(data); }
};

}  // namespace zm

#endif  // ARLAN_MESSAGE_FLAT_SPAN_H
