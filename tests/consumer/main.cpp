// Builds a message, flattens it, reads the bytes back into a second message
// and checks that every field came through; then dumps the copy to the
// standard output. Exit status 0 when everything matched, 1 otherwise.
#include <stdio.h>
#include <string.h>

#include "message/message.h"
#include "support/ostream.h"
#include "support/string.h"
#include "support/vector.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "zm_consumer: FAILED: %s\n", what);
    ++failures;
  }
}

}  // namespace

int main() {
  zm::message m;
  m.set(zm::string_id(1), string("wlan1"));
  m.set(zm::u32_id(2002), 5u);
  m.set(zm::bool_id(2004), true);
  const unsigned char mac[] = {0x00, 0x40, 0x96, 0xA1, 0xB2, 0xC3};
  m.set(zm::raw_id(1001), vector<unsigned char>(mac, mac + sizeof mac));

  vector<unsigned char> flat;
  m.flatten(flat);
  // flat_size bounds the encoding; a buffer of that size takes it whole and
  // receives the same bytes.
  check(flat.size() <= m.flat_size(), "the encoding fits in flat_size bytes");
  unsigned char buffer[256];
  unsigned int length = sizeof buffer;
  m.flatten(buffer, &length);
  check(length == flat.size() && memcmp(buffer, flat.first, length) == 0,
        "both flatten operations write the same bytes");
  check(flat.size() > 2 && flat.first[0] == 0x4D && flat.first[1] == 0x32,
        "flat bytes start with the signature 4D 32");

  zm::message back(flat);
  check(back == m, "the message read back equals the one flattened");
  check(back.get(zm::u32_id(2002), 0u) == 5u, "u32 2002 is 5");
  check(back.get(zm::bool_id(2004), false), "bool 2004 is true");
  const string name = back.get(zm::string_id(1), string());
  check(name.size() == 5 && memcmp(name.c_str(), "wlan1", 5) == 0, "string 1 is wlan1");
  const vector<unsigned char> raw = back.get(zm::raw_id(1001));
  check(raw.size() == sizeof mac && memcmp(raw.first, mac, sizeof mac) == 0,
        "raw 1001 is the MAC address");

  back.dump(cout, string());
  cout.flush();
  if (failures == 0) printf("zm_consumer: ok\n");
  return failures == 0 ? 0 : 1;
}
