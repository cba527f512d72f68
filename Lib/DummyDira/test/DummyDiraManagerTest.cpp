// The dummy manager over recorded faces: slots that take, keep and give back dummies by the
// looks and position batches of the dummy server, the tables' limits and release rules, the
// colour rows, the doid map's real objects, the optimistic dummies and the frame's billboards.
#include "DummyDira/DummyDiraManager.h"

#include "DummyDira/AveAssetManager.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Tbuf/PiTbufBlock.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include "RecordingDoidDiraMap.h"
#include "RecordingRenderer.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace {

// A view volume that holds every point.
RenViewVolume Everything()
{
    RenViewVolume v;
    // The dot product of a zero normal with a point is 0 wherever the point lies, so no side of
    // the volume can tell one dummy from another and the tests need no camera set up.
    for (Triple& n : v.sideNormals)
        n = Triple(0, 0, 0);
    return v;
}

// tvpDoid t of the session is doid 1000 + t; 0 when the test has not bound it.
struct TvpDoids final : PixVisTvpDoidMap
{
    // Open to the tests, which take a binding away or change it between two looks to see when the
    // manager asks again.
    std::map<u16, u64> bound;
    u64 doidForTvpDoid(u16 value) override
    {
        const auto it = bound.find(value);
        return it != bound.end() ? it->second : 0;
    }
};

// Palette index i is the colour 0xFF000000 | i x 0x010101; while fault is set a colour asked
// faults.
struct GreyPalette final : PixAveAssetManager
{
    // Set around a single frame to make the colour upload of a drawing pass fault. It must be
    // cleared before the tables are made anew, or filling the colours would fault again.
    bool fault = false;
    AveAsset* requestAveAsset(const WChar*) override { return nullptr; }
    int nearestPaletteIndex(u32 color) override { return static_cast<int>(color & 0xFF); }
    u32 paletteColor(int index) override
    {
        if (fault)
            RaiseAccessFault();
        return 0xFF000000u | static_cast<u32>(index) * 0x010101u;
    }
};

struct Joints final : PixSkeletonJointPlacement
{
    // When false, the answer is a refusal although position and orientation are still written, so
    // a caller has to go by the returned value.
    bool placed = true;
    Triple position = Triple(0, 0, 0);
    FastOri orientation = FastOri::identity();
    // Keeps the joint numbers in the order they were asked, so a test can check which joint the
    // manager wanted last.
    std::vector<int> asked;
    bool jointPlacement(int joint, Triple* p, FastOri* o) override
    {
        asked.push_back(joint);
        *p = position;
        *o = orientation;
        return placed;
    }
};

struct Provider final : PixOptimisticDummyDiraProvider
{
    bool wants = true;
    DummyDiraVisual visual{};
    bool wantsDummy() override { return wants; }
    int fillDummyVisual(DummyDiraVisual* v) override
    {
        *v = visual;
        return 0;
    }
};

PiTbufBlock* Block(const u8* data, unsigned n)
{
    PiTbufBlock* b = NewTbufBlock(n, __FILE__, __LINE__);
    std::memcpy(b->rwData(), data, n);
    // Copying into the block's memory does not tell it how much of it is filled; the length has to
    // be set for the receiver to see the n bytes.
    b->setLength(n);
    return b;
}

class DummyDiraManagerTest : public ::testing::Test
{
protected:
    // Puts the doid map and the palette into the environment before the manager gets it, then
    // gives the manager its clock and renderer, and switches it to operating before a session is
    // registered. The cookie names that session: its sink takes the records, and its trampoline
    // holds the slots they fill.
    DummyDiraManagerTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(StringId(DoidDiraMapEnvName), static_cast<PixDoidDiraMap*>(&map), true);
        env->setVariable(StringId(AveAssetManagerEnvName), static_cast<PixAveAssetManager*>(&palette), true);
        manager = NewDummyDiraManager();
        manager->setEnvironment(env);
        manager->setTimeClock(&clock);
        manager->setRenderer(&renderer);
        manager->setRunMode(RunModeOperating);
        cookie = manager->registerTvpDoidMap(&tvpDoids);
        sink = manager->dupSink(cookie);
        for (u16 t = 1; t <= 300; ++t)
            tvpDoids.bound[t] = 1000 + t;
        // The login doid's joint gives the focus point. Without this face the drawing passes would
        // do nothing, as the test without the focus point shows.
        map.setFace(kFocus, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), &focus);
        manager->setLoginDoid(kFocus);
    }
    ~DummyDiraManagerTest() override
    {
        // The manager is frozen first, then deleted, and the environment goes last because the
        // manager was given it and may still use it while it ends.
        manager->setRunMode(RunModeFrozen);
        manager->deleteMe();
        henv->deleteMe();
    }

    // Hands a record to the sink as the vis client does; the test keeps a hold to see the release.
    void deliver(int dupType, const u8* data, unsigned n)
    {
        PiTbufBlock* b = Block(data, n);
        // The new block comes with one hold, which passes to the manager; this adds the test's
        // own. After the record is handled the count must be back at 1: a 2 means a leaked hold,
        // and without the test's hold the block could not be looked at any more.
        b->hold();
        DobDup dup;
        dup.doid = 11;
        dup.dupType = dupType;
        // A first byte of 0x90 starts a two-byte code, so 90 15 becomes 0x9015; otherwise the
        // first byte is the code. The length is tested first so that a one-byte record is not read
        // past its end.
        dup.recordCode = n >= 2 && data[0] == 0x90 ? 0x9000u | data[1] : data[0];
        dup.payload = b;
        sink->receiveDup(dup);
        EXPECT_EQ(b->holdCount(), 1u) << "the manager gives its hold back";
        b->release(__FILE__, __LINE__);
    }
    // Sends one slot's look through the same marshalling as a real record. Bit 15 of tvpDoid is
    // the parity that positions must match, the bits below it are the tvpDoid: 0x8005 is tvpDoid 5
    // with parity 1, so doid 1005. The colours must fit the array of the visual, as the copy has
    // no check.
    void look(int slot, u32 tvpDoid, bool visible, u32 type, u32 state = 0, std::vector<u32> colors = {})
    {
        DummyDiraDasp r{};
        r.code = DummyDiraDummiesCode;
        r.dummies.code = DummyDiraSlotCodeBase + static_cast<u32>(slot);
        DummyDiraVisual& v = r.dummies.visual;
        v.tvpDoid = tvpDoid;
        v.visible = visible;
        v.typeIndex = type;
        v.objectState = state;
        v.numColors = static_cast<u32>(colors.size());
        std::copy(colors.begin(), colors.end(), v.colors);
        u8 bytes[64];
        const unsigned n = DummyDiraDaspMarshal(r, bytes, sizeof bytes);
        // A length of 0 means the record could not be marshalled. The assertion leaves this helper
        // alone, not the test that called it, so nothing is delivered and the test goes on.
        ASSERT_GT(n, 0u);
        // Looks travel as dup type 1 and position batches as type 3; the handling depends on it.
        deliver(1, bytes, n);
    }
    struct Update
    {
        double x, y, z;
        u32 parity;
        double heading;
    };
    // Each chunk is a base slot and a run of updates for the slots from there on; the updates hold
    // offsets from the batch's base position, not places in the world. The chunks and updates
    // given must fit the fixed arrays of the record, which are filled without a check.
    void positions(const Triple& base, std::vector<std::pair<u32, std::vector<Update>>> chunks)
    {
        DummyDiraDanim r{};
        r.code = DummyDiraPositionsCode;
        r.posUpdate.basePos = DummyDiraBasePosition{base.x(), base.y(), base.z()};
        r.posUpdate.numChunks = static_cast<u32>(chunks.size());
        for (size_t i = 0; i < chunks.size(); ++i) {
            DummyDiraChunk& c = r.posUpdate.chunkArray[i];
            c.baseIndex = chunks[i].first;
            c.numUpdates = static_cast<u32>(chunks[i].second.size());
            for (size_t j = 0; j < chunks[i].second.size(); ++j) {
                const Update& u = chunks[i].second[j];
                c.updateArray[j] = DummyDiraPosUpdate{DummyDiraPosOffset{u.x, u.y, u.z}, u.parity, u.heading};
            }
        }
        u8 bytes[1400];
        const unsigned n = DummyDiraDanimMarshal(r, bytes, sizeof bytes);
        ASSERT_GT(n, 0u);
        deliver(3, bytes, n);
    }
    DummyDiraSlot& slot(int s) { return manager->trampoline(cookie)->slot(s); }
    // Slot 9's dummy (doid 1009), positioned and drawn until it registers with the doid map.
    DummyDiraData& registeredDummy()
    {
        // The tables must exist before the look comes, or the slot would get no dummy yet. After
        // that it takes a position and two frames, one for the colours and one for the
        // registration.
        manager->typeData(0);
        look(9, 0x8009, true, 0);
        positions(Triple(5, 0, 5), {{9, {{0, 0, 0, 1, 0}}}});
        frame();  // colours
        frame();  // registration with the doid map
        return entryOf(9);
    }
    // Usable only while the slot has a render index of 0 or more: entry() does not check its
    // argument, and -1 would index far outside the table. Asking for the type's data also makes
    // the tables when there are none, so a test must check hasRenderData() before it calls this.
    DummyDiraData& entryOf(int s) { return manager->typeData(static_cast<int>(slot(s).visual.typeIndex))->entry(slot(s).renderIndex); }
    void frame()
    {
        RenViewVolume everything = Everything();
        manager->render(Triple(0, 0, 0), FastOri::identity(), everything);
    }

    static constexpr u64 kFocus = 77;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    RecordingDoidDiraMap map;
    GreyPalette palette;
    VirtualClock clock{500.0};
    RecordingRenderer renderer;
    TvpDoids tvpDoids;
    Joints focus;
    DummyDiraManager* manager = nullptr;
    u32 cookie = 0;
    PixDobDupSink* sink = nullptr;
};

TEST_F(DummyDiraManagerTest, AVisibleLookTakesADummyOnceTheTablesExist)
{
    TestLogCapture log(u"DummyDira");
    // Taking an index never makes the tables.
    look(3, 0x8005, true, 1);
    EXPECT_FALSE(manager->hasRenderData());
    EXPECT_EQ(slot(3).renderIndex, -1);
    EXPECT_TRUE(log.has(u"Failed to allocate render index for doid 1005, type 1\n"));
    // Made later, they take every visible slot's dummy.
    ASSERT_NE(manager->typeData(1), nullptr);
    ASSERT_EQ(slot(3).renderIndex, 0);
    DummyDiraData& d = entryOf(3);
    EXPECT_EQ(d.doid, 1005u);
    EXPECT_TRUE(d.inUse);
    EXPECT_EQ(d.visReferences, 1);
    EXPECT_TRUE(log.has(u"Allocated render index 0 for tvpDoid 5, doid 1005, type 1\n"));
    // The same look again keeps the dummy and its one reference.
    look(3, 0x8005, true, 1);
    EXPECT_EQ(slot(3).renderIndex, 0);
    // A repeated look must not count again, or the single release later on would leave a reference
    // behind and the dummy would stay for good.
    EXPECT_EQ(d.visReferences, 1);
}

TEST_F(DummyDiraManagerTest, LooksOfOtherBodyTypesAndUnknownRecordsChangeNothing)
{
    manager->typeData(0);
    // The body types are 0 and 1, so 2 is the first one outside. The look is dropped whole: the
    // slot does not even become visible.
    look(5, 0x8001, true, 2);
    EXPECT_EQ(slot(5).renderIndex, -1);
    EXPECT_EQ(slot(5).visual.visible, 0u);
    // A server's own record, a bad code and a short look are dropped (their holds given back).
    const u8 serverStatic[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    deliver(1, serverStatic, sizeof serverStatic);
    const u8 badCode[] = {0x91, 0x10, 0, 1, 0x80, 0};
    deliver(1, badCode, sizeof badCode);
    const u8 shortLook[] = {0x90, 0x15, 0x80};
    deliver(1, shortLook, sizeof shortLook);
    const u8 otherBatch[] = {17, 0x80, 0, 0, 0x80, 0, 0, 0x80, 0, 0, 0};
    deliver(3, otherBatch, sizeof otherBatch);
    for (int s = 0; s < DummyDiraSlotCount; ++s)
        EXPECT_EQ(slot(s).renderIndex, -1);
}

TEST_F(DummyDiraManagerTest, ALookForAnUnboundTvpDoidRetriesAtTheNextVisibleLook)
{
    TestLogCapture log(u"DummyDira");
    manager->typeData(0);
    // The map now answers 0 for tvpDoid 9, and doid 0 takes no dummy. The slot must not treat the
    // next equal look as old news, since it still lacks a render index.
    tvpDoids.bound.erase(9);
    look(0, 0x8009, true, 0);
    EXPECT_EQ(slot(0).renderIndex, -1);
    EXPECT_TRUE(log.has(u"Failed to allocate render index for doid 0, type 0\n"));
    // A doid other than the usual 1009 shows that the map is asked anew and that no earlier answer
    // is used.
    tvpDoids.bound[9] = 4242;
    look(0, 0x8009, true, 0);
    ASSERT_GE(slot(0).renderIndex, 0);
    EXPECT_EQ(entryOf(0).doid, 4242u);
}

TEST_F(DummyDiraManagerTest, AnInvisibleOrChangedLookGivesTheReferenceBack)
{
    manager->typeData(0);
    look(7, 0x8010, true, 0);
    const int index = slot(7).renderIndex;
    ASSERT_GE(index, 0);
    // Kept as a reference because the slot forgets its index when the look turns invisible. It
    // stays valid as long as the tables are not dropped.
    DummyDiraData& d = manager->typeData(0)->entry(index);
    look(7, 0x8010, false, 0);
    EXPECT_EQ(slot(7).renderIndex, -1);
    EXPECT_EQ(d.visReferences, 0);
    // The dummy itself lives on until a drawing pass releases it.
    EXPECT_TRUE(d.inUse);
    look(7, 0x8010, true, 0);
    // The entry is still keyed by doid 1016, so the same person coming back finds the old index
    // and no second entry is taken.
    EXPECT_EQ(slot(7).renderIndex, index);
    // Another person in the slot: the first one's reference goes, the new one takes a dummy.
    look(7, 0x8011, true, 0);
    EXPECT_EQ(d.visReferences, 0);
    // The first person's entry has no reference left but is still in use, so the newcomer cannot
    // have that index.
    EXPECT_NE(slot(7).renderIndex, index);
    EXPECT_EQ(entryOf(7).doid, 1017u);
}

TEST_F(DummyDiraManagerTest, ChunksAddressSlotsFromTheirBaseWrappingOnce)
{
    manager->typeData(0);
    std::vector<Update> twelve;
    for (int j = 0; j < 12; ++j)
        twelve.push_back({static_cast<double>(j), 0, 0, 1, 0});
    // Twelve updates from slot 105 fill 105 to 111 and then 0 to 4, as slot numbers wrap at 112.
    // No look has been sent, so this also shows that slots keep positions without having a dummy.
    positions(Triple(1000, 2000, 3000), {{105, twelve}, {127, {{-3, 1.5, 2, 0, 90}}}});
    for (int j = 0; j < 12; ++j) {
        const int s = (105 + j) % 112;
        EXPECT_EQ(slot(s).parity, 1) << s;
        EXPECT_EQ(slot(s).lastPosition.x(), 1000.0 + j) << s;
    }
    // Slots 5 and 104 border the run on both sides. Parity -1 means that no position has come for
    // a slot.
    EXPECT_EQ(slot(5).parity, -1);
    EXPECT_EQ(slot(104).parity, -1);
    // Base 127 with one update: slot 15.
    EXPECT_EQ(slot(15).parity, 0);
    EXPECT_EQ(slot(15).lastPosition.x(), 997.0);
    EXPECT_EQ(slot(15).lastPosition.y(), 2001.5);
    EXPECT_EQ(slot(15).lastPosition.z(), 3002.0);
}

TEST_F(DummyDiraManagerTest, OffsetsAtTheEdgeOfTheRangeAreTooFar)
{
    TestLogCapture log(u"DummyDira");
    manager->typeData(0);
    look(2, 0x8002, true, 0);
    // The largest offsets still taken, an eighth inside the limits: 255 at the upper end and -256
    // at the lower one already count as too far.
    positions(Triple(0, 0, 0), {{2, {{254.875, -255.875, 0, 1, 0}}}});
    DummyDiraData& d = entryOf(2);
    ASSERT_TRUE(d.hasPosition);
    EXPECT_EQ(d.currentPosition.x(), 254.875);
    positions(Triple(0, 0, 0), {{2, {{255, 0, 0, 1, 0}}}});
    // An offset out of range hides the dummy and does not move it to the edge. The slot's last
    // position stays as it was, since it is written for good offsets alone.
    EXPECT_FALSE(d.hasPosition);
    EXPECT_EQ(slot(2).lastPosition.x(), 254.875) << "the slot keeps its old position";
    EXPECT_TRUE(log.has(u"Making Doid 1002 invisible since pos is no longer valid.\n"));
    EXPECT_TRUE(log.contains(u" chunk 0 danim 0 for doid 1002 which is too far.\n"));
    positions(Triple(0, 0, 0), {{2, {{0, -256, 0, 1, 0}}}});
    EXPECT_FALSE(d.hasPosition);
}

TEST_F(DummyDiraManagerTest, APositionOfTheOtherParityIsNotTaken)
{
    manager->typeData(0);
    look(4, 0x8004, true, 0);
    DummyDiraData& d = entryOf(4);
    // The look 0x8004 has parity 1 and this update parity 0, so the position belongs to another
    // occupant of the slot and must not move this dummy.
    positions(Triple(10, 0, 0), {{4, {{0, 0, 0, 0, 0}}}});
    EXPECT_FALSE(d.hasPosition);
    positions(Triple(20, 0, 0), {{4, {{0, 0, 0, 1, 0}}}});
    ASSERT_TRUE(d.hasPosition);
    EXPECT_EQ(d.currentPosition.x(), 20.0);
    // A slot's position from before its look is handed over once the look arrives.
    positions(Triple(30, 0, 0), {{8, {{1, 2, 3, 0, 0}}}});
    look(8, 0x0008, true, 0);
    ASSERT_TRUE(entryOf(8).hasPosition);
    // Base 30 plus offset 1. The stored position is usable here because the look 0x0008 has bit 15
    // clear and so matches the parity 0 of the earlier update.
    EXPECT_EQ(entryOf(8).currentPosition.x(), 31.0);
}

TEST_F(DummyDiraManagerTest, ATableHolds128DummiesOfItsType)
{
    TestLogCapture log(u"DummyDira");
    manager->typeData(0);
    // Registering the same map again gives a second session with 112 slots of its own, while both
    // sessions draw on the same tables. One session alone could not fill 128 entries.
    const u32 second = manager->registerTvpDoidMap(&tvpDoids);
    for (int i = 0; i < 129; ++i) {
        // 112 slots of this session, the rest in a second one.
        if (i < DummyDiraSlotCount) {
            look(i, 0x8000u | static_cast<u32>(i + 1), true, 0);
        } else {
            sink = manager->dupSink(second);
            const u32 saved = cookie;
            cookie = second;
            look(i - DummyDiraSlotCount, 0x8000u | static_cast<u32>(i + 1), true, 0);
            cookie = saved;
        }
    }
    int used = 0;
    for (int i = 0; i < DummyDiraRenderCapacity; ++i)
        used += manager->typeData(0)->entry(i).inUse;
    EXPECT_EQ(used, 128);
    EXPECT_TRUE(log.has(u"Failed to allocate render index for doid 1129, type 0\n"));
    // The last look, i = 128, goes to slot 128 - 112 = 16 of the second session with doid 1129. A
    // full table refuses it and no dummy already there is pushed out.
    EXPECT_EQ(manager->trampoline(second)->slot(16).renderIndex, -1);
    // The other type still has all of its entries.
    sink = manager->dupSink(cookie);
    // Slot 0 changes from body type 0 to 1. The full table of type 0 does not matter here, and the
    // first free entry of type 1 is index 0.
    look(0, 0x8000u | 200, true, 1);
    EXPECT_EQ(slot(0).renderIndex, 0);
    EXPECT_EQ(slot(0).visual.typeIndex, 1u);
}

TEST_F(DummyDiraManagerTest, ColoursFillTheDummysRowOfTheTexture)
{
    DummyDiraTypeRenderData* t = manager->typeData(0);
    look(0, 0x8001, true, 0, 0, {1, 2, 3, 4, 5, 6, 7});
    look(1, 0x8002, true, 0, 0, {1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(slot(1).renderIndex, 1);
    // Five colours replace the first five columns. Columns 5 and 6 are not cleared and keep 6 and
    // 7 from the look before, as the expected row shows.
    look(1, 0x8002, true, 0, 0, {10, 20, 30, 40, 250});
    positions(Triple(0, 0, 0), {{1, {{0, 0, 0, 1, 0}}}});
    // Changed colours are written when the dummy is next drawn.
    frame();
    // A row is 8 texels wide, so the dummy with render index 1 starts at texel 8.
    const u32* row = t->colorTexels() + 1 * DummyDiraColorColumns;
    const u32 expected[] = {10, 20, 30, 40, 250, 6, 7};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(row[i], 0xFF000000u | expected[i] * 0x010101u) << i;
    // At most seven colours were sent, so the eighth column still has its initial 0.
    EXPECT_EQ(row[7], 0u);
    // Row 0 is the first dummy's.
    EXPECT_EQ(t->colorTexels()[0], 0xFF010101u);
    EXPECT_TRUE(t->colorTextureChanged());
}

TEST_F(DummyDiraManagerTest, DrawingPassesReleaseDummiesWithoutReferenceOrPosition)
{
    TestLogCapture log(u"DummyDira");
    manager->typeData(0);
    look(6, 0x8006, true, 0);
    positions(Triple(5, 0, 5), {{6, {{0, 0, 0, 1, 0}}}});
    DummyDiraData& d = entryOf(6);
    // Remembered now because the slot's own index is -1 once the look turns invisible, and the
    // entry is checked after that.
    const int index = slot(6).renderIndex;
    // Held by its slot, a dummy outlives any silence.
    clock.step(60);
    frame();
    EXPECT_TRUE(d.inUse);
    // Renews the time of the last update, from which the 6 s are counted. The frame after 5.5 s
    // keeps the dummy and the one after 6.5 s releases it.
    positions(Triple(5, 0, 5), {{6, {{1, 0, 0, 1, 0}}}});
    look(6, 0x8006, false, 0);
    clock.step(5.5);
    frame();
    EXPECT_TRUE(d.inUse) << "not yet 6 s since the last update";
    clock.step(1);
    frame();
    EXPECT_FALSE(manager->typeData(0)->entry(index).inUse);
    EXPECT_TRUE(log.has(u"Releasing Doid 1006 since we timed out waiting for a vis.\n"));
    // The doid has to leave the lookup as well, or a later look would find an entry that is no
    // longer in use.
    EXPECT_EQ(manager->typeData(0)->find(1006), nullptr);
}

TEST_F(DummyDiraManagerTest, ARealObjectHidesItsDummyAndIsDrawnInstead)
{
    TestLogCapture log(u"DummyDira");
    DummyDiraData& d = registeredDummy();
    ASSERT_EQ(map.live(1009), 1);
    int dummy = 42;
    // The map reports a real object for the doid. The slot still holds a reference, so the dummy
    // just loses its position and its entry stays taken.
    map.answer(1009, &dummy);
    EXPECT_FALSE(d.hasPosition);
    EXPECT_TRUE(log.has(u"Making Doid 1009 invisible since we have a real dira.\n"));
    // A real object with a skeleton is not drawn as a dummy.
    Joints real;
    map.setFace(1009, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), &real);
    // A new batch gives the dummy a position again although the real object is there, so the
    // drawing pass has to ask for the object's faces each time and leave the dummy out.
    positions(Triple(5, 0, 5), {{9, {{0, 0, 0, 1, 0}}}});
    frame();
    EXPECT_TRUE(log.has(u"Not rendering doid 1009 since we have an active dob.\n"));
    // Released, the dummy's registration is cancelled.
    look(9, 0x8009, false, 0);
    map.setFace(1009, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), nullptr);
    // With neither reference nor position the next pass releases the dummy at once; the clock does
    // not move here, so the 6 s wait plays no part.
    d.hasPosition = false;
    frame();
    EXPECT_FALSE(d.inUse);
    EXPECT_EQ(map.live(1009), 0);
}

// A real object that offers its skeleton to others (the avatar does) stands in for its dummy.
TEST_F(DummyDiraManagerTest, AnObjectWithAnAnimatableSkeletonIsNotDrawnAsADummy)
{
    // The methods answer nothing useful because the mere presence of this face on the doid is
    // enough to keep the dummy from being drawn.
    struct Skeleton final : PixAnimatableSkeleton
    {
        PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
        void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
        void setPosOriFlag(DinSlaveRequest*, u8) override {}
        PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    } skeleton;
    TestLogCapture log(u"DummyDira");
    DummyDiraData& d = registeredDummy();
    ASSERT_TRUE(d.hasPosition);
    map.setFace(1009, InterfaceStringIdFromTypeInfo(typeid(PixAnimatableSkeleton)), &skeleton);
    frame();
    EXPECT_TRUE(log.has(u"Not rendering doid 1009 since we have an active dob.\n"));
}

TEST_F(DummyDiraManagerTest, ARealObjectReleasesADummyWithoutVisReferencesAtOnce)
{
    DummyDiraData& d = registeredDummy();
    ASSERT_EQ(map.live(1009), 1);
    // The slot lets go; the dummy lives on without references until a rule releases it.
    look(9, 0x8009, false, 0);
    ASSERT_TRUE(d.inUse);
    EXPECT_EQ(d.visReferences, 0);
    int real = 42;
    // In contrast to a dummy held by a slot, this one has no reference, so the answer itself
    // releases it, with no frame in between. The registration that is just answering is cancelled
    // on the way, and the map has to bear that.
    map.answer(1009, &real);
    EXPECT_FALSE(d.inUse);
    EXPECT_EQ(manager->typeData(0)->find(1009), nullptr);
    EXPECT_EQ(map.live(1009), 0);
}

TEST_F(DummyDiraManagerTest, NothingIsDrawnWithoutTheFocusPoint)
{
    manager->typeData(0);
    look(1, 0x8001, true, 0);
    positions(Triple(5, 0, 5), {{1, {{0, 0, 0, 1, 0}}}});
    focus.placed = false;
    frame();
    // The registration with the doid map serves as the sign that the dummy got through a drawing
    // pass. With the focus point back it takes two frames, the first being spent on the colours.
    EXPECT_EQ(map.live(1001), 0);
    focus.placed = true;
    frame();
    frame();
    EXPECT_EQ(map.live(1001), 1);
    EXPECT_EQ(focus.asked.back(), DummyDiraFocusJoint);
}

TEST_F(DummyDiraManagerTest, OptimisticDummiesFollowTheirObjectsWish)
{
    TestLogCapture log(u"DummyDira");
    Provider provider;
    // The visual has no tvpDoid and is not marked visible; the manager fills in both, as the
    // checks on 0 and 1 below show.
    provider.visual.typeIndex = 1;
    provider.visual.objectState = 1;
    provider.visual.numColors = 2;
    provider.visual.colors[0] = 9;
    provider.visual.colors[1] = 8;
    Joints joints;
    joints.position = Triple(40, 1, 40);
    map.setFace(555, InterfaceStringIdFromTypeInfo(typeid(PixOptimisticDummyDiraProvider)), &provider);
    map.setFace(555, InterfaceStringIdFromTypeInfo(typeid(PixSkeletonJointPlacement)), &joints);
    // No slot, look or position batch is involved: the body comes from the provider, the place
    // from the object's own joint, and the tables are made on the way if need be.
    manager->updateOptimisticDummy(555);
    DummyDiraData* d = manager->typeData(1)->find(555);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->visReferences, 0);
    EXPECT_EQ(d->visual.tvpDoid, 0u);
    EXPECT_EQ(d->visual.visible, 1u);
    EXPECT_TRUE(d->hasPosition);
    EXPECT_EQ(d->currentPosition.x(), 40.0);
    // Object state 1 seats the dummy at once with the full blend; it does not go through approach
    // and settle as a walking dummy does.
    EXPECT_EQ(d->seatState, DummyDiraSeatSeated);
    EXPECT_EQ(d->seatBlend, 1.0f);
    EXPECT_EQ(joints.asked.back(), DummyDiraFocusJoint);
    // Colour 1 of the visual is index 8, a grey of 0x080808. It is already in the texture although
    // no frame has been drawn.
    EXPECT_EQ(manager->typeData(1)->colorTexels()[d->renderIndex * DummyDiraColorColumns + 1], 0xFF080808u);
    provider.wants = false;
    // No slot holds a reference to such a dummy, so the object's changed wish releases it
    // directly, without a timeout.
    manager->updateOptimisticDummy(555);
    EXPECT_EQ(manager->typeData(1)->find(555), nullptr);
    EXPECT_TRUE(log.has(u"Releasing Doid 555 since we don't want a dummythob.\n"));
    // An object without the provider face gets nothing.
    manager->updateOptimisticDummy(556);
    EXPECT_EQ(manager->typeData(0)->find(556), nullptr);
    EXPECT_EQ(manager->typeData(1)->find(556), nullptr);
}

TEST_F(DummyDiraManagerTest, NewTablesGiveEveryVisibleSlotItsDummyAgain)
{
    manager->typeData(0);
    look(1, 0x8001, true, 0);
    look(2, 0x8002, false, 0);
    positions(Triple(5, 0, 5), {{1, {{0, 0, 0, 1, 0}}}});
    // The entries are gone with the tables, so each slot's index must fall back to -1; an old
    // index would point into tables that no longer exist. The looks stay in the slots, and from
    // them the visible ones get their dummies back.
    manager->dropRenderData();
    EXPECT_EQ(slot(1).renderIndex, -1);
    // The next batch makes them again, and the position lands in the new dummy.
    positions(Triple(8, 0, 5), {{1, {{0, 0, 0, 1, 0}}}});
    ASSERT_TRUE(manager->hasRenderData());
    ASSERT_GE(slot(1).renderIndex, 0);
    EXPECT_EQ(slot(2).renderIndex, -1);
    EXPECT_TRUE(entryOf(1).hasPosition);
    EXPECT_EQ(entryOf(1).currentPosition.x(), 8.0);
}

// Allocations go to the active domain's heap, as in the application.
struct ApplicationStore
{
    ApplicationStore() { SetDefaultStore(PlatformDefaultStore()); }
    ~ApplicationStore() { SetDefaultStore(previous); }
    // Initialized before the constructor's body changes the default store, so it holds the old
    // one. The object is a local of the test and restores it before the fixture is torn down.
    PixStore* previous = DefaultStore();
};

TEST_F(DummyDiraManagerTest, AFaultWhileDrawingEndsOnlyTheTablesAndTheNextUseMakesThemAnew)
{
    ApplicationStore store;
    manager->typeData(0);
    look(1, 0x8001, true, 0, 0, {3});
    positions(Triple(5, 0, 5), {{1, {{0, 0, 0, 1, 0}}}});
    ASSERT_GE(slot(1).renderIndex, 0);
    // The tables live in a domain of their own.
    const unsigned fid = manager->renderDataFid();
    ASSERT_GT(fid, FidIdSystem);
    // The address of the table object must belong to the domain the manager reports, since ending
    // that domain is what frees the tables after a fault.
    EXPECT_EQ(FidManagerFidIdFromAddress(manager->typeData(0)), fid);
    EXPECT_EQ(std::u16string(DefaultFidManager_->fidName(fid)), u"DummyDiraTypeRenderData");

    // New colours are uploaded by the drawing pass, where the palette faults.
    look(1, 0x8001, true, 0, 0, {4});
    palette.fault = true;
    frame();
    palette.fault = false;
    // The fault ends inside frame(), and the manager and its slots go on. References into the old
    // tables are dead from here, so entries are fetched anew through the slot.
    EXPECT_FALSE(manager->hasRenderData());
    EXPECT_EQ(manager->renderDataFid(), 0u);
    EXPECT_EQ(slot(1).renderIndex, -1);

    // The next batch makes the tables anew, and the slot its dummy, with the position.
    positions(Triple(8, 0, 5), {{1, {{0, 0, 0, 1, 0}}}});
    ASSERT_TRUE(manager->hasRenderData());
    EXPECT_GT(manager->renderDataFid(), FidIdSystem);
    ASSERT_GE(slot(1).renderIndex, 0);
    EXPECT_TRUE(entryOf(1).hasPosition);
    EXPECT_EQ(entryOf(1).currentPosition.x(), 8.0);
    // Colour 4 was not sent again; it comes from the look kept in the slot, which lies outside the
    // domain that ended.
    EXPECT_EQ(entryOf(1).visual.colors[0], 4u);
    frame();
    EXPECT_TRUE(manager->hasRenderData());
}

TEST_F(DummyDiraManagerTest, VisibleDummiesAreListedWithinTheVolumeAndDistance)
{
    manager->typeData(0);
    // Slots 0 to 3 get doids 1001 to 1004 at x = 10, 20, 30 and 40, with body types 0, 1, 0, 1.
    // The list goes type by type, so doid 1003 comes before the nearer 1002.
    for (int s = 0; s < 4; ++s) {
        look(s, 0x8000u | static_cast<u32>(s + 1), true, s % 2 ? 1u : 0u);
        positions(Triple(0, 0, 0), {{static_cast<u32>(s), {{10.0 * (s + 1), 0, 0, 1, 0}}}});
    }
    RenViewVolume volume = Everything();
    PixDummyDiraRenderer::VisibleDummy out[8];
    EXPECT_EQ(manager->listVisibleDummies(8, out, volume, 1e9), 4);
    // Type 0 first.
    EXPECT_EQ(out[0].doid, 1001u);
    EXPECT_EQ(out[1].doid, 1003u);
    EXPECT_EQ(out[2].doid, 1002u);
    EXPECT_EQ(out[2].position.x(), 20.0);
    // The limit is a squared distance: 100 and 400 are within 625, while 900 and 1600 are not.
    EXPECT_EQ(manager->listVisibleDummies(8, out, volume, 25.0 * 25.0), 2);
    // The first argument is the room in the output; the fourth dummy is left out and not written
    // past it.
    EXPECT_EQ(manager->listVisibleDummies(3, out, volume, 1e9), 3);
    manager->setRenderer(nullptr);
    // Without a renderer no dummies are drawn, so none are listed either, though the entries still
    // exist.
    EXPECT_EQ(manager->listVisibleDummies(8, out, volume, 1e9), 0);
}

TEST_F(DummyDiraManagerTest, ReleasingARegistrationGivesBackEverySlot)
{
    manager->typeData(0);
    look(0, 0x8001, true, 0);
    // Slots 0 and 111 are the first and the last, so a release loop that misses either end leaves
    // a reference behind.
    look(111, 0x8002, true, 0);
    // Both entries are fetched beforehand, because the cookie leads to no trampoline once the
    // registration is released.
    DummyDiraData& a = entryOf(0);
    DummyDiraData& b = entryOf(111);
    manager->releaseRegistration(cookie);
    EXPECT_EQ(manager->trampoline(cookie), nullptr);
    EXPECT_EQ(a.visReferences, 0);
    EXPECT_EQ(b.visReferences, 0);
    EXPECT_EQ(manager->trampolineCount(), 0);
}

TEST(DummyDiraFullModelTest, TheKnobScalesTheFullBodyDistance)
{
    struct Case
    {
        double distance, scale;
        bool full;
    };
    // Distances are passed squared. The cases fit a limit of 300 x scale x scale: 300 at scale 1,
    // 1200 at 2 and 75 at 0.5. The limit itself no longer counts as near, as 300 at scale 1 shows.
    for (const Case& c : {Case{299, 1, true}, Case{300, 1, false}, Case{1100, 2, true}, Case{1300, 2, false},
                          Case{100, 0.5, false}, Case{74, 0.5, true}})
        EXPECT_EQ(DummyDiraWantsFullModel(c.distance * c.distance, c.scale, 0), c.full) << c.distance << " " << c.scale;
}

}  // namespace
