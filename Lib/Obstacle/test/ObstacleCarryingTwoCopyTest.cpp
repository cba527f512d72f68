// Carrying between a source of truth and its clone stepping on one world clock: the clone's
// request travels as an event with the avatar the host authenticated, the source of truth
// decides, the carrier changes on both copies 40 steps after the decision, and a refusal is
// shown only to the avatar it names.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleCarrying.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermAvatarHelper.h"
#include "Viewer/ViewableHelper1.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"
#include "ObstacleFactLines.h"
#include "ObstacleFlatCompass.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRecordingClient.h"
#include "ObstacleRig.h"
#include "ObstacleServicesFixture.h"
#include "RecordingAvPrivDenials.h"
#include "RecordingEventQueue.h"
#include "RecordingViewer.h"
#include "RovivTestTesters.h"
#include "ScriptedZsAvInfoManager.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Several tests spell this number out inside expected strings, such as "begin 91", "objectdoid=91"
// and the query value u"91", so a change here has to be made there too.
constexpr u64 kDoid = 91;
// Doids below 1000000 are administrators.
constexpr u64 kOwner = 7000001;
// Written out as 7000002 in the expected fact lines, log lines and teleport queries. Its privilege
// bits, given in People, let it pick up objects it does not own, which makes it the avatar for
// cases where the clone should send the request and the source of truth should turn it down.
constexpr u64 kCarrier = 7000002;
constexpr u64 kStranger = 7000003;

class Conscience final : public PixPermAvatarHelper
{
public:
    // Keeps the names in the order they arrive, so a test can tell which privilege was reported
    // and that nothing else was.
    void reportPermissionViolation(const WChar* privilege) override { told.push_back(privilege); }
    std::vector<std::u16string> told;
};

// An avatar's presence that stands still until a test moves it. Radius 0.5 and the identity
// orientation are part of the arithmetic of the drop test: the front is -z, so a drop from z = 4
// lands 0.5 + 1 + 1 further on, at z = 1.5.
class Body final : public PiWobPresence
{
public:
    explicit Body(u64 doid) : doid_(doid) {}
    // The helper is converted to its interface type before it becomes a void pointer, because the
    // caller gets an untyped address and can only cast it back to that interface. Other names give
    // null.
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        return name == StringId(PermAvatarHelperInterfaceName) ? static_cast<PixPermAvatarHelper*>(&conscience)
                                                               : nullptr;
    }
    Conscience conscience;
    u64 presenceDoid() override { return doid_; }
    // A fixed step that does not follow the host's clock. It does no harm to the positions, since
    // the two lookups below ignore the step they are given and answer with the present state.
    u64 presenceCurrentStep() override { return 100; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = position;
        *r = 0.5;
        return 0;
    }
    int presenceOrientationAt(u64, FastOri* o) override
    {
        *o = FastOri::identity();
        return 0;
    }
    Triple presencePosition() override { return position; }
    // Public so that tests can move the avatar between a pick-up and a drop. The start value is
    // also the expected end of the pick-up animation, x = 3 and z = 4.
    Triple position{3, 0, 4};

private:
    u64 doid_;
};

// An avatar whose privileges, suspension end and lot preview are plain fields that a test sets or
// reads directly. The presence is owned by value, so the pointer handed out lives as long as the
// avatar.
class Person final : public PiWobAvatar
{
public:
    Person(u64 doid, u32 privileges) : bits(privileges), doid_(doid), body_(doid) {}
    u64 doid() override { return doid_; }
    PiWobPresence* avatarMainPresence() override { return &body_; }
    Body& body() { return body_; }
    // Remembers the latest state for lotPreVis and logs the call as "on/side/kind". The side is
    // cut to a whole number, so a preview switched on with side 12.0 and kind 9 becomes "1/12/9".
    void setLotPreVis(bool on, double side, int kind) override
    {
        preview = on;
        previews.push_back(std::to_string(on) + "/" + std::to_string(static_cast<int>(side)) + "/" +
                           std::to_string(kind));
    }
    bool lotPreVis() override { return preview; }
    // Reports a suspension whichever privilege is asked about. The end time is what a test varies:
    // 5000.0 here shows up as the 5000 in "6/5000/canPickUp".
    bool privilegeSuspended(int, double* end) override
    {
        *end = suspendedUntil;
        return true;
    }
    double suspendedUntil = 0.0;
    u32 bits;
    bool preview = false;
    std::vector<std::string> previews;
    // Bits are read at the time of the call, so a test can withdraw a privilege after the pair is
    // built. They fill the first word and the second is always zero.
    void privileges(u32 (&words)[2]) override
    {
        words[0] = bits;
        words[1] = 0;
    }

private:
    u64 doid_;
    Body body_;
};

// The owner's carrier face: what it was told to carry and to stop carrying.
class Hands final : public PiWobCarrier
{
public:
    u64 doid() override { return kOwner; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return nullptr; }
    // Answers false even after beginCarrying, so this double keeps no state of its own. What tests
    // learn about the carrier comes from the obstacle's carrierNow and from the event list.
    bool carries(PiWobCarriable*) override { return false; }
    void stepNotice(PiWobCarriable*, s64) override {}
    // Both copies find the same Hands through People, so one pick-up that takes effect on both
    // leaves two equal "begin" entries.
    void beginCarrying(PiWobCarriable* c) override { events.push_back("begin " + std::to_string(c->doid())); }
    void endCarrying(PiWobCarriable* c) override { events.push_back("end " + std::to_string(c->doid())); }
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool carryingForDrop(PiWobCarriable*) override { return false; }
    bool reserved10() override { return false; }
    bool proposeDropPose(PiWobCarriable*, s64, Triple*, FastOri*, u32) override { return false; }
    void* holdingObject(PiWobCarriable*) override { return nullptr; }
    bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return false; }
    // The carrier agrees to each take and release, so a refusal seen in these tests comes from the
    // obstacle's own checks or its services and not from here.
    bool agreesToTake(PiWobCarriable*, s64) override { return true; }
    bool agreesToRelease(PiWobCarriable*, s64) override { return true; }
    std::vector<std::string> events;
};

// One directory shared by the source of truth and the clone, so what either copy does to an avatar
// or its hands ends up in the same lists.
class People final : public DirectDoidDiraMap
{
public:
    // The interface name is checked before the doid, and the pointer is cast to that interface
    // before it turns into a void pointer. An unknown interface or doid yields null, for instance
    // for the administrator 4242 used by the fun-spot test.
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        // The owner alone has a carrier face; the other two avatars get null here. Tests that
        // follow a pick-up through to its transition therefore use the owner.
        if (name == InterfaceStringId<PiWobCarrier>())
            return doid == kOwner ? static_cast<PiWobCarrier*>(&hands) : nullptr;
        if (name != InterfaceStringId<PiWobAvatar>())
            return nullptr;
        if (doid == kOwner)
            return static_cast<PiWobAvatar*>(&owner);
        if (doid == kCarrier)
            return static_cast<PiWobAvatar*>(&carrier);
        if (doid == kStranger)
            return static_cast<PiWobAvatar*>(&stranger);
        return nullptr;
    }
    Hands hands;
    // Public, so that tests can move this avatar's body or set its preview. Its bits equal the
    // stranger's: the right to carry comes from the ownerDoid that CarryPair puts into the
    // obstacle's records.
    Person owner{kOwner, 0x40};
    // May carry anyone's objects.
    Person carrier{kCarrier, 0x40 | 0x100000};
    // Holds the basic bit 0x40 but neither owns the obstacle nor has 0x100000, which is why the
    // clone turns it away before an event is sent.
    Person stranger{kStranger, 0x40};
};

// The privilege assistant: what it was told.
using Denials = RecordingAvPrivDenials;

// A permission manager with one switch for all actions. It logs what was asked and for whom, so a
// test can prove that a question was put, or that none was.
class Permissions final : public PixPermMan
{
public:
    // Looks through the bindings for user data named "av" and reads the avatar's doid from it. The
    // pointer goes through void, so it is right just as long as the asking code binds a
    // PixZsAvInfo pointer under that name. The place and the other arguments have no influence on
    // the answer.
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding* bindings,
                          const ScriptValue&, bool) override
    {
        asked.push_back(action);
        for (int i = 0; i < count; ++i)
            if (std::string(bindings[i].name) == "av" && bindings[i].binding.isUserData())
                avatars.push_back(static_cast<PixZsAvInfo*>(static_cast<void*>(bindings[i].binding))->doid());
        return ScriptValue(allow ? 1 : 0);
    }
    bool allow = true;
    std::vector<std::u16string> asked;
    std::vector<u64> avatars;
};

// Collects system messages as "target:text". Refusals that arrive as animations are expected with
// target 0, while the clone's own refusal of a stranger names the stranger's doid.
class Screen final : public TextSysMesgSender
{
public:
    // Each 16-bit character is narrowed to one byte, which keeps the comparison with plain strings
    // simple and is exact for ASCII text such as these messages.
    void sendSysMesg(u64 target, int, const WChar* text) override
    {
        shown.push_back(std::to_string(target) + ":" + std::string(text, text + std::u16string(text).size()));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::string> shown;
};

// Unpacks the bytes of an animation that a copy sent. If that fails, the test is marked as failed
// but goes on, with a struct that started out zeroed, so callers check the code before they read
// the fields that belong to it.
ObstacleDanim Animation(const std::vector<u8>& bytes)
{
    ObstacleDanim d{};
    unsigned used = 0;
    EXPECT_EQ(ObstacleDanimDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &d, &used), Ok);
    return d;
}

// The counterpart for events. In these tests carriableMsg 1 is a pick-up, 0 a drop and 2 a
// put-back.
ObstacleDeve CarriableEvent(const std::vector<u8>& bytes)
{
    ObstacleDeve d{};
    unsigned used = 0;
    EXPECT_EQ(ObstacleDeveDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &d, &used), Ok);
    return d;
}

// A source of truth and a clone of the same obstacle on one host. A request made on the clone goes
// out as an event, reaches the source of truth in the next step together with its requester, and
// the resulting records and animations come back to the clone through the host. A test pilots an
// avatar, makes a request on the clone, takes steps and then compares both copies.
struct CarryPair
{
    // sobWorld puts the world's services into the source of truth's environment before it starts.
    explicit CarryPair(bool permissionServices = true, const std::function<void(PixEnvironment*)>& sobWorld = {})
        : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        // Both copies must resolve avatars and carriers. The permission services below go to the
        // source of truth alone, and the screen and the privilege assistant to the clone alone, so
        // a message on the screen shows that the clone displayed it.
        for (ObstacleRig* r : {&sob, &clone})
            r->env->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&people));
        PixEnvironment* s = sob.env->environment();
        // Without these three the source of truth still starts, but it has nobody to ask and
        // refuses the grab; one test builds the pair that way.
        if (permissionServices) {
            s->setVariable(PermManEnvName, static_cast<PixPermMan*>(&permissions));
            s->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&infos));
            SetZoneMan(&zones, s);
        }
        PixEnvironment* c = clone.env->environment();
        SetSysMesgSender(c, &screen);
        c->setVariable(AvPrivClientAssistantEnvName, static_cast<PoxAvPrivClientAssistant1*>(&denials));
        // The clone's window manager is only looked for, never called.
        c->setVariable(GetStringId(u"GuiWindowManager"), static_cast<void*>(&screen));
        sob.admin.host = &host;
        clone.admin.host = &host;
        // Has to run before connect, which starts the obstacle: services such as a viewer or an
        // event queue are then already in place when it starts.
        if (sobWorld)
            sobWorld(s);
        sob.connect();
        clone.connect();
        host.setSob([this](s64) { sob.obstacle->step(); });
        // The requester comes from the host's record and not from the event's bytes. That
        // separation is what lets the source of truth compare the avatar named in an event with
        // the one that really sent it.
        host.setSobReceiver([this](const TwoCopyRecord& r) { ASSERT_TRUE(sob.receiveDeve(r.requester, r.bytes)); });
        host.setClone([this](s64) { clone.obstacle->step(); },
                      [this](const TwoCopyRecord& r) {
                          // Animations and state records have separate entry points in the rig, so
                          // the kind recorded by the host decides which one gets the bytes.
                          if (r.kind == TwoCopyRecordKind::Danim)
                              ASSERT_TRUE(clone.receiveDanim(r.bytes));
                          else
                              ASSERT_TRUE(clone.receive(r.bytes));
                      });
        sob.obstacle->setRunMode(RunModeOperating);
        clone.obstacle->setRunMode(RunModeOperating);
        // The starting state is handed to both copies directly instead of travelling through the
        // host, so they agree from the outset.
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        ObstacleDasp config = ConfigEmpty();
        config.config.carriable = 1;
        // Put down long ago: both copies know a past transition without a carrier.
        ObstacleDasp down = Arm(32);
        down.carriableData.carriedByAfterTransitionStep = 0;
        down.carriableData.transitionStep = 0;
        for (ObstacleRig* r : {&sob, &clone}) {
            // EXPECT and not ASSERT, because a fatal assertion returns from the function and
            // cannot be used directly in a constructor. The lambdas above return void and so may
            // use ASSERT_TRUE.
            EXPECT_TRUE(r->receive(owner));
            EXPECT_TRUE(r->receive(config));
            EXPECT_TRUE(r->receive(down));
        }
        host.step();
    }
    // The avatar whose client asks; the host authenticates its events as that avatar's.
    void pilot(u64 doid)
    {
        // The pilot is held in two places. admin.user is the identity the host attaches to the
        // clone's events, and the environment variable is whom the clone takes itself to belong to
        // when it shows refusals. One test changes the second alone to pull the two apart.
        clone.admin.user = doid;
        clone.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), doid);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    // The full step number. Records carry just its low 12 bits, so a comparison with a
    // transitionStep has to mask with 0xfff first.
    s64 now() { return host.clock().currentStepNumber; }

    // Order matters from here on. The rigs take the host's address when they are built and their
    // environments point at the doubles, so host and doubles are declared first. Destruction runs
    // backwards: the clone and the source of truth go before anything they refer to, and the log
    // goes last.
    TestLogCapture log;
    People people;
    Permissions permissions;
    ScriptedZsAvInfoManager infos;
    ZoneManDouble zones;
    Screen screen;
    Denials denials;
    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
};

TEST(ObstacleCarryingTwoCopy, GrabTakesEffectOnBothCopiesFortyStepsAfterTheDecision)
{
    CarryPair p;
    p.pilot(kOwner);
    // The clone checks the request itself and then sends an event; it does not change the carrier
    // on its own.
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    ASSERT_EQ(p.clone.admin.devesSent.size(), 1u);
    const ObstacleDeve asked = CarriableEvent(p.clone.admin.devesSent[0]);
    EXPECT_EQ(asked.code, 20u);
    EXPECT_EQ(asked.carriableMsg, 1u);
    // The event reaches the source of truth in the next step, which decides then.
    p.steps(1);
    const s64 decided = p.now();
    ASSERT_TRUE(p.sob.obstacle->warehouse().carriableDataPresent);
    EXPECT_EQ(p.sob.obstacle->warehouse().carriableData.carriedByAfterTransitionStep, kOwner);
    // The sum is masked because the field holds 12 bits and wraps. A decision at step 4090 would
    // give 4130 & 0xfff = 34.
    EXPECT_EQ(p.sob.obstacle->warehouse().carriableData.transitionStep, static_cast<u32>((decided + 40) & 0xfff));
    EXPECT_EQ(p.permissions.asked, (std::vector<std::u16string>{u"ObjectCarry"}));
    EXPECT_EQ(p.permissions.avatars, (std::vector<u64>{kOwner}));
    // Until the transition step nobody carries it, on either copy.
    while (p.now() < decided + 39) {
        // The loop covers the steps from decided + 1 to decided + 39. The single step after it
        // lands exactly on decided + 40, so the test pins the change to one step and not to a
        // range.
        p.steps(1);
        EXPECT_EQ(p.sob.obstacle->carrierNow(), 0u) << p.now();
        EXPECT_EQ(p.clone.obstacle->carrierNow(), 0u) << p.now();
    }
    EXPECT_TRUE(p.people.hands.events.empty());
    p.steps(1);
    EXPECT_EQ(p.sob.obstacle->carrierNow(), kOwner);
    EXPECT_EQ(p.clone.obstacle->carrierNow(), kOwner);
    // Both copies attach themselves to the carrier at the transition step.
    EXPECT_EQ(p.people.hands.events, (std::vector<std::string>{"begin 91", "begin 91"}));
    EXPECT_EQ(p.clone.obstacle->trackedCarrier(), kOwner);
    // The carried source of truth hides the obstacle with its carrier.
    p.steps(2);
    // Read on the clone although the source of truth sets it, so this also shows that the hidden
    // position travelled as a record.
    EXPECT_EQ(p.clone.obstacle->warehouse().local.local.posMode, ObstaclePosCarriedAndHidden);
    EXPECT_EQ(p.clone.obstacle->warehouse().local.local.carriedAndHidden, kOwner);
    // The pick-up animation reached the clone; no refusal.
    ASSERT_EQ(p.sob.admin.danimsSent.size(), 1u);
    const ObstacleDanim d = Animation(p.sob.admin.danimsSent[0]);
    EXPECT_EQ(d.code, 33u);
    EXPECT_TRUE(p.screen.shown.empty());
    // An obstacle that goes away lets go of its carrier.
    p.clone.obstacle->deleteMe();
    p.clone.obstacle = nullptr;
    p.host.setClone(nullptr, nullptr);
    EXPECT_EQ(p.people.hands.events.back(), "end 91");
}

TEST(ObstacleCarryingTwoCopy, GrabsReportTheirFactsAndTheObstacleGoesToItsCarrier)
{
    CarryPair p;
    ObstacleFactLines facts;
    SetDataWarehouseFactSender(p.sob.env->environment(), &facts);
    // A refused grab: fact 93 for the asking avatar at the obstacle's place (the query keeps its
    // keys in lower case).
    p.permissions.allow = false;
    // An avatar that passes the clone's checks, so the request really gets to the source of truth
    // and is refused by the permission manager there.
    p.pilot(kCarrier);
    p.clone.obstacle->carriable()->requestPickUp(kCarrier);
    p.steps(2);
    // The place is the obstacle's, (0, 0, 6000000), and not that of the avatar, who stands at (3,
    // 0, 4).
    EXPECT_EQ(facts.lines, (std::vector<std::string>{"93 7000002 (0.000000,0.000000,6000000.000000) objectdoid=91"}));
    // An allowed one: fact 6 for the carrier once the change takes effect, and the obstacle goes
    // from its place to the carrier's.
    p.permissions.allow = true;
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    // One step carries the event over, 40 more pass until the transition, and the other four are
    // slack for what follows it.
    p.steps(45);
    ASSERT_EQ(p.sob.obstacle->carrierNow(), kOwner);
    ASSERT_EQ(facts.lines.size(), 2u);
    EXPECT_EQ(facts.lines[1], "6 7000001 (0.000000,0.000000,6000000.000000) objectdoid=91");
    // The first animation belongs to the refused grab and the second to the allowed one, hence the
    // index 1 below.
    ASSERT_EQ(p.sob.admin.danimsSent.size(), 2u);
    const ObstacleDanim moved = Animation(p.sob.admin.danimsSent[1]);
    ASSERT_EQ(moved.code, 33u);
    EXPECT_EQ(moved.carriableSuccess.from.yPos, 0.0);
    EXPECT_EQ(moved.carriableSuccess.from.zPos, 6000000.0);
    EXPECT_EQ(moved.carriableSuccess.to.xPos, 3.0);
    EXPECT_EQ(moved.carriableSuccess.to.zPos, 4.0);
    EXPECT_EQ(moved.carriableSuccess.dropPaidThrough, 0u);
}

TEST(ObstacleCarryingTwoCopy, PickedUpItIsHiddenFiveSecondsLaterDroppedItIsShownAtOnce)
{
    // Viewer and queue are declared before the pair so that they outlive the obstacle that holds
    // pointers to them.
    RecordingViewer viewer;
    RecordingEventQueue queue;
    CarryPair p(true, [&](PixEnvironment* e) {
        SetViewer(e, static_cast<PixViewer*>(&viewer));
        e->setVariable(EventQueueEnvName, static_cast<PiEventQueue*>(&queue));
    });
    PoxViewableHelper1* view = p.sob.obstacle->viewableHelper();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->shown());
    // The obstacle may already have events waiting from its start, so the test counts from here
    // and looks for exactly one more.
    const size_t before = queue.pending.size();
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(45);
    ASSERT_EQ(p.sob.obstacle->carrierNow(), kOwner);
    // With its carrier it still shows (the arc of the pick-up) and hides five seconds later.
    EXPECT_TRUE(view->shown());
    ASSERT_EQ(queue.pending.size(), before + 1);
    EXPECT_EQ(queue.pending.back().delay, 5.0);
    // Runs the waiting event by hand; the five seconds are checked as a number and never waited
    // for.
    queue.runNext();
    EXPECT_FALSE(view->shown());
    // Put down again: shown as soon as no carrier is in force.
    ObstacleDasp down = Arm(32);
    down.carriableData.carriedByAfterTransitionStep = 0;
    // This record goes straight to the source of truth without a drop request. If now is 50, the
    // transition is at 52: the check after one step, at 51, still finds it hidden, and the one
    // after two more, at 53, finds it shown.
    down.carriableData.transitionStep = static_cast<u32>((p.now() + 2) & 0xfff);
    ASSERT_TRUE(p.sob.receive(down));
    p.steps(1);
    EXPECT_FALSE(view->shown());
    p.steps(2);
    ASSERT_EQ(p.sob.obstacle->carrierNow(), 0u);
    EXPECT_TRUE(view->shown());
}

TEST(ObstacleCarryingTwoCopy, DropPutBackAndARefusedDropOnAFlatWorld)
{
    ObstacleFlatCompass compass;
    // The world's surface at y = 6000000.
    RovivTestPlane ground;
    ground.offset = 6000000.0;
    RovivTestDirectory world;
    world.shapes.push_back(&ground);
    ObstacleFactLines facts;
    // The compass, the directory with the ground and the fact sender are what this test adds to
    // the plain pair. A drop needs the first two to find a place;
    // DropWithoutTheWorldsFramesIsRefusedToTheCarrier shows what happens without them.
    CarryPair p(true, [&](PixEnvironment* e) {
        e->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&compass));
        SetWobPresenceDirectory(e, &world);
        SetDataWarehouseFactSender(e, &facts);
    });
    // The carrier stands 2 m above the ground (the ground is found by a swept ball of radius 1).
    p.people.owner.body().position = Triple(3, 6000002, 4);
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(45);
    ASSERT_EQ(p.sob.obstacle->carrierNow(), kOwner);
    p.clone.obstacle->carriable()->requestDrop(kOwner);
    p.steps(2);
    ASSERT_EQ(p.sob.admin.danimsSent.size(), 2u);
    const ObstacleDanim d = Animation(p.sob.admin.danimsSent[1]);
    ASSERT_EQ(d.code, 33u) << d.carriableFailed.result;
    // From the carrier to 2.5 m before it (its radius 0.5, the distance 1 and the offset 1 along
    // its front, -z), raised by 0.75 x 2.5, the ball's hit 2.875 below, then 1 m above that:
    // 2 + 1.875 - 2.875 + 1 above the surface.
    EXPECT_EQ(d.carriableSuccess.from.xPos, 3.0);
    EXPECT_EQ(d.carriableSuccess.from.yPos, 6000002.0);
    EXPECT_EQ(d.carriableSuccess.from.zPos, 4.0);
    EXPECT_EQ(d.carriableSuccess.to.xPos, 3.0);
    EXPECT_NEAR(d.carriableSuccess.to.yPos, 6000002.0, 1.0 / 64);
    // The front is -z, so the landing point is 4 - 2.5 = 1.5, while x stays at the carrier's 3.
    EXPECT_EQ(d.carriableSuccess.to.zPos, 1.5);
    ASSERT_EQ(facts.lines.size(), 2u);
    // Compares the fact's number and the avatar and leaves out the place, which follows in the
    // same line.
    EXPECT_EQ(facts.lines[1].substr(0, 10), "7 7000001 ");
    // Forty steps later nobody carries it, on either copy, and it stands where it landed.
    p.steps(41);
    EXPECT_EQ(p.sob.obstacle->carrierNow(), 0u);
    EXPECT_EQ(p.clone.obstacle->carrierNow(), 0u);
    EXPECT_NEAR(p.clone.obstacle->position().x(), 3.0, 1e-3);
    EXPECT_NEAR(p.clone.obstacle->position().y(), 6000002.0, 1.0 / 64);
    EXPECT_NEAR(p.clone.obstacle->position().z(), 1.5, 1e-3);
    // Taken up again elsewhere and put back: it goes to where it last stood.
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(45);
    p.people.owner.body().position = Triple(-20, 6000002, 9);
    // The second argument asks for a put-back. The carrier has moved to x = -20 first, so a result
    // at x = 3 and z = 1.5 can only come from the remembered place and not from where the carrier
    // stands.
    p.clone.obstacle->requestDrop(kOwner, true);
    p.steps(2);
    const ObstacleDanim back = Animation(p.sob.admin.danimsSent.back());
    ASSERT_EQ(back.code, 33u) << back.carriableFailed.result;
    EXPECT_EQ(back.carriableSuccess.from.xPos, -20.0);
    EXPECT_EQ(back.carriableSuccess.to.xPos, 3.0);
    EXPECT_NEAR(back.carriableSuccess.to.yPos, 6000002.0, 1.0 / 64);
    EXPECT_EQ(back.carriableSuccess.to.zPos, 1.5);
    p.steps(41);
    // Taken up again and dropped where the permission manager says no: fact 92 and a refusal.
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(45);
    ASSERT_EQ(p.sob.obstacle->carrierNow(), kOwner);
    // Switched off after the pick-up has taken effect; otherwise the grab itself would be refused
    // and there would be nothing to drop.
    p.permissions.allow = false;
    p.clone.obstacle->carriable()->requestDrop(kOwner);
    p.steps(2);
    const ObstacleDanim refused = Animation(p.sob.admin.danimsSent.back());
    EXPECT_EQ(refused.code, 32u);
    EXPECT_EQ(refused.carriableFailed.result, 5u);
    // Two pick-ups with a drop and a put-back make four facts, the third pick-up the fifth, and
    // the refusal the sixth, at index 5.
    ASSERT_EQ(facts.lines.size(), 6u);
    EXPECT_EQ(facts.lines[5].substr(0, 11), "92 7000001 ");
    // A refused drop changes nothing: the owner goes on carrying the obstacle.
    EXPECT_EQ(p.sob.obstacle->carrierNow(), kOwner);
}

TEST(ObstacleCarryingTwoCopy, ASecondGrabWhileTheChangeIsPendingIsIgnored)
{
    CarryPair p;
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(1);
    // The second asker may carry anyone's objects, so it is not the clone's privilege check that
    // stops the grab but the transition still pending from the owner's.
    p.pilot(kCarrier);
    p.clone.obstacle->carriable()->requestPickUp(kCarrier);
    p.steps(1);
    EXPECT_EQ(p.sob.obstacle->warehouse().carriableData.carriedByAfterTransitionStep, kOwner);
    // One question and one animation in all: the second grab is dropped before the permission
    // manager is asked, and the asker is not sent a refusal either.
    EXPECT_EQ(p.permissions.asked.size(), 1u);
    EXPECT_EQ(p.sob.admin.danimsSent.size(), 1u);
}

TEST(ObstacleCarryingTwoCopy, ARefusalIsShownOnlyToTheAvatarItNames)
{
    for (const bool requesterIsPilot : {true, false}) {
        // A new pair for each round, so that messages, events and animations are counted from
        // zero.
        CarryPair p;
        p.permissions.allow = false;
        p.pilot(kCarrier);
        p.clone.obstacle->carriable()->requestPickUp(kCarrier);
        ASSERT_EQ(p.clone.admin.devesSent.size(), 1u);
        // Done after the event has left. The request stays authenticated as the carrier's, but by
        // the time the refusal arrives the clone belongs to the owner and must not show it.
        if (!requesterIsPilot)
            p.clone.env->environment()->setIntegerVariable(GetStringId(u"pilotDoid"), kOwner);
        // The first step brings the event to the source of truth and the second brings the refusal
        // back.
        p.steps(2);
        EXPECT_EQ(p.sob.obstacle->warehouse().carriableData.carriedByAfterTransitionStep, 0u);
        ASSERT_EQ(p.sob.admin.danimsSent.size(), 1u);
        const ObstacleDanim d = Animation(p.sob.admin.danimsSent[0]);
        EXPECT_EQ(d.code, 32u);
        EXPECT_EQ(d.carriableFailed.who, kCarrier);
        EXPECT_EQ(d.carriableFailed.result, 5u);
        if (requesterIsPilot)
            EXPECT_EQ(p.screen.shown, (std::vector<std::string>{
                                          "0:*NO DATA*: SystemMessage: You do not have permission to do that here."}));
        else
            EXPECT_TRUE(p.screen.shown.empty());
    }
}

TEST(ObstacleCarryingTwoCopy, EachRefusalShowsThePilotItsMessage)
{
    const std::string other = "SystemMessage: System error, can't drop.";
    // The index is the result code of the refusal. Codes 0, 3, 4 and 10 share the general text;
    // code 5 is the missing permission that other tests meet.
    const std::string texts[12] = {
        other,
        "SystemMessage: Too high above nearest surface.",
        "SystemMessage: Drop position obscured by ground or other objects.",
        other,
        other,
        "SystemMessage: You do not have permission to do that here.",
        "SystemMessage: System error, can't drop this close.",
        "SystemMessage: You can't place that zone here because it overlaps another zone.",
        "SystemMessage: You can't place that zone here because there are avatars in the way.",
        "SystemMessage: You can't place that zone here because this area does not allow it (actually, because the "
        "sector is locked, and we technically can't handle it).",
        other,
        "SystemMessage: You can't PutBack your lot if you aren't inside of the neighborhood it belongs to.",
    };
    CarryPair p;
    p.pilot(kCarrier);
    for (u32 result = 0; result < 12; ++result) {
        // The animation is built here and given straight to the clone, so each result can be tried
        // without making the source of truth arrive at it.
        ObstacleDanim d{};
        d.code = 32;
        d.carriableFailed.who = kCarrier;
        d.carriableFailed.result = result;
        u8 bytes[64];
        const unsigned n = ObstacleDanimMarshal(d, bytes, sizeof bytes);
        // Cleared in each round, because the comparison below expects the list to hold exactly
        // this round's message.
        p.screen.shown.clear();
        ASSERT_TRUE(p.clone.receiveDanim(std::vector<u8>(bytes, bytes + n))) << result;
        EXPECT_EQ(p.screen.shown, (std::vector<std::string>{"0:*NO DATA*: " + texts[result]})) << result;
    }
}

TEST(ObstacleCarryingTwoCopy, ClientRefusesAStrangerWithoutAsking)
{
    CarryPair p;
    // The stranger still has bit 0x40, so it gets past the check for suspended privileges and is
    // refused for lack of rights to this particular object.
    p.pilot(kStranger);
    p.clone.obstacle->carriable()->requestPickUp(kStranger);
    EXPECT_TRUE(p.clone.admin.devesSent.empty());
    EXPECT_EQ(p.screen.shown,
              (std::vector<std::string>{std::to_string(kStranger) +
                                        ":*NO DATA*: System Message: You are not permitted to pick up this object."}));
    // Besides the message on the screen, the avatar's own permission helper is told the name of
    // the privilege.
    EXPECT_EQ(p.people.stranger.body().conscience.told, (std::vector<std::u16string>{u"canPickUp"}));
}

TEST(ObstacleCarryingTwoCopy, WithoutPermissionServicesTheGrabIsRefused)
{
    // The owner passes the clone's checks, so the event is sent. The source of truth then treats
    // missing services as a refusal, and the player sees the same text as for a denied permission.
    CarryPair p(false);
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(2);
    EXPECT_EQ(p.sob.obstacle->warehouse().carriableData.carriedByAfterTransitionStep, 0u);
    ASSERT_EQ(p.sob.admin.danimsSent.size(), 1u);
    EXPECT_EQ(p.screen.shown,
              (std::vector<std::string>{"0:*NO DATA*: SystemMessage: You do not have permission to do that here."}));
    EXPECT_TRUE(p.log.contains(u"refused: a permission service is missing"));
}

TEST(ObstacleCarryingTwoCopy, DropWithoutTheWorldsFramesIsRefusedToTheCarrier)
{
    CarryPair p;
    p.pilot(kOwner);
    p.clone.obstacle->carriable()->requestPickUp(kOwner);
    p.steps(45);
    ASSERT_EQ(p.clone.obstacle->carrierNow(), kOwner);
    p.clone.obstacle->carriable()->requestDrop(kOwner);
    ASSERT_EQ(p.clone.admin.devesSent.size(), 2u);
    // A drop is sent with message 0, so the earlier pick-up at index 0 and this event differ in
    // this field.
    EXPECT_EQ(CarriableEvent(p.clone.admin.devesSent[1]).carriableMsg, 0u);
    p.steps(2);
    // Without the world's frames nothing can be placed: the dropper is reported hidden.
    ASSERT_EQ(p.sob.admin.danimsSent.size(), 2u);
    const ObstacleDanim d = Animation(p.sob.admin.danimsSent[1]);
    EXPECT_EQ(d.code, 32u);
    // Result 4 has no text of its own and is shown with the general message.
    EXPECT_EQ(d.carriableFailed.result, 4u);
    EXPECT_EQ(p.screen.shown, (std::vector<std::string>{"0:*NO DATA*: SystemMessage: System error, can't drop."}));
    EXPECT_EQ(p.sob.obstacle->carrierNow(), kOwner);
}

TEST(ObstacleCarryingTwoCopy, LotPreviewOnDropPutBackAndToggle)
{
    CarryPair p;
    // Goes to the clone alone, since previews are handled where the request is made. The record
    // starts out empty, so carriable has to be set again beside the fun spot's settings.
    ObstacleDasp funSpot = ConfigEmpty();
    funSpot.config.carriable = 1;
    funSpot.config.useActivob = 1;
    funSpot.config.activobExtras.zoneBoundaryType = 2;
    funSpot.config.activobExtras.square.sideLength = 12;
    ASSERT_TRUE(p.clone.receive(funSpot));
    ObstacleDasp extras = Arm(37);
    // Gives the fun spot time left. With none, a drop or put-back would end before it sent its
    // event, as the next test shows.
    extras.activobExtras.dropMinutesRemaining = 30;
    ASSERT_TRUE(p.clone.receive(extras));
    p.steps(1);
    p.pilot(kOwner);
    Person& owner = p.people.owner;
    // A drop leaves a preview that is off as it is.
    p.clone.obstacle->requestDrop(kOwner, false);
    EXPECT_TRUE(owner.previews.empty());
    // Two toggles restore the earlier state; a fun spot's kind is 9.
    p.clone.obstacle->toggleLotPreview(kOwner);
    EXPECT_TRUE(owner.preview);
    p.clone.obstacle->toggleLotPreview(kOwner);
    EXPECT_FALSE(owner.preview);
    // The middle number is the configured side length of 12. The first toggle switches on and the
    // second off, with the same side and kind.
    EXPECT_EQ(owner.previews, (std::vector<std::string>{"1/12/9", "0/12/9"}));
    // A drop switches a shown preview off.
    owner.preview = true;
    // No steps are taken between these requests, so the source of truth does not answer during the
    // test and what is seen is the clone's work alone.
    p.clone.obstacle->requestDrop(kOwner, false);
    EXPECT_EQ(owner.previews.back(), "0/12/9");
    // A put-back switches it off in any case, with the zone type (0 here) as kind.
    owner.previews.clear();
    p.clone.obstacle->requestDrop(kOwner, true);
    EXPECT_EQ(owner.previews, (std::vector<std::string>{"0/12/0"}));
    // Two drops and one put-back. The toggles concern the preview alone and send no event.
    ASSERT_EQ(p.clone.admin.devesSent.size(), 3u);
    EXPECT_EQ(CarriableEvent(p.clone.admin.devesSent[2]).carriableMsg, 2u);
}

TEST(ObstacleCarryingTwoCopy, AFunSpotWithoutMinutesMustBeRechargedFirst)
{
    CarryPair p;
    ObstacleDasp funSpot = ConfigEmpty();
    funSpot.config.carriable = 1;
    funSpot.config.useActivob = 1;
    ASSERT_TRUE(p.clone.receive(funSpot));
    p.steps(1);
    p.pilot(kOwner);
    // Neither a drop nor a put-back leaves the clone, because no record has given this fun spot
    // remaining minutes.
    p.clone.obstacle->requestDrop(kOwner, false);
    p.clone.obstacle->requestDrop(kOwner, true);
    EXPECT_TRUE(p.clone.admin.devesSent.empty());
}

TEST(ObstacleCarryingTwoCopy, WithoutThePrivilegeTheAssistantReportsTheSuspension)
{
    CarryPair p;
    Person& stranger = p.people.stranger;
    stranger.suspendedUntil = 5000.0;
    p.pilot(kStranger);
    // Privilege bit 0x40 withdrawn.
    stranger.bits = 0;
    p.clone.obstacle->carriable()->requestPickUp(kStranger);
    p.clone.obstacle->carriable()->requestDrop(kStranger);
    // 0x40 is 1 << 6 and the entries begin with 6, followed by the end of the suspension and the
    // name of the refused action. The assistant takes the place of the screen message here, so the
    // screen stays empty.
    EXPECT_EQ(p.denials.denied, (std::vector<std::string>{"6/5000/canPickUp", "6/5000/canDrop"}));
    EXPECT_TRUE(p.clone.admin.devesSent.empty());
    EXPECT_TRUE(p.screen.shown.empty());
}

TEST(ObstacleCarryingTwoCopy, ACopyWithoutAnEarlierTransitionHasNoCarrierUntilTheStep)
{
    TwoCopyHost host;
    // Lets the clock run on before the clone exists, so that it joins a world already under way
    // and has no earlier transition to go by.
    for (int i = 0; i < 100; ++i)
        host.step();
    ObstacleRig late(&host, kDoid, ObstacleClob);
    late.connect();
    late.obstacle->setRunMode(RunModeOperating);
    ObstacleDasp config = ConfigEmpty();
    config.config.carriable = 1;
    ASSERT_TRUE(late.receive(config));
    // Its first carrier record names a transition 30 steps ahead.
    ObstacleDasp carried = Arm(32);
    carried.carriableData.carriedByAfterTransitionStep = kOwner;
    // Masked like the value in a real record; the clone has to work out from its own clock that
    // the step lies ahead and not behind.
    carried.carriableData.transitionStep = static_cast<u32>((host.clock().currentStepNumber + 30) & 0xfff);
    ASSERT_TRUE(late.receive(carried));
    // The record already names the owner, but until its step arrives there is no earlier carrier
    // to fall back on, so the answer is nobody.
    EXPECT_EQ(late.obstacle->carrierNow(), 0u);
    for (int i = 0; i < 30; ++i)
        host.step();
    EXPECT_EQ(late.obstacle->carrierNow(), kOwner);
    // A later record keeps the carrier in force until its own transition step.
    ObstacleDasp down = Arm(32);
    down.carriableData.carriedByAfterTransitionStep = 0;
    down.carriableData.transitionStep = static_cast<u32>((host.clock().currentStepNumber + 5) & 0xfff);
    ASSERT_TRUE(late.receive(down));
    // Four steps are still short of the transition five steps ahead, so the old carrier stays in
    // force; the fifth step, after the loop, ends it.
    for (int i = 0; i < 4; ++i) {
        host.step();
        EXPECT_EQ(late.obstacle->carrierNow(), kOwner) << i;
    }
    host.step();
    EXPECT_EQ(late.obstacle->carrierNow(), 0u);
}

}  // namespace

namespace {

// Teleport requests travel from the clone to the source of truth, which asks the teleport service
// for the avatar the host authenticated.
struct TeleportPair : CarryPair
{
    TeleportPair()
    {
        // Set after the base has started the obstacle, so these tests rely on the factory being
        // looked up when a teleport is requested.
        sob.env->environment()->setVariable(GetStringId(u"avManClientFactory"),
                                            static_cast<PoxAvManClientFactory*>(&requests));
        pilot(kCarrier);
    }
    // Text slots start at record 50, so slot 41 is record 91 and slot 42 is record 92. Both copies
    // get the text, as they would in a shared world.
    void slot(u32 index, const char16_t* text)
    {
        ObstacleDasp d = Arm(50 + index);
        d.textSlot.text = Leaky(text);
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(d));
    }
    // Built from an empty configuration, so carriable is set again to keep what CarryPair had
    // configured.
    void useGeneric()
    {
        ObstacleDasp config = ConfigEmpty();
        config.config.carriable = 1;
        config.config.useTeleportGeneric = 1;
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(config));
    }
    Clients requests;
};

void ExpectTeleport(RecordingClient* c, const char16_t* command)
{
    // A fatal failure leaves this helper but not the test that called it.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->service, u"teleport");
    EXPECT_EQ(c->command, command);
    EXPECT_EQ(c->target, kCarrier);
    EXPECT_EQ(c->auth, 1u);
    EXPECT_EQ(std::u16string(c->query.value(u"objdoid")), u"91");
    // The request is made in the name of the system, doid 1, and the avatar to be moved is named
    // separately under "doid". This is why the obstacle has to check beforehand that the avatar
    // asked for itself.
    EXPECT_EQ(std::u16string(c->query.value(u"requester")), u"1");
    EXPECT_EQ(std::u16string(c->query.value(u"doid")), u"7000002");
    // Expects no layer, so a test that wants one has to check the query itself.
    EXPECT_EQ(c->query.value(u"layer"), nullptr);
}

TEST(ObstacleTeleportTwoCopy, TheSourceOfTruthAsksTheTeleportServiceForTheAvatar)
{
    TeleportPair p;
    p.clone.obstacle->requestTeleportFunZone(kCarrier);
    p.steps(2);
    ASSERT_EQ(p.requests.clients.size(), 1u);
    ExpectTeleport(p.requests.last(), u"gotoObject");
    // The generic teleport needs the obstacle's setting and the command in text slot 41.
    p.clone.obstacle->requestTeleportGeneric(kCarrier);
    p.steps(2);
    // Still one request: the obstacle's setting for generic teleports is off. After useGeneric it
    // stays at one again, now because text slot 41 is empty.
    EXPECT_EQ(p.requests.clients.size(), 1u);
    p.useGeneric();
    p.clone.obstacle->requestTeleportGeneric(kCarrier);
    p.steps(2);
    EXPECT_EQ(p.requests.clients.size(), 1u);
    p.slot(41, u"gotoArena");
    p.slot(42, u"yes");
    p.clone.obstacle->requestTeleportGeneric(kCarrier);
    p.steps(2);
    ASSERT_EQ(p.requests.clients.size(), 2u);
    ExpectTeleport(p.requests.last(), u"gotoArena");
    // The clone itself never asks the service.
    EXPECT_TRUE(p.clone.admin.danimsSent.empty());
}

TEST(ObstacleTeleportTwoCopy, AnotherAvatarsTeleportIsIgnored)
{
    TeleportPair p;
    // The clone sends this event although its pilot is the carrier. The source of truth notices
    // that the avatar named is not the one the host authenticated, logs both doids and makes no
    // request.
    p.clone.obstacle->requestTeleportFunZone(kStranger);
    p.steps(2);
    EXPECT_TRUE(p.requests.clients.empty());
    EXPECT_TRUE(p.log.contains(std::string("teleport of av 7000003 asked by 7000002 ignored")));
}

// Code 24 is the fun-zone teleport and 25 the generic one, and each keeps the avatar in a field of
// its own. The result is cut to the length actually written.
std::vector<u8> TeleportEvent(u32 code, u64 avatar)
{
    ObstacleDeve d{};
    d.code = code;
    if (code == 24)
        d.teleportFunZoneAvDoid = avatar;
    else
        d.teleportGenericAvDoid = avatar;
    u8 bytes[64];
    const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
    return std::vector<u8>(bytes, bytes + n);
}

TEST(ObstacleTeleportTwoCopy, AForgedAvatarIsIgnoredButTheSystemMayMoveAnyAvatar)
{
    TeleportPair p;
    p.useGeneric();
    p.slot(41, u"gotoArena");
    for (u32 code : {24u, 25u}) {
        // A client naming another avatar than itself.
        ASSERT_TRUE(p.sob.receiveDeve(kStranger, TeleportEvent(code, kCarrier)));
        EXPECT_TRUE(p.requests.clients.empty()) << code;
    }
    EXPECT_EQ(p.log.count(u"teleport of av 7000002 asked by 7000003 ignored"), 2);
    // The system (doid 1) asks for the avatar it names.
    ASSERT_TRUE(p.sob.receiveDeve(1, TeleportEvent(24, kCarrier)));
    ASSERT_EQ(p.requests.clients.size(), 1u);
    ExpectTeleport(p.requests.last(), u"gotoObject");
    ASSERT_TRUE(p.sob.receiveDeve(1, TeleportEvent(25, kCarrier)));
    ASSERT_EQ(p.requests.clients.size(), 2u);
    ExpectTeleport(p.requests.last(), u"gotoArena");
    // A clone does not act on teleport events.
    ASSERT_TRUE(p.clone.receiveDeve(kCarrier, TeleportEvent(24, kCarrier)));
    EXPECT_EQ(p.requests.clients.size(), 2u);
}

TEST(ObstacleTeleportTwoCopy, OnlyAPlainCommandNameIsSentAsTheSystem)
{
    struct Case
    {
        std::u16string command;
        bool sent;
    };
    // Letters, digits and the underscore pass, up to 64 characters; 65 is too long. Characters
    // that could alter a path or a query are turned down, and so is a letter outside ASCII.
    const Case cases[] = {
        {u"gotoArena_2", true},
        {std::u16string(64, u'a'), true},
        {std::u16string(65, u'a'), false},
        {u"", false},
        {u"goto/../admin", false},
        {u"goto?doid=1", false},
        {u"goto Arena", false},
        {u"goto&x=1", false},
        {u"gotoArène", false},
    };
    for (const Case& c : cases) {
        // A new pair for each case, so that requests and log lines are not carried over from the
        // one before.
        TeleportPair p;
        p.useGeneric();
        p.slot(41, c.command.c_str());
        ASSERT_TRUE(p.sob.receiveDeve(kCarrier, TeleportEvent(25, kCarrier)));
        if (c.sent) {
            ASSERT_EQ(p.requests.clients.size(), 1u);
            ExpectTeleport(p.requests.last(), c.command.c_str());
        } else {
            EXPECT_TRUE(p.requests.clients.empty());
        }
        // Refused non-empty texts are logged once.
        const bool logged = !c.sent && !c.command.empty();
        // An empty slot just means that no command is set, so it is skipped without a log line,
        // while a text that is present but unfit is reported.
        EXPECT_EQ(p.log.count(u"teleport command of text slot 41 is not a plain name; not sent"), logged ? 1 : 0);
    }
}

TEST(ObstacleTeleportTwoCopy, TheLayerGoesWithAGenericTeleportWhenTextSlot42IsSet)
{
    TeleportPair p;
    p.useGeneric();
    p.slot(41, u"gotoArena");
    // Without a global record the layer is unknown: no "layer".
    p.slot(42, u"yes");
    ASSERT_TRUE(p.sob.receiveDeve(kCarrier, TeleportEvent(25, kCarrier)));
    ASSERT_EQ(p.requests.clients.size(), 1u);
    EXPECT_EQ(p.requests.last()->query.value(u"layer"), nullptr);
    // Goes to the source of truth alone, because that is the copy that builds the request and
    // reads the layer.
    ObstacleDasp global = Arm(1);
    global.global.globalLayer = 3;
    ASSERT_TRUE(p.sob.receive(global));
    EXPECT_EQ(p.sob.obstacle->layerValue(), 3);
    ASSERT_TRUE(p.sob.receiveDeve(kCarrier, TeleportEvent(25, kCarrier)));
    ASSERT_EQ(p.requests.clients.size(), 2u);
    ASSERT_NE(p.requests.last()->query.value(u"layer"), nullptr);
    EXPECT_EQ(std::u16string(p.requests.last()->query.value(u"layer")), u"3");
    // An empty text slot 42 sends none; the fun-zone teleport never does.
    p.slot(42, u"");
    ASSERT_TRUE(p.sob.receiveDeve(kCarrier, TeleportEvent(25, kCarrier)));
    ASSERT_TRUE(p.sob.receiveDeve(kCarrier, TeleportEvent(24, kCarrier)));
    ASSERT_EQ(p.requests.clients.size(), 4u);
    // Index 2 is the generic teleport with slot 42 emptied and index 3 the fun-zone one. The layer
    // is still 3 at this point, so its absence is due to the slot and to the kind of teleport.
    EXPECT_EQ(p.requests.clients[2]->query.value(u"layer"), nullptr);
    EXPECT_EQ(p.requests.clients[3]->query.value(u"layer"), nullptr);
}

}  // namespace

namespace {

// A flat world's frame: face 0, x and z truncated.
class FlatFaces final : public PixTerrainCoordSystem
{
public:
    // The face's y is the world's z and the altitude becomes the world's y; worldToCubeFace
    // reverses this and drops the altitude.
    void cubeFaceToWorld(const CubeFacePoint& p, double altitude, Triple* out) override
    {
        *out = Triple(p.x, altitude, p.y);
    }
    void worldToCubeFace(const Triple& p, CubeFacePoint* out) override
    {
        out->face = 0;
        // The cast cuts toward zero, so 8.7 becomes 8 and -0.5 becomes 0.
        out->x = static_cast<int32_t>(p.x());
        out->y = static_cast<int32_t>(p.z());
    }
    void neighbourNode(const CubeFaceNode&, int, CubeFaceNode*, int*) override {}
    void neighbourNodeUp(const CubeFaceNode&, CubeFaceNode*, int*) override {}
    void neighbourNodeLeft(const CubeFaceNode&, CubeFaceNode*, int*) override {}
    void neighbourNodeDown(const CubeFaceNode&, CubeFaceNode*, int*) override {}
    void neighbourNodeRight(const CubeFaceNode&, CubeFaceNode*, int*) override {}
    // Distances are always zero, and the neighbour functions above leave their outputs untouched,
    // so this frame serves for converting points and not for walking between nodes.
    u64 squaredFaceDistance(const CubeFacePoint&, const CubeFacePoint&) override { return 0; }
};

// Any non-null face marks a zone as an activity zone.
int activityMark = 0;

TEST(ObstacleCarryingTwoCopy, AFunSpotMayNotBeDroppedOverAnotherActivityZone)
{
    CarryPair p;
    ObstacleDasp funSpot = ConfigEmpty();
    funSpot.config.carriable = 1;
    funSpot.config.useActivob = 1;
    funSpot.config.activobExtras.zoneBoundaryType = 2;
    funSpot.config.activobExtras.square.sideLength = 10;
    // Given to the source of truth alone, since the permission check is called on it directly and
    // no request or transition is involved.
    ASSERT_TRUE(p.sob.receive(funSpot));
    FlatFaces faces;
    // Another fun spot's zone from x = 8 to 30, z = 3 to 30.
    ZoneDouble other;
    other.doidValue = 555;
    for (const Point q : {Point{8, 3}, Point{30, 3}, Point{30, 30}, Point{8, 30}})
        other.poly.addPoint(q);
    // The zone needs the flat frame to relate world positions to its polygon, which is laid out in
    // x and z.
    other.coords = &faces;
    p.zones.zones.push_back(&other);
    ObstacleCarrying* c = p.sob.obstacle->carrying();
    const FastOri o = FastOri::identity();
    struct Row
    {
        const char* what;
        bool activity;
        std::vector<int> takes;
        Triple at;
        u64 avatar;
        ObstacleGrabDropResult expected;
    };
    // Each row changes one thing against the first, which is the refused case: the kind of zone,
    // the types it takes, the place, or the avatar. At x = -20 the square reaches from -25 to -15,
    // well clear of 8, and 4242 lies below the administrators' limit of 1000000.
    const Row rows[] = {
        // The square (x 0..10, z -5..5) has its corner (10, 5) inside the other zone.
        {"overlapping an activity zone",
         true,
         {},
         Triple(5, 0, 0),
         kCarrier,
         ObstacleGrabDropResultOverlapsAnotherZone},
        {"overlapping a zone that is no activity zone",
         false,
         {},
         Triple(5, 0, 0),
         kCarrier,
         ObstacleGrabDropResultSuccess},
        {"overlapping a zone that takes it", true, {0}, Triple(5, 0, 0), kCarrier, ObstacleGrabDropResultSuccess},
        {"apart from it", true, {}, Triple(-20, 0, 0), kCarrier, ObstacleGrabDropResultSuccess},
        {"by an administrator", true, {}, Triple(5, 0, 0), 4242, ObstacleGrabDropResultSuccess},
    };
    for (const Row& r : rows) {
        // The rows share one zone, so its interfaces are reset first; a mark left from an earlier
        // row would turn a plain zone into an activity zone.
        other.interfaces.clear();
        if (r.activity)
            other.interfaces["PixActivityZone"] = &activityMark;
        other.takesTypes = r.takes;
        EXPECT_EQ(c->checkGrabDropPermission(u"ObjectDrop", r.at, o, r.avatar), r.expected) << r.what;
    }
    // The corners were asked of the zone manager.
    EXPECT_FALSE(p.zones.asked.empty());
    // A pick-up has no placement rules.
    other.interfaces["PixActivityZone"] = &activityMark;
    // Brings back the conditions of the first row, which refused the drop. The same place and
    // avatar now succeed because the action is ObjectCarry.
    other.takesTypes.clear();
    EXPECT_EQ(c->checkGrabDropPermission(u"ObjectCarry", Triple(5, 0, 0), o, kCarrier), ObstacleGrabDropResultSuccess);
}

}  // namespace

namespace {

// The teleports as an in-test "teleport" service on the loopback host receives them.
class ObstacleTeleportHttpTest : public ObstacleServicesFixture
{
protected:
    // The base fixture comes first because homeHere and serve build on what it sets up.
    void SetUp() override
    {
        ObstacleServicesFixture::SetUp();
        homeHere(kCarrier);
        serve(&teleport, u"teleport");
    }
    FakeAvManService teleport{u"teleport"};
};

TEST_F(ObstacleTeleportHttpTest, FunZoneAndGenericTeleportsWithAndWithoutTheLayer)
{
    TeleportPair p;
    // Replaces the recording factory of TeleportPair with the fixture's, so requests really travel
    // to the service instead of being noted in a list.
    p.sob.env->environment()->setVariable(GetStringId(u"avManClientFactory"), clients);
    p.useGeneric();
    p.slot(41, u"gotoArena");
    ObstacleDasp global = Arm(1);
    global.global.globalLayer = 3;
    ASSERT_TRUE(p.sob.receive(global));
    p.clone.obstacle->requestTeleportFunZone(kCarrier);
    p.steps(2);
    // Waits for each call to arrive before the next is made. The calls are compared by index at
    // the end, so their order of arrival must match the order of the requests.
    ASSERT_TRUE(pollUntil([&] { return teleport.calls.size() == 1; }));
    p.clone.obstacle->requestTeleportGeneric(kCarrier);
    p.steps(2);
    ASSERT_TRUE(pollUntil([&] { return teleport.calls.size() == 2; }));
    // The global layer has been 3 since before the first teleport, but the generic one just made
    // went without it. This slot is what adds it to the next.
    p.slot(42, u"yes");
    p.clone.obstacle->requestTeleportGeneric(kCarrier);
    p.steps(2);
    ASSERT_TRUE(pollUntil([&] { return teleport.calls.size() == 3; }));
    // An empty slot 41, or one that is no plain command name, sends nothing.
    for (const char16_t* command : {u"", u"goto/arena", u"goto?x=1"}) {
        // None of these texts leads to a call, and an absent call cannot be waited for; the last
        // teleport below settles it, since it must arrive as the fourth.
        p.slot(41, command);
        p.clone.obstacle->requestTeleportGeneric(kCarrier);
        p.steps(2);
    }
    // A forged avatar doid is ignored.
    ObstacleDeve forged{};
    forged.code = 24;
    forged.teleportFunZoneAvDoid = kCarrier;
    u8 bytes[16];
    const unsigned n = ObstacleDeveMarshal(forged, bytes, sizeof bytes);
    // Put straight into the source of truth with the stranger as requester, as the clone in this
    // test is piloted by the carrier and could not send it that way.
    ASSERT_TRUE(p.sob.receiveDeve(kStranger, std::vector<u8>(bytes, bytes + n)));
    // A last fun-zone teleport shows that the ones before were all the service got.
    p.slot(41, u"gotoArena");
    p.clone.obstacle->requestTeleportFunZone(kCarrier);
    p.steps(2);
    ASSERT_TRUE(pollUntil([&] { return teleport.calls.size() == 4; }));
    // The answers come back to requests that nobody keeps: they end themselves.
    pollFor(0.3);
    struct Expected
    {
        const char16_t* command;
        const char16_t* layer;
    };
    const Expected expected[] = {
        {u"gotoObject", u"<none>"}, {u"gotoArena", u"<none>"}, {u"gotoArena", u"3"}, {u"gotoObject", u"<none>"}};
    for (size_t i = 0; i < 4; ++i) {
        const FakeServiceCall& call = teleport.calls[i];
        EXPECT_EQ(call.command, expected[i].command) << i;
        EXPECT_EQ(Value(call, u"objdoid"), u"91") << i;
        EXPECT_EQ(Value(call, u"requester"), u"1") << i;
        EXPECT_EQ(Value(call, u"doid"), u"7000002") << i;
        EXPECT_EQ(Value(call, u"layer"), expected[i].layer) << i;
    }
}

}  // namespace
