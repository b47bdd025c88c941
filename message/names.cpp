// Name tables of the dump, and field_name / value_name built on them.
#include "message/names.h"

#include <stdio.h>

#include "message/message.h"

namespace zm {

namespace {

// Pairs one numeric value with its text. The numbers have gaps, so these tables are searched entry
// by entry instead of being indexed like the field name arrays.
struct value_text {
  unsigned int value;
  const char* text;
};

// Names of the std group (0xFE0001-0xFE000B) and the sys group
// (0xFF0001-0xFF000F), indexed by the number within the group minus one.
const char* const std_names[] = {
    "STD_ID",      "STD_OBJS",     "STD_GETALLID", "STD_GETALLNO",
    "STD_NEXTID",  "STD_UNDOID",   "STD_DYNAMIC",  "STD_INACTIVE",
    "STD_DESCR",   "STD_DISABLED", "STD_FINISHED",
};

// Position carries the meaning: the entry for number n sits at index n - 1. The null holds the
// place of number 12 (0xFF000C), which has no name; dropping it would shift SYS_CTRL and the names
// after it down by one.
const char* const sys_names[] = {
    "SYS_TO",     "SYS_FROM",   "SYS_TYPE", "SYS_STATUS", "SYS_REPLYEXP",
    "SYS_REQID",  "SYS_CMD",    "SYS_ERRNO", "SYS_ERRSTR", "SYS_USER",
    "SYS_POLICY", nullptr,      "SYS_CTRL", "SYS_RADDR",  "SYS_CTRL_ARG",
};

const value_text type_values[] = {
    {1, "TYPE_REQUEST"},
    {2, "TYPE_REPLY"},
};

const value_text status_values[] = {
    {1, "STATUS_OK"},
    {2, "STATUS_ERROR"},
};

// These values overlap those in error_values: 0xFE0002 is CMD_GETOBJ here and ERROR_BRKPATH there.
// The field being printed therefore decides which table is searched first.
const value_text command_values[] = {
    {0xFE0000, "CMD_NOOP"},     {0xFE0001, "CMD_GETPOLICIES"},
    {0xFE0002, "CMD_GETOBJ"},   {0xFE0003, "CMD_SETOBJ"},
    {0xFE0004, "CMD_GETALL"},   {0xFE0005, "CMD_ADDOBJ"},
    {0xFE0006, "CMD_REMOVEOBJ"}, {0xFE0007, "CMD_MOVEOBJ"},
    {0xFE000B, "CMD_NOTIFY"},   {0xFE000D, "CMD_GET"},
    {0xFE000E, "CMD_SET"},      {0xFE000F, "CMD_START"},
    {0xFE0010, "CMD_POLL"},     {0xFE0011, "CMD_CANCEL"},
};

const value_text error_values[] = {
    {0, "ERROR_OK"},
    {0xFE0001, "ERROR_UNKNOWN"},
    {0xFE0002, "ERROR_BRKPATH"},
    {0xFE0003, "ERROR_NOTIMP"},
    {0xFE0004, "ERROR_UNKNOWNID"},
    {0xFE0005, "ERROR_MISSING"},
    {0xFE0006, "ERROR_FAILED"},
    {0xFE0007, "ERROR_EXISTS"},
    {0xFE0009, "ERROR_NOTALLOWED"},
    {0xFE000A, "ERROR_TOOBIG"},
    {0xFE000B, "ERROR_UNKNOWNNEXTID"},
    {0xFE000C, "ERROR_BUSY"},
    {0xFE000D, "ERROR_TIMEOUT"},
};

// Carries an array's length along with its pointer, so that tables of different sizes can share
// one lookup list.
struct value_table {
  const value_text* entries;
  unsigned int count;
};

// The count comes from sizeof, so t must be a true array; a pointer would give a wrong count.
// Entries added to a table are counted without further edits.
#define ZM_TABLE(t) {t, sizeof(t) / sizeof(t[0])}
const value_table type_table = ZM_TABLE(type_values);
const value_table status_table = ZM_TABLE(status_values);
const value_table command_table = ZM_TABLE(command_values);
const value_table error_table = ZM_TABLE(error_values);
#undef ZM_TABLE

// The tables a field's value is looked up in, first match wins; a null
// entry ends the list.
const value_table* const type_lookup[] = {&type_table, &status_table, &command_table,
                                          &error_table, nullptr};
// Order settles the overlaps: in a status field 0xFE0002 reads CMD_GETOBJ, because the command
// table comes before the error table.
const value_table* const status_lookup[] = {&status_table, &command_table, &error_table,
                                            nullptr};
// A value that is no command falls through to the errors: 0xFE0009 gives ERROR_NOTALLOWED and 0
// gives ERROR_OK.
const value_table* const command_lookup[] = {&command_table, &error_table, nullptr};
const value_table* const error_lookup[] = {&error_table, nullptr};

// Expects an id already reduced to group and number; with a kind tag still in it no case would
// match. Null means that the field's values have no names.
const value_table* const* lookup_for(unsigned int field) {
  switch (field) {
    case field_sys_type: return type_lookup;
    case field_sys_status: return status_lookup;
    case field_sys_cmd: return command_lookup;
    case field_sys_errno: return error_lookup;
    default: return nullptr;
  }
}

}  // namespace

// Indexed directly by handler number, so a caller must check that the number is below
// handler_count. Several slots share a placeholder such as "ID_xxx", so a text does not always
// identify one handler.
const char* const handler_names[handler_count] = {
    "''",          "ID_KERNEL",   "ID_xxx0",     "ID_CONFIG",   "ID_LOGGER",    // 0-4
    "ID_xxx1",     "ID_CLOCK",    "ID_xxx2",     "ID_xxx3",     "ID_xxx4",      // 5-9
    "ID_xxx5",     "ID_USERS",    "ID_xxx6",     "ID_FILES",    "ID_NETWORK",   // 10-14
    "ID_xxx",      "ID_ROUTES",   "ID_FILTER",   "?",           "?",            // 15-19
    "ID_BRIDGE",   "ID_QUEUE",    "ID_PORTS",    "ID_LINKS",    "ID_SERIAL",    // 20-24
    "ID_MODEM",    "ID_DIALER",   "ID_TUNNEL",   "ID_xxx",      "ID_ADDRESS",   // 25-29
    "ID_NAMES",    "ID_xxx",      "ID_ALARM",    "ID_xxx8",     "ID_HEALTH",    // 30-34
    "ID_POWER",    "ID_SENSOR",   "ID_BACKUP",   "ID_UPGRADE",  "ID_LICENSE",   // 35-39
    "ID_SCHEDULER", "ID_SCRIPT",  "ID_CONSOLE",  "ID_TERMINAL", "ID_SESSION",   // 40-44
    "ID_xxx",      "ID_ACCOUNT",  "ID_POLICY",   "ID_COUNTER",  "ID_GRAPH",     // 45-49
    "ID_MONITOR",  "ID_PROBE",    "ID_TRACE",    "ID_PACKET",   "ID_SNIFFER",   // 50-54
    "ID_xxx",      "ID_LEASE",    "ID_xxx",      "ID_xxx",      "ID_xxx",       // 55-59
    "ID_xxx",      "ID_xxx",      "ID_RELAY",    "ID_xxx",      "ID_RADIO",     // 60-64
    "ID_WIRELESS", "ID_SCANNER",  "ID_CHANNEL",  "ID_BEACON",   "ID_ANTENNA",   // 65-69
    "ID_STATION",  "ID_REGISTRY", "ID_ACCESS",   "ID_SHAPER",   "ID_MANGLE",    // 70-74
    "ID_TRANSLATE", "ID_SWITCH",  "ID_VLAN",     "ID_BONDING",  "ID_MIRROR",    // 75-79
    "ID_WATCHDOG", "ID_PROXY",    "ID_CACHE",    "ID_EMAIL",    "ID_PRINTER",   // 80-84
    "ID_STORAGE",                                                               // 85
};

// Picks the array by group and indexes it by number: 0xFF0007 is sys number 7, so sys_names[6]
// gives "SYS_CMD".
const char* known_field_name(unsigned int id) {
  const unsigned int group = group_of(id);
  const unsigned int number = id & 0xFFFFu;
  // Numbers start at 1; without this check, number - 1 would wrap around and index far outside the
  // arrays.
  if (number == 0) return nullptr;
  if (group == group_std && number <= sizeof(std_names) / sizeof(std_names[0]))
    return std_names[number - 1];
  // Being in range does not guarantee a name: 0xFF000C passes this test and still returns the null
  // placeholder.
  if (group == group_sys && number <= sizeof(sys_names) / sizeof(sys_names[0]))
    return sys_names[number - 1];
  return nullptr;
}

const char* group_name(unsigned int id) {
  switch (group_of(id)) {
    case group_global: return "global";
    case group_local: return "local";
    case group_std: return "std";
    case group_sys: return "sys";
    default: return "ns";
  }
}

// Masks off the kind tag, then walks the field's tables in order. The value 1 gives "TYPE_REQUEST"
// in a type field but "STATUS_OK" in a status field.
const char* known_value_name(unsigned int id, unsigned int value) {
  const value_table* const* tables = lookup_for(id & number_mask);
  if (tables == nullptr) return nullptr;
  for (; *tables != nullptr; ++tables) {
    const value_table& table = **tables;
    for (unsigned int i = 0; i < table.count; ++i)
      if (table.entries[i].value == value) return table.entries[i].text;
  }
  return nullptr;
}

// Falls back to group and decimal number when there is no name: 0xFF000C becomes "sys(12)".
string field_name(unsigned int id) {
  const char* name = known_field_name(id);
  if (name != nullptr) return string(name);
  char text[name_buffer_size];
  snprintf(text, sizeof text, "%s(%d)", group_name(id), static_cast<int>(id & 0xFFFFu));
  return string(text);
}

// Without a name the value is written in signed decimal and in hex, with a trailing space that is
// part of the text: 10 gives "10 0xa ", and 0xFFFFFFFF gives "-1 0xffffffff ".
string value_name(unsigned int id, unsigned int value) {
  const char* name = known_value_name(id, value);
  if (name != nullptr) return string(name);
  char text[name_buffer_size];
  snprintf(text, sizeof text, "%d 0x%x ", static_cast<int>(value), value);
  return string(text);
}

}  // namespace zm
