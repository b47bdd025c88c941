// The differential checks of zm::flat_view and zm::flat_builder against
// zm::message, shared by their libFuzzer programs (fuzz_view, fuzz_builder)
// and by the replay test of the ordinary suite. Like the checks of
// targets.h, each takes any bytes and answers null when every property held
// or a text saying which one failed.
#ifndef ARLAN_FUZZ_VIEW_CHECKS_H
#define ARLAN_FUZZ_VIEW_CHECKS_H

#include <stddef.h>

namespace zm_fuzz {

// Reads the bytes in every reader mode through a flat_view and through a
// message, and compares every answer: the field list, and for every field
// the input names, every id word it holds and a few fixed ids, under each of
// the eleven kinds, has, get with two fallbacks, find, value, the counts and
// every element of arrays, nested messages as views (two levels deep), and
// the view's full message.
const char* check_view(const unsigned char* data, size_t size);

// Reads the bytes as a sequence of flat_builder adds (every kind and every
// overload, nested messages in place and as bytes) and makes the same set
// calls on a message: reading the builder's bytes gives that message; the
// same adds into a buffer give the same bytes up to the first record that
// does not fit, which is refused whole; and the message's fields added in
// the order flatten writes them give flatten's bytes.
const char* check_builder(const unsigned char* data, size_t size);

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_VIEW_CHECKS_H
