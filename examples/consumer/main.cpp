/*
 * Flattens a two-field message, decodes and dumps the bytes, and exits 0 if both messages match.
 */
#include "message/message.h"
#include "support/ostream.h"

int main() {
  zm::message m;
  m.set(zm::u32_id(2002), 5u);
  m.set(zm::string_id(2001), string("Lab card"));
  vector<unsigned char> flat;
  m.flatten(flat);
  zm::message back(flat);
  back.dump(cout, string());
  cout.flush();
  return back == m ? 0 : 1;
}
