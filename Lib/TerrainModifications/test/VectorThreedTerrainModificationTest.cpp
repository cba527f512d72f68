// The vector terrain modification world object on the real terrain database: its factories and
// faces, the records it keeps until it starts, its samples fetched as a large record from a
// loopback peer and laid over the terrain (before or after it operates), leaving Operating, the
// sandbox's records and large record file, and two copies joined by the loopback host building the
// same terrain.
#include "TerrainModifications/VectorThreedTerrainModification.h"

#include "ContentVp/ContentVp1.h"
#include "DallocClient/PoxDallocMan1.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dob/DobPosition.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Swob/SwobLargeDaspFile.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainDb/BwTerrainDb.h"

#include "LargeDaspPeer.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 4242;
const TerrainBlockAddr kBlock{100, 200, 12, 1};
// Holds kDoid in decimal, and the peer both serves the file and counts its fetches under this
// exact path, so the two constants have to change together.
const std::string kPath = "/usr/4242/public/largedasp32768-3";

// Large record times travel as the raw bits of a double, so the tests build and compare them as
// u64.
u64 Bits(double t)
{
    u64 b = 0;
    std::memcpy(&b, &t, 8);
    return b;
}

// A sample (i, j) of the block at level 12: 2^14 face units apart.
TerrainCoord At(int i, int j)
{
    // Level 12 has 16 samples per block, so sample i of block x lies at (x * 16 + i) << 14. For
    // block 100, sample 1 that is 1601 << 14 = 26,230,784.
    return TerrainCoord{kBlock.face, (kBlock.x * 16 + i) << 14, (kBlock.y * 16 + j) << 14};
}

// Samples 0..255: even ones defined (height 10,000,000 + i, attribute 7), odd ones: height only
// at i % 4 == 1 (attribute undefined), nothing at i % 4 == 3.
std::vector<u8> SampleBytes()
{
    auto d = std::make_unique<VtmData>();
    d->numSamples = 256;
    for (u32 i = 0; i < 256; ++i) {
        VtmSample& s = d->samples[i];
        s.edited = 1;
        s.height = i % 4 == 3 ? 0xFFFFFFFFu : 10000000u + i;
        s.type = i % 2 == 0 ? 7 : 0xFFFF;
    }
    // Larger than needed: 256 samples marshal to 1570 bytes, the size the sandbox test checks. The
    // resize then cuts the buffer to the length written.
    std::vector<u8> out(1600);
    out.resize(VtmDataMarshal(*d, out.data(), u32(out.size())));
    return out;
}

std::vector<u8> Marshal(const VtmDasp& r)
{
    std::vector<u8> out(256);
    out.resize(VtmDaspMarshal(r, out.data(), u32(out.size())));
    return out;
}

// The records the host gives a new copy: global, local and the header of the block.
std::vector<std::vector<u8>> StateRecords()
{
    DobRefFrame frame;
    // The distance equals the radius given to NewTerrainDb, which puts the object on the terrain's
    // sea level sphere.
    frame.setFromPos(Triple(0, 6000000.0, 0));
    VtmDasp g{};
    g.code = 1;
    g.global.globalPos = frame.getDobGlobalPos();
    VtmDasp l{};
    l.code = 2;
    VtmDasp h{};
    h.code = 32;
    // Both deltas are 0, meaning one column and one row, so the rectangle is kBlock alone. The
    // step number 99 comes back later as the stacking key.
    h.vtmHeader = VtmHeader{kBlock.face, kBlock.level, u64(kBlock.x), u64(kBlock.y), 0, 0, 99};
    return {Marshal(g), Marshal(l), Marshal(h)};
}

std::vector<u8> TimeRecord(double t)
{
    VtmDasp r{};
    r.code = 128;
    // Code 3 is VtmLargeDaspCode, the record that carries the samples; the time tells the object's
    // manager which version of the file to expect.
    r.largeDaspManDasp.code = 3;
    r.largeDaspManDasp.largeDaspTime = Bits(t);
    return Marshal(r);
}

// The host's entry of one copy: what it sends goes to the loopback host.
class Entry final : public StubDiraAdmin, public PiDobDaspSink
{
public:
    // Receives what the object sends out. The buffer belongs to this method once called, so it is
    // freed even when no host is set and the bytes go nowhere.
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        std::vector<u8> b(buffer->length());
        buffer->copyData(0, b.data(), u32(b.size()));
        if (host != nullptr)
            host->send(TwoCopyRecordKind::Dasp, 0, b);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }
    TwoCopyHost* host = nullptr;
};

// One copy: its own terrain database and environment; the object made by the factory.
struct Copy
{
    // Type 1 makes the source of truth and type 2 a clone, as the two-copy test uses them. The
    // peer's client factory, the queue and the clock are shared between copies, while the database
    // and environment are this copy's own.
    Copy(PoxAvManClientFactory* clients, PiEventQueue* queue, PiTimeClock* clock, u32 type)
        : env(NewHashingEnvironment()), db(NewTerrainDb(6000000.0))
    {
        db->setRunMode(RunModeOperating);
        PixEnvironment* e = env->environment();
        e->setVariable(TerrainDbEnvName, db->terrainDb());
        e->setVariable(EventQueueEnvName, queue);
        SetAvManClientFactory(e, clients);
        SetClusterTimeClock(e, clock);
        // The admin and the environment variables are all in place before setEnvironment hands the
        // environment to the object, so nothing it looks up there is absent.
        hostMan.admins[kDoid] = &entry;
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hostMan));
        PiDiraFactory* f = GetOrMakeDiraFactory(GetStringId(VectorThreedTerrainModificationTypeName));
        object = static_cast<VectorThreedTerrainModification*>(f->createDira());
        object->setEnvironment(e);
        object->setDoid(kDoid);
        object->setDiraType(type);
    }
    ~Copy()
    {
        // The object goes first because it holds the environment and may still have samples
        // registered with the database; the database is stopped before it is freed.
        delete object;
        db->setRunMode(RunModeReboot);
        db->deleteMe();
        env->deleteMe();
    }
    void take(const std::vector<u8>& bytes)
    {
        // The new buffer is handed to the sink and not freed here, so the sink has to dispose of
        // it.
        PoTbuf* t = NewTbuf();
        std::memcpy(t->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
        ASSERT_TRUE(object->daspSink()->takeDasp(t, 0, t->length()));
    }
    // The height at a sample of the block, read through the block itself (made when missing).
    TerrainHeight height(int i, int j)
    {
        TerrainBlockView view;
        // Finding the block first makes sure it is built at level 12, so that heightAt has this
        // block's samples to read and not only those of a coarser one.
        EXPECT_TRUE(db->findBlock(kBlock, &view));
        return db->terrainDb()->heightAt(At(i, j));
    }

    PoxHashingEnvironment* env;
    PoxTerrainDb* db;
    StubDiraMan hostMan;
    Entry entry;
    VectorThreedTerrainModification* object = nullptr;
};

class VectorThreedTerrainModificationTest : public HttpStackFixture
{
protected:
    void TearDown() override
    {
        // Copies use the peer's client factory and the peer runs on the fixture's stack, so they
        // are torn down in that order before the base class closes the stack.
        copies.clear();
        peer.reset();
        HttpStackFixture::TearDown();
    }
    void StartPeer(const std::string& fileText)
    {
        peer = std::make_unique<LargeDaspPeer>();
        // The callback keeps the stack moving while start waits for the peer, since both run on
        // this thread.
        ASSERT_TRUE(peer->start(stack, vq.queue(), {kPath + "=" + fileText}, {kDoid}, [this] { stack->poll(0.005); }));
    }
    Copy& NewCopy(u32 type)
    {
        // Has to follow StartPeer, because peer is dereferenced here. Each Copy sits on the heap,
        // so references returned earlier, and the addresses of its members given to the
        // environment, stay valid when the vector grows.
        copies.push_back(std::make_unique<Copy>(peer->clients, vq.queue(), &vq.clock, type));
        return *copies.back();
    }

    std::unique_ptr<LargeDaspPeer> peer;
    std::vector<std::unique_ptr<Copy>> copies;
};

TEST(VectorThreedTerrainModificationFactory, BothKindsAreRegisteredWithTheirFaces)
{
    for (bool sandbox : {false, true}) {
        const StringId type = GetStringId(sandbox ? u"SandboxVectorThreedTerrainModification"
                                                  : u"VectorThreedTerrainModification");
        PiDiraFactory* f = GetOrMakeDiraFactory(type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->typeName(), type);
        EXPECT_EQ(f->diraHeapSize(), 131072u);
        EXPECT_EQ(f->diraLowWaterFids(), 100u);
        auto* d = static_cast<VectorThreedTerrainModification*>(f->createDira());
        EXPECT_EQ(d->isSandbox(), sandbox);
        // 1 is RunModeReboot, the mode an object has from construction until setRunMode is called.
        EXPECT_EQ(d->runMode(), 1);
        EXPECT_EQ(d->deveSink(), nullptr);
        EXPECT_EQ(d->danimSink(), nullptr);
        EXPECT_FALSE(d->readyToGoOperating());
        EXPECT_EQ(std::u16string(d->name().text()), u"VectorThreedTerrainModification");
        EXPECT_EQ(d->getInterface(InterfaceStringId<PiDira>(), 0), static_cast<PiDira*>(d));
        EXPECT_EQ(d->getInterface(InterfaceStringId<PiDira>(), 1), nullptr);
        // An index of -1 is accepted like 0, while the check above shows that 1 finds nothing.
        EXPECT_EQ(d->getInterface(InterfaceStringId<PiWobPresence>(), -1), static_cast<PiWobPresence*>(d));
        EXPECT_EQ(d->getInterface(InterfaceStringId<PoxSandboxVectorThreedTerrainModification>(), 0),
                  static_cast<PoxSandboxVectorThreedTerrainModification*>(d));
        // No samples before the object starts.
        EXPECT_EQ(d->getInterface(InterfaceStringId<PixThreedTerrainModification>(), 0), nullptr);
        EXPECT_EQ(d->getInterface(GetStringId(u"Nothing"), 0), nullptr);
        auto* e = static_cast<PixEditableObject*>(d->getInterface(InterfaceStringId<PixEditableObject>(), 0));
        ASSERT_NE(e, nullptr);
        WChar kind[EditableObjectKindTextSize];
        EXPECT_EQ(std::u16string(e->kindText(kind)), u"VectorThreedTerrainModification");
        EXPECT_EQ(e->numEdprops(), 0u);
        EXPECT_EQ(e->numChildren(), 1u);
        ASSERT_NE(e->child(0), nullptr);
        EXPECT_EQ(std::u16string(e->child(0)->name()), u"SwobLargeDaspMan");
        EXPECT_EQ(std::u16string(e->childEditableName(0)), u"largeDaspMan");
        EXPECT_EQ(e->child(1), nullptr);
        EXPECT_EQ(e->childEditableName(1), nullptr);
        EXPECT_EQ(std::u16string(e->category(0)), u"Uncategorized");
        // The factory gives ownership to the caller; no environment was set, so there is nothing
        // else to shut down.
        delete d;
    }
}

// Samples fetched while operating: registered at once; heights and attributes where defined,
// the terrain's own elsewhere; leaving Operating unregisters; operating again without new records
// stays unregistered.
TEST_F(VectorThreedTerrainModificationTest, SamplesArriveWhileOperatingAndLeaveWithIt)
{
    StartPeer("5.0:" + LargeDaspHex(SampleBytes()));
    Copy& c = NewCopy(2);
    // Read before any samples are laid, as the reference both for undefined samples and for the
    // terrain after the object leaves Operating.
    const TerrainHeight plain[4] = {c.height(0, 0), c.height(1, 0), c.height(2, 0), c.height(3, 0)};
    for (const std::vector<u8>& r : StateRecords()) {
        // Checked before each record is taken, so it sees the object with none, one and two of its
        // three records. Only the full set makes it ready.
        EXPECT_FALSE(c.object->readyToGoOperating());
        c.take(r);
    }
    EXPECT_TRUE(c.object->readyToGoOperating());
    c.object->setRunMode(RunModeOperating);
    EXPECT_EQ(c.object->runMode(), RunModeOperating);
    ASSERT_NE(c.object->samples(), nullptr);
    // The header alone gives an array of undefined samples. Registration waits for the large
    // record, so the terrain is not touched yet.
    EXPECT_FALSE(c.object->registered());
    // Undefined until the samples come.
    EXPECT_EQ(c.object->samples()->height(0), 0xFFFFFFFFu);
    EXPECT_EQ(c.object->samples()->attribute(0), 0xFFFF);
    // This record starts the fetch: the manager learns that a file with time 5.0 exists and asks
    // the peer for it.
    c.take(TimeRecord(5.0));
    ASSERT_TRUE(pollUntil([&] { return c.object->registered(); }));
    EXPECT_EQ(peer->gets(kPath), 1u);
    EXPECT_EQ(c.object->samples()->height(0), 10000000u);
    EXPECT_EQ(c.height(0, 0), 10000000u);
    EXPECT_EQ(c.height(1, 0), 10000001u);
    EXPECT_EQ(c.height(2, 0), 10000002u);
    EXPECT_EQ(c.height(3, 0), plain[3]);  // undefined: the terrain's own
    EXPECT_EQ(c.object->samples()->attribute(1), 0xFFFF);
    EXPECT_EQ(c.object->samples()->attribute(2), 7);
    // The modification face answers once started; the stacking key is the header's step number.
    auto* mod = static_cast<PixThreedTerrainModification*>(
        c.object->getInterface(InterfaceStringId<PixThreedTerrainModification>(), 0));
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->stackingKey(), 99u);
    EXPECT_EQ(mod->identity(), kDoid);
    TerrainCoverage cover;
    mod->coverage(kBlock, &cover);
    // The 19 by 19 grid starts one sample before the block, so row 1, column 1 is sample (0, 0),
    // which is defined.
    EXPECT_TRUE(cover.test(1 * 19 + 1));
    // Column 4 is sample (3, 0). Its height is undefined, so the point is not covered even though
    // it lies inside the rectangle.
    EXPECT_FALSE(cover.test(1 * 19 + 4));
    // Position: sea level over the block's centre; radius 6,928,203 >> 17.
    Triple centre;
    // The block is 2^18 face units wide, so its centre is at (2x + 1) << 17. For x = 100 that is
    // 201 << 17 = 26,345,472, half a block past the edge at 26,214,400.
    c.db->terrainDb()->coordToPoint(TerrainCoord{1, ((2 * 100 + 1) << 13) << 4, ((2 * 200 + 1) << 13) << 4}, 0.0,
                                    &centre);
    Triple p;
    double radius = 0;
    EXPECT_EQ(c.object->presencePositionAt(0, &p, &radius), 0);
    EXPECT_NEAR(p.x(), centre.x(), 1e-6);
    EXPECT_NEAR(p.y(), centre.y(), 1e-6);
    EXPECT_NEAR(p.z(), centre.z(), 1e-6);
    // 6,928,203 >> 17 is 52, so the expected radius is 520. The shift is the level plus 5, which
    // agrees with the >> 5 the sandbox test expects at level 0.
    EXPECT_EQ(radius, 10.0 * double(6928203 >> 17));

    // Leaving Operating drops the samples and the kept records together, and the terrain's own
    // heights have to come back exactly.
    c.object->setRunMode(RunModeReboot);
    EXPECT_FALSE(c.object->registered());
    EXPECT_EQ(c.object->samples(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.height(i, 0), plain[i]) << i;

    // Capture starts only here, so the message found below can come only from the second start.
    TestLogCapture log;
    c.object->setRunMode(RunModeOperating);
    EXPECT_FALSE(c.object->registered());
    EXPECT_TRUE(log.contains(std::string("operating without its records")));
    EXPECT_EQ(c.height(0, 0), plain[0]);
}

// A large record that arrives before the object operates is applied when it starts.
TEST_F(VectorThreedTerrainModificationTest, SamplesReceivedBeforeOperatingAreAppliedAtStart)
{
    StartPeer("5.0:" + LargeDaspHex(SampleBytes()));
    Copy& c = NewCopy(2);
    const TerrainHeight plain = c.height(0, 0);
    for (const std::vector<u8>& r : StateRecords())
        c.take(r);
    // A manager of the test's fetches the file for the object while the object is not operating.
    PixSwobLargeDaspMan* m = NewSwobLargeDaspMan();
    // The manager delivers to its user, so the object gets receiveLargeDasp while its own manager
    // has fetched nothing.
    m->setSwobLargeDaspManUser(c.object);
    m->setDaspCodePrefix(128);
    m->subthob()->setEnvironment(c.env->environment());
    m->subthob()->setDoid(kDoid);
    m->subthob()->setRunMode(RunModeOperating);
    SwobLargeDaspManDasp t{3, Bits(5.0)};
    m->receiveDasp(t);
    // Stepping the manager is what drives the fetch, so step comes first in the condition and runs
    // on every poll.
    ASSERT_TRUE(pollUntil([&] { return m->subthob()->step() == 0 && peer->gets(kPath) == 1; }));
    // The record has been fetched but the object is not operating, so it may only be kept; the
    // terrain must still read as before.
    EXPECT_FALSE(c.object->registered());
    EXPECT_EQ(c.height(0, 0), plain);
    c.object->setRunMode(RunModeOperating);
    EXPECT_TRUE(c.object->registered());
    EXPECT_EQ(c.height(0, 0), 10000000u);
    // The manager belongs to this test and not to the object, so it is released here, while its
    // environment is still alive.
    m->subthob()->releaseSubthob();
}

// Samples that do not decode register nothing; a header outside its face is refused.
TEST_F(VectorThreedTerrainModificationTest, BadSamplesAndHeadersRegisterNothing)
{
    TestLogCapture log;
    // Two bytes of 0xFF: the file itself is served and fetched normally, and only the decoding in
    // setSamples fails.
    StartPeer("5.0:ffff");
    Copy& c = NewCopy(2);
    for (const std::vector<u8>& r : StateRecords())
        c.take(r);
    c.object->setRunMode(RunModeOperating);
    c.take(TimeRecord(5.0));
    ASSERT_TRUE(pollUntil([&] { return peer->gets(kPath) == 1 && c.object->step() == 0; }));
    // The peer counts the request before the reply has necessarily been handled, so polling goes
    // on a little longer to let a wrong registration show itself.
    pollFor(0.1);
    EXPECT_FALSE(c.object->registered());
    EXPECT_TRUE(log.contains(std::string("samples of 2 bytes refused")));

    Copy& d = NewCopy(2);
    const std::vector<std::vector<u8>> records = StateRecords();
    d.take(records[0]);
    d.take(records[1]);
    VtmDasp h{};
    h.code = 32;
    // Level 12 has blocks 0 to 4095, so x = 4096 is the first one past the edge of the face.
    h.vtmHeader = VtmHeader{1, 12, u64(1) << 12, 0, 0, 0, 1};
    d.take(Marshal(h));
    // Readiness only asks whether the header arrived. Its values are checked at the start, which
    // is where the refusal shows and why samples() stays null.
    ASSERT_TRUE(d.object->readyToGoOperating());
    d.object->setRunMode(RunModeOperating);
    EXPECT_EQ(d.object->samples(), nullptr);
    EXPECT_TRUE(log.contains(std::string("header refused")));
}

// The source of truth learns the file's newer time when it loads it and sends it; the clone,
// told through the loopback host, fetches the same file: both build the same terrain.
TEST_F(VectorThreedTerrainModificationTest, TwoCopiesBuildTheSameTerrain)
{
    StartPeer("8.5:" + LargeDaspHex(SampleBytes()));
    TwoCopyHost host;
    Copy& sob = NewCopy(1);
    Copy& clone = NewCopy(2);
    // Only the source of truth is joined to the host. The clone's entry has no host, so whatever
    // it sends is dropped and nothing loops back.
    sob.entry.host = &host;
    host.setSob([&](s64) { sob.object->step(); });
    // Records the source of truth sends reach the clone through the same take path as records from
    // a real host.
    host.setClone([&](s64) { clone.object->step(); }, [&](const TwoCopyRecord& r) { clone.take(r.bytes); });
    for (const std::vector<u8>& r : StateRecords()) {
        sob.take(r);
        clone.take(r);
    }
    sob.object->setRunMode(RunModeOperating);
    clone.object->setRunMode(RunModeOperating);
    // The clone is given no time record of its own. It can learn of the file only from the 8.5
    // that the source of truth sends after loading it.
    sob.take(TimeRecord(1.0));  // the checkpoint's time is older than the file
    ASSERT_TRUE(pollUntil([&] {
        // One host step runs both objects and passes on what was sent, so the condition itself
        // drives the whole exchange.
        host.step();
        return sob.object->registered() && clone.object->registered();
    }));
    // One fetch for each copy: the samples come from the file and are not passed from copy to
    // copy.
    EXPECT_EQ(peer->gets(kPath), 2u);
    // Rows 0, 5, 10 and 15 with all 16 columns, 64 samples in total, both defined and undefined.
    for (int j = 0; j < 16; j += 5)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(sob.height(i, j), clone.height(i, j)) << i << "," << j;
    // Two untouched terrains would also match, so this proves that the samples were really laid.
    // Sample 4 has 4 % 4 == 0 and is therefore defined.
    EXPECT_EQ(clone.height(4, 0), 10000004u);
}

// The sandbox: the state records' texts and the large record file of the first block.
TEST(SandboxVectorThreedTerrainModification, RecordsAndLargeRecordFile)
{
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PoxTerrainDb* db = NewTerrainDb(6000000.0);
    db->setRunMode(RunModeOperating);
    env->environment()->setVariable(TerrainDbEnvName, db->terrainDb());
    auto* s = static_cast<VectorThreedTerrainModification*>(
        GetOrMakeDiraFactory(GetStringId(u"SandboxVectorThreedTerrainModification"))->createDira());
    s->setEnvironment(env->environment());
    u32 mask[8] = {};
    mask[0] = 0x5;  // samples 0 and 2
    // Sample i is bit i % 32 of word i / 32, so 255 = 7 * 32 + 31 is the top bit of the last word.
    mask[7] = 0x80000000u;  // sample 255
    // configure keeps pointers to the mask and to these arrays, so they have to live until the
    // last call that reads them.
    std::vector<TerrainHeight> heights(256, 123);
    std::vector<TerrainAttrId> attributes(256, 9);
    heights[2] = 456;
    const TerrainBlockAddr level0{0, 0, 0, 2};
    // The step number is given low half first; the header record below has to join the halves into
    // 0x0123456789ABCDEF.
    s->configure(level0, 1, 1, mask, heights.data(), attributes.data(), 0x89ABCDEFu, 0x01234567u);
    // At level 0 the shift is 5, which gives 216,506.
    EXPECT_EQ(s->radius(), double(6928203 >> 5));

    // Starts null and is filled by the call; the chain is then the test's to free, which it does
    // once the texts are copied out.
    PoTbufChain* chain = nullptr;
    s->writeStateRecords(&chain);
    ASSERT_NE(chain, nullptr);
    std::vector<std::string> texts;
    for (PoTbuf* t = chain->head(); t != nullptr; t = t->next()) {
        std::string text(t->length(), '\0');
        t->copyData(0, text.data(), t->length());
        texts.push_back(text);
    }
    chain->deleteMe(TBUF_HERE);
    ASSERT_EQ(texts.size(), 3u);
    VtmDasp g{}, l{}, h{};
    // The parser returns the number of characters it used, so 0 means the text did not parse.
    ASSERT_GT(VtmDaspPrettyParse(texts[0].data(), u32(texts[0].size()), &g), 0u) << texts[0];
    ASSERT_GT(VtmDaspPrettyParse(texts[1].data(), u32(texts[1].size()), &l), 0u) << texts[1];
    ASSERT_GT(VtmDaspPrettyParse(texts[2].data(), u32(texts[2].size()), &h), 0u) << texts[2];
    EXPECT_EQ(g.code, 1u);
    EXPECT_EQ(g.global.globalParity, 0u);
    // The record holds the position as a distance and angles, so only its r is compared with the
    // length of the vector, to within one unit.
    EXPECT_NEAR(g.global.globalPos.r, s->position().length(), 1.0);
    EXPECT_EQ(l.code, 2u);
    EXPECT_EQ(l.local.posMode, 0u);
    EXPECT_EQ(l.local.outAndAbout.localPos.localX, 0.0);
    EXPECT_EQ(h.code, 32u);
    EXPECT_EQ(h.vtmHeader.cubeFace, 2u);
    EXPECT_EQ(h.vtmHeader.detailLevel, 0u);
    EXPECT_EQ(h.vtmHeader.x0, 0u);
    EXPECT_EQ(h.vtmHeader.y0, 0u);
    EXPECT_EQ(h.vtmHeader.xdeltaMinusOne, 0u);
    EXPECT_EQ(h.vtmHeader.ydeltaMinusOne, 0u);
    EXPECT_EQ(h.vtmHeader.stepNumber, 0x0123456789ABCDEFull);

    // The object-creation request: the edprop and the file.
    struct Request final : PixDallocManRequest, PixDallocEdpropSink
    {
        void setClide(const StringId&) override {}
        void setPosition(const DallocPosition*) override {}
        void setOwnerDoid(u64) override {}
        void setSuggestedDobHome(u64) override {}
        void setUser(PixDallocManRequestUser*) override {}
        // Takes over the chain: the bytes are copied out for the checks and the chain is freed
        // here. The name is the key, so a second file of the same name would replace the first.
        void addFile(const WChar* name, PoTbufChain* chain) override
        {
            std::vector<u8> b(TbufChainLength(chain));
            chain->copyChainData(0, b.data(), u32(b.size()));
            chain->deleteMe(TBUF_HERE);
            files[name] = b;
        }
        PixDallocEdpropSink* edpropSink() override { return this; }
        void setBodyXml(const PoXmlElement*) override {}
        void setXml(const PoXmlElement*) override {}
        void setHttpRequestXml(const PoXmlElement*) override {}
        PixRequest* request() override { return nullptr; }
        void writeEdprop(const WChar* path, const EdpropValue& value, u64) override { edprops[path] = value; }
        std::map<std::u16string, std::vector<u8>> files;
        std::map<std::u16string, EdpropValue> edprops;
    } request;
    s->addLargeDaspFile(&request);
    // The edprop path goes through the editable child named largeDaspMan, and its value is
    // VtmLargeDaspCode, the record the new object has to read from the file.
    ASSERT_EQ(request.edprops.count(u"largeDaspMan/largeDaspCodeToReread"), 1u);
    EXPECT_EQ(request.edprops[u"largeDaspMan/largeDaspCodeToReread"].type, EdpropTypeIntegerRange);
    EXPECT_EQ(request.edprops[u"largeDaspMan/largeDaspCodeToReread"].integerRange, 3);
    ASSERT_EQ(request.files.count(u"private/largedasp16"), 1u);
    const std::vector<u8>& file = request.files[u"private/largedasp16"];
    // 24 bytes come before the marshalled samples, which is why the decoding below starts at
    // offset 24.
    ASSERT_EQ(file.size(), 24u + 1570u);
    u64 time = 0;
    // Checks the file as a whole and returns the time stored in it, again as the bits of a double.
    EXPECT_TRUE(SwobLargeDaspFileVerifies(file.data(), file.size(), &time));
    EXPECT_EQ(time, Bits(1.0));
    auto data = std::make_unique<VtmData>();
    unsigned used = 0;
    ASSERT_EQ(VtmDataDemarshal(file.data() + 24, u32(file.size() - 24), data.get(), &used), Ok);
    EXPECT_EQ(data->numSamples, 256u);
    struct Want
    {
        int i;
        u32 edited;
        u32 height;
        u32 type;
    };
    // The arrays hold 123 and 9 at samples 1 and 254 too, but their mask bits are clear, so they
    // have to come out undefined. Sample 254 shares a mask word with 255, which catches a bit that
    // is off by one.
    for (const Want& w : {Want{0, 1, 123, 9}, Want{1, 0, 0xFFFFFFFFu, 0xFFFF}, Want{2, 1, 456, 9},
                          Want{254, 0, 0xFFFFFFFFu, 0xFFFF}, Want{255, 1, 123, 9}}) {
        EXPECT_EQ(data->samples[w.i].edited, w.edited) << w.i;
        EXPECT_EQ(data->samples[w.i].height, w.height) << w.i;
        EXPECT_EQ(data->samples[w.i].type, w.type) << w.i;
    }
    // Stops and frees the object, so s is not used or deleted afterwards. This comes before the
    // database and environment it was given are torn down.
    s->release();
    db->setRunMode(RunModeReboot);
    db->deleteMe();
    env->deleteMe();
}

}  // namespace
