// What the record comparisons see as a change of layout, of art, and of any drawn value.
#include "Skute/SkuteSkinDaspCompare.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records hold their names as StringIdLeaky, so the text is first made a StringId and then
// converted.
StringIdLeaky Leaky(const char16_t* text)
{
    return StringIdToStringIdLeaky(GetStringId(text));
}

// The baseline header. It is built anew at every call, so a case can change its own copy while the
// other side of the comparison stays as written here.
SkuteSkinHeaderDasp Header()
{
    SkuteSkinHeaderDasp h{};
    h.step = 1;
    h.version = 2;
    h.skeletonName.filename = Leaky(u"skel");
    h.numSiblingWeights = 1;
    h.siblingWeights[0] = 0.5f;
    h.numFeatureColors = 2;
    h.featureColors[0].color = 0x102030;
    h.featureColors[1].color = 0x405060;
    h.numSkins = 3;
    return h;
}

// The baseline component. Both arrays are filled one entry beyond their count of 2, so that a case
// can change an entry that isn't in use, or raise the count to 3 and bring it in.
SkuteSkinComponentDasp Component()
{
    SkuteSkinComponentDasp c{};
    c.step = 1;
    c.skuteName.filename = Leaky(u"body");
    c.numTextureNames = 2;
    c.textureNames[0].filename = Leaky(u"skin");
    c.textureNames[1].filename = Leaky(u"eyes");
    c.textureNames[2].filename = Leaky(u"unused");
    c.numPhenomorphWeights = 2;
    c.phenomorphWeights[0] = 0.25f;
    c.phenomorphWeights[1] = -1.0f;
    c.phenomorphWeights[2] = 1.0f;
    return c;
}

TEST(SkuteSkinDaspCompare, HeaderLayout)
{
    struct Case
    {
        const char* name;
        std::function<void(SkuteSkinHeaderDasp&)> change;
        bool sameLayout;
    };
    // Each case changes one thing. The number of sibling weights may change within a layout, while
    // the numbers of colours and of skins may not.
    const Case cases[] = {
        {"nothing", [](SkuteSkinHeaderDasp&) {}, true},
        {"step", [](SkuteSkinHeaderDasp& h) { h.step = 9; }, true},
        {"a sibling weight", [](SkuteSkinHeaderDasp& h) { h.siblingWeights[0] = -1.0f; }, true},
        {"the number of sibling weights", [](SkuteSkinHeaderDasp& h) { h.numSiblingWeights = 0; }, true},
        {"a colour", [](SkuteSkinHeaderDasp& h) { h.featureColors[1].color = 0; }, true},
        {"version", [](SkuteSkinHeaderDasp& h) { h.version = 3; }, false},
        {"skeleton", [](SkuteSkinHeaderDasp& h) { h.skeletonName.filename = Leaky(u"skel2"); }, false},
        {"the number of colours", [](SkuteSkinHeaderDasp& h) { h.numFeatureColors = 1; }, false},
        {"the number of skins", [](SkuteSkinHeaderDasp& h) { h.numSkins = 4; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkuteSkinHeaderDasp changed = Header();
        c.change(changed);
        EXPECT_EQ(SkuteSkinHeaderDaspSameLayout(Header(), changed), c.sameLayout);
        // The comparison must give the same answer whichever record comes first.
        EXPECT_EQ(SkuteSkinHeaderDaspSameLayout(changed, Header()), c.sameLayout);
    }
}

TEST(SkuteSkinDaspCompare, ComponentArtAndDifferences)
{
    struct Case
    {
        const char* name;
        std::function<void(SkuteSkinComponentDasp&)> change;
        bool sameArt;
        bool differs;
    };
    // Art is the skute name, the texture names and their number. Weights leave the art the same
    // but still count as a difference, even a small one: -1.0 to -0.984375 is a step of 1/64. Step
    // and entries past the counts affect neither answer.
    const Case cases[] = {
        {"nothing", [](SkuteSkinComponentDasp&) {}, true, false},
        {"step", [](SkuteSkinComponentDasp& c) { c.step = 7; }, true, false},
        {"a texture past the count", [](SkuteSkinComponentDasp& c) { c.textureNames[2].filename = Leaky(u"x"); },
         true, false},
        {"a weight past the count", [](SkuteSkinComponentDasp& c) { c.phenomorphWeights[2] = 0.0f; }, true, false},
        {"a weight", [](SkuteSkinComponentDasp& c) { c.phenomorphWeights[1] = -0.984375f; }, true, true},
        {"the number of weights", [](SkuteSkinComponentDasp& c) { c.numPhenomorphWeights = 3; }, true, true},
        {"skute", [](SkuteSkinComponentDasp& c) { c.skuteName.filename = Leaky(u"head"); }, false, true},
        {"a texture", [](SkuteSkinComponentDasp& c) { c.textureNames[1].filename = Leaky(u"eyes2"); }, false, true},
        {"the number of textures", [](SkuteSkinComponentDasp& c) { c.numTextureNames = 3; }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkuteSkinComponentDasp changed = Component();
        c.change(changed);
        EXPECT_EQ(SkuteSkinComponentDaspSameArt(Component(), changed), c.sameArt);
        // A wrong answer that depends on the order of the arguments, for example when only one
        // side's count is used, shows up in one of these two checks.
        EXPECT_EQ(SkuteSkinComponentDaspDiffers(Component(), changed), c.differs);
        EXPECT_EQ(SkuteSkinComponentDaspDiffers(changed, Component()), c.differs);
    }
}

TEST(SkuteSkinDaspCompare, ReadBackEmptyNameMatchesAnUnsetOne)
{
    // A record read from the wire holds the empty name where a fresh record holds none.
    SkuteSkinComponentDasp fresh{};
    SkuteSkinComponentDasp read{};
    read.skuteName.filename = Leaky(u"");
    // Makes sure the two records really hold different ids, one null and one for the empty text.
    // Otherwise the comparisons below would pass without testing anything.
    ASSERT_FALSE(read.skuteName.filename.isNull());
    EXPECT_TRUE(SkuteSkinComponentDaspSameArt(fresh, read));
    EXPECT_FALSE(SkuteSkinComponentDaspDiffers(fresh, read));
}

}  // namespace
