// Cues kept ordered by frame in a list of fixed room.
#include "Animation/AnimationAnnotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The braces zero the fields that are not set here.
AnimationStringAnnotationData Cue(u32 frame, const char16_t* text)
{
    AnimationStringAnnotationData cue{};
    cue.frameNumber = frame;
    cue.stringData = StringIdToStringIdLeaky(GetStringId(text));
    return cue;
}

// Reads through count() and at(), so the tests compare the order a user of the list sees.
std::vector<std::u16string> Texts(const AnimationAnnotations& list)
{
    std::vector<std::u16string> texts;
    for (u32 i = 0; i < list.count(); ++i)
        texts.push_back(list.at(i).stringData.chars());
    return texts;
}

TEST(AnimationAnnotations, OrderedByFrameWithLaterCuesOfAFrameFirst)
{
    AnimationAnnotations list;
    list.allocate(3);
    list.add(Cue(7, u"first 7"));
    list.add(Cue(3, u"3"));
    list.add(Cue(7, u"second 7"));
    // The second cue of frame 7 goes in front of the first, while 3 moves ahead of both.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"3", u"second 7", u"first 7"}));
}

TEST(AnimationAnnotations, AFullListDropsItsLastCueOrTheNewOne)
{
    AnimationAnnotations list;
    list.allocate(2);
    list.add(Cue(5, u"5"));
    list.add(Cue(9, u"9"));
    list.add(Cue(1, u"1"));
    // There is room for two, so adding 1 in front pushes out 9, the last cue.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"1", u"5"}));
    list.add(Cue(10, u"10"));
    // 10 would belong behind 5, where no room is left, so the list stays as it was.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"1", u"5"}));
    list.add(Cue(5, u"new 5"));
    // The new cue goes ahead of the old one of frame 5, which is then last and drops out.
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"1", u"new 5"}));
    // A new allocation starts empty.
    list.allocate(1);
    EXPECT_EQ(list.count(), 0u);
    list.add(Cue(2, u"2"));
    EXPECT_EQ(Texts(list), (std::vector<std::u16string>{u"2"}));
    list.allocate(0);
    // With no room at all, an added cue is simply dropped.
    list.add(Cue(2, u"2"));
    EXPECT_EQ(list.count(), 0u);
}

} // namespace
