// The avatar's skeleton-specific asset names.
#include "Av3/Avatar3AssetNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the file names an Avatar3AssetNames builds from the skeleton and head names its source
// gives, as exact strings with their result codes. Tests set the fixture's Source, then call a
// builder through Name(), which hands back what the buffer holds afterwards. A result of 0 means a
// name was written and 3 that the builder refused. The tests of long names and of users call the
// names object directly, as they need a larger buffer and a series of calls.
class Source final : public PixAv3AssetNameSource
{
public:
    const WChar* assetSkeletonName() override { return skeleton; }
    const WChar* assetHeadSkuteName() override { return head; }
    const WChar* skeleton = nullptr;
    const WChar* head = nullptr;
};

// Keeps the keys in the order of the calls, so one object registered under two keys shows both who
// was told and in which order.
class Users final : public PixSkuteAssetNameInfoUser
{
public:
    void onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo*, u32 key) override { keys.push_back(key); }
    std::vector<u32> keys;
};

class Avatar3AssetNamesTest : public ::testing::Test
{
protected:
    std::u16string Name(int (*op)(Avatar3AssetNames&, WChar*), int expect = 0)
    {
        WChar out[SkuteAssetNameUnits];
        // A builder that refuses has to leave this mark in place, so a test expecting 3 and "?"
        // also checks that nothing was written.
        out[0] = u'?';
        out[1] = 0;
        EXPECT_EQ(op(names, out), expect);
        return out;
    }
    // The source stays declared before the names object, which is given its address: members are
    // built in this order and destroyed in reverse.
    Source source;
    Avatar3AssetNames names{&source};
};

TEST_F(Avatar3AssetNamesTest, TheNamesOfAnMt0AndAnFt0Avatar)
{
    struct Case
    {
        const WChar* skeleton;
        int (*op)(Avatar3AssetNames&, WChar*);
        const char16_t* expected;
    };
    // An empty or null library becomes "av", and slot 0 gives the folder "hd", 2 "ub" and 7 "fc",
    // the last without a skeleton folder. Each %s in a name becomes the skeleton: "walk_%s" for
    // mt0 gives av/mt0/walk_mt0.animation. With the last argument true the name is already a path
    // and gets only its extension.
    const Case cases[] = {
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.skuteFileName(u"", 2, u"", o); },
         u"/Resources/av/ft0/ub/unspecified_resource.skute"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.skuteFileName(u"lib", 0, u"head1", o); },
         u"/Resources/lib/mt0/hd/head1.skute"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.textureFileName(nullptr, 7, 99, u"ffc_v18_van.dds", o); },
         u"av/fc/ffc_v18_van.dds"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.textureFileName(u"", 7, 0, u"ffc_v18_van.dds", o); },
         u"av/fc/ffc_v18_van.dds"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.textureFileName(u"", 2, 0, u"shirt.dds", o); },
         u"av/mt0/ub/shirt.dds"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.scriptFileName(u"", 1000341, o); },
         u"av/mt0/zs1000341.zs"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.skeletonFileName(nullptr, o); }, u"/av/mt0.skeleton"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.aggregateSkinConfigName(o); }, u"/av/ft0.agsc"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.animationFileName(u"", u"walk_%s", o, false); },
         u"av/mt0/walk_mt0.animation"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.animationFileName(u"", u"av/%s/run_%s", o, true); },
         u"av/mt0/run_mt0.animation"},
        {u"mt0", [](Avatar3AssetNames& n, WChar* o) { return n.composeAssetName(u"av", u"stand", o, 0); },
         u"av/mt0/stand.animation"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.emotionFileName(u"", u"wave", o); },
         u"av/ft0/wave.emotion"},
        {u"ft0",
         [](Avatar3AssetNames& n, WChar* o) {
             // The first part is added to the file name and the second is a folder below the
             // skeleton's: "wave" becomes moods/wave_big.
             const SkuteVariantPair v{u"_big", u"moods"};
             return n.emotionFileName(u"", u"wave", &v, o);
         },
         u"av/ft0/moods/wave_big.emotion"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.emoticonFileName(u"", u"smiles_%s", o); },
         u"av/ft0/smiles_ft0.smi"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.expressionFileName(u"x", u"grin", o); },
         u"x/ft0/grin.expression"},
        {u"ft0", [](Avatar3AssetNames& n, WChar* o) { return n.libraryFileName(u"", u"a.dds", o); }, u"av/a.dds"},
    };
    // One names object serves all rows while the skeleton changes between them, so a builder that
    // kept the skeleton of an earlier row would fail here.
    for (const Case& c : cases) {
        source.skeleton = c.skeleton;
        EXPECT_EQ(Name(c.op), std::u16string(c.expected));
    }
}

TEST_F(Avatar3AssetNamesTest, TheMorphIsOnlyForTheHeadWithASkuteName)
{
    source.skeleton = u"mt0";
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.morphFileName(u"", 0, o); }, 3), u"?");
    source.head = u"head7";
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.morphFileName(u"", 0, o); }), u"av/mt0/hd/head7.morph");
    // The head name is still set here, so it is slot 1 alone that makes the builder refuse.
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.morphFileName(u"", 1, o); }, 3), u"?");
}

TEST_F(Avatar3AssetNamesTest, WithoutASkeletonEveryNameButThePlainOneFails)
{
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.skuteFileName(u"", 2, u"", o); }, 3), u"?");
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.scriptFileName(u"", 1, o); }, 3), u"?");
    // Slot 7 is refused too, although its names, such as av/fc/ffc_v18_van.dds, contain no
    // skeleton.
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.textureFileName(u"", 7, 0, u"f.dds", o); }, 3), u"?");
    EXPECT_EQ(Name([](Avatar3AssetNames& n, WChar* o) { return n.libraryFileName(u"", u"f.dds", o); }), u"av/f.dds");
}

TEST_F(Avatar3AssetNamesTest, LongNamesAreCutTo63Units)
{
    source.skeleton = u"mt0";
    const std::u16string longName(100, u'n');
    // The 8 extra units are filled with '#', so a write past the size the builder may use becomes
    // visible. The full name would be 103 units: "av/" and 100 letters.
    WChar out[SkuteAssetNameUnits + 8];
    std::fill(std::begin(out), std::end(out), u'#');
    ASSERT_EQ(names.libraryFileName(u"", longName.c_str(), out), 0);
    EXPECT_EQ(std::u16string(out).size(), static_cast<size_t>(SkuteAssetNameUnits - 1));
    EXPECT_EQ(out[SkuteAssetNameUnits], u'#');  // nothing past the buffer
}

TEST_F(Avatar3AssetNamesTest, UsersAreToldWhenTheNamesChange)
{
    Users a;
    names.addSkuteAssetNameInfoUser(&a, 1);
    names.addSkuteAssetNameInfoUser(&a, 2);
    names.namesChanged();
    names.removeSkuteAssetNameInfoUser(&a, 1);
    names.namesChanged();
    names.removeSkuteAssetNameInfoUser(&a);
    names.namesChanged();
    // The first change tells key 2 before key 1, the later registration first. After key 1 is
    // removed the second change tells 2 alone, and after the removal without a key the third tells
    // nobody.
    EXPECT_EQ(a.keys, (std::vector<u32>{2, 1, 2}));
}

}  // namespace
