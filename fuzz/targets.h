// The fuzz targets' checks, shared by the libFuzzer programs in this folder
// and by the replay test of the ordinary suite (which runs the seeds and
// past findings through the same code on every build, Windows included).
//
// Each check takes any bytes, must neither crash nor misbehave under the
// sanitizers, and answers null when every property held or a text saying
// which one failed.
#ifndef ARLAN_FUZZ_TARGETS_H
#define ARLAN_FUZZ_TARGETS_H

#include <stddef.h>

#include <vector>

#include "support/vector.h"

namespace zm_fuzz {

// Reads the bytes in every mode, into a fresh message and into one that
// already holds fields; the reader's work stays within the input's length
// and the result writes within its flat_size.
const char* check_read(const unsigned char* data, size_t size);

// Reads the bytes in every mode and dumps the result; the dump's output stays
// within a fixed multiple of the input's length, and its terminal-safe form
// holds no control byte but the line ends and reads back, escape by escape,
// as the plain dump.
const char* check_dump(const unsigned char* data, size_t size);

// For every mode: reading, writing and reading again gives an equal message,
// flat_size is the encoding's length with every u32 counted long and every
// value length 2 bytes, and the buffer form of the writer agrees with the
// vector form at the exact length and refuses one byte less.
const char* check_round_trip(const unsigned char* data, size_t size);

// Reads the bytes as a sequence of operations on four message handles (every
// set, ref, remove, copy, assignment, merge, contains, ==, flatten and
// unflatten in every mode) and checks each step against a model of std::maps.
const char* check_ops(const unsigned char* data, size_t size);

// Reads the bytes as a sequence of operations on strings and on vectors of
// three instances and checks each step, the exact block sizes included,
// against std::string and std::vector.
const char* check_containers(const unsigned char* data, size_t size);

// The flat records of an encoding written by the library: the offset of each
// record's id word, found by the lengths that the format gives each kind.
// False when the records do not end exactly at the encoding's end (a length
// or count read past it counts as 0, so that nothing is read out of bounds).
bool record_offsets(const vector<unsigned char>& flat, std::vector<size_t>& at);

}  // namespace zm_fuzz

#endif  // ARLAN_FUZZ_TARGETS_H
