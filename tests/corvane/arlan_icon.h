// The Arlan icon (group resource 300) as corvane describes it: 16 by 16
// pixels, 16 colours in one plane of 4 bits, a 296-byte image resource 1.
// The host library's own tests and the tests of the loaded plug-in both
// check an icon against it.
#ifndef ARLAN_TESTS_CORVANE_ARLAN_ICON_H
#define ARLAN_TESTS_CORVANE_ARLAN_ICON_H

#include <gtest/gtest.h>

#include "corvane/corvane.h"

// Call through ASSERT_NO_FATAL_FAILURE: an icon corvane does not know stops
// the test.
inline void expect_arlan_icon(const IIcon* icon) {
  corvane::icon_info info;
  ASSERT_TRUE(corvane::describe_icon(icon, &info));
  EXPECT_EQ(info.width, 16u);
  EXPECT_EQ(info.height, 16u);
  EXPECT_EQ(info.colours, 16u);
  EXPECT_EQ(info.planes, 1u);
  EXPECT_EQ(info.bits, 4u);
  EXPECT_EQ(info.bytes, 296u);
  EXPECT_EQ(info.image_id, 1u);
}

#endif  // ARLAN_TESTS_CORVANE_ARLAN_ICON_H
