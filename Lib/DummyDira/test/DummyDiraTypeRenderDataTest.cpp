// One body type's table: the lowest free entry for a new doid, the same entry again for a known
// one, release, and the billboards of a frame (their corners, texture rows, budget and culling).
#include "DummyDira/DummyDiraTypeRenderData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A view volume that holds every point.
RenViewVolume Everything()
{
    // Zeroed side normals give no side a direction to cull by, so a test can put a billboard at
    // any position and count vertices without thinking about the view.
    RenViewVolume v;
    for (Triple& n : v.sideNormals)
        n = Triple(0, 0, 0);
    return v;
}

// A fixed draw makes whatever the table takes from the random source predictable: the entry test
// below expects an idleTarget of exactly 0.5.
struct Half final : PixDummyDiraRandom
{
    double nextUnit() override { return 0.5; }
};

DummyDiraVisual Visual(u32 numColors)
{
    // The braces zero each field that is not set here, so two visuals with the same colour count
    // are equal in content.
    DummyDiraVisual v{};
    v.visible = 1;
    v.numColors = numColors;
    return v;
}

// The asset names the skin asks of each body type: the folder the skin gives, or "DummyDira";
// names that do not fit 64 units are refused.
TEST(DummyDiraTypeRenderDataTest, TheSkinsAssetNamesAreTheBodyTypesFiles)
{
    // The constructor argument picks the body type, and with it the default names: 0 gives the
    // m000 and mt0 names, 1 the m001 and ft0 names.
    DummyDiraTypeRenderData male(0), female(1);
    struct Case
    {
        const char* what;
        // Wrapping each call in one signature lets a single loop check methods with different
        // parameters. The emotion variant row captures by reference, so variant has to be declared
        // before the table and outlive it.
        std::function<int(PixSkuteAssetNameInfo*, WChar*)> call;
        const char16_t* maleName;
        const char16_t* femaleName;
    };
    const SkuteVariantPair variant{u"_b", u"sub"};
    const std::u16string longName(60, u'x');
    // Both names are equal in rows where the caller passes the file's own name, and differ where
    // the body type supplies it. The leading slash is part of what is checked: skin, model and
    // configuration names have one, while the default folder of the others comes without.
    const std::vector<Case> cases = {
        {"skin", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->skuteFileName(nullptr, 0, u"k000dummythob_mt0", n); },
         u"/Resources/DummyDira/k000dummythob_mt0.skute", u"/Resources/DummyDira/k000dummythob_mt0.skute"},
        {"skin in a folder", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->skuteFileName(u"Lib", 1, u"a", n); },
         u"/Resources/Lib/a.skute", u"/Resources/Lib/a.skute"},
        {"model", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->skeletonFileName(nullptr, n); },
         u"/DummyDira/m000dummythob_mt0.model", u"/DummyDira/m001dummythob_ft0.model"},
        {"model, empty folder", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->skeletonFileName(u"", n); },
         u"/DummyDira/m000dummythob_mt0.model", u"/DummyDira/m001dummythob_ft0.model"},
        {"configuration", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->aggregateSkinConfigName(n); },
         u"/DummyDira/a000dummythob_mt0.agsc", u"/DummyDira/a001dummythob_ft0.agsc"},
        {"morph", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->morphFileName(nullptr, 0, n); },
         u"DummyDira/k000dummythob_mt0.morph", u"DummyDira/k001dummythob_ft0.morph"},
        {"animation", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->animationFileName(u"Anim", u"walk", n, false); },
         u"Anim/walk.animation", u"Anim/walk.animation"},
        {"emotion", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->emotionFileName(nullptr, u"wave", n); },
         u"DummyDira/wave.emotion", u"DummyDira/wave.emotion"},
        {"emotion variant", [&](PixSkuteAssetNameInfo* i, WChar* n) { return i->emotionFileName(nullptr, u"wave", &variant, n); },
         u"DummyDira/wave.emotion", u"DummyDira/wave.emotion"},
        {"emoticon", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->emoticonFileName(nullptr, u"smile", n); },
         u"DummyDira/smile.smi", u"DummyDira/smile.smi"},
        {"expression", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->expressionFileName(nullptr, u"grin", n); },
         u"DummyDira/grin.expression", u"DummyDira/grin.expression"},
        {"texture", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->textureFileName(nullptr, 0, 0, u"t001dummythob_mt0.jpg", n); },
         u"DummyDira/t001dummythob_mt0.jpg", u"DummyDira/t001dummythob_mt0.jpg"},
        {"library file", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->libraryFileName(u"Lib", u"a.txt", n); },
         u"Lib/a.txt", u"Lib/a.txt"},
        {"script", [](PixSkuteAssetNameInfo* i, WChar* n) { return i->scriptFileName(nullptr, 42, n); },
         u"DummyDira/42.zs", u"DummyDira/42.zs"},
    };
    for (const Case& c : cases) {
        for (DummyDiraTypeRenderData* t : {&male, &female}) {
            // The buffer starts with a text that no row expects, so a call that returns 0 without
            // writing a name still fails the comparison.
            WChar name[SkuteAssetNameUnits] = u"unchanged";
            EXPECT_EQ(c.call(t->assetNameInfo(), name), 0) << c.what;
            EXPECT_EQ(std::u16string(name), t == &male ? c.maleName : c.femaleName) << c.what;
        }
    }
    // 63 units fit with the terminator; 64 do not.
    WChar name[SkuteAssetNameUnits] = u"unchanged";
    // "DummyDira/" and ".smi" take 10 + 4 = 14 units, which leaves 63 - 14 = 49 for the name
    // itself. One more x makes 64 units, and the terminator would then need a 65th.
    const std::u16string fits(63 - std::u16string(u"DummyDira/.smi").size(), u'x');
    EXPECT_EQ(male.assetNameInfo()->emoticonFileName(nullptr, fits.c_str(), name), 0);
    EXPECT_EQ(std::u16string(name).size(), 63u);
    const std::u16string over = fits + u"x";
    EXPECT_EQ(male.assetNameInfo()->emoticonFileName(nullptr, over.c_str(), name), 3);
    // A last argument of 0 is refused with the same code 3 as a name that is too long.
    EXPECT_EQ(male.assetNameInfo()->composeAssetName(nullptr, u"walk", name, 0), 3);
}

// The skin's users are kept and told of changes by the type's helper.
TEST(DummyDiraTypeRenderDataTest, TheAssetNameUsersAreKept)
{
    // Records each key it is told, so the test sees both how often and with which key it was
    // called. It is declared before the table and therefore destroyed after it, which keeps the
    // registered pointer valid for the table's whole life.
    struct User final : PixSkuteAssetNameInfoUser
    {
        std::vector<u32> told;
        void onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo*, u32 key) override { told.push_back(key); }
    } user;
    DummyDiraTypeRenderData t(0);
    PixSkuteAssetNameInfo* names = t.assetNameInfo();
    names->addSkuteAssetNameInfoUser(&user, 7);
    t.notifyAssetNameUsers();
    EXPECT_EQ(user.told, std::vector<u32>{7});
    // After removal a second notification must add nothing, so the list still holds the single 7
    // from the first one.
    names->removeSkuteAssetNameInfoUser(&user, 7);
    t.notifyAssetNameUsers();
    EXPECT_EQ(user.told, std::vector<u32>{7});
}

TEST(DummyDiraTypeRenderDataTest, EntriesAreTakenLowestFirstAndFoundByDoid)
{
    Half random;
    DummyDiraTypeRenderData t(0);
    EXPECT_EQ(t.allocateRenderIndex(500, Visual(1), true, 1.0, &random), 0);
    // Passing false takes an entry without counting a reference, which is why visReferences is 0
    // here, while the two calls with true for doid 500 bring entry 0 to 2.
    EXPECT_EQ(t.allocateRenderIndex(501, Visual(1), false, 1.0, &random), 1);
    EXPECT_EQ(t.entry(1).visReferences, 0);
    // Known doids keep their entry and count another reference.
    EXPECT_EQ(t.allocateRenderIndex(500, Visual(2), true, 2.0, &random), 0);
    EXPECT_EQ(t.entry(0).visReferences, 2);
    EXPECT_EQ(t.entry(0).visual.numColors, 2u);
    // Release takes the entry's index, not the doid, and frees the entry at once although its
    // count stood at 2.
    t.release(0);
    EXPECT_EQ(t.find(500), nullptr);
    EXPECT_FALSE(t.entry(0).inUse);
    // Entry 0 is free again and lower than any unused entry after 1, so the new doid gets it, with
    // its own update time and idle target instead of those left by doid 500.
    EXPECT_EQ(t.allocateRenderIndex(502, Visual(1), true, 3.0, &random), 0);
    EXPECT_EQ(t.entry(0).lastUpdateTime, 3.0);
    EXPECT_EQ(t.entry(0).idleTarget, 0.5f);
    // Freeing entry 0 must not move the others: 501 stays at index 1, so an index handed out
    // earlier remains good.
    ASSERT_NE(t.find(501), nullptr);
    EXPECT_EQ(t.find(501)->renderIndex, 1);
}

TEST(DummyDiraTypeRenderDataTest, BillboardsFaceTheCameraAndSampleTheirRow)
{
    Half random;
    DummyDiraTypeRenderData t(1);
    const int i = t.allocateRenderIndex(9, Visual(4), true, 0.0, &random);
    t.allocateRenderIndex(10, Visual(4), true, 0.0, &random);
    DummyDiraData& d = t.entry(t.allocateRenderIndex(11, Visual(4), true, 0.0, &random));
    // The later checks depend on the table filling from 0: only then is doid 11 in entry 2, whose
    // texture row the v coordinates are compared with.
    ASSERT_EQ(i, 0);
    d.currentPosition = Triple(3, 2, -10);
    RenViewVolume all = Everything();
    // The camera is set once for the frame, before any append. It sits at x = 1, so the position
    // (3, 2, -10) becomes (2, 2, -10).
    t.beginBillboards(Triple(1, 0, 0), FastOri::identity());
    ASSERT_EQ(t.appendBillboard(d, all), 4);
    const auto& v = t.billboardVertices();
    // Relative to the camera: centre (2, 2, -10), half width 0.55 along right, half height 1.1 up.
    const float expected[4][4] = {{1.45f, 3.1f, 0.0f}, {1.45f, 0.9f, 0.0f}, {2.55f, 0.9f, 0.5f}, {2.55f, 3.1f, 0.5f}};
    // The corners run top left, bottom left, bottom right, top right, and the normal points along
    // +z, back towards a camera that has the billboard at z = -10.
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(v[k].y, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(v[k].z, -10.0f) << k;
        EXPECT_FLOAT_EQ(v[k].u, expected[k][2]) << k;
        // Row 2 of 128, sampled at its middle.
        EXPECT_FLOAT_EQ(v[k].v, 2.5f / 128.0f) << k;
        EXPECT_FLOAT_EQ(v[k].nz, 1.0f) << k;
    }
    // Outside the view volume: no vertices.
    RenViewVolume ahead;
    // Relative to the camera this is 99 to the side and only 10 ahead, far outside a default
    // volume. The budget check after it shows that a culled billboard costs no vertices: only the
    // first four are gone.
    d.currentPosition = Triple(100, 0, -10);
    EXPECT_EQ(t.appendBillboard(d, ahead), 0);
    EXPECT_EQ(t.verticesLeft(), DummyDiraBillboardVertices - 4);
}

TEST(DummyDiraTypeRenderDataTest, The128thBillboardTakesTheLastVertices)
{
    Half random;
    DummyDiraTypeRenderData t(0);
    RenViewVolume all = Everything();
    t.beginBillboards(Triple(0, 0, 0), FastOri::identity());
    // The doids count up from 100 and never repeat, so each pass takes a new entry. Four vertices
    // per entry then use up the budget exactly when the table is full.
    for (int k = 0; k < DummyDiraRenderCapacity; ++k) {
        DummyDiraData& d = t.entry(t.allocateRenderIndex(100 + k, Visual(1), true, 0.0, &random));
        d.currentPosition = Triple(k, 0, -20);
        ASSERT_EQ(t.appendBillboard(d, all), 4) << k;
    }
    EXPECT_EQ(t.verticesLeft(), 0);
    // Entry 0 was accepted earlier with the same volume, so the 0 here comes from the spent budget
    // and not from culling.
    EXPECT_EQ(t.appendBillboard(t.entry(0), all), 0);
    // 999 is not among the doids above, so it needs a free entry, and a full table answers -1
    // instead of pushing one out.
    EXPECT_EQ(t.allocateRenderIndex(999, Visual(1), true, 0.0, &random), -1);
}

}  // namespace
