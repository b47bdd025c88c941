// The checks behind the fuzz targets (see targets.h).
#include "fuzz/targets.h"

#include <string.h>

#include <string>
#include <vector>

#include "fuzz/console_sink.h"
#include "fuzz/heap_bound.h"
#include "message/body.h"
#include "message/dump.h"
#include "message/format.h"
#include "message/kinds.h"
#include "message/message.h"
#include "message/message_access.h"
#include "support/ostream.h"
#include "tools/common/string_buffer.h"

namespace zm_fuzz {

namespace {

const int modes[] = {zm::mode_normal, zm::mode_pass_through, zm::mode_bare};

// A dump writes at most this many bytes per input byte (plus one byte's
// worth for the empty input): a line costs its record at least one input
// byte, and no line is longer than the deepest prefix (65 levels of four
// blanks), a field name and a short value, while longer values (strings)
// cost their own bytes.
const size_t dump_bytes_per_input_byte = 400;

// The reader takes lengths as 32-bit counts; longer inputs are cut.
unsigned int input_length(size_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(size);
}

// Some array holds more elements than a record can count, which the writer
// cuts (only legacy entries appending to one array can build that).
bool has_overlong_array(const zm::message& m) {
  for (const zm::array_node* n = zm::message_access::body(m)->arrays; n; n = n->next) {
    unsigned int size = 0;
    zm::visit_node(*n, [&](auto, const auto& elements) { size = elements.size(); });
    if (size > zm::flat::long_max) return true;
  }
  return false;
}

std::string dump_text(const zm::message& m, bool terminal_safe) {
  string_buffer sink;
  {
    ostream out(&sink);
    if (terminal_safe)
      zm::dump_terminal_safe(m, out, string());
    else
      m.dump(out, string());
  }
  return sink.text;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The terminal-safe text with its escapes (\\ and \xHH, lower-case digits)
// read back; false when it holds a byte a terminal acts on (other than the
// line ends) or an escape that is not one of the two.
bool unescape_terminal_safe(const std::string& safe, std::string& out) {
  for (size_t i = 0; i < safe.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(safe[i]);
    if (c == '\n') {
      out.push_back('\n');
    } else if (c < 0x20 || c > 0x7E) {
      return false;
    } else if (c != '\\') {
      out.push_back(static_cast<char>(c));
    } else if (i + 1 < safe.size() && safe[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (i + 3 < safe.size() && safe[i + 1] == 'x' && hex_value(safe[i + 2]) >= 0 &&
               hex_value(safe[i + 3]) >= 0) {
      out.push_back(static_cast<char>(hex_value(safe[i + 2]) * 16 + hex_value(safe[i + 3])));
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// How much flat_size exceeds the length of an encoding that the writer made:
// the bound counts every u32 in the long form and every length of a string,
// message or raw value as 2 bytes, so 3 bytes for each u32 written short and
// 1 for each such value written with a 1-byte length. Found by walking the
// records; -1 when they do not end exactly at the end of the encoding.
long long bound_slack(const vector<unsigned char>& flat) {
  using namespace zm::flat;
  std::vector<size_t> at;
  if (!record_offsets(flat, at)) return -1;
  long long slack = 0;
  for (size_t o : at) {
    const unsigned int word = get32(flat.first + o);
    const unsigned int kind = word & zm::kind_mask;
    if (zm::kind_name(kind) == nullptr) return -1;  // the writer writes no record of another kind
    if (!(word & short_flag)) continue;
    if (kind == zm::u32_tag)
      slack += u32_long_size - u32_short_size;
    else if (kind == zm::string_tag || kind == zm::message_tag || kind == zm::raw_tag)
      slack += long_length_size - short_length_size;
  }
  return slack;
}

// A message holding fields of every kind that the input may name or not.
zm::message prefilled() {
  zm::message m;
  m.set(zm::bool_id(5), false);
  m.set(zm::u32_id(2), 1u);
  m.set(zm::string_id(1), string("old"));
  vector<unsigned int> u32s;
  u32s.push_back(7);
  m.set(zm::u32_array_id(0xFF0002), u32s);
  return m;
}

// Decodes the input into a new message in every mode and runs check(message)
// on each; the first failure check reports, or null.
template <class Check>
const char* in_every_mode(const unsigned char* data, size_t size, Check check) {
  for (int mode : modes) {
    zm::message m;
    if (!within_heap(decode_bound(size), [&] { m.unflatten(data, input_length(size), mode); }))
      return "the decode held more heap than the bound for its input's length";
    if (const char* failure = check(m)) return failure;
  }
  return nullptr;
}

const char* const decode_over_bound = "the decode held more heap than the bound for its input's length";

}  // namespace

const char* check_read(const unsigned char* data, size_t size) {
  const unsigned int length = input_length(size);
  for (int mode : modes) {
    zm::message fresh;
    unsigned long long steps = 0;
    if (!within_heap(decode_bound(size), [&] { steps = zm::flat::read(fresh, data, length, mode); }))
      return decode_over_bound;
    if (steps > static_cast<unsigned long long>(length) + 1)
      return "the reader took more steps than the input has bytes";
    zm::message filled = prefilled();
    const zm::message sharer = filled;
    if (!within_heap(decode_bound(size), [&] { zm::flat::read(filled, data, length, mode); }))
      return decode_over_bound;
    if (!(sharer == prefilled())) return "decoding changed a message that shared the body";
    for (const zm::message* m : {&fresh, &filled}) {
      vector<unsigned char> flat;
      m->flatten(flat);
      if (flat.size() > m->flat_size()) return "the encoding is longer than flat_size";
    }
  }
  return nullptr;
}

const char* check_dump(const unsigned char* data, size_t size) {
  return in_every_mode(data, size, [&](const zm::message& m) -> const char* {
    console_sink sink;
    {
      consolebuf buffer(STD_OUTPUT_HANDLE);
      ostream out(&buffer);
      // The dump decodes the nested messages, each level while the ones
      // above it are held.
      if (!within_heap(dump_bound(size), [&] { m.dump(out, string()); }))
        return "the dump held more heap than the bound for its input's length";
    }
    if (sink.bytes() > dump_bytes_per_input_byte * (size + 1))
      return "the dump is out of proportion to the input";
    // The same dump in text, and its terminal-safe form: that holds no byte
    // a terminal acts on but the line ends, and its escapes read back to
    // exactly the plain dump.
    const std::string plain = dump_text(m, false);
    if (plain.size() != sink.bytes()) return "the dump wrote other bytes to the console than to a buffer";
    std::string back;
    if (!unescape_terminal_safe(dump_text(m, true), back))
      return "the terminal-safe dump holds a control byte or a malformed escape";
    if (back != plain) return "the terminal-safe dump does not read back as the dump";
    return nullptr;
  });
}

const char* check_round_trip(const unsigned char* data, size_t size) {
  return in_every_mode(data, size, [](const zm::message& first) -> const char* {
    vector<unsigned char> flat;
    first.flatten(flat);
    if (flat.size() < zm::flat::signature_size || flat.first[0] != zm::flat::signature_byte0 ||
        flat.first[1] != zm::flat::signature_byte1)
      return "the encoding does not start with the signature";
    if (flat.size() > first.flat_size()) return "the encoding is longer than flat_size";
    const long long slack = bound_slack(flat);
    if (slack < 0) return "the encoding's records do not end at its end";
    if (first.flat_size() != flat.size() + static_cast<unsigned long long>(slack))
      return "flat_size is not the encoding's length with every u32 long and every length 2 bytes";
    zm::message second;
    if (!within_heap(decode_bound(flat.size()), [&] { second = flat; }))
      return decode_over_bound;
    if (!has_overlong_array(first) && !(first == second))
      return "reading, writing and reading again changed the message";

    // The buffer form at the exact length writes the same bytes; one byte
    // less writes nothing, warns and still reports the full length.
    std::vector<unsigned char> buffer(flat.size() + 1, 0xEE);
    unsigned int capacity = flat.size();
    first.flatten(buffer.data(), &capacity);
    if (capacity != flat.size() || memcmp(buffer.data(), flat.first, flat.size()) != 0 ||
        buffer[flat.size()] != 0xEE)
      return "the buffer form differs from the vector form";
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    capacity = flat.size() - 1;
    {
      console_sink sink;
      first.flatten(buffer.data(), &capacity);
      if (sink.head() != "WARNING: too small buffer for flatten\n")
        return "a buffer one byte short gave no warning";
    }
    if (capacity != flat.size()) return "a buffer one byte short did not learn the full length";
    for (unsigned char b : buffer)
      if (b != 0xEE) return "the writer wrote into a buffer that was too small";
    return nullptr;
  });
}

}  // namespace zm_fuzz
