// field_name, value_name and the handler table.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "message/message.h"
#include "message/names.h"
#include "tests/message/message_test_support.h"

namespace {

using zm_test::text;

// An id is read in two parts: bits 16 to 23 pick the name space (0x00 global, 0xFD local, 0xFE
// std, 0xFF sys, and 0x12 shows as ns), and the low 16 bits are the number within it. Only std and
// sys numbers that have a name print it; the rest fall back to the space and the decimal number,
// so 0x080007DA gives global(2010).
TEST(Names, FieldNames) {
  const struct {
    unsigned int id;
    const char* name;
  } cases[] = {
      {0x20FE0009, "STD_DESCR"},     // the kind tag plays no part
      {0x00FE0001, "STD_ID"},        {0x08FE000B, "STD_FINISHED"},
      {0x08FE000C, "std(12)"},       // past the std names
      {0x08FE0000, "std(0)"},        {0x88FF0001, "SYS_TO"},
      {0x08FF000B, "SYS_POLICY"},    {0x08FF000C, "sys(12)"},  // the gap in the sys names
      {0x08FF000D, "SYS_CTRL"},      {0x08FF000F, "SYS_CTRL_ARG"},
      {0x08FF0010, "sys(16)"},       {0x08000005, "global(5)"},
      {0x080007DA, "global(2010)"},  {0x08FD0003, "local(3)"},
      {0x0812000A, "ns(10)"},        {0x0800FFFF, "global(65535)"},
      {0x0E000002, "global(2)"},     // flag bits 25, 26 play no part either
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.name), text(zm::field_name(c.id)));
  }
}

// The field id decides which tables are searched and in what order, so one value can have several
// names: 0xFE000D is CMD_GET under 0x08FF0004 but ERROR_TIMEOUT under 0x08FF0008. A value found in
// no table prints as signed decimal, then unsigned hex, each followed by a space; 0xFFFFFFFF
// therefore gives "-1 0xffffffff ".
TEST(Names, ValueNamesByField) {
  const struct {
    unsigned int id;
    unsigned int value;
    // The trailing space of the number form is part of the expected text.
    const char* name;
  } cases[] = {
      {0x08FF0003, 1, "TYPE_REQUEST"},
      {0x08FF0003, 2, "TYPE_REPLY"},       // the type table before the status table
      {0x08FF0003, 0, "ERROR_OK"},         // only the error table has 0
      {0x08FF0003, 0xFE0006, "CMD_REMOVEOBJ"},
      {0x08FF0003, 3, "3 0x3 "},
      {0x08FF0004, 2, "STATUS_ERROR"},
      {0x08FF0004, 0xFE000D, "CMD_GET"},   // command before error
      {0x08FF0007, 0xFE0011, "CMD_CANCEL"},
      {0x08FF0007, 0xFE0008, "16646152 0xfe0008 "},  // named in neither table
      {0x08FF0007, 0xFE000C, "ERROR_BUSY"},  // no command 0xFE000C, the error table has it
      {0x08FF0007, 1, "1 0x1 "},           // SYS_CMD has no type table
      {0x08FF0008, 1, "1 0x1 "},
      {0x08FF0008, 0xFE000D, "ERROR_TIMEOUT"},
      {0x08FF0008, 0xFE0008, "16646152 0xfe0008 "},
      {0x08000007, 7, "7 0x7 "},
      {0x08000007, 0xFFFFFFFF, "-1 0xffffffff "},
      {0x08000007, 0x80000000, "-2147483648 0x80000000 "},
      {0x08FE0003, 1, "1 0x1 "},           // a std field selects no table
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::string(c.name), text(zm::value_name(c.id, c.value)));
  }
}

// Accounts for every index of the table: 22 placeholders and 64 named entries make up the 86.
TEST(Names, HandlerTable) {
  // Fatal on purpose: the fixed indexes below reach up to 85, and a shorter table would be read
  // past its end.
  ASSERT_EQ(86u, zm::handler_count);
  EXPECT_EQ(std::string("''"), zm::handler_names[0]);
  EXPECT_EQ(std::string("?"), zm::handler_names[18]);
  EXPECT_EQ(std::string("?"), zm::handler_names[19]);
  // Runs in step with numbered_names, so both need the same order and length. The numbering skips
  // ID_xxx7: index 33 holds ID_xxx8.
  const unsigned int numbered[] = {2, 5, 7, 8, 9, 10, 12, 33};
  const char* const numbered_names[] = {"ID_xxx0", "ID_xxx1", "ID_xxx2", "ID_xxx3",
                                        "ID_xxx4", "ID_xxx5", "ID_xxx6", "ID_xxx8"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(numbered_names[i]), zm::handler_names[numbered[i]]);
  // Starts with the 11 indexes checked above; the loop below adds the 11 plain ID_xxx ones.
  std::set<unsigned int> placeholders = {0, 18, 19, 2, 5, 7, 8, 9, 10, 12, 33};
  for (unsigned int i : {15, 28, 31, 45, 55, 57, 58, 59, 60, 61, 63}) {
    EXPECT_EQ(std::string("ID_xxx"), zm::handler_names[i]) << i;
    placeholders.insert(i);
  }
  // The other 64 name the peer's handlers. They are pinned as they stand,
  // since dumps of SYS_TO and SYS_FROM show them, and no two are alike.
  const std::map<unsigned int, std::string> named = {
      {1, "ID_KERNEL"},     {3, "ID_CONFIG"},    {4, "ID_LOGGER"},     {6, "ID_CLOCK"},
      {11, "ID_USERS"},     {13, "ID_FILES"},    {14, "ID_NETWORK"},   {16, "ID_ROUTES"},
      {17, "ID_FILTER"},    {20, "ID_BRIDGE"},   {21, "ID_QUEUE"},     {22, "ID_PORTS"},
      {23, "ID_LINKS"},     {24, "ID_SERIAL"},   {25, "ID_MODEM"},     {26, "ID_DIALER"},
      {27, "ID_TUNNEL"},    {29, "ID_ADDRESS"},  {30, "ID_NAMES"},     {32, "ID_ALARM"},
      {34, "ID_HEALTH"},    {35, "ID_POWER"},    {36, "ID_SENSOR"},    {37, "ID_BACKUP"},
      {38, "ID_UPGRADE"},   {39, "ID_LICENSE"},  {40, "ID_SCHEDULER"}, {41, "ID_SCRIPT"},
      {42, "ID_CONSOLE"},   {43, "ID_TERMINAL"}, {44, "ID_SESSION"},   {46, "ID_ACCOUNT"},
      {47, "ID_POLICY"},    {48, "ID_COUNTER"},  {49, "ID_GRAPH"},     {50, "ID_MONITOR"},
      {51, "ID_PROBE"},     {52, "ID_TRACE"},    {53, "ID_PACKET"},    {54, "ID_SNIFFER"},
      {56, "ID_LEASE"},     {62, "ID_RELAY"},    {64, "ID_RADIO"},     {65, "ID_WIRELESS"},
      {66, "ID_SCANNER"},   {67, "ID_CHANNEL"},  {68, "ID_BEACON"},    {69, "ID_ANTENNA"},
      {70, "ID_STATION"},   {71, "ID_REGISTRY"}, {72, "ID_ACCESS"},    {73, "ID_SHAPER"},
      {74, "ID_MANGLE"},    {75, "ID_TRANSLATE"}, {76, "ID_SWITCH"},   {77, "ID_VLAN"},
      {78, "ID_BONDING"},   {79, "ID_MIRROR"},   {80, "ID_WATCHDOG"},  {81, "ID_PROXY"},
      {82, "ID_CACHE"},     {83, "ID_EMAIL"},    {84, "ID_PRINTER"},   {85, "ID_STORAGE"},
  };
  // A map drops a repeated key, so an index listed twice above would show here as a smaller size.
  ASSERT_EQ(64u, named.size());
  std::set<std::string> distinct;
  for (unsigned int i = 0; i < zm::handler_count; ++i) {
    const auto it = named.find(i);
    // An index missing from the map must be a known placeholder. As 64 and 22 add up to 86,
    // passing for every index also means that no index is in both sets.
    if (it == named.end()) {
      EXPECT_EQ(1u, placeholders.count(i)) << "entry " << i << " is neither named nor a placeholder";
      continue;
    }
    EXPECT_EQ(it->second, zm::handler_names[i]) << i;
    // insert reports false in second when the name is already there, which catches one name given
    // to two indexes. Placeholders never get here, so ID_xxx may repeat.
    EXPECT_TRUE(distinct.insert(it->second).second) << it->second << " stands twice";
  }
}

}  // namespace
