// A source of truth and a clone of one furniture kit whose pieces are recording pieces, with the
// fixture kit script run in the kits' script engine, an ePob manager and a This-Place manager
// answering from settable values, and a table of layout nodes.
#pragma once

#include "GameKit/GameKitFramework1.h"
#include "GameKitTestDoubles.h"
#include "GameKitTestHost.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitText.h"
#include "MemScriptAssets.h"
#include "NullSoundManager3.h"
#include "Pob/EpobManager.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZoneApi/PixThisPlaceManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadKitFixture(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string Narrow(const WChar* text)
{
    std::string out;
    for (const WChar* c = text ? text : u""; *c; ++c)
        out.push_back(static_cast<char>(*c));
    return out;
}

// The pilot's scripted owned items, as the kit asks for them.
class TableEpobManager final : public PixEpobManager
{
public:
    bool isSynced() override { return synced; }
    bool isSyncing() override { return false; }
    u64 pilotDoid() override { return 42; }
    u32 numLayoutEntries(const WChar* layoutId) override
    {
        const auto it = layoutEntries.find(layoutId);
        return it == layoutEntries.end() ? 0 : it->second;
    }
    bool layoutEntry(const WChar* layoutId, u32 index, PobExtensionDescriptor* out) override
    {
        const auto it = layoutItems.find(layoutId);
        if (it == layoutItems.end() || index >= it->second.size())
            return false;
        *out = it->second[index];
        return true;
    }
    u32 numPobsOfPieceClass(const WChar* pieceId) override
    {
        const auto it = pobs.find(pieceId);
        return it == pobs.end() ? 0 : static_cast<u32>(it->second.size());
    }
    bool nthPobOfPieceClass(const WChar* pieceId, u32 index, u64* poid, u64* count) override
    {
        const auto it = pobs.find(pieceId);
        if (it == pobs.end() || index >= it->second.size() || it->second[index].first == 0)
            return false;
        *poid = it->second[index].first;
        *count = it->second[index].second;
        return true;
    }
    u32 numKitContents() override { return static_cast<u32>(kitContents.size()); }
    bool kitContent(u32 index, PobExtensionDescriptor* out) override
    {
        if (index >= kitContents.size())
            return false;
        *out = kitContents[index];
        return true;
    }
    bool pieceDescriptorForPoid(u64 poid, std::u16string*, PobExtensionDescriptor* out) override
    {
        const auto it = scripts.find(poid);
        if (it == scripts.end())
            return false;
        out->script = it->second;
        return true;
    }
    bool ownedCount(const WChar* pieceId, u64* count) override
    {
        const auto it = owned.find(pieceId);
        if (it == owned.end())
            return false;
        *count = it->second;
        return true;
    }
    bool epobStatus(u64 poid, u64* status) override
    {
        const auto it = statuses.find(poid);
        if (it == statuses.end())
            return false;
        *status = it->second;
        return true;
    }
    u64 lastLoadedPoid() override { return 0; }
    void claim(u64 poid, u64 claimant) override { claims.push_back({poid, claimant}); }
    bool pieceDescriptor(const WChar* pieceId, PobExtensionDescriptor* out) override
    {
        const auto it = layouts.find(pieceId);
        if (it == layouts.end())
            return false;
        out->id = pieceId;
        out->layoutClass = it->second;
        return true;
    }

    bool synced = true;
    std::map<std::u16string, std::u16string> layouts;  // piece class -> layout class
    std::map<std::u16string, u64> owned;
    std::vector<std::pair<u64, u64>> claims;
    std::map<std::u16string, u32> layoutEntries;
    // The entries layoutEntry answers, by layout class.
    std::map<std::u16string, std::vector<PobExtensionDescriptor>> layoutItems;
    std::map<std::u16string, std::vector<std::pair<u64, u64>>> pobs;  // piece class -> (poid 0: defective, count)
    std::map<u64, u64> statuses;                                       // poid -> deployed doid
    std::map<u64, std::u16string> scripts;                             // poid -> its script
    std::vector<PobExtensionDescriptor> kitContents;                   // the pilot's items
};

// The This-Place manager as far as the kit asks it: the pilot's zone.
class PilotZonePlaces final : public PixThisPlaceManager
{
public:
    void addThisPlaceUser(PixThisPlaceUser*, int, PixActivityZone*) override {}
    void removeThisPlaceUser(PixThisPlaceUser*) override {}
    void setZoneOfPilot(PixActivityZone* z) override { zone = z; }
    PixActivityZone* zoneOfPilot() override { return zone; }
    void rebuildMenu() override {}
    PixThisPlaceMenuContents* menuContents() override { return nullptr; }
    PixGuiMenuUser* menuUser() override { return nullptr; }
    void showZoneInfo(int) override {}
    void exitZone() override {}
    PixGuiMenu* menu() override { return nullptr; }
    void setThisPlaceFlashing(PixThisPlaceUser*, bool) override {}
    PixActivityZone* zone = nullptr;
};

// Named nodes of a host model, in the kit's frame.
class TableLayoutNodes final : public PixGameKitLayoutNodes
{
public:
    struct Node
    {
        std::u16string name;
        Triple position;
        double heading;
    };
    TableLayoutNodes() = default;
    explicit TableLayoutNodes(std::vector<Node> n) : nodes(std::move(n)) {}
    u32 nodeCount() override { return static_cast<u32>(nodes.size()); }
    const WChar* nodeName(u32 i) override { return i < nodes.size() ? nodes[i].name.c_str() : nullptr; }
    bool nodePose(u32 i, Triple* position, FastOri* orientation) override
    {
        if (i >= nodes.size())
            return false;
        *position = nodes[i].position;
        orientation->setHpr(nodes[i].heading, 0.0, 0.0);
        return true;
    }
    std::vector<Node> nodes;
};

// Direct one-shot sounds, by name and volume.
class RecordingSounds final : public NullSoundManager3
{
public:
    void playOneShotDirect(const StringId& name, double volume, double, double, s32) override
    {
        played.push_back({GameKitText(name), volume});
    }
    std::vector<std::pair<std::u16string, double>> played;
};

// An activity zone for fixtures that put both kits in it: a base, so that it outlives the kits,
// which unregister from it when they go.
struct ZoneOfTheKits
{
    TestActivityZone zone;  // its owner may manipulate
};

class GameKitPiecesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousFactory_ = SetGamePieceFactory(&RecordingPiece::Make);
        // The host's engine, made once the script assets are published.
        kitEngine_ = NewScriptLuaEngine1();
        kitEngine_->setEnvironment(scripts.env);
        kitEngine_->setEventQueue(vq.queue());
        kitEngine_->setName(StringId(u"Host"));
        kitEngine_->setRunMode(RunModeOperating);
        engine = kitEngine_->myScriptEngine();
        const std::string kitScript = ReadKitFixture("furniture_kit.zs");
        ASSERT_EQ(engine->runBuffer(kitScript.c_str(), 0, "furniture_kit"), 0);
        assets.put(u"furniture_kit.zs", kitScript);
        configureKits(kits, u"furniture_kit.zs");
    }
    // Both copies operating on the fixture's engine, managers and kit script.
    void configureKits(TwoGameKits& two, const WChar* kitScript)
    {
        for (GameKitTestHost* host : {&two.sob, &two.clone}) {
            GameKitFramework1* kit = host->kit;
            kit->setRunMode(RunModeOperating);
            kit->setScriptEngine(engine);
            SetEpobManager(host->env, &epob);
            SetThisPlaceManager(host->env, &places);
            kit->setUseGameKit(true);
            kit->setGameKitScript(kitScript);
            kit->setKitPosition(Triple(10, 0, 20));
        }
    }
    void TearDown() override
    {
        sob()->clearConfiguredState();
        clone()->clearConfiguredState();
        kitEngine_->deleteMe();
        SetGamePieceFactory(previousFactory_);
        RecordingPiece::log = nullptr;
    }

    void RunOk(const char* code) { ASSERT_EQ(engine->runBuffer(code, 0, "test"), 0) << code; }
    GameKitFramework1* sob() { return kits.sob.kit; }
    GameKitFramework1* clone() { return kits.clone.kit; }
    // World steps; the script loads poll on the virtual queue meanwhile.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            kits.steps(1);
            vq.advance(0.25);
        }
    }
    // Steps until both copies have loaded the kit script.
    void scriptLoaded()
    {
        for (int i = 0; i < 40 && !(sob()->kitScriptLoaded() && clone()->kitScriptLoaded()); ++i)
            steps(1);
        ASSERT_TRUE(sob()->kitScriptLoaded());
        ASSERT_TRUE(clone()->kitScriptLoaded());
    }
    static RecordingPiece* PieceOf(GameKitFramework1* kit, u32 slot)
    {
        return RecordingPiece::Of(kit->gameKitFramework(), slot);
    }
    static std::u16string ClassOf(GameKitFramework1* kit, u32 slot)
    {
        const StringIdLeaky& c = kit->pieceRecords().pieces[slot].pieceClass;
        return c.isNull() ? std::u16string() : std::u16string(c.chars());
    }
    // A piece written on the source of truth in the kit's frame.
    void place(u32 slot, const WChar* pieceClass, const Triple& local, double heading = 0.0, u64 poid = 0,
               const WChar* script = u"")
    {
        sob()->setComponentRecord(slot, pieceClass, script, poid, local, heading, 255, -1);
    }

    SystemScriptEnv scripts;
    VirtualQueue vq;
    MemScriptAssets assets{scripts.env, vq.queue()};
    PixScriptEngine* engine = nullptr;
    TableEpobManager epob;
    PilotZonePlaces places;
    TwoGameKits kits;

private:
    GamePieceFactory previousFactory_ = nullptr;
    PoxScriptLuaEngine1* kitEngine_ = nullptr;
};
