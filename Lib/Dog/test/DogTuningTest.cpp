/*
 * Starts a simulator from configured texts and numbers and checks the tuning it derives, including
 * what is passed on to the locomotion setters. Values go into the helper's maps before
 * preinitialize and initialize run; the tests then read the result through sim.tuning(), which
 * points into a copy the helper keeps. Keys that are absent take defaults, and numbers pass
 * through without range checks.
 */
#include "Dog/DogSimulator.h"
#include "RecordingDogSimHelper.h"

#include <gtest/gtest.h>

namespace {

// Returns the tuning by value, because the simulator is local and ends with this function. Any
// configuration must already be in h.
DogTuning initialized(RecordingDogSimHelper& h)
{
    DogSimulator sim(&h);
    sim.preinitialize();
    sim.initialize();
    return *sim.tuning();
}

TEST(DogTuning, EmptyConfigurationGivesEveryDefault)
{
    RecordingDogSimHelper h;
    const DogTuning t = initialized(h);
    EXPECT_EQ(t.breed, 1);
    EXPECT_EQ(t.gender, 0);
    EXPECT_EQ(t.personality, 2);
    EXPECT_EQ(t.maxPetterMotionMeters, 1.0);
    EXPECT_EQ(t.getPettedStoppingDistanceMeters, 0.7);
    EXPECT_EQ(t.twinkleCount, 20);
    EXPECT_EQ(t.deadlyTreatSleepTicks, 45);
    EXPECT_EQ(t.jawOpennessDegrees, -100.0);
    EXPECT_EQ(t.snapTreatStartTicks, -12);
    EXPECT_EQ(t.pitchUpStartTicks, -4);
    EXPECT_EQ(t.pauseBeforeGoToGetPettedTicks, 10);
    EXPECT_EQ(t.maxDurationGoToGetPettedModeTicks, 200);
    EXPECT_EQ(t.maxDurationBeingPettedModeTicks, 200);
    EXPECT_EQ(t.trickJumpDelay, 3);
    EXPECT_EQ(t.trickSetModeAndMoodDelay, 3);
    EXPECT_EQ(t.barkSoundCount, 3);
    EXPECT_EQ(t.barkSoundMasterScalar, 1.4);
    // For the numbered sounds the last entry is checked, at the count less one, so a default list
    // that is too short is noticed.
    EXPECT_EQ(t.barkSoundVolume[2], 0.2);
    EXPECT_EQ(t.footFallSoundCount, 4);
    EXPECT_EQ(t.footFallSoundVolume[3], 0.032);
    EXPECT_EQ(t.whineSoundCount, 9);
    EXPECT_EQ(t.whineSoundVolume[8], 0.08);
    EXPECT_EQ(t.growlSoundCount, 5);
    EXPECT_EQ(t.growlSoundVolume, 1.0);
    EXPECT_EQ(t.growlNSoundVolume[4], 0.2);
    EXPECT_EQ(t.biteSoundVolume, 0.59);
    EXPECT_EQ(t.noPoseSoundVolume, 0.12);
    EXPECT_EQ(t.fallSoundScalarMax, 3.0);
    EXPECT_EQ(t.soundRadiusScalar, 1.0);
    // The locomotion setters in their order; the chest values are 0.0.
    const std::vector<std::pair<u32, double>> expected = {{1, 12.0}, {2, 6.0},  {0, 10.0}, {4, 3000.0},
                                                           {6, 4.0},  {10, -0.0}, {7, 0.0}};
    EXPECT_EQ(h.locomotionTuning, expected);
}

struct TextCase
{
    const char16_t* key;
    const char16_t* text;  // null: absent
    s32 breed, gender, personality;
};

// An unknown breed or personality gives the same value as none at all: "poodle" gives 1 and
// "grumpy" gives 2. Gender differs: absent or exactly "male" gives 0, while "Male" gives 1, so the
// match is case-sensitive and other text does not fall back to the default.
TEST(DogTuning, TextsSelectTheEnumerations)
{
    const TextCase cases[] = {
        {u"breed", u"wiener", 2, 0, 2},      {u"breed", u"lab", 1, 0, 2},
        {u"breed", u"poodle", 1, 0, 2},      {u"gender", nullptr, 1, 0, 2},
        {u"gender", u"female", 1, 1, 2},     {u"gender", u"male", 1, 0, 2},
        {u"gender", u"Male", 1, 1, 2},       {u"personality", u"shy", 1, 0, 0},
        {u"personality", u"aggressive", 1, 0, 1}, {u"personality", u"grumpy", 1, 0, 2},
    };
    for (const TextCase& c : cases) {
        // A new helper for each case keeps one case's text from reaching the next.
        RecordingDogSimHelper h;
        if (c.text)
            h.texts[c.key] = c.text;
        const DogTuning t = initialized(h);
        SCOPED_TRACE(std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key)));
        EXPECT_EQ(t.breed, c.breed);
        EXPECT_EQ(t.gender, c.gender);
        EXPECT_EQ(t.personality, c.personality);
    }
}

TEST(DogTuning, ValuesReachTheConsumersUnchecked)
{
    RecordingDogSimHelper h;
    h.doubles[u"chestRadius"] = 0.3;
    h.doubles[u"chestToPawLengthWithLegsExtended"] = 0.45;
    h.ints[u"snapTreatStartTicks"] = -30;
    h.ints[u"barkSoundCount"] = 0;
    h.doubles[u"whine7SoundVolume"] = -2.5;
    h.doubles[u"growlSoundVolume"] = 0.5;
    DogSimulator sim(&h);
    sim.preinitialize();
    sim.initialize();
    const DogTuning& t = *sim.tuning();
    EXPECT_EQ(t.snapTreatStartTicks, -30);
    EXPECT_EQ(t.barkSoundCount, 0);
    // Keys count from 1 and the array from 0, so whine7SoundVolume lands at index 6. Its neighbour
    // at index 5 keeps the default 0.08.
    EXPECT_EQ(t.whineSoundVolume[6], -2.5);
    EXPECT_EQ(t.whineSoundVolume[5], 0.08);
    EXPECT_EQ(t.growlSoundVolume, 0.5);
    // Checked first because the next lines index into the list. Setter 10 receives the chest
    // radius negated, 0.3 becoming -0.3; setter 7 receives the paw length as it is.
    ASSERT_EQ(h.locomotionTuning.size(), 7u);
    EXPECT_EQ(h.locomotionTuning[5], (std::pair<u32, double>(10, -0.3)));
    EXPECT_EQ(h.locomotionTuning[6], (std::pair<u32, double>(7, 0.45)));
    // The simulator reads the framework's kept copy.
    EXPECT_EQ(static_cast<const void*>(sim.tuning()), static_cast<const void*>(h.tuningCopy.data()));
    EXPECT_EQ(h.tuningCopy.size(), sizeof(DogTuning));
}

// The lookup happens in initialize, without a preceding preinitialize. A missing action leaves a
// null pointer, so users of petAction must allow for null.
TEST(DogTuning, PetActionIsLookedUpByName)
{
    RecordingDogSimHelper with;
    DogSimulator a(&with);
    a.initialize();
    EXPECT_EQ(a.petAction(), &with.pet);
    RecordingDogSimHelper without;
    without.hasPetAction = false;
    DogSimulator b(&without);
    b.initialize();
    EXPECT_EQ(b.petAction(), nullptr);
}

} // namespace
