// The dog's simulator: declares its shared state and message formats, applies the messages due at
// each step, and steers the body by its behaviour mode and mood. It reads only the framework's
// values of the step being computed and draws only from the hashed random sequence, so every host
// computes the same state for the same step.
#pragma once

#include "Dog/DogSimState.h"
#include "Dog/DogTuning.h"
#include "Dog/PixDogSimHelper.h"
#include "HostApi/PixAnimal.h"
#include "HostApi/PixWobMarkerWorthy.h"

class DogSimulator final : public PixAnimal, public PixWobMarkerWorthy
{
public:
    explicit DogSimulator(PixDogSimHelper* helper) : helper_(helper) {}

    void preinitialize();
    void initialize();
    void step();

    // The PixAnimal and PixWobMarkerWorthy views for their interface names at an index of 0 or
    // less; otherwise null.
    void* getInterface(const StringId& name, s32 index);

    // PixAnimal
    u32 animalKind() override { return 2; }

    // PixWobMarkerWorthy: the dog on the map.
    u32 markerColor() override { return 0x41B5FA; }
    const WChar* markerImage(int detail) override;
    u32 markerTextColor(u32) override { return 0xFFFFFF; }
    WChar* markerLabel(WChar* buffer) override;
    double markerScale() override { return 1.0; }

    const DogTuning* tuning() const { return tuning_; }
    DogPersonality personality() const { return personality_; }
    DogBreed breed() const { return breed_; }
    DogAction* petAction() const { return petAction_; }

private:
    struct Flags
    {
        bool summoned = false;
        bool turnSet = false;
    };

    void applyMessage(DogSimState& s, const DogMessage& m, Flags& f);
    void applyChatCommand(DogSimState& s, u32 command, double intensity, Flags& f);
    void behaviourStep(DogSimState& s, Flags& f);
    void moodStep(DogSimState& s);
    void modeStep(DogSimState& s, Flags& f);
    void goToGetPetted(DogSimState& s, Flags& f, bool focusKnown, const Triple& p);
    void beingPetted(DogSimState& s, bool focusKnown, const Triple& p);
    void treatCatch(DogSimState& s, Flags& f, bool focusKnown, const Triple& p);
    bool idleInterrupt(DogSimState& s, u32 ticks, u32 mode, u32 phase, u32 period, double chance);
    void sparkle(DogSimState& s, u32 ticks);
    void afterCome(DogSimState& s);

    bool focusPositionIfAny(Triple* p);
    bool turnOnce(Flags& f, double value);
    double turnToward(Flags& f, const Triple& p, double gain);
    void goTo(Flags& f, const Triple& p, double speed, double turnGain, double stopDistance, bool arrive);
    void fleeFrom(Flags& f, const Triple& p);
    void followHeel(DogSimState& s, Flags& f, const Triple& p);
    void wanderStep(Flags& f);
    void runStep(Flags& f, u32 ticks);
    void moveAwayStep(const Triple& d);
    void avoidBlockingContact(Flags& f);
    void faceFocusWhenBehind(Flags& f);

    PixDogSimHelper* helper_;
    DogBreed breed_ = DogBreedLab;
    DogPersonality personality_ = DogPersonalityFriendly;
    DogGender gender_ = DogGenderMale;
    DogAction* petAction_ = nullptr;
    const DogTuning* tuning_ = nullptr;
    DogTuning ownTuning_;
};
