// Deploying and undeploying a session against a loopback peer (test/data/deploy_peer.py) reached
// through the real request stack: the ihost's "deleteDob" for every listed modification object,
// rounds 15 seconds apart on the virtual clock until the terrain database lists none (zero ids
// skipped, at most 20 rounds), then one object creation per edited block; the session file's
// status and the registration of the edits around it; unknown ids and a missing ihost.
#include "TerrainEditor/TerrainEditor2.h"
#include "TerrainEditor/TerrainEditSession2Dasp.h"

#include "DallocClient/PoxDallocMan1.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainModifications/VtmTerrainSamples.h"

#include "AvManClientsOverHttp.h"
#include "HttpTestSupport.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "StubHostMan.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// SetUp files the ihost under this doid and logs the editor in with it; the two must agree for the
// editor to find the ihost's address.
constexpr u64 kLogin = 5;

// The object host: its dira records by doid.
class HostMan final : public StubHostMan
{
public:
    PixDiraMan* diraMan() override { return &diras; }
    StubDiraMan diras;
};

// An address of 0 plays the missing ihost; SetUp replaces it with the peer's.
class Ihost final : public StubDiraAdmin
{
public:
    u64 sobHostAddress() override { return addr; }
    u64 addr = 0;
};

// A modification object the client knows of: registered with the database under its doid.
struct KnownObject
{
    // The database is handed the address of samples, so a KnownObject must stay where it was made;
    // the fixture therefore holds them by unique_ptr, which lets the vector grow.
    KnownObject(PixTerrainDb* db, u64 doid) : db(db), samples(doid)
    {
        samples.setHeader(VtmHeader{0, 10, 1, 1, 0, 0, 1});
        db->registerThreedMod(&samples, nullptr);
    }
    ~KnownObject() { remove(); }
    // The flag lets Forget and the destructor both call this while the object is unregistered just
    // once.
    void remove()
    {
        if (registered)
            db->unregisterThreedMod(&samples);
        registered = false;
    }
    PixTerrainDb* db;
    VtmTerrainSamples samples;
    bool registered = true;
};

// Two kinds of time meet here: answers from the peer process are awaited with pollUntil, while the
// 15-second waits pass only when a test advances vq.
class TerrainEditDeploymentTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        top = fs::temp_directory_path() / ("k136deploy" + std::to_string(reinterpret_cast<uintptr_t>(this)));
        // Made before the editor starts, since startOperating scans this folder.
        fs::create_directories(top / "Resources" / "Terrain" / "editsessions");
        ASSERT_TRUE(peer.start({"/usr/bin/python3", "-u", std::string(ZAMTA_TEST_DATA_DIR) + "/deploy_peer.py"}));
        // The peer's first output line is its port number, so nothing can be addressed until a
        // whole line has arrived.
        ASSERT_TRUE(pollUntil([&] {
            peer.pump();
            return peer.out.find('\n') != std::string::npos;
        }));
        const int port = std::stoi(peer.out.substr(0, peer.out.find('\n')));
        // The port line is cut off so that Lines() holds only the requests the peer reports.
        peer.out.erase(0, peer.out.find('\n') + 1);
        const u64 peerAddr = MakeHostAddr(InetAddrLoopback, NetPort(u16(port)));
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        http->setDefaultHostAddr(peerAddr);  // the object-creation service
        // One peer plays both the ihost and the object-creation service, so deletions and
        // creations land in one output in the order they arrive.
        ihost.addr = peerAddr;
        hostMan.diras.admins[kLogin] = &ihost;

        db = NewTerrainDb(6000000.0);
        db->setRunMode(RunModeOperating);
        env = NewHashingEnvironment();
        // The editor works through this environment, so the event queue, host manager, client
        // factory and dallocMan are all set before it starts.
        PixEnvironment* e = env->environment();
        e->setVariable(EventQueueEnvName, vq.queue(), true);
        e->setVariable(GetStringId(u"hostMan"), static_cast<PixHostMan*>(&hostMan));
        SetAvManClientFactory(e, clients);
        dalloc = NewDallocMan1();
        dalloc->setAvManClientFactory(clients);
        dalloc->setEnvironment(e);
        dalloc->setTrusted(true);
        dalloc->setRunMode(RunModeOperating);
        e->setVariable(GetStringId(u"dallocMan"), dalloc->castToPixDallocMan());
        editor = std::make_unique<TerrainEditor2>(db);
        editor->setEnvironment(e);
        editor->setTimeClock(&vq.clock);
        const std::string s = top.string();
        editor->startOperating(std::u16string(s.begin(), s.end()));
        editor->setLoginDoid(kLogin);
    }
    void TearDown() override
    {
        // Users go before what they use: the editor holds the database and environment, and the
        // known objects unregister from the database when destroyed.
        editor.reset();
        known.clear();
        // dallocMan was given the client factory, and the client factory was made over http, so
        // they are deleted in that order.
        dalloc->setRunMode(RunModeReboot);
        dalloc->deleteMe();
        clients->deleteMe();
        http->deleteMe();
        env->deleteMe();
        db->terrainDb()->deleteMe();
        peer.stop();
        fs::remove_all(top);
        HttpStackFixture::TearDown();
    }

    // A session with two edited blocks: its own and a finer one inside it.
    TerrainEditSession2* EditedSession()
    {
        // Addresses read x, y, level, face. Two levels finer multiplies x and y by 4, so (24, 40)
        // at level 15 is the first block inside (6, 10) at level 13.
        TerrainEditSession2* s = editor->newEditSession({6, 10, 13, 2});
        TerrainWorkRaster flags(16, 16, 1), heights(16, 16, 4), attrs(16, 16, 2);
        // One flagged sample is enough to make a block count as edited; the heights and attributes
        // stay zero.
        flags.pixels[0] = 1;
        s->tree().applyEdits({6, 10, 13, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
        s->tree().applyEdits({24, 40, 15, 2}, 1, 1, flags.desc, heights.desc, attrs.desc);
        return s;
    }
    void Know(u64 doid) { known.push_back(std::make_unique<KnownObject>(db->terrainDb(), doid)); }
    // Unregisters the objects but keeps them in the vector, so a later Know adds to the list and
    // TearDown can still destroy them all.
    void Forget()
    {
        for (auto& k : known)
            k->remove();
    }

    // Parses the whole output again on each call, so results cover everything since SetUp and not
    // just what is new.
    std::vector<std::string> Lines()
    {
        peer.pump();
        std::vector<std::string> lines;
        std::istringstream in(peer.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    size_t Count(const std::string& prefix)
    {
        size_t n = 0;
        // rfind from position 0 matches only at the start of the line.
        for (const std::string& l : Lines())
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // Waits for the answers of a round, then lets the 15 seconds pass.
    void NextRound(TerrainEditSession2* s, size_t deletes)
    {
        ASSERT_TRUE(pollUntil([&] { return Count("deleteDob") == deletes && s->deployment().pendingAnswers() == 0; }))
            << Count("deleteDob");
        vq.advance(15.0);
    }
    // Reads the status back from the saved file and not from the session in memory, which shows
    // that the editor wrote it: 1 is Local, 3 is Deployed.
    u32 FileStatus(u64 id)
    {
        std::ifstream in(top / "Resources" / "Terrain" / "editsessions" / (std::to_string(id) + ".tes2-1"),
                         std::ios::binary);
        std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto r = std::make_unique<Tes2Dasp>();
        unsigned used = 0;
        EXPECT_EQ(Tes2DaspDemarshal(bytes.data(), u32(bytes.size()), r.get(), &used), Ok);
        return r->header.status;
    }

    fs::path top;
    ChildPeer peer;
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxDallocMan1* dalloc = nullptr;
    Ihost ihost;
    HostMan hostMan;
    PoxTerrainDb* db = nullptr;
    PoxHashingEnvironment* env = nullptr;
    std::unique_ptr<TerrainEditor2> editor;
    std::vector<std::unique_ptr<KnownObject>> known;
};

TEST_F(TerrainEditDeploymentTest, DeployDeletesTheListedObjectsThenCreatesOnePerBlock)
{
    TerrainEditSession2* s = EditedSession();
    EXPECT_TRUE(s->tree().registered());
    Know(501);
    Know(502);
    Know(0);  // a zero id is never sent
    // Status and file change at once, before any object is deleted.
    editor->deployEditSessionWithId(s->id());
    EXPECT_EQ(s->status(), EditSessionDeployed);
    EXPECT_EQ(FileStatus(s->id()), 3u);
    // Nothing for 15 seconds.
    pollFor(0.1);
    EXPECT_TRUE(Lines().empty());
    // Starts the first round with two deletions. NextRound then waits for both and starts the
    // second, which brings the total to 4.
    vq.advance(15.0);
    NextRound(s, 2);  // still listed: deleted again
    ASSERT_TRUE(pollUntil([&] { return Count("deleteDob") == 4 && s->deployment().pendingAnswers() == 0; }));
    EXPECT_EQ(s->deployment().deleteRounds(), 2);
    // Now only the zero id is listed: the next round ends the deletion.
    Forget();
    Know(0);
    vq.advance(15.0);
    ASSERT_TRUE(pollUntil([&] { return Count("createdob") == 2 && !s->deployment().running(); }));
    const std::vector<std::string> lines = Lines();
    // Only the first round's order is checked line by line; the later deletions are covered by the
    // count.
    EXPECT_EQ(lines[0], "deleteDob doid=501 yes=1");
    EXPECT_EQ(lines[1], "deleteDob doid=502 yes=1");
    EXPECT_EQ(Count("deleteDob"), 4u);
    // The whole line is compared, and both blocks are expected to produce the same one.
    for (const std::string& l : lines)
        if (l.rfind("createdob", 0) == 0)
            EXPECT_EQ(l, "createdob clide=VectorThreedTerrainModification ownerDoid=1 posM=0 layer=0 "
                         "pos=1e+07,1e+07,1e+07 files=private/largedasp16:1594:verified:time=1 "
                         "edprops=largeDaspMan/largeDaspCodeToReread");
    // Deployed: the edits are not shown locally; the file says Deployed.
    EXPECT_FALSE(s->tree().registered());
    EXPECT_EQ(FileStatus(s->id()), 3u);
}

TEST_F(TerrainEditDeploymentTest, UndeployShowsTheEditsAgain)
{
    TerrainEditSession2* s = EditedSession();
    // Sets up by hand the state a finished deployment leaves: status Deployed and the edits
    // unregistered.
    s->setStatus(EditSessionDeployed);
    s->tree().unregisterAll();
    Know(777);
    editor->undeployEditSessionWithId(s->id());
    EXPECT_EQ(s->status(), EditSessionLocal);
    // Unlike deploying, the first round of an undeployment goes out without the clock being
    // advanced.
    ASSERT_TRUE(pollUntil([&] { return Count("deleteDob") == 1 && s->deployment().pendingAnswers() == 0; }));
    EXPECT_EQ(Lines()[0], "deleteDob doid=777 yes=1");
    // The edits stay hidden while the old object is still listed, and return only when a later
    // round finds the list empty.
    EXPECT_FALSE(s->tree().registered());
    Forget();
    vq.advance(15.0);
    ASSERT_TRUE(pollUntil([&] { return !s->deployment().running(); }));
    EXPECT_TRUE(s->tree().registered());
    EXPECT_EQ(FileStatus(s->id()), 1u);
    // Undeploying runs the same deletion but ends without creating objects.
    EXPECT_EQ(Count("createdob"), 0u);
}

TEST_F(TerrainEditDeploymentTest, DeletionEndsAfterTwentyRounds)
{
    TestLogCapture log;
    TerrainEditSession2* s = EditedSession();
    // Never forgotten, so the list can't empty and only the round limit ends the deletion.
    Know(900);
    editor->deployEditSessionWithId(s->id());
    // This advance starts round 1. Each NextRound confirms the total so far and starts the next;
    // after the twentieth, the advance leads to the creations instead of a 21st deletion.
    vq.advance(15.0);
    for (size_t round = 1; round <= 20; ++round)
        NextRound(s, round);
    ASSERT_TRUE(pollUntil([&] { return Count("createdob") == 2 && !s->deployment().running(); }));
    EXPECT_EQ(Count("deleteDob"), 20u);
    EXPECT_TRUE(log.contains(u"still listed after 20 deletion rounds", 2));
}

TEST_F(TerrainEditDeploymentTest, UnknownSessionsAndAMissingIhostChangeNothing)
{
    TestLogCapture log;
    TerrainEditSession2* s = EditedSession();
    // The editor holds a single session, so the next id is unknown.
    editor->deployEditSessionWithId(s->id() + 1);
    EXPECT_TRUE(log.contains(u"TerrainEditor2::deployEditSessionWithId: no session"));
    ihost.addr = 0;
    editor->deployEditSessionWithId(s->id());
    editor->undeployEditSessionWithId(s->id());
    EXPECT_TRUE(log.contains(u"TerrainEditor2::deployEditSessionWithId: error, zivozAddr is HostAddrNull\n"));
    EXPECT_TRUE(log.contains(u"TerrainEditor2::undeployEditSessionWithId: error, zivozAddr is HostAddrNull\n"));
    // With no login there is no ihost to look up, a separate case from an ihost whose address is
    // 0.
    editor->setLoginDoid(0);
    editor->deployEditSessionWithId(s->id());
    EXPECT_EQ(s->status(), EditSessionLocal);
    EXPECT_FALSE(s->deployment().running());
    // Passes the time at which a first round would fall due, to show that the refused calls
    // scheduled none.
    vq.advance(15.0);
    pollFor(0.1);
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
