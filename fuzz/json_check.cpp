// The JSON round trip check (json_check.h).
#include "fuzz/json_check.h"

#include <string>
#include <vector>

#include "message/message.h"
#include "tools/json/message_json.h"

namespace zm_fuzz {

namespace {

zm::message read_in(const unsigned char* data, size_t size, int mode) {
  zm::message m;
  m.unflatten(size ? data : nullptr, static_cast<unsigned int>(size), mode);
  return m;
}

}  // namespace

const char* check_json(const unsigned char* data, size_t size) {
  if (size > 0xFFFFFFFFu) return nullptr;
  const int modes[] = {zm::mode_normal, zm::mode_pass_through, zm::mode_bare};
  for (int mode : modes) {
    const zm::message original = read_in(data, size, mode);
    std::string text;
    std::vector<unsigned char> packed;
    try {
      text = zm_json::to_json(original).dump();
      const zm_json::json parsed = zm_json::parse_document(text);
      if (parsed.dump() != text) return "the document reads back as another document";
      packed = zm_json::pack_json(parsed);
    } catch (const zm_json::pack_error&) {
      return "a document of a message read from bytes does not pack";
    } catch (const std::exception&) {
      return "a document of a message read from bytes cannot be written or parsed";
    }
    const int again = mode == zm::mode_bare ? zm::mode_normal : mode;
    const zm::message back = read_in(packed.data(), packed.size(), again);
    if (!(back == original)) return "the packed bytes read back to another message";
    if (zm_json::to_json(back).dump() != text) return "the packed bytes give another document";
  }
  return nullptr;
}

}  // namespace zm_fuzz
