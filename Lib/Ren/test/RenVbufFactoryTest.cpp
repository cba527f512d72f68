// The vertex buffer factory on the system-memory policy: footprints, alignment, the index sentinel
// and ranges, deferred destruction and its order, transient buffers, domains that die, copies into
// bundles, and the limits a caller can overrun.
#include "Fid/StdFidImpl.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "StubRenderCore.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Position (12 bytes) and colour (4 bytes).
constexpr u32 Format16 = RenVertexPosition | RenVertexColor;

// Notes each call and then forwards it to the system-memory policy, so the memory is really
// released while the tests read the order of the calls from the list.
class RecordingPolicy final : public VbufAllocationPolicySysMem
{
public:
    void freeVbuf(VbufAllocationRecord* record) override
    {
        // A record that no test has entered in owners is logged with -1, so filling the map is
        // optional.
        auto it = owners.find(record);
        // The count is read before the base class frees the record, and through the Vbuf itself,
        // which therefore has to be alive still when its record is freed.
        calls.push_back("freeVbuf uses=" + std::to_string(it == owners.end() ? -1 : it->second->useCount()));
        VbufAllocationPolicySysMem::freeVbuf(record);
    }
    void freeIbuf(Ibuf* ibuf) override
    {
        calls.push_back("freeIbuf");
        VbufAllocationPolicySysMem::freeIbuf(ibuf);
    }
    void endTransientFrame(VbufAllocationRecord* record) override
    {
        calls.push_back("endTransientFrame");
        VbufAllocationPolicySysMem::endTransientFrame(record);
    }
    std::vector<std::string> calls;
    // Filled by the test that wants use counts in the log. The pointers are borrowed.
    std::map<VbufAllocationRecord*, Vbuf*> owners;
};

// Every test is also a leak check: the numbers of pooled vertex and index buffers in use must be
// the same at its end as at its start.
class RenVbufFactoryTest : public ::testing::Test
{
protected:
    RenVbufFactoryTest()
    {
        FidEnableFidsInThread();
        // Buffers still queued for destruction would count as in use now and vanish later, which
        // would spoil the baseline taken next.
        RenFlushReleasedBuffers();
        vbufsInUse_ = RenBufferLists::get().vbufPool.inUse();
        ibufsInUse_ = RenBufferLists::get().ibufPool.inUse();
    }
    ~RenVbufFactoryTest() override
    {
        // release() only queues a buffer, so the queue has to be emptied before the pools are
        // compared. The body of the destructor runs before the members are destroyed, so this
        // flush can still call the recording policy.
        RenFlushReleasedBuffers();
        EXPECT_EQ(RenBufferLists::get().vbufPool.inUse(), vbufsInUse_);
        EXPECT_EQ(RenBufferLists::get().ibufPool.inUse(), ibufsInUse_);
        delete owner;
        // The lookup installed by useRecordingPolicy() returns the core that stubCore_ is about to
        // delete, so it must not outlast the fixture.
        RenSetRenderCoreLookup(nullptr);
    }
    // A factory whose render core offers the recording policy.
    void useRecordingPolicy()
    {
        // A static local can be used in the lambda below without a capture. The lambda reads it
        // when it is called, so after a later test has set it again the lookup returns that test's
        // core.
        static StubRenderCore* core = nullptr;
        core = new StubRenderCore(&recording);
        stubCore_.reset(core);
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return core; });
        // The pointer leads to no object. The lookup above ignores its argument, so this holds
        // only as long as the pointer is passed along and not dereferenced.
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
    }

    // Deleted in the destructor; factory is obtained from it and must not be used after that.
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    PixRenVbufFactory* factory = owner->asFactory();
    // Declared before stubCore_, so it is destroyed after the core that was given its address.
    RecordingPolicy recording;
    std::unique_ptr<StubRenderCore> stubCore_;
    size_t vbufsInUse_ = 0;
    size_t ibufsInUse_ = 0;
};

TEST_F(RenVbufFactoryTest, WithoutRenderSystemUsesSystemMemoryOnce)
{
    TestLogCapture log(u"Graphics");
    // The policy is not picked when the factory is made but when the first buffer is asked for.
    EXPECT_EQ(RenVbufFactoryPolicy(owner), nullptr);
    PixRenUpdatableVbuf* a = factory->newVbuf(4, Format16, __FILE__, __LINE__);
    PixRenUpdatableVbuf* b = factory->newVbuf(4, Format16, __FILE__, __LINE__);
    EXPECT_NE(dynamic_cast<VbufAllocationPolicySysMem*>(RenVbufFactoryPolicy(owner)), nullptr);
    EXPECT_TRUE(log.has(u"RenVbufFactory: Creating default vbuf allocation policy\n", 3));
    // Two buffers were made and one line was logged, so the second buffer reused the policy of the
    // first.
    EXPECT_EQ(log.lines.size(), 1u);
    a->release();
    b->release();
}

TEST_F(RenVbufFactoryTest, TakesTheRenderCoresPolicy)
{
    TestLogCapture log(u"Graphics");
    useRecordingPolicy();
    // An index buffer is enough to make the factory fetch its policy. The lookup and the render
    // system have to be in place before this first request.
    factory->newIbuf(3, __FILE__, __LINE__)->release();
    EXPECT_EQ(RenVbufFactoryPolicy(owner), &recording);
    EXPECT_TRUE(log.has(u"RenVbufFactory: Getting vbuf allocation policy from renderCore_\n", 3));
    EXPECT_FALSE(log.has(u"RenVbufFactory: Creating default vbuf allocation policy\n"));
}

TEST_F(RenVbufFactoryTest, Footprints)
{
    ASSERT_EQ(RenVertexSize(Format16), 16);
    // Room is reserved for one vertex more than asked: 11 x 16 = 176 bytes. The updatable and
    // rewritable kinds add 2048 to that, which makes 2224.
    EXPECT_EQ(factory->vbufFootprint(10, Format16, VbufKindTransient), 11 * 16);
    EXPECT_EQ(factory->vbufFootprint(10, Format16, VbufKindUpdatable), 11 * 16 + 2048);
    EXPECT_EQ(factory->vbufFootprint(10, Format16, VbufKindRewritable), 11 * 16 + 2048);
    // One more index than asked, at 2 bytes each: 101 x 2 = 202. The extra slot holds the
    // sentinel, so even an empty buffer needs 2 bytes.
    EXPECT_EQ(factory->ibufFootprint(100), 202);
    EXPECT_EQ(factory->ibufFootprint(0), 2);
}

struct Refiller final : PixRenBufRefiller
{
    void refill(u32 cookie) override
    {
        // The cookie is noted before the fault is raised, so a failing call is counted as well.
        // Calls after the fourth are not noted, which keeps the writes inside the array.
        if (cookieCount < 4) cookies[cookieCount++] = cookie;
        if (fault) throw std::runtime_error("refill failed");
        std::memset(target, 0x5A, bytes);
    }
    // No heap: the refiller lives in a domain that the test ends.
    u32 cookies[4] = {};
    int cookieCount = 0;
    bool fault = false;
    // Where a refill that does not fault writes, and how much. The test sets both once the
    // buffer's memory is known.
    void* target = nullptr;
    size_t bytes = 0;
};

TEST_F(RenVbufFactoryTest, NewBuffersAreAlignedAndEmpty)
{
    Refiller refiller;
    PixRenUpdatableVbuf* updatable = factory->newVbuf(100, Format16, __FILE__, __LINE__);
    PixRenRewritableVbuf* rewritable = factory->newRewritableVbuf(&refiller, 77, 50, Format16, __FILE__, __LINE__);
    Vbuf* u = Vbuf::from(updatable->asVbuf());
    Vbuf* r = Vbuf::from(rewritable->asVbuf());
    EXPECT_EQ(updatable->capacity(), 100);
    EXPECT_EQ(updatable->numVertices(), 0);
    EXPECT_EQ(updatable->format(), Format16);
    EXPECT_EQ(u->vertexSize(), 16);
    // A buffer made without a refiller carries the cookie with all bits set.
    EXPECT_EQ(u->cookie(), 0xFFFFFFFFu);
    EXPECT_EQ(r->cookie(), 77u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(updatable->data()) % 64, 0u);
    // beginRewrite() leaves the buffer locked until endRewrite(), so the lock is checked between
    // the two.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rewritable->beginRewrite()) % 64, 0u);
    EXPECT_TRUE(r->locked());
    rewritable->endRewrite();
    EXPECT_FALSE(r->locked());
    // The whole capacity is writable.
    std::memset(updatable->beginUpdate(), 0xAB, 100 * 16);
    // Writing vertices does not change the count; the caller sets it.
    updatable->setNumVertices(100);
    updatable->endUpdate();
    EXPECT_EQ(updatable->numVertices(), 100);
    updatable->release();
    rewritable->release();
}

TEST_F(RenVbufFactoryTest, CountsAboveCapacityAreClampedAndLogged)
{
    TestLogCapture log(u"Graphics");
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(8, Format16, __FILE__, __LINE__);
    // One more than the capacity is enough to trigger the clamp. The count becomes 8 and the call
    // is logged, not rejected.
    vbuf->setNumVertices(9);
    EXPECT_EQ(vbuf->numVertices(), 8);
    EXPECT_TRUE(log.has(u"Vbuf::setNumVertices(9) is above the capacity 8; clamped\n", 2));
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
    ibuf->setNumIndexes(7);
    EXPECT_EQ(ibuf->numIndexes(), 6);
    EXPECT_TRUE(log.has(u"Ibuf::setNumIndexes(7) is above maxIndexes_ 6; clamped\n", 2));
    // More than 16 bits of vertices.
    PixRenUpdatableVbuf* big = factory->newVbuf(70000, RenVertexPosition, __FILE__, __LINE__);
    // The limit is applied when the buffer is made, and the caller learns of it only from
    // capacity(): here there is room for 4465 vertices fewer than asked.
    EXPECT_EQ(big->capacity(), 65535);
    EXPECT_TRUE(log.has(u"RenVbufFactory: 70000 vertices asked, clamped to 65535\n", 2));
    vbuf->release();
    ibuf->release();
    big->release();
}

// Each buffer has one slot after its last usable index, filled with a known value. The begin and
// end calls of both the update and the rewrite path compare that slot and log their own message
// when it has changed.
TEST_F(RenVbufFactoryTest, IndexSentinelAndItsMessages)
{
    struct Case
    {
        bool rewrite;
        const char16_t* begin;
        const char16_t* end;
    };
    const Case cases[] = {
        {false, u"Ibuf::beginUpdate() problem found (maxIndexes_ = 4)\n", u"Ibuf::endUpdate() problem found (maxIndexes_ = 4)\n"},
        {true, u"Ibuf::beginRewrite() problem found (maxIndexes_ = 4)\n", u"Ibuf::endRewrite() problem found (maxIndexes_ = 4)\n"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Graphics");
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(4, __FILE__, __LINE__);
        EXPECT_EQ(ibuf->indexes()[4], 0x6283);
        Ibuf* raw = Ibuf::from(ibuf->asIbuf());
        // Both paths are called on the raw Ibuf, so one loop body serves the update and the
        // rewrite case.
        auto begin = [&] { return c.rewrite ? raw->beginRewrite() : raw->beginUpdate(); };
        auto end = [&] { c.rewrite ? raw->endRewrite() : raw->endUpdate(); };
        // An untouched pair comes first, to show that neither call complains about an intact
        // sentinel.
        RenVertexIndex* indexes = begin();
        end();
        EXPECT_FALSE(log.has(c.begin));
        EXPECT_FALSE(log.has(c.end));
        indexes = begin();
        indexes[4] = 1;  // one past the last usable index
        end();
        // The damage was done after begin, so only the end call can have seen it.
        EXPECT_FALSE(log.has(c.begin));
        EXPECT_TRUE(log.has(c.end, 2));
        // The end call reports the damage but does not repair the slot, so the next begin finds it
        // too.
        begin();
        EXPECT_TRUE(log.has(c.begin, 2));
        end();
        ibuf->release();
    }
}

TEST_F(RenVbufFactoryTest, IndexRanges)
{
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(8, __FILE__, __LINE__);
    Ibuf* raw = Ibuf::from(ibuf->asIbuf());
    EXPECT_EQ(raw->lowestIndex_, 0);
    // Before the first update the buffer claims the widest range, 0 to 32767.
    EXPECT_EQ(raw->highestIndex_, 32767);
    EXPECT_EQ(raw->primitiveType_, RenPrimitiveNone);
    ibuf->beginUpdate();
    EXPECT_EQ(raw->dirty_, 1);
    // With no index in use there is nothing to scan, and the range becomes 0 to 0.
    ibuf->endUpdate();
    EXPECT_EQ(raw->lowestIndex_, 0);
    EXPECT_EQ(raw->highestIndex_, 0);
    RenVertexIndex* indexes = ibuf->beginUpdate();
    const RenVertexIndex values[] = {5, 2, 9, 4, 7};
    std::memcpy(indexes, values, sizeof values);
    ibuf->setNumIndexes(3);  // 7 is not in use
    ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    // The range is worked out here from the indexes in use, so the count must be set before this
    // call. With a count of 3 the values 5, 2 and 9 are scanned, which gives 2 to 9.
    ibuf->endUpdate();
    EXPECT_EQ(raw->lowestIndex_, 2);
    EXPECT_EQ(raw->highestIndex_, 9);
    EXPECT_EQ(ibuf->primitiveType(), RenPrimitiveTriangleList);
    ibuf->release();
}

TEST_F(RenVbufFactoryTest, DoubleReleaseQueuesOnceAndFlushDestroysInOrder)
{
    useRecordingPolicy();
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(4, Format16, __FILE__, __LINE__);
    // Lets the policy log how many bundles still hold the vertex buffer when it is freed.
    recording.owners[Vbuf::from(vbuf->asVbuf())->record()] = Vbuf::from(vbuf->asVbuf());
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(4, __FILE__, __LINE__);
    PixRenMutableBbuf* bbuf = factory->newBbuf();
    bbuf->addVbuf(vbuf->asVbuf());
    bbuf->addIbuf(ibuf->asIbuf());
    // Only the bundle counts as a user; the handle the test holds does not.
    EXPECT_EQ(Vbuf::from(vbuf->asVbuf())->useCount(), 1);

    // The buffers are released in an order that differs from the order of destruction checked
    // below, and two of them are released twice. Five calls leave three entries in the queue.
    ibuf->release();
    vbuf->release();
    vbuf->release();
    bbuf->release();
    bbuf->release();
    EXPECT_EQ(RenPendingReleaseCount(), 3);
    EXPECT_TRUE(recording.calls.empty());  // nothing goes before the flush
    RenFlushReleasedBuffers();
    // The index buffer was released first but is freed last, so the flush goes by kind and not by
    // the order of the releases. Had the vertex buffer gone before its bundle, the entry would
    // read uses=1.
    EXPECT_EQ(RenPendingReleaseCount(), 0);
    // The bundle went first: the vertex buffer was no longer held when it was freed.
    EXPECT_EQ(recording.calls, (std::vector<std::string>{"freeVbuf uses=0", "freeIbuf"}));
}

TEST_F(RenVbufFactoryTest, BundleCopyOwnsAndReleasesItsBuffers)
{
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(3, Format16, __FILE__, __LINE__);
    // The pointer is kept and read again after endUpdate() for the comparison with the copy.
    u8* data = static_cast<u8*>(vbuf->beginUpdate());
    // Three vertices of 16 bytes, each byte different, so a shifted or shortened copy shows.
    for (int i = 0; i < 48; ++i) data[i] = static_cast<u8>(i);
    vbuf->setNumVertices(3);
    vbuf->endUpdate();
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
    const RenVertexIndex values[] = {0, 1, 2, 2, 1, 0};
    std::memcpy(ibuf->beginUpdate(), values, sizeof values);
    ibuf->setNumIndexes(6);
    ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    ibuf->endUpdate();

    // Taken after the source buffers are made and before the copy, so a return to these numbers
    // means that exactly the copies are gone.
    const size_t vbufsBefore = RenBufferLists::get().vbufPool.inUse();
    const size_t ibufsBefore = RenBufferLists::get().ibufPool.inUse();
    PixRenBbuf* copy = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
    Bbuf* bundle = Bbuf::from(copy);
    // Marks a bundle that owns its buffers. Buffers put into a bundle with addVbuf() or addIbuf()
    // are released by whoever made them.
    EXPECT_TRUE(bundle->madeByCopy());
    ASSERT_EQ(bundle->vbufCount(), 1);
    ASSERT_EQ(bundle->ibufCount(), 1);
    Vbuf* copiedV = bundle->vbuf(0);
    Ibuf* copiedI = bundle->ibuf(0);
    EXPECT_NE(copiedV, Vbuf::from(vbuf->asVbuf()));
    EXPECT_EQ(copiedV->capacity(), 3);
    EXPECT_EQ(copiedV->numVertices(), 3);
    EXPECT_EQ(std::memcmp(copiedV->data(), data, 48), 0);
    EXPECT_EQ(copiedI->maxIndexes_, 6u);
    EXPECT_EQ(copiedI->numIndexes(), 6);
    EXPECT_EQ(copiedI->primitiveType(), RenPrimitiveTriangleList);
    EXPECT_EQ(std::memcmp(copiedI->indexes(), values, sizeof values), 0);
    // The index range is valid in the copy as well: the highest of the six values is 2.
    EXPECT_EQ(copiedI->highestIndex_, 2);
    EXPECT_EQ(bundle->combinedFormat(), Format16);
    EXPECT_EQ(copy->findVbuf(RenVertexColor), copiedV);
    EXPECT_EQ(copy->findVbuf(RenVertexNormal), nullptr);

    // The bundle's copies go with it, destroyed at once inside the flush.
    copy->release();
    // Only the bundle is queued; the two copies have no entry of their own.
    EXPECT_EQ(RenPendingReleaseCount(), 1);
    RenFlushReleasedBuffers();
    EXPECT_EQ(RenPendingReleaseCount(), 0);
    EXPECT_EQ(RenBufferLists::get().vbufPool.inUse(), vbufsBefore);
    EXPECT_EQ(RenBufferLists::get().ibufPool.inUse(), ibufsBefore);
    vbuf->release();
    ibuf->release();
}

TEST_F(RenVbufFactoryTest, BundleListsHoldTwoAndRefuseAThird)
{
    TestLogCapture log(u"Graphics");
    // This buffer and the next both contain positions, which matters for the lookup and the
    // removal below.
    PixRenUpdatableVbuf* a = factory->newVbuf(1, RenVertexPosition | RenVertexNormal, __FILE__, __LINE__);
    PixRenTransientVbuf* b = factory->newTransientVbuf(RenVertexPosition | RenVertexTexCoord0, __FILE__, __LINE__);
    PixRenUpdatableVbuf* c = factory->newVbuf(1, RenVertexColor, __FILE__, __LINE__);
    PixRenMutableBbuf* bbuf = factory->newBbuf();
    Bbuf* bundle = Bbuf::from(bbuf->asBbuf());
    bbuf->addVbuf(a->asVbuf());
    EXPECT_FALSE(bundle->hasTransient());
    bbuf->addVbuf(b->asVbuf());
    EXPECT_TRUE(bundle->hasTransient());
    EXPECT_EQ(bundle->combinedFormat(), RenVertexPosition | RenVertexNormal | RenVertexTexCoord0);
    bbuf->addVbuf(c->asVbuf());
    EXPECT_EQ(bundle->vbufCount(), 2);
    // A refused buffer gets no use count, so it must not be removed or waited for as if it were
    // held.
    EXPECT_EQ(Vbuf::from(c->asVbuf())->useCount(), 0);
    EXPECT_TRUE(log.has(u"Bbuf::addVbuf() refused: the bundle already holds 2 vertex buffers\n", 2));
    // Both held buffers have positions; the one added first is returned.
    EXPECT_EQ(bbuf->asBbuf()->findVbuf(RenVertexPosition), a->asVbuf());
    EXPECT_EQ(bbuf->asBbuf()->findVbuf(RenVertexTexCoord0), b->asVbuf());

    // Removing clears the buffer's bits, also those another held buffer shares.
    bbuf->removeVbuf(a->asVbuf());
    EXPECT_EQ(bundle->vbufCount(), 1);
    // The remaining buffer moves down to slot 0, so an index into the bundle is not stable across
    // a removal.
    EXPECT_EQ(bundle->vbuf(0), Vbuf::from(b->asVbuf()));
    EXPECT_EQ(bundle->combinedFormat(), RenVertexTexCoord0);
    EXPECT_EQ(Vbuf::from(a->asVbuf())->useCount(), 0);
    bbuf->removeVbuf(b->asVbuf());
    EXPECT_FALSE(bundle->hasTransient());

    PixRenUpdatableIbuf* i1 = factory->newIbuf(1, __FILE__, __LINE__);
    PixRenUpdatableIbuf* i2 = factory->newIbuf(1, __FILE__, __LINE__);
    PixRenUpdatableIbuf* i3 = factory->newIbuf(1, __FILE__, __LINE__);
    bbuf->addIbuf(i1->asIbuf());
    bbuf->addIbuf(i2->asIbuf());
    bbuf->addIbuf(i3->asIbuf());
    EXPECT_EQ(bundle->ibufCount(), 2);
    EXPECT_TRUE(log.has(u"Bbuf::addIbuf() refused: the bundle already holds 2 index buffers\n", 2));
    bbuf->removeIbuf(i1->asIbuf());
    EXPECT_EQ(bundle->ibuf(0), Ibuf::from(i2->asIbuf()));
    bbuf->clearIbufs();
    // Clearing the list also gives back the use count of each buffer it held.
    EXPECT_EQ(Ibuf::from(i2->asIbuf())->useCount_, 0);

    for (PixRenUpdatableIbuf* i : {i1, i2, i3}) i->release();
    a->release();
    b->release();
    c->release();
    bbuf->release();
}

TEST_F(RenVbufFactoryTest, TransientMemoryGrowsOnlyAndTheFrameListHolds512)
{
    useRecordingPolicy();
    PixRenTransientVbuf* t = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    Vbuf* v = Vbuf::from(t->asVbuf());
    EXPECT_EQ(v->record()->transient, 1);
    void* first = t->reserve(10, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    // reserve() sets the vertex count itself.
    EXPECT_EQ(v->numVertices(), 10);
    EXPECT_EQ(t->reserve(5, 0, 0, 0), first);  // fits: reused
    // 100 x 16 = 1600 bytes do not fit into the room made for 10 vertices, so new memory is taken
    // and the earlier pointer must not be used any more.
    void* grown = t->reserve(100, 0, 0, 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % 64, 0u);
    std::memset(grown, 1, 100 * 16);
    EXPECT_EQ(v->record()->bytes, 1600u);

    std::vector<PixRenTransientVbuf*> many;
    // One buffer more than the frame list can hold. If submitAgain() listed a buffer a second
    // time, the 512 places would be used up after 256 buffers.
    for (int i = 0; i < 513; ++i) {
        many.push_back(factory->newTransientVbuf(Format16, __FILE__, __LINE__));
        many.back()->reserve(1, 0, 0, 0);
        many.back()->submit(0, 0);
        many.back()->submitAgain(0, 0);  // the same buffer is listed once
    }
    RenFlushReleasedBuffers();
    // Nothing has been released yet, so the calls are one endTransientFrame for each listed
    // buffer.
    EXPECT_EQ(recording.calls.size(), 512u);
    // Index 511 is the 512th buffer, the last one that found a place; the end of the frame takes
    // its memory away.
    EXPECT_EQ(Vbuf::from(many[511]->asVbuf())->record()->data, nullptr);
    EXPECT_NE(Vbuf::from(many[512]->asVbuf())->record()->data, nullptr);  // not registered
    EXPECT_NE(v->record()->data, nullptr);                                 // never submitted
    for (PixRenTransientVbuf* m : many) m->release();
    t->release();
}

TEST_F(RenVbufFactoryTest, DyingDomainReleasesWhatItMade)
{
    StdFidImpl* manager = FidProcessManager();
    unsigned id;
    {
        FidSystemScope system;
        id = manager->newFid(0x100);
    }
    PixRenUpdatableVbuf* vbuf;
    PixRenUpdatableIbuf* ibuf;
    PixRenMutableBbuf* bbuf;
    // Made before the new domain is entered, so it must survive the end of that domain.
    PixRenUpdatableVbuf* systemVbuf = factory->newVbuf(2, Format16, __FILE__, __LINE__);
    {
        void* token = FidPushEntry(id);
        vbuf = factory->newVbuf(2, Format16, __FILE__, __LINE__);
        ibuf = factory->newIbuf(2, __FILE__, __LINE__);
        bbuf = factory->newBbuf();
        FidPopEntry(token);
    }
    // Leaving the domain releases nothing; only its termination does.
    EXPECT_EQ(RenPendingReleaseCount(), 0);
    {
        FidSystemScope system;
        manager->terminateFid(id);
    }
    // The two buffers and the bundle made inside the domain are queued as if released by hand. The
    // one made outside is not among them.
    EXPECT_EQ(RenPendingReleaseCount(), 3);
    (void)vbuf;
    (void)ibuf;
    (void)bbuf;
    RenFlushReleasedBuffers();
    EXPECT_EQ(RenPendingReleaseCount(), 0);
    systemVbuf->release();
}

TEST_F(RenVbufFactoryTest, RestoreRefillsOrZeroes)
{
    // The callback lives in a domain of its own, which a fault in it ends.
    StdFidImpl* manager = FidProcessManager();
    unsigned id;
    Refiller* refiller;
    {
        FidSystemScope system;
        id = manager->newFid(0x100);
        // The object is built in memory of the domain and never deleted by the test; the memory
        // goes when the domain ends.
        refiller = new (manager->allocateIn(id, sizeof(Refiller))) Refiller;
    }
    PixRenRewritableVbuf* rewritable = factory->newRewritableVbuf(refiller, 5, 4, Format16, __FILE__, __LINE__);
    Vbuf* v = Vbuf::from(rewritable->asVbuf());
    std::memset(rewritable->beginRewrite(), 0xFF, 64);
    rewritable->setNumVertices(4);
    rewritable->endRewrite();
    // The address is known only after the buffer exists, so the refiller gets it now. The 64 bytes
    // are 4 vertices of 16.
    refiller->target = v->data();
    refiller->bytes = 64;

    // The refiller is called with the cookie given at creation, and the last byte shows that it
    // filled the whole buffer.
    v->restore(0);
    ASSERT_EQ(refiller->cookieCount, 1);
    EXPECT_EQ(refiller->cookies[0], 5u);
    EXPECT_EQ(static_cast<u8*>(v->data())[63], 0x5A);

    // A refill that faults loses its callback; the data is zeroed.
    refiller->fault = true;
    // The exception stays inside restore(). The bytes held 0x5A before, so the zeroes can only
    // come from this call. From here on the test must not touch the refiller, whose domain has
    // ended.
    v->restore(0);
    EXPECT_EQ(static_cast<u8*>(v->data())[0], 0);
    EXPECT_EQ(static_cast<u8*>(v->data())[63], 0);
    // Fills the buffer again, so that the zero read below must come from the third restore.
    std::memset(v->data(), 0xEE, 64);
    v->restore(0);  // no callback any more
    EXPECT_EQ(static_cast<u8*>(v->data())[10], 0);
    rewritable->release();
    {
        FidSystemScope system;
        manager->terminateFid(id);
    }
}

}  // namespace
