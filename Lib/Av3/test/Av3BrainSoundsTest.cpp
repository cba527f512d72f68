// The brain's sounds through the environment's sound manager while it operates: footsteps of its
// own gait as the trace's avatar walks, a jump sound on landing, the tumble's loop while tumbling
// on the ground fading once it is over, and every source released when operating stops.
#include "Av3Walker.h"
#include "RecordingForceFeedback.h"
#include "RecordingSoundManager3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool Starts(const std::u16string& name, const std::u16string& prefix)
{
    return name.compare(0, prefix.size(), prefix) == 0;
}

TEST(Av3BrainSounds, WalkLandAndTumbleThroughTheSoundManager)
{
    RecordingSoundManager3 sounds;
    std::u16string tumbleName = u"Av/body_tumble.ogg";
    size_t walkPlays = 0, landings = 0;
    double lastTumbleVolume = -1.0;
    bool faded = false;
    {
        Av3Walker walker(nullptr, 0, &sounds);
        const s64 jump = 101 + Av3TraceJumpTick;
        s64 landedAt = -1;
        for (int t = 0; t < 600; ++t) {
            const size_t before = sounds.played.size();
            walker.tick(t);
            const Av3BrainState* s = walker.rig.brain->stateAt(walker.rig.now());
            for (size_t k = before; k < sounds.played.size(); ++k) {
                const auto& p = sounds.played[k];
                if (Starts(p.name, u"Av/foot_walk_"))
                    ++walkPlays;
                if (Starts(p.name, u"Av/foot_jump_")) {
                    ++landings;
                    landedAt = walker.rig.now();
                    EXPECT_NEAR(p.at.y(), 0.0, 1e-9);  // the floor contact
                    EXPECT_EQ(p.range, 40.0);
                }
                if (p.name == tumbleName) {
                    EXPECT_EQ(s ? s->mode : -1, Av3BrainTumbling) << t;
                }
            }
            // Once the tumble is over, the loop fades by 0.8 a step until it stops.
            if (s && s->mode != Av3BrainTumbling && t > Av3TraceTumbleTick) {
                for (const auto& src : sounds.sources)
                    if (src->name == tumbleName && !faded) {
                        if (lastTumbleVolume >= 0.0 && !src->stopped) {
                            EXPECT_NEAR(src->vol, 0.8 * lastTumbleVolume, 1e-12) << t;
                        }
                        lastTumbleVolume = src->vol;
                        faded = src->stopped;
                    }
            }
        }
        EXPECT_GT(landedAt, jump);
        // Walk sounds never repeat one after the other.
        std::u16string last;
        for (const auto& p : sounds.played) {
            if (!Starts(p.name, u"Av/foot_walk_"))
                continue;
            EXPECT_NE(p.name, last);
            last = p.name;
        }
        bool looped = false;
        for (const auto& src : sounds.sources)
            if (src->name == tumbleName)
                looped = src->loops;
        EXPECT_TRUE(looped);
        walker.rig.brain->setRunMode(2);
        for (const auto& src : sounds.sources)
            EXPECT_TRUE(src->released);
    }
    EXPECT_GT(walkPlays, 4u);
    // The jump's landing and the one after getting up (which ends falling).
    EXPECT_EQ(landings, 2u);
    EXPECT_TRUE(faded);
}

TEST(Av3BrainSounds, RecomputedStepsSoundNoLandingTwice)
{
    // The log rolled back every 7 ticks: each landing still sounds once.
    RecordingSoundManager3 sounds;
    Av3Walker walker(nullptr, 0, &sounds);
    for (int t = 0; t < 600; ++t)
        walker.tick(t, t >= 25 && t % 7 == 0);
    size_t landings = 0;
    for (const auto& p : sounds.played)
        landings += Starts(p.name, u"Av/foot_jump_") ? 1 : 0;
    EXPECT_EQ(landings, 2u);
}

TEST(Av3BrainSounds, TheViewContextsForceFeedbackThumpsTheFootsteps)
{
    RecordingSoundManager3 sounds;
    RecordingForceFeedbackManager feedback;
    Av3Walker walker(nullptr, 0, &sounds);
    Av3Brain* brain = walker.rig.brain;
    brain->setForceFeedbackManager(&feedback);
    brain->setRunMode(2);
    brain->setRunMode(3);
    // Two constant effects, each given 0, 1, 1, 0.4, 0, 0.2 in the manager's order.
    ASSERT_EQ(feedback.constants.size(), 2u);
    const std::vector<std::pair<std::string, double>> settings = {
        {"polar", 0.0}, {"pairX", 1.0}, {"pairY", 1.0}, {"level", 0.4}, {"polarValue", 0.0}, {"time", 0.2}};
    for (const auto& effect : feedback.constants)
        EXPECT_EQ(effect->calls, settings);
    EXPECT_EQ(brain->forceFeedbackEffect(0), feedback.constants[0].get());
    size_t steps = 0;
    for (int t = 0; t < 90; ++t) {
        walker.tick(t);
        steps = sounds.played.size();
    }
    // Every footstep of the walk thumps with the first effect; the second stays still.
    ASSERT_GT(steps, 4u);
    EXPECT_EQ(static_cast<size_t>(feedback.constants[0]->starts), steps);
    EXPECT_EQ(feedback.constants[1]->starts, 0);
    // The thump was downloaded once, before its first start.
    const std::pair<std::string, double> download{"runMode", 3.0};
    EXPECT_EQ(std::count(feedback.constants[0]->calls.begin(), feedback.constants[0]->calls.end(), download), 1);
    EXPECT_EQ(std::count(feedback.constants[1]->calls.begin(), feedback.constants[1]->calls.end(), download), 0);
    brain->setRunMode(2);
    for (const auto& effect : feedback.constants)
        EXPECT_TRUE(effect->deleted);
    EXPECT_EQ(brain->forceFeedbackEffect(0), nullptr);
}

}  // namespace
