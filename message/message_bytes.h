// message_bytes is the element of a message array: one nested message
// in its flat form, kept as a byte vector with the byte vector's layout (it
// crosses to the host inside vector<message_bytes>).
#ifndef ARLAN_MESSAGE_MESSAGE_BYTES_H
#define ARLAN_MESSAGE_MESSAGE_BYTES_H

#include "support/vector.h"

// A byte vector holding one nested message in flat form: the element of the
// message array, vector<message_bytes>. A copy is made as an empty byte
// vector that is then assigned the source; in everything else it is a byte
// vector.
class message_bytes : public vector<unsigned char> {
public:
  message_bytes() {}
  message_bytes(const message_bytes& other) : vector<unsigned char>() { assign(other.first, other.last); }
  message_bytes(const vector<unsigned char>& flat) : vector<unsigned char>() { assign(flat.first, flat.last); }
  message_bytes(const unsigned char* from, const unsigned char* to) : vector<unsigned char>(from, to) {}

  message_bytes& operator=(const message_bytes& other) {
    vector<unsigned char>::operator=(other);
    return *this;
  }
  message_bytes& operator=(const vector<unsigned char>& flat) {
    vector<unsigned char>::operator=(flat);
    return *this;
  }
};

static_assert(sizeof(message_bytes) == sizeof(vector<unsigned char>), "message_bytes is a byte vector's layout");

#endif  // ARLAN_MESSAGE_MESSAGE_BYTES_H
