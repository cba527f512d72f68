/*
 * Turns requests to start an emotion into filled EmotionStartInfo records and checks every field
 * that matters, without building an avatar. A full request goes through Avatar3EmotionStart, which
 * weighs the name against the privileges and the path rules before it reports a start. Recognising
 * a joined avatar, starting by code and starting by name have functions of their own that fill the
 * same record. Times in a request are relative and become absolute steps by adding the current
 * step passed in. Several tests fill the record with old values first, because a start must
 * overwrite what it does not use.
 */
#include "Av3/Avatar3.h"
#include "Emotion/EmotionInstance.h"
#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kDoid = 4660;

// 0x1FC has bit 0 clear and 0x1FD is the same with bit 0 set, so that bit alone decides. The words
// are found inside a name as well, as "mytcheroX" and "tcrules2" show, while the shortened
// "tcshoo" matches none and starts freely.
TEST(Avatar3EmotionStart, PrivilegedNamesNeedBitZero)
{
    struct Case
    {
        const char16_t* name;
        u64 privileges;
        bool started;
    };
    const Case cases[] = {
        {u"tclaugh01", 0x1FC, false}, {u"tclaugh01", 0x1FD, true}, {u"wave", 0x1FC, true},
        {u"mytcheroX", 0, false},     {u"tcbff", 0, false},        {u"tcrules2", 0, false},
        {u"tcshoot", 1, true},        {u"tcshoo", 0, true},
    };
    for (const Case& c : cases) {
        Av3EmotionRequest r;
        r.name = c.name;
        r.loadingTimeout = 30;
        EmotionStartInfo info;
        EXPECT_EQ(Avatar3EmotionStart(r, 100, kDoid, c.privileges, &info), c.started) << NarrowText(c.name);
    }
}

TEST(Avatar3EmotionStart, TheStartCarriesTheRequest)
{
    Av3EmotionRequest r;
    r.name = u"wave";
    r.code = 17;
    r.startDelay = 5;
    r.loadingTimeout = 30;
    r.duration = 40;
    r.mask = 50;
    r.scales[0] = 0.5f;
    r.scales[1] = 2.0f;
    r.targetDoid = 99;
    r.secondName = u"hello";
    EmotionStartInfo info;
    ASSERT_TRUE(Avatar3EmotionStart(r, 1000, kDoid, 0, &info));
    EXPECT_EQ(std::u16string(info.emotionName.chars()), u"wave");
    EXPECT_EQ(info.key, 17u);
    // The delay counts from the current step, 1000 + 5 = 1005, and the loading timeout from the
    // delayed start, 1005 + 30 = 1035.
    EXPECT_EQ(info.startStep, 1005u);
    EXPECT_EQ(info.loadDeadlineStep, 1035u);
    EXPECT_EQ(info.minDurationSteps, 40u);
    // The request's mask ends up as the longest duration.
    EXPECT_EQ(info.maxDurationSteps, 50u);
    EXPECT_EQ(info.minAmplitude, 0.5f);
    EXPECT_EQ(info.maxAmplitude, 2.0f);
    EXPECT_EQ(info.moodicloudTargetDoid, 99u);
    EXPECT_EQ(std::u16string(info.tag.chars()), u"hello");
    EXPECT_EQ(info.matchByTag, 1u);
    EXPECT_EQ(info.parts, 7u);
    r.kindFlag = true;
    r.targetDoid = kDoid;
    r.secondName = u"";
    // The record still holds target 99 and the tag from the first start, so the zeros below show
    // that both are written anew.
    ASSERT_TRUE(Avatar3EmotionStart(r, 1000, kDoid, 0, &info));
    // The kind flag takes the bit of value 2 out of the default parts: 7 becomes 5.
    EXPECT_EQ(info.parts, 5u);
    EXPECT_EQ(info.moodicloudTargetDoid, 0u) << "its own doid is no target";
    EXPECT_EQ(info.matchByTag, 0u);
}

TEST(Avatar3EmotionStart, AZeroLoadingTimeOutIsLoggedAndHasNoEnd)
{
    TestLogCapture log(u"Avatar3");
    Av3EmotionRequest r;
    r.name = u"nod";
    EmotionStartInfo info;
    ASSERT_TRUE(Avatar3EmotionStart(r, 10, kDoid, 0, &info));
    // Zero means no deadline. Adding a timeout of 0 to the start would give step 10, and so a
    // deadline at the very start.
    EXPECT_EQ(info.loadDeadlineStep, 0u);
    EXPECT_TRUE(log.has(u"Emotion nod was started without a loading timeout.", 4));
}

// The gaze joining another avatar for a while: "recognize" (code 252) from P + 10 to P + 25,
// duration 25, mask 50, towards that avatar, in the notice's kind as mode; scales and parts as
// by default.
TEST(Avatar3EmotionStart, ATemporaryJoinRecognizesTheJoinedAvatar)
{
    for (int kind : {1, 4}) {
        EmotionStartInfo info;
        // An old tag that the start has to clear; otherwise matching by tag could find the wrong
        // emotion.
        info.tag = StringId(u"left over");
        Avatar3RecognizeStart(500, 77, kind, &info);
        EXPECT_EQ(std::u16string(info.emotionName.chars()), u"recognize");
        EXPECT_EQ(info.key, 252u);
        EXPECT_EQ(info.startStep, 510u);
        EXPECT_EQ(info.loadDeadlineStep, 525u);
        EXPECT_EQ(info.minDurationSteps, 25u);
        EXPECT_EQ(info.maxDurationSteps, 50u);
        EXPECT_EQ(info.moodicloudTargetDoid, 77u);
        EXPECT_EQ(info.command, kind);
        EXPECT_EQ(info.minAmplitude, 1.0f);
        EXPECT_EQ(info.maxAmplitude, 1.0f);
        EXPECT_EQ(info.parts, 7u);
        EXPECT_TRUE(info.tag.isNull()) << "no second name";
        EXPECT_EQ(info.matchByTag, 0u);
    }
}

// Code starts carry the code, the step and the mode alone; named ones are code 668 with the name
// as second name (its flag set) and no first name.
TEST(Avatar3EmotionStart, CodeStartsAndTheNamedCode668Starts)
{
    struct Case
    {
        const char16_t* name;  // null: a start by code
        u32 code;
        int mode;
    };
    // The null names start by code and the others go in as the tag under 668. "happy/wink" shows
    // that a folder within the name is allowed.
    const Case cases[] = {{nullptr, 17, 4}, {nullptr, 250, 3}, {u"smile", 668, 4}, {u"happy/wink", 668, 3}};
    for (const Case& c : cases) {
        EmotionStartInfo info;
        info.emotionName = StringId(u"left over");
        if (c.name == nullptr) {
            Avatar3CodeEmotionStart(900, c.code, c.mode, &info);
            EXPECT_TRUE(info.tag.isNull());
            EXPECT_EQ(info.matchByTag, 0u);
        } else {
            ASSERT_TRUE(Avatar3NamedEmotionStart(900, c.name, c.mode, &info));
            EXPECT_EQ(std::u16string(info.tag.chars()), c.name);
            EXPECT_EQ(info.matchByTag, 1u);
        }
        EXPECT_EQ(info.key, c.code);
        EXPECT_EQ(info.startStep, 900u);
        EXPECT_EQ(info.loadDeadlineStep, 0u);
        EXPECT_EQ(info.command, c.mode);
        EXPECT_TRUE(info.emotionName.isNull()) << "no first name";
        EXPECT_EQ(info.moodicloudTargetDoid, 0u);
        EXPECT_EQ(info.maxDurationSteps, 4095u);
    }
    EmotionStartInfo info;
    // The named start keeps the same path rule as a request and also refuses a null name.
    EXPECT_FALSE(Avatar3NamedEmotionStart(900, u"../x", 4, &info));
    EXPECT_FALSE(Avatar3NamedEmotionStart(900, nullptr, 4, &info));
}

TEST(Avatar3EmotionStart, NamesThatWouldLeaveTheEmotionFolderStartNothing)
{
    const char16_t* bad[] = {u"../../etc/passwd", u"a/../b", u"/abs", u"C:thing", u"a\\b", u"\x01x", u"~root"};
    for (const char16_t* name : bad) {
        Av3EmotionRequest r;
        r.name = name;
        r.loadingTimeout = 1;
        EmotionStartInfo info;
        // Bit 0 is granted here, so the refusal can come only from the path rule and not from a
        // missing privilege.
        EXPECT_FALSE(Avatar3EmotionStart(r, 1, kDoid, 1, &info)) << NarrowText(name);
        // With a good first name only the second can be at fault, which shows that it is checked
        // too.
        r.name = u"wave";
        r.secondName = name;
        EXPECT_FALSE(Avatar3EmotionStart(r, 1, kDoid, 1, &info)) << "second name";
    }
    EXPECT_TRUE(Avatar3EmotionNameSafe(u"happy/smile_01"));
    EXPECT_FALSE(Avatar3EmotionNameSafe(nullptr));
}

// The helper's own gift box names its emotion from the skeleton's emotion folder upwards: as the
// code's own name it starts; the same name from chat does not, nor a bad second name with it.
TEST(Avatar3EmotionStart, TheGiftBoxsOwnNameIsNotHeldToTheCheck)
{
    Av3EmotionRequest r;
    r.name = AccGiftBoxEmotionName;
    r.code = AccEmotionIndexGiftBox;
    r.loadingTimeout = 200;
    EmotionStartInfo info;
    EXPECT_FALSE(Avatar3EmotionStart(r, 1, kDoid, 0, &info));
    // The flag is the only change to the request. It lifts the path rule for the first name alone,
    // so the second name below is still refused.
    r.builtInName = true;
    ASSERT_TRUE(Avatar3EmotionStart(r, 1, kDoid, 0, &info));
    EXPECT_EQ(std::u16string(info.emotionName.chars()), u"../../Moodicon/give");
    EXPECT_EQ(info.key, 253u);
    r.secondName = u"../x";
    EXPECT_FALSE(Avatar3EmotionStart(r, 1, kDoid, 0, &info));
}

}  // namespace
