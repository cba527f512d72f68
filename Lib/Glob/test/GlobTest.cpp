// The glob over block-library models written by the model writer and loaded by the model asset
// manager: shared models and their release, the missing-block check, placeholders, readiness,
// pose changes, and each block as presence, collision tester, target tester, paint target and
// clickable object.
#include "Glob/Glob.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "GlobTestOwner.h"
#include "Roviv/RovivSingleBall.h"
#include "TestWobClock.h"
#include "SomLoadRig.h"
#include "TestLogCapture.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"

#include "HostApi/PiWobSeat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Mat4Float Translation(double x, double y, double z)
{
    Mat4Float m;
    m.setIdentity();
    m.setElement(3, 0, float(x));
    m.setElement(3, 1, float(y));
    m.setElement(3, 2, float(z));
    return m;
}

GlobBlockDesc Block(const WChar* bubl, u32 family, const Mat4Float& at)
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.bublName = GetStringId(bubl);
    d.blockFamilyIndex = family;
    d.transform1 = d.transform2 = at;
    return d;
}

class GlobTest : public ::testing::Test
{
protected:
    GlobTest()
    {
        database = NewWorldPresenceDatabase();
        glob = NewGlob();
        glob->setUser(&owner);
        glob->setName(GetStringId(u"house"));
        glob->setEnvironment(env);
        glob->setDoid(0x1234);
        glob->setPresenceKind(3);
        glob->setPresenceDirectory(database->wobPresenceDirectory());
    }
    ~GlobTest() override
    {
        glob->clear();
        delete glob;
        database->deleteMe();
    }
    // The models load, then the glob steps.
    void settle()
    {
        rig.settle();
        glob->step();
    }
    void operate()
    {
        glob->setRunMode(RunModeOperating);
    }
    // Family 0 at the origin and family 1 at x = 10, the glob raised by 2, operating and loaded:
    // the wide block's top lies at y = 3 over x 10 to 12, z 0 to 2.
    void RaisedPair()
    {
        glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 0, 0);
        glob->addBlock(Block(u"blocks.model", 1, Translation(10, 0, 0)), 0, 0);
        FastOri identity;
        identity.setIdentity();
        glob->setPose(Triple(0, 2, 0), identity);
        operate();
        settle();
    }

    SomLoadRig rig;
    PixEnvironment* env = rig.env;
    TestLogCapture log{u"Glob"};
    PoxWorldPresenceDatabase* database;
    GlobTestOwner owner;
    Glob* glob;
};

TEST_F(GlobTest, EmptyGlobIsNeitherLoadedNorRenderReady)
{
    operate();
    glob->setRendererHolder(glob);
    glob->step();
    EXPECT_FALSE(glob->isLoaded());
    EXPECT_FALSE(glob->isRenderReady());
    EXPECT_EQ(glob->renderRadius(), 20.0);
    EXPECT_EQ(glob->collisionRadius(), 0.0);
    EXPECT_EQ(glob->nthBlock(0), nullptr);
    EXPECT_EQ(glob->findPlaceholder(0), nullptr);
}

TEST_F(GlobTest, BlocksOfOneBublShareOneModelUntilTheLastGoes)
{
    operate();
    GlobBlock* a = glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 1, 2);
    GlobBlock* b = glob->addBlock(Block(u"blocks.model", 1, Translation(5, 0, 0)), 3, 4);
    GlobBlock* c = glob->addBlock(Block(u"other.model", 0, Translation(0, 0, 9)), 5, 6);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->model, b->model);
    EXPECT_NE(a->model, c->model);
    EXPECT_EQ(glob->modelTableSize(), 2u);
    EXPECT_EQ(glob->numBlocks(), 3u);
    EXPECT_EQ(glob->nthBlock(1), b);
    EXPECT_EQ(glob->nthBlock(3), nullptr);
    EXPECT_EQ(b->indexInGlob(), 1u);
    EXPECT_EQ(glob->modelEntryIndex(c->model), 1u);

    glob->removeBlock(a);
    EXPECT_EQ(glob->modelTableSize(), 2u);
    EXPECT_EQ(glob->nthBlock(0), b);
    glob->removeBlock(b);
    EXPECT_EQ(glob->modelTableSize(), 1u);
    // The free list is last in, first out: the block removed last comes back first.
    GlobBlock* again = glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 0, 0);
    EXPECT_EQ(again, b);
    EXPECT_EQ(glob->modelTableSize(), 2u);
    // A new entry: its suffix is the table's count when it was made (other.model's entry is 1).
    EXPECT_EQ(glob->modelEntryIndex(again->model), 1u);
    EXPECT_EQ(glob->modelEntryIndex(c->model), 1u);
}

TEST_F(GlobTest, BlockBeyondTheBublsFamiliesKeepsTheGlobUnloaded)
{
    struct Case
    {
        u32 family;
        bool loads;
    };
    for (const Case k : {Case{2, false}, Case{1, true}}) {
        glob->clear();
        log.clear();
        glob->addBlock(Block(u"blocks.model", k.family, Translation(0, 0, 0)), 0, 0);
        glob->setRendererHolder(glob);
        operate();
        settle();
        EXPECT_EQ(glob->isLoaded(), k.loads) << k.family;
        EXPECT_EQ(glob->isCollisionReady(), k.loads) << k.family;
        const std::u16string text = u"Art error! Glob refers to non-existent block #" +
                                    std::u16string(k.family == 2 ? u"2" : u"1") +
                                    u" in bubl file.\n-   Glob =house.\n-   Bubl = blocks.model\n";
        EXPECT_EQ(log.has(text, 3), !k.loads) << k.family;
        glob->setRunMode(RunModeFrozen);
    }
}

TEST_F(GlobTest, PlaceholderBlocksHaveNoModel)
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.flags = GlobBlockFlagPlaceholder;
    GlobAddGroup(&d, 7, 70);
    glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 0, 0);
    GlobBlock* p = glob->addBlock(d, 0, 0);
    operate();
    settle();
    EXPECT_EQ(p->model, nullptr);
    EXPECT_TRUE(p->isPlaceholder());
    EXPECT_EQ(p->modelIndex(), 32u);
    EXPECT_EQ(glob->nthBlock(0)->modelIndex(), 0u);
    EXPECT_EQ(p->collisionRadius, 0.0);
    EXPECT_EQ(p->renderRadius, 0.0);
    EXPECT_EQ(glob->findPlaceholder(7), p);
    EXPECT_EQ(glob->findPlaceholder(8), nullptr);
    EXPECT_TRUE(glob->isCollisionReady());
    EXPECT_EQ(glob->modelTableSize(), 1u);
}

TEST_F(GlobTest, PoseChangesRecomputeOnceAndSetPoseCounts)
{
    struct Source final : PixGlobPoseSource
    {
        Triple positionAt(u64) override
        {
            ++reads;
            return where;
        }
        FastOri orientationAt(u64) override
        {
            FastOri o;
            o.setIdentity();
            return o;
        }
        Triple where{10, 0, 0};
        int reads = 0;
    } source;
    glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 0, 0);
    operate();
    settle();
    ASSERT_TRUE(glob->isCollisionReady());
    GlobBlock* b = glob->nthBlock(0);
    Triple p;
    double r = 0;
    glob->setPoseSource(&source);
    glob->step();
    EXPECT_EQ(owner.changes, 1);
    glob->step();
    glob->step();
    EXPECT_EQ(owner.changes, 1);
    b->positionAndRadiusAt(owner.step, &p, &r);
    // The file keeps coordinates on its grid: within 1e-3.
    EXPECT_NEAR(p.x(), 10.5, 1e-3);
    EXPECT_NEAR(p.y(), 1.0, 1e-3);
    source.where = Triple(0, 3, 0);
    glob->step();
    EXPECT_EQ(owner.changes, 2);

    glob->setPoseSource(nullptr);
    FastOri same;
    same.setIdentity();
    glob->setPose(Triple(0, 3, 0), same);
    glob->step();
    EXPECT_EQ(owner.changes, 3);
    glob->step();
    EXPECT_EQ(owner.changes, 3);
}

TEST_F(GlobTest, BlocksAreLocatedPresences)
{
    GlobBlock* a = glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, 0)), 0, 0);
    GlobBlock* b = glob->addBlock(Block(u"blocks.model", 1, Translation(0, 4, 0)), 0, 0);
    FastOri turned;
    turned.setHpr(90, 0, 0);
    glob->setPose(Triple(100, 0, 0), turned);
    operate();
    Triple p;
    double r = 0;
    // Before the models load: the glob position and 20.
    b->positionAndRadiusAt(owner.step, &p, &r);
    EXPECT_EQ(r, 20.0);
    EXPECT_DOUBLE_EQ(p.x(), 100.0);
    EXPECT_EQ(glob->presenceRegistrations(), 0u);
    settle();
    ASSERT_TRUE(glob->isCollisionReady());
    EXPECT_EQ(glob->presenceRegistrations(), 2u);
    EXPECT_EQ(a->presenceIfRegistered(), static_cast<PiWobPresence*>(a));
    // Family 1's square spans [0, 2] in x and z at y = 1 (+4): centre (1, 5, 1), radius sqrt(2).
    b->positionAndRadiusAt(owner.step, &p, &r);
    EXPECT_NEAR(r, std::sqrt(2.0), 1e-3);
    Triple local(1, 5, 1), world;
    FastOri::apply(local, turned, &world);
    EXPECT_NEAR(p.x(), 100 + world.x(), 1e-3);
    EXPECT_NEAR(p.y(), world.y(), 1e-3);
    EXPECT_NEAR(p.z(), world.z(), 1e-3);
    EXPECT_EQ(b->presenceDoid(), 0x1234u);
    EXPECT_EQ(b->presenceKind(), 3);
    EXPECT_EQ(b->presenceQueryInterface(InterfaceStringId<PixWobClickable>(), 0),
              static_cast<PixWobClickable*>(b));
    EXPECT_EQ(b->presenceQueryInterface(GetStringId(u"PiWobSeat"), 0), nullptr);
    // Asked by the seat face's own interface name, a block has no seat either.
    EXPECT_EQ(b->presenceQueryInterface(InterfaceStringId<PiWobSeat>(), 0), nullptr);
    EXPECT_EQ(b->presenceQueryInterface(GetStringId(u"PixSomethingElse"), 0), nullptr);
    ASSERT_EQ(owner.queried.size(), 1u);
    EXPECT_EQ(owner.queried[0], GetStringId(u"PixSomethingElse"));
    EXPECT_NEAR(glob->collisionRadius(), Triple(1, 5, 1).length() + std::sqrt(2.0), 1e-3);

    // An intangible block leaves the directory at the next computation.
    owner.intangible = a;
    glob->invalidateReadiness();
    glob->step();
    EXPECT_EQ(glob->presenceRegistrations(), 1u);
    EXPECT_EQ(a->presenceIfRegistered(), nullptr);
}

// Without a directory set, the glob takes the environment's when it starts operating.
TEST_F(GlobTest, BlocksEnterTheEnvironmentsDirectoryWhenTheGlobStartsOperating)
{
    SetWobPresenceDirectory(env, database->wobPresenceDirectory());
    GlobTestOwner own;
    Glob* g = NewGlob();
    g->setUser(&own);
    g->setName(GetStringId(u"shed"));
    g->setEnvironment(env);
    g->setDoid(0x5678);
    g->addBlock(Block(u"blocks.model", 0, Translation(50, 0, 0)), 0, 0);
    g->setRunMode(RunModeOperating);
    rig.settle();
    g->step();
    ASSERT_TRUE(g->isCollisionReady());
    EXPECT_EQ(g->presenceRegistrations(), 1u);
    // The block lies within a few units of x = 50.
    PixWobPresenceIterator* it = database->wobPresenceDirectory()->presencesInSphere(Triple(50, 0, 0), 5.0);
    ASSERT_NE(it, nullptr);
    int found = 0;
    while (PiWobPresence* p = it->nextPresence())
        found += p->presenceDoid() == 0x5678u;
    it->releaseIterator();
    EXPECT_EQ(found, 1);
    g->clear();
    EXPECT_EQ(g->presenceRegistrations(), 0u);
    delete g;
    SetWobPresenceDirectory(env, nullptr);
}

TEST_F(GlobTest, PresenceAnswersItsStepsAndItsPlaceAtAStep)
{
    // The pose moves with time: at step t the glob stands at (t, 0, 0), turned t degrees.
    struct Moving final : PixGlobPoseSource
    {
        Triple positionAt(u64 t) override { return Triple(double(t), 0, 0); }
        FastOri orientationAt(u64 t) override
        {
            FastOri o;
            o.setHpr(double(t), 0, 0);
            return o;
        }
    } source;
    GlobBlock* b = glob->addBlock(Block(u"blocks.model", 1, Translation(0, 4, 0)), 0, 0);
    operate();
    settle();
    ASSERT_TRUE(glob->isCollisionReady());
    glob->setPoseSource(&source);
    owner.step = 40;
    owner.shownStep = 38;
    for (PiWobPresence* p : {static_cast<PiWobPresence*>(glob), static_cast<PiWobPresence*>(b)}) {
        EXPECT_EQ(p->presenceKind(), 3);
        EXPECT_EQ(p->presenceDoid(), 0x1234u);
        EXPECT_EQ(p->presenceCurrentStep(), 40u);
        EXPECT_EQ(p->presenceStep(), 38u);
        FastOri o;
        ASSERT_EQ(p->presenceOrientationAt(30, &o), 0);
        FastOri expected;
        expected.setHpr(30, 0, 0);
        EXPECT_TRUE(FastOri::equal(o, expected));
    }
    Triple at;
    double r = 0;
    ASSERT_EQ(glob->presencePositionAt(20, &at, &r), 0);
    EXPECT_DOUBLE_EQ(at.x(), 20.0);
    ASSERT_EQ(glob->presencePositionAt(25, &at, &r), 0);
    EXPECT_DOUBLE_EQ(at.x(), 25.0);
    // The block: its collision sphere (centre (1, 5, 1) from the glob, radius sqrt(2)) at that step.
    for (u64 t : {0u, 90u}) {
        ASSERT_EQ(b->presencePositionAt(t, &at, &r), 0);
        FastOri turned;
        turned.setHpr(double(t), 0, 0);
        Triple world;
        FastOri::apply(Triple(1, 5, 1), turned, &world);
        EXPECT_NEAR(r, std::sqrt(2.0), 1e-3);
        EXPECT_NEAR(at.x(), double(t) + world.x(), 1e-3) << t;
        EXPECT_NEAR(at.y(), world.y(), 1e-3) << t;
        EXPECT_NEAR(at.z(), world.z(), 1e-3) << t;
    }
    glob->setPoseSource(nullptr);
}

TEST_F(GlobTest, ABallFindsABlockThroughTheDirectoryAndLandsOnIt)
{
    RaisedPair();
    ASSERT_TRUE(glob->isCollisionReady());

    // A ball of radius 0.5 sinking 0.05 into the second block's top (y = 1 + 2).
    RovivBallContactState state;
    state.step = 10;
    state.doid = 99;
    state.positionBefore = Triple(11, 3.45, 1);
    state.hitRadius = 0.5;
    state.contactRadius = 0.5;
    PixWobPresenceIterator* it = database->wobPresenceDirectory()->presencesInSphere(state.positionBefore, 1.0);
    std::vector<PiWobPresence*> found;
    while (PiWobPresence* p = it->nextPresence())
        found.push_back(p);
    it->releaseIterator();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], static_cast<PiWobPresence*>(glob->nthBlock(1)));
    auto* tester = static_cast<PixRovivCollTester*>(
        found[0]->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0));
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->collisionClass(), 4u);
    EXPECT_EQ(tester->collTesterId(), 0x1234u);
    EXPECT_EQ(tester->knownThroughStep(), 11);
    tester->addContacts(&state, state.slots, RovivContactSlotCount);
    ASSERT_EQ(state.slots[0].kind == RovivContactFree, false);
    EXPECT_NEAR(state.slots[0].normal.y(), 1.0, 1e-6);
    EXPECT_NEAR(state.slots[0].corrected.y(), 3.5, 1e-3);
    ASSERT_EQ(owner.collided.size(), 1u);
    EXPECT_EQ(owner.collided[0].block, glob->nthBlock(1));

    // An ignored ball gets nothing.
    RovivBallContactState ignored = state;
    for (RovivContactSlot& s : ignored.slots)
        s = RovivContactSlot{};
    owner.ignoredDoid = 99;
    tester->addContacts(&ignored, ignored.slots, RovivContactSlotCount);
    EXPECT_EQ(ignored.slots[0].kind, u32(RovivContactFree));
}

TEST_F(GlobTest, RaysHitTheNearerBlockAndClicksAndPaintReachTheOwner)
{
    GlobBlock* low = glob->addBlock(Block(u"blocks.model", 1, Translation(0, 0, 0)), 0, 0);
    GlobBlock* high = glob->addBlock(Block(u"blocks.model", 0, Translation(0, 3, 0)), 0, 0);
    operate();
    settle();
    ASSERT_TRUE(glob->isCollisionReady());
    RovivHitRecord hitLow, hitHigh;
    const Triple from(0.5, 10, 0.5), to(0.5, -10, 0.5);
    ASSERT_TRUE(low->hitAtStep(from, to, 0.0, 10, &hitLow));
    ASSERT_TRUE(high->hitAtStep(from, to, 0.0, 10, &hitHigh));
    EXPECT_NEAR(hitHigh.point.y(), 4.0, 1e-3);
    EXPECT_NEAR(hitLow.point.y(), 1.0, 1e-3);
    EXPECT_LT(hitHigh.distance, hitLow.distance);
    // Beside the small block only the wide one is met.
    EXPECT_FALSE(high->hitAtStep(Triple(1.5, 10, 1.5), Triple(1.5, -10, 1.5), 0.0, 10, &hitHigh));
    EXPECT_TRUE(low->hitAtStep(Triple(1.5, 10, 1.5), Triple(1.5, -10, 1.5), 0.0, 10, &hitLow));

    Triple point;
    EXPECT_TRUE(high->clickTest(from, to, &point));
    EXPECT_NEAR(point.y(), 4.0, 1e-3);
    EXPECT_FALSE(high->clickTest(Triple(5, 10, 5), Triple(5, -10, 5), &point));

    PixPaintgunTarget* paint = static_cast<PixPaintgunTarget*>(
        high->presenceQueryInterface(InterfaceStringId<PixPaintgunTarget>(), 0));
    ASSERT_NE(paint, nullptr);
    PaintgunHitRecord hit;
    hit.shooter = 0xFF00FF;
    hit.position = Triple(1, 2, 3);
    paint->onPaintHit(hit);
    paint->onPaintHitAtStep(6, hit);
    ASSERT_EQ(owner.painted.size(), 1u);
    EXPECT_EQ(owner.painted[0].block, high);
    EXPECT_EQ(owner.painted[0].value, double(0xFF00FF));
    ASSERT_EQ(owner.paintedAt.size(), 1u);
    EXPECT_EQ(owner.paintedAt[0].value, 6.0);
}

TEST_F(GlobTest, BlockIdsAndObstacletteFace)
{
    GlobBlockDesc d = Block(u"blocks.model", 0, Translation(0, 0, 0));
    d.id = 0x123;
    glob->addBlock(d, 0, 0);
    d.id = -1;
    glob->addBlock(d, 0, 0);
    d.id = 7;
    glob->addBlock(d, 0, 0);
    std::vector<u8> ids;
    glob->listBlockIds(&ids);
    EXPECT_EQ(ids, (std::vector<u8>{2, 0, 0, 0, 0x23, 0x01, 7, 0}));
    PixGlobObstacletteList* m = glob;
    EXPECT_EQ(m->obstacletteCount(), 0u);
    EXPECT_EQ(std::u16string(m->obstacletteName(5)), u"Out Of Range");
    EXPECT_EQ(std::u16string(m->category()), u"Uncategorized");
    EXPECT_EQ(m->readinessCounter(), 0u);
    operate();
    settle();
    EXPECT_EQ(m->readinessCounter(), 1u);
}

TEST_F(GlobTest, BoxesHoldTheBlocksCorners)
{
    GlobBlockDesc marker = GlobDefaultBlockDesc();
    marker.flags = GlobBlockFlagPlaceholder | GlobBlockFlagTwoTransforms;
    marker.transform1 = Translation(5, 0, 0);
    marker.transform2 = Translation(5, 3, 0);
    GlobBlock* p = glob->addBlock(marker, 0, 0);
    GlobBlock* b = glob->addBlock(Block(u"blocks.model", 0, Translation(0, 0, -4)), 0, 0);
    glob->setRendererHolder(glob);
    operate();
    settle();
    // The unit cube about the origin: its top by the second transform, its bottom by the first.
    Extent box;
    p->extendBox(&box);
    EXPECT_EQ(box.minExtent().x(), 4.5);
    EXPECT_EQ(box.maxExtent().x(), 5.5);
    EXPECT_EQ(box.minExtent().y(), -0.5);
    EXPECT_EQ(box.maxExtent().y(), 3.5);
    EXPECT_EQ(box.maxExtent().z(), 0.5);
    // Turned a quarter about the vertical axis, x becomes z.
    FastOri quarter;
    quarter.setHpr(90, 0, 0);
    Extent turned;
    p->extendBoxRotated(&turned, quarter);
    EXPECT_NEAR(std::fabs(turned.maxExtent().z() - turned.minExtent().z()), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(turned.minExtent().z()), 5.5, 1e-6);
    // A loaded block whose geometry was loaded without its vertex buffers (no graphics) has no
    // positions to hold: the box stays as it was, and so does its render sphere.
    ASSERT_TRUE(glob->isLoaded());
    b->extendBox(&box);
    EXPECT_EQ(box.minExtent().z(), -0.5);
    EXPECT_EQ(box.maxExtent().x(), 5.5);
    EXPECT_EQ(b->renderRadius, 0.0);
}

struct BallUser final : PixRovivSingleBallUser
{
    void collided(s64 step, u64, bool, const RovivContactSlot& slot) override
    {
        steps.push_back(step);
        normals.push_back(slot.normal);
    }
    std::vector<s64> steps;
    std::vector<Triple> normals;
};

TEST_F(GlobTest, AStepPhysicsBallFallingOntoABlockCollidesWithIt)
{
    RaisedPair();
    ASSERT_TRUE(glob->isCollisionReady());

    TestWobClock clock;
    clock.currentStepNumber = 100;
    clock.stateWindowLow = -20;
    clock.stateWindowHigh = 19;
    PoxRovivSingleBall* ball = NewRovivSingleBall();
    ball->setServices(database->wobPresenceDirectory(), &clock, nullptr);
    BallUser user;
    ball->setSingleBallUser(&user);
    ball->setDoid(99);
    ball->setMass(0.01);
    ball->setRadius(0.05);
    ball->setMinHitRadius(0.05);
    ball->setThinMediumDragGain(0.0);
    // 1 m per step straight down onto the wide block's top at y = 3 (x 10 to 12, z 0 to 2).
    ball->setPosVel(100, Triple(11, 10, 1), Triple(0, -30, 0));
    ball->advanceTo(112);
    // It reaches the top at step 107; the hit comes with that step or the one starting there, found
    // by the block's target tester (the projectile sweeps its path through target testers).
    ASSERT_FALSE(user.steps.empty());
    EXPECT_GE(user.steps[0], 107);
    EXPECT_LE(user.steps[0], 108);
    EXPECT_NEAR(user.normals[0].y(), 1.0, 1e-6);
    ball->releaseSubthob();
}

} // namespace
