// The animations of seats and actions: the getting on and off and the acting animations are
// resolved for the rider's skeleton in the object's folder, last as long as the rider's animation,
// and lend the rider's body its pose where the animation's root motion puts it; the action's
// object animation moves the object on top of the placement it is given.
#include "AnimobSeatRig.h"
#include "FakeAnimationAssets.h"
#include "Roviv/PixRovivPosOriContextSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A master root that moves by step along each axis per frame, unturned.
struct SlidingRoot final : PixRovivOrientedPointSource
{
    explicit SlidingRoot(Triple s) : step(s) {}
    void pointAt(s64 frame, u32 flags, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->flags = flags;
        out->position = Triple(step.x() * frame, step.y() * frame, step.z() * frame);
        out->orientation = FastOri::identity();
    }
    Triple step;
};

// Poses nothing; only its identity is compared.
struct StillPoses final : PixAnimationPoseSource
{
    void* queryInterface(const StringId&, int) override { return nullptr; }
    void setPose(s64, double, SkeletonPose*) override {}
    void blendPose(s64, double, SkeletonPose*, double) override {}
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return 1; }
    bool usesCallerFrame() override { return true; }
};

// The assets outlive the rig's seats, which give their references back.
struct AnimationAssetsFirst
{
    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo names{&events};
    FakeAnimationAssetManager assets{&events};
    StillPoses poses;
};

class AnimobSeatAnimationTest : public ::testing::Test, public AnimationAssetsFirst, public AnimobSeatRig
{
protected:
    AnimobSeatAnimationTest()
    {
        first.assetNames = &names;
        second.assetNames = &names;
        AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
        config.getOn = {true, u"liftLid", u"climbIn"};
        config.getOff = {true, u"", u"climbOut"};
        seats[0]->read(config);
        seats[0]->setAnimationLibrary(&assets, StringId(u"hp"));
        AnimobAconfAction dance;
        dance.name = u"dance";
        dance.inAction = {true, u"spin", u"twirl"};
        action.read(dance);
        action.setAnimationLibrary(&assets, StringId(u"hp"));
    }
    bool logged(const std::string& event) const
    {
        return std::find(events.events.begin(), events.events.end(), event) != events.events.end();
    }
    // The rider's animation with frames, sliding by step per frame.
    FakeAnimationAsset* clip(const std::string& name, u32 frames, SlidingRoot* root)
    {
        FakeAnimationAsset* asset = assets.add(name);
        asset->frames = frames;
        asset->root = root;
        asset->poses = &poses;
        return asset;
    }
    // The seat helper's state of seat 0 at the current step.
    u8 seatState()
    {
        s64 in = 0;
        return helpers[0]->stateAt(now(), &in);
    }
};

}  // namespace

// The object's animation is "<library>/<objectAnim>.animation"; the rider's is the name its skeleton
// gives (library, userAnim); a pair without an object animation asks for none.
TEST_F(AnimobSeatAnimationTest, GettingOnResolvesBothPairsForTheRidersSkeletonInTheObjectsFolder)
{
    EXPECT_TRUE(seats[0]->mayGetOn(now() + 1, &first));
    EXPECT_TRUE(logged("lookup hp/liftLid.animation"));
    EXPECT_TRUE(logged("compose hp/climbIn#0"));
    EXPECT_TRUE(logged("lookup hp/climbIn#0"));
    EXPECT_TRUE(logged("compose hp/climbOut#0"));
    EXPECT_TRUE(logged("lookup hp/climbOut#0"));
    EXPECT_EQ(std::count_if(events.events.begin(), events.events.end(),
                            [](const std::string& e) { return e.rfind("lookup", 0) == 0; }),
              3);
    // A rider refused resolves nothing; one without skeleton names neither.
    events.events.clear();
    grabState = 2;
    EXPECT_FALSE(seats[0]->mayGetOn(now() + 1, &first));
    grabState = 0;
    second.assetNames = nullptr;
    EXPECT_TRUE(seats[0]->mayGetOn(now() + 1, &second));
    EXPECT_TRUE(events.events.empty());
}

// Getting on lasts as many steps as the rider's animation has frames, and the rider stands where
// that animation's root motion puts it on the object; seated it sits in the seat's frame, and
// getting off plays its own animation.
TEST_F(AnimobSeatAnimationTest, GettingOnLastsAsLongAsTheRidersAnimationAndPlacesTheRider)
{
    SlidingRoot climb(Triple(0.0, 0.0, 0.25));
    SlidingRoot leave(Triple(0.5, 0.0, 0.0));
    clip("hp/climbIn#0", 12, &climb);
    clip("hp/climbOut#0", 5, &leave);
    rootPosition = Triple(10.0, 2.0, 5.0);
    first.position = Triple(10.0, 2.0, 6.0);  // within reach of the seat
    // The rider asks to get on; step by step until getting on has begun (after the approach).
    ASSERT_TRUE(helpers[0]->interactable()->executeNamedInteraction(GetStringId(u"use"), &first));
    s64 began = 0;
    for (int i = 0; i < 60 && began == 0; ++i) {
        run(1);
        if (seatState() == 2) began = now();
    }
    ASSERT_NE(began, 0) << "getting on never began";

    DswobStateConfig config{};
    seats[0]->stateParameters(&first, 2, &config);
    EXPECT_EQ(config.duration, 12);
    ASSERT_NE(config.partDetails[0], nullptr);
    auto* context = static_cast<PixRovivPosOriContextSource*>(
        config.partDetails[0]->detailsQueryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(config.partDetails[1]->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), 0),
              seats[0]->getOnAnimations().instance()->memberPoseSource(seats[0]->getOnAnimations().userMember()));
    // Three steps in, the animation shows frame 3: the object (it has no root motion of its own)
    // anchors it, so the rider stands 3 * 0.25 behind the object's place.
    run(3);
    ASSERT_EQ(seatState(), 2);
    Triple at;
    context->positionAt(&at, now());
    EXPECT_NEAR(at.x(), 10.0, 1e-9);
    EXPECT_NEAR(at.y(), 2.0, 1e-9);
    EXPECT_NEAR(at.z(), 5.0 + 3 * 0.25, 1e-9);
    Triple target;
    FastOri turned;
    seats[0]->teleblurTarget(2, now(), &first, false, Triple(), &target, &turned);
    EXPECT_NEAR(target.z(), at.z(), 1e-9);

    // Seated after its twelve frames.
    s64 seatedAt = 0;
    for (int i = 0; i < 20 && seatedAt == 0; ++i) {
        run(1);
        if (seatState() == 3) seatedAt = now();
    }
    EXPECT_EQ(seatedAt - began, 12);
    DswobStateConfig seated{};
    seats[0]->stateParameters(&first, 3, &seated);
    ASSERT_NE(seated.partDetails[0], nullptr);
    EXPECT_EQ(seated.partDetails[0]->detailsQueryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0),
              seats[0]->queryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0));
    EXPECT_EQ(seated.partDetails[1]->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), 0),
              static_cast<PixAnimationPoseSource*>(&seats[0]->animation()));

    DswobStateConfig off{};
    seats[0]->stateParameters(&first, 4, &off);
    EXPECT_EQ(off.duration, 5);
}

// Without a loaded animation for the rider, getting on and off take one step each and the rider
// is placed in the seat's frame, not posed.
TEST_F(AnimobSeatAnimationTest, WithoutTheRidersAnimationGettingOnTakesOneStepInTheSeat)
{
    assets.add("hp/climbIn#0");  // known, never loaded
    seats[0]->mayGetOn(now() + 1, &first);
    for (u8 state : {2, 4}) {
        DswobStateConfig config{};
        seats[0]->stateParameters(&first, state, &config);
        EXPECT_EQ(config.duration, 1) << int(state);
        ASSERT_NE(config.partDetails[0], nullptr);
        EXPECT_EQ(config.partDetails[0]->detailsQueryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0),
                  seats[0]->queryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0));
        EXPECT_EQ(config.partDetails[2]->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), 0), nullptr);
    }
    Triple target;
    FastOri turned;
    seats[0]->teleblurTarget(2, now(), &first, false, Triple(), &target, &turned);
    EXPECT_EQ(target.y(), 1.0);  // the seat's offset
}

// Acting plays the actor's animation once (as many steps as its frames); without one the action
// lasts until it is ended.
TEST_F(AnimobSeatAnimationTest, ActingLastsAsLongAsTheActorsAnimation)
{
    DswobStateConfig without{};
    action.stateParameters(&second, 3, &without);
    EXPECT_EQ(without.duration, DswobUnlimitedDuration);
    EXPECT_EQ(without.partDetails[1], nullptr);
    EXPECT_TRUE(logged("compose hp/twirl#0"));
    EXPECT_TRUE(logged("lookup hp/spin.animation"));

    SlidingRoot twirl(Triple(0.0, 0.1, 0.0));
    clip("hp/twirl#0", 30, &twirl);
    DswobStateConfig with{};
    action.stateParameters(&second, 3, &with);
    EXPECT_EQ(with.duration, 30);
    ASSERT_NE(with.partDetails[1], nullptr);
    EXPECT_EQ(with.partDetails[1]->detailsQueryInterface(InterfaceStringId<PixAnimationPoseSource>(), 0),
              action.inActionAnimations().instance()->memberPoseSource(action.inActionAnimations().userMember()));
    // Starting and ending stay one step each.
    DswobStateConfig starting{};
    action.stateParameters(&second, 2, &starting);
    EXPECT_EQ(starting.duration, 1);
}

// The object animation moves the object on top of the placement it is given: idle, the animation
// shows its last frame (frame 7 of 8), so the object stands 7 * (1, 0, -0.5) from that placement.
// Without an object animation the placement passes through unchanged (true).
TEST_F(AnimobSeatAnimationTest, TheObjectAnimationMovesTheObjectOnTopOfTheGivenPlacement)
{
    SlidingRoot spin(Triple(1.0, 0.0, -0.5));
    clip("hp/spin.animation", 8, &spin);
    action.prepareAnimationsForDoid(8);
    const Triple in(3.0, -2.0, 5.5);
    Triple out;
    FastOri outOri;
    EXPECT_FALSE(action.placeObject(in, FastOri::identity(), &out, &outOri));
    EXPECT_NEAR(out.x(), 3.0 + 7.0, 1e-9);
    EXPECT_NEAR(out.y(), -2.0, 1e-9);
    EXPECT_NEAR(out.z(), 5.5 - 3.5, 1e-9);
}

// Preparing an action's animations for doid 0 asks for no presence and resolves nothing; for a
// present doid it resolves the action's pair for that presence's skeleton.
TEST_F(AnimobSeatAnimationTest, PreparingAnActionForDoidZeroDoesNothing)
{
    action.prepareAnimationsForDoid(0);
    EXPECT_TRUE(presencesAsked.empty());
    EXPECT_TRUE(events.events.empty());
    action.prepareAnimationsForDoid(8);
    EXPECT_EQ(presencesAsked, (std::vector<u64>{8}));
    EXPECT_TRUE(logged("compose hp/twirl#0"));
    // A doid with no presence resolves nothing.
    events.events.clear();
    action.prepareAnimationsForDoid(99);
    EXPECT_TRUE(events.events.empty());
}
