// Loading a saved layout on a clone: the questions, the clear, then one piece per step through the
// source of truth's drop path or a swap in place; and the clear and freeze requests it checks.
#include "GameKitRequestsFixture.h"

#include "MemFileSystem.h"
#include "RecordingMessageBar.h"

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

    sob()->setGameKitType(u"gun");
    clone()->setGameKitType(u"gun");
    run(3);
    scriptLoaded();
    clone()->readPieceLayoutFile(3);
    ASSERT_TRUE(runUntil(2, 5));
    EXPECT_EQ(bar.buttons.back(), "Relative|Cancel");
    clone()->onMessageResponse(bar.posted.size(), 1);
    EXPECT_EQ(clone()->loadPieceLayoutState(), 0u);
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

}  // namespace
