// A paintgun made by its dira factory and aimed by a real avatar standing on a floor: the placement
// edprop puts it in the avatar's hand aiming, and the barrel, the shot's start and the aim point
// follow where the avatar's pilot looks, now and at a shooter's earlier step. Chosen from the gun's
// menu, "Aim" takes the gun from the avatar's possessions to its hand, aiming; put away, it stops.
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4AimHelper.h"
#include "Paintgun/PaintgunAmmoHelper.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Av3/Avatar3.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dswob/DswobGrabHelper.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobHostFaces.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"
#include "Ui/UiEvent.h"
#include "ZamtaCore/RunMode.h"

#include "DirectDoidDiraMap.h"
#include "PaintgunAmmoRecords.h"
#include "RecordingDiraEntry.h"
#include "RovivTestTesters.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace paintgun4_held_by_avatar3_test {

constexpr u64 kGun = 0x4343;
constexpr u64 kAvatar = 0x5151;
constexpr u64 kLocalHost = 0x0100007Full | (7777ull << 32);
// A viewer's host, where a clone of the gun follows the source of truth's records.
constexpr u64 kViewerHost = 0x0200007Full | (7777ull << 32);
const Triple kStand(10, 1.02, 20);

Triple Front(double headingDegrees, double pitchDegrees)
{
    const double h = headingDegrees * 3.14159265358979323846 / 180.0;
    const double p = pitchDegrees * 3.14159265358979323846 / 180.0;
    return Triple(-std::sin(h) * std::cos(p), std::sin(p), -std::cos(h) * std::cos(p));
}

void ExpectNear(const Triple& a, const Triple& b, double tolerance)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
    EXPECT_NEAR(a.z(), b.z(), tolerance);
}

PoTbuf* Buffer(const std::vector<u8>& bytes)
{
    PoTbuf* b = NewTbuf();
    std::memcpy(b->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return b;
}

// The host of a gun that is its own source of truth: its events come back to it at the next step,
// from the avatar; its broadcasts reach it at once, as a host hands them to its source of truth,
// and they and its state records reach the viewer's clone at the next step.
class Host final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        toClone.push_back({Dasp, RecordingDiraEntry::Take(buffer)});
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32, u32) override
    {
        pending.push_back(RecordingDiraEntry::Take(buffer));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        toClone.push_back({Danim, bytes});
        PoTbuf* own = Buffer(bytes);
        if (!gun->danimSink()->takeDanim(own, 0, u32(bytes.size())))
            own->deleteMe(TBUF_HERE);
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    void deliver()
    {
        std::vector<std::vector<u8>> due;
        due.swap(pending);
        for (const std::vector<u8>& bytes : due) {
            PoTbuf* b = Buffer(bytes);
            if (!gun->deveSink()->takeDeve(kAvatar, b, 0, u32(bytes.size())))
                b->deleteMe(TBUF_HERE);
        }
        std::vector<std::pair<Kind, std::vector<u8>>> records;
        records.swap(toClone);
        for (const auto& [kind, bytes] : records) {
            if (clone == nullptr)
                continue;
            PoTbuf* b = Buffer(bytes);
            const bool taken = kind == Dasp ? clone->daspSink()->takeDasp(b, 0, u32(bytes.size()))
                                            : clone->danimSink()->takeDanim(b, 0, u32(bytes.size()));
            if (!taken)
                b->deleteMe(TBUF_HERE);
        }
    }
    enum Kind
    {
        Dasp,
        Danim,
    };
    PiDira* gun = nullptr;
    PiDira* clone = nullptr;
    std::vector<std::vector<u8>> pending;
    std::vector<std::pair<Kind, std::vector<u8>>> toClone;
};

// The world finds the avatar's presence by its doid.
struct World final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid == kAvatar && avatar != nullptr && name == InterfaceStringId<PiWobPresence>())
            return static_cast<PiWobPresence*>(&avatar->collisions());
        return nullptr;
    }
    Avatar3* avatar = nullptr;
};

class Paintgun4HeldByAvatar3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        floor.doid = 1;
        floor.fillsMedia = true;
        floor.bounce = 0.0;
        directory.shapes = {&floor};
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
        SetWobPresenceDirectory(e, &directory);
        e->setIntegerVariable(GetStringId(u"localHostAddr"), kLocalHost, true);
        diraMan.admins[kGun] = &host;

        avatar = makeAvatar(e, 1);
        ASSERT_NE(avatar, nullptr);
        world.avatar = avatar;

        PiDiraFactory* guns = GetOrMakeDiraFactory(GetStringId(u"Paintgun4"));
        ASSERT_NE(guns, nullptr);
        dira = guns->createDira();
        gun = Paintgun4OfDira(dira);
        ASSERT_NE(gun, nullptr);
        host.gun = dira;
        dira->setEnvironment(e);
        dira->setDoid(kGun);
        dira->setDiraType(1);
        dira->setRunMode(RunModeOperating);
        PaintgunAmmoHelper& a = *gun->ammoHelper();
        ApplyAmmoRecord(a, 32, [](PaintgunAmmoHelperDasp& r) { r.maxAmmo = 10; });
        ApplyAmmoRecord(a, 33, [](PaintgunAmmoHelperDasp& r) { r.minDelay = 1; });
        ApplyAmmoRecord(a, 34, [](PaintgunAmmoHelperDasp& r) { r.initVel = 50; });

        // The viewer's host sees its own clone of the avatar.
        v->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        v->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&viewerDiraMan));
        v->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&viewerWorld), true);
        SetWobPresenceDirectory(v, &directory);
        v->setIntegerVariable(GetStringId(u"localHostAddr"), kViewerHost, true);
        viewerAvatar = makeAvatar(v, 2);
        ASSERT_NE(viewerAvatar, nullptr);
        viewerWorld.avatar = viewerAvatar;
        viewerDiraMan.admins[kGun] = &viewerEntry;
        cloneDira = guns->createDira();
        clone = Paintgun4OfDira(cloneDira);
        ASSERT_NE(clone, nullptr);
        host.clone = cloneDira;
        cloneDira->setEnvironment(v);
        cloneDira->setDoid(kGun);
        cloneDira->setDiraType(2);
        cloneDira->setRunMode(RunModeOperating);
        step();
    }
    void TearDown() override
    {
        if (gun != nullptr)
            gun->release();
        gun = nullptr;
        host.clone = nullptr;
        if (clone != nullptr)
            clone->release();
        clone = nullptr;
        world.avatar = nullptr;
        viewerWorld.avatar = nullptr;
        delete avatar;
        delete viewerAvatar;
        for (PixEnvironment* each : {e, v}) {
            if (MyFidScriptEngineIfExists(each) != nullptr)
                DeleteMyFidScriptEngine(each);
            DeleteDefaultScriptFactory(each);
        }
        env->deleteMe();
        viewerEnv->deleteMe();
    }
    // The avatar standing on the floor, piloted from this host: its source of truth (dira type 1)
    // or a clone (2).
    Avatar3* makeAvatar(PixEnvironment* environment, u32 diraType)
    {
        PiDiraFactory* avatars = GetOrMakeDiraFactory(GetStringId(u"Avatar3"));
        if (avatars == nullptr)
            return nullptr;
        auto* a = static_cast<Avatar3*>(avatars->createDira());
        a->setEnvironment(environment);
        a->setDoid(kAvatar);
        a->setDiraType(diraType);
        // The root joint's bind place 0.1 over the ball, the head's 0.65.
        Av3SkeletonDescription d;
        d.positions[0] = Triple(0, 0.1, 0);
        d.positions[23] = Triple(0, 0.65, 0);
        a->setSkeletonDescription(d);
        a->setPilotMode(kLocalHost, nullptr);
        a->body()->setPosVel(clock.currentStepNumber, kStand, Triple(0, 0, 0));
        a->setRunMode(RunModeOperating);
        return a;
    }
    void step()
    {
        clock.advance();
        host.deliver();
        avatar->step();
        dira->step();
        if (viewerAvatar != nullptr)
            viewerAvatar->step();
        if (cloneDira != nullptr)
            cloneDira->step();
    }
    // The pilot looks along a heading and pitch: the avatar's advice of the step, then a step.
    void lookAndStep(double heading, double pitch)
    {
        avatar->orientation().steer(heading, pitch);
        UiEvent all;
        all.type = UiEventTypeAllUiProcessed;
        avatar->input().onUiEvent(all);
        step();
    }
    void placeInTheHand()
    {
        EdpropPosOrDel v{};
        v.posMode = 2;
        v.posDelegate = kAvatar;
        ASSERT_TRUE(gun->setEdpropPosOrDel(v));
    }
    s64 now() const { return clock.currentStepNumber; }
    // The avatar as the world's interaction manager hands it to the gun's menu.
    PiWobAvatar* actor() { return static_cast<PiWobAvatar*>(avatar); }
    PiWobInteractable* menu()
    {
        return static_cast<PiWobInteractable*>(dira->getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    }
    u8 grabState() { return gun->grabHelper()->stateAt(now(), nullptr); }
    // Steps (the pilot looking along heading and pitch) until the grab state is the one asked, at
    // most 60; false when it never is.
    bool stepUntilGrabState(u8 state)
    {
        for (int i = 0; i < 60 && grabState() != state; ++i)
            lookAndStep(-30, 15);
        return grabState() == state;
    }

    TestWobClock clock;
    RovivTestPlane floor;
    RovivTestDirectory directory;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    PixEnvironment* e = env->environment();
    StubDiraMan diraMan;
    World world;
    Host host;
    Avatar3* avatar = nullptr;
    PiDira* dira = nullptr;
    PoxPaintgun4* gun = nullptr;
    PoxHashingEnvironment* viewerEnv = NewHashingEnvironment();
    PixEnvironment* v = viewerEnv->environment();
    World viewerWorld;
    Avatar3* viewerAvatar = nullptr;
    StubDiraMan viewerDiraMan;
    RecordingDiraEntry viewerEntry;
    PiDira* cloneDira = nullptr;
    PoxPaintgun4* clone = nullptr;
};

TEST_F(Paintgun4HeldByAvatar3, TheGunAimsWhereTheAvatarLooks)
{
    placeInTheHand();
    // The look is kept on the input's fine grid (steps of 2/8191 over [-1, 1] of heading/180 and
    // pitch/90): -30 and 15 become -29.996337 and 14.998169; -60 and -5 become -60.014650 and
    // -4.999390. Looking right (a heading below the body's), the barrel takes the look's heading
    // and pitch unchanged: it points along the look.
    const struct
    {
        double heading, pitch;
        Triple front;
    } cases[] = {{-30, 15, Front(-29.996337, 14.998169)}, {-60, -5, Front(-60.014650, -4.999390)}};
    Paintgun4AimHelper& aim = *gun->aimHelper();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        for (int i = 0; i < 3; ++i)
            lookAndStep(c.heading, c.pitch);
        ASSERT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
        // The aiming action borrows the avatar's body part 1 with the aim helper's pose source.
        EXPECT_EQ(avatar->channelInterface(1, now(), InterfaceStringId<PixAnimationPoseSource>()), aim.poseSource());
        Triple at, velocity;
        ASSERT_TRUE(aim.shotStartAt(now(), 0, 50.0, &at, &velocity));
        Triple along = velocity;
        along.scale(1.0 / 50.0);
        ExpectNear(along, c.front, 1e-4);
        // From the avatar's gun frame (0.1 over the ball) the barrel lies 0.5 + 0.2 up the frame
        // and about a metre ahead, the pitch adding its lift.
        Triple ball, v;
        ASSERT_TRUE(avatar->bodyAt(now(), &ball, &v));
        Triple from;
        from.setToDifference(at, ball);
        EXPECT_GT(from.y(), 0.1 + 0.5 - 0.3);
        EXPECT_LT(from.y(), 0.1 + 0.7 + 0.3);
        EXPECT_NEAR(std::sqrt(from.x() * from.x() + from.z() * from.z()), 1.03, 0.3);
        // The aim point lies 80 m along the look from the barrel.
        Triple point;
        ASSERT_TRUE(aim.aimPoint(now(), &point));
        Triple expected = c.front;
        expected.scale(80.0);
        expected.add(at);
        ExpectNear(point, expected, 1e-2);
    }
}

TEST_F(Paintgun4HeldByAvatar3, AShootersEarlierStepAimsAsTheAvatarLookedThen)
{
    placeInTheHand();
    for (int i = 0; i < 3; ++i)
        lookAndStep(-30, 15);
    const s64 shot = now();
    for (int i = 0; i < 3; ++i)
        lookAndStep(-60, -5);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    Triple at, velocity;
    ASSERT_TRUE(aim.shotStartAt(now(), shot, 50.0, &at, &velocity));
    velocity.scale(1.0 / 50.0);
    ExpectNear(velocity, Front(-29.996337, 14.998169), 1e-4);
    ASSERT_TRUE(aim.shotStartAt(now(), 0, 50.0, &at, &velocity));
    velocity.scale(1.0 / 50.0);
    ExpectNear(velocity, Front(-60.014650, -4.999390), 1e-4);
}

TEST_F(Paintgun4HeldByAvatar3, LoweredOrInNobodysHandTheBarrelHasNoPlace)
{
    Triple at, velocity;
    lookAndStep(-30, 15);
    EXPECT_FALSE(gun->aimHelper()->shotStartAt(now(), 0, 50.0, &at, &velocity));
    placeInTheHand();
    lookAndStep(-30, 15);
    lookAndStep(-30, 15);
    EXPECT_TRUE(gun->aimHelper()->shotStartAt(now(), 0, 50.0, &at, &velocity));
}

TEST_F(Paintgun4HeldByAvatar3, AimingTheGunTurnsTheAvatarsPosedSpineAndHeadTowardTheLook)
{
    placeInTheHand();
    for (int i = 0; i < 3; ++i)
        lookAndStep(-30, 15);
    const s64 s = now();
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(s), Paintgun4AimHelper::Aiming);
    // The look relative to the body: the body's own heading may have turned toward it.
    const double heading = -29.996337 - avatar->orientation().headingAt(s);
    const double pitch = 14.998169;
    FastOri joints[32];
    for (FastOri& j : joints)
        j.setIdentity();
    SkeletonPose pose{};
    pose.numJoints = 32;
    pose.jointOrientations = joints;
    pose.orientation.setIdentity();
    avatar->pose(s, 0.0, &pose);
    // Spine joints 9 to 12 turned by 0.3 of the aim, the head (22) against it by 0.2 (no swing
    // for a heading to the right): the whole weight while aiming.
    FastOri spine;
    spine.setHpr(0.3 * heading, 0.3 * pitch, 0);
    FastOri head;
    head.setHpr(-0.2 * heading, -0.2 * pitch, 0);
    for (int j = 9; j <= 12; ++j)
        ExpectNear(joints[j].front(), spine.front(), 1e-4);
    ExpectNear(joints[22].front(), head.front(), 1e-4);
}

TEST_F(Paintgun4HeldByAvatar3, InTheRealAvatarsHandTheGrabHelperNamesItsHolderAndPilot)
{
    placeInTheHand();
    lookAndStep(-30, 15);
    lookAndStep(-30, 15);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    // Carried through the avatar's inventory, piloted from the avatar's host (this one).
    EXPECT_EQ(aim.holderDoidAtStep(now()), kAvatar);
    EXPECT_EQ(aim.pilotHostAddrAtStep(now()), kLocalHost);
    EXPECT_TRUE(gun->isPilotedAtStep(static_cast<u64>(now())));
    auto* carrier = static_cast<PiWobCarrier*>(avatar->getInterface(InterfaceStringId<PiWobCarrier>(), 0));
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->presence(), static_cast<PiWobPresence*>(&avatar->collisions()));
    // The avatar's main presence, which the aiming action's interactions take, is the carrier's.
    EXPECT_EQ(avatar->avatarMainPresence(), carrier->presence());
}

TEST_F(Paintgun4HeldByAvatar3, AimFromTheMenuTakesTheGunFromThePossessionsToTheHandAimingAndPuttingItAwayStops)
{
    // The two ways the menu's "Aim" is chosen: by its index, and as the gun's "use".
    const struct
    {
        const char* how;
        bool (*choose)(PiWobInteractable*, PiWobAvatar*);
    } ways[] = {
        {"index 3", [](PiWobInteractable* m, PiWobAvatar* a) { return m->executeNthInteraction(3, a); }},
        {"use", [](PiWobInteractable* m, PiWobAvatar* a) { return m->executeNamedInteraction(GetStringId(u"use"), a); }},
    };
    constexpr u8 kPutAway = 5;
    constexpr u8 kInHand = 2;
    // The avatar's stored privileges as its host sends them: none of its own, the defaults (carrying
    // among them) given.
    Avatar3Dasp privileges{};
    privileges.code = 6;
    PoTbuf* record = Avatar3DaspMarshal(privileges);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(avatar->daspSink()->takeDasp(record, 0, record->length()));
    Paintgun4AimHelper& aim = *gun->aimHelper();
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        EdpropPosOrDel v{};
        v.posMode = 3;
        v.posDelegate = kAvatar;
        // Placed on both copies, as the source of truth's state would place the clone.
        ASSERT_TRUE(gun->setEdpropPosOrDel(v));
        ASSERT_TRUE(clone->setEdpropPosOrDel(v));
        ASSERT_TRUE(stepUntilGrabState(kPutAway));
        lookAndStep(-30, 15);
        ASSERT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Idle);
        bool shown = false;
        EXPECT_EQ(std::u16string(menu()->interaction(3, actor(), &shown).chars()), u"Aim");

        ASSERT_TRUE(way.choose(menu(), actor()));
        ASSERT_TRUE(stepUntilGrabState(kInHand));
        // The step the gun reached the hand it aims: from that step the avatar's hand holds the
        // aiming action, the step before nobody did.
        const s64 inHand = now();
        EXPECT_EQ(aim.aimStateAtStep(inHand), Paintgun4AimHelper::Aiming);
        EXPECT_EQ(aim.aimStateAtStep(inHand - 1), Paintgun4AimHelper::Idle);
        EXPECT_EQ(aim.holderDoidAtStep(inHand), kAvatar);
        for (int i = 0; i < 3; ++i)
            lookAndStep(-30, 15);
        // The viewer's clone, following the source of truth's broadcasts, aims from the same step.
        Paintgun4AimHelper& cloneAim = *clone->aimHelper();
        EXPECT_EQ(clone->grabHelper()->stateAt(inHand, nullptr), kInHand);
        EXPECT_EQ(cloneAim.aimStateAtStep(inHand), Paintgun4AimHelper::Aiming);
        EXPECT_EQ(cloneAim.aimStateAtStep(inHand - 1), Paintgun4AimHelper::Idle);
        ASSERT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
        EXPECT_EQ(avatar->channelInterface(1, now(), InterfaceStringId<PixAnimationPoseSource>()), aim.poseSource());
        Triple at, velocity;
        ASSERT_TRUE(aim.shotStartAt(now(), 0, 50.0, &at, &velocity));
        velocity.scale(1.0 / 50.0);
        ExpectNear(velocity, Front(-29.996337, 14.998169), 1e-4);

        // Put away from the menu: from the step the gun leaves the hand nobody aims it.
        ASSERT_TRUE(menu()->executeNthInteraction(2, actor()));
        for (int i = 0; i < 60 && grabState() == kInHand; ++i)
            lookAndStep(-30, 15);
        ASSERT_NE(grabState(), kInHand);
        EXPECT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Idle);
        EXPECT_EQ(aim.aimStateAtStep(now() - 1), Paintgun4AimHelper::Aiming);
        EXPECT_FALSE(aim.shotStartAt(now(), 0, 50.0, &at, &velocity));
        const s64 lowered = now();
        ASSERT_TRUE(stepUntilGrabState(kPutAway));
        EXPECT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Idle);
        EXPECT_EQ(clone->grabHelper()->stateAt(now(), nullptr), kPutAway);
        EXPECT_EQ(cloneAim.aimStateAtStep(lowered), Paintgun4AimHelper::Idle);
        EXPECT_EQ(cloneAim.aimStateAtStep(now()), Paintgun4AimHelper::Idle);
        EXPECT_EQ(avatar->channelInterface(1, now(), InterfaceStringId<PixAnimationPoseSource>()), nullptr);
    }
}

}  // namespace paintgun4_held_by_avatar3_test
