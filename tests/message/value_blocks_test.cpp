// The blocks that field values own cross to the host, which may grow or free
// them, so their sizes are part of what a message hands out: a string or
// byte value must end up in the same block however the field was made (set
// on a new or an existing field, ref and assign, read from flat bytes, deep
// copy, merge).
#include <gtest/gtest.h>

#include <vector>

#include "message/message.h"
#include "tests/message/flat_examples.h"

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
    ASSERT_TRUE(read.value(zm::string_id(1)) == text);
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
    ASSERT_TRUE(read.value(zm::raw_id(1)) == bytes);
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
      EXPECT_TRUE(s[i] == strings[i]);
      EXPECT_EQ(s[i].capacity(), lengths[i]) << "string elements are exact copies";
      EXPECT_TRUE(r[i] == raws[i]);
      EXPECT_EQ(r[i].capacity(), filled_bytes_capacity(lengths[i]));
    }
  }
  EXPECT_EQ(set.value(zm::string_array_id(1)).capacity(), strings.size());
}

}  // namespace
