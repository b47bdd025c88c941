// Removing fields from long lists: a removal costs what a lookup costs
// (through the side index, with the node before found by its id), also for
// an absent id, and the lists keep exactly the order a plain list would:
// newest first, each removed node unlinked where it stood, as the dump and
// the deep copy (which reverses them) show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "message/body.h"
#include "message/message.h"
#include "tests/message/message_test_support.h"

namespace {

using zm_test::body_of;

template <class Node>
std::vector<unsigned int> ids_of(const Node* head) {
  std::vector<unsigned int> ids;
  for (const Node* n = head; n; n = n->next) ids.push_back(n->id);
  return ids;
}

// Removes in a drawn order (oldest first, newest first, random, absent ids
// between) from lists of strings and of u32 arrays, checking both lists
// against a model after every step of a sample and at the end, and the
// lookups and deep copy after.
TEST(RemoveCost, ListOrderIsThatOfThePlainList) {
  std::mt19937 random(27);
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    zm::message m;
    std::vector<unsigned int> scalars, arrays;  // model, newest first
    for (unsigned int i = 1; i <= 300; ++i) {
      m.set(zm::string_id(i), string("v"));
      scalars.insert(scalars.begin(), zm::string_id(i).id());
      m.ref(zm::u32_array_id(i)).push_back(i);
      arrays.insert(arrays.begin(), zm::u32_array_id(i).id());
    }
    std::vector<unsigned int> numbers;
    for (unsigned int i = 1; i <= 300; ++i) numbers.push_back(i);
    if (order == 1) std::reverse(numbers.begin(), numbers.end());
    if (order == 2) std::shuffle(numbers.begin(), numbers.end(), random);
    numbers.resize(290);  // ten left, fewer than the threshold: the index stays
    for (size_t k = 0; k < numbers.size(); ++k) {
      const unsigned int i = numbers[k];
      m.remove(zm::string_id(i));
      m.remove(zm::u32_array_id(i));
      m.remove(zm::string_id(100000 + i));  // absent
      scalars.erase(std::find(scalars.begin(), scalars.end(), zm::string_id(i).id()));
      arrays.erase(std::find(arrays.begin(), arrays.end(), zm::u32_array_id(i).id()));
      if (k % 37 == 0 || k + 1 == numbers.size()) {
        ASSERT_EQ(scalars, ids_of(body_of(m)->scalars));
        ASSERT_EQ(arrays, ids_of(body_of(m)->arrays));
      }
    }
    // New fields go to the head; lookups find every field left.
    m.set(zm::string_id(5000), string("new"));
    scalars.insert(scalars.begin(), zm::string_id(5000).id());
    EXPECT_EQ(scalars, ids_of(body_of(m)->scalars));
    for (unsigned int id : scalars) EXPECT_TRUE(m.has(zm::string_id(id & ~zm::kind_mask)));
    // The deep copy lists them reversed.
    zm::message copy(m);  // ref marked the body
    ASSERT_NE(body_of(copy), body_of(m));
    std::vector<unsigned int> reversed(scalars.rbegin(), scalars.rend());
    EXPECT_EQ(reversed, ids_of(body_of(copy)->scalars));
    // And the copy removes as well.
    copy.remove(zm::string_id(5000));
    reversed.pop_back();
    EXPECT_EQ(reversed, ids_of(body_of(copy)->scalars));
  }
}

#ifndef NDEBUG
// Lookup steps to remove every one of n string fields, oldest first, and to
// remove n absent ids from the full list.
struct remove_steps {
  unsigned long long oldest_first;
  unsigned long long absent;
};

remove_steps steps_to_remove(unsigned int n) {
  zm::message m;
  for (unsigned int i = 1; i <= n; ++i) m.set(zm::string_id(i), string());
  remove_steps r;
  unsigned long long before = zm::list_lookup_steps;
  for (unsigned int i = 1; i <= n; ++i) m.remove(zm::string_id(n + i));
  r.absent = zm::list_lookup_steps - before;
  before = zm::list_lookup_steps;
  for (unsigned int i = 1; i <= n; ++i) m.remove(zm::string_id(i));
  r.oldest_first = zm::list_lookup_steps - before;
  EXPECT_EQ(nullptr, body_of(m)->scalars);
  return r;
}

TEST(RemoveCost, RemovingOldestFirstAndAbsentIdsIsLinear) {
  const remove_steps small = steps_to_remove(10000);
  const remove_steps large = steps_to_remove(20000);
  // Walking the list from the head, oldest first took n^2 / 2 steps.
  EXPECT_LT(large.oldest_first, 2.5 * small.oldest_first) << small.oldest_first << " then " << large.oldest_first;
  EXPECT_LT(large.oldest_first, 20u * 20000u);
  EXPECT_LT(large.absent, 2.5 * small.absent) << small.absent << " then " << large.absent;
  EXPECT_LT(large.absent, 10u * 20000u);
}
#endif

}  // namespace
