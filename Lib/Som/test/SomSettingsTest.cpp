// Model settings and boxes: the defaults through the file record and back, the colour map of more
// than 8 pairs, and the box, corner and matrix cases.
#include "Som/SomSettings.h"

#include "Math/Mat4Float.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(SomSettings, DefaultsRoundTripThroughTheFileRecord)
{
    SomSettings s;
    SomSettingsDefaults(&s);
    std::vector<u8> bytes(500);
    const unsigned n = SomSettingsMarshal(s, bytes.data(), 500);
    EXPECT_EQ(44u + 2u * 20u + 8u, n);  // two lights, one colour-map pair
    SomSettings back;
    // The fill makes a field the read leaves alone show up as 0xAB bytes. The last check,
    // toColorsArray[1] being 0, therefore proves that entries past the count are cleared too.
    std::memset(static_cast<void*>(&back), 0xAB, sizeof back);
    unsigned used = 0;
    ASSERT_EQ(Ok, SomSettingsDemarshal(bytes.data(), n, &back, &used));
    EXPECT_EQ(n, used);
    EXPECT_FALSE(back.generateFallbackTextures);
    EXPECT_EQ(2u, back.numLightSources);
    EXPECT_NEAR(7.0, back.lightVectorArray[0].x(), 0.001);
    EXPECT_NEAR(-3.0, back.lightVectorArray[0].z(), 0.001);
    EXPECT_NEAR(-10.0, back.lightVectorArray[1].x(), 0.001);
    EXPECT_EQ(0xFF606060u, back.lightColorArray[1]);
    EXPECT_EQ(1u, back.lightTypeArray[0]);
    EXPECT_EQ(0xFF808080u, back.ambient);
    EXPECT_NEAR(135.0, back.insideEdgeLineMaxAngle, 1e-6);
    EXPECT_NEAR(270.0, back.outsideEdgeLineMinAngle, 1e-6);
    EXPECT_EQ(255, back.insideEdgeLineCompositeAlpha);
    EXPECT_EQ(0xFF000000u, back.outsideEdgeLineCompositeColor);
    EXPECT_EQ(1u, back.numColorMapColors);
    EXPECT_EQ(0xFFFF0000u, back.fromColorsArray[0]);
    EXPECT_EQ(0xFFFF0080u, back.toColorsArray[0]);
    EXPECT_EQ(0u, back.toColorsArray[1]);

    // A failed read leaves the settings as they were.
    SomSettings kept = back;
    // Ten bytes end inside the 44 bytes that come before the lights and colour pairs, so the read
    // has to fail before it changes anything in the target.
    EXPECT_EQ(Error, SomSettingsDemarshal(bytes.data(), 10, &back, &used));
    EXPECT_EQ(0, std::memcmp(&kept, &back, sizeof back));
}

TEST(SomSettings, MoreThanEightColourMapPairsKeepTheFirstEight)
{
    std::vector<u8> bytes(44 + 8 * 12, 0);
    // The pair count sits above the two low bits of the last fixed byte, so 12 is stored as 48.
    // The other bytes stay 0, which means no lights, and the colours start right at offset 44.
    bytes[43] = 12 << 2;
    for (int i = 0; i < 12; ++i) {
        // Colours are big-endian, so the fourth byte is the low one. All 12 from colours come
        // first (48 bytes), then the 12 to colours.
        bytes[44 + 4 * i + 3] = static_cast<u8>(i + 1);         // from colours 1 to 12
        bytes[44 + 48 + 4 * i + 3] = static_cast<u8>(i + 100);  // to colours 100 to 111
    }
    TestLogCapture log(u"Graphics");
    SomSettings s;
    unsigned used = 0;
    ASSERT_EQ(Ok, SomSettingsDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &s, &used));
    // All 140 bytes count as read although four pairs are dropped, so whatever follows the
    // settings is still found at its place.
    EXPECT_EQ(bytes.size(), used);
    EXPECT_EQ(8u, s.numColorMapColors);
    EXPECT_EQ(8u, s.fromColorsArray[7]);
    EXPECT_EQ(107u, s.toColorsArray[7]);
    // One line covers the whole surplus, not one for each dropped pair.
    EXPECT_EQ(1u, log.lines.size());
}

bool same(const Triple& a, const Triple& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.z() == b.z();
}

TEST(SomBox, ClearExtendCornersAndMatrix)
{
    SomBox box;
    // A cleared box is inside out, minimum above maximum, so the first point added sets both ends
    // of each axis.
    SomBoxClear(&box);
    EXPECT_EQ(1000000.0f, box.minY);
    EXPECT_EQ(-1000000.0f, box.maxZ);
    const Triple p(1.5, -2.0, 3.25);
    SomBox one;
    SomBoxExtend(box, &p, 1, &one);
    EXPECT_EQ(1.5f, one.minX);
    EXPECT_EQ(1.5f, one.maxX);
    EXPECT_EQ(-2.0f, one.minY);
    EXPECT_EQ(-2.0f, one.maxY);
    EXPECT_EQ(3.25f, one.minZ);
    EXPECT_EQ(3.25f, one.maxZ);
    SomBox same0;
    // With a count of 0 the points are not needed, and the box comes through unchanged.
    SomBoxExtend(one, nullptr, 0, &same0);
    EXPECT_EQ(0, std::memcmp(&one, &same0, sizeof one));
    const Triple more[2] = {Triple(-1, 0, 0), Triple(0, 5, -4)};
    SomBox grown;
    SomBoxExtend(one, more, 2, &grown);
    EXPECT_EQ(-1.0f, grown.minX);
    EXPECT_EQ(5.0f, grown.maxY);
    EXPECT_EQ(-4.0f, grown.minZ);

    const SomBox unit = {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f};
    Triple a[8], b[8];
    SomBoxCorners(unit, a);
    SomUnitBoxCorners(b);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(same(a[i], b[i])) << i;
    EXPECT_TRUE(same(Triple(0.5, 0.5, 0.5), b[0]));
    EXPECT_TRUE(same(Triple(-0.5, -0.5, 0.5), b[2]));
    EXPECT_TRUE(same(Triple(-0.5, 0.5, -0.5), b[4]));
    EXPECT_TRUE(same(Triple(-0.5, -0.5, -0.5), b[7]));

    Mat4Float m;
    // The matrix carries the unit box onto this one: scale by the extents (2, 4, 6), then move to
    // the centre (1, 2, 3). Corner (0.5, 0.5, 0.5) lands on (2, 4, 6).
    SomBoxToMatrix(SomBox{0, 2, 0, 4, 0, 6}, &m);
    const float expected[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 6, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], m.elements()[i]) << i;

    u32 record[2] = {7, 8};
    SomCopyWord(42, record);
    EXPECT_EQ(7u, record[0]);
    EXPECT_EQ(42u, record[1]);
}

}  // namespace
