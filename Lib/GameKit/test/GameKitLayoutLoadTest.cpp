// Loading a saved layout on a clone: the questions, the clear, then one piece per step through the
// source of truth's drop path or a swap in place; and the clear and freeze requests it checks.
#include "GameKitRequestsFixture.h"

#include "MemFileSystem.h"
#include "RecordingMessageBar.h"
#include "Roviv/RovivSingleBall.h"

#include <gtest/gtest.h>

namespace {

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (WChar c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

// A piece element of a version-3 file (positions in the kit's frame).
std::u16string PieceXml(u32 k, const WChar* pieceClass, const WChar* pos, u64 poid, bool droppable, u32 id,
                        const WChar* layoutClass)
{
    WChar text[2048] = {};
    SnprintfU(text, std::size(text),
              u"<Piece%u><Version>3</Version><Pos>%s</Pos><Hdg>0</Hdg><ClassId>%s</ClassId>"
              u"<LayoutClassId>%s</LayoutClassId><Droppable>%u</Droppable><Poid>%llu</Poid><Id>%u</Id>"
              u"<ScriptId>%s</ScriptId></Piece%u>",
              k, pos, pieceClass, layoutClass, droppable ? 1u : 0u, static_cast<unsigned long long>(poid), id,
              std::u16string(pieceClass) == u"vase"       ? u"pieces/vase.zs"
              : std::u16string(pieceClass) == u"armchair" ? u"pieces/armchair.zs"
                                                          : u"",
              k);
    return text;
}

// The zone manager as far as the loader asks: the kits' zone wherever it holds the point.
class OneZoneMan final : public PixZoneMan
{
public:
    explicit OneZoneMan(TestActivityZone* z) : zone(z) {}
    PixZone* zoneWithAttributeAt(const StringId&, EdpropValue*, const Triple&) override { return nullptr; }
    void* interfaceAt(const Triple& p, const char*) override
    {
        return zone->containsPoint(p) ? static_cast<PixActivityZone*>(zone) : nullptr;
    }
    bool sameInteriorOrOwner(const Triple&, const Triple&, u64) override { return false; }
    bool interiorZoneAt(const Triple&, PixZone**) override { return false; }
    bool onewayZoneAt(const Triple&, PixZone**) override { return false; }
    PixZoneIterator* zonesAt(const Triple&) override { return nullptr; }
    PixZoneIterator* allZones() override { return nullptr; }
    PixZone* zoneNamed(const WChar*) override { return nullptr; }
    Zone* newZone() override { return nullptr; }
    PixZsZone* zoneInfoAt(const Triple&) override { return nullptr; }
    void addZoneManListener(PixZoneManListener*) override {}
    void removeZoneManListener(PixZoneManListener*) override {}
    void setLogAttributeLookups(bool) override {}
    bool logAttributeLookups() override { return false; }
    PixTerrainCoordSystem* coordSystem() override { return nullptr; }
    TestActivityZone* zone;
};

// Ground whose up is the world's +x everywhere, as on the side of a planet: its frame's right is
// -z and its back -y, so headings and up read in world axes are wrong here.
class SideOfThePlanet final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        out->set(1, 0, 0);
        return out;
    }
};

// The number in the first element named tag after the text from.
double NumberAfter(const std::string& text, const std::string& from, const std::string& tag)
{
    const size_t start = text.find(from);
    if (start == std::string::npos)
        return -1e9;
    const size_t at = text.find("<" + tag + ">", start);
    return at == std::string::npos ? -1e9 : std::stod(text.substr(at + tag.size() + 2));
}

class GameKitLayoutLoad : public GameKitDropRequestsTest
{
protected:
    void SetUp() override
    {
        GameKitDropRequestsTest::SetUp();
        SetLocalUserDataFileSystem(kits.clone.env, &fs);
        SetGuiManMessageManager(kits.clone.env, &bar);
        kits.clone.pilotIn = true;
        // One chair node: its default stool is the kit's swappable piece.
        sob()->records().std.useLayout = 1;
        sob()->records().flagStd(true, sob());
        sob()->setLayoutNodes(&nodes);
        clone()->setLayoutNodes(&nodes);
        SetZoneMan(&zoneMan, kits.clone.env);
        clone()->subthob()->setEnvironment(kits.clone.env);
        epob.pobs[u"vase"] = {{31, 1}};
        epob.pobs[u"armchair"] = {{77, 1}};
        epob.owned[u"vase"] = 1;
        local.homeHere({77});
        assets.put(u"pieces/armchair.zs", "armchairScript = 1\n");
    }
    void TearDown() override
    {
        SetLocalUserDataFileSystem(kits.clone.env, nullptr);
        SetGuiManMessageManager(kits.clone.env, nullptr);
        SetZoneMan(nullptr, kits.clone.env);
        GameKitDropRequestsTest::TearDown();
    }
    // Slot 3 ("Den") holds the file; the clone has listed it.
    void saved(const std::u16string& zoneDoid, const std::u16string& pieces)
    {
        fs.putFile(u"/gamekit/hs_layouts/04_Den.lay",
                   Utf8(u"<Layout><Version>3</Version><Zone><Doid>" + zoneDoid +
                        u"</Doid><KitScript>furniture_kit.zs</KitScript><Hdg>0</Hdg></Zone><Pieces>" + pieces +
                        u"</Pieces><Logic></Logic></Layout>"));
        clone()->scanLayoutDirectory();
        ASSERT_EQ(clone()->layoutName(4), u"Den");
    }
    // Steps, with the clone's new pieces reporting themselves ready as real pieces do.
    void run(int n)
    {
        for (int i = 0; i < n; ++i) {
            GameKitDropRequestsTest::run(1);
            for (u32 s = 0; s < GameKitPieceSlots; ++s) {
                PixGamePiece* p = clone()->piece(s);
                const std::u16string cls = ClassOf(clone(), s);
                if (p && (ready[s].first != p || ready[s].second != cls)) {
                    ready[s] = {p, cls};
                    clone()->onComponentReady(static_cast<u8>(s + 16));
                }
            }
        }
    }
    // Steps until the loader reaches the state, at most n.
    bool runUntil(u32 state, int n)
    {
        for (int i = 0; i < n; ++i) {
            if (clone()->loadPieceLayoutState() == state)
                return true;
            run(1);
        }
        return clone()->loadPieceLayoutState() == state;
    }
    std::pair<PixGamePiece*, std::u16string> ready[GameKitPieceSlots];

    TableLayoutNodes nodes{{{u"chair.stool", Triple(3, 0, 3), 0.0}}};
    OneZoneMan zoneMan{&zone};
    MemFileSystem fs;
    RecordingMessageBar bar;
};

TEST_F(GameKitLayoutLoad, AFileOfThisZoneAsksThreeWaysThenDropsAndSwapsOnePieceAtATime)
{
    scriptLoaded();
    run(3);
    ASSERT_EQ(ClassOf(sob(), 0), u"stool");
    saved(u"5000", PieceXml(0, u"vase", u"1,0,2", 31, true, 17, u"vase") +
                       PieceXml(1, u"armchair", u"3,0,3", 77, false, 16, u"chair"));
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    ASSERT_EQ(bar.buttons.back(), "Original|Relative|Cancel");
    EXPECT_EQ(bar.lastUser, static_cast<PixGuiManMessageUser*>(clone()));
    clone()->onMessageResponse(bar.posted.size(), 0);
    EXPECT_FALSE(clone()->layoutRelative());
    ASSERT_TRUE(runUntil(0, 200));
    EXPECT_EQ(bar.posted.back(), "2 Load Layout complete -- 2 pieces loaded.");
    EXPECT_EQ(clone()->layoutPiecesLoaded(), 2u);
    EXPECT_EQ(clone()->layoutSkipped(), 0u);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 1u);
    EXPECT_EQ(ClassOf(sob(), 0), u"armchair");
    // Both went through the source of truth's ownership check.
    ASSERT_EQ(pobman.calls.size(), 2u);
    EXPECT_EQ(QueryValue(pobman.calls[0].query, u"poid"), u"31");
    EXPECT_EQ(QueryValue(pobman.calls[1].query, u"poid"), u"77");
    // The vase was dropped at its saved place (raised half a metre), not sunk.
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (ClassOf(sob(), s) != u"vase")
            continue;
        Triple world(0, 0, 0);
        FastOri o = FastOri::identity();
        ASSERT_TRUE(sob()->componentPosition(static_cast<u8>(s + 16), &world, &o));
        EXPECT_NEAR(world.x(), 11.0, 0.05);  // the kit stands at (10, 0, 20)
        EXPECT_NEAR(world.z(), 22.0, 0.05);
        EXPECT_EQ(clone()->layoutComponentRemap().component[17], s + 16);
    }
    EXPECT_EQ(clone()->layoutComponentRemap().component[16], 16u);
}

TEST_F(GameKitLayoutLoad, AFileOfAnotherZoneAsksTwoWaysAndCancelReturnsToIdle)
{
    scriptLoaded();
    saved(u"6000", PieceXml(0, u"vase", u"1,0,2", 31, true, 17, u"vase"));
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    // Same kit script and no kit type on either side: still the three-way question.
    EXPECT_EQ(bar.buttons.back(), "Original|Relative|Cancel");
    clone()->onMessageResponse(bar.posted.size(), 2);
    EXPECT_EQ(clone()->loadPieceLayoutState(), 0u);

    // A kit type of its own (no game logic, so its layouts stay in the same folder).
    sob()->setGameKitType(u"darts");
    clone()->setGameKitType(u"darts");
    run(3);
    scriptLoaded();
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    EXPECT_EQ(bar.buttons.back(), "Relative|Cancel");
    clone()->onMessageResponse(bar.posted.size(), 1);
    EXPECT_EQ(clone()->loadPieceLayoutState(), 0u);
}

TEST_F(GameKitLayoutLoad, AFileOfAnotherKitIsPlacedRelativeToThePilot)
{
    sob()->setGameKitType(u"darts");
    clone()->setGameKitType(u"darts");
    run(3);
    scriptLoaded();
    // Saved with the pilot 2 m east and 2 m north of the kit, facing as now; the pilot now stands
    // 3 m further east.
    fs.putFile(u"/gamekit/hs_layouts/04_Den.lay",
               Utf8(u"<Layout><Version>3</Version><Zone><Doid>6000</Doid><Hdg>0</Hdg></Zone><Pilot><Pos>2,0,2</Pos>"
                    u"<Hdg>180</Hdg><relPos>2.000,0.000,2.000</relPos></Pilot><Pieces>" +
                    PieceXml(0, u"vase", u"1,0,2", 31, true, 17, u"vase") + u"</Pieces><Logic></Logic></Layout>"));
    clone()->scanLayoutDirectory();
    kits.clone.positions[kPilot] = Triple(15, 0, 22);
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    EXPECT_EQ(bar.buttons.back(), "Relative|Cancel");
    clone()->onMessageResponse(bar.posted.size(), 0);
    EXPECT_TRUE(clone()->layoutRelative());
    ASSERT_TRUE(runUntil(0, 200));
    EXPECT_EQ(bar.posted.back(), "2 Load Layout complete -- 1 pieces loaded.");
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (ClassOf(sob(), s) != u"vase")
            continue;
        Triple world(0, 0, 0);
        FastOri o = FastOri::identity();
        ASSERT_TRUE(sob()->componentPosition(static_cast<u8>(s + 16), &world, &o));
        EXPECT_NEAR(world.x(), 14.0, 0.05);  // 3 m east of where it was saved
        EXPECT_NEAR(world.z(), 22.0, 0.05);
    }
    EXPECT_EQ(piecesOf(sob(), u"vase"), 1u);
}

TEST_F(GameKitLayoutLoad, HeadingsAtTheirPlacesTurnWithTheZoneTheFileWasSavedIn)
{
    scriptLoaded();
    // Saved in a zone whose kit faced 90 degrees; this kit faces 0: a piece saved at 10 degrees
    // lands at 10 + 0 - 90.
    fs.putFile(u"/gamekit/hs_layouts/04_Den.lay",
               Utf8(u"<Layout><Version>3</Version><Zone><Doid>5000</Doid><KitScript>furniture_kit.zs</KitScript>"
                    u"<Hdg>90</Hdg></Zone><Pieces><Piece0><Version>3</Version><Pos>1,0,2</Pos><Hdg>10</Hdg>"
                    u"<ClassId>vase</ClassId><Poid>31</Poid><Id>17</Id><ScriptId>pieces/vase.zs</ScriptId>"
                    u"</Piece0></Pieces></Layout>"));
    clone()->scanLayoutDirectory();
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    clone()->onMessageResponse(bar.posted.size(), 0);  // Original
    ASSERT_TRUE(runUntil(0, 200));
    ASSERT_EQ(piecesOf(sob(), u"vase"), 1u);
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (ClassOf(sob(), s) == u"vase") {
            EXPECT_NEAR(sob()->pieceRecords().pieces[s].heading, -80.0, 0.5);
        }
    }
}

TEST_F(GameKitLayoutLoad, AHostileFileLoadsWhatIsValidAndCountsTheRest)
{
    scriptLoaded();
    const std::u16string longClass(500, u'c');
    saved(u"5000", u"<NumPieces>100000</NumPieces>" + PieceXml(0, longClass.c_str(), u"1,0,2", 31, true, 17, u"vase") +
                       PieceXml(1, u"vase", u"5000,0,2", 31, true, 18, u"vase") +
                       PieceXml(2, u"lamp", u"1,0,3", 55, true, 19, u"lamp") +
                       PieceXml(3, u"vase", u"1,0,2", 31, true, 20, u"vase"));
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    clone()->onMessageResponse(bar.posted.size(), 0);
    ASSERT_TRUE(runUntil(0, 200));
    EXPECT_EQ(clone()->layoutSkipped(), 3u);
    EXPECT_EQ(clone()->layoutPiecesLoaded(), 1u);
    const std::vector<std::string> want = {
        "2 Piece 2 (Vase) doesn't fit in zone, skipping...",
        "2 Piece 3 (lamp) not currently in your possession, skipping...",
        "2 System Message: One or more pieces didn't fit in zone.",
    };
    std::vector<std::string> tail(bar.posted.end() - 3, bar.posted.end());
    EXPECT_EQ(tail, want);
    EXPECT_EQ(piecesOf(sob(), u"vase"), 1u);
}

TEST_F(GameKitLayoutLoad, APieceThatNeverAppearsIsGivenUpAfter1800Steps)
{
    scriptLoaded();
    pobman.answer = u"<Answer><Owner>0</Owner></Answer>";  // the source of truth refuses the drop
    saved(u"5000", PieceXml(0, u"vase", u"1,0,2", 31, true, 17, u"vase"));
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    clone()->onMessageResponse(bar.posted.size(), 1);
    ASSERT_TRUE(runUntil(6, 20));
    run(1700);
    EXPECT_EQ(clone()->loadPieceLayoutState(), 6u);
    ASSERT_TRUE(runUntil(0, 200));
    EXPECT_EQ(clone()->layoutSkipped(), 1u);
    EXPECT_EQ(bar.posted.back(), "2 System Message: One or more pieces didn't fit in zone.");
}

TEST_F(GameKitLayoutLoad, ClearAndFreezeAreRefusedToWhoMayNotDecorate)
{
    scriptLoaded();
    run(3);
    place(1, u"vase", Triple(1, 0, 2), 0.0, 31);
    run(3);
    GameKitFrameworkDeve freeze{};
    freeze.code = 25;
    GameKitFrameworkDeve clear{};
    clear.code = 21;
    zone.owner = 7;  // the pilot may not decorate here
    receive(freeze);
    receive(clear);
    run(2);
    EXPECT_FALSE(sob()->layoutFrozen());
    EXPECT_EQ(ClassOf(sob(), 1), u"vase");

    zone.owner = kPilot;
    receive(freeze);
    EXPECT_TRUE(sob()->layoutFrozen());
    receive(freeze);
    EXPECT_FALSE(sob()->layoutFrozen());
    receive(clear);
    run(2);
    EXPECT_EQ(ClassOf(sob(), 1), u"");
    EXPECT_EQ(ClassOf(sob(), 0), u"stool");
}

// Headings are kept against the ground the pieces stand on, and a dropped piece is raised along
// that ground's up: a layout saved and loaded in place on the side of the planet comes back as it
// was, half a metre up.
TEST_F(GameKitLayoutLoad, OnTiltedGroundASavedLayoutComesBackTurnedAsItWas)
{
    SideOfThePlanet ground;
    kits.sob.env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&ground));
    kits.clone.env->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&ground));
    FastOri standing;  // the kit lies flat on that ground
    standing.setRightUpBackward(Triple(0, 0, -1), Triple(1, 0, 0), Triple(0, -1, 0));
    sob()->setKitOrientation(standing);
    clone()->setKitOrientation(standing);
    scriptLoaded();
    place(5, u"vase", Triple(1, 0, -2), 30.0, 31, u"pieces/vase.zs");
    run(3);
    clone()->saveLayoutNamed(3, u"Den");
    const std::string file = fs.fileBytes(u"/gamekit/hs_layouts/04_Den.lay");
    ASSERT_FALSE(file.empty());
    EXPECT_NEAR(NumberAfter(file, "<Zone>", "Hdg"), 0.0, 1e-6);
    EXPECT_NEAR(NumberAfter(file, "<Zone>", "Pitch"), 0.0, 1e-6);
    EXPECT_NEAR(NumberAfter(file, "<Piece0>", "Hdg"), 30.0, 0.01);

    ASSERT_EQ(clone()->layoutName(4), u"Den");
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    clone()->onMessageResponse(bar.posted.size(), 0);  // Original
    ASSERT_TRUE(runUntil(0, 200));
    EXPECT_EQ(bar.posted.back(), "2 Load Layout complete -- 1 pieces loaded.");
    ASSERT_EQ(piecesOf(sob(), u"vase"), 1u);
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        if (ClassOf(sob(), s) != u"vase")
            continue;
        const auto& record = sob()->pieceRecords().pieces[s];
        EXPECT_NEAR(record.heading, 30.0, 0.05);
        EXPECT_NEAR(record.pos.localX, 1.0, 0.01);
        EXPECT_NEAR(record.pos.localY, 0.5, 0.01);  // the kit's up is the ground's
        EXPECT_NEAR(record.pos.localZ, -2.0, 0.01);
    }
    kits.sob.env->setVariable(RovivCompassEnvName, nullptr);
    kits.clone.env->setVariable(RovivCompassEnvName, nullptr);
}

}  // namespace
