/*
 * Runs a whole pet animator on a test model with scripted pose inputs and checks what its callers
 * can observe. The path is start, setBreed, bind to a host that has the model's joints, then one
 * frameUpdate a frame, after which poseOutput or drawEyes hands out the result. The breed's own
 * set-up waits for the first frameUpdate, so values differ between bind and that frame.
 */
#include "Dog/DogPetAnimator.h"
#include "Dog/DogTuning.h"
#include "DogTestModel.h"
#include "Roviv/RovivContact.h"

#include <algorithm>
#include <cmath>
#include "RecordingDogVoice.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

struct Animated
{
    RecordingDogVoice voice;
    DogTuning tuning;
    // The animator is given pointers to voice and tuning, so both stand before it: members are
    // built in this order and destroyed in reverse.
    DogPetAnimator animator{&voice, &tuning};
    RecordingViewableHelper host;
    DogPoseInput input;

    Animated()
    {
        host.joints = DogTestModelJoints();
        input.up = Triple(0, 1, 0);
        input.poseMode = 1;
        input.attitude = 4;
    }
    // A failed ASSERT_TRUE returns from this function only; the calling test runs on.
    void startAndBind(int breed)
    {
        animator.start();  // breed 0 at start, as the viewable configures it
        animator.setBreed(breed);
        ASSERT_TRUE(animator.bind(&host));
    }
};

TEST(DogPetAnimator, MeasuredBodyHoldsUntilTheBreedSetupRestoresTheTable)
{
    Animated a;
    a.startAndBind(2);
    // After bind the body length is the measured one, and the neck length is still breed 0's
    // although breed 2 was asked for. The first frameUpdate applies breed 2 and puts 0.35 over the
    // measured length.
    EXPECT_NEAR(a.animator.body().bodyLength, 0.42047592083257274, 1e-12);
    EXPECT_EQ(a.animator.body().neckLength, DogBreedDimensions(0).neckLength);
    a.animator.frameUpdate(a.input);
    EXPECT_EQ(a.animator.body().bodyLength, 0.35);
    EXPECT_EQ(a.animator.breedParams().earChainMode, 2);
    EXPECT_EQ(a.voice.count(DogSoundBreedChange), 1);
    // The same breed later changes nothing.
    a.animator.frameUpdate(a.input);
    EXPECT_EQ(a.voice.count(DogSoundBreedChange), 1);
}

TEST(DogPetAnimator, BindsWithTheNeckAtEightyAndStartsOutOfPhase)
{
    Animated a;
    // The scripted draw decides the starting frame: 0.377 gives 37, as 100 times the draw cut to a
    // whole number would.
    a.voice.randoms = {0.377};
    a.startAndBind(5);
    EXPECT_EQ(a.animator.frame(), 37);
    // 0.984807753 is the sine of 80 degrees, the height of a unit front axis pitched up by that
    // angle.
    EXPECT_NEAR(a.animator.skeleton().record(DogNeck).restOrientation.front().y(), 0.984807753, 1e-6);
    a.animator.frameUpdate(a.input);
    EXPECT_EQ(a.animator.behaviour().state.neckRestPitch, 10.0);
    EXPECT_EQ(a.animator.frame(), 38);
}

TEST(DogPetAnimator, ModeZeroOnlyCountsTheFrame)
{
    Animated a;
    a.startAndBind(1);
    a.input.poseMode = 0;
    a.input.lookTargetFound = true;
    // In mode 0 the look target has no effect on hold. The same input in mode 3 sets it, so the
    // mode alone makes the difference.
    a.animator.frameUpdate(a.input);
    EXPECT_FALSE(a.animator.behaviour().state.hold);
    a.input.poseMode = 3;
    a.animator.frameUpdate(a.input);
    EXPECT_TRUE(a.animator.behaviour().state.hold);
}

TEST(DogPetAnimator, UnboundDogIsLeftUnposed)
{
    TestLogCapture log{u"DogPetAnimator"};
    Animated a;
    a.host.joints.pop_back();  // no LeftEye
    a.animator.start();
    EXPECT_FALSE(a.animator.bind(&a.host));
    // The filler is not an identity orientation, so even a write of identity (w = 1) would show.
    FastOri oris[DogJointRecordCapacity];
    for (FastOri& o : oris)
        o = FastOri(0.5f, 0.5f, 0.5f, 0.5f);
    FastTriple pos[DogJointRecordCapacity] = {};
    a.animator.frameUpdate(a.input);
    a.animator.poseOutput(oris, pos);
    for (const FastOri& o : oris)
        EXPECT_EQ(o.w, 0.5f);
    EXPECT_EQ(log.count(u"lacks the joint LeftEye"), 1);
}

TEST(DogPetAnimator, CatchRunsUntilTheTreatArrivesAndTheEarFlapEndsIt)
{
    Animated a;
    a.startAndBind(1);
    a.animator.startCatch(100, 109);
    EXPECT_NE(a.animator.localAnimator().running(), nullptr);
    a.animator.frameUpdate(a.input);
    EXPECT_NE(a.animator.behaviour().state.jawOpening, 0.0);
    a.animator.startEarFlap();
    EXPECT_EQ(a.animator.behaviour().state.headTiltTarget, 40.0);
    for (int i = 0; i < 4; ++i)  // "trickEarFlapDuration" 3, ended on the fourth frame
        a.animator.frameUpdate(a.input);
    EXPECT_EQ(a.animator.localAnimator().running(), nullptr);
}

}  // namespace

namespace {

bool finite(const FastOri& o)
{
    return std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z) && std::isfinite(o.w);
}

TEST(DogPetAnimator, WalkingDogKeepsItsPawsAndHeadAboveTheGround)
{
    Animated a;
    RovivContactSlot ground;
    ground.point = Triple(0, 0, 0);
    ground.normal = Triple(0, 1, 0);
    a.startAndBind(1);
    // takeGround gets only the contact, while DogGround::take also needs an up axis. The pose
    // input, which carries one, is therefore handed over first.
    a.animator.takePoseInput(a.input);
    a.animator.takeGround(&ground);
    FastOri oris[DogJointRecordCapacity];
    FastTriple pos[DogJointRecordCapacity] = {};
    double maxAmplitude = 0;
    for (int f = 0; f < 120; ++f) {
        a.input.bodyPosition = Triple(0, 0.55, -0.05 * f);
        a.animator.frameUpdate(a.input);
        a.animator.poseOutput(oris, pos);
        maxAmplitude = std::max(maxAmplitude, a.animator.legs().gait.amplitude);
        // The ground is the plane y = 0, so y is the height itself. The 1e-9 allows for rounding
        // when a point has been raised exactly to its limit.
        EXPECT_GE(a.animator.headPosition().y(), a.animator.body().headLength - 1e-9) << f;
        EXPECT_GE(a.animator.hip().point.y(), a.animator.body().hipClearance - 1e-9) << f;
        for (const DogFrontLeg& leg : a.animator.legs().front)
            EXPECT_GE(leg.paw.y(), -1e-9) << f;
        for (const DogHindLeg& leg : a.animator.legs().hind)
            EXPECT_GE(leg.paw.y(), -1e-9) << f;
        // The output is in the model's joint order, so a dog joint is looked up through
        // jointIndex.
        for (int j = 0; j < DogJointTableSize; ++j)
            ASSERT_TRUE(finite(oris[a.animator.skeleton().jointIndex[j]])) << f << " " << j;
    }
    // 0.05 a frame: amplitude min(10 x 0.05, 1) = 0.5.
    EXPECT_NEAR(maxAmplitude, 0.5, 1e-9);
}

}  // namespace

namespace {

class CountingCanvas final : public DogEyeCanvas
{
public:
    void saveState() override {}
    void restoreState() override {}
    void placeModel(const Triple& p) override { placed = p; }
    void setColour(u8, u8, u8) override {}
    // Keeps the first corner of a triangle, which the test below takes as a point of the eye.
    void triangle(const Triple& a, const Triple&, const Triple&) override { centres.push_back(a); }
    Triple placed{0, 0, 0};
    std::vector<Triple> centres;
};

TEST(DogPetAnimator, EyesAreDrawnInFrontOfTheHead)
{
    Animated a;
    a.startAndBind(1);
    a.input.bodyPosition = Triple(2, 0.55, 1);
    a.input.attitude = 1;  // no blinking
    a.animator.frameUpdate(a.input);
    CountingCanvas canvas;
    a.animator.drawEyes(&canvas);
    ASSERT_EQ(canvas.centres.size(), 10u);
    EXPECT_TRUE(Triple::equal(canvas.placed, Triple(2, 0.55, 1)));
    // Each eye sits 0.05 above its point beside the head: within a head length of the head.
    Triple head = a.animator.headPosition();
    // The canvas is placed at the body position and the corners are relative to it, so the head is
    // brought from world space into the same frame.
    head.subtract(Triple(2, 0.55, 1));
    head.addScaled(Triple(0, 1, 0), 0.05);
    for (const Triple& c : canvas.centres)
        EXPECT_LT(Triple::distance(c, head), a.animator.body().headLength * 1.2);
}

}  // namespace
