// Emotion records: bit layouts, fixed-point values, strings at their limits, buffers sized for
// the longest records, and the text forms of every record.
#include "Emotion/EmotionDasp.h"

#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

StringIdLeaky N(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

std::u16string Text(const StringIdLeaky& id)
{
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

template <class R>
std::vector<u8> Bytes(const R& record, unsigned (*marshal)(const R&, void*, unsigned))
{
    u8 buffer[600];
    const unsigned n = marshal(record, buffer, sizeof buffer);
    return std::vector<u8>(buffer, buffer + n);
}

EmotionGroupData Group(const std::u16string& name, float prob)
{
    EmotionGroupData g{};
    g.groupName = N(name);
    g.probPlaying = prob;
    g.canImmediatelyReplay = 1;
    g.gazeEnabled = 1;
    g.minTimeoutSteps = 30;
    g.maxTimeoutSteps = 4095;
    g.minPlayBackSpeed = 1.0f;
    g.maxPlayBackSpeed = 2.5f;
    g.numExpressions = 1;
    g.numGestures = 2;
    g.numMoodiclouds = 3;
    return g;
}

TEST(EmotionRecords, GroupNameLengthsAndTheFieldsAfterThem)
{
    // Empty name: one zero byte, then probPlaying 1.0 (raw 512 in 10 bits), the two flags and
    // four reserved zero bits.
    std::vector<u8> empty = Bytes(Group(u"", 1.0f), EmotionGroupDataMarshal);
    ASSERT_EQ(empty.size(), 12u);
    EXPECT_EQ(empty[0], 0x00);
    EXPECT_EQ(empty[1], 0x80);
    EXPECT_EQ(empty[2], 0x30);

    // "a": length 1 in 7 bits, 0x61 in 7 bits, two zero bits.
    std::vector<u8> one = Bytes(Group(u"a", 1.0f), EmotionGroupDataMarshal);
    ASSERT_EQ(one.size(), 13u);
    EXPECT_EQ(one[0], 0x03);
    EXPECT_EQ(one[1], 0x84);
    EXPECT_EQ(one[2], 0x80);

    // 64 characters: 7 + 64 x 7 bits fill 57 bytes, the group fields start in the next one.
    const std::u16string longest(64, u'z');
    std::vector<u8> full = Bytes(Group(longest, 1.0f), EmotionGroupDataMarshal);
    ASSERT_EQ(full.size(), 68u);
    EXPECT_EQ(full[0], 64 << 1 | ('z' >> 6));
    EXPECT_EQ(full[57], 0x80);
    EXPECT_EQ(full[58], 0x30);
    EmotionGroupData back{};
    unsigned used = 0;
    ASSERT_EQ(EmotionGroupDataDemarshal(full.data(), static_cast<unsigned>(full.size()), &back, &used), Ok);
    EXPECT_EQ(used, 68u);
    EXPECT_EQ(Text(back.groupName), longest);
    EXPECT_EQ(back.maxPlayBackSpeed, 2.5f);
    EXPECT_EQ(back.numMoodiclouds, 3u);
}

TEST(EmotionRecords, ProbabilityInSteps)
{
    struct Case
    {
        float value;
        u8 high, low;  // the 10-bit raw value spread over two bytes after an empty name
        float read;
    } cases[] = {
        {1.0f, 0x80, 0x30, 1.0f},          // 512
        {0.3f, 0x26, 0xB0, 0.30078125f},   // 154
        {0.0f, 0x00, 0x30, 0.0f},
        {1.2f, 0x99, 0xB0, 1.19921875f},   // 614
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = Bytes(Group(u"", c.value), EmotionGroupDataMarshal);
        EXPECT_EQ(bytes[1], c.high) << c.value;
        EXPECT_EQ(bytes[2], c.low) << c.value;
        EmotionGroupData back{};
        unsigned used = 0;
        ASSERT_EQ(EmotionGroupDataDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
        EXPECT_EQ(back.probPlaying, c.read) << c.value;
    }
}

TEST(EmotionRecords, SkinNameHasASixBitLength)
{
    EmotionExpressionData e{};
    e.expressionName = N(u"");
    e.skinName = N(u"A");
    std::vector<u8> bytes = Bytes(e, EmotionExpressionDataMarshal);
    ASSERT_EQ(bytes.size(), 1u + 2u + 12u);
    EXPECT_EQ(bytes[1], 0x06);
    EXPECT_EQ(bytes[2], 0x08);

    e.skinName = N(std::u16string(32, u'b'));
    EXPECT_EQ(Bytes(e, EmotionExpressionDataMarshal).size(), 1u + 29u + 12u);
}

TEST(EmotionRecords, NamesLongerThanTheirFieldAreRefused)
{
    EmotionExpressionData e{};
    e.expressionName = N(std::u16string(65, u'x'));
    e.skinName = N(u"face");
    u8 buffer[600];
    EXPECT_EQ(EmotionExpressionDataMarshal(e, buffer, sizeof buffer), 0u);
    e.expressionName = N(u"smile");
    e.skinName = N(std::u16string(33, u'x'));
    EXPECT_EQ(EmotionExpressionDataMarshal(e, buffer, sizeof buffer), 0u);
}

EmotionMoodicloudData Cloud(const std::u16string& name)
{
    EmotionMoodicloudData m{};
    m.type = 2;
    m.textureName = N(name);
    m.cloudDuration = 90;
    m.moodiconDuration = 30;
    m.creationInterval = 5;
    m.width = 1.0f;
    m.height = 0.5f;
    m.billBoard = 1;
    m.uintParam = 0xFF;
    m.launchControlPoint = N(name);
    m.targetControlPoint = N(name);
    m.launchSoundName = N(name);
    m.travelingSoundName = N(name);
    m.arrivalSoundName = N(name);
    return m;
}

TEST(EmotionRecords, LaunchPointStartsInsideAByte)
{
    EmotionMoodicloudData m{};
    m.type = 2;
    m.uintParam = 0xFF;
    m.launchControlPoint = N(u"A");
    std::vector<u8> bytes = Bytes(m, EmotionMoodicloudDataMarshal);
    const std::vector<u8> expected = {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x81, 0x82, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);

    // The old form has neither reversed nor uintParam: its launch point starts a byte.
    EmotionMoodicloudDataOld old{};
    old.type = 2;
    old.launchControlPoint = N(u"A");
    const std::vector<u8> oldExpected = {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x04, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(old, EmotionMoodicloudDataOldMarshal), oldExpected);
}

TEST(EmotionRecords, LongestMoodicloudThroughABuffer)
{
    const EmotionMoodicloudData m = Cloud(std::u16string(64, u'q'));
    EXPECT_EQ(Bytes(m, EmotionMoodicloudDataMarshal).size(), 351u);
    PoTbuf* tbuf = EmotionMoodicloudDataMarshal(m);
    ASSERT_NE(tbuf, nullptr);
    EXPECT_EQ(tbuf->length(), 351u);
    EmotionMoodicloudData back{};
    unsigned used = 0;
    ASSERT_EQ(EmotionMoodicloudDataDemarshal(tbuf, 0, tbuf->length(), &back, &used), Ok);
    EXPECT_EQ(used, 351u);
    EXPECT_EQ(Text(back.arrivalSoundName), std::u16string(64, u'q'));
    EXPECT_EQ(back.uintParam, 0xFFu);
    EXPECT_EQ(back.width, 1.0f);
    tbuf->deleteMe(__FILE__, __LINE__);
}

TEST(EmotionRecords, ReadersStopAtTheEndOfTheData)
{
    const std::vector<u8> bytes = Bytes(Cloud(u"spark"), EmotionMoodicloudDataMarshal);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        // An exact copy so that the sanitizer sees a read past it.
        std::vector<u8> part(bytes.begin(), bytes.begin() + cut);
        EmotionMoodicloudData back{};
        unsigned used = 0;
        EXPECT_NE(EmotionMoodicloudDataDemarshal(part.data(), static_cast<unsigned>(cut), &back, &used), Ok) << cut;
    }
}

TEST(EmotionRecords, GestureFieldsAfterTheFourBitHead)
{
    EmotionGestureData g{};
    g.gestureName = N(u"");
    g.baseGestureName = N(u"");
    g.type = 3;
    g.amplitudeModifiable = 1;
    g.timingData = {10, 5, 20};
    g.subSkeletonBitField = 0x8000000000000001ull;
    g.unusedBlendWeight = 1.0f;
    std::vector<u8> bytes = Bytes(g, EmotionGestureDataMarshal);
    ASSERT_EQ(bytes.size(), 2u + 22u);
    EXPECT_EQ(bytes[2], 0x70);  // type 011, flag 1, high nibble of frame 10
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bytes[4], 0xA0);  // low nibble of frame 10
    EXPECT_EQ(bytes[6], 0x50);  // low nibble of loop start 5, high nibble of loop duration 20
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[8], 0x48);  // low nibble of 20, then the top bit of the bit field
    EmotionGestureData back{};
    unsigned used = 0;
    ASSERT_EQ(EmotionGestureDataDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used), Ok);
    EXPECT_EQ(back.subSkeletonBitField, 0x8000000000000001ull);
    EXPECT_EQ(back.timingData.loopStartFrame, 5u);
    EXPECT_EQ(back.unusedBlendWeight, 1.0f);
}

TEST(EmotionRecords, IntegersCarryTheirLowBits)
{
    EmotionGroupHeader h{1, 513, 1025, 3, 4};
    std::vector<u8> bytes = Bytes(h, EmotionGroupHeaderMarshal);
    ASSERT_EQ(bytes.size(), 5u);
    EmotionGroupHeader back{};
    unsigned used = 0;
    ASSERT_EQ(EmotionGroupHeaderDemarshal(bytes.data(), 5, &back, &used), Ok);
    EXPECT_EQ(back.totalNumGroups, 1u);
    EXPECT_EQ(back.totalNumExpressions, 1u);
    EXPECT_EQ(back.totalNumMoodiclouds, 4u);
}

TEST(EmotionRecords, HeaderText)
{
    char text[256];
    EmotionFileHeader h{0x454D4F54, 6};
    EmotionFileHeaderPrettyPrintToBuffer(text, sizeof text, &h);
    EXPECT_STREQ(text, "EmotionFileHeader={type=1162694484 version=6}\n");
    EmotionGroupData g = Group(u"", 1.0f);
    EmotionGroupDataPrettyPrintToBuffer(text, sizeof text, &g);
    const std::string prefix = "EmotionGroupData={groupName=\"\" probPlaying=1.0000000000000000e+00 canImmediatelyReplay=1";
    EXPECT_EQ(std::string(text).substr(0, prefix.size()), prefix);
}

template <class R>
void RoundTrip(const R& record, unsigned (*marshal)(const R&, void*, unsigned),
               int (*print)(char*, unsigned, const R*), unsigned (*parse)(const char*, unsigned, R*))
{
    char text[4096];
    const int n = print(text, sizeof text, &record);
    ASSERT_GT(n, 0);
    R back{};
    // The whole text, its closing line end included.
    EXPECT_EQ(parse(text, static_cast<unsigned>(n), &back), static_cast<unsigned>(n)) << text;
    EXPECT_EQ(Bytes(back, marshal), Bytes(record, marshal)) << text;
}

TEST(EmotionRecords, TextRoundTripsOfEveryRecord)
{
    RoundTrip(EmotionFileHeader{0x454D4F54, 5}, EmotionFileHeaderMarshal, EmotionFileHeaderPrettyPrintToBuffer,
              EmotionFileHeaderPrettyParse);
    RoundTrip(EmotionFileHeaderOld{0x454D4F54, 3, 2, 1, 0, 7}, EmotionFileHeaderOldMarshal,
              EmotionFileHeaderOldPrettyPrintToBuffer, EmotionFileHeaderOldPrettyParse);
    RoundTrip(EmotionGroupHeader{1, 2, 3, 4, 5}, EmotionGroupHeaderMarshal, EmotionGroupHeaderPrettyPrintToBuffer,
              EmotionGroupHeaderPrettyParse);
    RoundTrip(Group(u"wave big", 0.3f), EmotionGroupDataMarshal, EmotionGroupDataPrettyPrintToBuffer,
              EmotionGroupDataPrettyParse);
    EmotionGroupDataVersion5 g5{N(u"g5"), 0.5f, 1, 3, 4000, 0.5f, 6.75f, 1, 2, 3};
    RoundTrip(g5, EmotionGroupDataVersion5Marshal, EmotionGroupDataVersion5PrettyPrintToBuffer,
              EmotionGroupDataVersion5PrettyParse);
    RoundTrip(EmotionTimingData{1, 2, 65535}, EmotionTimingDataMarshal, EmotionTimingDataPrettyPrintToBuffer,
              EmotionTimingDataPrettyParse);
    EmotionExpressionData e{N(u"smile"), N(u"head"), {3, 4, 5}, 0.25f, 7.0f, 1, 10, 20};
    RoundTrip(e, EmotionExpressionDataMarshal, EmotionExpressionDataPrettyPrintToBuffer, EmotionExpressionDataPrettyParse);
    EmotionExpressionDataOld eo{N(u"smile"), N(u"head"), {3, 4, 5}};
    RoundTrip(eo, EmotionExpressionDataOldMarshal, EmotionExpressionDataOldPrettyPrintToBuffer,
              EmotionExpressionDataOldPrettyParse);
    EmotionGestureData gd{N(u"wave"), N(u"idle"), 3, 1, {1, 2, 3}, 0xFFFFFFFF00000001ull, 0.5f, 1.5f, 8, 9, 1.0f, 4};
    RoundTrip(gd, EmotionGestureDataMarshal, EmotionGestureDataPrettyPrintToBuffer, EmotionGestureDataPrettyParse);
    EmotionGestureDataOld go{N(u"wave"), {1, 2, 3}, 30, 7, 0.5f, 8, 9};
    RoundTrip(go, EmotionGestureDataOldMarshal, EmotionGestureDataOldPrettyPrintToBuffer,
              EmotionGestureDataOldPrettyParse);
    RoundTrip(EmotionGestureBlendDataHeader{2}, EmotionGestureBlendDataHeaderMarshal,
              EmotionGestureBlendDataHeaderPrettyPrintToBuffer, EmotionGestureBlendDataHeaderPrettyParse);
    RoundTrip(EmotionGestureBlendDataAxisHeader{15}, EmotionGestureBlendDataAxisHeaderMarshal,
              EmotionGestureBlendDataAxisHeaderPrettyPrintToBuffer, EmotionGestureBlendDataAxisHeaderPrettyParse);
    RoundTrip(EmotionGestureBlendDataAnimationName{N(u"wave_left")}, EmotionGestureBlendDataAnimationNameMarshal,
              EmotionGestureBlendDataAnimationNamePrettyPrintToBuffer, EmotionGestureBlendDataAnimationNamePrettyParse);
    RoundTrip(Cloud(u"heart"), EmotionMoodicloudDataMarshal, EmotionMoodicloudDataPrettyPrintToBuffer,
              EmotionMoodicloudDataPrettyParse);
    EmotionMoodicloudDataOld mo{1, N(u"star"), 1, 2, 3, 0.25f, 2.0f, 1, 0, N(u"head"), N(u""), N(u"a"), N(u"b"), N(u"c")};
    RoundTrip(mo, EmotionMoodicloudDataOldMarshal, EmotionMoodicloudDataOldPrettyPrintToBuffer,
              EmotionMoodicloudDataOldPrettyParse);
}

TEST(EmotionRecords, QuantisersAndRanges)
{
    // Snapped to 2^bits - 1 steps over the declared range, clamped to it.
    EXPECT_DOUBLE_EQ(RoundEmotionProbability(2.0), 1.2);
    EXPECT_DOUBLE_EQ(RoundEmotionProbability(-1.0), 0.0);
    EXPECT_DOUBLE_EQ(RoundEmotionProbability(0.6), 1.2 * 512 / 1023);
    EXPECT_DOUBLE_EQ(RoundEmotionMultiplier(7.5), 7.0);
    EXPECT_DOUBLE_EQ(RoundEmotionIconSize(1.0), 2.0 * 256 / 511);
    EXPECT_DOUBLE_EQ(RoundEmotionBlendWeight(2.5), 2.0);
}

}  // namespace
