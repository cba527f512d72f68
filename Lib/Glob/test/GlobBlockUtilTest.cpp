// Block utilities: the box and radius of a transformed unit cube, the stretch between two
// transforms, the file-range fit of descriptions, joint scaling and group bookkeeping.
#include "Glob/GlobBlockUtil.h"

#include "Env/EnvAccessors.h"
#include "Glob/GlobDasp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The order is part of the contract: the tests pick output corners by these indices, and the
// transform tests expect 0, 1, 4 and 5 to move with the second matrix and the rest with the first.
// Reordering the table would break them even though the cube stayed the same.
void UnitCubeCorners(FastTriple c[8])
{
    // Top (y1) corners 0, 1, 4, 5; bottom (y0) corners 2, 3, 6, 7.
    const float v[8][3] = {{1, 1, 1}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 8; ++i)
        c[i] = FastTriple{v[i][0], v[i][1], v[i][2]};
}

Mat4Float Identity()
{
    Mat4Float m;
    m.setIdentity();
    return m;
}

} // namespace

TEST(GlobBlockUtil, UnitCubeBoxAndRadius)
{
    FastTriple corners[8], out[8];
    UnitCubeCorners(corners);
    GlobTransformBoxCorners(corners, out, Identity(), Identity());
    FastTriple size, centre;
    GlobBoxOfPoints(out, &size, &centre);
    EXPECT_EQ(size.x, 1.0f);
    EXPECT_EQ(size.y, 1.0f);
    EXPECT_EQ(size.z, 1.0f);
    EXPECT_EQ(centre.x, 0.5f);
    EXPECT_EQ(centre.y, 0.5f);
    EXPECT_EQ(centre.z, 0.5f);
    // Each corner lies 0.5 from the centre on all three axes, so the radius is sqrt(3 * 0.25),
    // about 0.866.
    EXPECT_DOUBLE_EQ(GlobRadiusOfPoints(out, &centre), std::sqrt(3.0) / 2.0);
}

// Row 3 of a matrix holds the translation, so element (3, 1) is the y shift. Top corners go from 1
// to 5 and bottom ones stay at 0, which gives a box 5 high centred at 2.5.
TEST(GlobBlockUtil, TopCornersFollowTheSecondTransform)
{
    FastTriple corners[8], out[8];
    UnitCubeCorners(corners);
    Mat4Float lifted = Identity();
    lifted.setElement(3, 1, 4.0f); // the top moves up by 4
    GlobTransformBoxCorners(corners, out, Identity(), lifted);
    for (int i : {0, 1, 4, 5})
        EXPECT_EQ(out[i].y, 5.0f) << i;
    for (int i : {2, 3, 6, 7})
        EXPECT_EQ(out[i].y, 0.0f) << i;
    FastTriple size, centre;
    GlobBoxOfPoints(out, &size, &centre);
    EXPECT_EQ(size.y, 5.0f);
    EXPECT_EQ(centre.y, 2.5f);
}

TEST(GlobBlockUtil, DescriptionsFitTheFileRanges)
{
    struct Case
    {
        int transform, row, column;
        float value;
        u32 flags;
        bool fits;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rotation elements (rows 0 to 2) are held to 100 either way and translations (row 3) to 1000,
    // both ends included. A placeholder may exceed the rotation limit, as 150 shows, but not reach
    // 1000.5. The second transform counts only under its flag.
    const Case cases[] = {
        {0, 0, 0, 150.0f, 0, false},
        {0, 0, 0, 150.0f, GlobBlockFlagPlaceholder, true},
        {0, 1, 2, -100.0f, 0, true},
        {0, 2, 1, 1000.5f, GlobBlockFlagPlaceholder, false},
        {0, 3, 0, -1000.0f, 0, true},
        {0, 3, 2, 1000.5f, 0, false},
        {0, 3, 1, nan, 0, true},
        {1, 0, 0, 150.0f, 0, true},                         // second transform unused
        {1, 0, 0, 150.0f, GlobBlockFlagTwoTransforms, false},
        {1, 3, 0, -1001.0f, GlobBlockFlagTwoTransforms, false},
    };
    for (const Case& c : cases) {
        // A fresh copy of the default for each case, so exactly one matrix element is out of the
        // ordinary.
        GlobBlockDesc d = GlobDefaultBlockDesc();
        d.flags = c.flags;
        (c.transform == 0 ? d.transform1 : d.transform2).setElement(c.row, c.column, c.value);
        EXPECT_EQ(GlobBlockDescFitsFile(d), c.fits) << c.transform << " " << c.row << c.column << " " << c.value;
    }
}

TEST(GlobBlockUtil, JointRotationsScaleButTranslationsStay)
{
    GlobFileJoint j[2]{};
    // The second joint is the one checked, which shows that the scaling runs over the whole count.
    j[1].el0 = 2.0;
    j[1].el10 = -0.5;
    j[1].el12 = 7.0;
    GlobScaleJointRotations(j, 2, 10.0);
    EXPECT_EQ(j[1].el0, 20.0);
    EXPECT_EQ(j[1].el10, -5.0);
    EXPECT_EQ(j[1].el12, 7.0);
    GlobScaleJointRotations(j, 2, 0.1);
    EXPECT_DOUBLE_EQ(j[1].el0, 2.0);
}

TEST(GlobBlockUtil, DefaultDescriptionAndGroups)
{
    const GlobBlockDesc& d0 = GlobDefaultBlockDesc();
    EXPECT_TRUE(d0.bublName.isNull());
    EXPECT_EQ(d0.transform2.element(3, 3), 1.0f);
    for (u8 s : d0.materialSubstitutions)
        EXPECT_EQ(s, 255);
    GlobBlockDesc d = d0;
    // Removing answers the index it freed, or -1 when there is no group.
    EXPECT_EQ(GlobRemoveLastGroup(&d), -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GlobAddGroup(&d, u8(10 + i), 100u + i), i);
    // Four groups fill the description. The fifth add answers 4 and stores nothing, so the next
    // removal still frees index 3, resets it to 255 and leaves 12 at index 2.
    EXPECT_EQ(GlobAddGroup(&d, 99, 0), 4);
    EXPECT_EQ(GlobRemoveLastGroup(&d), 3);
    EXPECT_EQ(d.groups[3], 255);
    EXPECT_EQ(d.groups[2], 12);
    GlobClearAttributes(&d);
    EXPECT_EQ(d.attributes[15], 0xFFFF);
    EXPECT_EQ(std::u16string(GlobExpectedFilePattern()), u"*.glob");
    EXPECT_EQ(GlobAssetDirectoryEnvName, GetStringId(u"globAssetDirectoryFullPath"));
    EXPECT_EQ(GlobAssetExpectedFilePatternEnvName, GetStringId(u"globAssetExpectedFilePattern"));
}
