// The avatar's looks face: shades and colours, change requests previewed on the pilot's copy, the
// source of truth's checks of a received looks change and what it applies, listeners, the spa and
// the cover-up of a new skeleton; two copies of one avatar joined by a loopback.
#include "Av3/Avatar3LooksFace.h"

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Dasp.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Script/FidSafeScriptFactory.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Tbuf/PoTbuf.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaRequestApi/Request.h"
#include "Zamta/InterfaceStringId.h"

#include "Av3PlainAvatar.h"
#include "Avatar3LoadRig.h"
#include "ObjectInOwnDomain.h"
#include "RecordingXmlServices.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The log texts below print ids in decimal: this one is 4660, and a sender of Doid + 1 appears as
// 4661.
constexpr u64 Doid = Av3RigDoid;
// Prints as 343597383799 and needs more than 32 bits, so an id cut to 32 bits on its way would no
// longer match.
constexpr u64 Spa = 0x5000000077ull;
// The palette's shade-k colours of features 0, 1, 2, 12 and 11 (the table of the looks).
const u32 kShade3[5] = {0xcda07b, 0xa88065, 0xbb8e70, 0xbc8268, 0xb27d64};
const u32 kShade6Feature1 = 0x8e684b;
using Facts = Av3RigFacts;
using PlainAvatar = Av3PlainAvatar;

// A change of sibling 0 to 0.5 and phenomorph 3 of skin 2 to -0.25, in the spa.
Av3LooksDeve SimpleChange(u32 factCode = 61)
{
    // Value-initialised: the colour count and the shade index stay 0, so only the two weights
    // change unless a test adds more.
    Av3LooksDeve b{};
    b.factCode = factCode;
    b.numSibChanges = 1;
    b.sibChanges[0] = {0, 0.5f};
    b.numPhenoChanges = 1;
    // Skin, phenomorph and weight, in this order: the tests read it back as
    // skin[2].phenomorphWeights[1] and find it in the fact under Skin2Pheno1.
    b.phenoChanges[0] = {2, 1, -0.25f};
    b.spaDoid = Spa;
    return b;
}

// One copy of an avatar whose role a test picks itself: operateAs(1) makes it the source of truth,
// which checks and applies looks events, and operateAs(2) a clone, which previews requests but
// ignores such events.
class Av3LooksTest : public ::testing::Test
{
protected:
    PlainAvatar sob;
};

}  // namespace

// A colour is matched by the sum of its red, green and blue, not channel by channel: 0x584131
// gives 88 + 65 + 49 = 202 and lands on shade 10, while white with 765 is nearest to shade 1's
// 580.
TEST(Av3LooksShades, NearestShadeByChannelSum)
{
    struct Case
    {
        u32 colour;
        int shade;
    } cases[] = {
        {0x000000, 10},  // black is nearest the darkest shade
        {0xdebfa7, 1},
        {0xecc191, 2},   // shade 2's own colour, though it is darker than shade 1's by sum
        {0x584131, 10},
        {0xb0805a, 6},
        {0xffffff, 1},
        // Sums 580 (shade 1) and 574 (shade 2): 577 is exactly between them, the lower number wins.
        {0xc0c0c1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Av3NearestSkinShade(c.colour), c.shade) << std::hex << c.colour;
}

// The texture depends on the skeleton and the shade together. Where a pair has no texture the worn
// one stays, as the shade 1 round of AFaceColourOfShadeSixGivesTheMaleFaceTexture shows.
TEST(Av3LooksShades, FaceTexturesOfTheShadesOfFeatureOne)
{
    EXPECT_EQ(std::u16string(Av3ShadeFaceTexture(u"mt0", 6)), u"mfc_v18_crml.dds");
    EXPECT_EQ(std::u16string(Av3ShadeFaceTexture(u"ft0", 2)), u"ffc_v18_van.dds");
    EXPECT_EQ(std::u16string(Av3ShadeFaceTexture(u"ft0", 1)), u"");
    EXPECT_EQ(std::u16string(Av3ShadeFaceTexture(u"xt0", 6)), u"");
}

// Refused are a leading separator of either kind, a drive prefix, and two dots standing as a whole
// path component. The dots in a..b are part of a longer name and do not climb, so that name
// passes.
TEST(Av3LooksShades, AssetNamesThatWouldLeaveTheResourcesAreRefused)
{
    struct Case
    {
        const char16_t* name;
        bool usable;
    } cases[] = {
        {u"mt0", true},         {u"av/ft0/kft0hd01", true}, {u"a..b", true},   {u"", true},
        {u"../x", false},       {u"/x", false},             {u"\\x", false},   {u"a/../b", false},
        {u"a\\..\\b", false},   {u"C:x", false},            {u"..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Av3AssetNameUsable(c.name), c.usable) << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
}

TEST_F(Av3LooksTest, NearestSkinShadeOfAnAvatarWithoutColoursIsTen)
{
    EXPECT_EQ(sob.looks().nearestSkinShade(0), 10);
    // Operating completes the header with default colours, so from here the answer comes from a
    // worn colour; before, with none, it is the darkest shade, as for black.
    sob.operateAs(1);
    // The completed header wears the default feature 0 colour b1825e (sum 401): shade 5 (sum 406).
    EXPECT_EQ(sob.looks().nearestSkinShade(0), 5);
}

// Three things must hold for a change to be applied: the authenticated sender is the avatar
// itself, the event names a spa, and that spa is the one the avatar is in. Each refused row breaks
// one of them and expects the log line that tells which ids disagreed.
TEST_F(Av3LooksTest, TheSourceOfTruthAppliesOnlyAGenuineChangeInsideItsSpa)
{
    struct Case
    {
        const char* what;
        u64 sender;
        u64 avatarSpa;
        u64 eventSpa;
        bool applied;
        const char16_t* log;
    } cases[] = {
        {"genuine", Doid, Spa, Spa, true, nullptr},
        {"another sender", Doid + 1, Spa, Spa, false, u"Av3LooksDeve forgery: authDoid 4661 != doid 4660\n"},
        {"spa doid 0", Doid, Spa, 0, false,
         u"Av3LooksDeve forgery: deve.spaDoid = 0; spaDoid_ = 343597383799\n"},
        {"outside a spa", Doid, 0, Spa, false,
         u"Av3LooksDeve forgery: deve.spaDoid = 343597383799; spaDoid_ = 0\n"},
        {"another spa", Doid, Spa + 1, Spa, false,
         u"Av3LooksDeve forgery: deve.spaDoid = 343597383799; spaDoid_ = 343597383800\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlainAvatar a;
        a.operateAs(1);
        a.looks().setSpaDoid(c.avatarSpa);
        a.avatar->step();
        // The step before has sent the members of the freshly started avatar. They are dropped
        // here so that the list afterwards holds only what the event caused.
        a.admin.dasps.clear();
        // A copy by value, since the header itself is what the event may change.
        const Avatar3DaspSkinHeader before = a.header();
        TestLogCapture log(u"Avatar3");
        Av3LooksDeve b = SimpleChange();
        b.spaDoid = c.eventSpa;
        // A refused event is still taken: the call returns true in every row, and refusal shows
        // only in the unchanged state, the log and the missing fact.
        ASSERT_TRUE(a.looksEvent(b, c.sender));
        a.avatar->step();
        EXPECT_EQ(a.header().siblingWeights[0], c.applied ? 0.5f : before.siblingWeights[0]);
        EXPECT_EQ(a.avatar->stateTable().skin[2].phenomorphWeights[1], c.applied ? -0.25f : 0.0f);
        EXPECT_EQ(a.facts.sent.size(), c.applied ? 1u : 0u);
        // A refused change must not mark anything for sending either, so the step after it leaves
        // the list empty.
        EXPECT_EQ(a.admin.dasps.empty(), !c.applied);
        if (c.log != nullptr) {
            EXPECT_TRUE(log.has(c.log, 3));
        }
    }
}

TEST_F(Av3LooksTest, TheFactDescribesTheChangeAndOnlyPaletteColoursAreApplied)
{
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    Av3LooksDeve b = SimpleChange(61);
    b.skeletonChange = StringIdToStringIdLeaky(GetStringId(u"mt0"));
    b.numColorChanges = 1;
    // One colour change is enough to bring the shade index into play; the five colours then come
    // from the palette by that index.
    b.colorChanges[0].color = 0;
    b.colorChanges[0].value.color = 0x123456;  // never used: the palette decides
    b.factColorIndex = 3;
    // Two-digit slots name their keys in full.
    b.numSibChanges = 2;
    // Slot 14 is the last of the 15 sibling slots, and phenomorph 30 below the last of the 31, so
    // both ends of the ranges are shown to be usable.
    b.sibChanges[1] = {14, 0.125f};
    b.numPhenoChanges = 2;
    b.phenoChanges[1] = {0, 30, 0.5f};
    ASSERT_TRUE(sob.looksEvent(b));
    ASSERT_EQ(sob.facts.sent.size(), 1u);
    const Facts::Fact& f = sob.facts.sent[0];
    EXPECT_EQ(f.code, 61u);
    EXPECT_EQ(f.doid, Doid);
    EXPECT_EQ(f.key(u"NewSkeletonName"), "mt0");
    EXPECT_EQ(f.key(u"Sib0"), "0.500000");
    EXPECT_EQ(f.key(u"Skin2Pheno1"), "-0.250000");
    EXPECT_EQ(f.key(u"Sib14"), "0.125000");
    EXPECT_EQ(f.key(u"Skin0Pheno30"), "0.500000");
    EXPECT_EQ(f.key(u"ColorChoice"), "3");
    EXPECT_EQ(f.key(u"SpaDoid"), "343597383799");
    // Fact code 61 reports weights slot by slot; the face keys belong to code 60.
    EXPECT_EQ(f.key(u"FaceSkuteName"), "<missing>");
    // The order matches kShade3, with 12 before 11; sorting one list without the other would
    // compare the wrong colours.
    const int features[5] = {0, 1, 2, 12, 11};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sob.header().featureColors[features[i]].color, kShade3[i]) << features[i];
        // A colour lives in two places, the skin header and the colour scheme of the state table,
        // and both must follow.
        EXPECT_EQ(sob.avatar->stateTable().colorScheme.colorSchemeArray[features[i]].color, kShade3[i]);
    }
    // Features 14 and 15 are not among the five palette entries: they repeat the colours of
    // features 0 and 1.
    EXPECT_EQ(sob.header().featureColors[14].color, kShade3[0]);
    EXPECT_EQ(sob.header().featureColors[15].color, kShade3[1]);
    EXPECT_EQ(FileName(sob.header().skeletonName), u"mt0");
}

TEST_F(Av3LooksTest, AShadeIndexOutOfRangeKeepsTheOtherChangesAndAppliesNoColour)
{
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    const u32 before = sob.header().featureColors[0].color;
    TestLogCapture log(u"Avatar3");
    Av3LooksDeve b = SimpleChange();
    b.numColorChanges = 2;
    // The value is shade 3's real colour for feature 0, yet it is not applied: with the index
    // outside 1 to 10 no colour is taken from the event.
    b.colorChanges[0] = {0, {0xcda07b}};
    b.factColorIndex = 11;
    ASSERT_TRUE(sob.looksEvent(b));
    EXPECT_TRUE(log.has(u"Av3LooksDeve forgery! color scheme index is 11; doid = 4660\n", 3));
    EXPECT_EQ(sob.header().featureColors[0].color, before);
    EXPECT_EQ(sob.header().siblingWeights[0], 0.5f);
    EXPECT_EQ(sob.avatar->stateTable().skin[2].phenomorphWeights[1], -0.25f);
    ASSERT_EQ(sob.facts.sent.size(), 1u);
    // The fact leaves the choice out instead of reporting the bad index, while the weights in the
    // same event are applied as usual.
    EXPECT_EQ(sob.facts.sent[0].key(u"ColorChoice"), "<missing>");
}

TEST_F(Av3LooksTest, AFaceChangeReportsTheFaceKeysInsteadOfThePhenomorphKeys)
{
    Avatar3Dasp head{};
    // Member codes 51 to 58 carry skins 0 to 7, so this is the head, whose skute name the fact
    // must report.
    head.code = 51;
    SetFile(head.skin.skuteName, u"kft0hd01");
    head.skin.numTextureNames = 1;
    PoTbuf* t = Avatar3DaspMarshal(head);
    // A sink that returns true has taken the buffer over; when it returns false the caller still
    // has to free it, as the two-copy fixture below does.
    ASSERT_TRUE(sob.avatar->daspSink()->takeDasp(t, 0, t->length()));
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    Av3LooksDeve b{};
    b.factCode = 60;
    b.numPhenoChanges = 2;
    // The change of skin 0 comes second, so an index of 7 in the fact proves that the changes are
    // searched for skin 0 and the first is not simply taken.
    b.phenoChanges[0] = {1, 2, 0.25f};
    b.phenoChanges[1] = {0, 7, 0.75f};
    b.spaDoid = Spa;
    ASSERT_TRUE(sob.looksEvent(b));
    ASSERT_EQ(sob.facts.sent.size(), 1u);
    const Facts::Fact& f = sob.facts.sent[0];
    const auto& keys = f.keys;
    // Calling rfind with position 0 tests for a prefix: no key may begin with the per-skin name.
    for (const auto& entry : keys)
        EXPECT_NE(entry.first.rfind(u"skin", 0), 0u) << std::string(entry.first.begin(), entry.first.end());
    EXPECT_EQ(f.key(u"FaceSkuteName"), "kft0hd01");
    EXPECT_EQ(f.key(u"FacePhenoIndex"), "7");
    EXPECT_EQ(f.key(u"FacePhenoValue"), "0.750000");
    EXPECT_EQ(sob.avatar->stateTable().skin[0].phenomorphWeights[7], 0.75f);

    // Without a change of skin 0 the first change stands in, as 100 * skin + pheno.
    TestLogCapture log(u"Avatar3");
    // Lowering the count hides the second entry and leaves only skin 1, phenomorph 2, which is
    // reported as 100 * 1 + 2 = 102. References into the first fact are not used after this event,
    // as the list of facts may move when it grows.
    b.numPhenoChanges = 1;
    ASSERT_TRUE(sob.looksEvent(b));
    ASSERT_EQ(sob.facts.sent.size(), 2u);
    EXPECT_EQ(sob.facts.sent[1].key(u"FacePhenoIndex"), "102");
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 Couldn't find a facial pheno change for skin 0; making something up...\n", 3));
}

TEST_F(Av3LooksTest, WithoutAFactSenderAChangeIsStillAppliedAndLogged)
{
    // The sender is removed first and the environment handed over again afterwards, so the avatar
    // works with one that has no sender.
    SetDataWarehouseFactSender(sob.env, nullptr);
    sob.avatar->setEnvironment(sob.env);
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    TestLogCapture log(u"Avatar3");
    // Code 60 with a change of skin 2 only: the search for a skin 0 change and its log line happen
    // even though no fact can be sent.
    Av3LooksDeve b = SimpleChange(60);
    ASSERT_TRUE(sob.looksEvent(b));
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 sibChange: 0 = 0.50\n", 4));
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 phenoChange: 2:1 = -0.25\n", 4));
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 Couldn't find a facial pheno change for skin 0; making something up...\n", 3));
    EXPECT_EQ(sob.header().siblingWeights[0], 0.5f);
    EXPECT_EQ(sob.avatar->stateTable().skin[2].phenomorphWeights[1], -0.25f);
    EXPECT_TRUE(sob.facts.sent.empty());
}

TEST_F(Av3LooksTest, ChangesOutsideTheSlotsAndUnusableSkeletonNamesAreSkipped)
{
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    const Avatar3DaspSkinHeader before = sob.header();
    TestLogCapture log(u"Avatar3");
    Av3LooksDeve b{};
    b.factCode = 61;
    b.skeletonChange = StringIdToStringIdLeaky(GetStringId(u"../x"));
    b.numSibChanges = 2;
    b.sibChanges[0] = {15, 1.0f};  // one past the 15 slots
    // A usable change behind a bad one: skipping must go on with the next entry and not end the
    // loop.
    b.sibChanges[1] = {1, 0.25f};
    b.numPhenoChanges = 1;
    b.phenoChanges[0] = {0, 31, 1.0f};  // one past the 31 slots
    b.spaDoid = Spa;
    ASSERT_TRUE(sob.looksEvent(b));
    // The name fails the same rule as in the asset name table above, so the skeleton worn before
    // stays.
    EXPECT_EQ(FileName(sob.header().skeletonName), u"ft0");
    EXPECT_EQ(sob.header().siblingWeights[1], 0.25f);
    // An unchecked write one past a weight array could land in other fields; the two counts are
    // compared to show that nothing else moved.
    EXPECT_EQ(sob.header().numFeatureColors, before.numFeatureColors);
    EXPECT_EQ(sob.header().numSkins, before.numSkins);
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 sibChange 15 skipped\n", 3));
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 phenoChange 0:31 skipped\n", 3));
    ASSERT_EQ(sob.facts.sent.size(), 1u);
    EXPECT_EQ(sob.facts.sent[0].key(u"NewSkeletonName"), "<missing>");
    // A skipped change is left out of the fact too, so the report matches what was applied.
    EXPECT_EQ(sob.facts.sent[0].key(u"Sib15"), "<missing>");
    EXPECT_EQ(sob.facts.sent[0].key(u"Sib1"), "0.250000");
}

TEST_F(Av3LooksTest, AChangeWithoutFactCodeIsAppliedAndLogged)
{
    sob.operateAs(1);
    sob.looks().setSpaDoid(Spa);
    TestLogCapture log(u"Avatar3");
    // Code 0 means there is nothing to report under, so no fact goes out, but the change itself
    // does not depend on it.
    ASSERT_TRUE(sob.looksEvent(SimpleChange(0)));
    EXPECT_TRUE(sob.facts.sent.empty());
    EXPECT_EQ(sob.header().siblingWeights[0], 0.5f);
    EXPECT_TRUE(log.has(u"Avatar Doid 4660 received AvLooksDeve with no factCode!\n", 3));
}

TEST_F(Av3LooksTest, ACloneNeverAppliesALooksEvent)
{
    sob.operateAs(2);
    sob.looks().setSpaDoid(Spa);
    // The event is valid and is taken, but a clone waits for the source of truth to send the
    // result as members.
    ASSERT_TRUE(sob.looksEvent(SimpleChange()));
    EXPECT_NE(sob.header().siblingWeights[0], 0.5f);
    EXPECT_TRUE(sob.facts.sent.empty());
}

TEST_F(Av3LooksTest, SkinShadeOutsideOneToTenOnlyLogsAndThreePreviewsItsFiveColours)
{
    // A setter acts twice: it writes the change into this copy's own state at once and notes it in
    // the request, whose event goes out at startRequest.
    sob.operateAs(2);
    PixAvatarLooks& looks = sob.looks();
    PixRequest* r = looks.newAvatarLooksChangeRequest();
    const Avatar3DaspSkinHeader before = sob.header();
    // The values directly below and above the range 1 to 10. Neither may touch any of the 16
    // features, which the loop compares one by one.
    for (int bad : {0, 11}) {
        TestLogCapture log(u"Avatar3");
        looks.setSkinShade(r, bad);
        EXPECT_TRUE(log.has(u"setSkinShade(" + std::u16string(bad == 0 ? u"0" : u"11") + u"): bad index (doid 4660)\n", 4));
        for (int f = 0; f < 16; ++f)
            EXPECT_EQ(sob.header().featureColors[f].color, before.featureColors[f].color);
    }
    // Nothing has been sent at this point; the colours checked next are the preview.
    looks.setSkinShade(r, 3);
    const int features[5] = {0, 1, 2, 12, 11};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sob.header().featureColors[features[i]].color, kShade3[i]);
        EXPECT_EQ(sob.avatar->stateTable().colorScheme.colorSchemeArray[features[i]].color, kShade3[i]);
    }
    EXPECT_EQ(sob.header().featureColors[14].color, kShade3[0]);
    EXPECT_EQ(sob.header().featureColors[15].color, kShade3[1]);
    // The committed event carries the shade and its five colours.
    r->startRequest();
    const auto deves = sob.admin.decodedDeves();
    ASSERT_EQ(deves.size(), 1u);
    // Code 127 is the event that carries a looks change.
    EXPECT_EQ(deves[0].code, 127u);
    EXPECT_EQ(deves[0].looks.factColorIndex, 3u);
    // Five and not seven: features 14 and 15 are not sent, because the receiver derives them again
    // from features 0 and 1.
    ASSERT_EQ(deves[0].looks.numColorChanges, 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(deves[0].looks.colorChanges[i].color, static_cast<u32>(features[i]));
        EXPECT_EQ(deves[0].looks.colorChanges[i].value.color, kShade3[i]);
    }
    // Starting a request also ends it; a further change needs a new one, as the cover-up test does
    // for its second skeleton.
    EXPECT_EQ(sob.looks().outstandingRequests(), 0u);
}

TEST_F(Av3LooksTest, AFaceColourOfShadeSixGivesTheMaleFaceTexture)
{
    // Two rounds with the same avatar: shade 6 has a face texture for mt0, shade 1 has none and
    // must leave the old file name in place.
    for (int shade : {6, 1}) {
        PlainAvatar a;
        a.operateAs(2, u"mt0");
        Avatar3Dasp r{};
        // Code 58 is skin 7, since skin s travels under 51 + s; that is the skin whose texture is
        // read back below.
        r.code = 58;
        SetFile(r.skin.skuteName, u"face");
        r.skin.numTextureNames = 1;
        SetFile(r.skin.textureNames[0], u"old.dds");
        PoTbuf* t = Avatar3DaspMarshal(r);
        ASSERT_TRUE(a.avatar->daspSink()->takeDasp(t, 0, t->length()));
        TestLogCapture log(u"Avatar3");
        // Only a colour is passed in; the shade is found from it, and the texture then follows
        // from shade and skeleton.
        a.looks().applyFeatureColor(1, shade == 6 ? kShade6Feature1 : 0xbfa691, true);
        EXPECT_EQ(FileName(a.avatar->stateTable().skin[7].textureNames[0]), shade == 6 ? u"mfc_v18_crml.dds" : u"old.dds");
        // The logged index counts from 0, so shade 6 appears as 5 and shade 1 as 0.
        EXPECT_TRUE(log.has(shade == 6 ? u"Wearing feature color index 5\n" : u"Wearing feature color index 0\n", 4));
    }
}

TEST_F(Av3LooksTest, ADarkFaceColourBecomesWhite)
{
    sob.operateAs(2);
    TestLogCapture log(u"Avatar3");
    sob.looks().applyFeatureColor(0, 0x101010, false);
    // The colour is neither kept nor moved to the nearest shade: white takes its place, and
    // feature 14 follows feature 0 here as well.
    EXPECT_EQ(sob.header().featureColors[0].color, 0xffffffu);
    EXPECT_EQ(sob.header().featureColors[14].color, 0xffffffu);
    EXPECT_TRUE(log.has(u"tag=6c1d342d @@@ COLOR: applyFeatureColor(0,0x101010): color is wrong! Avatar doid 4660\n", 2));
}

namespace {

// Writes each call as a line into a list owned by the test. SafeLookset below writes into the same
// list, which is how the order between the two becomes visible.
class Listener final : public PixAvatarLooksListener
{
public:
    explicit Listener(std::vector<std::string>* events) : events_(events) {}
    void avatarSpaDoidChanged(u64 avatar, u64 spa) override
    {
        events_->push_back("spa " + std::to_string(avatar) + " " + std::to_string(spa));
    }
    void avatarAccoutrementsChanged() override { events_->push_back("accoutrements"); }

private:
    std::vector<std::string>* events_;
};

// Adds its line to the shared list when the avatar is told to change clothes; the list has to
// outlive this object, so the tests declare it first.
class SafeLookset final : public PixAv3SafeLookset
{
public:
    explicit SafeLookset(std::vector<std::string>* events) : events_(events) {}
    void putOnSafeLookset() override { events_->push_back("safe lookset"); }

private:
    std::vector<std::string>* events_;
};

}  // namespace

TEST_F(Av3LooksTest, AListenerIsHeldOnceAndHearsTheSpaAtOnceAndLeavingPutsTheSafeLooksetOnFirst)
{
    std::vector<std::string> events;
    Listener listener(&events);
    SafeLookset safe(&events);
    sob.looks().setSafeLookset(&safe);
    sob.looks().setSpaDoid(9);
    sob.looks().addAvatarLooksListener(&listener);
    // The second registration of the same object is ignored entirely: the count stays 1 and the
    // current spa is not reported again.
    sob.looks().addAvatarLooksListener(&listener);
    EXPECT_EQ(sob.looks().listenerCount(), 1);
    EXPECT_EQ(events, (std::vector<std::string>{"spa 4660 9"}));
    // Leaving spa 9 puts the lookset on before the listeners hear of spa 0, so a listener finds
    // the avatar already dressed. The repeated call still informs the listeners, though the value
    // has not changed.
    sob.looks().setSpaDoid(0);
    sob.looks().setSpaDoid(0);  // not in a spa: nothing to take off
    EXPECT_EQ(events, (std::vector<std::string>{"spa 4660 9", "safe lookset", "spa 4660 0", "spa 4660 0"}));
    sob.looks().removeAvatarLooksListener(&listener);
    EXPECT_EQ(sob.looks().listenerCount(), 0);
}

TEST_F(Av3LooksTest, TheAccoutrementsMemberTellsTheListeners)
{
    std::vector<std::string> events;
    Listener listener(&events);
    sob.operateAs(2);
    sob.looks().addAvatarLooksListener(&listener);
    Avatar3Dasp r{};
    // Code 40 is the member that carries the accoutrements.
    r.code = 40;
    r.accoutrements.hairPoid = 5;
    PoTbuf* t = Avatar3DaspMarshal(r);
    ASSERT_TRUE(sob.avatar->daspSink()->takeDasp(t, 0, t->length()));
    sob.avatar->step();
    // The first line is the report made on registration, with 0 because no spa was set; the second
    // comes from the member.
    EXPECT_EQ(events, (std::vector<std::string>{"spa 4660 0", "accoutrements"}));
}

TEST_F(Av3LooksTest, AListenerWhoseDomainEndsIsDropped)
{
    struct Counting final : PixAvatarLooksListener
    {
        void avatarSpaDoidChanged(u64, u64) override { ++calls; }
        void avatarAccoutrementsChanged() override {}
        int calls = 0;
    };
    // The listener gets a domain of its own so that it can end while the avatar lives on.
    ObjectInOwnDomain<Counting> listener;
    sob.looks().addAvatarLooksListener(listener.object);
    EXPECT_EQ(sob.looks().listenerCount(), 1);
    listener.end();
    EXPECT_EQ(sob.looks().listenerCount(), 0);
    // No expectation follows: the call only has to get through without reaching the listener that
    // has ended.
    sob.looks().setSpaDoid(3);
}

TEST_F(Av3LooksTest, ANewSkeletonForcesTheCoverUpOnceAndASecondDoesNotRestartIt)
{
    sob.operateAs(2);
    PixAvatarLooks& looks = sob.looks();
    PixRequest* r = looks.newAvatarLooksChangeRequest();
    looks.setSkeletonName(r, u"mt0");
    r->startRequest();
    // The cover-up begins when the request is started and hides the avatar while the new skeleton
    // is loaded.
    EXPECT_TRUE(sob.avatar->drawState().coverUpForced());
    EXPECT_EQ(sob.avatar->drawState().coverUpCounter(), 200);
    // Each frame takes one off the counter: 200 - 10 = 190.
    for (int i = 0; i < 10; ++i)
        sob.avatar->drawState().coverUpFrame();
    EXPECT_EQ(sob.avatar->drawState().coverUpCounter(), 190);
    r = looks.newAvatarLooksChangeRequest();
    looks.setSkeletonName(r, u"ft0");
    r->startRequest();
    // A restart would show 200 again; the second skeleton shares the cover-up that is already
    // running.
    EXPECT_EQ(sob.avatar->drawState().coverUpCounter(), 190);
    const auto deves = sob.admin.decodedDeves();
    ASSERT_EQ(deves.size(), 2u);
    EXPECT_EQ(std::u16string(deves[0].looks.skeletonChange.chars()), u"mt0");
}

TEST_F(Av3LooksTest, RequestsCountUpAndAreFreedWhenCancelledOrWhenOperatingStops)
{
    sob.operateAs(2);
    PixAvatarLooks& looks = sob.looks();
    PixRequest* a = looks.newAvatarLooksChangeRequest();
    // The returned request is dropped on purpose: it is the one left over, with id 2, when
    // operating stops.
    looks.newAvatarLooksChangeRequest();
    PixRequest* c = looks.newAvatarLooksChangeRequest();
    EXPECT_EQ(sob.looks().changeCounter(), 3u);
    // An unusable skeleton name is not taken.
    looks.setSkeletonName(a, u"/etc/x");
    looks.setFactCode(a, 60);
    a->startRequest();
    auto deves = sob.admin.decodedDeves();
    ASSERT_EQ(deves.size(), 1u);
    // An untaken name may come back as a null pointer or as an empty text. The null test has to
    // stand first, since the right side reads the first character.
    EXPECT_EQ(deves[0].looks.skeletonChange.chars() == nullptr || deves[0].looks.skeletonChange.chars()[0] == 0, true);
    EXPECT_EQ(deves[0].looks.factCode, 60u);
    c->cancelRequest();
    // Of three requests one was started and one cancelled; both count as finished.
    EXPECT_EQ(sob.looks().outstandingRequests(), 1u);
    TestLogCapture log(u"Avatar3");
    sob.avatar->setRunMode(RunModeFrozen);
    EXPECT_TRUE(log.has(u"Deallocating left-over looksWork_ id 2\n", 4));
    EXPECT_EQ(sob.looks().outstandingRequests(), 0u);
}

TEST_F(Av3LooksTest, TheBodyFocusWaitsForTheCoverUpAndThePilotSendsIt)
{
    sob.operateAs(2);
    // The focus is only noted as pending here; applying it is a separate call, which checks the
    // cover-up.
    sob.looks().setBodyFocus(AccBodyFocusFace);
    EXPECT_TRUE(sob.admin.decodedDeves().empty());  // not the pilot's avatar
    sob.avatar->drawState().startCoverUp(false);
    // While the cover-up is forced this call changes nothing and the focus stays pending, so it
    // can be repeated later.
    sob.looks().applyPendingBodyFocus();
    EXPECT_EQ(sob.looks().appliedBodyFocus(), 0u);
    sob.avatar->drawState().stopForcingCoverUp();
    sob.looks().applyPendingBodyFocus();
    EXPECT_EQ(sob.looks().appliedBodyFocus(), static_cast<u32>(AccBodyFocusFace));
    // Applying clears the pending value, so a further call would not apply the same focus twice.
    EXPECT_EQ(sob.looks().pendingBodyFocus(), 0u);
    // A copy that is not the pilot's takes the focus record and applies it.
    Avatar3Danim d{};
    // Code 35 is the record that carries the focus of a looks change.
    d.code = 35;
    d.looksChangeFocus = AccBodyFocusFeet;
    PoTbuf* t = Avatar3DanimMarshal(d);
    ASSERT_TRUE(sob.avatar->danimSink()->takeDanim(t, 0, t->length()));
    EXPECT_EQ(sob.looks().appliedBodyFocus(), static_cast<u32>(AccBodyFocusFeet));
}

// --- Two copies: the pilot's copy previews and sends, the source of truth checks and applies -----

namespace {

// Eight components; the first lists the siblings, the head and the upper body the phenomorph "Chin".
std::string LooksSkinConfig(const std::vector<std::string>& siblings = {"Thin", "Heavy"})
{
    // The order of the names decides the slots: Thin is sibling 0, Heavy 1 and, where a test adds
    // it, Tall 2. The tests look for weights and fact keys at these numbers.
    std::string xml = "<SkuteAggregateSkinConfig><ComponentArray>";
    for (int c = 0; c < 8; ++c) {
        xml += "<SkuteAggregateSkinComponentDesc><RenderMode>SkuteAggregateSkinRenderModeSkinned</RenderMode>"
               "<SkinName>part" + std::to_string(c) + "</SkinName><JointName>joint0</JointName>";
        if (c == 0) {
            xml += "<SiblingNameArray>";
            for (const std::string& name : siblings)
                xml += "<MorphTargetName>" + name + "</MorphTargetName>";
            xml += "</SiblingNameArray>";
        }
        // The plain entry p takes phenomorph slot 0 everywhere, so Chin becomes slot 1 in
        // components 0 and 2, and one name leads to two skins.
        xml += "<PhenomorphNameArray><MorphTargetName>p</MorphTargetName>";
        if (c == 0 || c == 2)
            xml += "<MorphTargetName>Chin</MorphTargetName>";
        xml += "</PhenomorphNameArray><MaterialArray><Name>m" + std::to_string(c) +
               "</Name></MaterialArray></SkuteAggregateSkinComponentDesc>";
    }
    return xml + "</ComponentArray></SkuteAggregateSkinConfig>";
}

// The pilot's host entry: events go to the source of truth over the loopback as the avatar's own.
class PilotAdmin final : public StubDiraAdmin, public PiDobDeveSink
{
public:
    explicit PilotAdmin(TwoCopyHost* link) : link_(link) {}
    PiDobDeveSink* deveSink() override { return this; }
    // Returning true takes the buffer over, so it is freed here, after its bytes are copied out.
    // The sender is passed on unchanged, since the receiver compares it with the avatar's own id.
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        buffer->deleteMe(TBUF_HERE);
        link_->sendToSob(TwoCopyRecordKind::Deve, sender, link_->clock().currentStepNumber, bytes);
        return true;
    }

private:
    TwoCopyHost* link_;
};

// Joins the pilot's copy in rig to the source of truth in sob. A started request goes from the
// pilot through PilotAdmin and the link to sob's event sink; what sob then changes leaves it as
// members during its step and travels over the link into the pilot's member sink. Each link.step()
// moves this circle on.
class Av3LooksTwoCopyTest : public ::testing::Test
{
protected:
    Av3LooksTwoCopyTest() : pilotAdmin(&link)
    {
        rig.models.files.putFile(u"/Resources/av/ft0.agsc", LooksSkinConfig());
        // Entered before start() makes the avatar, so that the avatar's events find this entry
        // under its id.
        rig.host.admins[Doid] = &pilotAdmin;
        link.setSobReceiver([this](const TwoCopyRecord& r) {
            PoTbuf* t = NewTbuf();
            std::memcpy(t->extend(static_cast<u32>(r.bytes.size()), TBUF_HERE), r.bytes.data(), r.bytes.size());
            // The buffer is freed here only when the sink refuses it; freeing it after success
            // would free it twice.
            if (!sob.avatar->deveSink()->takeDeve(r.requester, t, 0, t->length()))
                t->deleteMe(TBUF_HERE);
        });
        link.setClone([this](s64) { rig.step(); },
                      [this](const TwoCopyRecord& r) {
                          PoTbuf* t = NewTbuf();
                          std::memcpy(t->extend(static_cast<u32>(r.bytes.size()), TBUF_HERE), r.bytes.data(),
                                      r.bytes.size());
                          if (!rig.avatar->daspSink()->takeDasp(t, 0, t->length()))
                              t->deleteMe(TBUF_HERE);
                      });
        // Members are stamped with the current step and the list is emptied after sending, or the
        // next step would send them again.
        link.setSob([this](s64) {
            sob.avatar->step();
            for (auto& bytes : sob.admin.dasps)
                link.send(TwoCopyRecordKind::Dasp, link.clock().currentStepNumber, bytes);
            sob.admin.dasps.clear();
        });
    }

    // The pilot's copy with its skin made, the source of truth in the spa.
    void start()
    {
        Avatar3* pilot = rig.makeAvatar(true);
        Avatar3Dasp r{};
        r.code = 50;
        SetFile(r.skinHeader.skeletonName, u"ft0");
        // The count is part of the header and limits which siblings are shown: with 2, only slots
        // 0 and 1 have a weight.
        r.skinHeader.numSiblingWeights = 2;
        ASSERT_TRUE(Avatar3LoadRigFeed(pilot, r));
        // One member for each of the eight components of the configuration, skin s under code 51 +
        // s.
        for (u32 s = 0; s < 8; ++s) {
            r = {};
            r.code = 51 + s;
            r.skin.numTextureNames = 1;
            ASSERT_TRUE(Avatar3LoadRigFeed(pilot, r));
        }
        // Loading is spread over several steps. The limit of 40 keeps a load that never completes
        // from hanging the test; the assertion after the loop reports it.
        for (int i = 0; i < 40 && !pilot->everythingLoaded(); ++i)
            rig.step();
        ASSERT_TRUE(pilot->everythingLoaded());
        ASSERT_NE(pilot->aggregateSkin(), nullptr);
        // The source of truth gets the same eight skins before it starts operating, so that a
        // phenomorph change finds its skin on both sides.
        for (u32 s = 0; s < 8; ++s) {
            r = {};
            r.code = 51 + s;
            r.skin.numTextureNames = 1;
            PoTbuf* t = Avatar3DaspMarshal(r);
            ASSERT_TRUE(sob.avatar->daspSink()->takeDasp(t, 0, t->length()));
        }
        sob.operateAs(1);
        // Both copies are put in the same spa; without it the source of truth would refuse the
        // pilot's event as a forgery.
        sob.looks().setSpaDoid(Spa);
        pilot->looks().setSpaDoid(Spa);
        sob.avatar->step();
        // The members of the first step are dropped and never reach the pilot, so what crosses the
        // link later stems from the test itself.
        sob.admin.dasps.clear();
    }

    // Declared first because pilotAdmin and the callbacks use it: members are built in this order
    // and destroyed in reverse.
    TwoCopyHost link;
    Avatar3LoadRig rig;
    PilotAdmin pilotAdmin;
    PlainAvatar sob;
};

}  // namespace

TEST_F(Av3LooksTwoCopyTest, ThePilotSeesTheChangeAtOnceAndTheSourceOfTruthSendsItBackAsMembers)
{
    start();
    Avatar3* pilot = rig.avatar;
    PixAvatarLooks* looks = static_cast<PixAvatarLooks*>(pilot->getInterface(InterfaceStringId<PixAvatarLooks>(), 0));
    ASSERT_EQ(looks, &pilot->looks());
    PixRequest* r = looks->newAvatarLooksChangeRequest();
    // The names are matched without regard to case: heavy finds Heavy in slot 1, and CHIN finds
    // Chin.
    looks->setSiblingWeight(r, u"heavy", 0.75);
    looks->setPhenomorphWeight(r, u"CHIN", -0.5);
    looks->setFactCode(r, 61);
    // The preview: the pilot's own copy already wears the change; the source of truth does not.
    EXPECT_EQ(pilot->stateTable().skinHeader.siblingWeights[1], 0.75f);
    EXPECT_EQ(pilot->stateTable().skin[0].phenomorphWeights[1], -0.5f);
    // One name sets the weight in each component that lists it, here skins 0 and 2.
    EXPECT_EQ(pilot->stateTable().skin[2].phenomorphWeights[1], -0.5f);
    EXPECT_DOUBLE_EQ(looks->siblingWeight(u"Heavy"), 0.75);
    EXPECT_DOUBLE_EQ(looks->phenomorphWeight(u"Chin"), -0.5);
    EXPECT_EQ(sob.header().siblingWeights[1], 0.0f);
    r->startRequest();
    link.step();
    EXPECT_EQ(sob.header().siblingWeights[1], 0.75f);
    EXPECT_EQ(sob.avatar->stateTable().skin[0].phenomorphWeights[1], -0.5f);
    EXPECT_EQ(sob.avatar->stateTable().skin[2].phenomorphWeights[1], -0.5f);
    ASSERT_EQ(sob.facts.sent.size(), 1u);
    // The fact names slots, not morph targets: Heavy is Sib1, and the single Chin setting is
    // reported once for each skin.
    EXPECT_EQ(sob.facts.sent[0].key(u"Sib1"), "0.750000");
    EXPECT_EQ(sob.facts.sent[0].key(u"Skin0Pheno1"), "-0.500000");
    EXPECT_EQ(sob.facts.sent[0].key(u"Skin2Pheno1"), "-0.500000");

    // The pilot's preview is undone by anything older; the members the source of truth sends back
    // carry the committed change.
    Avatar3Dasp undo{};
    // A header with zero weights stands for a member sent before the change. It overwrites the
    // preview, so the 0.75 found later can only have come over the link.
    undo.code = 50;
    SetFile(undo.skinHeader.skeletonName, u"ft0");
    undo.skinHeader.numSiblingWeights = 2;
    ASSERT_TRUE(Avatar3LoadRigFeed(pilot, undo));
    rig.step();
    EXPECT_EQ(pilot->stateTable().skinHeader.siblingWeights[1], 0.0f);
    link.step();
    link.step();
    EXPECT_EQ(pilot->stateTable().skinHeader.siblingWeights[1], 0.75f);
    EXPECT_EQ(pilot->stateTable().skin[2].phenomorphWeights[1], -0.5f);

    // The looks as a document.
    PoXmlDocument* doc = looks->looksAsXml();
    ASSERT_NE(doc, nullptr);
    PoXmlElement* root = doc->rootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::u16string(root->searchTreeForStringValue(u"Skeleton", 1)), u"ft0");
    EXPECT_EQ(std::u16string(root->searchTreeForStringValue(u"Doid", 1)), u"4660");
    // The caller owns the returned document and has to release it.
    doc->release();
}

// The skin header keeps two sibling weights. A skin configuration listing a third sibling: its
// change is reported but shown nowhere, neither on the pilot's skin nor in the header the source of
// truth sends, while the second sibling's change in the same request goes through.
TEST_F(Av3LooksTwoCopyTest, ASiblingBeyondTheHeadersTwoWeightsIsReportedButNeitherShownNorSent)
{
    // Replaces the file the fixture put there. It must happen before start(), which loads the skin
    // from it.
    rig.models.files.putFile(u"/Resources/av/ft0.agsc", LooksSkinConfig({"Thin", "Heavy", "Tall"}));
    start();
    Avatar3* pilot = rig.avatar;
    ImpSkuteAggregateSkin* skin = pilot->aggregateSkin();
    ASSERT_NE(skin, nullptr);
    Avatar3LooksFace& looks = pilot->looks();
    PixRequest* r = looks.newAvatarLooksChangeRequest();
    looks.setSiblingWeight(r, u"tall", 0.5);
    looks.setSiblingWeight(r, u"Heavy", 0.25);
    looks.setFactCode(r, 61);
    EXPECT_EQ(skin->siblingWeight(1), 0.25f);
    // Slot 2 exists in the skin but not in the header, so the preview leaves it at 0.
    EXPECT_EQ(skin->siblingWeight(2), 0.0f);
    EXPECT_DOUBLE_EQ(looks.siblingWeight(u"Heavy"), 0.25);
    EXPECT_DOUBLE_EQ(looks.siblingWeight(u"Tall"), 0.0);

    std::vector<Avatar3Dasp> headers;
    // Takes the place of the fixture's callback and does the same work, but also decodes each
    // buffer before sending it, to keep the headers that go out.
    link.setSob([this, &headers](s64) {
        sob.avatar->step();
        for (auto& bytes : sob.admin.dasps) {
            // A buffer can hold several members one after another; each decoding reports how many
            // bytes it used, and the next begins there.
            for (unsigned at = 0; at < bytes.size();) {
                Avatar3Dasp d{};
                unsigned used = 0;
                const unsigned left = static_cast<unsigned>(bytes.size() - at);
                ASSERT_EQ(Avatar3DaspDemarshal(bytes.data() + at, left, &d, &used), Ok);
                // Without progress the loop would never end, so a use of 0 bytes fails at once.
                ASSERT_GT(used, 0u);
                if (d.code == 50)
                    headers.push_back(d);
                at += used;
            }
            link.send(TwoCopyRecordKind::Dasp, link.clock().currentStepNumber, bytes);
        }
        sob.admin.dasps.clear();
    });
    r->startRequest();
    for (int i = 0; i < 3; ++i)
        link.step();

    ASSERT_EQ(sob.facts.sent.size(), 1u);
    // The fact is written from the request and so still names slot 2, although the header has no
    // place for it.
    EXPECT_EQ(sob.facts.sent[0].key(u"Sib2"), "0.500000");
    EXPECT_EQ(sob.facts.sent[0].key(u"Sib1"), "0.250000");
    // The third sibling must not enlarge the count either, or the header would be sent with a
    // weight the pilot never fed in.
    EXPECT_EQ(sob.header().numSiblingWeights, 2u);
    EXPECT_EQ(sob.header().siblingWeights[0], 0.0f);
    EXPECT_EQ(sob.header().siblingWeights[1], 0.25f);
    ASSERT_FALSE(headers.empty());
    for (const Avatar3Dasp& d : headers) {
        EXPECT_EQ(d.skinHeader.numSiblingWeights, 2u);
        EXPECT_EQ(d.skinHeader.siblingWeights[0], 0.0f);
        EXPECT_EQ(d.skinHeader.siblingWeights[1], 0.25f);
    }
    EXPECT_EQ(pilot->stateTable().skinHeader.numSiblingWeights, 2u);
    EXPECT_DOUBLE_EQ(looks.siblingWeight(u"Heavy"), 0.25);
    EXPECT_DOUBLE_EQ(looks.siblingWeight(u"Tall"), 0.0);
    // Fetched again, since headers have arrived in the meantime and the earlier pointer may no
    // longer be the current skin.
    skin = pilot->aggregateSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->siblingWeight(1), 0.25f);
    EXPECT_EQ(skin->siblingWeight(2), 0.0f);
}

TEST_F(Av3LooksTwoCopyTest, AForgedLooksChangeIsRefused)
{
    start();
    Avatar3Deve e{};
    e.code = 127;
    // Everything in the change is valid, the spa included, so the sender is the one thing that
    // differs between the two deliveries.
    e.looks = SimpleChange();
    PoTbuf* t = Avatar3DeveMarshal(e);
    std::vector<u8> bytes(t->length());
    t->copyData(0, bytes.data(), t->length());
    t->deleteMe(TBUF_HERE);
    TestLogCapture log(u"Avatar3");
    // Another avatar's client sends this avatar's change: its authenticated doid gives it away.
    link.sendToSob(TwoCopyRecordKind::Deve, Doid + 7, 0, bytes);
    // Two steps are what the genuine change below needs to reach the pilot's copy, so a forged one
    // would have had the time to show there as well.
    link.step();
    link.step();
    EXPECT_TRUE(log.has(u"Av3LooksDeve forgery: authDoid 4667 != doid 4660\n", 3));
    EXPECT_EQ(sob.header().siblingWeights[0], 0.0f);
    EXPECT_TRUE(sob.facts.sent.empty());
    EXPECT_EQ(rig.avatar->stateTable().skinHeader.siblingWeights[0], 0.0f);
    // The same change from the avatar's own client is applied.
    link.sendToSob(TwoCopyRecordKind::Deve, Doid, 0, bytes);
    link.step();
    link.step();
    EXPECT_EQ(sob.header().siblingWeights[0], 0.5f);
    EXPECT_EQ(rig.avatar->stateTable().skinHeader.siblingWeights[0], 0.5f);
}

TEST_F(Av3LooksTwoCopyTest, WithoutTheSkinConfigurationSettersOnlyLog)
{
    // start() is not called, so this copy never loads the configuration that turns names into
    // slots.
    sob.operateAs(2);
    PixRequest* r = sob.looks().newAvatarLooksChangeRequest();
    TestLogCapture log(u"Avatar3");
    sob.looks().setSiblingWeight(r, u"Heavy", 1.0);
    sob.looks().setPhenomorphWeight(r, u"Chin", 1.0);
    EXPECT_EQ(sob.looks().looksAsXml(), nullptr);
    EXPECT_EQ(sob.looks().siblingWeight(u"Heavy"), 0.0);
    int lines = 0;
    // Counted rather than searched for: each of the two setters logs once, while the document and
    // the weight query answer null and 0 without a line.
    for (const auto& l : log.lines)
        lines += l.message == u"Avatar 4660 skin config not yet loaded, sorry!\n";
    EXPECT_EQ(lines, 2);
    r->cancelRequest();
}

TEST_F(Av3LooksTwoCopyTest, ThePilotsAvatarAndTheSourceOfTruthOfferTheLooksDocument)
{
    start();
    RecordingXmlServices pilotDocuments;
    RecordingXmlServices sobDocuments;
    // Set before the step, in which each avatar registers its document with the service of its own
    // environment.
    SetVersionedXmlServiceMan(rig.env, &pilotDocuments);
    SetVersionedXmlServiceMan(sob.env, &sobDocuments);
    constexpr u64 Host = 0x0A000001ull | (7777ull << 32);
    rig.env->setIntegerVariable(GetStringId(u"localHostAddr"), Host);
    // The pilot's host is the value just set as the local one, which marks this avatar as flown
    // from here.
    rig.avatar->setPilotMode(Host, nullptr);
    link.step();
    ASSERT_NE(pilotDocuments.provider, nullptr);
    EXPECT_EQ(pilotDocuments.name, "avatarLooks");
    EXPECT_TRUE(pilotDocuments.versioned);
    EXPECT_EQ(pilotDocuments.doid, Doid);
    const std::string looks = pilotDocuments.fetch();
    // Only the beginning is compared, up to the first sibling; the phenomorphs further down are
    // searched for separately.
    EXPECT_EQ(looks.rfind("<AvatarLooks><Doid>4660</Doid><Skeleton>ft0</Skeleton><FeatureColorIndex>5</FeatureColorIndex>"
                          "<Sibling><Name>Thin</Name><Value>0</Value></Sibling>",
                          0),
              0u)
        << looks;
    EXPECT_NE(looks.find("<Phenomorph><Name>Chin</Name><Value>0</Value></Phenomorph>"), std::string::npos);
    // The source of truth shows nothing: its document is unavailable; a change is announced.
    ASSERT_NE(sobDocuments.provider, nullptr);
    EXPECT_EQ(sobDocuments.fetch(), "unavailable");
    // Compared with a count taken just before the event, since starting up may have announced
    // something already.
    const int before = sobDocuments.announcements;
    ASSERT_TRUE(sob.looksEvent(SimpleChange()));
    sob.avatar->step();
    EXPECT_GT(sobDocuments.announcements, before);
    // Stopping has to withdraw the provider, or the service would keep a pointer to an avatar that
    // no longer answers.
    sob.avatar->setRunMode(RunModeFrozen);
    EXPECT_EQ(sobDocuments.provider, nullptr);
    rig.avatar->setRunMode(RunModeFrozen);
    // The two services are local to this test while the environments outlive it, so the pointers
    // are taken out before the services go.
    SetVersionedXmlServiceMan(rig.env, nullptr);
    SetVersionedXmlServiceMan(sob.env, nullptr);
}
