// Symbolic names of the dump: field names of the std and sys groups, group
// names, the value tables of the four protocol fields that carry a message
// type, a status, a command and an error code, and the handler names of the
// first element of the "SYS_TO" and "SYS_FROM" arrays.
//
// Every lookup goes by the id's bits 0-23 (group and number): the kind tag
// plays no part, so one name serves a field of any kind. field_name and
// value_name, which build full texts from these tables, are declared with
// the message in message.h.
#ifndef ARLAN_MESSAGE_NAMES_H
#define ARLAN_MESSAGE_NAMES_H

namespace zm {

// Bits 0-23 of the fields whose value or first element the dump names.
const unsigned int field_sys_to = 0xFF0001;
const unsigned int field_sys_from = 0xFF0002;
const unsigned int field_sys_type = 0xFF0003;
const unsigned int field_sys_status = 0xFF0004;
const unsigned int field_sys_cmd = 0xFF0007;
const unsigned int field_sys_errno = 0xFF0008;

// The name of a std or sys field ("SYS_CMD"), or null when the field has no
// name of its own.
const char* known_field_name(unsigned int id);

// "global", "local", "std", "sys" by bits 16-23 of the id; "ns" otherwise.
const char* group_name(unsigned int id);

// The first text for the value in the tables that the field selects
// ("CMD_GETOBJ"), or null when none of them has it or the field selects none.
const char* known_value_name(unsigned int id, unsigned int value);

// Names of the peer system's message handlers, by handler number.
const unsigned int handler_count = 86;
extern const char* const handler_names[handler_count];

// The buffer size in which field_name and value_name build numeric texts;
// every such text fits it.
const unsigned int name_buffer_size = 80;

}  // namespace zm

#endif  // ARLAN_MESSAGE_NAMES_H
