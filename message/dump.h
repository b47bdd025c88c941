// The terminal-safe form of the text dump, and the escaping it uses.
//
// Field values come from routers over the network, so a string may hold
// ESC sequences, CR or LF that would drive a terminal or forge lines. The
// terminal-safe form writes every byte a terminal could act on as an escape:
//
//   0x20-0x7E except '\'   itself
//   '\' (0x5C)             \\        (so every escape reads back unambiguously)
//   any other byte         \xHH      (two lower-case hex digits: ESC is \x1b,
//                                     LF \x0a, 0xE9 \xe9)
//
// message::dump writes the bytes as they are; callers that write to a
// terminal use dump_terminal_safe, which differs from it only in string
// values and string array elements.
#ifndef ARLAN_MESSAGE_DUMP_H
#define ARLAN_MESSAGE_DUMP_H

#include "support/string.h"

class ostream;

namespace zm {

class message;

// Appends the terminal-safe form of n bytes to out, reserving the room for
// all of them first.
void append_terminal_safe(string& out, const char* text, unsigned int n);

// The dump of message::dump with string values in their terminal-safe form.
void dump_terminal_safe(const message& m, ostream& out, const string& prefix);

}  // namespace zm

#endif  // ARLAN_MESSAGE_DUMP_H
