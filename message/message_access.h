// zm::message_access: the library's way from a handle to its body, for its
// own code (the reader, the field walk, the accessors) and its tests. The
// handle keeps its body private and names this struct its friend.
#ifndef ARLAN_MESSAGE_MESSAGE_ACCESS_H
#define ARLAN_MESSAGE_MESSAGE_ACCESS_H

#include "message/body.h"
#include "message/message.h"

namespace zm {

// Reaches a handle's body, for the library's own code and its tests.
struct message_access {
  static message_body* body(const message& m) { return m.body; }
  static void detach(message& m) { m.detach(); }
  // The body made private to the handle (detached if shared), for a change.
  static message_body* private_body(message& m) {
    m.make_private();
    return m.body;
  }
  // The same, marked not shareable, for a mutable reference into it.
  static message_body* marked_body(message& m) {
    message_body* b = private_body(m);
    b->unshareable = 1;
    return b;
  }
};

}  // namespace zm

#endif  // ARLAN_MESSAGE_MESSAGE_ACCESS_H
