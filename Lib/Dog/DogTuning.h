// The dog's tuning record: behaviour and sound numbers read once from the configuration's appKeys
// table with built-in defaults, and the three enumerations chosen by text.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

enum DogBreed : s32
{
    DogBreedLab = 1,
    DogBreedWiener = 2,
};

enum DogGender : s32
{
    DogGenderMale = 0,
    DogGenderFemale = 1,
};

enum DogPersonality : s32
{
    DogPersonalityShy = 0,
    DogPersonalityAggressive = 1,
    DogPersonalityFriendly = 2,
};

// "lab" 1, "wiener" 2, anything else 1.
DogBreed dogBreedFromName(const StringId& name);
// "female" 1, "male" 0, anything else 1.
DogGender dogGenderFromName(const StringId& name);
// "friendly" 2, "shy" 0, "aggressive" 1, anything else 2.
DogPersonality dogPersonalityFromName(const StringId& name);

struct DogTuning
{
    s32 breed = DogBreedLab;
    s32 personality = DogPersonalityFriendly;
    s32 gender = DogGenderMale;
    double maxPetterMotionMeters = 1.0;
    double getPettedStoppingDistanceMeters = 0.7;
    s32 twinkleCount = 20;
    s32 deadlyTreatSleepTicks = 45;
    double twinkleRadiusMeters = 0.02;
    double jawOpennessDegrees = -100.0;
    s32 snapTreatStartTicks = -12;
    s32 snapTreatEndTicks = 0;
    double pitchUpAngleDegrees = 30.0;
    s32 pitchUpStartTicks = -4;
    s32 pitchUpEndTicks = 0;
    s32 treatJumpDelayTicks = 2;
    double jumpHeightMeters = 1.0;
    s32 pauseBeforeGoToGetPettedTicks = 10;
    s32 maxDurationGoToGetPettedModeTicks = 200;
    s32 trickPlayDelay = 3;
    s32 trickEarFlapDuration = 3;
    s32 trickJumpDelay = 3;
    s32 trickSetModeAndMoodDelay = 3;
    s32 trickFlightAnimationDelay = 3;
    s32 trickCatchSoundTicksFromEnd = 3;
    s32 maxDurationBeingPettedModeTicks = 200;
    s32 gettingTreatJumpTicks = 30;
    double dogSoundMasterScalar = 1.0;
    s32 barkSoundCount = 3;
    double barkSoundMasterScalar = 1.4;
    double barkSoundVolume[3] = {0.2, 0.2, 0.2};
    s32 footFallSoundCount = 4;
    double footFallSoundMasterScalar = 1.0;
    double footFallSoundVolume[4] = {0.032, 0.032, 0.032, 0.032};
    s32 whineSoundCount = 9;
    double whineSoundMasterScalar = 1.0;
    double whineSoundVolume[9] = {0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08, 0.08};
    s32 growlSoundCount = 5;
    double growlSoundVolume = 1.0;
    double growlNSoundVolume[5] = {0.2, 0.2, 0.2, 0.2, 0.2};
    double biteSoundVolume = 0.59;
    double pantSoundVolume = 0.03;
    double sniffSoundVolume = 0.02;
    double humSoundVolume = 0.27;
    double sneezeSoundVolume = 0.1;
    double breedChangeSoundVolume = 0.25;
    double scratchSoundVolume = 0.1;
    double noPoseSoundVolume = 0.12;
    double fallSoundScalarMin = 1.0;
    double fallSoundScalarMax = 3.0;
    double soundRadiusScalar = 1.0;
};

// The configuration reads the tuning needs.
class PixDogTuningSource
{
public:
    virtual StringId appKeyStringId(const WChar* key, const StringId& fallback) = 0;
    virtual double appKeyDouble(const WChar* key, double fallback) = 0;
    virtual s32 appKeyInt(const WChar* key, s32 fallback) = 0;

protected:
    ~PixDogTuningSource() = default;
};

// Every field from the source: the three texts mapped, the rest with their defaults.
DogTuning DogTuningRead(PixDogTuningSource& source);
