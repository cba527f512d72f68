// The colliding model over a model written by the model writer and its collision geometry: the
// presence before and after the geometry loads, contacts refused for the owner's own balls, for
// step 0, filtered steps and vetoes, clicks that ignore the filter, invalid poses, an owner that
// faults, and the switch to drawing the collision geometry.
#include "SwobModel/SwobCollidingModel.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Math/FastOri.h"
#include "RecordingRenderSystem.h"
#include "RecordingSom.h"
#include "SomLoadRig.h"
#include "SwobTestModelOwner.h"
#include "TestLogCapture.h"
#include "ZamtaCore/Fatal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

FastOri Identity()
{
    FastOri o;
    o.setIdentity();
    return o;
}

// A ball of radius 0.5 sinking 0.05 into the square at y = 1 over [10, 11] x [0, 1].
RovivBallContactState Ball(u64 doid, s64 step)
{
    RovivBallContactState s;
    s.step = step;
    s.doid = doid;
    // The centre stands over the middle of the square, and 1.45 less the radius 0.5 puts the
    // lowest point at y 0.95.
    s.positionBefore = Triple(10.5, 1.45, 0.5);
    s.hitRadius = 0.5;
    s.contactRadius = 0.5;
    return s;
}

// Only the first slot is read: each test passes a freshly made ball, so a contact that was added
// shows up there and a refused one leaves the slot free.
bool Touched(const RovivBallContactState& s)
{
    return s.slots[0].kind != RovivContactFree;
}

struct Filter final : PixSwobStepFilter
{
    // A non-zero value rejects the step. With rejected at 5, step 5 gets 1 and step 6 gets 0.
    void filterStep(u64 step, u32* value) override { *value = step == rejected ? 1 : 0; }
    u64 rejected = 0;
};

// Returns 0 for a known pose and 1 for none. On failure it leaves its outputs untouched, so
// whatever position or orientation the caller then sees was written by the model itself.
struct Query final : PixPoseQuery
{
    int poseAt(u64, Triple* p, Triple* v, FastOri* o, int) override
    {
        if (fails)
            return 1;
        *p = Triple(10, 0, 0);
        *v = Triple(0, 0, 0);
        *o = Identity();
        return 0;
    }
    bool fails = false;
};

// Builds a fully configured model around one loaded som and its collision geometry. The geometry
// is not ready when the constructor returns; a test that needs contacts or hits calls settle()
// first and then checks collisionReady().
class SwobCollidingModelTest : public ::testing::Test
{
protected:
    SwobCollidingModelTest()
    {
        som = rig.manager->somFactory()->makeSom(GetStringId(u"blocks.model"));
        geometry = MakeCollisionModelGeometryInstance(som);
        cm = NewSwobCollidingModel();
        cm->setOwner(&owner);
        cm->setEnvironment(env);
        cm->setModel(som);
        cm->setCollisionGeometry(geometry);
        // The fixed pose shifts the square from [0, 1] to [10, 11] in x, which is why the balls
        // and segments below aim at x 10.5.
        cm->setFixedPose(Triple(10, 0, 0), Identity());
        cm->setCollisionClass(7);
        cm->setRunMode(RunModeOperating);
    }
    ~SwobCollidingModelTest() override
    {
        geometry->unlockGeometry(); // the maker's lock; the model's goes with it
        // The model is deleted while the som, the owner and the rig are still alive; the members
        // are destroyed only after this body ends.
        cm->deleteMe();
        som->releaseSom();
    }
    void settle() { rig.settle(); }

    SomLoadRig rig;
    // Initialised from rig, so it has to stay declared after it: members are initialised in
    // declaration order.
    PixEnvironment* env = rig.env;
    PixSom* som;
    PixCollisionGeometry* geometry;
    SwobTestModelOwner owner;
    PixSwobCollidingModel* cm;
};

TEST_F(SwobCollidingModelTest, RadiusZeroUntilTheGeometryLoads)
{
    Triple p;
    // The radius starts at -1 so that the zero expected below proves it was written, not merely
    // left alone.
    double r = -1;
    EXPECT_FALSE(cm->collisionReady());
    // The pose counts as known, with result 0, even before the geometry has loaded; only the
    // radius is held at 0.
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 0);
    EXPECT_EQ(p.x(), 10.0);
    EXPECT_EQ(r, 0.0);
    settle();
    ASSERT_TRUE(cm->collisionReady());
    EXPECT_TRUE(cm->modelReady());
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 0);
    // The outer radius: the distance of the square's centre (0.5, 1, 0.5) from the model's origin
    // plus the sqrt(0.5) of its corners from that centre.
    EXPECT_NEAR(r, std::sqrt(1.5) + std::sqrt(0.5), 1e-3);
    // Compared without a tolerance, because the model has to report the geometry's own radius and
    // not a second calculation of it. The value is about 1.2247 + 0.7071 = 1.9319.
    EXPECT_EQ(r, geometry->radiusAt(5));
    PiWobPresence* presence = cm->presence();
    EXPECT_EQ(presence->presenceDoid(), 0x5000u);
    EXPECT_EQ(presence->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0),
              static_cast<void*>(cm->collTester()));
    EXPECT_EQ(presence->presenceQueryInterface(GetStringId(u"PixOther"), 0), nullptr);
    // Two interfaces were asked for but the owner recorded one query: the model answers for its
    // own tester and passes on only what it does not know.
    ASSERT_EQ(owner.queried.size(), 1u);
    EXPECT_EQ(cm->collTester()->collisionClass(), 7u);
    EXPECT_EQ(cm->collTester()->knownThroughStep(), 9);
}

TEST_F(SwobCollidingModelTest, BallsOfTheOwnerNeverCollideAndVetoesHold)
{
    settle();
    ASSERT_TRUE(cm->collisionReady());
    // A stranger's ball comes first and must touch. Without it the two refusals below would also
    // pass if the geometry never gave a contact.
    RovivBallContactState other = Ball(0x77, 5);
    cm->collTester()->addContacts(&other, other.slots, RovivContactSlotCount);
    ASSERT_TRUE(Touched(other));
    EXPECT_NEAR(other.slots[0].normal.y(), 1.0, 1e-6);
    // The corrected centre rests on the face: height 1.0 plus radius 0.5 gives 1.5, up from 1.45.
    EXPECT_NEAR(other.slots[0].corrected.y(), 1.5, 1e-3);

    // Same place and step as the ball that touched; only the identifier differs, and it equals the
    // presenceDoid of the model.
    RovivBallContactState own = Ball(0x5000, 5);
    cm->collTester()->addContacts(&own, own.slots, RovivContactSlotCount);
    EXPECT_FALSE(Touched(own));

    owner.vetoAll = true;
    // Step 6 instead of 5, so that the last entry in owner.vetoed shows the owner was asked with
    // this ball's step.
    RovivBallContactState vetoed = Ball(0x77, 6);
    cm->collTester()->addContacts(&vetoed, vetoed.slots, RovivContactSlotCount);
    EXPECT_FALSE(Touched(vetoed));
    EXPECT_EQ(owner.vetoed.back(), 6u);
}

TEST_F(SwobCollidingModelTest, StepZeroAndFilteredStepsGiveNothingButClicksIgnoreTheFilter)
{
    settle();
    Filter filter;
    filter.rejected = 5;
    // The segment runs straight down through the middle of the square, so a miss can only come
    // from the step or the filter.
    const Triple above(10.5, 10, 0.5), below(10.5, -10, 0.5);
    RovivHitRecord hit;
    struct Case
    {
        s64 step;
        bool filtered;
        bool meets;
    };
    // Contacts and hits must agree in each case. Step 0 fails even without a filter, step 5 fails
    // only while the filter is set, and step 6 passes with the filter set because only 5 is
    // rejected.
    for (const Case c : {Case{0, false, false}, Case{5, true, false}, Case{5, false, true}, Case{6, true, true}}) {
        cm->setStepFilter(c.filtered ? &filter : nullptr);
        RovivBallContactState ball = Ball(0x77, c.step);
        cm->collTester()->addContacts(&ball, ball.slots, RovivContactSlotCount);
        EXPECT_EQ(Touched(ball), c.meets) << c.step << c.filtered;
        EXPECT_EQ(cm->targetTester()->hitAtStep(above, below, 0.0, c.step, &hit), c.meets) << c.step << c.filtered;
    }
    // The owner's step (5) is filtered, yet a click meets the model.
    cm->setStepFilter(&filter);
    // sphereHit is given no step and uses the owner's, so the filter applies to it and it returns
    // 0, while the clickTest below succeeds on the same segment.
    EXPECT_EQ(cm->targetTester()->sphereHit(above, below, 0.0, &hit, 0), 0);
    Triple point;
    ASSERT_TRUE(cm->clickable()->clickTest(above, below, &point));
    EXPECT_NEAR(point.y(), 1.0, 1e-3);
    // x 12 lies beyond the square's edge at 11, so ignoring the filter does not turn a real miss
    // into a hit.
    EXPECT_FALSE(cm->clickable()->clickTest(Triple(12, 10, 0.5), Triple(12, -10, 0.5), &point));
}

TEST_F(SwobCollidingModelTest, AnInvalidPoseTakesTheModelOutOfTheWorld)
{
    settle();
    Query query;
    cm->setPoseQuery(&query);
    query.fails = true;
    Triple p;
    double r = -1;
    // Result 1 means no valid pose. The far position (z 6000000) and the zero radius are the
    // model's own answer, as the failing query writes nothing.
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 1);
    EXPECT_EQ(p.x(), 0.0);
    EXPECT_EQ(p.z(), 6000000.0);
    EXPECT_EQ(r, 0.0);
    FastOri o;
    EXPECT_EQ(cm->orientationAt(5, &o), 1);
    EXPECT_TRUE(FastOri::equal(o, Identity()));
    EXPECT_EQ(cm->poseAt(5, &p, &o), 1);
    RovivBallContactState ball = Ball(0x77, 5);
    cm->collTester()->addContacts(&ball, ball.slots, RovivContactSlotCount);
    EXPECT_FALSE(Touched(ball));
    RovivHitRecord hit;
    EXPECT_FALSE(cm->targetTester()->hitAtStep(Triple(10.5, 10, 0.5), Triple(10.5, -10, 0.5), 0.0, 5, &hit));

    // The failure is not remembered: once the query answers again, the same model is back at x 10
    // with its radius, without being configured anew.
    query.fails = false;
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 0);
    EXPECT_EQ(p.x(), 10.0);
    EXPECT_GT(r, 0.0);
}

TEST_F(SwobCollidingModelTest, PresenceAnswersTheOwnersStepsAndThePoseAtAStep)
{
    // At step t the model stands at (10 + t, 0, 0) turned t degrees; step 13 has no pose.
    struct Moving final : PixPoseQuery
    {
        int poseAt(u64 t, Triple* p, Triple* v, FastOri* o, int) override
        {
            if (t == 13)
                return 1;
            *p = Triple(10.0 + double(t), 0, 0);
            *v = Triple(0, 0, 0);
            o->setHpr(double(t), 0, 0);
            return 0;
        }
    } moving;
    settle();
    cm->setPoseQuery(&moving);
    // The two steps differ on purpose: equal values would hide a mix-up between
    // presenceCurrentStep and presenceStep.
    owner.step = 12;
    owner.shownStep = 11;
    PiWobPresence* presence = cm->presence();
    cm->setInstanceIndex(5);
    EXPECT_EQ(presence->presenceKind(), 5);
    EXPECT_EQ(presence->presenceCurrentStep(), 12u);
    EXPECT_EQ(presence->presenceStep(), 11u);
    Triple p;
    double r = -1;
    ASSERT_EQ(presence->presencePositionAt(3, &p, &r), 0);
    EXPECT_EQ(p.x(), 13.0);
    EXPECT_NEAR(r, std::sqrt(1.5) + std::sqrt(0.5), 1e-3);
    ASSERT_EQ(presence->presencePositionAt(7, &p, &r), 0);
    EXPECT_EQ(p.x(), 17.0);
    FastOri o;
    ASSERT_EQ(presence->presenceOrientationAt(30, &o), 0);
    FastOri expected;
    expected.setHpr(30, 0, 0);
    EXPECT_TRUE(FastOri::equal(o, expected));
    // No pose at step 13: unknown, out of the world.
    EXPECT_EQ(presence->presencePositionAt(13, &p, &r), 1);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(presence->presenceOrientationAt(13, &o), 1);
    // moving is a local, while cm lives until the fixture's destructor, so the model lets go of it
    // before the scope ends.
    cm->setPoseQuery(nullptr);
}

// Faults as soon as the model asks for the owner's step; the rest behaves like the ordinary test
// owner.
struct FaultingOwner final : SwobTestModelOwner
{
    u64 currentStep() override { RaiseAccessFault(); }
};

TEST_F(SwobCollidingModelTest, AFaultingOwnerEndsOnlyItsDomainAndTheModelLeavesTheWorld)
{
    settle();
    StdFidImpl* fids = FidProcessManager();
    unsigned domain = 0;
    {
        // The system scope covers only the creation of the domain and ends before the owner is
        // built.
        FidSystemScope system;
        domain = fids->newFid(0x100);
    }
    // The owner is placed in the new domain's memory, so that its fault ends that domain and not
    // the one the test runs in.
    auto* faulting = new (fids->allocateIn(domain, sizeof(FaultingOwner))) FaultingOwner;
    cm->setOwner(faulting);
    TestLogCapture all;
    RovivHitRecord hit;
    // The first call that needs the owner's step. The fault is contained and comes back as an
    // ordinary miss, 0.
    EXPECT_EQ(cm->targetTester()->sphereHit(Triple(10.5, 10, 0.5), Triple(10.5, -10, 0.5), 0.0, &hit, 0), 0);
    Triple p;
    double r = -1;
    // The fixed pose is still set, yet the model answers as it does for an invalid pose: the
    // earlier fault has taken it out of the world.
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 1);
    EXPECT_EQ(p.z(), 6000000.0);
    EXPECT_EQ(r, 0.0);
    RovivBallContactState ball = Ball(0x77, 5);
    cm->collTester()->addContacts(&ball, ball.slots, RovivContactSlotCount);
    EXPECT_FALSE(Touched(ball));
    // Three calls were made on the model but the message appears once: the fault is reported when
    // it happens, not at each later call.
    EXPECT_EQ(all.count(u"the owner faulted; the model leaves the world", 2), 1);
    // A new owner brings it back.
    cm->setOwner(&owner);
    EXPECT_EQ(cm->positionAndRadiusAt(5, &p, &r), 0);
}

class RecordingViewable final : public PixSomViewable
{
public:
    bool attachDesc(ViewerSubviewableDesc*, u8) override
    {
        ++attaches;
        return true;
    }
    // The only place that sets lastValue; the plain draw leaves it, so the value of an earlier
    // draw can still be checked later.
    void drawWithValues(PixRenderer*, const SomDrawRecord& record, double a, double) override
    {
        ++draws;
        lastDistance = record.distance;
        lastValue = a;
    }
    void draw(PixRenderer*, const SomDrawRecord& record) override
    {
        ++draws;
        lastDistance = record.distance;
    }
    int attaches = 0;
    int draws = 0;
    double lastDistance = 0;
    double lastValue = 0;
};

// Reports itself loaded with radius 1 and never gives a contact or hit. Only the locks, unlocks
// and collision draws are counted.
class CountingGeometry final : public PixCollisionGeometry
{
public:
    bool segmentHit(const Triple&, const Triple&, double, u64, CollisionHitRecord*) override { return false; }
    void addContacts(PixCollisionBall*) override {}
    void setPoseSource(PixPoseSource*) override {}
    void setPoseQuery(PixPoseQuery*) override {}
    void setFixedPose(const Triple&, const FastOri&) override {}
    void setScaleSource(PixScaleSource*) override {}
    void setScale(double, double, double) override {}
    void setSurfaceValue(u32) override {}
    int loadState() override { return 1; }
    double radiusAt(u64) override { return 1.0; }
    void boundsAt(Extent*, u64) override {}
    int sphereAt(u64, double*, Triple*) override { return 0; }
    void matrixAt(Mat4Float*, u64) override {}
    void setListener(PixCollisionGeometryListener*) override {}
    void lockGeometry() override { ++locks; }
    void unlockGeometry() override { ++unlocks; }
    void drawCollision(u64, PixRenderer*) override { ++draws; }
    int locks = 0;
    int unlocks = 0;
    int draws = 0;
};

TEST_F(SwobCollidingModelTest, ModelSwitchTwoDrawsTheCollisionGeometryWithin302Draws)
{
    // Hides the fixture's rig inside this test; env still belongs to the fixture's one.
    RecordingRenderSystem rig;
    ASSERT_TRUE(rig.system->beginFrame());
    PixRenSceneContext* scene = rig.system->newImmediateRenderer();
    scene->beginScene();
    RecordingViewable viewable;
    RecordingSom drawn(GetStringId(u"drawn.model"));
    drawn.viewableAnswer = &viewable;
    CountingGeometry counting;
    SetViewer(env, reinterpret_cast<PixViewer*>(&rig));
    PixSwobCollidingModel* m = NewSwobCollidingModel();
    m->setOwner(&owner);
    m->setEnvironment(env);
    m->setModel(&drawn);
    m->setCollisionGeometry(&counting);
    // The model locks the geometry on taking it, and the matching unlock is expected when the
    // model is deleted.
    EXPECT_EQ(counting.locks, 1);
    m->setFixedPose(Triple(1, 2, 3), Identity());
    SwobRenderContext context;
    context.target = scene->renderer();
    m->setRenderContext(&context);
    ViewerSubviewableDesc desc;
    desc.distance = 42.0;
    // The description arrives before the model operates. The model fills in detail, level and the
    // position from its fixed pose (1, 2, 3), and the attach is checked once the run mode is set.
    m->attachDesc(&desc);
    EXPECT_EQ(desc.detail, 0.01);
    EXPECT_EQ(desc.level, 1);
    EXPECT_EQ(desc.position.y(), 2.0);
    m->setRunMode(RunModeOperating);
    EXPECT_EQ(m->descState(), 0); // attached
    EXPECT_EQ(viewable.attaches, 1);

    EnvSetInteger(env, GetStringId(u"model"), 2);
    const SwobDrawValues values{3.0, 4.0};
    // The changed variable does not take effect at once: the 301 draws of this loop still reach
    // the viewable, and the next one, the 302nd, draws the collision geometry. Only draw 0 passes
    // values, so lastValue stays 3.0 through the 300 plain draws.
    for (int i = 0; i < 301; ++i)
        m->draw(9, i == 0 ? &values : nullptr);
    EXPECT_EQ(viewable.draws, 301);
    EXPECT_EQ(viewable.lastValue, 3.0);
    EXPECT_EQ(viewable.lastDistance, 42.0);
    EXPECT_EQ(counting.draws, 0);
    ASSERT_FALSE(drawn.details.empty());
    // The detail request pairs the distance from the description (42) with the first argument of
    // draw (9).
    EXPECT_EQ(drawn.details[0], std::make_pair(42.0, 9.0));
    m->draw(9, nullptr);
    EXPECT_EQ(counting.draws, 1);
    EXPECT_EQ(viewable.draws, 301);
    EXPECT_TRUE(m->drawsCollision());

    // A zero owner step or a hidden description draws nothing.
    owner.step = 0;
    m->draw(9, nullptr);
    EXPECT_EQ(counting.draws, 1);
    // The step is valid again, so the hidden description alone has to stop the next draw.
    owner.step = 5;
    desc.visible = 0;
    m->draw(9, nullptr);
    EXPECT_EQ(counting.draws, 1);

    // The model goes before the locals it points to, and must give back both its lock on the
    // geometry and its reference to drawn.
    m->deleteMe();
    EXPECT_EQ(counting.unlocks, 1);
    EXPECT_EQ(drawn.references, 1);
    scene->endScene();
    scene->deleteMe();
    // env outlives this test's rig, so the pointer to the local is taken out again.
    SetViewer(env, nullptr);
}

} // namespace
