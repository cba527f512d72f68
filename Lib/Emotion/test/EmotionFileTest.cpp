// Emotion files of the three versions: groups and their records, the blend grid of blended
// gestures, the defaults of old files, the reported size, and the files that are refused.
#include "Emotion/EmotionFile.h"

#include "EmotionFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

// Feeds emotion files to the reader as byte vectors and checks the decoded groups, the reported
// size or the refusal. Most files are built with EmotionFileWriter; the last test loads stored
// ones. Read returns an owned result, or null when the file is refused, so tests assert that it is
// not null before they look inside.
std::unique_ptr<EmotionAssetData> Read(const std::vector<u8>& bytes, u32* size = nullptr)
{
    // Takes the size when the caller did not ask for it.
    u32 loaded = 0;
    // An exact copy so that the sanitizer sees a read past the data.
    std::vector<u8> copy(bytes);
    // The copy is destroyed on return while the tests go on using the result, so decoded data must
    // not point into the file bytes.
    return std::unique_ptr<EmotionAssetData>(
        EmotionFileRead(copy.data(), static_cast<u32>(copy.size()), size ? size : &loaded));
}

// A null id and an empty name both come out as empty text, so checks made through this helper do
// not tell them apart.
std::u16string Text(const StringIdLeaky& id)
{
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

// One version 3 file with 2 expressions, 1 gesture and 1 moodicloud, in the order of the header's
// counts. Timings such as {1, 2, 3} and blend times 7 and 8 differ from one another so that
// swapped fields are noticed.
std::vector<u8> Version3()
{
    EmotionFileWriter w;
    w.put(EmotionFileHeaderOld{0x454D4F54, 3, 2, 1, 1, 9}, EmotionFileHeaderOldMarshal);
    w.put(EmotionExpressionDataOld{EmotionTestName(u"smile"), EmotionTestName(u"head"), {1, 2, 3}},
          EmotionExpressionDataOldMarshal);
    w.put(EmotionExpressionDataOld{EmotionTestName(u"blink"), EmotionTestName(u"eyes"), {0, 0, 0}},
          EmotionExpressionDataOldMarshal);
    w.put(EmotionGestureDataOld{EmotionTestName(u"wave"), {4, 5, 6}, 30, 0xF0ull, 0.5f, 7, 8},
          EmotionGestureDataOldMarshal);
    EmotionMoodicloudDataOld m{};
    m.type = 4;
    m.textureName = EmotionTestName(u"heart");
    m.width = 1.0f;
    m.launchControlPoint = EmotionTestName(u"head");
    w.put(m, EmotionMoodicloudDataOldMarshal);
    return w.bytes;
}

TEST(EmotionFile, Version3IsOneGroupWithDefaults)
{
    u32 size = 0;
    auto e = Read(Version3(), &size);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->autoReplay);
    ASSERT_EQ(e->numGroups, 1u);
    const EmotionAssetGroupData& g = e->groups[0];
    // Version 3 has no groups, so the reader makes a single one without a name. The group values
    // checked below are not in the file and must be filled in by the reader.
    EXPECT_EQ(Text(g.groupData.groupName), u"");
    EXPECT_EQ(g.groupData.probPlaying, 1.0f);
    EXPECT_EQ(g.groupData.canImmediatelyReplay, 1u);
    EXPECT_EQ(g.groupData.gazeEnabled, 1u);
    EXPECT_EQ(g.groupData.minTimeoutSteps, 0u);
    EXPECT_EQ(g.groupData.maxTimeoutSteps, 4095u);
    EXPECT_EQ(g.groupData.minPlayBackSpeed, 1.0f);
    EXPECT_EQ(g.groupData.maxPlayBackSpeed, 1.0f);
    ASSERT_EQ(g.expressions.size(), 2u);
    EXPECT_EQ(Text(g.expressions[1].expressionName), u"blink");
    // The third value of the record's timing {1, 2, 3}.
    EXPECT_EQ(g.expressions[0].timingData.loopDuration, 3u);
    EXPECT_EQ(g.expressions[0].maxAmplitudeMult, 1.0f);
    EXPECT_EQ(g.expressions[0].amplitudeModifiable, 1u);
    // Old expression records carry no blend times, so both become 5; the old gesture record has
    // its own, and its 7 and 8 must survive.
    EXPECT_EQ(g.expressions[0].startBlendTime, 5u);
    EXPECT_EQ(g.expressions[0].endBlendTime, 5u);
    ASSERT_EQ(g.gestures.size(), 1u);
    const EmotionGestureData& ge = g.gestures[0].gesture;
    EXPECT_EQ(Text(ge.gestureName), u"wave");
    EXPECT_EQ(Text(ge.baseGestureName), u"");
    // The old gesture record has no type either; the reader gives it type 1, which has no blend
    // grid.
    EXPECT_EQ(ge.type, 1u);
    EXPECT_EQ(ge.amplitudeModifiable, 1u);
    EXPECT_EQ(ge.subSkeletonBitField, 0xF0ull);
    EXPECT_EQ(ge.startBlendTime, 7u);
    EXPECT_EQ(ge.endBlendTime, 8u);
    EXPECT_EQ(ge.unusedBlendWeight, 1.0f);
    EXPECT_EQ(g.gestures[0].axis1Rows, 0u);
    EXPECT_TRUE(g.gestures[0].names.empty());
    ASSERT_EQ(g.moodiclouds.size(), 1u);
    EXPECT_EQ(g.moodiclouds[0].type, 4u);
    EXPECT_EQ(g.moodiclouds[0].reversed, 0u);
    EXPECT_EQ(Text(g.moodiclouds[0].launchControlPoint), u"head");
    EXPECT_EQ(g.moodiclouds[0].width, 1.0f);
    // One gesture and one moodicloud at 64 each, two expressions at 40 and a fixed 72 make 280.
    EXPECT_EQ(size, (1u + 1u) * 64 + 2u * 40 + 72);
}

TEST(EmotionFile, Version6GroupsKeepTheirOwnRecords)
{
    EmotionFileWriter w;
    // Written with put because groups() leaves the announced totals at 0, and the size check at
    // the end of this test needs the real ones.
    w.header(6).put(EmotionGroupHeader{1, 2, 1, 3, 1}, EmotionGroupHeaderMarshal);
    w.group(u"first", 1, 1, 0, 0.25f).expression(u"smile", u"head").gesture(u"nod");
    w.group(u"second", 0, 2, 1, 0.75f).gesture(u"grid", EmotionGestureTypeGrid);
    // The grid must come straight after its gesture record and before the next gesture. Sizes 3
    // and 2 call for six names, one of them empty on purpose.
    w.grid(2, 3, 2, {u"a0", u"a1", u"a2", u"b0", u"", u"b2"});
    w.gesture(u"shrug").moodicloud(u"star");
    u32 size = 0;
    auto e = Read(w.bytes, &size);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->autoReplay);
    ASSERT_EQ(e->numGroups, 2u);
    EXPECT_EQ(Text(e->groups[0].groupData.groupName), u"first");
    ASSERT_EQ(e->groups[0].gestures.size(), 1u);
    EXPECT_EQ(Text(e->groups[0].gestures[0].gesture.gestureName), u"nod");
    EXPECT_TRUE(e->groups[0].moodiclouds.empty());
    const EmotionAssetGroupData& second = e->groups[1];
    EXPECT_EQ(second.groupData.probPlaying, 0.75f);
    EXPECT_TRUE(second.expressions.empty());
    ASSERT_EQ(second.gestures.size(), 2u);
    const EmotionGestureBlendData& grid = second.gestures[0];
    EXPECT_EQ(grid.axis1Rows, 3u);
    EXPECT_EQ(grid.axis2Rows, 2u);
    ASSERT_EQ(grid.names.size(), 6u);
    // Two rows of three: the outer loop runs over axis 2.
    EXPECT_EQ(Text(grid.gridName(0, 0)), u"a0");
    EXPECT_EQ(Text(grid.gridName(2, 0)), u"a2");
    EXPECT_EQ(Text(grid.gridName(0, 1)), u"b0");
    // An empty name still takes up its cell. With three names to a row, (1, 1) is entry 1 + 1 * 3
    // = 4 and (2, 1) is entry 5, so dropping the blank would shift "b2".
    EXPECT_EQ(Text(grid.gridName(1, 1)), u"");
    EXPECT_EQ(Text(grid.gridName(2, 1)), u"b2");
    // Finding "shrug" here shows that the reader took exactly six names for the grid and went on
    // at the right byte.
    EXPECT_EQ(Text(second.gestures[1].gesture.gestureName), u"shrug");
    ASSERT_EQ(second.moodiclouds.size(), 1u);
    EXPECT_EQ(Text(second.moodiclouds[0].textureName), u"star");
    // Announced totals (3 gestures, 1 moodicloud, 1 expression, 2 groups) and the name table: two
    // row pointers, six name pointers and 2 bytes per unit of each name with its terminator.
    EXPECT_EQ(size, (3u + 1u) * 64 + 1u * 40 + 2u * 60 + 12 + 2 * 4 + 6 * 4 + 2 * (3 + 3 + 3 + 3 + 1 + 3));
}

TEST(EmotionFile, Version5GroupsGetGaze)
{
    EmotionFileWriter w;
    w.header(5).groups(1);
    // This record has no gaze field. Its last three values are the counts: 0 expressions, 1
    // gesture and 0 moodiclouds.
    w.put(EmotionGroupDataVersion5{EmotionTestName(u"old"), 1.0f, 0, 10, 20, 0.5f, 2.0f, 0, 1, 0},
          EmotionGroupDataVersion5Marshal);
    w.gesture(u"bow");
    auto e = Read(w.bytes);
    ASSERT_NE(e, nullptr);
    const EmotionGroupData& g = e->groups[0].groupData;
    // Gaze is filled in as 1, while canImmediatelyReplay below keeps the file's 0 and does not
    // fall back to the version 3 default of 1.
    EXPECT_EQ(g.gazeEnabled, 1u);
    EXPECT_EQ(g.reserved, 0u);
    EXPECT_EQ(g.canImmediatelyReplay, 0u);
    EXPECT_EQ(g.minTimeoutSteps, 10u);
    EXPECT_EQ(g.maxPlayBackSpeed, 2.0f);
    EXPECT_EQ(Text(e->groups[0].gestures[0].gesture.gestureName), u"bow");
}

TEST(EmotionFile, RefusedFiles)
{
    const auto oneGroup = [](u32 version, u32 type) {
        EmotionFileWriter w;
        w.header(version, type).groups(1).group(u"g", 0, 1, 0).gesture(u"nod");
        return w.bytes;
    };
    // The number of axes varies, but two axis sizes of 1 and three names are written regardless.
    // With 2 axes only one name is needed, and the file is still accepted with the other two left
    // over.
    const auto gridWith = [](u32 axes) {
        EmotionFileWriter w;
        w.header(6).groups(1).group(u"g", 0, 1, 0).gesture(u"grid", EmotionGestureTypeGrid);
        w.grid(axes, 1, 1, {u"a", u"b", u"c"});
        return w.bytes;
    };
    // These two files must load first; otherwise the refusals below could come from a fault in the
    // helpers and not from the one value each case changes.
    ASSERT_NE(Read(oneGroup(6, 0x454D4F54)), nullptr);
    ASSERT_NE(Read(gridWith(2)), nullptr);
    struct Case
    {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"version 4", oneGroup(4, 0x454D4F54)},
        {"version 7", oneGroup(7, 0x454D4F54)},
        {"other signature", oneGroup(6, 0x454D4F55)},
        {"no groups", EmotionFileWriter().header(6).groups(0).bytes},
        {"one blend axis", gridWith(1)},
        {"three blend axes", gridWith(3)},
        {"more groups than records", EmotionFileWriter().header(6).groups(3).group(u"g", 0, 0, 0).bytes},
        {"empty", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.bytes), nullptr) << c.what;
}

TEST(EmotionFile, TruncatedFilesAreRefused)
{
    // Holds every kind of record, including a grid, so the cuts fall inside each of them.
    EmotionFileWriter w;
    w.header(6).groups(1).group(u"g", 1, 2, 1).expression(u"smile", u"head").gesture(u"grid", EmotionGestureTypeGrid);
    w.grid(2, 2, 2, {u"a", u"b", u"c", u"d"}).gesture(u"nod").moodicloud(u"star");
    ASSERT_NE(Read(w.bytes), nullptr);
    // Tries every length from 0 to one byte short of the whole. The uncut file was accepted just
    // before, so a null result is due to the cut alone.
    for (size_t cut = 0; cut < w.bytes.size(); ++cut)
        EXPECT_EQ(Read(std::vector<u8>(w.bytes.begin(), w.bytes.begin() + cut)), nullptr) << cut;
    const std::vector<u8> old = Version3();
    for (size_t cut = 0; cut < old.size(); ++cut)
        EXPECT_EQ(Read(std::vector<u8>(old.begin(), old.begin() + cut)), nullptr) << cut;
}

// A file that cannot be opened gives an empty vector, which the reader refuses, so the caller's
// null check fails and no wrong data are compared.
std::vector<u8> Fixture(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Files written by an independent bit writer.
TEST(EmotionFile, FixturesFromAnotherWriter)
{
    // The other tests write their files with the project's own marshal functions, so a layout
    // mistake made alike in writing and reading would pass there. These stored files do not depend
    // on those functions.
    auto e = Read(Fixture("groups6.emotion"));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->autoReplay);
    ASSERT_EQ(e->numGroups, 2u);
    const EmotionAssetGroupData& g1 = e->groups[1];
    EXPECT_EQ(Text(g1.groupData.groupName), u"g1");
    EXPECT_EQ(g1.groupData.probPlaying, 0.5f);
    EXPECT_EQ(g1.groupData.maxTimeoutSteps, 300u);
    EXPECT_EQ(g1.groupData.maxPlayBackSpeed, 1.5f);
    ASSERT_EQ(g1.gestures.size(), 2u);
    const EmotionGestureBlendData& grid = g1.gestures[0];
    EXPECT_EQ(grid.gesture.type, 3u);
    EXPECT_EQ(grid.gesture.timingData.loopDuration, 10u);
    EXPECT_EQ(grid.gesture.subSkeletonBitField, 0xFFFFFFFFull);
    ASSERT_EQ(grid.axis1Rows, 3u);
    ASSERT_EQ(grid.axis2Rows, 2u);
    EXPECT_EQ(Text(grid.gridName(2, 0)), u"c");
    EXPECT_EQ(Text(grid.gridName(0, 1)), u"d");
    // Three names to a row put (2, 1) at entry 2 + 1 * 3 = 5, the sixth name.
    EXPECT_EQ(Text(grid.gridName(2, 1)), u"f");
    ASSERT_EQ(g1.moodiclouds.size(), 1u);
    const EmotionMoodicloudData& m = g1.moodiclouds[0];
    EXPECT_EQ(m.uintParam, 3u);
    EXPECT_EQ(m.width, 0.5f);
    EXPECT_EQ(Text(m.launchControlPoint), u"head");
    EXPECT_EQ(Text(m.targetControlPoint), u"chest");
    EXPECT_EQ(Text(m.travelingSoundName), u"");
    EXPECT_EQ(Text(m.arrivalSoundName), u"ding");
    EXPECT_EQ(Text(e->groups[0].expressions[0].skinName), u"head");

    auto old = Read(Fixture("old3.emotion"));
    ASSERT_NE(old, nullptr);
    const EmotionAssetGroupData& g = old->groups[0];
    EXPECT_EQ(Text(g.expressions[0].skinName), u"head");
    EXPECT_EQ(g.gestures[0].gesture.subSkeletonBitField, 3ull);
    EXPECT_EQ(Text(g.moodiclouds[0].launchControlPoint), u"head");
    EXPECT_EQ(Text(g.moodiclouds[0].arrivalSoundName), u"ding");
}

}  // namespace
