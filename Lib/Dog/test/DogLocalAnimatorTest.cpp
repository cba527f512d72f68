/*
 * Checks the short animations that run on top of a dog's mode, and the slot that runs one of them
 * at a time. The slot calls start() on a switch, tick() on each frame until the start value is
 * used up, and end() on the frame after that or when another animation takes over. The real
 * animators write their results into the shared behaviour state, the voice and the head
 * orientation, which is where the tests read them.
 */
#include "Dog/DogLegs.h"
#include "Dog/DogLocalAnimator.h"
#include "Dog/DogTuning.h"
#include "RecordingDogVoice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds all that the animators point to. The members they take the address of are declared before
// them, and a test can change tuning or head after construction and the animators see it. A copied
// Owner would still point into the first one.
struct Owner
{
    RecordingDogVoice voice;
    DogBreedParams breed = DogBreedParameters(1);
    DogBehaviour behaviour{&voice, &breed};
    DogPoseInput input;
    DogTuning tuning;
    FastOri head{0, 0, 0, 1};
    DogEarFlapLocalAnimator earFlap{&behaviour, &input};
    DogCatchTreatLocalAnimator catchTreat{&behaviour, &tuning, &head};
    DogLocalAnimatorSlot slot;

    Owner() { input.up = Triple(0, 1, 0); }
};

class Logged final : public DogLocalAnimator
{
public:
    explicit Logged(std::vector<std::string>* log, const char* name) : log_(log), name_(name) {}
    void end() override { log_->push_back(name_ + " end"); }
    void start(int n) override
    {
        // The tick count and the start value decide when the slot ends the animation, so a restart
        // must set both.
        ticks_ = 0;
        startValue_ = n;
        log_->push_back(name_ + " start " + std::to_string(n));
    }
    void tick() override
    {
        ++ticks_;
        log_->push_back(name_ + " tick");
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

TEST(DogLocalAnimator, SwitchingEndsTheRunningOneFirstAndRestartsAtTickZero)
{
    std::vector<std::string> log;
    Logged a(&log, "a"), b(&log, "b");
    DogLocalAnimatorSlot slot;
    slot.switchTo(nullptr, 0);  // nothing runs: nothing happens
    EXPECT_TRUE(log.empty());
    slot.switchTo(&a, 2);
    slot.frame();
    slot.switchTo(&b, 1);
    slot.frame();
    // The count of 1 was used up by the tick before, so this frame ends b without ticking it.
    slot.frame();  // b finished
    EXPECT_EQ(slot.running(), nullptr);
    slot.switchTo(&a, 2);
    slot.frame();
    // Switching to the animator that already runs ends it and starts it again.
    slot.switchTo(&a, 2);
    EXPECT_EQ(a.ticks(), 0);
    const std::vector<std::string> want = {"a start 2", "a tick", "a end", "b start 1", "b tick", "b end",
                                           "a start 2", "a tick", "a end", "a start 2"};
    EXPECT_EQ(log, want);
}

TEST(DogLocalAnimator, EarFlapHumsFlapsAndRestoresTheNeck)
{
    Owner o;
    // 80 differs from the 90 held while flapping, so the last check shows that the neck goes back
    // to its rest pitch.
    o.behaviour.state.neckRestPitch = 80;
    o.slot.switchTo(&o.earFlap, 3);
    EXPECT_EQ(o.behaviour.state.headTiltTarget, 40.0);
    EXPECT_TRUE(o.behaviour.state.panting);
    ASSERT_EQ(o.voice.played.size(), 1u);
    EXPECT_EQ(o.voice.played[0].sound, DogSoundHum);
    for (int i = 1; i <= 3; ++i) {
        o.slot.frame();
        EXPECT_EQ(o.behaviour.state.neckPitchTarget, 90.0);
        EXPECT_EQ(o.behaviour.state.tailRaise, 3.0);
        EXPECT_NEAR(o.behaviour.state.earShake.y(), 3.0 * DogSin(0.6 * i), 1e-15);
    }
    EXPECT_EQ(o.slot.running(), &o.earFlap);
    o.slot.frame();  // the fourth frame ends it
    EXPECT_EQ(o.slot.running(), nullptr);
    EXPECT_FALSE(o.behaviour.state.panting);
    EXPECT_EQ(o.behaviour.state.neckPitchTarget, 80.0);
    EXPECT_EQ(o.behaviour.state.headTiltTarget, 0.0);
    EXPECT_EQ(o.behaviour.state.earShake.lengthSquared(), 0.0);
    EXPECT_FALSE(o.voice.isPlaying(DogSoundHum));
}

TEST(DogLocalAnimator, CatchOpensTheJawAndBitesOnce)
{
    Owner o;  // default tuning: jaw -100 from 12 ticks before arrival to arrival; bite 3 before
    o.slot.switchTo(&o.catchTreat, 9);
    // Tick 1 is 8 ticks before arrival and so 4 into the span of 12: the jaw begins a third open.
    // The bite falls on tick 9 - 3 = 6.
    const double jaw[] = {-100.0 * 4 / 12, -100.0 * 5 / 12, -100.0 * 6 / 12, -100.0 * 7 / 12, -100.0 * 8 / 12,
                          -100.0 * 9 / 12, -100.0 * 10 / 12, -100.0 * 11 / 12, -100.0};
    for (int t = 1; t <= 9; ++t) {
        o.slot.frame();
        EXPECT_DOUBLE_EQ(o.behaviour.state.jawOpening, jaw[t - 1]) << t;
        EXPECT_EQ(o.voice.count(DogSoundBite), t >= 6 ? 1 : 0) << t;
    }
    o.slot.frame();
    EXPECT_EQ(o.slot.running(), nullptr);

    Owner late;
    // 9 - 10 = -1 is a tick that never comes, so there is no bite, even over 12 frames.
    late.tuning.trickCatchSoundTicksFromEnd = 10;
    late.slot.switchTo(&late.catchTreat, 9);
    for (int t = 0; t < 12; ++t)
        late.slot.frame();
    EXPECT_EQ(late.voice.count(DogSoundBite), 0);
}

TEST(DogLocalAnimator, CatchPitchesTheHeadUp)
{
    Owner o;  // 30 degrees over the last 4 ticks
    o.catchTreat.start(9);
    for (int t = 1; t <= 9; ++t) {
        // Reset on each pass so that only this tick's turn is measured.
        o.head = FastOri(0, 0, 0, 1);
        o.catchTreat.tick();
        const int e = t - 5;
        // Half the angle through the table: index (half x 256 / 2 pi + 0.5).
        const double half = e < 0 ? 0 : 30.0 * e / 4 / 2;
        // At t = 7 half is 7.5 degrees; 5.33 + 0.5 is cut to 5, so the sine is that of 7.03
        // degrees.
        const int index = int(half / 360 * 256 + 0.5);
        EXPECT_NEAR(o.head.x, std::sin(index * 2 * M_PI / 256), 1e-6) << t;
        EXPECT_EQ(o.head.y, 0.0f);
    }
}

TEST(DogLocalAnimator, EqualSnapTicksOpenTheJawAtOnce)
{
    Owner o;
    // Start and end on the same tick make a span of zero length. The jaw must go from shut to
    // fully open at tick 9 - 3 = 6, and dividing by that span must not put a NaN into the head.
    o.tuning.snapTreatStartTicks = -3;
    o.tuning.snapTreatEndTicks = -3;
    o.tuning.pitchUpStartTicks = -2;
    o.tuning.pitchUpEndTicks = -2;
    o.catchTreat.start(9);
    for (int t = 1; t <= 9; ++t) {
        o.catchTreat.tick();
        if (t >= 6) {
            EXPECT_EQ(o.behaviour.state.jawOpening, -100.0) << t;
        } else {
            EXPECT_EQ(o.behaviour.state.jawOpening, 0.0) << t;
        }
        EXPECT_TRUE(std::isfinite(o.head.x) && std::isfinite(o.head.w));
    }
}

}  // namespace
