// A paintgun made by its dira factory and held by an avatar through its own helpers: the placement
// edprop puts it in the avatar's hand aiming, the grab helper says who holds it and from which
// host, the aiming action says it aims, and the avatar's hand gives the barrel; a fire press is
// sent, accepted and fired as a physics ball from the barrel, whose flight meets a target in the
// world and asks the source of truth for the hit.
#include "ExpectTriple.h"
#include "FakeAnimationAssets.h"
#include "Paintgun4HeldRig.h"

#include "Roviv/RovivSimpleObject.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/SomAssetManager.h"
#include "SwobArt/SwobArtHelper.h"

#include "RecordingCursorPreferences.h"
#include "RecordingWobUiEvents.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST_F(Paintgun4Held, PlacedInTheHandTheGrabHelperAndTheAimingActionSayWhoHoldsAndAims)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    EXPECT_EQ(aim.holderDoidAtStep(now()), kHolder);
    EXPECT_EQ(aim.pilotHostAddrAtStep(now()), kHolderHost);
    EXPECT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    EXPECT_TRUE(gun->isPilotedAtStep(static_cast<u64>(now())));
    EdpropPosOrDel back{};
    ASSERT_TRUE(gun->getEdpropPosOrDel(&back));
    EXPECT_EQ(back.posMode, 2);
    EXPECT_EQ(back.posDelegate, kHolder);
}

TEST_F(Paintgun4Held, InThePossessionsOrLyingInTheWorldNobodyAims)
{
    ASSERT_TRUE(place(3, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    EXPECT_EQ(aim.holderDoidAtStep(now()), 0u);
    EXPECT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Idle);

    EdpropPosOrDel lying{};
    lying.posMode = 0;
    lying.position = Triple(501, 0.3, 201);
    ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
    run(2);
    EXPECT_EQ(aim.holderDoidAtStep(now()), 0u);
    EXPECT_FALSE(gun->isPilotedAtStep(static_cast<u64>(now())));
    EdpropPosOrDel back{};
    ASSERT_TRUE(gun->getEdpropPosOrDel(&back));
    EXPECT_EQ(back.posMode, 0);
    // Where it was laid, to the body's record grid.
    EXPECT_NEAR(back.position.x(), 501, 1e-3);
    EXPECT_NEAR(back.position.z(), 201, 1e-3);

    // A fire press of nobody's sends nothing.
    gun->requestFire();
    run(3);
    EXPECT_TRUE(host.deves.empty());
}

// Told it was forced into a carrier's possessions, a gun lying in the world leaves it from that
// step; told so without a carrier it stays where it lies.
TEST_F(Paintgun4Held, ForcedIntoThePossessionsALyingGunLeavesTheWorldFromThatStep)
{
    struct Case
    {
        u64 carrier;
        bool leaves;
    };
    for (const Case c : {Case{kHolder, true}, Case{0, false}}) {
        EdpropPosOrDel lying{};
        lying.posMode = 0;
        lying.position = Triple(501, 0.3, 201);
        ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
        run(3);
        PixRovivPosVelSource* body = gun->body()->posVelSource();
        auto* user = static_cast<PixDswobGrabHelperUser*>(
            gun->dira()->getInterface(InterfaceStringId<PixDswobGrabHelperUser>(), 0));
        ASSERT_NE(user, nullptr);
        const s64 forced = now();
        ASSERT_TRUE(body->activeAt(forced));

        user->forcedIntoPossessions(forced, c.carrier);
        EXPECT_EQ(body->activeAt(forced), !c.leaves) << c.carrier;
        EXPECT_TRUE(body->activeAt(forced - 1));
        run(2);
        EXPECT_EQ(body->activeAt(forced), !c.leaves) << c.carrier;
        EXPECT_EQ(gun->aimHelper()->holderDoidAtStep(now()), 0u);
    }
}

TEST_F(Paintgun4Held, AnUnknownPlacementModeIsRefusedAndStopsTheAiming)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_FALSE(place(4, kHolder));
    run(1);
    EXPECT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Idle);
}

TEST_F(Paintgun4Held, AFirePressFiresABallFromTheBarrelOfTheHoldersHand)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    const s64 pressed = now();
    gun->requestFire();
    ASSERT_EQ(Host::codes(host.deves), (std::vector<u32>{16}));
    run(3);
    // Accepted from its pilot and broadcast; fired at the shot step, now + lead (0) + 1.
    ASSERT_FALSE(host.danims.empty());
    EXPECT_EQ(host.danims[0][0], 32);
    Paintgun4Bullet* b = firstBullet();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->shotStep, static_cast<u64>(pressed + 1));
    EXPECT_TRUE(b->launched);
    ASSERT_TRUE(b->ball);
    // Hand (500, 1.5, 200), unturned: pivot (-0.01, 0.5, 0.01) + barrel (0.18, 0.2, -1.02).
    EXPECT_NEAR(b->launchPos.x(), 500.17, 1e-9);
    EXPECT_NEAR(b->launchPos.y(), 2.2, 1e-9);
    EXPECT_NEAR(b->launchPos.z(), 198.99, 1e-9);
    // Along the barrel (-z) at the muzzle speed.
    EXPECT_NEAR(b->launchVel.z(), -50.0, 1e-6);
    EXPECT_NEAR(b->launchVel.x(), 0.0, 1e-6);
    EXPECT_EQ(gun->ammoHelper()->ammoAtStep(now()), 9u);
}

TEST_F(Paintgun4Held, TheHandsTurnTurnsTheBarrel)
{
    // A quarter turn about +y: the barrel's -z points along -x.
    world.holder.hand.orientation.setAxisAngle(Triple(0, 1, 0), 90.0);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Triple at, v;
    ASSERT_TRUE(gun->aimHelper()->shotStartAt(now(), 0, 50.0, &at, &v));
    // (0.17, 0.7, -1.01) turned a quarter about y: (-1.01, 0.7, -0.17).
    EXPECT_NEAR(at.x(), 500 - 1.01, 1e-6);
    EXPECT_NEAR(at.y(), 2.2, 1e-6);
    EXPECT_NEAR(at.z(), 200 - 0.17, 1e-6);
    EXPECT_NEAR(v.x(), -50.0, 1e-4);
    EXPECT_NEAR(v.z(), 0.0, 1e-4);
}

TEST_F(Paintgun4Held, TheBallsFlightMeetsTheTargetAndTheHitIsRequestedAndDecided)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    gun->requestFire();
    // About 8.5 m to the target at 50 m/s: within ten steps.
    run(12);
    const std::vector<u32> deves = Host::codes(host.deves);
    ASSERT_GE(deves.size(), 2u);
    EXPECT_EQ(deves[0], 16u);
    EXPECT_EQ(deves[1], 17u);
    Paintgun4Deve request{};
    unsigned used = 0;
    PoTbuf* b = Buffer(host.deves[1]);
    ASSERT_EQ(Paintgun4DeveDemarshal(b, 0, u32(host.deves[1].size()), &request, &used), Ok);
    b->deleteMe(TBUF_HERE);
    EXPECT_EQ(request.hitRequest.hitDoid, kTarget);
    Paintgun4Bullet* bullet = firstBullet();
    ASSERT_NE(bullet, nullptr);
    EXPECT_TRUE(bullet->hit);
    EXPECT_EQ(bullet->target, static_cast<PiWobPresence*>(&world.target));
    // The hit lies on the target's near face.
    EXPECT_NEAR(bullet->hitPos.z(), 190.5, 0.2);
}

TEST_F(Paintgun4Held, InTheHandOfThisHostsUserTheShotCounterShowsTheShotsLeft)
{
    EXPECT_EQ(gun->shotCounter(), nullptr);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ControlPanelCounter* counter = gun->shotCounter();
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->shownText(), u"010");
    EXPECT_EQ(counter->shownColour(), ControlPanelCounterBlack);
    for (int shot = 0; shot < 3; ++shot) {
        gun->requestFire();
        run(3);
    }
    // Seven left: below the warning threshold of 10.
    EXPECT_EQ(counter->shownText(), u"007");
    EXPECT_EQ(counter->shownColour(), ControlPanelCounterRed);

    // Put away, the counter goes.
    ASSERT_TRUE(place(3, kHolder));
    run(2);
    EXPECT_EQ(gun->shotCounter(), nullptr);
}

TEST_F(Paintgun4Held, UnlimitedShotsShowAsText)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    setShots(251);
    ASSERT_NE(gun->shotCounter(), nullptr);
    EXPECT_EQ(gun->shotCounter()->shownText(), u"Unlimited");
}

TEST_F(Paintgun4Held, WithoutAViewerOrForAnotherHostsUserNoCounterIsMade)
{
    stop();
    env = NewHashingEnvironment();
    start(false);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_EQ(gun->shotCounter(), nullptr);

    stop();
    env = NewHashingEnvironment();
    start(true);
    // The second avatar is piloted from another host.
    ASSERT_TRUE(place(2, 8));
    run(2);
    EXPECT_EQ(gun->shotCounter(), nullptr);
    EXPECT_FALSE(gun->isPilotedAtStep(static_cast<u64>(now())));
}

TEST_F(Paintgun4Held, TheMenuOffersReloadToTheHolderBelow250ShotsAndNamesItsEntries)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_EQ(menu()->numInteractions(avatar(kHolder)), 9);
    std::u16string name;
    EXPECT_TRUE(offered(7, kHolder, &name));
    EXPECT_EQ(name, u"Reload");
    EXPECT_FALSE(offered(7, 8));
    EXPECT_FALSE(offered(4, kHolder, &name));
    EXPECT_EQ(name, u"Aim");
    EXPECT_FALSE(offered(5, kHolder, &name));
    EXPECT_EQ(name, u"Unaim");
    EXPECT_FALSE(offered(6, kHolder, &name));
    EXPECT_EQ(name, u"Click in");
    // No product: no "About".
    EXPECT_FALSE(offered(8, kHolder));
    EXPECT_FALSE(menu()->executeNamedInteraction(GetStringId(u"Juggle"), avatar(kHolder)));

    // 250 and 251 are not below 250.
    setShots(249);
    EXPECT_TRUE(offered(7, kHolder));
    for (u32 count : {250u, 251u}) {
        setShots(count);
        EXPECT_FALSE(offered(7, kHolder)) << count;
    }
}

// "Aim" (taking the gun to the hand) is offered while the gun is in its holder's possessions, and
// putting it away while it is in the hand or lies in the world, not once it is put away.
TEST_F(Paintgun4Held, TheMenuOffersAimFromThePossessionsAndPutAwayFromTheHand)
{
    struct Case
    {
        u8 posMode;
        bool aim;
        bool putAway;
    };
    for (const Case c : {Case{3, true, false}, Case{2, false, true}, Case{0, false, true}}) {
        SCOPED_TRACE(static_cast<int>(c.posMode));
        EdpropPosOrDel where{};
        where.posMode = c.posMode;
        if (c.posMode != 0)
            where.posDelegate = kHolder;
        else
            where.position = Triple(500.5, 0.3, 200.5);
        ASSERT_TRUE(gun->setEdpropPosOrDel(where));
        run(3);
        std::u16string name;
        EXPECT_EQ(offered(3, kHolder, &name), c.aim);
        EXPECT_EQ(name, u"Aim");
        EXPECT_EQ(offered(2, kHolder), c.putAway);
        // Nobody else is offered either.
        EXPECT_FALSE(offered(3, 8));
    }
}

TEST_F(Paintgun4Held, TheCarriedLabelCountsTheShotsLeft)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    auto* carriable = static_cast<PiWobCarriable*>(dira->getInterface(InterfaceStringId<PiWobCarriable>(), 0));
    ASSERT_NE(carriable, nullptr);
    WChar text[64];
    carriable->statusText(0, text, 64);
    EXPECT_EQ(std::u16string(text), u"In hand - 10 shots left");
    setShots(251);
    carriable->statusText(0, text, 64);
    EXPECT_EQ(std::u16string(text), u"In hand - Unlimited shots left");
}

TEST_F(Paintgun4Held, AimAndUnaimStartAndStopTheAimingOfTheHolder)
{
    EdpropPosOrDel v{};
    v.posMode = 2;
    v.posDelegate = kHolder;
    ASSERT_TRUE(gun->setEdpropPosOrDel(v));
    run(1);
    // In the hand, not aiming: the aim helper's "Aim" starts it.
    gun->aimHelper()->setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Idle);
    ASSERT_TRUE(menu()->executeNthInteraction(4, avatar(kHolder)));
    run(6);
    EXPECT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    EXPECT_TRUE(offered(7, kHolder));
    ASSERT_TRUE(menu()->executeNthInteraction(5, avatar(kHolder)));
    run(4);
    EXPECT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Idle);
    // Another avatar cannot aim a gun it does not hold.
    EXPECT_FALSE(menu()->executeNthInteraction(4, avatar(8)));
}

// The orientation of heading and pitch (degrees), roll 0.
FastOri Hpr(double heading, double pitch)
{
    FastOri o;
    o.setHpr(heading, pitch, 0);
    return o;
}

TEST_F(Paintgun4Held, TheAimIsTheGoalsHeadingAndPitchRelativeToJoint64)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    Hand& body = world.holder.hand;
    struct Case
    {
        FastOri spine;
        FastOri goal;
        double heading;
        double pitch;
    };
    // Worked by hand: the goal taken in the spine's frame, Ry(-30) Ry(70) Rx(20) = Ry(40) Rx(20).
    const Case cases[] = {
        {Hpr(0, 0), Hpr(0, 0), 0, 0},
        {Hpr(30, 0), Hpr(70, 20), 40, 20},
        {Hpr(0, 0), Hpr(-25, -10), -25, -10},
        {Hpr(-90, 0), Hpr(0, 45), 90, 45},
    };
    for (const Case& c : cases) {
        body.spineOrientation = c.spine;
        body.goal = c.goal;
        double pitch = 99, heading = 99;
        aim.aimAnglesFromShooter(now(), &pitch, &heading, 0);
        EXPECT_NEAR(heading, c.heading, 1e-4);
        EXPECT_NEAR(pitch, c.pitch, 1e-4);
    }
    // Without a goal or without joint 64 the aim is straight ahead of the hand.
    body.goal = Hpr(70, 20);
    body.hasGoal = false;
    double pitch = 99, heading = 99;
    aim.aimAnglesFromShooter(now(), &pitch, &heading, 0);
    EXPECT_EQ(heading, 0);
    EXPECT_EQ(pitch, 0);
    body.hasGoal = true;
    body.spine = false;
    aim.aimAnglesFromShooter(now(), &pitch, &heading, 0);
    EXPECT_EQ(heading, 0);
    EXPECT_EQ(pitch, 0);
}

TEST_F(Paintgun4Held, AShootersStepTakesTheJointThenAndTheGoalThenAsSeenFromTheStep)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Hand& body = world.holder.hand;
    body.goal = Hpr(0, 0);
    body.shooterGoal = Hpr(-25, -10);
    body.poseStep = static_cast<u64>(now() - 2);
    body.jointSteps.clear();
    double pitch = 0, heading = 0;
    gun->aimHelper()->aimAnglesFromShooter(now(), &pitch, &heading, now() - 4);
    EXPECT_NEAR(heading, -25, 1e-4);
    EXPECT_NEAR(pitch, -10, 1e-4);
    EXPECT_EQ(body.goalAsked, (std::pair<s64, s64>{now() - 4, now()}));
    ASSERT_EQ(body.jointSteps.size(), 1u);
    EXPECT_EQ(body.jointSteps[0], (std::pair<u32, s64>{64, now() - 4}));
    // Without one, joint 64 at the skeleton's own pose step and the current goal.
    body.jointSteps.clear();
    gun->aimHelper()->aimAnglesFromShooter(now(), &pitch, &heading, 0);
    EXPECT_NEAR(heading, 0, 1e-4);
    ASSERT_EQ(body.jointSteps.size(), 1u);
    EXPECT_EQ(body.jointSteps[0], (std::pair<u32, s64>{64, now() - 2}));
}

TEST_F(Paintgun4Held, TheBarrelFollowsTheHandTurnedByTheAim)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    Hand& body = world.holder.hand;
    struct Case
    {
        double heading;
        double pitch;
        Triple position;
        Triple front;
    };
    // Hand (500, 1.5, 200) unturned; v = pivot + Ry(h) Rx(p) barrel offset, its z raised by
    // (1 - cos p) 0.8 for p > 0; the barrel turned by Ry(h + (1 - cos h) 15 for h > 0) Rx(p).
    const Case cases[] = {
        {0, 0, Triple(500.17, 2.2, 198.99), Triple(0, 0, -1)},
        // 105 degrees of heading: front (-sin 105, 0, -cos 105).
        {90, 0, Triple(498.97, 2.2, 199.83), Triple(-0.965925826, 0, 0.258819045)},
        // Raised by 0.8 (1 - cos 30) = 0.107180.
        {0, 30, Triple(500.17, 2.683205081, 199.333833765), Triple(0, 0.5, -0.866025404)},
        // No height or heading correction for a negative pitch and heading.
        {-30, -20, Triple(500.659329824, 1.839077978, 199.210686738), Triple(0.469846310, -0.342020143, -0.813797681)},
        {40, 20, Triple(499.555754033, 2.536799070, 199.260701423), Triple(-0.646952742, 0.342020143, -0.681523566)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        body.goal = Hpr(c.heading, c.pitch);
        aim.forgetAim();
        Triple at, hand;
        FastOri o;
        ASSERT_EQ(aim.gunBarrelPosOriWhileAiming(now(), &at, &o, 0, &hand), 0);
        EXPECT_NEAR(at.x(), c.position.x(), 2e-5);
        EXPECT_NEAR(at.y(), c.position.y(), 2e-5);
        EXPECT_NEAR(at.z(), c.position.z(), 2e-5);
        const Triple f = o.front();
        EXPECT_NEAR(f.x(), c.front.x(), 1e-5);
        EXPECT_NEAR(f.y(), c.front.y(), 1e-5);
        EXPECT_NEAR(f.z(), c.front.z(), 1e-5);
        EXPECT_NEAR(hand.x(), 500, 1e-9);
    }
    // The hand turned back by a quarter: the aim of 90 degrees and the hand cancel to 15 degrees.
    body.orientation = Hpr(-90, 0);
    body.goal = Hpr(90, 0);
    aim.forgetAim();
    Triple at;
    FastOri o;
    ASSERT_EQ(aim.gunBarrelPosOriWhileAiming(now(), &at, &o), 0);
    // v = (-1.03, 0.7, -0.17) turned by Ry(-90): (0.17, 0.7, -1.03).
    EXPECT_NEAR(at.x(), 500.17, 2e-5);
    EXPECT_NEAR(at.z(), 198.97, 2e-5);
    EXPECT_NEAR(o.front().x(), -0.258819045, 1e-5);
    EXPECT_NEAR(o.front().z(), -0.965925826, 1e-5);
    // Step 0 and a gun nobody aims have no barrel.
    EXPECT_EQ(aim.gunBarrelPosOriWhileAiming(0, &at, &o), 1);
    aim.setHolderFromStep(now() + 1, 0, false);
    run(2);
    EXPECT_EQ(aim.gunBarrelPosOriWhileAiming(now(), &at, &o), 1);
}

TEST_F(Paintgun4Held, TheAimRecordHoldsTheStepsAimBarrelAndGunPose)
{
    world.holder.hand.goal = Hpr(0, 30);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    const Paintgun4AimHelper::AimRecord* r = aim.aimRecordAtStep(now());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->step, now());
    EXPECT_EQ(r->holder, kHolder);
    EXPECT_EQ(r->state, Paintgun4AimHelper::Aiming);
    EXPECT_EQ(r->blend, 1.0);
    EXPECT_EQ(r->error, 0);
    EXPECT_NEAR(r->pitch, 30, 1e-4);
    EXPECT_NEAR(r->barrelPos.y(), 2.683205081, 2e-5);
    // The gun hangs from the barrel's pose by the grip offset (0, 0.1, -0.4), turned a quarter
    // about x: at pitch 30 the grip is (0, 0.1 cos 30 + 0.4 sin 30, 0.1 sin 30 - 0.4 cos 30).
    EXPECT_NEAR(r->gunPos.x(), 500.17, 2e-5);
    EXPECT_NEAR(r->gunPos.y(), 2.683205081 - 0.286602540, 2e-5);
    EXPECT_NEAR(r->gunPos.z(), 199.333833765 + 0.296410162, 2e-5);
    // Pitched 30 then turned 90 about x: the gun's front is the barrel's up, (0, cos 30, sin 30).
    EXPECT_NEAR(r->gunOri.front().y(), 0.866025404, 1e-5);
    EXPECT_NEAR(r->gunOri.front().z(), 0.5, 1e-5);
    // Cached for its step: a changed goal shows from the next step on.
    world.holder.hand.goal = Hpr(0, 0);
    EXPECT_NEAR(aim.aimRecordAtStep(now())->pitch, 30, 1e-4);
    run(1);
    EXPECT_NEAR(aim.aimRecordAtStep(now())->pitch, 0, 1e-4);
}

TEST_F(Paintgun4Held, TheGunHangsFromTheHandByItsGrip)
{
    Triple at;
    FastOri o;
    Paintgun4AimHelper::gunPoseFromHand(Triple(1, 2, 3), FastOri::identity(), &at, &o);
    EXPECT_NEAR(at.x(), 1, 1e-9);
    EXPECT_NEAR(at.y(), 1.9, 1e-9);
    EXPECT_NEAR(at.z(), 3.4, 1e-9);
    // A quarter about x: the front (0, 0, -1) turns up.
    EXPECT_NEAR(o.front().y(), 1, 1e-6);
    // The hand turned a quarter about y: the grip's -0.4 along z lies along x.
    Paintgun4AimHelper::gunPoseFromHand(Triple(1, 2, 3), Hpr(90, 0), &at, &o);
    EXPECT_NEAR(at.x(), 1.4, 1e-6);
    EXPECT_NEAR(at.y(), 1.9, 1e-6);
    EXPECT_NEAR(at.z(), 3, 1e-6);
}

TEST_F(Paintgun4Held, AShotLeavesTheBarrelAsItsShooterAimedIt)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Hand& body = world.holder.hand;
    // Now the avatar faces ahead; at the step the shooter pressed, it was swung by 90 degrees.
    // The shooter's skeleton shows step pressed - 2: the shot at pressed + 1 is sent with the
    // shooter's step 2 behind it.
    body.goal = Hpr(0, 0);
    body.shooterGoal = Hpr(90, 0);
    const s64 pressed = now();
    body.poseStep = static_cast<u64>(pressed - 2);
    gun->requestFire();
    run(3);
    Paintgun4Bullet* b = firstBullet();
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->launched);
    // Aimed with the goal at the shooter's step as seen from the shot step.
    EXPECT_EQ(body.goalAsked, (std::pair<s64, s64>{pressed - 1, pressed + 1}));
    EXPECT_NEAR(b->launchPos.x(), 498.97, 2e-5);
    EXPECT_NEAR(b->launchPos.z(), 199.83, 2e-5);
    EXPECT_NEAR(b->launchVel.x(), -50 * 0.965925826, 1e-3);
    EXPECT_NEAR(b->launchVel.z(), 50 * 0.258819045, 1e-3);
}

TEST_F(Paintgun4Held, SomethingBetweenHandAndBarrelBlocksItAndNoBallLeaves)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    EXPECT_FALSE(aim.isBarrelBlocked(now()));
    blockBarrel(true);
    EXPECT_TRUE(aim.isBarrelBlocked(now()));
    // This host's user holds it: tested at every call, wherever the viewer is.
    aim.updateBarrelBlocked(now(), Triple(0, 0, 0));
    EXPECT_TRUE(aim.barrelBlocked());
    gun->requestFire();
    run(3);
    EXPECT_EQ(firstBullet(), nullptr);
    blockBarrel(false);
    aim.updateBarrelBlocked(now(), Triple(0, 0, 0));
    EXPECT_FALSE(aim.barrelBlocked());
    // Nobody aiming: no barrel, so nothing blocks it.
    aim.setHolderFromStep(now() + 1, 0, false);
    run(2);
    blockBarrel(true);
    EXPECT_FALSE(aim.isBarrelBlocked(now()));
}

TEST_F(Paintgun4Held, AnotherHostsGunIsTestedEvery15StepsAt10mAndNotBeyond100m)
{
    stop();
    env = NewHashingEnvironment();
    localHost = 0x999;
    start(true);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_FALSE(gun->isPilotedAtStep(static_cast<u64>(now())));
    Paintgun4AimHelper& aim = *gun->aimHelper();
    // The holder's root joint (500, 0, 200) exactly 10 m from the viewer: one test every 15 steps,
    // at the steps 0x4242 mod 15 = 12 past a multiple of 15.
    const Triple viewer(510, 0, 200);
    blockBarrel(true);
    aim.updateBarrelBlocked(now(), viewer);
    EXPECT_TRUE(aim.barrelBlocked());
    const u64 next = 12 + (static_cast<u64>(now()) / 15 + 1) * 15;
    blockBarrel(false);
    while (static_cast<u64>(now()) + 1 < next) {
        step();
        aim.updateBarrelBlocked(now(), viewer);
        ASSERT_TRUE(aim.barrelBlocked()) << now();
    }
    step();
    aim.updateBarrelBlocked(now(), viewer);
    EXPECT_FALSE(aim.barrelBlocked());
    // Beyond 100 m the flag is cleared without a test.
    blockBarrel(true);
    for (int i = 0; i < 15 && !aim.barrelBlocked(); ++i) {
        step();
        aim.updateBarrelBlocked(now(), viewer);
    }
    ASSERT_TRUE(aim.barrelBlocked());
    aim.updateBarrelBlocked(now(), Triple(500, 0, 301));
    EXPECT_FALSE(aim.barrelBlocked());
}

TEST_F(Paintgun4Held, RaisedByThisHostsUserTheGunAdvisesTheCameraAlongTheBarrelUntilLowered)
{
    RecordingCameraAdvisors advisors;
    RecordingCameraAdvisable camera;
    camera.manager = &advisors;
    viewer.advisable = &camera;
    world.owner.first.mode = 2;
    // The avatar that chooses "Aim" is its own presence: it answers the body the barrel follows.
    world.owner.first.moreName = &InterfaceStringId<PixWobHumanoidAim>();
    world.owner.first.moreFace = static_cast<PixWobHumanoidAim*>(&world.holder.hand);
    ASSERT_TRUE(place(2, kHolder));
    run(1);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    // Put in the hand aiming, the gun took the camera at once; lowered, it gave it back.
    EXPECT_EQ(advisors.advisors.size(), 1u);
    aim.setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_TRUE(advisors.advisors.empty());
    ASSERT_TRUE(menu()->executeNthInteraction(4, avatar(kHolder)));
    run(6);
    ASSERT_EQ(aim.aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    ASSERT_EQ(advisors.advisors.size(), 1u);
    EXPECT_EQ(advisors.advisors[0].priority, 3);
    EXPECT_EQ(advisors.advisors[0].views, 1);
    PixCameraAdvisor* advisor = advisors.advisors[0].advisor;
    const int removedBefore = advisors.removals;
    EXPECT_EQ(std::u16string(advisor->cameraViewName(0)), u"PaintGun");

    // Given the camera: first person at the default field of view, then following the barrel.
    advisor->startControllingCamera(&camera, 0);
    EXPECT_EQ(camera.only("setCameraMode"), (std::vector<std::string>{"setCameraMode 2"}));
    EXPECT_EQ(camera.only("setDesiredFov"), (std::vector<std::string>{"setDesiredFov 75.0000"}));
    EXPECT_EQ(camera.only("setTightnessTightness"), (std::vector<std::string>{"setTightnessTightness 0.3000"}));
    camera.calls.clear();
    world.holder.hand.goal = FastOri::identity();
    run(1);
    EXPECT_EQ(camera.only("setFocusPullTightness"), (std::vector<std::string>{"setFocusPullTightness 0.3000"}));
    EXPECT_EQ(camera.only("setPositionPullTightness"), (std::vector<std::string>{"setPositionPullTightness 0.2500"}));
    EXPECT_EQ(camera.only("setUpBackDistance").size(), 1u);
    // The barrel (500.17, 2.2, 198.99) less (0, -1, -1.02) in the barrel's frame.
    EXPECT_NEAR(camera.subjectPos.x(), 500.17, 1e-5);
    EXPECT_NEAR(camera.subjectPos.y(), 3.2, 1e-5);
    EXPECT_NEAR(camera.subjectPos.z(), 200.01, 1e-5);
    // A shot jolts it.
    gun->requestFire();
    run(3);
    ASSERT_NE(firstBullet(), nullptr);
    EXPECT_EQ(camera.only("jolt").size(), 1u);

    // Lowered: the advisor leaves and the camera is no longer steered.
    ASSERT_TRUE(menu()->executeNthInteraction(5, avatar(kHolder)));
    run(4);
    EXPECT_TRUE(advisors.advisors.empty());
    EXPECT_EQ(advisors.removals, removedBefore + 1);
    advisor->stopControllingCamera(&camera, 0);
    camera.calls.clear();
    run(2);
    EXPECT_TRUE(camera.calls.empty());
}

TEST_F(Paintgun4Held, AnotherAvatarsRaisingLeavesTheCameraAlone)
{
    RecordingCameraAdvisors advisors;
    RecordingCameraAdvisable camera;
    camera.manager = &advisors;
    viewer.advisable = &camera;
    world.owner.first.mode = 1;
    ASSERT_TRUE(place(2, kHolder));
    run(1);
    gun->aimHelper()->setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_TRUE(menu()->executeNthInteraction(4, avatar(kHolder)));
    run(6);
    ASSERT_EQ(gun->aimHelper()->aimStateAtStep(now()), Paintgun4AimHelper::Aiming);
    EXPECT_TRUE(advisors.advisors.empty());
}

TEST_F(Paintgun4Held, TheAimPointLies80MetresAlongTheBarrel)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Triple p;
    ASSERT_TRUE(gun->aimHelper()->aimPoint(now(), &p));
    EXPECT_NEAR(p.x(), 500.17, 1e-5);
    EXPECT_NEAR(p.y(), 2.2, 1e-5);
    EXPECT_NEAR(p.z(), 198.99 - 80, 1e-4);
    EXPECT_FALSE(gun->aimHelper()->aimPoint(0, &p));
}

// True when two orientations turn alike (either sign of the quaternion).
bool SameTurn(const FastOri& a, const FastOri& b)
{
    const double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0) < 1e-6;
}

TEST_F(Paintgun4Held, TheAimingPoseTurnsSpineAndHeadAndBendsTheArmToTheGun)
{
    world.holder.hand.goal = Hpr(40, 20);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    FastOri joints[32];
    for (FastOri& j : joints)
        j = Hpr(5, 5);
    SkeletonPose pose{};
    pose.numJoints = 32;
    pose.jointOrientations = joints;
    pose.rootJointPosition = Triple(1, 2, 3);
    aim.poseSource()->setPose(now(), 0, &pose);
    // Aiming (blend 1) at heading 40, pitch 20: the spine takes 0.3 of both.
    for (int j = 9; j <= 12; ++j)
        EXPECT_TRUE(SameTurn(joints[j], Hpr(12, 6))) << j;
    // The head: heading (1 - cos 40) 15 - 0.2 x 40 = -4.490661, pitch -0.2 x 20.
    EXPECT_TRUE(SameTurn(joints[22], Hpr(-4.490661, -4)));
    EXPECT_TRUE(SameTurn(joints[8], Hpr(5, 5)));
    EXPECT_TRUE(SameTurn(joints[13], Hpr(5, 5)));
    EXPECT_EQ(pose.rootJointPosition.x(), 1);
    // The right arm toward the gun, fully raised.
    const Paintgun4AimHelper::AimRecord* r = aim.aimRecordAtStep(now());
    ASSERT_EQ(world.holder.hand.arms.size(), 1u);
    const Hand::Arm& arm = world.holder.hand.arms[0];
    EXPECT_EQ(arm.chain, 1);
    EXPECT_EQ(arm.stiffness, 30.0);
    EXPECT_EQ(arm.weight, 1.0);
    EXPECT_NEAR(arm.target.x(), r->gunPos.x(), 1e-12);
    EXPECT_NEAR(arm.target.z(), r->gunPos.z(), 1e-12);
}

TEST_F(Paintgun4Held, NoikKeepsTheArmAndNoposeStartsFromAResetPose)
{
    world.holder.hand.goal = Hpr(40, 20);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    PixEnvironment* e = env->environment();
    e->setDoubleVariable(GetStringId(u"noik"), 1.0);
    e->setDoubleVariable(GetStringId(u"nopose"), 1.0);
    FastOri joints[32];
    for (FastOri& j : joints)
        j = Hpr(5, 5);
    SkeletonPose pose{};
    pose.numJoints = 32;
    pose.jointOrientations = joints;
    pose.rootJointPosition = Triple(1, 2, 3);
    gun->aimHelper()->poseSource()->setPose(now(), 0, &pose);
    EXPECT_TRUE(world.holder.hand.arms.empty());
    EXPECT_TRUE(SameTurn(joints[8], FastOri::identity()));
    EXPECT_TRUE(SameTurn(joints[9], Hpr(12, 6)));
    EXPECT_EQ(pose.rootJointPosition.x(), 0);
    EXPECT_EQ(pose.rootJointPosition.z(), 0);
    // Nobody aiming: the pose keeps what the animation gave it.
    e->setDoubleVariable(GetStringId(u"nopose"), 0.0);
    gun->aimHelper()->setHolderFromStep(now() + 1, 0, false);
    run(2);
    for (FastOri& j : joints)
        j = Hpr(5, 5);
    gun->aimHelper()->poseSource()->setPose(now(), 0, &pose);
    EXPECT_TRUE(SameTurn(joints[9], Hpr(5, 5)));
}

// An activity zone whose owner test says yes or no, keeping the doid it was asked about.
struct ActivityZone final : PixActivityZone
{
    u64 doid() override { return 0x5000; }
    u64 ownerDoid() override { return 0; }
    bool canManipulate(u64 who) override
    {
        asked = who;
        return allows;
    }
    int name(WChar*, u32) override { return 0; }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    bool allows = true;
    u64 asked = 99;
};

TEST_F(Paintgun4Held, IdleReturnIsPutOffWhileHeldAndInAnActivityZoneItsOwnerMayManipulate)
{
    auto* back = static_cast<PixWobAutoRepossessable*>(
        dira->getInterface(InterfaceStringId<PixWobAutoRepossessable>(), 0));
    ASSERT_NE(back, nullptr);
    int reward = 0, multiplier = 0;
    back->retrieveParameters(&reward, &multiplier);
    EXPECT_EQ(static_cast<u32>(reward), StringHashPortable(u"Zaruv idle return to inventory (minutes)", -1));
    EXPECT_EQ(multiplier, 1800);
    // It takes part, and a negotiated offset is left as it is.
    EXPECT_TRUE(back->autoReturnEnabled());
    s64 offset = 4321;
    back->negotiatedOffset(100, &offset);
    EXPECT_EQ(offset, 4321);

    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_TRUE(back->inUse());
    EdpropPosOrDel lying{};
    lying.posMode = 0;
    lying.position = Triple(40, 0, 50);
    ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
    run(3);
    EXPECT_FALSE(back->inUse());

    // No zone manager: due at once; an activity zone at the gun whose owner test passes: put off.
    StringId name;
    EXPECT_FALSE(back->postpone(nullptr, &name));
    ZoneManDouble zones;
    ZoneDouble zone;
    ActivityZone activity;
    zone.containsFn = [](const Triple&) { return true; };
    zone.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&activity);
    zones.zones = {&zone};
    SetZoneMan(&zones, env->environment());
    EXPECT_TRUE(back->postpone(nullptr, &name));
    EXPECT_EQ(activity.asked, 0u);
    activity.allows = false;
    EXPECT_FALSE(back->postpone(nullptr, &name));
    zone.interfaces.clear();
    EXPECT_FALSE(back->postpone(nullptr, &name));
    SetZoneMan(nullptr, env->environment());
}

TEST_F(Paintgun4Held, TheSoundTableIsMadeOnOperatingAndPlaysRaisingFiringAndLowering)
{
    stop();
    env = NewHashingEnvironment();
    soundManager = &sounds;
    start(true);
    // The ammunition's own sounds come first; the gun's table follows in its order.
    ASSERT_EQ(sounds.sources.size(), 12u + 8u);
    const char16_t* names[8] = {u"Paintgun/dryfire.ogg",    u"Paintgun/bulletLoad.ogg", u"Paintgun/fire_small.ogg",
                                u"Paintgun/fire_med.ogg",   u"Paintgun/fire_big.ogg",   u"Paintgun/grab_gun.ogg",
                                u"Paintgun/put_away_gun.ogg", u"Paintgun/reload.ogg"};
    const double volumes[8] = {1.0, 0.4, 0.7, 0.7, 0.7, 0.45, 0.25, 0.5};
    for (int i = 0; i < 8; ++i) {
        const auto& source = *sounds.sources[12 + i];
        EXPECT_EQ(source.name, names[i]) << i;
        EXPECT_EQ(source.vol, volumes[i]) << i;
        EXPECT_EQ(source.mode, i == 7 ? SoundModeDirect : SoundMode3d) << i;
    }
    // Put in the hand aiming: raised (the grab sound within 15 m).
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_FALSE(sounds.played.empty());
    EXPECT_EQ(sounds.played.back().name, u"Paintgun/grab_gun.ogg");
    EXPECT_EQ(sounds.played.back().range, 15.0);
    // A ball at 50 m/s: the small fire sound, heard to 120 m.
    sounds.played.clear();
    gun->requestFire();
    run(3);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].name, u"Paintgun/fire_small.ogg");
    EXPECT_EQ(sounds.played[0].range, 120.0);
    // Lowered: put away.
    sounds.played.clear();
    gun->aimHelper()->setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(sounds.played[0].name, u"Paintgun/put_away_gun.ogg");
    // Stopping releases them.
    stop();
    for (const auto& source : sounds.sources)
        EXPECT_TRUE(source->released);
}

// A shot broadcast for step with the shooter's step.
std::vector<u8> BroadcastShot(s64 step, s64 shooterStep)
{
    Paintgun4Danim r{};
    r.code = 32;
    r.shot.shotStepPaintgun = static_cast<u32>(step % 4096);
    r.shot.shotStepShooter = static_cast<u32>(shooterStep % 4096);
    std::vector<u8> out(256);
    out.resize(Paintgun4DanimMarshal(r, out.data(), 256));
    return out;
}

TEST_F(Paintgun4Held, TheSourceOfTruthAimsABroadcastShotAsItsShooterSawItAndACloneAsItSeesItNow)
{
    struct Case
    {
        u32 diraType;
        bool shooterAim;
        double x;
        double z;
    };
    // Another host's user shoots; now the holder faces ahead, at the shooter's step it faced 90
    // degrees to the left.
    const Case cases[] = {
        {1, true, 498.97, 199.83},
        {2, false, 500.17, 198.99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.diraType);
        stop();
        env = NewHashingEnvironment();
        world.holder.hand.goalAsked = {0, 0};
        localHost = 0x999;
        diraType = c.diraType;
        start(true);
        ASSERT_TRUE(place(2, kHolder));
        run(2);
        ASSERT_FALSE(gun->isPilotedAtStep(static_cast<u64>(now())));
        world.holder.hand.goal = Hpr(0, 0);
        world.holder.hand.shooterGoal = Hpr(90, 0);
        const s64 shotStep = now() + 2;
        const std::vector<u8> bytes = BroadcastShot(shotStep, now() - 1);
        ASSERT_TRUE(dira->danimSink()->takeDanim(Buffer(bytes), 0, u32(bytes.size())));
        run(3);
        Paintgun4Bullet* b = firstBullet();
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->launched);
        EXPECT_EQ(b->shotStep, static_cast<u64>(shotStep));
        EXPECT_NEAR(b->launchPos.x(), c.x, 2e-5);
        EXPECT_NEAR(b->launchPos.z(), c.z, 2e-5);
        if (c.shooterAim)
            EXPECT_EQ(world.holder.hand.goalAsked, (std::pair<s64, s64>{shotStep - 3, shotStep}));
        else
            EXPECT_EQ(world.holder.hand.goalAsked, (std::pair<s64, s64>{0, 0}));
    }
}

TEST_F(Paintgun4Held, RaisingBlendsTheAimingPoseInOverThreeSteps)
{
    ASSERT_TRUE(place(2, kHolder));
    run(1);
    Paintgun4AimHelper& aim = *gun->aimHelper();
    aim.setHolderFromStep(now() + 1, 0, false);
    run(2);
    ASSERT_TRUE(menu()->executeNthInteraction(4, avatar(kHolder)));
    // The avatar that chose "Aim" answers the body.
    world.owner.first.moreName = &InterfaceStringId<PixWobHumanoidAim>();
    world.owner.first.moreFace = static_cast<PixWobHumanoidAim*>(&world.holder.hand);
    std::vector<std::pair<int, double>> seen;
    for (int i = 0; i < 8; ++i) {
        step();
        if (const Paintgun4AimHelper::AimRecord* r = aim.aimRecordAtStep(now()))
            if (seen.empty() || seen.back() != std::make_pair(r->state, r->blend))
                seen.push_back({r->state, r->blend});
    }
    // stateTime / 3 while raising, then 1.
    const std::vector<std::pair<int, double>> expected = {{2, 0.0}, {2, 1.0 / 3}, {2, 2.0 / 3}, {3, 1.0}};
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(seen[i].first, expected[i].first) << i;
        EXPECT_NEAR(seen[i].second, expected[i].second, 1e-12) << i;
    }
}

void ExpectAt(const Triple& got, const Triple& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9);
    EXPECT_NEAR(got.y(), want.y(), 1e-9);
    EXPECT_NEAR(got.z(), want.z(), 1e-9);
}

// A gun whose model has a skeleton: its first joint (the anchor) and one joint below it (the grip),
// written where they lie in the model; the file keeps positions to about half a millimetre.
// A holder piloted from this host, with its input and the GUI's cursor preferences.
class Paintgun4HeldHere : public Paintgun4Held
{
protected:
    void SetUp() override
    {
        SetGuiManCursorPreferenceManager(env->environment(), &cursor);
        world.owner.first.uiEvents = &uiEvents;
        start(true);
    }
    RecordingCursorPreferences cursor;
    RecordingWobUiEventManager uiEvents;
};

// In the hand of this host's user the gun takes the holder's input and asks for Action Mode with
// the aiming help as the confirmation; OK keeps it in the hand, Cancel puts it away.
TEST_F(Paintgun4HeldHere, TheAimingHelpAsksForActionModeAndCancelPutsTheGunAway)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_EQ(gun->grabHelper()->localState(), 2);
    EXPECT_FALSE(uiEvents.registered.empty());
    ASSERT_EQ(cursor.requests.size(), 1u);
    EXPECT_EQ(cursor.requests[0].mode, GuiManCursorModeAction);
    // Formatted from its data-driven text (no texts are loaded here, so marked as such).
    EXPECT_EQ(cursor.requests[0].text,
              u"*NO DATA*: System Message: After you click OK, move mouse to aim and click to fire. Hold the Ctrl key to see "
              u"the cursor. Click Cancel now to put the paintgun away.");

    cursor.answer(true);
    run(10);
    EXPECT_EQ(gun->grabHelper()->localState(), 2);

    // Answered again, Cancel: the effective mode stays free.
    cursor.mode = GuiManCursorModeFree;
    cursor.answer(false);
    for (int i = 0; i < 40 && gun->grabHelper()->localState() != 5; ++i)
        step();
    EXPECT_EQ(gun->grabHelper()->localState(), 5);
    // Put away, the input and the preference are let go.
    EXPECT_FALSE(uiEvents.unregistered.empty());
    EXPECT_TRUE(cursor.requests.empty());
}

class Paintgun4GunSkeleton : public Paintgun4Held
{
protected:
    static constexpr double kGripY = 0.15;
    static constexpr double kGripZ = -0.3;
    static constexpr double kFile = 1e-3;
    void SetUp() override
    {
        models.files.putFile(u"/Resources/gun.model", SomWrittenJointModel({u"anchor", u"grip"},
                                                  {kAnchor, Triple(0.02, -0.05 + kGripY, 0.1 + kGripZ)}, {-1, 0}));
        SetSomAssetManager(models.manager->somFactory(), env->environment());
        start(false);
    }
    void loadModel()
    {
        gun->artHelper()->setModelName(GetStringId(u"gun.model"));
        for (int i = 0; i < 4 && gun->artHelper()->modelSkeleton() == nullptr; ++i) {
            run(1);
            models.settle();
        }
    }
    const Triple kAnchor{0.02, -0.05, 0.1};
    SomLoadRig models;
};

TEST_F(Paintgun4GunSkeleton, TheModelsFirstTwoJointsGiveTheAnchorAndTheGripTheGunHangsBy)
{
    // Until the model's skeleton is there, the gun hangs by its own values.
    ExpectAt(gun->gunAnchor(), Triple(0, 0.1, -0.2));
    ExpectAt(gun->gripOffset(), Triple(0, 0.1, -0.4));
    loadModel();
    PixSkeletonAssetQuery* skeleton = gun->artHelper()->modelSkeleton();
    ASSERT_NE(skeleton, nullptr);
    ASSERT_GE(skeleton->jointCount(), 2u);
    // Taken up at the next step: minus the first joint, and the second less the first.
    run(1);
    EXPECT_NEAR(gun->gunAnchor().x(), -0.02, kFile);
    EXPECT_NEAR(gun->gunAnchor().y(), 0.05, kFile);
    EXPECT_NEAR(gun->gunAnchor().z(), -0.1, kFile);
    EXPECT_NEAR(gun->gripOffset().x(), 0, kFile);
    EXPECT_NEAR(gun->gripOffset().y(), kGripY, kFile);
    EXPECT_NEAR(gun->gripOffset().z(), kGripZ, kFile);
    run(3);
    EXPECT_NEAR(gun->gripOffset().y(), kGripY, kFile);

    // Aimed at pitch 30, the gun hangs from the barrel by that grip turned a quarter about x:
    // (0, 0.15 cos 30 + 0.3 sin 30, 0.15 sin 30 - 0.3 cos 30) = (0, 0.279903811, -0.184807621).
    world.holder.hand.goal = Hpr(0, 30);
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    const Paintgun4AimHelper::AimRecord* r = gun->aimHelper()->aimRecordAtStep(now());
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->barrelPos.y() - r->gunPos.y(), 0.279903811, kFile);
    EXPECT_NEAR(r->barrelPos.z() - r->gunPos.z(), -0.184807621, kFile);

    // Leaving operation forgets the skeleton.
    dira->setRunMode(1);
    ExpectAt(gun->gripOffset(), Triple(0, 0.1, -0.4));
    ExpectAt(gun->aimHelper()->gripOffset(), Triple(0, 0.1, -0.4));
}

// A clone of the gun that follows its source of truth's broadcasts.
class Paintgun4HeldClone : public Paintgun4Held
{
protected:
    void SetUp() override
    {
        diraType = 2;
        start(true);
    }
    // The source of truth's broadcast that the holder took the gun to the hand at step.
    void toHandAt(s64 step)
    {
        Paintgun4Danim r{};
        r.code = 128;
        r.grabHelper.code = 128;
        r.grabHelper.stateMachine.code = 32;
        r.grabHelper.stateMachine.transition.step = static_cast<u32>(step) & 0xFFF;
        r.grabHelper.stateMachine.transition.toState = 2;
        r.grabHelper.stateMachine.transition.who = kHolder;
        u8 bytes[256];
        const unsigned n = Paintgun4DanimMarshal(r, bytes, sizeof bytes);
        ASSERT_GT(n, 0u);
        ASSERT_TRUE(dira->danimSink()->takeDanim(Buffer(std::vector<u8>(bytes, bytes + n)), 0, n));
    }
};

// Told before or after it stepped the step, the clone has the holder take the gun from the world
// at that step: it is carried from there and its body leaves the world.
TEST_F(Paintgun4HeldClone, ABroadcastPickUpTakesTheGunFromTheWorldArrivingBeforeOrAfterItsStep)
{
    for (const s64 ahead : {2, -1}) {
        SCOPED_TRACE(ahead);
        EdpropPosOrDel lying{};
        lying.posMode = 0;
        lying.position = Triple(501, 0.3, 201);
        ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
        run(3);
        const s64 at = now() + ahead;
        toHandAt(at);
        run(4);
        EXPECT_NE(gun->grabHelper()->stateAt(now(), nullptr), 0);
        EXPECT_EQ(gun->grabHelper()->carrierDoidAt(now()), kHolder);
        EXPECT_TRUE(gun->body()->posVelSource()->activeAt(at - 1));
        EXPECT_FALSE(gun->body()->posVelSource()->activeAt(at));
        EXPECT_FALSE(gun->body()->posVelSource()->activeAt(now()));
    }
}

}  // namespace

// In the hand of this host's user the gun's interactions stand 0.4 m above it along the world's up
// (+y without a compass), where a plain click puts it away; the point they refer to is the gun.
// Lying in the world a plain click takes nothing from the gun there.
TEST_F(Paintgun4Held, InTheHandTheInteractionsStand40CentimetresAboveTheGun)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    ASSERT_TRUE(gun->isPilotedAtStep(static_cast<u64>(now())));
    Triple gunAt;
    ASSERT_TRUE(gun->aimHelper()->gunPositionAt(now(), &gunAt));
    Triple at;
    ASSERT_TRUE(menu()->highlightAnchor(1, nullptr, &at));
    ExpectTriple(at, gunAt.x(), gunAt.y(), gunAt.z());
    ASSERT_TRUE(menu()->highlightAnchor(0, nullptr, &at));
    ExpectTriple(at, gunAt.x(), gunAt.y() + 0.4, gunAt.z());

    EdpropPosOrDel lying{};
    lying.posMode = 0;
    lying.position = Triple(501, 0.3, 201);
    ASSERT_TRUE(gun->setEdpropPosOrDel(lying));
    run(2);
    ASSERT_TRUE(menu()->highlightAnchor(1, nullptr, &at));
    EXPECT_NEAR(at.x(), 501, 1e-3);
    EXPECT_NEAR(at.z(), 201, 1e-3);
    EXPECT_FALSE(menu()->highlightAnchor(0, nullptr, &at));
}

// The holder's skeleton names: fire animations "<library>/<animation>#<variant>", its skeleton's
// file name as given.
struct HolderNames final : FakeSkuteAssetNameInfo
{
    explicit HolderNames(FakeAnimationEvents* log) : FakeSkuteAssetNameInfo(log) {}
    int skeletonFileName(const WChar*, WChar* name) override
    {
        size_t n = 0;
        for (; n < skeleton.size() && n + 1 < static_cast<size_t>(SkuteAssetNameUnits); ++n)
            name[n] = skeleton[n];
        name[n] = 0;
        return 0;
    }
    std::u16string skeleton = u"av/MT01.skeleton";
};

// A fire animation whose every joint is turned about y by as many degrees as the frame's number.
struct FramePoses final : PixAnimationPoseSource
{
    void* queryInterface(const StringId&, int) override { return nullptr; }
    void setPose(s64, double frame, SkeletonPose* pose) override
    {
        frames.push_back(frame);
        for (u32 j = 0; j < pose->numJoints; ++j)
            pose->jointOrientations[j].setHpr(frame, 0, 0);
    }
    void blendPose(s64, double, SkeletonPose*, double) override {}
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return 60; }
    bool usesCallerFrame() override { return true; }
    std::vector<double> frames;
};

// Normalised linear interpolation of two unit quaternions.
FastOri Nlerp(const FastOri& a, const FastOri& b, double t)
{
    const double x = (1 - t) * a.x + t * b.x, y = (1 - t) * a.y + t * b.y, z = (1 - t) * a.z + t * b.z,
                 w = (1 - t) * a.w + t * b.w;
    const double n = std::sqrt(x * x + y * y + z * z + w * w);
    FastOri o;
    o.x = static_cast<float>(x / n);
    o.y = static_cast<float>(y / n);
    o.z = static_cast<float>(z / n);
    o.w = static_cast<float>(w / n);
    return o;
}

class Paintgun4FireOverlay : public Paintgun4Held
{
protected:
    Paintgun4FireOverlay()
    {
        env->environment()->setVariable(GetStringId(u"animationAssetManager"),
                                        static_cast<PixAnimationAssetManager*>(&assets));
        for (int i = 0; i < Paintgun4AimHelper::FireAnimationCount; ++i) {
            FakeAnimationAsset* a =
                assets.add("Paintgun/" + FakeAnimationNarrow(Paintgun4AimHelper::fireAnimationName(i)) + "#0");
            a->frames = 60;
            a->poses = &poses;
        }
        world.owner.first.moreName = &namesFace;
        world.owner.first.moreFace = static_cast<PixSkuteAssetNameInfo*>(&names);
    }
    // The pose the aim helper advises now, every joint turned by (5, 5) before.
    void advise(FastOri (&joints)[32])
    {
        for (FastOri& j : joints)
            j = Hpr(5, 5);
        SkeletonPose pose{};
        pose.numJoints = 32;
        pose.jointOrientations = joints;
        gun->aimHelper()->poseSource()->setPose(now(), 0, &pose);
    }

    FakeAnimationEvents log;
    FakeAnimationAssetManager assets{&log};
    HolderNames names{&log};
    FramePoses poses;
    const StringId namesFace = InterfaceStringId<PixSkuteAssetNameInfo>();
};

// Taken in the hand, the holder's skeleton chooses the geometry record ("MT0" in capitals chooses
// the second) and gives the six fire animations of the library "Paintgun".
TEST_F(Paintgun4FireOverlay, TheHoldersSkeletonGivesTheGeometryAndTheSixFireAnimations)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_EQ(&gun->aimHelper()->geometry(), &Paintgun4AimGeometry::second());
    for (const char* name : {"firel", "firer", "fireupl", "fireupr", "firedownl", "firedownr"}) {
        const std::string lookup = std::string("lookup Paintgun/") + name + "#0";
        EXPECT_NE(std::find(log.events.begin(), log.events.end(), lookup), log.events.end()) << name;
    }
    EXPECT_TRUE(gun->aimHelper()->fireAnimationsLoaded());
}

// After a shot the upper body (joints 9 to 21 and 24 to 31) is blended toward "firer" at frame
// t + 35 by the overlay's weight; other joints keep their pose; after 20 steps nothing is blended.
TEST_F(Paintgun4FireOverlay, AfterAShotTheUpperBodyBlendsTowardFirerAtFrameTPlus35)
{
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    gun->requestFire();
    run(1);
    ASSERT_EQ(gun->aimHelper()->lastFireStep(), static_cast<u64>(now()));
    const s64 shot = now();
    FastOri joints[32];
    for (s64 t = 0; t <= 20; ++t) {
        SCOPED_TRACE(t);
        poses.frames.clear();
        advise(joints);
        const double w = t < 5 ? 0.2 * t : t < 15 ? 1.0 : t < 20 ? 0.2 * (20 - t) : 0.0;
        if (w == 0.0) {
            EXPECT_TRUE(poses.frames.empty());
            EXPECT_TRUE(SameTurn(joints[24], Hpr(5, 5)));
        } else {
            ASSERT_EQ(poses.frames, (std::vector<double>{static_cast<double>(t + 35)}));
            for (int j : {13, 21, 24, 31})
                EXPECT_TRUE(SameTurn(joints[j], Nlerp(Hpr(5, 5), Hpr(static_cast<double>(t + 35), 0), w))) << j;
        }
        for (int j : {8, 23})
            EXPECT_TRUE(SameTurn(joints[j], Hpr(5, 5))) << j;
        ASSERT_EQ(now(), shot + t);
        run(1);
    }
}

// Until all six are loaded the shot leaves the pose alone.
TEST_F(Paintgun4FireOverlay, WithOneFireAnimationMissingNothingIsBlended)
{
    assets.add("Paintgun/fireupl#0");
    ASSERT_TRUE(place(2, kHolder));
    run(2);
    EXPECT_FALSE(gun->aimHelper()->fireAnimationsLoaded());
    gun->requestFire();
    run(6);
    FastOri joints[32];
    advise(joints);
    EXPECT_TRUE(poses.frames.empty());
    EXPECT_TRUE(SameTurn(joints[24], Hpr(5, 5)));
}
