// A paintgun made by its dira factory and aimed by a real avatar standing on a floor: the placement
// edprop puts it in the avatar's hand aiming, and the barrel, the shot's start and the aim point
// follow where the avatar's pilot looks, now and at a shooter's earlier step.
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4AimHelper.h"
#include "Paintgun/PaintgunAmmoHelper.h"

#include "Animation/PixAnimationPoseSource.h"
#include "Av3/Av3SkeletonDescription.h"
#include "Av3/Avatar3.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobCarrier.h"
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

// The host of a gun that is its own source of truth: its events come back to it at the next step,
// from the avatar; its state records and broadcasts are kept nowhere.
class Host final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        RecordingDiraEntry::Take(buffer);
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32, u32) override
    {
        pending.push_back(RecordingDiraEntry::Take(buffer));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        RecordingDiraEntry::Take(buffer);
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
            PoTbuf* b = NewTbuf();
            std::memcpy(b->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
            if (!gun->deveSink()->takeDeve(kAvatar, b, 0, u32(bytes.size())))
                b->deleteMe(TBUF_HERE);
        }
    }
    PiDira* gun = nullptr;
    std::vector<std::vector<u8>> pending;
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

        PiDiraFactory* avatars = GetOrMakeDiraFactory(GetStringId(u"Avatar3"));
        ASSERT_NE(avatars, nullptr);
        avatar = static_cast<Avatar3*>(avatars->createDira());
        world.avatar = avatar;
        avatar->setEnvironment(e);
        avatar->setDoid(kAvatar);
        avatar->setDiraType(1);
        // The root joint's bind place 0.1 over the ball, the head's 0.65.
        Av3SkeletonDescription d;
        d.positions[0] = Triple(0, 0.1, 0);
        d.positions[23] = Triple(0, 0.65, 0);
        avatar->setSkeletonDescription(d);
        avatar->setPilotMode(kLocalHost, nullptr);
        avatar->body()->setPosVel(clock.currentStepNumber, kStand, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);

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
        step();
    }
    void TearDown() override
    {
        if (gun != nullptr)
            gun->release();
        gun = nullptr;
        world.avatar = nullptr;
        delete avatar;
        if (MyFidScriptEngineIfExists(e) != nullptr)
            DeleteMyFidScriptEngine(e);
        DeleteDefaultScriptFactory(e);
        env->deleteMe();
    }
    void step()
    {
        clock.advance();
        host.deliver();
        avatar->step();
        dira->step();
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

}  // namespace paintgun4_held_by_avatar3_test
