// The guide arrow's picture index: the nearest multiple of 45 degrees with halves going up, the
// side each turn goes to, the viewer's own turn taken out, and height differences ignored.
#include "ControlPanel/GuideArrowIndex.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideArrowIndex, NearestEighthOfATurn)
{
    struct Case
    {
        double degrees;
        int index;
    };
    const Case cases[] = {
        {0.0, 0}, {45.0, 1}, {-45.0, 7}, {90.0, 2}, {-90.0, 6}, {180.0, 4}, {-180.0, 4},
        {22.5, 1}, {-22.5, 0}, {22.4, 0}, {67.5, 2}, {157.4, 3}, {-157.5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(c.index, GuideArrowIndexForAngle(c.degrees));
    }
}

TEST(GuideArrowIndex, TargetsAroundAnUnturnedViewer)
{
    struct Case
    {
        const char* what;
        Triple target;
        int index;
    };
    const Triple viewer(10.0, 2.0, 10.0);
    const Case cases[] = {
        {"straight ahead", Triple(10.0, 2.0, 0.0), 0},
        {"ahead and to the right", Triple(15.0, 2.0, 5.0), 1},
        {"ahead and to the left", Triple(5.0, 2.0, 5.0), 7},
        {"to the right", Triple(30.0, 2.0, 10.0), 2},
        {"behind", Triple(10.0, 2.0, 40.0), 4},
        {"ahead, far above", Triple(10.0, 90.0, 0.0), 0},
        {"ahead and to the right, below", Triple(15.0, -40.0, 5.0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.index, GuideArrowIndex(c.target, viewer, FastOri::identity()));
    }
    // Two targets that differ only in height show the same picture.
    EXPECT_DOUBLE_EQ(GuideArrowAngle(Triple(13.0, 2.0, 4.0), viewer, FastOri::identity()),
                     GuideArrowAngle(Triple(13.0, 70.0, 4.0), viewer, FastOri::identity()));
}

TEST(GuideArrowIndex, TheViewersTurnIsTakenOut)
{
    // Turned a quarter to the left about the vertical axis, the viewer faces world -x.
    FastOri turned;
    turned.setAxisAngle(Triple(0.0, 1.0, 0.0), 90.0);
    const Triple viewer(0.0, 0.0, 0.0);
    EXPECT_EQ(0, GuideArrowIndex(Triple(-5.0, 0.0, 0.0), viewer, turned));
    EXPECT_EQ(4, GuideArrowIndex(Triple(5.0, 0.0, 0.0), viewer, turned));
    // World -z is now on the viewer's right.
    EXPECT_EQ(2, GuideArrowIndex(Triple(0.0, 0.0, -5.0), viewer, turned));
}

}  // namespace
