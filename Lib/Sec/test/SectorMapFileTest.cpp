/*
 * Checks how a sector map is written to its cache file and read back. Small builders assemble
 * files byte by byte, which are fed to the map directly or placed in the fixture's file system,
 * and the results are compared as saved bytes, sectors at positions, hosts and locks. Other tests
 * move the event queue's time to check load retries, or set the clock to check version numbers.
 * The last test puts a gate in front of the file system to hold an operation open while more are
 * asked for. A load writes the map back to the file, which is why many tests can judge a load by
 * the file's contents.
 */
#include "SecTestSupport.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Sec/SecHostIds.h"
#include "TestLogCapture.h"
#include "TimeApi/TimeClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {
// Stands between the text header and the binary node entries. Format 0 writes its nodes as text
// and has no such mark.
const std::string Sep("\x0D\x0A\xFD\xFC", 4);

// Builds the header line. The counts are written as given and not checked against the body, so a
// test can describe any file it likes.
std::string Head(u32 version, int nodes, int format, const std::string& locked, int numLocked, int hosts,
                 int numSectors)
{
    return "SectorMapFileHeader={sectorMapType=1 versionNumber=" + std::to_string(version) +
           " numSectorNodes=" + std::to_string(nodes) + " formatVersion=" + std::to_string(format) +
           " numLocked=" + std::to_string(numLocked) + " lockedSectors=[" + locked +
           "] numHosts=" + std::to_string(hosts) + " numSectors=" + std::to_string(numSectors) + "}\n";
}

// One node as 11 bytes: x and y in three bytes each, high byte first, then the level and the
// sector ids of the four quadrants. An x of 1000 is written as 00 03 E8.
std::string Entry(int x, int y, int level, u8 a, u8 b, u8 c, u8 d)
{
    const char e[11] = {char(x >> 16), char(x >> 8), char(x), char(y >> 16), char(y >> 8), char(y), char(level),
                        char(a),       char(b),      char(c), char(d)};
    // The length is given because entries contain zero bytes, and a plain C string would end at
    // the first one.
    return std::string(e, 11);
}
}  // namespace

class SectorMapFileTest : public ::testing::Test, public MapFixture
{
};

TEST_F(SectorMapFileTest, FreshMapFileAndReload)
{
    map->saveSectorMap();
    const std::string file = cacheFile();
    // One root node, no locks and no hosts. The tails also contain zero bytes, so their lengths
    // are spelled out.
    const std::string expected = Head(0, 1, 4, "", 0, 0, 1) + Sep + Entry(0, 0, 0, 1, 1, 1, 1) +
                                 std::string("\x00\x01\x00\x01\x00", 5) + std::string("\x00\x00", 2);
    EXPECT_EQ(file, expected);

    // Loading it gives the same tree and writes it again, unchanged.
    fs.putFile(SectorMapCacheFileName, "");
    // The cache file was emptied just before, so finding the expected bytes in it later proves
    // that this second map wrote them. It needs its file system and event queue before the update
    // arrives.
    PoxSimpleSectorMap* other = NewSimpleSectorMap();
    other->setFileSystem(&fs);
    other->setEventQueue(queue.queue());
    PoTbufChain* chain = BytesChain(expected);
    other->asUpdateFace()->processWholeMapUpdate(chain);
    chain->deleteMe(__FILE__, __LINE__);
    EXPECT_EQ(cacheFile(), expected);
    EXPECT_EQ(other->usedNodeCount(), 6u);
    SectorSummary summary;
    other->asPiSectorMap()->sectorSummary(1, &summary);
    // A fixed value, so any change to how the summary hash is computed shows up here.
    EXPECT_EQ(summary.hash, 0x84761CD3u);
    other->deleteMe();
}

TEST_F(SectorMapFileTest, SaveLoadRoundTripKeepsTreeAdjacencyHostsAndLocks)
{
    paint(2, 1, 2, 2, 3, 4, 2);
    paint(3, 7, 7, 5, 5, 6, 5);
    // Painting changes the tree alone. Adjacency and hosts are worked out here so that the save
    // has something to store.
    map->findAdjacentSectors();
    map->buildHostLayering();
    // Host 40 is not the one sector 3 gets by default, so after the reload it can only have come
    // from the file's host table.
    const u32 extra = SecHostIds::ZivozHostId(40);
    map->asPiSectorMap()->sector(3)->addHost(extra);
    const u16 locks[2] = {4, 2};
    map->setLockedSectorListInternal(locks, 2);
    map->saveSectorMap();
    const std::string first = cacheFile();

    MapFixture second;
    second.fs.putFile(SectorMapCacheFileName, first);
    // Entering the operating mode starts the load from the cache file. The second fixture has its
    // own file system, so nothing but the copied bytes passes between the two maps.
    second.map->setRunMode(RunModeOperating);
    PiSectorMap* m = second.sectors();
    EXPECT_EQ(second.cacheFile(), first);
    for (u16 id = 1; id <= 6; ++id) {
        SectorSummary a, b;
        sectors()->sectorSummary(id, &a);
        m->sectorSummary(id, &b);
        EXPECT_EQ(a.hash, b.hash) << id;
        EXPECT_EQ(a.numAdjacent, b.numAdjacent) << id;
        EXPECT_EQ(a.area, b.area) << id;
    }
    EXPECT_EQ(m->sectorForHost(extra)->sectorId(), 3);
    EXPECT_EQ(m->sector(5)->hostAt(0), SecHostIds::ZivozHostId(5));
    EXPECT_TRUE(m->sector(4)->isLocked());
    EXPECT_FALSE(m->sector(3)->isLocked());
    second.map->setRunMode(RunModeFrozen);
}

// The same two-node tree in three older formats: nodes as text, binary entries, and binary entries
// followed by further data.
TEST_F(SectorMapFileTest, OlderFormatsLoad)
{
    // The second node refines the lower right quadrant of the root, so its ids replace the root's
    // 3 there: 4 at (1 << 29, 1 << 29), and 5 from a further 1 << 28 in both directions.
    const std::string nodes = Entry(0, 0, 0, 2, 1, 1, 3) + Entry(1, 1, 1, 4, 4, 4, 5);
    struct Case
    {
        std::string file;
        const char16_t* log;
    } cases[] = {
        {Head(7, 2, 0, "", 0, 0, 0) +
             "SectorMapNodeData={x=0 y=0 parentNode=0 level=0 numSectorQuads=4 numChildren=4 sectorId=[=2, =1, =1, =3] "
             "childNode=[=0, =0, =0, =0]}\n"
             "SectorMapNodeData={x=1 y=1 level=1 numSectorQuads=4 sectorId=[=4, =4, =4, =5]}\n",
         nullptr},
        {Head(7, 2, 1, "", 0, 0, 0) + Sep + nodes + "zz",
         u"tag=f6434355 Sector Map Version 1 Binary Loader: 2 bytes left at end of data!\n"},
        {Head(7, 2, 3, "", 0, 0, 0) + Sep + nodes + std::string("\x00\x01\x00\x02\x01\x05", 6), nullptr},
    };
    // The map is not reset between cases; each load replaces what the one before left.
    for (const Case& c : cases) {
        TestLogCapture log(u"Sec");
        PoTbufChain* chain = BytesChain(c.file);
        map->asUpdateFace()->processWholeMapUpdate(chain);
        chain->deleteMe(__FILE__, __LINE__);
        EXPECT_EQ(map->asUpdateFace()->version(), 7u);
        EXPECT_EQ(sectorAt(0, 0), 2);
        // This is the right edge of the map itself, and it reads as the upper right quadrant.
        EXPECT_EQ(sectorAt((1 << 30), 0), 1);
        EXPECT_EQ(sectorAt((1 << 29) + (1 << 28), (1 << 29) + (1 << 28)), 5);
        EXPECT_EQ(sectorAt((1 << 29), (1 << 29)), 4);
        EXPECT_TRUE(sectors()->sector(1)->isLocked());  // no locked ids: sector 1 is locked
        // Leftover bytes are reported but do not make the load fail.
        if (c.log) {
            EXPECT_TRUE(log.has(c.log));
        }
        // Written back in the current format.
        EXPECT_NE(cacheFile().find("formatVersion=4"), std::string::npos);
        // No host table: sector i is served by the i-th ihost.
        EXPECT_EQ(sectors()->sector(2)->hostAt(0), SecHostIds::ZivozHostId(2));
    }
}

// The refused file says sector 2, but the map ends up as sector 1 everywhere. Adjacency and hosts
// are still computed, so the map remains usable.
TEST_F(SectorMapFileTest, FormatTwoIsRefusedWithComputedData)
{
    TestLogCapture log(u"Sec");
    PoTbufChain* chain = BytesChain(Head(9, 1, 2, "", 0, 0, 0) + Sep + Entry(0, 0, 0, 2, 2, 2, 2));
    map->asUpdateFace()->processWholeMapUpdate(chain);
    chain->deleteMe(__FILE__, __LINE__);
    EXPECT_TRUE(log.has(u"Bad sector map data: fomatVersion is 2\n"));
    EXPECT_EQ(sectorAt(0, 0), 1);
    EXPECT_TRUE(log.has(u"finding adjacent sectors for sector 1\n"));
    EXPECT_EQ(sectors()->sector(1)->hostAt(0), SecHostIds::ZivozHostId(1));
}

TEST_F(SectorMapFileTest, OversizedMapIsRefusedAndTheMapKept)
{
    paint(0, 0, 0, 2, 2, 2, 3);
    TestLogCapture log(u"Sec");
    std::string huge = Head(9, 1, 1, "", 0, 0, 0) + Sep;
    // One byte more than 4 MiB, that is 4194305. The header is well formed, so the size is what
    // gets the file refused.
    huge.resize((4u << 20) + 1, 'x');
    PoTbufChain* chain = BytesChain(huge);
    map->asUpdateFace()->processWholeMapUpdate(chain);
    chain->deleteMe(__FILE__, __LINE__);
    // The size is checked before the map is reset, so the painted sectors survive. A bad header is
    // found later, after the reset.
    EXPECT_EQ(sectorAt(0, 0), 2);
    EXPECT_EQ(sectorAt((1 << 30) - 1, (1 << 30) - 1), 3);
}

TEST_F(SectorMapFileTest, BadHeadLeavesTheResetMap)
{
    paint(0, 0, 0, 2, 2, 2, 3);
    PoTbufChain* chain = BytesChain("not a sector map");
    map->asUpdateFace()->processWholeMapUpdate(chain);
    chain->deleteMe(__FILE__, __LINE__);
    // The painted 2s and 3 are gone: by the time the header is read, the old map has already been
    // dropped.
    EXPECT_EQ(sectorAt(0, 0), 1);
    EXPECT_TRUE(sectors()->sector(1)->isLocked());
}

namespace {
// Lets a test change how many parties are interested while the map holds a pointer to it.
struct Interest : PixSectorMapInterest
{
    int interestCount() override { return count; }
    int count = 0;
};
}  // namespace

TEST_F(SectorMapFileTest, LoadWaitsForInterestAndRetriesEveryFiveSeconds)
{
    paint(0, 0, 0, 2, 2, 2, 2);
    map->saveSectorMap();
    const std::string saved = cacheFile();
    // Clears the map in memory but not the file, so a later change from sector 1 to 2 shows that
    // the file was loaded.
    map->asEditFace()->resetMap();

    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    Interest interest;
    // Stored as a pointer to the interface type. The environment does not own the object, which
    // must live as long as the map may ask it.
    env->setVariable(StringId(u"sectorMapUpdateControl"), static_cast<PixSectorMapInterest*>(&interest));
    map->setEnvironment(env);
    TestLogCapture log(u"Sec");
    map->setRunMode(RunModeOperating);
    EXPECT_TRUE(log.has(u"not trying to load Sector Map from file /system/sectormapcache/simplesectormap since there "
                        u"are no interested parties\n"));
    EXPECT_EQ(sectorAt(0, 0), 1);
    // Just short of the five seconds. The next 0.2 brings the total to 5.1, past the retry, and by
    // then there is interest.
    queue.advance(4.9);
    EXPECT_TRUE(fs.reads().empty());
    interest.count = 1;
    queue.advance(0.2);
    ASSERT_EQ(fs.reads().size(), 1u);
    EXPECT_EQ(sectorAt(0, 0), 2);

    // An unreadable file keeps the map and retries after 5 s.
    fs.failReads(SectorMapCacheFileName, TfsResultHardError, u"gone");
    map->asEditFace()->reloadFromCache();
    EXPECT_EQ(sectorAt(0, 0), 2);
    // The reload reads at once without waiting for the timer; the failure then starts a new
    // five-second wait.
    EXPECT_EQ(fs.reads().size(), 2u);
    queue.advance(5.1);
    EXPECT_EQ(fs.reads().size(), 3u);
    // Freezing ends the retries: ten more seconds, two full waits, bring no fourth read.
    map->setRunMode(RunModeFrozen);
    queue.advance(10);
    EXPECT_EQ(fs.reads().size(), 3u);
    // The map must let go of the environment before its store is deleted.
    map->setEnvironment(nullptr);
    store->deleteMe();
}

TEST_F(SectorMapFileTest, NewVersionsAndWriteErrors)
{
    PlatformDefaultTimeClock()->setTime(2000000000.0);
    map->asEditFace()->saveMap();
    const u32 first = map->asUpdateFace()->version();
    // A save takes the clock's seconds as the new version when they are ahead of the current one.
    EXPECT_GE(first, 2000000000u);
    // The clock below the version: the version plus 1.
    PlatformDefaultTimeClock()->setTime(1000.0);
    map->asEditFace()->saveMap();
    EXPECT_EQ(map->asUpdateFace()->version(), first + 1);
    // A failed write keeps the working version.
    fs.failWrites(SectorMapCacheFileName, TfsResultHardError, u"full");
    // The failed write must neither raise the version in memory nor disturb the file, which keeps
    // the last version written.
    map->asEditFace()->saveMap();
    EXPECT_EQ(map->asUpdateFace()->version(), first + 1);
    EXPECT_NE(cacheFile().find("versionNumber=" + std::to_string(first + 1)), std::string::npos);
}

namespace {

// A file system over another whose read and write requests wait, while held, until the test
// lets them go: a file operation stays open for as long as the test needs.
class GatedFileSystem final : public PiTfsFileSystem
{
public:
    // The inner file system is borrowed and must outlive the gate.
    explicit GatedFileSystem(PiTfsFileSystem* inner) : inner_(inner) {}

    // Starts what waited and lets later requests run at once.
    void open()
    {
        // Cleared before the loop, so that requests made while the waiting ones run go straight
        // through instead of joining the list.
        holding_ = false;
        while (!waiting_.empty()) {
            PixRequest* r = waiting_.front();
            // Taken off the list before it starts, because starting it may complete at once and
            // release files or ask for new requests, which changes the list.
            waiting_.erase(waiting_.begin());
            r->startRequest();
        }
    }
    size_t waiting() const { return waiting_.size(); }
    // "read" or "write" for each request started on the inner file system, in order.
    const std::vector<std::string>& started() const { return started_; }

    void setEventQueue(PiEventQueue* queue) override { inner_->setEventQueue(queue); }
    PiTfsFile* newFile(const char* file, int line) override
    {
        // The gate keeps each wrapper until it is destroyed itself, so a released file's pointer
        // stays valid while callbacks are still unwinding.
        files_.push_back(std::make_unique<File>(this, inner_->newFile(file, line)));
        return files_.back().get();
    }
    // Requests other than file reads and writes are not held back.
    PixTfsStatRequest* newTfsStatRequest(const char* f, int l) override { return inner_->newTfsStatRequest(f, l); }
    PixTfsDirListRequest* newTfsDirListRequest(const char* f, int l) override
    {
        return inner_->newTfsDirListRequest(f, l);
    }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char* f, int l) override { return inner_->newTfsDirOpRequest(f, l); }
    void cacheInvalidate(const WChar* name) override { inner_->cacheInvalidate(name); }
    bool removeFile(const WChar* name) override { return inner_->removeFile(name); }
    TfsResult mkdir(const WChar* name) override { return inner_->mkdir(name); }
    void setRoot(const WChar* root) override { inner_->setRoot(root); }
    const WChar* getRoot() override { return inner_->getRoot(); }

private:
    // Serves as both the file and its request, so it keeps one request at a time: a newer one
    // takes the place of the older.
    class File final : public PiTfsFile, public PixRequest
    {
    public:
        File(GatedFileSystem* gate, PiTfsFile* inner) : gate_(gate), inner_(inner) {}
        void setFileUser(PiTfsFileUser* user) override { inner_->setFileUser(user); }
        void setName(const WChar* name) override { inner_->setName(name); }
        const WChar* fileName() override { return inner_->fileName(); }
        void setAuthDoid(u64 doid) override { inner_->setAuthDoid(doid); }
        void setCacheTimeout(double seconds) override { inner_->setCacheTimeout(seconds); }
        void useDownloadManager() override { inner_->useDownloadManager(); }
        void setAnticipatoryFlag() override { inner_->setAnticipatoryFlag(); }
        void setTbufSink(PiTbufSink* sink) override { inner_->setTbufSink(sink); }
        u32 size() override { return inner_->size(); }
        PixRequest* newReadRequest(TfsReadMode mode, u32 offset, u32 length) override
        {
            kind_ = "read";
            request_ = inner_->newReadRequest(mode, offset, length);
            // Hands out the wrapper instead of the inner request, so that starting and cancelling
            // pass through the gate.
            return this;
        }
        PixRequest* newWriteRequest(TfsWriteMode mode, PoTbufChain* data) override
        {
            kind_ = "write";
            request_ = inner_->newWriteRequest(mode, data);
            return this;
        }
        PixRequest* newCacheInvalidateRequest() override { return inner_->newCacheInvalidateRequest(); }
        void releaseTfsFile() override
        {
            // Removed from the waiting list first, so open() cannot start a request on a released
            // file.
            gate_->drop(this);
            if (PiTfsFile* f = inner_) {
                // Cleared before the inner release, so a second call, even one made from within
                // it, does nothing.
                inner_ = nullptr;
                f->releaseTfsFile();
            }
        }
        // While the gate holds, the request is put aside without being recorded. open() calls here
        // again, and then it is recorded and passed on.
        void startRequest() override
        {
            if (gate_->holding_) {
                gate_->waiting_.push_back(this);
                return;
            }
            // Recorded before it starts, so operations that its completion sets off come after it
            // in the list.
            gate_->started_.push_back(kind_);
            request_->startRequest();
        }
        void cancelRequest() override
        {
            gate_->drop(this);
            request_->cancelRequest();
        }

    private:
        GatedFileSystem* gate_;
        PiTfsFile* inner_;
        PixRequest* request_ = nullptr;
        std::string kind_;
    };

    // Does nothing when the request is not waiting.
    void drop(PixRequest* r) { waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), r), waiting_.end()); }

    PiTfsFileSystem* inner_;
    bool holding_ = true;
    std::vector<PixRequest*> waiting_;
    std::vector<std::string> started_;
    std::vector<std::unique_ptr<File>> files_;
};

}  // namespace

// While one file operation is open, further ones are noted and run once it closes, a save before a
// load. Repeated requests of one kind merge into one.
TEST_F(SectorMapFileTest, OperationsAskedForWhileAFileIsOpenRunAfterItSavesFirst)
{
    paint(0, 0, 0, 2, 2, 2, 2);
    map->saveSectorMap();
    const std::string two = cacheFile();

    struct Case
    {
        const char* name;
        bool loadFirst;                  // the open operation is a load, else a save
        // For a save held open with two saves and two loads asked, the order is the open write,
        // one write for both saves, then one read with its write back.
        int saves, loads;                // asked for while it is open
        std::vector<std::string> order;  // file operations once it closes
    };
    // A load writes the map it read back to the file; that write also serves a queued save.
    const Case cases[] = {
        {"save open, save and load asked twice each", false, 2, 2, {"write", "write", "read", "write"}},
        {"save open, a load asked", false, 0, 1, {"write", "read", "write"}},
        {"load open, a save asked", true, 1, 0, {"read", "write"}},
        {"load open, load then save asked", true, 1, 1, {"read", "write", "read", "write"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same file, whatever the one before wrote.
        fs.putFile(SectorMapCacheFileName, two);
        GatedFileSystem gate(&fs);
        map->setFileSystem(&gate);
        if (c.loadFirst)
            map->loadSectorMap();
        else
            map->saveSectorMap();
        ASSERT_EQ(gate.waiting(), 1u);
        // Loads are asked for before saves, so a save that runs first does so by rule and not by
        // order of asking.
        for (int i = 0; i < c.loads; ++i)
            map->loadSectorMap();
        for (int i = 0; i < c.saves; ++i)
            map->saveSectorMap();
        // Nothing beyond the open operation started.
        EXPECT_EQ(gate.waiting(), 1u);
        EXPECT_TRUE(gate.started().empty());
        // Everything runs to its end within this call, so the order can be checked right after it.
        gate.open();
        EXPECT_EQ(gate.started(), c.order);
        EXPECT_EQ(fs.openFiles(), 0);
        EXPECT_EQ(sectorAt(0, 0), 2);
        EXPECT_EQ(cacheFile(), two);
        // The gate ends with this pass of the loop, so the map must go back to the plain file
        // system before that.
        map->setFileSystem(&fs);
    }
}
