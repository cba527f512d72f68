// The Direct3D 8 buffer policy on a recording device: copies at bind time, the size rule for
// keeping a device buffer, eviction when the device runs out, transient buffers with and without a
// staging block, detach before a reset, and index buffers.
#include "RenDx8/VbufAllocationPolicyDx8.h"

#include "Fid/Fid.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"

#include "../../Ren/test/StubRenderCore.h"
#include "RecordingDx8Device.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The byte counts in the expected calls rest on this size, as does the literal 16 in filled().
constexpr u32 Format16 = RenVertexPosition | RenVertexColor;  // 16 bytes a vertex

// The lookup lambda captures nothing, so it reaches the current fixture's core through this
// global.
StubRenderCore* gCore = nullptr;

// The members depend on their order of declaration: core is built with a pointer to policy, and
// factory comes from owner. Each test starts with the policy attached to a fresh recording device.
class Dx8PolicyTest : public ::testing::Test
{
protected:
    Dx8PolicyTest()
    {
        FidEnableFidsInThread();
        gCore = &core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        Dx8PresentParameters p;
        PiRenDx8Device* device = nullptr;
        dx.create(220)->CreateDevice(0, Dx8DeviceHardware, nullptr, 0, &p, &device);
        policy.setDevice(device);
        policy.attach(&core);
        // The calls made during setup are dropped, so tests can compare the whole list from their
        // first action on.
        dx.calls.clear();
    }
    ~Dx8PolicyTest() override
    {
        // Releasing a buffer is completed by this flush, so it runs while the policy is still
        // attached and the factory still exists. The owner is deleted only after the policy has
        // let go of its device buffers.
        RenFlushReleasedBuffers();
        policy.detach();
        delete owner;
        RenSetRenderCoreLookup(nullptr);
    }

    // An updatable buffer of count vertices holding the byte value fill.
    Vbuf* filled(int count, u8 fill)
    {
        // This makes no device call: the bytes stay in system memory until the first bind. The
        // caller has to release the returned buffer.
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(count, Format16, __FILE__, __LINE__);
        std::memset(vbuf->beginUpdate(), fill, static_cast<size_t>(count) * 16);
        vbuf->setNumVertices(count);
        vbuf->endUpdate();
        return Vbuf::from(vbuf->asVbuf());
    }
    bool bind(Vbuf* vbuf) { return policy.bindVbuf(vbuf->numVertices(), vbuf->vertexSize(), vbuf->record()); }
    // Bind and unbind, as one draw does.
    void draw(Vbuf* vbuf)
    {
        // A failing ASSERT leaves only this helper, not the calling test. On success the unbind
        // puts the buffer among the idle ones, where the policy may reclaim it.
        ASSERT_TRUE(bind(vbuf));
        policy.unbindVbuf(vbuf->record());
    }
    std::string deviceName(Vbuf* vbuf) { return dx.nameOf(VbufAllocationPolicyDx8::deviceBuffer(vbuf->record())); }

    RecordingDx8 dx;
    VbufAllocationPolicyDx8 policy;
    StubRenderCore core{&policy};
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    PixRenVbufFactory* factory = owner->asFactory();
    TestLogCapture log{u"Graphics"};
};

TEST_F(Dx8PolicyTest, ABufferIsCopiedAtItsFirstBindAndAfterEachChange)
{
    Vbuf* vbuf = filled(10, 0xAB);
    draw(vbuf);
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"CreateVertexBuffer(160, 0x208, 0, 0) -> vb1", "Lock(vb1, 0, 160, 0x2800)",
                                                  "Unlock(vb1)"}));
    // This pointer is used again after the second copy, which works because the policy refills the
    // same device buffer.
    const u8* bytes = dx.vertexBuffer("vb1")->contents();
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[159], 0xAB);
    EXPECT_EQ(policy.idleCount(), 1);

    // Unchanged: no copy.
    dx.calls.clear();
    draw(vbuf);
    EXPECT_TRUE(dx.calls.empty());

    // Changed: copied again into the same device buffer.
    std::memset(vbuf->beginUpdate(), 0x11, 160);
    vbuf->endUpdate();
    draw(vbuf);
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"Lock(vb1, 0, 160, 0x2800)", "Unlock(vb1)"}));
    EXPECT_EQ(bytes[0], 0x11);

    // A failed lock leaves it dirty for the next bind.
    dx.calls.clear();
    vbuf->beginUpdate();
    vbuf->endUpdate();
    // Only the first lock is refused. Its draw still passes, so bind reports success despite the
    // failed copy; the second draw then locks again, giving the count of 2.
    dx.script["Lock"] = {Dx8InvalidCall};
    draw(vbuf);
    draw(vbuf);
    EXPECT_EQ(dx.count("Lock(vb1"), 2);
    vbuf->release();
}

TEST_F(Dx8PolicyTest, ADeviceBufferIsKeptFromThreeQuartersToAllOfItsSize)
{
    struct Case
    {
        int newCount;
        bool kept;
    };
    const Case cases[] = {
        {100, true},  // the same size
        {80, true},   // 80 %
        {75, true},   // exactly three quarters
        {70, false},  // 70 %
        {101, false}, // grown
    };
    // Every case starts from 1,600 bytes, so the limit is 1,200: 75 vertices need exactly 1,200
    // and keep the buffer, while 70 need 1,120 and lose it.
    for (const Case& c : cases) {
        Vbuf* vbuf = filled(100, 1);
        draw(vbuf);
        PiRenDx8VertexBuffer* before = VbufAllocationPolicyDx8::deviceBuffer(vbuf->record());
        // The name is taken now because the device buffer may be gone after the change; the old
        // pointer is then only compared, not followed.
        const std::string name = dx.nameOf(before);
        vbuf->setNumVertices(c.newCount <= 100 ? c.newCount : 100);
        // The buffer was made for 100 vertices, so growth is reported straight to the policy, from
        // 1,600 to 1,616 bytes.
        if (c.newCount > 100) policy.commitRange(1600, static_cast<size_t>(c.newCount) * 16, vbuf->record());
        EXPECT_EQ(VbufAllocationPolicyDx8::deviceBuffer(vbuf->record()) == before, c.kept) << c.newCount;
        EXPECT_EQ(dx.has("Release(" + name + ")"), !c.kept) << c.newCount;
        EXPECT_EQ(policy.idleCount(), c.kept ? 1 : 0) << c.newCount;
        vbuf->release();
        // The flush finishes the release, so the next case's idle count does not include this
        // buffer.
        RenFlushReleasedBuffers();
    }
}

TEST_F(Dx8PolicyTest, WhenTheDeviceRunsOutTenIdleBuffersGoFirstLeastRecentlyUsedFirst)
{
    std::vector<Vbuf*> buffers;
    for (int i = 0; i < 12; ++i) {
        // Device names count from 1, so buffers[i] owns vb(i + 1).
        buffers.push_back(filled(4, static_cast<u8>(i)));
        draw(buffers.back());
    }
    // Use buffer 0 again: it becomes the most recently used.
    draw(buffers[0]);
    dx.calls.clear();
    dx.script["CreateVertexBuffer"] = {Dx8OutOfVideoMemory};
    Vbuf* extra = filled(4, 0xEE);
    // The first creation is refused, ten idle buffers go, and the second attempt succeeds. The new
    // buffer stays bound and is therefore not idle, which leaves 12 - 10 = 2.
    ASSERT_TRUE(bind(extra));
    // Buffers 1 to 10 (vb2 to vb11) were given back, in that order; 11 and 0 are kept.
    std::vector<std::string> released;
    for (int i = 2; i <= 11; ++i) released.push_back("Release(vb" + std::to_string(i) + ")");
    EXPECT_EQ(dx.starting("Release("), released);
    EXPECT_EQ(policy.idleCount(), 2);
    EXPECT_EQ(dx.count("CreateVertexBuffer"), 2);
    policy.unbindVbuf(extra->record());

    // A released buffer is made and filled again at its next bind.
    dx.calls.clear();
    draw(buffers[1]);
    EXPECT_EQ(dx.count("CreateVertexBuffer(64"), 1);
    EXPECT_EQ(dx.count("Lock("), 1);
    for (Vbuf* v : buffers) v->release();
    extra->release();
}

TEST_F(Dx8PolicyTest, WithNoIdleBuffersUnlockedTransientsGoMostRecentFirst)
{
    PixRenTransientVbuf* first = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    PixRenTransientVbuf* second = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    PixRenTransientVbuf* third = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    for (PixRenTransientVbuf* t : {first, second, third}) {
        // Reserving creates and locks the device buffer, and binding unlocks it. A transient
        // buffer can be given back only between those two states, that is, after its bind and
        // before its next reserve.
        ASSERT_NE(t->reserve(4, 0, 0, 0), nullptr);
        ASSERT_TRUE(bind(Vbuf::from(t->asVbuf())));  // unlocked now
    }
    // The third is locked again (reserved this frame): it is not given back.
    ASSERT_NE(third->reserve(4, 0, 0, 0), nullptr);
    dx.calls.clear();
    // Two refusals cost two buffers before the third attempt succeeds. vb3 survives because it is
    // locked.
    dx.script["CreateVertexBuffer"] = {Dx8OutOfVideoMemory, Dx8OutOfVideoMemory};
    Vbuf* vbuf = filled(4, 1);
    ASSERT_TRUE(bind(vbuf));
    EXPECT_EQ(dx.starting("Release("), (std::vector<std::string>{"Release(vb2)", "Release(vb1)"}));

    // Nothing left to give back: no device buffer, the draw is skipped.
    dx.script["CreateVertexBuffer"] = {Dx8OutOfVideoMemory, Dx8OutOfVideoMemory, Dx8OutOfVideoMemory};
    // At this point vbuf is bound, the third transient is locked and the other two have no device
    // buffer left, so the policy has nothing to reclaim.
    Vbuf* none = filled(4, 2);
    EXPECT_FALSE(bind(none));
    EXPECT_TRUE(log.contains(u"Out of vertex buffers"));
    policy.unbindVbuf(vbuf->record());
    for (PixRenTransientVbuf* t : {first, second, third}) t->release();
    vbuf->release();
    none->release();
}

TEST_F(Dx8PolicyTest, TransientDataGoesStraightToTheDeviceOrThroughAStagingBlock)
{
    struct Case
    {
        u32 misalign;
        bool staged;
    };
    // The misalignment shifts the address that the device's lock returns. At 0 the caller writes
    // directly into device memory; at 4 the address is not a multiple of 16, so the caller gets an
    // aligned block that bind copies across.
    for (const Case& c : {Case{0, false}, Case{4, true}}) {
        dx.lockMisalign = c.misalign;
        PixRenTransientVbuf* transient = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
        Vbuf* vbuf = Vbuf::from(transient->asVbuf());
        u8* data = static_cast<u8*>(transient->reserve(3, 0, 0, 0));
        ASSERT_NE(data, nullptr);
        const std::string name = deviceName(vbuf);
        const u8* device = dx.vertexBuffer(name)->contents();
        EXPECT_EQ(data == device, !c.staged);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
        std::memset(data, 0x5A, 48);
        ASSERT_TRUE(bind(vbuf));
        EXPECT_EQ(device[0], 0x5A);
        EXPECT_EQ(device[47], 0x5A);
        EXPECT_TRUE(dx.has("Lock(" + name + ", 0, 48, 0x2800)"));
        EXPECT_TRUE(dx.has("Unlock(" + name + ")"));
        EXPECT_FALSE(dx.vertexBuffer(name)->locked);

        // Reserved but not drawn: unlocked at the frame's end, the staged bytes dropped.
        data = static_cast<u8*>(transient->reserve(3, 0, 0, 0));
        std::memset(data, 0x77, 48);
        // Ending the frame does not copy a staging block, so the device still holds 0x5A there.
        // Without staging, the 0x77 bytes were already written to the device. The record's data
        // pointer is cleared in both cases.
        policy.endTransientFrame(vbuf->record());
        EXPECT_FALSE(dx.vertexBuffer(name)->locked);
        EXPECT_EQ(device[0], c.staged ? 0x5A : 0x77);
        EXPECT_EQ(vbuf->record()->data, nullptr);
        transient->release();
        RenFlushReleasedBuffers();
    }
}

TEST_F(Dx8PolicyTest, ATransientBufferIsRemadeOutsideThreeQuartersOfItsCapacity)
{
    PixRenTransientVbuf* transient = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    Vbuf* vbuf = Vbuf::from(transient->asVbuf());
    struct Step
    {
        int count;
        const char* device;
    };
    // 100 vertices: 1,600 bytes; 80 keep it (1,280 >= 1,200); 70 do not; 101 do not.
    const Step steps[] = {{100, "vb1"}, {80, "vb1"}, {70, "vb2"}, {101, "vb3"}};
    // Each step is measured against the capacity left by the one before. The 80-vertex step keeps
    // the 1,600 bytes, so 70 vertices are still compared with 1,200; 101 vertices then need 1,616
    // against the 1,120 of vb2.
    for (const Step& s : steps) {
        ASSERT_NE(transient->reserve(s.count, 0, 0, 0), nullptr);
        EXPECT_EQ(deviceName(vbuf), s.device) << s.count;
        ASSERT_TRUE(bind(vbuf));
    }
    transient->release();
}

TEST_F(Dx8PolicyTest, AfterDetachEveryBufferIsMadeAndFilledAgain)
{
    Vbuf* vbuf = filled(8, 0x42);
    draw(vbuf);
    PixRenTransientVbuf* transient = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    ASSERT_NE(transient->reserve(2, 0, 0, 0), nullptr);  // left locked
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
    RenVertexIndex* indexes = ibuf->beginUpdate();
    for (int i = 0; i < 6; ++i) indexes[i] = static_cast<RenVertexIndex>(i);
    ibuf->setNumIndexes(6);
    ibuf->endUpdate();
    policy.bindIbuf(Ibuf::from(ibuf->asIbuf()));

    log.lines.clear();
    dx.calls.clear();
    // Direct3D 8 cannot reset a device while default-pool buffers exist, so detach must release
    // them all, including those in use. The transient buffer is still locked and gets unlocked on
    // the way.
    policy.detach();
    EXPECT_TRUE(log.has(u"1 reusable vtxbufs\n", 4));
    EXPECT_TRUE(log.has(u"1 transient vtxbufs\n", 4));
    EXPECT_TRUE(log.has(u"1 idxbufs\n", 4));
    EXPECT_EQ(dx.live("vb"), 0);
    EXPECT_EQ(dx.live("ib"), 0);
    EXPECT_TRUE(dx.has("Unlock(vb2)"));
    EXPECT_EQ(policy.core(), nullptr);

    policy.attach(&core);
    dx.calls.clear();
    // The system-memory copy outlives the detach, so a plain draw restores the contents without a
    // new update from the caller.
    draw(vbuf);
    EXPECT_EQ(dx.count("CreateVertexBuffer(128"), 1);
    EXPECT_EQ(dx.vertexBuffer("vb3")->contents()[127], 0x42);
    policy.bindIbuf(Ibuf::from(ibuf->asIbuf()));
    EXPECT_EQ(dx.count("CreateIndexBuffer(12, 0x208, 101, 0)"), 1);
    // An index takes two bytes, low byte first, so byte 10 is the low half of index 5.
    EXPECT_EQ(dx.indexBuffer("ib2")->contents()[10], 5);
    vbuf->release();
    transient->release();
    ibuf->release();
}

TEST_F(Dx8PolicyTest, AnIndexBufferDrawnTwiceWithoutChangeIsCopiedOnce)
{
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(30, __FILE__, __LINE__);
    RenVertexIndex* indexes = ibuf->beginUpdate();
    for (int i = 0; i < 9; ++i) indexes[i] = static_cast<RenVertexIndex>(100 + i);
    ibuf->setNumIndexes(9);
    ibuf->endUpdate();
    Ibuf* raw = Ibuf::from(ibuf->asIbuf());
    policy.bindIbuf(raw);
    policy.bindIbuf(raw);
    // Sized for the maximum, filled with the indexes in use.
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"CreateIndexBuffer(60, 0x208, 101, 0) -> ib1",
                                                  "Lock(ib1, 0, 18, 0x2800)", "Unlock(ib1)"}));
    const u8* bytes = dx.indexBuffer("ib1")->contents();
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 100);
    EXPECT_EQ(bytes[16] | bytes[17] << 8, 108);
    // An update that writes nothing still marks the buffer as changed, so the next bind copies it
    // again.
    ibuf->beginUpdate();
    ibuf->endUpdate();
    policy.bindIbuf(raw);
    EXPECT_EQ(dx.count("Lock(ib1"), 2);

    // Out of index buffers: the least recently bound ones go, ten at a time; with none, a message.
    dx.script["CreateIndexBuffer"] = {Dx8OutOfVideoMemory, Dx8OutOfVideoMemory};
    PixRenUpdatableIbuf* other = factory->newIbuf(3, __FILE__, __LINE__);
    // The first refusal gives back ib1, which needs no unbind to become reclaimable. The second
    // finds nothing left, so the message is logged and the buffer stays without a device buffer.
    policy.bindIbuf(Ibuf::from(other->asIbuf()));
    EXPECT_TRUE(dx.has("Release(ib1)"));
    EXPECT_TRUE(log.has(u"Internal DirectX error: Out of index buffers. HR = -2005532292\n", 1));
    EXPECT_EQ(VbufAllocationPolicyDx8::deviceBuffer(Ibuf::from(other->asIbuf())), nullptr);
    ibuf->release();
    other->release();
}

}  // namespace
