#include "Av3/PixAv3Gaze.h"
#include "Dog/DogViewable.h"
#include "DogTestModel.h"
#include "RecordingDogPoseHost.h"
#include "RecordingDogViewableHost.h"
#include "RecordingDogVoice.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

namespace {

struct Viewed
{
    RecordingViewableHelper host;
    RecordingDogPoseHost pose;
    RecordingDogViewableHost dogHost;
    RecordingDogVoice voice;
    DogViewable viewable{&host, &pose, &dogHost, &voice};

    Viewed()
    {
        host.joints = DogTestModelJoints();
        pose.state[0] = 1;
        pose.state[3] = 4;
    }
};

TEST(DogViewable, InitializeMakesAndBindsTheAnimatorForTheTunedBreed)
{
    Viewed v;
    v.dogHost.tuning.breed = 2;
    v.viewable.initialize();
    ASSERT_NE(v.viewable.animator(), nullptr);
    EXPECT_TRUE(v.viewable.animator()->bound());
    EXPECT_EQ(v.viewable.animator()->breed(), 2);
    v.host.step = 77;
    v.viewable.step();
    EXPECT_EQ(v.viewable.getStepNumber(), 77);
    EXPECT_FALSE(v.viewable.stepping());
    EXPECT_EQ(v.voice.count(DogSoundBreedChange), 1);
    EXPECT_EQ(v.viewable.animator()->body().bodyLength, 0.35);
}

TEST(DogViewable, HiddenDogStopsItsAttachmentsAndIsNotAnimated)
{
    Viewed v;
    v.viewable.initialize();
    const s64 frame = v.viewable.animator()->frame();
    v.host.status = AnimobAttachmentHidden;
    v.viewable.step();
    EXPECT_EQ(v.dogHost.stopsOfAll, 1);
    EXPECT_EQ(v.viewable.animator()->frame(), frame);
    EXPECT_TRUE(v.viewable.stepping());
}

TEST(DogViewable, TrickModesRunTheirOperationsAtTheTrickDelay)
{
    struct Case
    {
        u32 mode, steps;
        s32 delay;
        bool earFlap, sneeze, endsCatch;
    };
    const Case cases[] = {
        {32, 3, 3, true, false, true},  {33, 3, 3, false, true, false}, {28, 3, 3, false, false, true},
        {31, 3, 3, false, false, true}, {34, 3, 3, false, false, true}, {27, 3, 3, false, false, true},
        {32, 2, 3, false, false, false}, {33, 5, -1, false, false, false}, {26, 3, 3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Viewed v;
        v.dogHost.tuning.trickPlayDelay = c.delay;
        v.dogHost.tuning.trickEarFlapDuration = 5;
        v.viewable.initialize();
        v.viewable.animator()->startCatch(0, 30);
        v.pose.state[0] = c.mode;
        v.pose.state[2] = c.steps;
        v.viewable.step();
        const DogLocalAnimator* running = v.viewable.animator()->localAnimator().running();
        EXPECT_EQ(v.voice.count(DogSoundHum), c.earFlap ? 1 : 0);
        EXPECT_EQ(v.viewable.animator()->behaviour().state.sneezeArmed, c.sneeze);
        if (c.endsCatch && !c.earFlap) {
            EXPECT_EQ(running, nullptr);
        } else {
            EXPECT_NE(running, nullptr);
        }
    }
}

TEST(DogViewable, GoToGetPettedTimeoutWhinesAndEndsTheTrickInOneStep)
{
    Viewed v;
    v.dogHost.tuning.trickPlayDelay = 200;
    v.dogHost.tuning.maxDurationGoToGetPettedModeTicks = 200;
    v.viewable.initialize();
    v.viewable.animator()->startCatch(0, 30);
    v.pose.state[0] = 25;
    v.pose.state[2] = 200;
    v.voice.randoms = {0.0};
    v.viewable.step();
    EXPECT_EQ(v.voice.count(DogSoundWhine1), 1);
    EXPECT_EQ(v.viewable.animator()->localAnimator().running(), nullptr);
}

TEST(DogViewable, AnswersTheTreatSinkByName)
{
    Viewed v;
    v.viewable.initialize();
    const StringId sink = InterfaceStringIdFromTypeInfo(typeid(PixTreatSinkViewable));
    EXPECT_EQ(v.viewable.getInterface(sink, 0), static_cast<PixTreatSinkViewable*>(&v.viewable));
    EXPECT_EQ(v.viewable.getInterface(sink, -3), static_cast<PixTreatSinkViewable*>(&v.viewable));
    EXPECT_EQ(v.viewable.getInterface(sink, 1), nullptr);
    EXPECT_EQ(v.viewable.getInterface(StringId(u"PixAnimal"), 0), nullptr);
}

TEST(DogViewable, TreatTargetStartsTheCatchNineStepsIntoTheThrow)
{
    Viewed v;
    v.viewable.initialize();
    v.viewable.step();
    const Triple head = v.viewable.animator()->headPosition();
    Triple out{0, 0, 0};
    EXPECT_EQ(v.viewable.treatTarget(100, 100, &out), 0);
    EXPECT_TRUE(Triple::equal(out, head));
    EXPECT_EQ(v.viewable.animator()->localAnimator().running(), nullptr);
    EXPECT_EQ(v.viewable.treatTarget(100, 109, &out), 0);
    EXPECT_NE(v.viewable.animator()->localAnimator().running(), nullptr);
    EXPECT_NEAR(out.y(), head.y() + 9.0 / 15, 1e-12);
    v.host.status = AnimobAttachmentHeld;
    EXPECT_EQ(v.viewable.treatTarget(100, 120, &out), 1);
}

}  // namespace

namespace {

class RequestedGaze final : public PixAv3Gaze
{
public:
    void* getInterface(const StringId&, int) override { return nullptr; }
    void setGazeSource(PixAv3AnimatableSkeleton*) override {}
    void setGazeUser(PixAv3GazeUser*) override {}
    void setEnvironment(PixEnvironment*) override {}
    PixMasterRootRelAnimPoseModifier* poseModifier() override { return nullptr; }
    void chooseTarget(s64) override {}
    bool requestLookAt(u64 doid, int priority) override
    {
        requests.push_back({doid, priority});
        return true;
    }
    u64 currentTarget(int*) override { return 0; }
    bool isLooking() override { return false; }
    void postpone() override {}
    void setRandomLookRates(double, double) override {}
    void setPriorityEnabled(bool, int) override {}
    void setEnabled(bool) override {}
    void endTemporaryJoin() override {}
    void reset() override {}
    void deleteGaze() override {}

    std::vector<std::pair<u64, int>> requests;
};

TEST(DogViewable, BeingPettedAsksThePetterToLookAtTheDog)
{
    Viewed v;
    RequestedGaze gaze;
    v.dogHost.gaze = &gaze;
    v.viewable.initialize();
    v.pose.state[0] = 26;
    v.viewable.step();  // no focus target: nobody is asked
    EXPECT_TRUE(v.dogHost.askedGazes.empty());
    v.pose.target = 4242;
    v.viewable.step();
    EXPECT_EQ(v.dogHost.askedGazes, std::vector<u64>{4242});
    ASSERT_EQ(gaze.requests.size(), 1u);
    EXPECT_EQ(gaze.requests[0].first, v.host.doid);
    EXPECT_EQ(gaze.requests[0].second, 6);
    v.pose.state[0] = 27;
    v.viewable.step();
    EXPECT_EQ(gaze.requests.size(), 1u);
}

}  // namespace
