/*
 * Checks how a percentage becomes a bar's fill rectangle, with values outside 0 to 100 refused,
 * and how a stored position clamps such values instead.
 */
#include "BarGeometry.h"

#include <gtest/gtest.h>

namespace wexley {
namespace {

TEST(BarGeometry, FillKeepsItsMargins) {
    BarRect r;
    ASSERT_TRUE(GetBarRect(0, 206, 17, r));
    EXPECT_EQ(r, (BarRect{3, 4, 3, 14}));
    ASSERT_TRUE(GetBarRect(100, 206, 17, r));
    EXPECT_EQ(r.right, 203);
    ASSERT_TRUE(GetBarRect(50, 206, 17, r));
    // The full fill runs from 3 to 203, so one percent is 2 pixels.
    EXPECT_EQ(r.right, 3 + 100);
    BarRect untouched{1, 2, 3, 4};
    EXPECT_FALSE(GetBarRect(100.5, 206, 17, untouched));
    EXPECT_FALSE(GetBarRect(-0.1, 206, 17, untouched));
    EXPECT_EQ(untouched, (BarRect{1, 2, 3, 4}));
}

TEST(BarGeometry, OnlyVisibleChangesDraw) {
    BarPosition bar;
    EXPECT_TRUE(bar.Set(150, 206, 17));
    EXPECT_EQ(bar.Value(), 100.0);
    // The 150 above was clamped to 100, so nothing changes here.
    EXPECT_FALSE(bar.Set(100, 206, 17)) << "the same position draws once";
    EXPECT_TRUE(bar.Set(-5, 206, 17));
    EXPECT_EQ(bar.Value(), 0.0);
    EXPECT_FALSE(bar.Set(0.2, 206, 17)) << "less than a pixel: stored, not drawn";
    EXPECT_EQ(bar.Value(), 0.2);
    // 2 pixels: the right edge goes from 3 to 5.
    EXPECT_TRUE(bar.Set(1.0, 206, 17));
}

}  // namespace
}  // namespace wexley
