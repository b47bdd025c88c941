/*
 * Runs the library's own dump and name lookups and hands their text on as std::string. Lengths are
 * passed along with the prefix and the field name, so a zero byte in them does not cut the text.
 */
#include "python/message_text.h"

#include "message/message.h"
#include "message/names.h"
#include "support/ostream.h"
#include "tools/common/string_buffer.h"

namespace zm_python {

std::string dump_text(const zm::message& m, const std::string& prefix) {
  string_buffer buffer;
  ostream out(&buffer);
  m.dump(out, string(prefix.data(), static_cast<unsigned int>(prefix.size())));
  out.flush();
  return buffer.text;
}

std::string field_name_text(unsigned int id) {
  const string name = zm::field_name(id);
  return std::string(name.c_str(), name.size());
}

std::string value_name_text(unsigned int id, unsigned int value) {
  const char* name = zm::known_value_name(id, value);
  return name ? std::string(name) : std::string();
}

}  // namespace zm_python
