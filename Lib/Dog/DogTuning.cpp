/*
 * Builds the dog's tuning record from its configuration. DogTuningRead starts from the defaults in
 * DogTuning and passes each number's default as the fallback of its own lookup, so an absent key
 * leaves the field unchanged. Breed, gender and personality arrive as texts and are mapped to
 * enumeration values by the three functions at the top.
 */
#include "Dog/DogTuning.h"

#include <cstdio>

DogBreed dogBreedFromName(const StringId& name)
{
    static const StringId wiener(u"wiener");
    return name == wiener ? DogBreedWiener : DogBreedLab;
}

DogGender dogGenderFromName(const StringId& name)
{
    static const StringId male(u"male");
    return name == male ? DogGenderMale : DogGenderFemale;
}

DogPersonality dogPersonalityFromName(const StringId& name)
{
    static const StringId shy(u"shy");
    static const StringId aggressive(u"aggressive");
    if (name == shy)
        return DogPersonalityShy;
    if (name == aggressive)
        return DogPersonalityAggressive;
    return DogPersonalityFriendly;
}

namespace {

// Reads a run of numbered keys: stem "bark" with count 3 reads bark1SoundVolume to
// bark3SoundVolume into values[0] to values[2]. The count must not exceed the length of the array
// passed in.
void readNumbered(PixDogTuningSource& source, const char* stem, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        char narrow[64];
        std::snprintf(narrow, sizeof narrow, "%s%dSoundVolume", stem, i + 1);
        WChar key[64];
        // Widens the key unit by unit, which is enough because stems and suffix are plain ASCII.
        // Both buffers hold 64 units, so the terminator always fits.
        int n = 0;
        for (; narrow[n] != 0; ++n)
            key[n] = static_cast<WChar>(narrow[n]);
        key[n] = 0;
        values[i] = source.appKeyDouble(key, values[i]);
    }
}

} // namespace

DogTuning DogTuningRead(PixDogTuningSource& source)
{
    DogTuning t;
    t.breed = dogBreedFromName(source.appKeyStringId(u"breed", StringId(u"lab")));
    // An absent key falls back to "male", but a text that is present and is not "male" maps to
    // female.
    t.gender = dogGenderFromName(source.appKeyStringId(u"gender", StringId(u"male")));
    t.personality = dogPersonalityFromName(source.appKeyStringId(u"personality", StringId(u"friendly")));
// The macros turn the field's name into the key's text, so maxPetterMotionMeters is read from the
// key u"maxPetterMotionMeters". Renaming a field therefore renames its configuration key.
#define DOG_DOUBLE(field) t.field = source.appKeyDouble(u## #field, t.field)
#define DOG_INT(field) t.field = source.appKeyInt(u## #field, t.field)
    DOG_DOUBLE(maxPetterMotionMeters);
    DOG_DOUBLE(getPettedStoppingDistanceMeters);
    DOG_INT(twinkleCount);
    DOG_INT(deadlyTreatSleepTicks);
    DOG_DOUBLE(twinkleRadiusMeters);
    DOG_DOUBLE(jawOpennessDegrees);
    DOG_INT(snapTreatStartTicks);
    DOG_INT(snapTreatEndTicks);
    DOG_DOUBLE(pitchUpAngleDegrees);
    DOG_INT(pitchUpStartTicks);
    DOG_INT(pitchUpEndTicks);
    DOG_INT(treatJumpDelayTicks);
    DOG_DOUBLE(jumpHeightMeters);
    DOG_INT(pauseBeforeGoToGetPettedTicks);
    DOG_INT(maxDurationGoToGetPettedModeTicks);
    DOG_INT(trickPlayDelay);
    DOG_INT(trickEarFlapDuration);
    DOG_INT(trickJumpDelay);
    DOG_INT(trickSetModeAndMoodDelay);
    DOG_INT(trickFlightAnimationDelay);
    DOG_INT(trickCatchSoundTicksFromEnd);
    DOG_INT(maxDurationBeingPettedModeTicks);
    DOG_INT(gettingTreatJumpTicks);
    DOG_DOUBLE(dogSoundMasterScalar);
    DOG_INT(barkSoundCount);
    DOG_DOUBLE(barkSoundMasterScalar);
    readNumbered(source, "bark", t.barkSoundVolume, 3);
    DOG_INT(footFallSoundCount);
    DOG_DOUBLE(footFallSoundMasterScalar);
    readNumbered(source, "footFall", t.footFallSoundVolume, 4);
    DOG_INT(whineSoundCount);
    DOG_DOUBLE(whineSoundMasterScalar);
    readNumbered(source, "whine", t.whineSoundVolume, 9);
    DOG_INT(growlSoundCount);
    DOG_DOUBLE(growlSoundVolume);
    // The numbered growl keys, growl1SoundVolume to growl5SoundVolume, fill growlNSoundVolume; the
    // plain growlSoundVolume key is the separate number read just above.
    readNumbered(source, "growl", t.growlNSoundVolume, 5);
    DOG_DOUBLE(biteSoundVolume);
    DOG_DOUBLE(pantSoundVolume);
    DOG_DOUBLE(sniffSoundVolume);
    DOG_DOUBLE(humSoundVolume);
    DOG_DOUBLE(sneezeSoundVolume);
    DOG_DOUBLE(breedChangeSoundVolume);
    DOG_DOUBLE(scratchSoundVolume);
    DOG_DOUBLE(noPoseSoundVolume);
    DOG_DOUBLE(fallSoundScalarMin);
    DOG_DOUBLE(fallSoundScalarMax);
    DOG_DOUBLE(soundRadiusScalar);
#undef DOG_DOUBLE
#undef DOG_INT
    return t;
}
