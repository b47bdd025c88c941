// A report on how the reader takes a flat input: whether it is a message at
// all, and where and why decoding it stopped or went wrong, for tools that
// tell a user what happened. The reader itself stays silent and lenient
// (format.h): this walks the input exactly as the reader does, decoding
// nothing and allocating nothing, and answers with the first place where
// the input is not what the writer would write:
//
// - not_message: the reader would decode nothing, since the input is not
//   one (mode_normal and mode_pass_through only): empty, a single byte, or a
//   first word that is neither the signature nor an entry count of the
//   older counted form.
// - stopped: the reader stops there and ignores the rest: a u32, u64 or
//   pass-through record, a length or count field, or an array element's
//   length cut short by the end; 1 to 3 bytes after the last record; in the
//   older form an entry header, kind code or value that stops it, or bytes
//   after the last entry. Decoding only the bytes before `stop` gives the
//   same fields.
// - damaged: the reader goes on past damage it cannot decode: a string,
//   message or raw value, the elements of a bool[] or u32[], or an element
//   of a string[], message[] or raw[], announced longer than the bytes
//   left (the reader then reads what follows as further records), or a
//   record of no known kind (read as its id word alone). What the reader
//   decodes after it is whatever those bytes happen to say.
// - complete: every record (or entry) was read whole, up to the end.
//
// Nested message values are not looked into: the dump decodes them as the
// reader does, and a report covers one level.
#ifndef ARLAN_MESSAGE_FLAT_CHECK_H
#define ARLAN_MESSAGE_FLAT_CHECK_H

namespace zm {
namespace flat {

enum check_outcome { check_complete, check_not_message, check_stopped, check_damaged };

struct check_report {
  check_outcome outcome;
  // Where the trouble is: the start of the record, entry, element or left-
  // over bytes concerned (0 for not_message, the length for complete).
  unsigned int offset;
  // stopped: where the reader's read position stands when it stops; the
  // bytes before it decode to the same fields as the whole input.
  unsigned int stop;
  // Whether the reader reads up to the end of the input with nothing left
  // over, so that its end step runs (format.h): false after any stop, also
  // one that follows the first damage.
  bool ended;
  // What is wrong, as a phrase for a message to the user ("a u32 record
  // runs past the end"); empty for complete.
  char reason[160];
};

// Walks the input as the reader takes it in `mode` (mode_normal,
// mode_pass_through or mode_bare; other values are mode_normal).
check_report check(const unsigned char* data, unsigned int length, int mode);

}  // namespace flat
}  // namespace zm

#endif  // ARLAN_MESSAGE_FLAT_CHECK_H
