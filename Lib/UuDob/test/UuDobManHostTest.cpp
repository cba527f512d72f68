// The manager over the real object host: the host hands it its UuDobMan sector connection, the
// visibility records it sends there make and drop clones fed by that connection, and the clones'
// user-upload records are read through the manager's stash queue.
#include "UuDob/UuDobMan.h"

#include "HostManFixture.h"

#include "DobDir/DobDir.h"
#include "Env/EnvAccessors.h"
#include "FixedCameraViewer.h"
#include "Host/HostManDira.h"
#include "HostApi/PixUuDobMan.h"
#include "ScratchFolder.h"
#include "Tbuf/PoTbufChain.h"
#include "UuDob/UuDobDirFile.h"

#include <string>
#include <vector>

namespace {

constexpr double Ground = 6000000.0;

// A stash whose reads wait for the test.
struct WaitingStash final : PixDobStateDatabase
{
    struct Read final : PixRequest
    {
        WaitingStash* stash = nullptr;
        u64 doid = 0;
        PixDobStateDatabaseUser* user = nullptr;
        void startRequest() override { stash->reads.push_back(this); }
        void cancelRequest() override
        {
            std::erase(stash->reads, this);
            delete this;
        }
    };
    PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) override
    {
        auto* r = new Read;
        r->stash = this;
        r->doid = doid;
        r->user = user;
        return r;
    }
    PixRequest* newWriteRequest(u64, PoTbufChain* chain, PixDobStateDatabaseUser*) override
    {
        TbufChainDelete(chain, TBUF_HERE);
        return nullptr;
    }
    void removeDobState(u64) override {}
    bool isBusy() override { return false; }
    bool fileName(u64, WChar*, int) override { return false; }
    void fail(size_t i)
    {
        Read* r = reads[i];
        reads.erase(reads.begin() + static_cast<long>(i));
        r->user->onDobStateReadFailed(r, r->doid, u"no stash file");
        delete r;
    }
    std::vector<Read*> reads;
};

UuDobDirEntry Entry(u64 doid, const Triple& at)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = UuDobEntryDoid;
    e.doidOrSceneDobId.doid = doid;
    e.clide = StringIdToStringIdLeaky(StringId(TestDob::Clide));
    e.x = at.x();
    e.y = at.y();
    e.z = at.z();
    e.r = 1;
    e.uuVersion = 2;
    return e;
}

class UuDobManHostTest : public HostManTest
{
public:
    UuDobManHostTest()
    {
        store = NewHashingEnvironment();
        SetViewer(store->environment(), &camera);
        manager = NewUuDobMan();
        manager->setEnvironment(store->environment());
        const std::string root = scratch.path.string();
        manager->setDirectoryPaths(std::u16string(root.begin(), root.end()).c_str(), u"stash", u"stash/c1");
        manager->setStash(&stash, nullptr);
        manager->setRunMode(RunModeOperating);
        face = manager->asUuDobMan();
        UuDobDirFile file;
        EXPECT_TRUE(file.create(root, "stash/c1/uudobdir.dat"));
        EXPECT_TRUE(file.writeSlot(0, Entry(601, Triple(0, Ground, 0))));
        EXPECT_TRUE(file.writeSlot(1, Entry(602, Triple(0, Ground, 0))));
        EXPECT_TRUE(file.writeSlot(2, Entry(603, Triple(400, Ground, 0))));
    }
    ~UuDobManHostTest() override
    {
        host->setUuDobManager(nullptr);
        host->setUuDaspStore(nullptr);
        host->deleteAllThobs();
        while (!stash.reads.empty())
            stash.fail(0);
        manager->deleteMe();
        store->deleteMe();
    }
    // One check with pilot and camera at x, then the host's events.
    void checkAt(double x)
    {
        camera.position = Triple(x, Ground, 0);
        face->setPilotPosition(camera.position);
        face->checkVisibility();
        run();
        run();
    }

    ScratchFolder scratch;
    PoxHashingEnvironment* store = nullptr;
    FixedCameraViewer camera;
    WaitingStash stash;
    UuDobMan* manager = nullptr;
    PixUuDobMan* face = nullptr;
};

TEST_F(UuDobManHostTest, TheHostsUuDobConnectionCarriesTheVisibilityRecords)
{
    EXPECT_EQ(host->sectors().findUuDobMan(), nullptr);
    host->setUuDobManager(face);
    host->setUuDaspStore(manager->asUuDaspStore());
    // The host made its UuDobMan record and gave the manager that connection; the manager's
    // state provider is the connection's source.
    const HostSectorRecord* record = host->sectors().findUuDobMan();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->hostId, 0u);
    EXPECT_EQ(record->layer, -1);
    EXPECT_EQ(record->pathLength, HostSectorPathUnknown);
    EXPECT_EQ(record->dupSource, face->stateProviderFace());
    // Dropping the sectors keeps it.
    host->sectors().dropAll();
    EXPECT_EQ(host->sectors().findUuDobMan(), record);

    face->reloadUuDobDir();
    checkAt(0);
    // The two objects around the pilot became clones fed by that connection, uploaded and with
    // the directory's version; the far one was not made.
    for (u64 doid : {601u, 602u}) {
        HostManDira* d = host->findDira(doid);
        ASSERT_NE(d, nullptr) << doid;
        EXPECT_EQ(d->state(), DiraStateOperating) << doid;
        EXPECT_TRUE(d->isUuDob());
        EXPECT_EQ(d->staticRecord().uuVersion, 2u);
        EXPECT_EQ(d->deliveringSector(), record);
        EXPECT_EQ(d->sectorSourceOfTruth(), face->stateProviderFace());
    }
    EXPECT_EQ(host->findDira(603), nullptr);
    // Each clone asked for its stashed records through the manager's queue.
    ASSERT_EQ(stash.reads.size(), 2u);
    EXPECT_EQ(manager->stashRequestCount(601), 1u);
    stash.fail(0);
    stash.fail(0);
    EXPECT_EQ(manager->stashRequestCount(601), 0u);
    EXPECT_EQ(manager->stashRequestCount(602), 0u);

    // The state provider serves the visible record of a visible doid and nothing else.
    PiTbufBlock* block = face->stateProviderFace()->getDasp(601, 0);
    ASSERT_NE(block, nullptr);
    DobStandardDasp r{};
    unsigned used = 0;
    ASSERT_EQ(DobStandardDaspDemarshal(block->roData(), block->length(), &r, &used), Ok);
    EXPECT_EQ(r.dStatic.visible, 1u);
    EXPECT_EQ(r.dStatic.isUuDob, 1u);
    block->release(TBUF_HERE);
    EXPECT_EQ(face->stateProviderFace()->getDasp(601, 1), nullptr);
    EXPECT_EQ(face->stateProviderFace()->getDasp(603, 0), nullptr);

    // Away from them, their "not visible" records take the clones off that connection.
    checkAt(400);
    for (u64 doid : {601u, 602u}) {
        HostManDira* d = host->findDira(doid);
        if (d != nullptr) {
            EXPECT_NE(d->state(), DiraStateOperating) << doid;
            EXPECT_EQ(d->deliveringSector(), nullptr) << doid;
        }
    }
    HostManDira* far = host->findDira(603);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->deliveringSector(), record);
}

TEST_F(UuDobManHostTest, AManagerSetBeforeTheHostOperatesGetsTheConnectionThen)
{
    // A second host, given the manager before it goes Operating.
    HostMan* other = NewHostMan();
    other->setName(u"other");
    other->setEventQueue(vq.queue());
    other->setWorld(&world);
    other->setDistributor(&dist);
    other->setOwnHostAddress(Ip(10, 0, 0, 9), OwnPort);
    other->setUuDobManager(face);
    EXPECT_EQ(other->sectors().findUuDobMan(), nullptr);
    other->setRunMode(RunModeOperating);
    const HostSectorRecord* record = other->sectors().findUuDobMan();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dupSource, face->stateProviderFace());
    // A new connector keeps a UuDobMan record and hands it again.
    other->setSectorConnector(nullptr);
    EXPECT_NE(other->sectors().findUuDobMan(), nullptr);
    EXPECT_EQ(other->sectors().findUuDobMan()->dupSource, face->stateProviderFace());
    other->setUuDobManager(nullptr);
    face->setDistributor(nullptr);
    delete other;
}

}  // namespace
