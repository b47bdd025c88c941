// ref<T>: retain the new, release the old, store; release on destruction.
// Checked with a counted object that follows the host's counting rule and
// writes every retain, release and destruction to a shared journal.
#include "plugin/host/ref.h"

#include <string>

#include <gtest/gtest.h>

namespace {

class Counted {
 public:
  Counted(const char* name, std::string* journal) : name(name), journal(journal) {}

  void retain() {
    ++count;
    *journal += std::string("+") + name;
  }
  void release() {
    *journal += std::string("-") + name;
    // A release at count 0 or 1 both end in destruction, and the count is then set to 0 rather
    // than left at -1.
    if (--count > 0) return;
    count = 0;
    *journal += std::string("~") + name;
    // Only a flag is set, since the fixture owns the objects and the tests still read them
    // afterwards.
    destroyed = true;
  }

  const char* name;
  std::string* journal;
  int count = 0;
  bool destroyed = false;
};

class RefTest : public ::testing::Test {
 protected:
  std::string journal;
  Counted a{"a", &journal};
  Counted b{"b", &journal};
};

TEST_F(RefTest, EmptyHolderIsNullAndReleasesNothing) {
  {
    ref<Counted> holder;
    EXPECT_FALSE(holder);
    EXPECT_EQ(nullptr, holder.get());
    holder.reset();
  }
  EXPECT_EQ("", journal);
}

TEST_F(RefTest, HoldingTakesOneReferenceAndDestructionGivesItBack) {
  {
    ref<Counted> holder(&a);
    EXPECT_TRUE(holder);
    EXPECT_EQ(&a, holder.get());
    EXPECT_EQ(&a, holder.operator->());
    EXPECT_EQ(1, a.count);
  }
  EXPECT_EQ("+a-a~a", journal);
}

TEST_F(RefTest, AssignmentRetainsTheNewBeforeReleasingTheOld) {
  ref<Counted> holder(&a);
  holder = &b;
  EXPECT_EQ("+a+b-a~a", journal);
  EXPECT_EQ(&b, holder.get());
  holder = static_cast<Counted*>(nullptr);
  EXPECT_EQ("+a+b-a~a-b~b", journal);
  EXPECT_FALSE(holder);
}

TEST_F(RefTest, StoringTheHeldObjectAgainKeepsItAlive) {
  ref<Counted> holder(&a);
  // The count goes 1, 2, 1; releasing first would reach 0 and destroy the object still being
  // stored.
  holder = &a;
  EXPECT_FALSE(a.destroyed);
  EXPECT_EQ(1, a.count);
  EXPECT_EQ("+a+a-a", journal);
  ref<Counted>& same = holder;
  holder = same;
  EXPECT_FALSE(a.destroyed);
  EXPECT_EQ(1, a.count);
}

TEST_F(RefTest, CopiesShareTheObjectEachWithItsOwnReference) {
  {
    ref<Counted> first(&a);
    ref<Counted> second(first);
    EXPECT_EQ(2, a.count);
    ref<Counted> third;
    third = second;
    EXPECT_EQ(3, a.count);
    second.reset();
    EXPECT_FALSE(second);
    EXPECT_EQ(2, a.count);
  }
  // Leaving the scope drops the last two references, held by first and third, as second was
  // already reset.
  EXPECT_TRUE(a.destroyed);
  EXPECT_EQ(0, a.count);
}

TEST_F(RefTest, ResetReleasesOnceAndLeavesTheHolderEmpty) {
  ref<Counted> holder(&a);
  holder.reset();
  holder.reset();
  EXPECT_EQ("+a-a~a", journal);
}

}  // namespace
