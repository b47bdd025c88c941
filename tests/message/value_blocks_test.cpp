// The blocks that field values own cross to the host, which may grow or free
// them, so their sizes are part of what a message hands out: a string or
// byte value must end up in the same block however the field was made (set
// on a new or an existing field, ref and assign, read from flat bytes, deep
// copy, merge).
#include <gtest/gtest.h>

#include <vector>

#include "message/message.h"
#include "tests/message/flat_examples.h"
#include "tests/support/printers.h"

namespace {

const unsigned int lengths[] = {0, 1, 3, 7, 8, 9, 20, 255, 256, 300};

string text_of(unsigned int n) {
  string s;
  for (unsigned int i = 0; i < n; ++i) s.append(1u, static_cast<char>('a' + i % 26));
  return s;
}

vector<unsigned char> bytes_of(unsigned int n) {
  vector<unsigned char> v;
  for (unsigned int i = 0; i < n; ++i) v.push_back(static_cast<unsigned char>(i * 7));
  return v;
}

// What a default string assigned n characters holds them in: its own 7, or
// exactly n. A byte vector filled from empty: no block, or at least 8.
unsigned int assigned_string_capacity(unsigned int n) { return n > 7 ? n : 7; }
unsigned int filled_bytes_capacity(unsigned int n) { return n == 0 ? 0 : n > 8 ? n : 8; }

TEST(ValueBlocks, StringFieldsHoldTheirTextInTheSameBlockHoweverMade) {
  for (unsigned int n : lengths) {
    SCOPED_TRACE(n);
    const string text = text_of(n);

    zm::message set;
    set.set(zm::string_id(1), text);
    EXPECT_EQ(set.value(zm::string_id(1)).capacity(), assigned_string_capacity(n)) << "set of a new field";

    zm::message by_ref;
    by_ref.ref(zm::string_id(1)) = text;
    EXPECT_EQ(by_ref.value(zm::string_id(1)).capacity(), assigned_string_capacity(n)) << "ref, then assign";

    const zm::message read(flat_examples::flat_value(set));
    ASSERT_EQ(read.value(zm::string_id(1)), text);
    EXPECT_EQ(read.value(zm::string_id(1)).capacity(), assigned_string_capacity(n)) << "read from flat bytes";

    zm::message merged;
    merged.set(zm::u32_id(9), 1u);
    merged.merge(set);
    EXPECT_EQ(merged.value(zm::string_id(1)).capacity(), assigned_string_capacity(n)) << "merge";

    zm::message copy(read);  // the reader marked the body: a deep copy
    EXPECT_EQ(copy.value(zm::string_id(1)).capacity(), n) << "deep copy";

    zm::message grown;
    grown.set(zm::string_id(1), text_of(12));
    grown.set(zm::string_id(1), text);
    EXPECT_EQ(grown.value(zm::string_id(1)).capacity(), n > 12 ? n : 12u) << "set of an existing field";
  }
}

TEST(ValueBlocks, ByteFieldsHoldTheirBytesInTheSameBlockHoweverMade) {
  for (unsigned int n : lengths) {
    SCOPED_TRACE(n);
    const vector<unsigned char> bytes = bytes_of(n);

    zm::message set;
    set.set(zm::raw_id(1), bytes);
    set.set(zm::message_id(2), bytes);
    EXPECT_EQ(set.value(zm::raw_id(1)).capacity(), filled_bytes_capacity(n)) << "set of a new raw field";
    EXPECT_EQ(set.value(zm::message_id(2)).capacity(), filled_bytes_capacity(n)) << "set of a new message field";

    const zm::message read(flat_examples::flat_value(set));
    ASSERT_EQ(read.value(zm::raw_id(1)), bytes);
    EXPECT_EQ(read.value(zm::raw_id(1)).capacity(), filled_bytes_capacity(n)) << "read from flat bytes";
    EXPECT_EQ(read.value(zm::message_id(2)).capacity(), filled_bytes_capacity(n)) << "read from flat bytes";

    zm::message copy(read);
    EXPECT_EQ(copy.value(zm::raw_id(1)).capacity(), filled_bytes_capacity(n)) << "deep copy";
  }
}

TEST(ValueBlocks, ArrayElementsHoldTheirValuesInTheSameBlocksHoweverMade) {
  vector<string> strings;
  vector<vector<unsigned char> > raws;
  vector<unsigned int> u32s;
  for (unsigned int n : lengths) {
    strings.push_back(text_of(n));
    raws.push_back(bytes_of(n));
    u32s.push_back(n);
  }
  zm::message set;
  set.set(zm::string_array_id(1), strings);
  set.set(zm::raw_array_id(2), raws);
  set.set(zm::u32_array_id(3), u32s);
  const zm::message read(flat_examples::flat_value(set));
  const zm::message copy(read);
  const zm::message* const made[] = {&set, &read, &copy};
  for (const zm::message* m : made) {
    const vector<string>& s = m->value(zm::string_array_id(1));
    const vector<vector<unsigned char> >& r = m->value(zm::raw_array_id(2));
    const vector<unsigned int>& u = m->value(zm::u32_array_id(3));
    ASSERT_EQ(s.size(), strings.size());
    ASSERT_EQ(r.size(), raws.size());
    EXPECT_EQ(u.capacity(), u32s.size());
    for (unsigned int i = 0; i < s.size(); ++i) {
      SCOPED_TRACE(lengths[i]);
      EXPECT_EQ(s[i], strings[i]);
      EXPECT_EQ(s[i].capacity(), lengths[i]) << "string elements are exact copies";
      EXPECT_EQ(r[i], raws[i]);
      EXPECT_EQ(r[i].capacity(), filled_bytes_capacity(lengths[i]));
    }
  }
  EXPECT_EQ(set.value(zm::string_array_id(1)).capacity(), strings.size());
}

// Arrays read from flat bytes, element count by element count: each array's
// own block (none when empty, else room for at least eight elements) and
// every element's block, whatever the kind, for counts on both sides of the
// eight-element minimum. Byte-like arrays hold elements of lengths 0 up.
TEST(ValueBlocks, ArraysReadFromFlatBytesTakeTheBlocksOfTheirCounts) {
  const unsigned int counts[] = {0, 1, 2, 7, 8, 9, 16, 17};
  for (unsigned int count : counts) {
    SCOPED_TRACE(count);
    vector<string> strings;
    vector<vector<unsigned char> > raws;
    vector<message_bytes> messages;
    vector<unsigned int> u32s;
    vector<bool> bools;
    for (unsigned int i = 0; i < count; ++i) {
      const unsigned int n = lengths[i % (sizeof lengths / sizeof lengths[0])];
      strings.push_back(text_of(n));
      raws.push_back(bytes_of(n));
      messages.push_back(bytes_of(n));
      u32s.push_back(i * 3);
      bools.push_back(i % 2 == 0);
    }
    zm::message set;
    set.set(zm::string_array_id(1), strings);
    set.set(zm::raw_array_id(2), raws);
    set.set(zm::message_array_id(3), messages);
    set.set(zm::u32_array_id(4), u32s);
    set.set(zm::bool_array_id(5), bools);
    const zm::message read(flat_examples::flat_value(set));
    const unsigned int array_capacity = count == 0 ? 0 : count > 8 ? count : 8;
    const vector<string>& s = read.value(zm::string_array_id(1));
    const vector<vector<unsigned char> >& r = read.value(zm::raw_array_id(2));
    const vector<message_bytes>& m = read.value(zm::message_array_id(3));
    EXPECT_EQ(s.capacity(), array_capacity) << "string[]";
    EXPECT_EQ(r.capacity(), array_capacity) << "raw[]";
    EXPECT_EQ(m.capacity(), array_capacity) << "message[]";
    EXPECT_EQ(read.value(zm::u32_array_id(4)).capacity(), array_capacity) << "u32[]";
    EXPECT_EQ(read.value(zm::bool_array_id(5)).capacity(), array_capacity) << "bool[]";
    EXPECT_EQ(read.value(zm::u32_array_id(4)), u32s);
    EXPECT_EQ(read.value(zm::bool_array_id(5)), bools);
    ASSERT_EQ(s.size(), count);
    ASSERT_EQ(r.size(), count);
    ASSERT_EQ(m.size(), count);
    for (unsigned int i = 0; i < count; ++i) {
      const unsigned int n = lengths[i % (sizeof lengths / sizeof lengths[0])];
      SCOPED_TRACE(n);
      EXPECT_EQ(s[i], strings[i]);
      EXPECT_EQ(s[i].capacity(), n) << "string element";
      EXPECT_EQ(s[i].c_str()[n], '\0') << "string element's terminator";
      EXPECT_EQ(r[i], raws[i]);
      EXPECT_EQ(r[i].capacity(), filled_bytes_capacity(n)) << "raw element";
      EXPECT_EQ(m[i], messages[i]);
      EXPECT_EQ(m[i].capacity(), filled_bytes_capacity(n)) << "message element";
    }
  }
}

// A field read twice from one input (an id repeated) keeps the last value,
// in the block that value alone would take, for scalar byte and string
// values and for arrays, shorter or longer than the first.
TEST(ValueBlocks, ARepeatedFieldKeepsTheBlockOfItsLastValue) {
  const unsigned int pairs[][2] = {{3, 20}, {20, 3}, {0, 9}, {9, 0}, {8, 8}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair[0]);
    SCOPED_TRACE(pair[1]);
    zm::message first;
    zm::message second;
    vector<string> first_strings;
    vector<string> second_strings;
    for (unsigned int i = 0; i < pair[0]; ++i) first_strings.push_back(text_of(i));
    for (unsigned int i = 0; i < pair[1]; ++i) second_strings.push_back(text_of(i + 1));
    first.set(zm::raw_id(1), bytes_of(pair[0]));
    second.set(zm::raw_id(1), bytes_of(pair[1]));
    first.set(zm::string_id(2), text_of(pair[0]));
    second.set(zm::string_id(2), text_of(pair[1]));
    first.set(zm::string_array_id(3), first_strings);
    second.set(zm::string_array_id(3), second_strings);
    vector<unsigned char> flat = flat_examples::flat_value(first);
    const vector<unsigned char> more = flat_examples::flat_value(second);
    flat.insert(flat.last, more.first + 2, more.last);  // the records after the signature
    const zm::message read(flat);
    EXPECT_EQ(read.value(zm::raw_id(1)), bytes_of(pair[1]));
    EXPECT_EQ(read.value(zm::string_id(2)), text_of(pair[1]));
    const vector<string>& s = read.value(zm::string_array_id(3));
    ASSERT_EQ(s.size(), pair[1]);
    for (unsigned int i = 0; i < pair[1]; ++i) EXPECT_EQ(s[i], second_strings[i]);
    EXPECT_EQ(read.value(zm::raw_id(1)).capacity(), pair[1] > pair[0] ? filled_bytes_capacity(pair[1])
                                                                         : filled_bytes_capacity(pair[0]))
        << "a byte value grows its block, never shrinks it";
  }
}

}  // namespace
