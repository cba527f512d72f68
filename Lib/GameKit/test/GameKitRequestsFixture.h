// The two kits of the users' request tests: fake owned-item and message services on the local
// service host, recording system messages and facts, and the machines' states step by step.
#pragma once

#include "GameKitPiecesFixture.h"

#include "GameKit/EmptyGameLogic.h"

#include "FakeOidpropNode.h"
#include "GameKit/GameKitExtensionPobInfo.h"
#include "GameKit/GameKitText.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "GameKit/GameKitRegistrations.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "TextSysMesgSender.h"

namespace {


constexpr u64 kPilot = 42;  // the clone's pilot: the requester the SOB hears
constexpr u64 kItem = 31;

[[maybe_unused]] std::u16string QueryValue(const std::u16string& query, const WChar* key)
{
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    const WChar* v = q.value(key);
    return v ? v : u"";
}

class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double,
                            PoxHttpQuery* query) override
    {
        facts.push_back({type, doid, position ? position[0] : -1.0f, query && query->queryString() ? query->queryString() : u""});
    }
    struct Fact
    {
        const RegisteredFactData* type;
        u64 doid;
        float x;
        std::u16string query;
    };
    std::vector<Fact> facts;
};

class RecordingSysMesgs final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        texts.push_back(std::to_string(target) + " " + std::to_string(type) + " " + Narrow(text));
    }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }
    std::vector<std::string> texts;
};

// A logic that forbids picking pieces up.
class NoPickUpLogic final : public EmptyGameLogic
{
public:
    static PixGameLogicUnit* Make() { return new NoPickUpLogic; }
    bool blocksPickUp(u8) override { return true; }
};

class GameKitDropRequestsTest : protected ZoneOfTheKits, public GameKitPiecesTest
{
protected:
    // The kit runs a logic that forbids picking pieces up.
    void forbidPickUps(GameKitFramework1* kit)
    {
        RegisterGameLogicFactory(u"gun", &NoPickUpLogic::Make);
        kit->setRunMode(RunModeFrozen);
        kit->setGameKitType(u"gun");
        kit->setRunMode(RunModeOperating);
        RegisterGameLogicFactory(u"gun", nullptr);
        ASSERT_NE(kit->logic(), nullptr);
    }
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        zone.owner = kPilot;
        kits.sob.zone = &zone;
        kits.clone.zone = &zone;
        assets.put(u"pieces/vase.zs", "vaseScript = 1\n");
        RunOk("PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 1 }\n");
        assets.put(u"furniture_kit.zs", ReadKitFixture("furniture_kit.zs") +
                                            "PIECE_CLASSES.candle = { id = 'candle', layoutClass = 'vase', singleton = 1 }\n"
                                            "LAYOUT_DESCRIPTORS.rug.perGamekitLimit = 0\n");
        SetOidpropManager(kits.sob.env, &oidprops);
        SetAvManClientFactory(kits.sob.env, local.factory);
        SetSysMesgSender(kits.sob.env, &messages);
        local.serve(&pobman);
        local.serve(&message);
        local.homeHere({kItem, kPilot, 0});
        pobman.answer = u"<Answer><Owner>1</Owner></Answer>";
        message.answer = u"<Answer><Result>0</Result></Answer>";
    }
    void TearDown() override
    {
        SetSysMesgSender(kits.sob.env, nullptr);
        GameKitPiecesTest::TearDown();
    }
    // World steps with the services' answers delivered between them; the drop machine's states
    // as they change.
    void run(int n)
    {
        for (int i = 0; i < n; ++i) {
            steps(1);
            local.settle();
            const u32 s = sob()->dropMachine().state;
            if (states.empty() || states.back() != s)
                states.push_back(s);
        }
    }
    // The clone's pilot drops an item from the menu.
    void dropFromMenu(const WChar* pieceClass, u64 poid, const WChar* script = u"pieces/vase.zs")
    {
        ASSERT_TRUE(clone()->dropPieceCommon(Triple(14, 0, 23), 90.0, pieceClass, script, poid, false, 0,
                                             u"TakeDropSoundFromClass", false));
    }
    // A request heard by the source of truth from the clone's pilot.
    void receive(const GameKitFrameworkDeve& e)
    {
        u8 data[512] = {};
        const unsigned n = GameKitFrameworkDeveMarshal(e, data, sizeof data);
        ASSERT_GT(n, 0u);
        sob()->receiveDeve(kPilot, data, n);
    }
    FakeOidpropSubtree& Subtree(u64 poid) { return oidprops.subtree(poid, u"/p_gamekit"); }
    u32 piecesOf(GameKitFramework1* kit, const WChar* pieceClass)
    {
        u32 n = 0;
        for (u32 s = 0; s < GameKitPieceSlots; ++s)
            n += kit->piece(s) && ClassOf(kit, s) == pieceClass ? 1 : 0;
        return n;
    }

    LocalServices local;
    FakeAvManService pobman{u"pobman"};
    FakeAvManService message{u"message"};
    FakeOidpropManager oidprops;
    RecordingSysMesgs messages;
    std::vector<u32> states;
};

}  // namespace
