// The ePob manager over a briefcase double, an in-memory "/p_gamekit" subtree per ePob and fixture
// scripts served by the script asset manager: states 1 to 4, three attempts per script, the tables
// the scripts fill, a pilot change that starts over with a fresh engine.
#include "Pob/EpobManager.h"

#include "Env/EnvAccessors.h"
#include "FakeOidpropNode.h"
#include "ListPobBriefcase.h"
#include "MemScriptAssets.h"
#include "Pob/PobBriefcase.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Script/PixScriptEngine.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The pilot's pobs and the notification source, as the briefcase gives them.
class FakeBriefcase final : public ListPobBriefcase, public PixPobNotificationSource
{
public:
    FakeBriefcase() { ready = false; }
    PixPobNotificationSource* notificationSource() override { return this; }
    void addPobNotificationSink(PixPobNotificationSink* sink) override { sinks.push_back(sink); }
    void removePobNotificationSink(PixPobNotificationSink* sink) override { std::erase(sinks, sink); }

    std::vector<PixPobNotificationSink*> sinks;
};

const char kFramework[] = "PIECE_CLASSES = {} LAYOUT_CLASSES = {} KIT_CONTENTS = {}\n"
                          "function AddPiece(id, layout, name, poid, count, script)\n"
                          "  if not PIECE_CLASSES[id] then\n"
                          "    PIECE_CLASSES[id] = { id = id, layoutClass = layout, name = name, scriptName = 'pieces/' .. id .. '.zs', pobList = {} }\n"
                          "    LAYOUT_CLASSES[layout] = LAYOUT_CLASSES[layout] or {}\n"
                          "    tinsert(LAYOUT_CLASSES[layout], PIECE_CLASSES[id])\n"
                          "    tinsert(KIT_CONTENTS, { id })\n"
                          "  end\n"
                          "  tinsert(PIECE_CLASSES[id].pobList, { poid = poid, count = count, script = script })\n"
                          "end\n"
                          "function resetPieceTables() RESETS = (RESETS or 0) + 1 end\n"
                          "function removePoidFromPieceTables(poid) REMOVED = poid end\n";

class EpobManagerTest : public ::testing::Test
{
protected:
    explicit EpobManagerTest(bool installed = true)
    {
        SetPobBriefcase(env, &briefcase);
        SetOidpropManager(env, &oidprops);
        if (installed) put(u"gamekit/gamekitframework.zs", kFramework);
        manager = NewEpobManager();
        manager->setEnvironment(env);
        manager->setEventQueue(vq.queue());
        manager->setRunMode(RunModeOperating);
    }
    ~EpobManagerTest() override
    {
        manager->deleteMe();
    }
    void put(const std::u16string& name, const std::string& text) { scriptFiles.put(name, text); }
    // Steps the manager while the loads poll.
    void run(double seconds = 3.0)
    {
        for (double t = 0; t < seconds; t += 0.25) {
            manager->step();
            vq.advance(0.25);
        }
    }
    PixEpobManager* face() { return manager->pixEpobManager(); }
    std::string global(const char* name)
    {
        const ScriptValue v = manager->scriptEngine()->getGlobal(name);
        if (v.isNil()) return "nil";
        const char* t = static_cast<const char*>(v);
        return t != nullptr ? t : "?";
    }

    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    MemScriptAssets scriptFiles{env, vq.queue()};
    FakeBriefcase briefcase;
    FakeOidpropManager oidprops;
    PoxEpobManager* manager = nullptr;
};

TEST_F(EpobManagerTest, APilotWithoutEpobsIsSyncedAfterTheFramework)
{
    EXPECT_EQ(manager->state(), 1);
    run(1);
    EXPECT_EQ(manager->state(), 1) << "no pilot yet";
    manager->setPilotDoid(900);
    run(1);
    EXPECT_EQ(manager->state(), 2) << "the briefcase is not ready";
    briefcase.ready = true;
    run();
    EXPECT_EQ(manager->state(), 4);
    EXPECT_TRUE(face()->isSynced());
    EXPECT_EQ(briefcase.sinks.size(), 1u);
    EXPECT_EQ(face()->numKitContents(), 0u);
}

TEST_F(EpobManagerTest, EpobScriptsFillTheTables)
{
    put(u"gamekit/knight.zs", "AddPiece('knight', 'board', 'Knight', pieceScriptPoid, 2, pieceScriptName) "
                              "SEEN = epobAssetName .. ':' .. insideGamekit .. insideEpobManager");
    put(u"gamekit/pawns.zs", "AddPiece('pawn', 'board', 'Pawn', pieceScriptPoid, 0, 'pawn.zs')");
    briefcase.add(31, PobTypeGameKitExtension, u"gamekit/knight.zs");
    briefcase.add(32, PobTypeGameKitExtension, u"gamekit/pawns.zs");
    briefcase.add(33, PobTypeGameKitExtension, u"gamekit/part.zs", PobFlagsIsPart);
    briefcase.add(34, 5, u"gamekit/hat.zs");
    briefcase.ready = true;
    oidprops.subtree(31, u"/p_gamekit").root.value_ = GetStringId(u"3");
    manager->setPilotDoid(900);
    run(6);
    ASSERT_EQ(manager->state(), 4);
    EXPECT_EQ(global("SEEN"), "gamekit/knight.zs:11");
    EXPECT_EQ(global("epobAssetName"), "nil") << "the globals are reset after the load";
    EXPECT_EQ(global("pieceScriptName"), "nil");
    EXPECT_EQ(static_cast<int>(manager->scriptEngine()->getGlobal("pieceScriptPoid")), 0);
    EXPECT_EQ(face()->lastLoadedPoid(), 32u);

    EXPECT_EQ(face()->numKitContents(), 2u);
    PobExtensionDescriptor d;
    ASSERT_TRUE(face()->kitContent(0, &d));
    EXPECT_EQ(d.id, u"knight");
    EXPECT_EQ(d.layoutClass, u"board");
    EXPECT_EQ(d.name, u"Knight");
    EXPECT_EQ(d.scriptName, u"pieces/knight.zs");
    EXPECT_EQ(face()->numLayoutEntries(u"board"), 2u);
    ASSERT_TRUE(face()->layoutEntry(u"board", 1, &d));
    EXPECT_EQ(d.id, u"pawn");
    EXPECT_EQ(face()->numPobsOfPieceClass(u"knight"), 1u);
    u64 poid = 0, count = 0;
    ASSERT_TRUE(face()->nthPobOfPieceClass(u"knight", 0, &poid, &count));
    EXPECT_EQ(poid, 31u);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(face()->ownedCount(u"knight", &count));
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(face()->ownedCount(u"pawn", &count));
    EXPECT_EQ(count, 0u) << "a count of 0 is no limit";
    std::u16string piece;
    ASSERT_TRUE(face()->pieceDescriptorForPoid(32, &piece, &d));
    EXPECT_EQ(piece, u"pawn");
    EXPECT_EQ(d.script, u"pawn.zs");
    EXPECT_FALSE(face()->pieceDescriptorForPoid(99, &piece, &d));
    u64 status = 0;
    EXPECT_TRUE(face()->epobStatus(31, &status));
    EXPECT_EQ(status, 3u);
    EXPECT_FALSE(face()->epobStatus(33, &status)) << "a part is no ePob";
    EXPECT_EQ(face()->numLayoutEntries(u"none"), 0u);
}

TEST_F(EpobManagerTest, AScriptGetsThreeAttempts)
{
    briefcase.add(41, PobTypeGameKitExtension, u"gamekit/missing.zs");
    briefcase.ready = true;
    manager->setPilotDoid(900);
    TestLogCapture log(u"Pob");
    run(8);
    EXPECT_EQ(log.count(u"EpobMgr: Attempt #1 to load script gamekit/missing.zs failed for poid 41"), 1);
    EXPECT_EQ(log.count(u"EpobMgr: Attempt #2 to load script gamekit/missing.zs failed for poid 41"), 1);
    EXPECT_EQ(log.count(u"tag=c254511c EpobMgr: Unable to load: gamekit/missing.zs Check asset for defects.\n"), 1);
    EXPECT_EQ(manager->state(), 4) << "a script that failed three times no longer blocks the sync";
    run(3);
    EXPECT_EQ(log.count(u"tag=c254511c"), 1) << "no fourth attempt";
}

// An installation without the framework script.
class EpobManagerWithoutFrameworkTest : public EpobManagerTest
{
protected:
    EpobManagerWithoutFrameworkTest() : EpobManagerTest(false) {}
    // A minute of the client's steps, 30 a second.
    void runAMinute()
    {
        for (int i = 0; i < 30 * 60; ++i) {
            manager->step();
            vq.advance(1.0 / 30);
        }
    }
};

TEST_F(EpobManagerWithoutFrameworkTest, AMissingFrameworkIsReportedOnceAndNotAskedForAtEveryStep)
{
    briefcase.ready = true;
    manager->setPilotDoid(900);
    TestLogCapture log;
    runAMinute();
    const std::u16string error = u"EpobMgr: onGetAndExecuteScriptError file: gamekit/gamekitframework.zs error: ";
    EXPECT_EQ(log.count(error), 1);
    EXPECT_EQ(log.count(u"EpobManager::loadScript( 'gamekit/gamekitframework.zs' for poid 0)"), 1);
    // One load's lines of every facility (engine and asset manager included), not one per step.
    const auto shown = [&] {
        return std::count_if(log.lines.begin(), log.lines.end(), [](const TestLogCapture::Line& l) {
            return l.priority <= 4 && l.message.find(u"gamekitframework.zs") != std::u16string::npos;
        });
    };
    EXPECT_LE(shown(), 6) << ::testing::PrintToString(log.narrowLines(true));
    EXPECT_EQ(manager->state(), 3);
    EXPECT_FALSE(face()->isSyncing());

    // The engine's asset reload asks again; a framework still missing is not reported again.
    manager->scriptEngine()->reloadAssets();
    runAMinute();
    EXPECT_EQ(log.count(error), 1);
    EXPECT_LE(shown(), 12);
    EXPECT_FALSE(face()->isSyncing());

    // Once installed, the next reload loads it and the manager syncs.
    put(u"gamekit/gamekitframework.zs", kFramework);
    manager->scriptEngine()->reloadAssets();
    run();
    EXPECT_EQ(manager->state(), 4);
    EXPECT_TRUE(face()->isSynced());
    EXPECT_EQ(log.count(u"EpobMgr: onGetAndExecuteScriptComplete file: gamekit/gamekitframework.zs"), 1);
}

TEST_F(EpobManagerTest, MessagesAndAPilotChange)
{
    put(u"gamekit/knight.zs", "AddPiece('knight', 'board', 'Knight', pieceScriptPoid, 1, '')");
    put(u"gamekit/rook.zs", "AddPiece('rook', 'board', 'Rook', pieceScriptPoid, 1, '')");
    briefcase.add(31, PobTypeGameKitExtension, u"gamekit/knight.zs");
    briefcase.ready = true;
    manager->setPilotDoid(900);
    run();
    ASSERT_EQ(manager->state(), 4);
    ASSERT_EQ(briefcase.sinks.size(), 1u);

    // An added ePob loads without leaving state 4; a part is ignored.
    PobMessage add;
    add.type = PobMessageTypeAdd;
    add.poid = 51;
    add.pobType = PobTypeGameKitExtension;
    std::u16string url = u"gamekit/rook.zs";
    std::copy(url.begin(), url.end(), add.url);
    add.url[url.size()] = 0;
    briefcase.add(51, PobTypeGameKitExtension, u"gamekit/rook.zs");
    briefcase.sinks[0]->onPobNotification(&add, false);
    PobMessage part = add;
    part.poid = 52;
    part.flags = PobFlagsIsPart;
    briefcase.sinks[0]->onPobNotification(&part, false);
    run();
    EXPECT_EQ(manager->state(), 4);
    EXPECT_EQ(face()->numKitContents(), 2u);
    PobMessage remove = add;
    remove.type = PobMessageTypeRemove;
    briefcase.sinks[0]->onPobNotification(&remove, false);
    EXPECT_EQ(static_cast<int>(manager->scriptEngine()->getGlobal("REMOVED")), 51);

    // Another pilot: a fresh engine holds only the new pilot's pieces.
    manager->scriptEngine()->setGlobal("OLD_ENGINE", ScriptValue(1));
    briefcase.pobs.back()->deleteMe();
    briefcase.pobs.pop_back();
    briefcase.pobs.front()->setUrl(u"gamekit/rook.zs");
    manager->setPilotDoid(901);
    run(6);
    EXPECT_EQ(manager->state(), 4);
    EXPECT_EQ(global("OLD_ENGINE"), "nil") << "a fresh engine";
    EXPECT_EQ(face()->numKitContents(), 1u);
    PobExtensionDescriptor d;
    ASSERT_TRUE(face()->kitContent(0, &d));
    EXPECT_EQ(d.id, u"rook");
    EXPECT_FALSE(face()->pieceDescriptor(u"knight", &d)) << "the old pilot's tables are gone";

    // An invalidated cache starts over too.
    PobMessage invalidate;
    invalidate.type = PobMessageTypeInvalidateCache;
    briefcase.sinks[0]->onPobNotification(&invalidate, false);
    manager->step();
    EXPECT_EQ(manager->state(), 1);
}

}  // namespace
