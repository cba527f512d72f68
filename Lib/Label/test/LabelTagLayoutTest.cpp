/*
 * Drives the tag layout without drawing anything: test doubles supply avatar positions and zones,
 * and the computed tag records are read back after stepping. The fixture first places an avatar in
 * the tracker, then adds its tag and text, and a step turns these into visibility, rows and
 * positions. Settings changed between steps share that one layout, so some tests check what takes
 * effect at once and what waits for the next step. Horizontal and vertical values are both
 * fractions of the screen width. Text, score and mode lookups are tested as plain functions.
 */
#include "Label/LabelTagLayout.h"

#include "AvatarTrackerRecords.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// A 1024 x 768 screen, camera at the origin, the first mode.
class LabelLayout : public ::testing::Test
{
protected:
    // The size comes before operating starts. One pixel is then 1/1024 and a row 13/1024, and the
    // row height keeps that value after a later size change.
    LabelLayout()
    {
        layout.setScreenSize(1024, 768);
        layout.startOperating();
    }

    // The text comes last because a tag without it stays hidden. The default width of 40 gives 64
    // px of content, or 0.0625 of the screen, which decides whether neighbours overlap.
    void addAvatar(u64 doid, double distance, float screenX, float screenY = 0.3f, int textWidth = 40)
    {
        tracker.place(doid, distance, screenX, screenY);
        layout.addAvatarTag(doid);
        layout.setTagText(doid, u"name", textWidth);
    }

    // The doid must already have a tag, since the pointer is used unchecked.
    bool shown(u64 doid) { return !layout.tag(doid)->hidden; }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            layout.step();
    }

    // The tracker and zones are declared before the layout that takes their addresses, so they are
    // built first and destroyed last.
    AvatarTrackerRecords tracker;
    ZoneManDouble zones;
    LabelTagLayout layout{&tracker, &zones};
};

TEST(LabelTagText, NameUnknownEmptyAndLong)
{
    // A null name and an empty one differ: null gives question marks, empty falls back to the
    // number.
    EXPECT_EQ(LabelTagText(nullptr, 5), u"???");
    EXPECT_EQ(LabelTagText(u"Bob", 5), u"Bob");
    // The low 32 bits 0xFFFFFFFE read as a signed number.
    EXPECT_EQ(LabelTagText(u"", 0x00000007FFFFFFFEull), u"-2");
    EXPECT_EQ(LabelTagText(u"", 1234), u"1234");
    // Forty characters are cut to 31.
    const std::u16string longName(40, u'x');
    EXPECT_EQ(LabelTagText(longName.c_str(), 1), std::u16string(31, u'x'));
}

TEST(LabelScores, AvatarAndObjectFormulas)
{
    // The factor is given by its bits because the avatar scores below are compared exactly, where
    // a difference in the last bit would fail.
    const float m = std::bit_cast<float>(0x3B449B9Au);
    EXPECT_FLOAT_EQ(m, 0.0029999972f);
    EXPECT_EQ(LabelAvatarScore(50.0, 50.0), 0.7f);
    EXPECT_EQ(LabelAvatarScore(0.0, 50.0), m + 0.7f);
    EXPECT_EQ(LabelAvatarScore(25.0, 50.0), 0.5f * m + 0.7f);
    // The object term is divided by priority + 1, so priority 3 gives about 0.001 + 0.706 = 0.707.
    // It shrinks toward 0.706 but stays above the best avatar score, about 0.703.
    EXPECT_EQ(LabelObjectScore(0), 0.0039999965f + 0.706f);
    EXPECT_EQ(LabelObjectScore(3), 0.0039999965f / 4.0f + 0.706f);
    // Every object tag outranks every avatar tag; priority 0 ranks highest.
    EXPECT_GT(LabelObjectScore(10), LabelAvatarScore(0.0, 50.0));
    EXPECT_GT(LabelObjectScore(0), LabelObjectScore(1));
}

TEST(LabelVisibilityModes, Table)
{
    struct Row
    {
        const char16_t* name;
        // Capacity 0 means no limit on the number of tags, not that none are shown; showNone is a
        // separate switch.
        unsigned capacity;
        double range;
        bool showNone;
    };
    const Row rows[] = {{u"Show 10 nearest", 10, 50.0, false},
                        {u"Show all near", 0, 50.0, false},
                        {u"Show all visible", 0, 1500.0, false},
                        {u"Show none", 0, 50.0, true}};
    // The library's count indexes this table, so a new mode needs its row here too.
    for (int i = 0; i < LabelVisibilityCount; ++i) {
        EXPECT_EQ(std::u16string(LabelVisibility(i).name), rows[i].name);
        EXPECT_EQ(LabelVisibility(i).capacity, rows[i].capacity);
        EXPECT_EQ(LabelVisibility(i).range, rows[i].range);
        EXPECT_EQ(LabelVisibility(i).showNone, rows[i].showNone);
    }
}

TEST_F(LabelLayout, TenNearestShownAndANearerOneReplacesTheTenthInTheSameUpdate)
{
    // Distances run from 2 to 24 m, all within the mode's 50 m, so only the capacity of 10 can
    // hide a tag.
    for (u64 doid = 1; doid <= 12; ++doid)
        addAvatar(doid, 2.0 * static_cast<double>(doid), 0.05f + 0.07f * static_cast<float>(doid));
    layout.step();
    for (u64 doid = 1; doid <= 12; ++doid)
        EXPECT_EQ(shown(doid), doid <= 10) << doid;

    // The twelfth walks nearer than the tenth.
    tracker.place(12, 19.0, 0.9f);
    // At 19 m avatar 12 falls between the ninth at 18 m and the tenth at 20 m. It takes the last
    // place, while 11 at 22 m stays out.
    layout.step();
    for (u64 doid = 1; doid <= 12; ++doid)
        EXPECT_EQ(shown(doid), doid != 10 && doid != 11) << doid;
}

TEST_F(LabelLayout, ShowNoneUpdatesRowsButDrawsNothing)
{
    EXPECT_TRUE(layout.setVisibility(3));
    addAvatar(1, 10.0, 0.5f);
    addAvatar(2, 20.0, 0.5f);
    layout.step();
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(2));
    // Overlapping: the nearer one went up a row.
    EXPECT_EQ(layout.tag(1)->row, 1u);
    EXPECT_EQ(layout.tag(2)->row, 0u);
    EXPECT_TRUE(layout.tagsToDraw().empty());
    // No step runs after this switch: the tags were kept up to date under mode 3, so both can be
    // drawn at once.
    layout.setVisibility(1);
    EXPECT_EQ(layout.tagsToDraw().size(), 2u);
}

TEST_F(LabelLayout, SixtyMetresHiddenExceptInShowAllVisible)
{
    const float m = std::bit_cast<float>(0x3B449B9Au);
    struct Case
    {
        int mode;
        bool shown;
        float score;
    };
    // Mode 2 reaches 1500 m, so 60 m costs 60 / 1500 = 0.04 of the factor. With a 50 m range the
    // distance term stops at zero instead of going negative, leaving 0.7. Mode 3 comes after mode
    // 2 to show that a visible tag is hidden again.
    const Case cases[] = {{0, false, 0.7f}, {1, false, 0.7f}, {2, true, (1.0f - 0.04f) * m + 0.7f}, {3, false, 0.7f}};
    addAvatar(1, 60.0, 0.5f);
    for (const Case& c : cases) {
        layout.setVisibility(c.mode);
        layout.step();
        EXPECT_EQ(shown(1), c.shown) << c.mode;
        EXPECT_FLOAT_EQ(layout.tag(1)->score, c.score) << c.mode;
    }
}

TEST_F(LabelLayout, ShowObjectLabelsClampsToTheScreenEdge)
{
    addAvatar(1, 80.0, 1.3f);
    layout.step();
    EXPECT_FALSE(shown(1));

    // This switch shows the avatar tag despite the 50 m range and holds it on the screen: the left
    // edge stops at 1 - 0.0625 = 0.9375, or at 0 on the other side.
    layout.setShowObjectLabels(true);
    layout.step();
    const LabelTag* t = layout.tag(1);
    EXPECT_FALSE(t->hidden);
    // Content: (40 + 60 - 16 - 20) px of 1024.
    EXPECT_FLOAT_EQ(t->contentWidth, 64.0f / 1024.0f);
    EXPECT_FLOAT_EQ(t->left, 1.0f - 64.0f / 1024.0f);

    tracker.place(1, 80.0, -0.4f);
    steps(2);
    EXPECT_FALSE(layout.tag(1)->hidden);
    EXPECT_FLOAT_EQ(layout.tag(1)->left, 0.0f);
}

TEST_F(LabelLayout, OverlappingTagsStackAndDropBackWhenApart)
{
    // The tags are 0.02 apart but 0.0625 wide, so they overlap. The farther one keeps row 0 and
    // the nearer one moves up.
    addAvatar(1, 10.0, 0.5f);
    addAvatar(2, 20.0, 0.52f);
    layout.step();
    EXPECT_EQ(layout.tag(1)->row, 1u);
    EXPECT_EQ(layout.tag(2)->row, 0u);
    EXPECT_EQ(layout.highestRow(), 1u);
    // Halfway toward row 1 of 13 px.
    steps(1);
    EXPECT_GT(layout.tag(1)->y, layout.tag(2)->y);

    tracker.place(2, 20.0, 0.1f);
    steps(2);
    EXPECT_EQ(layout.tag(1)->row, 0u);
    EXPECT_EQ(layout.tag(2)->row, 0u);
}

TEST_F(LabelLayout, MoreThanEightRowsAreCompressed)
{
    // All eleven share one column, but the mode's capacity of 10 leaves the farthest hidden; the
    // loop below skips it.
    for (u64 doid = 1; doid <= 11; ++doid)
        addAvatar(doid, static_cast<double>(doid), 0.5f);
    steps(60);
    const unsigned highest = layout.highestRow();
    // The scaling by 8 / highest is expected only past eight rows, so the check below would mean
    // nothing without this.
    ASSERT_GT(highest, 8u);
    for (const LabelTag* t : layout.tags()) {
        if (t->hidden)
            continue;
        // The top row lands at 8 row heights whatever its number: with highest = 9, row 9 gives 9
        // * 13 * 8 / 9 = 104 px.
        EXPECT_FLOAT_EQ(t->targetY, static_cast<float>(t->row) * layout.rowHeight() * 8.0f / static_cast<float>(highest));
        EXPECT_LE(t->targetY, 8.0f * 13.0f / 1024.0f + 1e-6f);
    }
}

TEST_F(LabelLayout, AvatarAboveTheScreenGetsTheArrowAtRowZero)
{
    addAvatar(1, 10.0, 0.5f, -0.2f);
    // The tag approaches its target over several steps, so it needs time to settle before y is
    // compared to within 1e-6.
    steps(30);
    const LabelTag* t = layout.tag(1);
    const float px = 1.0f / 1024.0f;
    EXPECT_EQ(t->row, 0u);
    EXPECT_TRUE(t->arrowShown);
    // Row 0 is moved down to leave room for the arrow. With y at 14 px the base is at 15 px, the
    // tip at 1 px and the quad's edge at -1 px, just off the screen.
    EXPECT_FLOAT_EQ(t->targetY, 14.0f * px);
    EXPECT_NEAR(t->y, 14.0f * px, 1e-6f);
    EXPECT_FLOAT_EQ(t->arrowBase, t->y + px);
    EXPECT_FLOAT_EQ(t->arrowTip, t->arrowBase - 14.0f * px);
    EXPECT_FLOAT_EQ(t->arrowQuadEdge, t->arrowBase - 16.0f * px);
    EXPECT_FLOAT_EQ(t->arrowX1 - t->arrowX0, 16.0f * px);

    // Below the screen: the arrow hangs from the tag's lower edge.
    tracker.place(1, 10.0, 0.5f, 0.9f);
    // The lower edge lies at 768 / 1024 = 0.75 in screen widths, so 0.9 is below it.
    layout.step();
    EXPECT_TRUE(layout.tag(1)->arrowShown);
    EXPECT_FLOAT_EQ(layout.tag(1)->arrowTip, layout.tag(1)->arrowBase + 14.0f * px);
    // On the screen: no arrow.
    tracker.place(1, 10.0, 0.5f, 0.3f);
    layout.step();
    EXPECT_FALSE(layout.tag(1)->arrowShown);
}

TEST_F(LabelLayout, BlinkRunsDownAndUpInTenthsOfTwentySteps)
{
    addAvatar(1, 10.0, 0.5f);
    layout.blink(1, 20);
    std::vector<float> levels;
    // A cycle is 20 steps, ten down and ten up, so the level moves by 0.1. Two more steps show
    // that it reaches 1.0 again and turns down.
    for (int i = 0; i < 22; ++i) {
        layout.step();
        levels.push_back(layout.tag(1)->blinkLevel);
    }
    const float expected[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.0f,
                              0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 0.9f};
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_NEAR(levels[i], expected[i], 1e-5f) << i;

    // A length of 0 ends the blinking and puts the level back to full, wherever the cycle stood.
    layout.blink(1, 0);
    layout.step();
    EXPECT_EQ(layout.tag(1)->blinkStep, 0.0f);
    EXPECT_EQ(layout.tag(1)->blinkLevel, 1.0f);
}

TEST_F(LabelLayout, ObjectTagsDoNotBlink)
{
    // An object tag gets its position from this callback instead of the tracker, and its score
    // from the priority alone.
    layout.addObjectTag(9, 0, [](Triple* p) {
        *p = Triple(0, 0, 5);
        return true;
    });
    layout.setTagText(9, u"sign", 30);
    layout.blink(9, 20);
    steps(3);
    EXPECT_EQ(layout.tag(9)->blinkLevel, 1.0f);
    EXPECT_EQ(layout.tag(9)->score, LabelObjectScore(0));
}

TEST_F(LabelLayout, ZoneRulesHideOthersButNeverThePilot)
{
    ZoneDouble pilotZone;
    pilotZone.attributes[u"LabelVisibility"] = {2, u"1"};
    // The three zones split the depth at 15 and 35 without overlapping, so a point lies in exactly
    // one of them.
    pilotZone.containsFn = [](const Triple& p) { return p.z() < 15.0; };
    ZoneDouble closed;
    closed.attributes[u"LabelVisibility"] = {2, u"2"};
    closed.priorityValue = 5;
    closed.containsFn = [](const Triple& p) { return p.z() > 35.0; };
    ZoneDouble open;
    open.attributes[u"LabelVisibility"] = {2, u""};
    open.containsFn = [](const Triple& p) { return p.z() >= 15.0 && p.z() <= 35.0; };
    zones.zones = {&pilotZone, &closed, &open};
    // Mode 1 has no capacity limit and reaches 50 m, so the distances used here hide nobody and
    // only the zone rules do.
    layout.setVisibility(1);

    addAvatar(1, 10.0, 0.1f);  // the pilot
    addAvatar(2, 12.0, 0.3f);  // with the pilot
    addAvatar(3, 20.0, 0.5f);  // outside the pilot's zone
    addAvatar(4, 40.0, 0.7f);  // in a closed zone
    layout.setPilotDoid(1);
    layout.step();
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(3));
    EXPECT_FALSE(shown(4));

    // Without the pilot zone's rule only the closed zone hides.
    pilotZone.attributes[u"LabelVisibility"] = {2, u"0"};
    layout.step();
    EXPECT_TRUE(shown(3));
    EXPECT_FALSE(shown(4));

    // The pilot standing in the closed zone keeps its own tag; that zone is the pilot zone now.
    tracker.place(1, 45.0, 0.1f);
    tracker.place(3, 46.0, 0.5f);
    // Avatar 2 has not moved. It is hidden because the pilot is now in the closed zone and it
    // stands outside.
    layout.step();
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(3));
    EXPECT_FALSE(shown(2));
}

TEST_F(LabelLayout, SelectingTheCurrentModeChangesNothing)
{
    addAvatar(1, 10.0, 0.5f);
    layout.step();
    EXPECT_EQ(layout.tag(1)->slot, 0);
    EXPECT_FALSE(layout.setVisibility(0));
    EXPECT_EQ(layout.capacity(), 10u);
    EXPECT_EQ(layout.tag(1)->slot, 0);
    // A real change of mode gives up the slots at once, without a step; selecting the current mode
    // returns false and keeps them.
    EXPECT_TRUE(layout.setVisibility(2));
    EXPECT_EQ(layout.capacity(), 0u);
    EXPECT_EQ(layout.tag(1)->slot, -1);
}

TEST_F(LabelLayout, ScreenSizeRecomputesExtentsButKeepsTheRowHeight)
{
    addAvatar(1, 10.0, 0.5f);
    // The voice flag adds 16 px to the 64 px of content. The texture width is 128 px, the next
    // power of two above 80.
    layout.setVoiceFlag(1, true);
    EXPECT_FLOAT_EQ(layout.tag(1)->contentWidth, 80.0f / 1024.0f);
    EXPECT_FLOAT_EQ(layout.tag(1)->textureWidth, 128.0f / 1024.0f);
    EXPECT_FLOAT_EQ(layout.tag(1)->textureHeight, 32.0f / 1024.0f);
    // Pixel sizes stay and their fractions are recomputed without a step: 80 px becomes 80 / 800 =
    // 0.1.
    layout.setScreenSize(800, 600);
    EXPECT_FLOAT_EQ(layout.tag(1)->contentWidth, 80.0f / 800.0f);
    EXPECT_FLOAT_EQ(layout.aspect(), 0.75f);
    EXPECT_FLOAT_EQ(layout.onePixel(), 1.0f / 800.0f);
    EXPECT_FLOAT_EQ(layout.rowHeight(), 13.0f / 1024.0f);
}

TEST_F(LabelLayout, ModificationsTakeTheLargestEnabledScale)
{
    addAvatar(1, 10.0, 0.5f);
    const float plain = layout.tag(1)->contentHeight;
    const u32 a = layout.addModification(1, false, 1.5);
    const u32 b = layout.addModification(1, false, 2.0);
    // Passing true leaves this entry out of the choice, so 3.0 is ignored. The scales do not
    // multiply: 1.5 and 2.0 give 2.0.
    const u32 c = layout.addModification(1, true, 3.0);
    EXPECT_NE(a, 0u);
    EXPECT_DOUBLE_EQ(layout.tag(1)->scale, 2.0);
    EXPECT_FLOAT_EQ(layout.tag(1)->contentHeight, 2.0f * plain);
    // Removing the largest falls back to the next one, and with no enabled entry left the scale is
    // 1.0.
    layout.removeModification(b);
    EXPECT_DOUBLE_EQ(layout.tag(1)->scale, 1.5);
    layout.removeModification(a);
    layout.removeModification(c);
    EXPECT_DOUBLE_EQ(layout.tag(1)->scale, 1.0);
    EXPECT_FALSE(layout.hasModifications());
}

TEST_F(LabelLayout, FrozenLeavesTagsWhereTheyAre)
{
    addAvatar(1, 10.0, 0.5f);
    layout.step();
    const float left = layout.tag(1)->left;
    layout.setFrozen(true);
    // The tracker moves while the layout is frozen; the first step after thawing picks up the new
    // place.
    tracker.place(1, 10.0, 0.8f);
    steps(3);
    EXPECT_EQ(layout.tag(1)->left, left);
    layout.setFrozen(false);
    layout.step();
    EXPECT_NE(layout.tag(1)->left, left);
}

TEST_F(LabelLayout, UnbuiltTagStaysHidden)
{
    // The tag is added by hand to leave out the text. It is near and on the screen, so only the
    // missing text keeps it hidden.
    tracker.place(1, 10.0, 0.5f);
    layout.addAvatarTag(1);
    layout.step();
    EXPECT_TRUE(shown(1) == false);
    EXPECT_TRUE(layout.tagsToDraw().empty());
}

}  // namespace
