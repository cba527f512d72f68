// Scene-dob entries are resolved through an in-process "Scene" service: their pristine records are
// copied into the stash under the doid and their slots rewritten as doid entries.
#include "UuDob/UuDobMan.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "DobDir/DobDir.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FixedCameraViewer.h"
#include "LocalServices.h"
#include "ScratchFolder.h"
#include "TestLogCapture.h"
#include "Tbuf/PoTbufChain.h"
#include "UuDob/UuDobDirFile.h"
#include "UuDob/UuDobFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Entries, pilot and camera share this y and z is 0, so the distance between them is just the
// difference in x.
constexpr double Ground = 6000000.0;

// A stash of text per doid: reads of a missing doid fail, writes keep the text; both answer at once.
struct MapStash final : PixDobStateDatabase
{
    // One type for both directions: a null chain means read, any other write. It deletes itself
    // when started or cancelled, so its pointer is dead after either call.
    struct Request final : PixRequest
    {
        Request(MapStash* s, u64 d, PixDobStateDatabaseUser* u, PoTbufChain* c) : stash(s), doid(d), user(u), data(c) {}
        MapStash* stash;
        u64 doid;
        PixDobStateDatabaseUser* user;
        PoTbufChain* data;  // null for a read
        void startRequest() override
        {
            // Copied to locals because the request is deleted before the user is called, and its
            // members are gone by then.
            PixDobStateDatabaseUser* u = user;
            MapStash* s = stash;
            const u64 d = doid;
            if (data == nullptr) {
                auto it = s->stored.find(d);
                delete this;
                if (it == s->stored.end()) {
                    // The request no longer exists at this point, so the user gets null in its
                    // place and has to go by the doid.
                    u->onDobStateReadFailed(nullptr, d, u"no such file");
                } else {
                    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
                    std::memcpy(chain->extend(static_cast<u32>(it->second.size()), TBUF_HERE), it->second.data(),
                                it->second.size());
                    // The chain passes to the user here.
                    u->onDobStateReadComplete(nullptr, d, chain);
                }
                return;
            }
            std::string text(data->chainLength(), '\0');
            data->copyChainData(0, text.data(), static_cast<u32>(text.size()));
            // The request owns the chain it was made with, so it deletes it after copying the
            // text.
            data->deleteMe(TBUF_HERE);
            // Stored before the callback, so a user that looks into the stash from there finds the
            // new text.
            s->stored[d] = text;
            delete this;
            u->onDobStateWriteComplete(nullptr, d);
        }
        void cancelRequest() override
        {
            // A request that is cancelled was not started, so a write still holds its chain.
            TbufChainDelete(data, TBUF_HERE);
            delete this;
        }
    };
    PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) override
    {
        // Counts reads when they are made, not when they are started, so a count of 0 means that
        // not even an unused request was asked for.
        ++reads;
        return new Request(this, doid, user, nullptr);
    }
    PixRequest* newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user) override
    {
        return new Request(this, doid, user, chain);
    }
    void removeDobState(u64 doid) override { stored.erase(doid); }
    bool isBusy() override { return false; }
    bool fileName(u64, WChar*, int) override { return false; }
    std::map<u64, std::string> stored;
    int reads = 0;
};

// The x given by the test is the distance from the pilot, who stands at x 0; z stays 0.
UuDobDirEntry Scene(const char16_t* asset, u32 index, double x)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = UuDobEntrySceneDob;
    e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(asset));
    e.doidOrSceneDobId.sceneDobId.sceneDobIndex = index;
    e.clide = StringIdToStringIdLeaky(StringId(u"Zone"));
    e.x = x;
    e.y = Ground;
    e.r = 50;
    e.uuVersion = 1;
    return e;
}

// A scene entry with an empty asset name, changed to the doid type, so both kinds share clide,
// radius and version.
UuDobDirEntry Doid(u64 doid, double x)
{
    UuDobDirEntry e = Scene(u"", 0, x);
    e.doidOrSceneDobId.type = UuDobEntryDoid;
    e.doidOrSceneDobId.doid = doid;
    return e;
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Wires a manager to a fake "Scene" service, a stash held in memory and a file system over the
// scratch folder. A test writes a directory file, has it loaded, sets the service's answer and
// runs a check, then compares three places: the stash, the slots on disk and the manager's
// directories in memory.
class UuDobManResolveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        local.serve(&sceneService);
        local.factory->setNullHostAddrIsLocal(true);
        store = NewHashingEnvironment();
        env = store->environment();
        camera.position = Triple(0, Ground, 0);
        SetViewer(env, &camera);
        root = scratch.path.string();
        // Has the same root as the manager's directory paths, so pristine files written under
        // stash/dasps are found through it.
        fs = NewUuDobFileSystem(Wide(root).c_str());
        manager = NewUuDobMan();
        manager->setEnvironment(env);
        manager->setDirectoryPaths(Wide(root).c_str(), u"stash", u"stash/c1");
        manager->setStash(&stash, fs);
        manager->setAvManClientFactory(local.factory);
        manager->setRunMode(RunModeOperating);
        face = manager->asUuDobMan();
    }
    void TearDown() override
    {
        // The manager goes first, because it was given pointers to the file system and the
        // environment.
        manager->deleteMe();
        fs->deleteMe();
        store->deleteMe();
    }
    // Record i goes into slot i, so tests can name a slot by its place in the list. A failed
    // assertion leaves only this helper, not the test that called it.
    void writeDirectory(const std::vector<UuDobDirEntry>& records)
    {
        UuDobDirFile file;
        ASSERT_TRUE(file.create(root, "stash/c1/uudobdir.dat"));
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_TRUE(file.writeSlot(static_cast<u32>(i), records[i]));
    }
    // Reads the slots from disk and not from the manager, so it shows what a later load would
    // find. It ends at the first short or undecodable slot and is empty when the file cannot be
    // opened.
    std::vector<UuDobDirEntry> slots()
    {
        std::vector<UuDobDirEntry> out;
        UuDobDirFile file;
        if (!file.open(root, "stash/c1/uudobdir.dat"))
            return out;
        for (u32 i = 0;; ++i) {
            u8 slot[UuDobSlotSize];
            UuDobDirEntry e{};
            if (file.readSlot(i, slot) < UuDobSlotSize || !UuDobDecodeSlot(slot, UuDobSlotSize, &e))
                return out;
            out.push_back(e);
        }
    }
    // One check at the pilot's place, the service's answers and the file reads run to their end.
    void check()
    {
        face->setPilotPosition(Triple(0, Ground, 0));
        face->checkVisibility();
        // Service answers start file reads, and finished reads may give the service side more to
        // do, so the two are run in turn. The rounds are fixed at four, so work that keeps
        // renewing itself cannot hang the test.
        for (int i = 0; i < 4; ++i) {
            local.settle();
            fs->runAll();
        }
    }

    LocalServices local;
    FakeAvManService sceneService{u"Scene"};
    ScratchFolder scratch;
    std::string root;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    FixedCameraViewer camera;
    MapStash stash;
    UuDobFileSystem* fs = nullptr;
    UuDobMan* manager = nullptr;
    PixUuDobMan* face = nullptr;
};

TEST_F(UuDobManResolveTest, AResolvedSceneDobBecomesADoidEntryWithItsPristineRecordsStashed)
{
    scratch.write("stash/dasps/town.zip,3", "pristine records of 3");
    // Two scene dobs close to the pilot and a doid entry 500 away, which the service is not asked
    // about.
    writeDirectory({Scene(u"town.zip", 3, 0.0), Scene(u"town.zip", 4, 1.0), Doid(900, 500.0)});
    face->reloadUuDobDir();
    // Counts scene dobs only; the doid entry is kept in the other directory.
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 2u);
    // One answer carries a success and a failure, to show that each item is handled by itself.
    sceneService.answer =
        u"<Answer><dobs><dob><id>town.zip,3</id><doid>700</doid></dob><dob><id>town.zip,4</id><Error>no</Error></dob>"
        u"</dobs></Answer>";
    check();
    // Both scene dobs went out in a single call.
    ASSERT_EQ(sceneService.calls.size(), 1u);
    const FakeServiceCall& call = sceneService.calls[0];
    EXPECT_EQ(call.command, u"mapdoidtoscenedobid");
    EXPECT_EQ(call.query, u"nopartial=false");
    // At most 100 items in one body, in the directory's order.
    EXPECT_TRUE(call.body == "<dobs><dob><id>town.zip,3</></><dob><id>town.zip,4</></></>" ||
                call.body == "<dobs><dob><id>town.zip,4</></><dob><id>town.zip,3</></></>")
        << call.body;
    // The pristine file went into the stash under the doid; slot 0 now names the doid.
    ASSERT_EQ(stash.stored.count(700), 1u);
    EXPECT_EQ(stash.stored[700], "pristine records of 3");
    const std::vector<UuDobDirEntry> after = slots();
    // Still three slots: the resolved entry was rewritten where it stood and not appended.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].doidOrSceneDobId.type, u32(UuDobEntryDoid));
    EXPECT_EQ(after[0].doidOrSceneDobId.doid, 700u);
    // The item that came back with an error keeps its scene entry on disk; only the entry in
    // memory is marked.
    EXPECT_EQ(after[1].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
    EXPECT_EQ(manager->doidDir()->lookup(700, nullptr, nullptr, nullptr), 0);
    // The directory in memory follows without a reload: of the two scene dobs only town.zip,4 is
    // left.
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 1u);
    // The failed one is disabled for this session: no further request names it.
    UuDobManEntryView failed;
    ASSERT_TRUE(manager->findSceneEntry(u"town.zip", 4, &failed));
    EXPECT_TRUE(failed.disabled);
    check();
    // The second check finds nothing to ask: one scene dob has become a doid entry and the other
    // is disabled.
    EXPECT_EQ(sceneService.calls.size(), 1u);
    // The next check makes the new doid entry visible.
    EXPECT_TRUE(face->isLocallyVisible(700));
}

TEST_F(UuDobManResolveTest, AnAlreadyKnownDoidLeavesAnInactiveSlot)
{
    scratch.write("stash/dasps/town.zip,3", "pristine");
    // The doid that the service will name for slot 0 is already held by slot 1.
    writeDirectory({Scene(u"town.zip", 3, 0.0), Doid(700, 0.0)});
    face->reloadUuDobDir();
    sceneService.answer = u"<Answer><dobs><dob><id>town.zip,3</id><doid>700</doid></dob></dobs></Answer>";
    check();
    const std::vector<UuDobDirEntry> after = slots();
    ASSERT_EQ(after.size(), 2u);
    // Turning slot 0 into a doid entry would list 700 twice. It is made inactive instead, so slot
    // 1 keeps its number and stays the only entry for that doid.
    EXPECT_EQ(after[0].doidOrSceneDobId.type, u32(UuDobEntryInactive));
    EXPECT_EQ(manager->doidDir()->count(), 1u);
    // The scene entry is gone from memory too, so it is not asked for again.
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 0u);
}

TEST_F(UuDobManResolveTest, MissingAnswersAreRetriedAndBadOnesChangeNothing)
{
    writeDirectory({Scene(u"town.zip", 3, 0.0), Scene(u"town.zip", 4, 1.0)});
    face->reloadUuDobDir();
    // Only one of the two comes back, with a doid the stash cannot fill (no pristine file): the
    // other goes back on the list and is asked for again.
    sceneService.answer = u"<Answer><dobs><dob><id>town.zip,3</id><doid>12x</doid></dob></dobs></Answer>";
    check();
    // The one left out waits for the next check.
    EXPECT_EQ(sceneService.calls.size(), 1u);
    check();
    ASSERT_EQ(sceneService.calls.size(), 2u);
    // Only the unanswered one is sent again; the disabled one is left out of the body.
    EXPECT_EQ(sceneService.calls[1].body, "<dobs><dob><id>town.zip,4</></></>");
    UuDobManEntryView three;
    ASSERT_TRUE(manager->findSceneEntry(u"town.zip", 3, &three));
    EXPECT_TRUE(three.disabled);
    EXPECT_TRUE(stash.stored.empty());
    // A refused doid leaves the slot on disk as it was.
    EXPECT_EQ(slots()[0].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
}

TEST_F(UuDobManResolveTest, ACopyThatFailsLeavesTheSceneDobToBeResolvedAgain)
{
    // No pristine file for the doid, and an asset name that is not a plain file name.
    writeDirectory({Scene(u"town.zip", 3, 0.0), Scene(u"../up", 5, 1.0)});
    face->reloadUuDobDir();
    // Both doids are well formed, so the failure comes later: 701 has no pristine file to copy,
    // and the asset name of 702 contains a path.
    sceneService.answer = u"<Answer><dobs><dob><id>town.zip,3</id><doid>701</doid></dob>"
                          u"<dob><id>../up,5</id><doid>702</doid></dob></dobs></Answer>";
    TestLogCapture log(u"UuDobMan");
    check();
    EXPECT_TRUE(log.has(u"UuDobMan::finishMoveDobToUuDobDirDoid: sceneDobId town.zip,3 maps to doid 701, copy failed\n", 3));
    EXPECT_TRUE(stash.stored.empty());
    // A failed copy takes neither entry out of the directory, and the slot on disk changes only
    // after a copy has succeeded.
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 2u);
    EXPECT_EQ(slots()[0].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
    // A forced check sends them again.
    manager->setEnabled(true);
    // Taken after the first check, so the comparison below counts only calls made by the second.
    const size_t before = sceneService.calls.size();
    check();
    // Asks for more calls but not for a number, as the two may go out together or apart.
    EXPECT_GT(sceneService.calls.size(), before);
}

TEST_F(UuDobManResolveTest, AnInstallMovesTheListedSceneDobsToTheirDoids)
{
    // A pristine file is named by asset and index with a comma between, the same form as the ids
    // sent to the service.
    scratch.write("stash/dasps/town.zip,3", "pristine 3");
    scratch.write("stash/dasps/town.zip,4", "pristine 4");
    scratch.write("stash/dasps/hill.zip,1", "pristine hill");
    // Assets match without case; a later line for the same scene dob replaces the doid; hill.zip,2
    // is not listed.
    scratch.write("stash/c1.txt", "  TOWN.ZIP 3 7003\n town.zip\t4 1\ntown.zip 4 7004\n hill.zip 1 7101\n");
    writeDirectory({Scene(u"town.zip", 3, 0.0), Scene(u"town.zip", 4, 1.0), Scene(u"hill.zip", 1, 2.0),
                    Scene(u"hill.zip", 2, 3.0)});
    face->reloadUuDobDir();
    int steps = 0;
    // The call does all its work before it returns: the test runs neither the service nor the file
    // queue afterwards and still finds the results below.
    face->copyAllUuDobs([&] { ++steps; });
    // Each pristine file went into the stash under its doid; the stash was not asked first.
    EXPECT_EQ(stash.stored, (std::map<u64, std::string>{{7003, "pristine 3"}, {7004, "pristine 4"}, {7101, "pristine hill"}}));
    EXPECT_EQ(stash.reads, 0);
    // The callback runs at least once for each of the three scene dobs moved.
    EXPECT_GE(steps, 3);
    const std::vector<UuDobDirEntry> after = slots();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].doidOrSceneDobId.doid, 7003u);
    EXPECT_EQ(after[1].doidOrSceneDobId.doid, 7004u);
    EXPECT_EQ(after[2].doidOrSceneDobId.doid, 7101u);
    // hill.zip,2 has no line in the list, so its slot stays a scene entry and a later check can
    // still resolve it.
    EXPECT_EQ(after[3].doidOrSceneDobId.type, u32(UuDobEntrySceneDob));
    EXPECT_EQ(manager->doidDir()->count(), 3u);
    EXPECT_EQ(manager->sceneDobIdDir()->count(), 1u);
    // The install leaves no stash request pending for a doid it has moved.
    EXPECT_EQ(manager->stashRequestCount(7003), 0u);
}

TEST_F(UuDobManResolveTest, AnInstallWithoutAGoodListMovesNothing)
{
    scratch.write("stash/dasps/town.zip,3", "pristine 3");
    writeDirectory({Scene(u"town.zip", 3, 0.0)});
    struct Case
    {
        const char* list;  // null: no list file
        bool enabled;
    };
    // In turn: no list, an empty list, an index that is no number, a missing doid, a doid with a
    // letter after it, a doid of twenty nines, which is more than 64 bits hold, and a good list
    // while the manager is disabled.
    for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"town.zip three 7003\n", true},
                         Case{"town.zip 3\n", true}, Case{"town.zip 3 7003x\n", true},
                         Case{"town.zip 3 99999999999999999999\n", true}, Case{"town.zip 3 7003\n", false}}) {
        // Removes the list of the case before; otherwise a case without a list would use the old
        // one.
        std::filesystem::remove(scratch.path / "stash/c1.txt");
        if (c.list != nullptr)
            scratch.write("stash/c1.txt", c.list);
        face->reloadUuDobDir();
        // Set after the reload, so in the disabled case the directory is loaded and only the
        // install is held back.
        manager->setEnabled(c.enabled);
        int steps = 0;
        face->copyAllUuDobs([&] { ++steps; });
        EXPECT_TRUE(stash.stored.empty()) << (c.list ? c.list : "(none)");
        // The callback is not called when nothing is moved.
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(manager->sceneDobIdDir()->count(), 1u);
        // The next case has to begin with an enabled manager when it reloads the directory.
        manager->setEnabled(true);
    }
}

}  // namespace
