// The vertex-array-range policy on fake NV entry points (no driver offers them today): the arena
// and its posts, copies at bind time, deferred releases, generations, transient reuse and the
// arena that cannot make room.
#include "Fid/Fid.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/VbufAllocationPolicyVAR.h"
#include "StubRenderCore.h"

#include "RecordingGl.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Position takes 12 bytes and colour 4, so a vertex is 16 bytes and the ten vertices of the copy
// test are the 160 bytes it compares.
constexpr u32 Format16 = RenVertexPosition | RenVertexColor;

VbufAllocationPolicyVAR* gPolicy = nullptr;
// The core lookup set by the fixture is a lambda without captures, so it reaches the fixture's
// core through this global.
StubRenderCore* gCore = nullptr;

// Member order matters: gl is built before the policy and destroyed after it, and core is given
// the policy's address, so the policy must be declared ahead of it. The factory owner already
// exists when the constructor body runs.
class VarPolicyTest : public ::testing::Test
{
protected:
    VarPolicyTest()
    {
        FidEnableFidsInThread();
        gPolicy = &policy;
        gCore = &core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        // The pointer is a mere token: the lookup above ignores its argument and returns gCore, so
        // nothing in this fixture reads through it.
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
    }
    ~VarPolicyTest() override
    {
        // Teardown runs from the inside out: released buffers are flushed while the policy is
        // still attached, then the policy lets go of its arena, then the factory goes. The lookup
        // is cleared last, so that the steps before it can still find the core.
        RenFlushReleasedBuffers();
        policy.detach();
        delete owner;
        RenSetRenderCoreLookup(nullptr);
    }

    // An updatable buffer of count vertices holding the byte value fill.
    Vbuf* filled(int count, u8 fill, u32 format = Format16)
    {
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(count, format, __FILE__, __LINE__);
        // The bytes are written before the vertex count is set; this fits because newVbuf was
        // asked for room for count vertices.
        std::memset(vbuf->beginUpdate(), fill, static_cast<size_t>(count) * RenVertexSize(format));
        vbuf->setNumVertices(count);
        vbuf->endUpdate();
        return Vbuf::from(vbuf->asVbuf());
    }
    // Passes count, stride and record just as the Direct3D core does when it draws, so a test bind
    // takes the same route as a real one.
    bool bind(Vbuf* vbuf) { return policy.bindVbuf(vbuf->numVertices(), vbuf->vertexSize(), vbuf->record()); }

    RecordingGl gl;
    VbufAllocationPolicyVAR policy;
    StubRenderCore core{&policy};
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    PixRenVbufFactory* factory = owner->asFactory();
};

TEST_F(VarPolicyTest, WithoutDriverMemoryTheArenaIsSixteenMegabytesOfSystemMemory)
{
    policy.attach(&core);
    EXPECT_TRUE(policy.arenaFromSystemMemory());
    EXPECT_EQ(policy.arenaSize(), 16u * 1024 * 1024);
    EXPECT_EQ(gl.count("wglAllocateMemoryNV"), 5);  // every size of the table was asked
    EXPECT_TRUE(gl.has("glEnableClientState(34077)"));
    EXPECT_TRUE(gl.has("glVertexArrayRangeNV(16777216, ptr)"));
    EXPECT_EQ(gl.count("glGenFencesNV"), 2);
    EXPECT_EQ(policy.listCount(), 4);  // post 1, filler 1, post 2, filler 2
}

// The replaced entry points capture nothing, so the memory they hand out must be reachable from
// namespace scope. It also outlives the fixture's policy, which may still hold the pointer until
// detach.
std::vector<u8> gDriverMemory;

TEST_F(VarPolicyTest, DriverMemoryOfTheFirstSizeThatSucceeds)
{
    gDriverMemory.assign(8 * 1024 * 1024, 0);
    RenGl.wglAllocateMemoryNV = [](GLsizei size, GLfloat, GLfloat, GLfloat) -> void* {
        RecordingGl::active()->calls.push_back("wglAllocateMemoryNV(" + std::to_string(size) + ")");
        // Requests above 8 MiB get null, so the policy has to go through 16 and 12 MiB before 8
        // succeeds, and must then stop asking.
        return static_cast<size_t>(size) <= gDriverMemory.size() ? gDriverMemory.data() : nullptr;
    };
    RenGl.wglFreeMemoryNV = [](void* memory) {
        RecordingGl::active()->calls.push_back(memory == gDriverMemory.data() ? "wglFreeMemoryNV(arena)" : "other");
    };
    policy.attach(&core);
    EXPECT_FALSE(policy.arenaFromSystemMemory());
    EXPECT_EQ(policy.arena(), gDriverMemory.data());
    EXPECT_EQ(policy.arenaSize(), 8u * 1024 * 1024);
    EXPECT_EQ(gl.named("wglAllocateMemoryNV"),
              (std::vector<std::string>{"wglAllocateMemoryNV(16777216)", "wglAllocateMemoryNV(12582912)",
                                        "wglAllocateMemoryNV(8388608)"}));
    // Detaching here lets the test see the calls it makes. The fixture's destructor detaches
    // again, so a second detach has to be accepted.
    policy.detach();
    EXPECT_TRUE(gl.has("wglFreeMemoryNV(arena)"));
    EXPECT_TRUE(gl.has("glDisableClientState(34077)"));
    EXPECT_EQ(gl.count("glDeleteFencesNV"), 2);
}

TEST_F(VarPolicyTest, FirstBindPassesPostOneAndCopiesOnlyWhenWritten)
{
    policy.attach(&core);
    Vbuf* vbuf = filled(10, 0x11);
    // Drops the calls made by attach, so the fence count below belongs to the bind alone.
    gl.clear();
    ASSERT_TRUE(bind(vbuf));
    // The arena was full: post 1 was passed (one wait) and filler 1 released.
    EXPECT_EQ(gl.named("glFinishFenceNV").size(), 1u);
    VbufAllocationRecord* record = vbuf->record();
    void* arenaCopy = record->draw;
    ASSERT_NE(arenaCopy, nullptr);
    EXPECT_NE(arenaCopy, record->data);
    EXPECT_EQ(std::memcmp(arenaCopy, record->data, 160), 0);
    policy.unbindVbuf(record);

    // Unchanged: the second bind copies nothing (the system copy changed behind its back).
    static_cast<u8*>(record->data)[0] = 0x22;
    gl.clear();
    ASSERT_TRUE(bind(vbuf));
    EXPECT_EQ(record->draw, arenaCopy);
    // The old byte 0x11 is the proof: a copy made by this bind would have brought 0x22 along.
    EXPECT_EQ(static_cast<u8*>(arenaCopy)[0], 0x11);
    EXPECT_TRUE(gl.named("glFinishFenceNV").empty());
    policy.unbindVbuf(record);
    // Written through the buffer: copied again into the same memory.
    vbuf->beginUpdate();
    vbuf->endUpdate();
    ASSERT_TRUE(bind(vbuf));
    EXPECT_EQ(record->draw, arenaCopy);
    // The update itself wrote nothing, yet the 0x22 poked in earlier arrives: the beginUpdate and
    // endUpdate pair alone is enough to ask for a new copy.
    EXPECT_EQ(static_cast<u8*>(arenaCopy)[0], 0x22);
    policy.unbindVbuf(record);
    vbuf->release();
}

TEST_F(VarPolicyTest, GrowthDefersTheReleaseAndTheNextBindCopiesAnew)
{
    policy.attach(&core);
    // Room for 20 vertices but a count of 10, so the later change to 20 grows the used part
    // without needing a new buffer.
    PixRenUpdatableVbuf* handle = factory->newVbuf(20, Format16, __FILE__, __LINE__);
    Vbuf* vbuf = Vbuf::from(handle->asVbuf());
    handle->setNumVertices(10);
    ASSERT_TRUE(bind(vbuf));
    policy.unbindVbuf(vbuf->record());
    handle->setNumVertices(20);  // grows: the arena copy is dropped, its release deferred
    EXPECT_EQ(vbuf->record()->draw, nullptr);
    EXPECT_EQ(policy.deferredCount(), 1);
    ASSERT_TRUE(bind(vbuf));
    EXPECT_NE(vbuf->record()->draw, nullptr);
    policy.unbindVbuf(vbuf->record());
    handle->setNumVertices(5);  // shrinking keeps the copy
    EXPECT_NE(vbuf->record()->draw, nullptr);
    // Still the single deferral left by the growth; shrinking from 20 to 5 added none.
    EXPECT_EQ(policy.deferredCount(), 1);
    handle->release();
}

TEST_F(VarPolicyTest, The257thDeferralRunsAtMost128)
{
    policy.attach(&core);
    std::vector<PixRenUpdatableVbuf*> buffers;
    // Each buffer is bound once at 4 vertices, so each has an arena copy to lose when it grows to
    // 8. Without that bind there would be nothing to defer.
    for (int i = 0; i < 257; ++i) {
        PixRenUpdatableVbuf* handle = factory->newVbuf(8, Format16, __FILE__, __LINE__);
        handle->setNumVertices(4);
        ASSERT_TRUE(bind(Vbuf::from(handle->asVbuf())));
        policy.unbindVbuf(Vbuf::from(handle->asVbuf())->record());
        buffers.push_back(handle);
    }
    for (int i = 0; i < 256; ++i) buffers[i]->setNumVertices(8);
    EXPECT_EQ(policy.deferredCount(), 256);
    gl.clear();
    buffers[256]->setNumVertices(8);
    // The 257th growth finds 256 deferrals waiting, 128 of them are run and its own is added: 256
    // - 128 + 1 = 129.
    EXPECT_EQ(policy.deferredCount(), 256 - 128 + 1);
    EXPECT_EQ(gl.named("glFinishFenceNV").size(), 1u);  // the release fence
    for (PixRenUpdatableVbuf* handle : buffers) handle->release();
}

TEST_F(VarPolicyTest, DetachAndAttachCopyAgain)
{
    policy.attach(&core);
    Vbuf* vbuf = filled(4, 0x33);
    ASSERT_TRUE(bind(vbuf));
    policy.unbindVbuf(vbuf->record());
    const u16 before = policy.generation();
    policy.detach();
    policy.attach(&core);
    EXPECT_EQ(policy.generation(), before + 1);
    EXPECT_EQ(vbuf->record()->frameStamp, before);  // its copy belongs to the old arena
    ASSERT_TRUE(bind(vbuf));
    EXPECT_EQ(vbuf->record()->frameStamp, policy.generation());
    // The byte comes from the system copy, which outlived the arena that held the first one.
    EXPECT_EQ(static_cast<u8*>(vbuf->record()->draw)[0], 0x33);
    policy.unbindVbuf(vbuf->record());
    vbuf->release();
}

TEST_F(VarPolicyTest, TransientMemoryIsReusedTheNextFrame)
{
    policy.attach(&core);
    PixRenTransientVbuf* transient = factory->newTransientVbuf(Format16, __FILE__, __LINE__);
    Vbuf* vbuf = Vbuf::from(transient->asVbuf());
    void* first = transient->reserve(8, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    transient->submit(0, 0);
    ASSERT_TRUE(bind(vbuf));
    // The bind draws from the very memory that reserve returned, so transient vertices are written
    // in place and not copied.
    EXPECT_EQ(vbuf->record()->draw, first);
    RenFlushReleasedBuffers();  // end of frame: the bound memory goes on the list
    EXPECT_EQ(vbuf->record()->data, nullptr);
    EXPECT_EQ(transient->reserve(8, 0, 0, 0), first);
    // A larger reserve in the same frame gets memory that holds it.
    void* larger = transient->reserve(64, 0, 0, 0);
    EXPECT_NE(larger, first);
    transient->submit(0, 0);
    RenFlushReleasedBuffers();  // not bound this frame: released
    transient->release();
}

TEST_F(VarPolicyTest, AnArenaWithoutRoomFailsTheBind)
{
    policy.attach(&core);
    TestLogCapture log(u"Graphics");
    // 64-byte vertices: 65,535 of them take 4 MiB; four fill the arena, the fifth cannot fit.
    const u32 wide = RenVertexPosition | RenVertexWeight | RenVertexNormal | RenVertexColor | RenVertexTexCoord0 |
                     RenVertexTexCoord1 | RenVertexTexCoord2 | RenVertexTexCoord3;
    // 65,535 x 64 is 4,194,240 bytes, just 64 short of 4 MiB. The arithmetic of the test hangs on
    // this stride, so a changed format stops it here.
    ASSERT_EQ(RenVertexSize(wide), 64);
    std::vector<Vbuf*> bound;
    bool failed = false;
    // Buffers that were bound stay bound through the loop, so the policy cannot reclaim their
    // arena memory to make room for the fifth.
    for (int i = 0; i < 5 && !failed; ++i) {
        Vbuf* vbuf = filled(65535, static_cast<u8>(i), wide);
        if (bind(vbuf))
            bound.push_back(vbuf);
        else
            failed = true;
        // The buffer whose bind failed is released without an unbind, since unbinding pairs with a
        // successful bind.
        if (failed) vbuf->release();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(bound.size(), 4u);  // 4 x 4 MiB: the whole arena
    EXPECT_TRUE(log.has(u"VbufAllocationPolicyVAR: arena size 0x1000000 bytes\n", 2));
    EXPECT_TRUE(log.has(u"Wooah! We're trying to commit more simultaneous outstanding Vbuf memory than there is!\n", 2));
    for (Vbuf* vbuf : bound) {
        policy.unbindVbuf(vbuf->record());
        vbuf->release();
    }
}

}  // namespace
