// Collisions agreed by two copies of one object (a ball of object A meets the actor of object B):
// the controlling clone reports, the source of truth verifies and sends the outcome, and both
// copies' balls take it; unconfirmed reports, quiet steps, the actor limit, the source of truth
// answering by itself after four silent episodes, and the responses that strike, keep the ball
// moving or stay local.
#include "Dswob/DswobCollidingActorHelper.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Roviv/RovivRoot.h"
#include "DirectDoidDiraMap.h"
#include "DomainRun.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "TestWobClock.h"
#include "TwoCopyHost.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/RunMode.h"

#include "../../Roviv/test/RovivBallTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u64 ObjectDoid = 0x500;
constexpr u64 OtherDoid = 9;
constexpr u64 SobHost = 1;
constexpr u64 CloneHost = 2;

enum class FaultKind { Access, Exception };

void Fault(FaultKind kind)
{
    if (kind == FaultKind::Exception)
        throw std::runtime_error("broke");
    RaiseAccessFault();
}

// Object B as one copy sees it: its actor reports a penetrating contact below the ball.
struct OtherActor final : PixRovivCollidingActor
{
    void* actorQueryInterface(const StringId&, s32) override { return nullptr; }
    s64 actorCurrentStep() override { return clock ? clock->currentStepNumber : 0; }
    u32 actorKind() override { return 0; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot* slot) override
    {
        ++tested;
        slot->kind = kind;
        slot->point = Triple(1, 1.5, 3);
        slot->corrected = Triple(1, 2, 3);
        slot->normal = Triple(0, 1, 0);
        slot->velocity = surface;
        slot->distance = 0.1;
        return 4;
    }
    u64 actorDoid() override { return doid; }
    void struckBy(PixRovivCollidingActor*, s64, s64, u8) override
    {
        if (fault)
            RaiseAccessFault();
        ++struck;
    }

    WobClock* clock = nullptr;
    u64 doid = OtherDoid;
    u32 kind = RovivContactPenetrating;
    Triple surface{0, 0, 0};
    int tested = 0;
    int struck = 0;
    bool fault = false;
};

// What the physics root found near the object: testers standing for actors.
struct Near final : PixRovivCollTester
{
    explicit Near(PixRovivCollidingActor* a) : actor(a) {}
    const void* collTesterObject() override { return nullptr; }
    u64 collTesterId() override { return 0; }
    s64 knownThroughStep() override { return 0; }
    u32 collisionClass() override { return 3; }
    void addContacts(RovivBallContactState*, RovivContactSlot*, int) override {}
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }
    void* collTesterQueryInterface(const StringId& name, s32 index) override
    {
        if (faults)
            Fault(kind);
        return index == -1 && name == InterfaceStringId<PixRovivCollidingActor>() ? actor : nullptr;
    }
    PixRovivCollidingActor* actor;
    bool faults = false;  // the tester's object faults when asked for its actor
    FaultKind kind = FaultKind::Access;
};

struct Interacting final : PixDswobInteractingSource
{
    void setCollectInteracting(bool on) override { collecting = on; }
    // As the root: at most its table of RovivRootMaxInteracting.
    int interactingAt(s64, PixRovivCollTester** out) override
    {
        const size_t n = std::min<size_t>(testers.size(), RovivRootMaxInteracting);
        for (size_t i = 0; i < n; ++i)
            out[i] = testers[i];
        return static_cast<int>(n);
    }
    void noteInteraction(s64 step) override { noted.push_back(step); }
    bool collecting = false;
    std::vector<PixRovivCollTester*> testers;
    std::vector<s64> noted;
};

struct Controller final : PixDswobControllerSource
{
    u64 controllerAt(s64) override { return host; }
    u64 host = CloneHost;
};

struct User final : PixDswobCollidingActorHelperUser
{
    PixRovivStateMan* collisionStateMan() override { return nullptr; }
    s64 testStep() override { return quiet ? 0 : clock->currentStepNumber; }
    PixRovivCollidingActor* ownActor() override { return &own; }
    int orientationAt(s64, FastOri*) override { return 1; }
    bool acceptActor(PixRovivCollidingActor* actor) override { return actor != refused; }
    u8 chooseResponse(s64, PixRovivCollidingActor*, PoxRovivBallHelper*, const RovivCollisionRecord&) override
    {
        return response;
    }
    void collisionApplied(PoxRovivBallHelper*, const RovivCollisionOutcome&) override { ++applied; }
    void contactSeen(PoxRovivBallHelper*, const RovivCollisionRecord&) override { ++seen; }
    void overrideNotice(s64 step, PoxRovivBallHelper*, const RovivCollisionOutcome& o) override
    {
        notices.push_back(step);
        last = o;
    }

    WobClock* clock = nullptr;
    OtherActor own;
    bool quiet = false;
    PixRovivCollidingActor* refused = nullptr;
    u8 response = 3;
    int applied = 0;
    int seen = 0;
    std::vector<s64> notices;
    RovivCollisionOutcome last;
};

// The object's record in the host: records of the helper go to the host's loopback.
class Record final : public StubDiraAdmin, public PiDobDeveSink, public PiDobDanimSink
{
public:
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length) override
    {
        deves.push_back(bytes(buffer, offset, length));
        return false;
    }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        danims.push_back(bytes(buffer, offset, length));
        return false;
    }
    static std::vector<u8> bytes(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> out(length);
        const u8* data = buffer->getData(offset, out.data(), length);
        std::copy(data, data + length, out.begin());
        return out;
    }
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
};

class Actors final : public DirectDoidDiraMap
{
public:
    void* interfaceOfDoid(u64 doid, const StringId&, int) override { return doid == OtherDoid ? actor : nullptr; }
    PixRovivCollidingActor* actor = nullptr;
};

// One copy of object A with one ball.
struct Copy
{
    Copy(TestWobClock* clock, u32 type, u64 host) : clock(clock)
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        PixEnvironment* env = store->environment();
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(clock));
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&actors));
        env->setIntegerVariable(StringId(u"localHostAddr"), host);
        hosts.admins[ObjectDoid] = &record;
        other.clock = clock;
        actors.actor = &other;
        user.clock = clock;
        ball = NewRovivBallHelper();
        ball->setStateSink(&states);
        ball->setRoot(&root);
        ball->setMass(1.0);
        ball->setRadius(0.5);
        ball->setBounceFactor(0.5);
        ball->setRunMode(RunModeOperating);
        helper.setUser(&user);
        helper.setControllerSource(&controller);
        helper.setPhysicsRoot(&near);
        helper.setCodeBase(0x83);
        EXPECT_EQ(helper.addColliderWithRadius(ball, 0.5), 0);
        near.testers.push_back(&nearOther);
        PixSubthob* part = helper.subthob();
        part->setEnvironment(env);
        part->setDoid(ObjectDoid);
        part->setDiraType(type);
        part->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        ball->release();
        store->deleteMe();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // The ball falls at 2 m/s where B's surface is.
    void ballAt(s64 step)
    {
        RovivBallState s;
        s.active = 1;
        s.position = Triple(1, 2, 3);
        s.velocity = Triple(0, -2, 0);
        states.states[step] = s;
        root.now = clock->currentStepNumber;
    }
    bool overrideAt(s64 step, RovivCollisionOutcome* out) { return ball->collisionResponder()->overrideAt(step, out); }

    TestWobClock* clock;
    PoxHashingEnvironment* store;
    StubDiraMan hosts;
    Record record;
    Actors actors;
    OtherActor other;
    Near nearOther{&other};
    Interacting near;
    Controller controller;
    User user;
    MapStore states;
    TestRoot root;
    PoxRovivBallHelper* ball;
    DswobCollidingActorHelper helper;
};

class DswobCollidingActorHelperTest : public ::testing::Test
{
protected:
    DswobCollidingActorHelperTest() { host.clock().currentStepNumber = 1000; }

    // One step of both copies at the current step: the clone first, records delivered as the
    // host does (the source of truth's own danims come back to it at once).
    void stepBoth()
    {
        const s64 now = host.clock().currentStepNumber;
        for (Copy* c : {&sob, &clone})
            c->ballAt(now);
        clone.helper.subthob()->step();
        deliver();
        sob.helper.subthob()->step();
        deliver();
    }

    void deliver()
    {
        for (const std::vector<u8>& d : clone.record.deves)
            EXPECT_TRUE(sob.helper.receiveDeveRecord(ObjectDoid, d.data() + 1, static_cast<u32>(d.size() - 1)));
        deves += clone.record.deves.size();
        clone.record.deves.clear();
        for (const std::vector<u8>& d : sob.record.danims) {
            for (Copy* c : {&sob, &clone})
                EXPECT_TRUE(c->helper.receiveDanimRecord(d.data() + 1, static_cast<u32>(d.size() - 1)));
        }
        danims += sob.record.danims.size();
        sob.record.danims.clear();
    }

    TwoCopyHost host{0};
    Copy sob{&host.clock(), DswobCollidingActorHelper::DiraTypeSob, SobHost};
    Copy clone{&host.clock(), DswobCollidingActorHelper::DiraTypeClone, CloneHost};
    size_t deves = 0;
    size_t danims = 0;
};

TEST_F(DswobCollidingActorHelperTest, ControllerReportsSourceOfTruthVerifiesBothApply)
{
    EXPECT_TRUE(sob.near.collecting);
    stepBoth();
    EXPECT_EQ(deves, 1u);
    EXPECT_EQ(danims, 1u);
    // Bounce factor 2.0: the 2 m/s fall turns into 2 m/s up; the change of 4 gives magnitude 2.
    for (Copy* c : {&sob, &clone}) {
        RovivCollisionOutcome o;
        ASSERT_TRUE(c->overrideAt(1001, &o));
        EXPECT_EQ(o.other, &c->other);
        EXPECT_EQ(o.apply, 1);
        EXPECT_EQ(o.position.y(), 2.0);
        EXPECT_EQ(o.velocity.y(), 2.0);
        EXPECT_EQ(o.velocity.x(), 0.0);
        EXPECT_EQ(o.magnitude, 2.0);
        EXPECT_EQ(c->user.notices, (std::vector<s64>{1001}));
        EXPECT_FALSE(c->overrideAt(1000, &o));
    }
}

TEST_F(DswobCollidingActorHelperTest, ReportTheSourceOfTruthCannotConfirmIsDropped)
{
    TestLogCapture log(u"Dswob");
    sob.other.kind = RovivContactFree;
    stepBoth();
    EXPECT_EQ(deves, 1u);
    EXPECT_EQ(danims, 0u);
    EXPECT_TRUE(log.contains(std::string("Unverified NonCollision")));
    RovivCollisionOutcome o;
    EXPECT_FALSE(sob.overrideAt(1001, &o));
}

TEST_F(DswobCollidingActorHelperTest, NoTestStepTestsNothing)
{
    for (Copy* c : {&sob, &clone})
        c->user.quiet = true;
    stepBoth();
    EXPECT_EQ(sob.other.tested + clone.other.tested, 0);
    EXPECT_EQ(deves + danims, 0u);
}

TEST_F(DswobCollidingActorHelperTest, EveryListedActorUpTo32IsTestedUnlessRefused)
{
    // The root lists at most 32 objects; each whose actor the owner accepts is tested.
    std::vector<std::unique_ptr<OtherActor>> many;
    std::vector<std::unique_ptr<Near>> testers;
    clone.near.testers.clear();
    for (int i = 0; i < 33; ++i) {
        many.push_back(std::make_unique<OtherActor>());
        many.back()->clock = &host.clock();
        many.back()->kind = RovivContactFree;  // no contact: every kept actor is tested
        testers.push_back(std::make_unique<Near>(many.back().get()));
        clone.near.testers.push_back(testers.back().get());
    }
    clone.user.refused = many[5].get();
    stepBoth();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(many[i]->tested, i == 5 ? 0 : 1) << i;
    EXPECT_EQ(many[32]->tested, 0);
}

TEST_F(DswobCollidingActorHelperTest, FourSilentEpisodesThenTheSourceOfTruthAnswersFor1800Steps)
{
    // The clone is the controller but never reports.
    clone.user.quiet = true;
    const s64 episodes[] = {1000, 1050, 1100, 1150};
    for (s64 s : episodes) {
        host.clock().currentStepNumber = s;
        stepBoth();
    }
    EXPECT_EQ(danims, 0u);
    // The fifth collision is answered by the source of truth itself.
    host.clock().currentStepNumber = 1200;
    stepBoth();
    EXPECT_EQ(danims, 1u);
    RovivCollisionOutcome o;
    EXPECT_TRUE(clone.overrideAt(1201, &o));
    // Still answering 1800 steps after the fourth episode; not after that.
    host.clock().currentStepNumber = 1150 + 1800;
    stepBoth();
    EXPECT_EQ(danims, 2u);
    host.clock().currentStepNumber = 1150 + 1801;
    stepBoth();
    EXPECT_EQ(danims, 2u);
}

TEST_F(DswobCollidingActorHelperTest, ResponsesThatStrikeStayOrAreNotApplied)
{
    struct Case
    {
        u8 response;
        size_t deves;
        size_t danims;
        int struckByClone;
        int struckBySob;
        bool cloneApplies;
        u8 apply;
    };
    // 6: told to B by the clone and again by the verifying source of truth, no outcome; 11:
    // reported and verified, the outcome is kept but not applied; 12: the clone keeps it to itself
    // and reports nothing, so nothing is stored either.
    const Case cases[] = {
        {6, 1, 0, 1, 1, false, 0},
        {11, 1, 1, 0, 0, true, 0},
        {12, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.response));
        TwoCopyHost h{0};
        h.clock().currentStepNumber = 1000;
        Copy s(&h.clock(), DswobCollidingActorHelper::DiraTypeSob, SobHost);
        Copy k(&h.clock(), DswobCollidingActorHelper::DiraTypeClone, CloneHost);
        s.user.response = k.user.response = c.response;
        s.ballAt(1000);
        k.ballAt(1000);
        k.helper.subthob()->step();
        const size_t reported = k.record.deves.size();
        for (const std::vector<u8>& d : k.record.deves)
            s.helper.receiveDeveRecord(ObjectDoid, d.data() + 1, static_cast<u32>(d.size() - 1));
        const size_t decided = s.record.danims.size();
        for (const std::vector<u8>& d : s.record.danims)
            k.helper.receiveDanimRecord(d.data() + 1, static_cast<u32>(d.size() - 1));
        EXPECT_EQ(reported, c.deves);
        EXPECT_EQ(decided, c.danims);
        EXPECT_EQ(k.other.struck, c.struckByClone);
        EXPECT_EQ(s.other.struck, c.struckBySob);
        RovivCollisionOutcome o;
        EXPECT_EQ(k.overrideAt(1001, &o), c.cloneApplies);
        if (c.cloneApplies) {
            EXPECT_EQ(o.apply, c.apply);
        }
    }
}

TEST_F(DswobCollidingActorHelperTest, VelocityChangeMagnitude)
{
    struct Case
    {
        Triple surface;
        double magnitude;
    };
    // Surface velocity responses: the ball takes the surface's velocity; the change is 0, 1.5, 2.
    const Case cases[] = {{Triple(0, -2, 0), 0}, {Triple(0, -0.5, 0), 0}, {Triple(0, 0, 0), 1}};
    sob.controller.host = 0;  // nobody controls: the source of truth answers itself
    sob.user.response = 5;
    s64 step = 1000;
    for (const Case& c : cases) {
        host.clock().currentStepNumber = step;
        sob.other.surface = c.surface;
        sob.ballAt(step);
        sob.helper.subthob()->step();
        ASSERT_EQ(sob.record.danims.size(), 1u);
        const std::vector<u8> d = sob.record.danims[0];
        sob.record.danims.clear();
        ASSERT_TRUE(sob.helper.receiveDanimRecord(d.data() + 1, static_cast<u32>(d.size() - 1)));
        RovivCollisionOutcome o;
        ASSERT_TRUE(sob.overrideAt(step + 1, &o));
        EXPECT_EQ(o.magnitude, c.magnitude) << c.surface.y();
        EXPECT_EQ(o.velocity.y(), c.surface.y());
        step += 100;
    }
}

TEST_F(DswobCollidingActorHelperTest, ColliderLimitsAndUnknownDetectorsAreRefused)
{
    TestLogCapture log(u"Dswob");
    std::vector<PoxRovivBallHelper*> balls;
    for (int i = 0; i < 12; ++i)
        balls.push_back(NewRovivBallHelper());
    DswobCollidingActorHelper helper;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(helper.addColliderWithRadius(balls[i], 0.5), i);
    EXPECT_TRUE(helper.addFollowerCollider(balls[11], 0));
    // A thirteenth collider, and a main collider after a follower.
    EXPECT_EQ(helper.addColliderWithRadius(balls[0], 0.5), -1);
    EXPECT_FALSE(helper.addFollowerCollider(balls[1], 0));
    EXPECT_TRUE(log.contains(std::string("collider refused")));
    for (PoxRovivBallHelper* b : balls)
        b->release();

    // A report naming detector 5 where only collider 0 exists is refused, and so are 12 and 15,
    // which no collider can have; the rest goes on.
    host.clock().currentStepNumber = 1000;
    sob.ballAt(1000);
    DswobCollidingActorHelperDeve deve{};
    deve.code = 0x8320;
    deve.collision.detectStep = 1000;
    deve.collision.numCollisions = 4;
    deve.collision.collisions[0] = {OtherDoid, 3, 1000, 5, {}, {}, 0};
    deve.collision.collisions[1] = {OtherDoid, 3, 1000, 12, {}, {}, 0};
    deve.collision.collisions[2] = {OtherDoid, 3, 1000, 15, {}, {}, 0};
    deve.collision.collisions[3] = {OtherDoid, 3, 1000, 0, {}, {}, 0};
    sob.helper.receiveDeve(ObjectDoid, deve);
    for (const char* detector : {"5", "12", "15"})
        EXPECT_TRUE(log.contains("collision with unknown detector " + std::string(detector) + " refused")) << detector;
    ASSERT_EQ(sob.record.danims.size(), 1u);
    const std::vector<u8>& sent = sob.record.danims[0];
    DswobCollidingActorHelperDanim decided{};
    unsigned used = 0;
    ASSERT_EQ(DswobCollidingActorHelperDanimDemarshal(sent.data() + 1, static_cast<unsigned>(sent.size() - 1), &decided,
                                                      &used),
              Ok);
    ASSERT_EQ(decided.collision.numCollisions, 1u);
    EXPECT_EQ(decided.collision.collisions[0].detector, 0u);
}

} // namespace

// The source of truth's decision reaches the reporting clone through the loopback, on time, late or
// not at all: the clone's collision at the step stands in every case (its own prediction until the
// decision arrives; a decision later than the state window is ignored).
TEST_F(DswobCollidingActorHelperTest, CloneCollisionStandsWhenTheDecisionIsLateOrLost)
{
    struct Case
    {
        const char* what;
        s64 latency;
        bool drop;
    };
    const Case cases[] = {
        {"on time", 0, false},
        {"five steps late", 5, false},
        {"after the window", 25, false},
        {"dropped", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCopyHost loop(c.latency);
        loop.clock().currentStepNumber = 1000;
        Copy a{&loop.clock(), DswobCollidingActorHelper::DiraTypeSob, SobHost};
        Copy b{&loop.clock(), DswobCollidingActorHelper::DiraTypeClone, CloneHost};
        int received = 0;
        loop.setClone([](s64) {}, [&](const TwoCopyRecord& r) {
            ++received;
            EXPECT_TRUE(b.helper.receiveDanimRecord(r.bytes.data() + 1, static_cast<u32>(r.bytes.size() - 1)));
        });

        for (Copy* copy : {&a, &b})
            copy->ballAt(1000);
        b.helper.subthob()->step();
        ASSERT_EQ(b.record.deves.size(), 1u);
        const std::vector<u8>& d = b.record.deves[0];
        EXPECT_TRUE(a.helper.receiveDeveRecord(ObjectDoid, d.data() + 1, static_cast<u32>(d.size() - 1)));
        a.helper.subthob()->step();
        const int sent = static_cast<int>(a.record.danims.size());
        ASSERT_GE(sent, 1);
        // The source of truth has its own at once; the clone's go through the loopback.
        for (const std::vector<u8>& danim : a.record.danims) {
            EXPECT_TRUE(a.helper.receiveDanimRecord(danim.data() + 1, static_cast<u32>(danim.size() - 1)));
            if (c.drop)
                loop.dropNext();
            loop.send(TwoCopyRecordKind::Danim, 1001, danim);
        }
        for (s64 i = 0; i <= c.latency; ++i)
            loop.step();
        EXPECT_EQ(received, c.drop ? 0 : sent);
        EXPECT_EQ(loop.dropped(), c.drop ? sent : 0);

        // The 2 m/s fall turns into 2 m/s up on both copies.
        for (Copy* copy : {&a, &b}) {
            RovivCollisionOutcome o;
            ASSERT_TRUE(copy->overrideAt(1001, &o));
            EXPECT_EQ(o.velocity.y(), 2.0);
            EXPECT_EQ(o.magnitude, 2.0);
        }
    }
}

// An object that faults when told it was struck ends alone: the clone goes on and reports.
TEST_F(DswobCollidingActorHelperTest, StruckObjectThatFaultsEndsAlone)
{
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = FidProcessManager()->newFid(0x10000);
    }
    OtherActor* faulty = new (FidProcessManager()->allocateIn(fid, sizeof(OtherActor))) OtherActor;
    faulty->clock = &host.clock();
    faulty->fault = true;
    clone.actors.actor = faulty;
    clone.nearOther.actor = faulty;
    clone.user.response = 6;  // strikes the other object
    TestLogCapture log(u"Dswob");
    clone.ballAt(1000);
    clone.helper.subthob()->step();
    EXPECT_TRUE(log.contains(std::string("the struck object faulted at step")));
    EXPECT_EQ(clone.record.deves.size(), 1u);
    EXPECT_EQ(clone.other.struck, 0);
}

namespace {

// A user that faults at one of its calls; it counts every call in memory outside its domain.
struct FaultingUser final : PixDswobCollidingActorHelperUser
{
    enum class At { TestStep, ChooseResponse };

    PixRovivStateMan* collisionStateMan() override { return count(), nullptr; }
    s64 testStep() override
    {
        count();
        faultAt(At::TestStep);
        return clock->currentStepNumber;
    }
    PixRovivCollidingActor* ownActor() override { return count(), nullptr; }
    int orientationAt(s64, FastOri*) override { return count(), 1; }
    bool acceptActor(PixRovivCollidingActor*) override { return count(), true; }
    u8 chooseResponse(s64, PixRovivCollidingActor*, PoxRovivBallHelper*, const RovivCollisionRecord&) override
    {
        count();
        faultAt(At::ChooseResponse);
        return 3;
    }
    void collisionApplied(PoxRovivBallHelper*, const RovivCollisionOutcome&) override { count(); }
    void contactSeen(PoxRovivBallHelper*, const RovivCollisionRecord&) override { count(); }
    void overrideNotice(s64, PoxRovivBallHelper*, const RovivCollisionOutcome&) override { count(); }

    void count() { ++*calls; }
    void faultAt(At at)
    {
        if (at == where)
            Fault(kind);
    }

    WobClock* clock = nullptr;
    int* calls = nullptr;
    At where = At::TestStep;
    FaultKind kind = FaultKind::Access;
};

} // namespace

// A user that faults ends alone: its question gets the quiet answer, one line says so, it is never
// called again, and another copy beside it goes on reporting.
TEST(DswobCollidingActorHelperFault, FaultingUserIsNotCalledAgain)
{
    FidEnableFidsInThread();
    struct Case
    {
        const char* what;
        FaultingUser::At where;
        FaultKind kind;
    };
    const Case cases[] = {
        {"bad access asking for the test step", FaultingUser::At::TestStep, FaultKind::Access},
        {"exception asking for the test step", FaultingUser::At::TestStep, FaultKind::Exception},
        {"bad access choosing the response", FaultingUser::At::ChooseResponse, FaultKind::Access},
        {"exception choosing the response", FaultingUser::At::ChooseResponse, FaultKind::Exception},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoCopyHost host{0};
        host.clock().currentStepNumber = 1000;
        Copy healthy{&host.clock(), DswobCollidingActorHelper::DiraTypeClone, CloneHost};
        Copy broken{&host.clock(), DswobCollidingActorHelper::DiraTypeClone, CloneHost};
        int calls = 0;
        FaultingUser* user = NewInOwnDomain<FaultingUser>();
        user->clock = &host.clock();
        user->calls = &calls;
        user->where = c.where;
        user->kind = c.kind;
        broken.helper.setUser(user);

        TestLogCapture log(u"Dswob");
        for (Copy* copy : {&healthy, &broken}) {
            copy->ballAt(1000);
            copy->helper.subthob()->step();
        }
        EXPECT_EQ(log.count(u"the user faulted; it is not asked again"), 1);
        EXPECT_TRUE(broken.record.deves.empty());
        EXPECT_EQ(healthy.record.deves.size(), 1u);
        const int callsAtFault = calls;
        EXPECT_GE(callsAtFault, 1);

        host.clock().currentStepNumber = 1001;
        broken.ballAt(1001);
        broken.helper.subthob()->step();
        EXPECT_EQ(calls, callsAtFault);
        EXPECT_TRUE(broken.record.deves.empty());
        EXPECT_EQ(log.count(u"the user faulted; it is not asked again"), 1);
    }
}

// A tester whose object faults when asked for its actor is passed over; the others are tested.
TEST_F(DswobCollidingActorHelperTest, TesterThatFaultsIsPassedOver)
{
    for (FaultKind kind : {FaultKind::Access, FaultKind::Exception}) {
        Near* broken = NewInOwnDomain<Near>(&clone.other);
        broken->faults = true;
        broken->kind = kind;
        clone.near.testers.insert(clone.near.testers.begin(), broken);
        clone.ballAt(host.clock().currentStepNumber);
        clone.helper.subthob()->step();
        EXPECT_GE(clone.other.tested, 1);
        EXPECT_EQ(clone.record.deves.size(), 1u);
        clone.near.testers.erase(clone.near.testers.begin());
        clone.record.deves.clear();
        ++host.clock().currentStepNumber;
    }
}
