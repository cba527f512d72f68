// The hovercraft as a product of the animated-object framework: its brain, viewable and rider input
// over the links the root gives them (the carrying role, the seats' riders, the control record, the
// simulator's state, the root's blocks and balls), its simulator, and its factory,
// registered as "Hovercraft".
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Hovercraft/HovercraftBrain.h"
#include "Hovercraft/HovercraftInteractable.h"
#include "Hovercraft/HovercraftSimulator.h"
#include "Hovercraft/HovercraftViewable.h"

// The scorer's questions answered from the links, for the brain's and the viewable's link faces
// (instantiated for both).
template <class Link>
class HovercraftLinkedScoring : public Link
{
public:
    void setScoringLinks(PixAnimobPartLinks* links) { scoringLinks_ = links; }

    double readConfigNumber(const char16_t* key, double fallback) override;
    const ScriptValue* readConfigValue(const char16_t* key) override;
    const HovercraftTuning* tuning() override;
    u32 role() override;
    u64 seatOccupant(void* seat) override;
    const HovercraftControl* controlRecord() override;
    const HovercraftSimState* simState() override;
    const HovercraftBallRecord* ballRecords() override;
    Triple ballPosition(s32 ball) override;
    Triple globalUpAt(const Triple& point) override;

protected:
    ~HovercraftLinkedScoring() = default;
    PixAnimobPartLinks* scoringLinks_ = nullptr;
};

// The simulator as it is, owning the record formats it hands the framework.
class HovercraftSimulatorT final : public PixAnimobProductSimulator
{
public:
    HovercraftSimulatorT() { simulator_.setOwnsFormats(true); }
    void setHelper(SimulatorHelper* helper) override { simulator_.setHelper(helper); }
    void preinitialize() override { simulator_.preinitialize(); }
    void initialize() override { simulator_.initialize(); }
    void step() override { simulator_.step(); }
    void release() override { delete this; }
    const HovercraftSimulator& simulator() const { return simulator_; }

private:
    HovercraftSimulator simulator_;
};

class HovercraftBrainT final : public PixAnimobProductBrain, private HovercraftLinkedScoring<PixHovercraftBrainLink>
{
public:
    HovercraftBrainT() : brain_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { setScoringLinks(links); }
    void preinitialize() override { brain_.preinitialize(); }
    void initialize() override { brain_.initialize(); }
    void step() override { brain_.step(); }
    void release() override { delete this; }
    const HovercraftBrain& brain() const { return brain_; }

private:
    PixEnvironment* environment() override;
    u64 objectDoid() override;

    HovercraftBrain brain_;
};

class HovercraftViewableT final : public PixAnimobProductViewable,
                                  private HovercraftLinkedScoring<PixHovercraftViewableLink>
{
public:
    HovercraftViewableT() : viewable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { setScoringLinks(links); }
    void initialize() override { viewable_.initialize(); }
    void step() override { viewable_.step(); }
    void productOperation() override {}
    void release() override { delete this; }
    const HovercraftViewable& viewable() const { return viewable_; }

private:
    s32 readConfigInteger(const char16_t* key, s32 fallback) override;
    StringIdLeaky readConfigName(const char16_t* key, const char16_t* fallback) override;
    // The framework has no sound, effect or emotion service for its products yet: no sound, no
    // effect and no emotion is found, and the setters have nothing to act on.
    void* findSound(const char16_t*) override { return nullptr; }
    double soundVolume(void*) override { return 0.0; }
    void setSoundVolume(void*, double) override {}
    void setSoundPitchBend(void*, double) override {}
    void setSoundRange(void*, double) override {}
    void setSoundPlaying(void*, bool) override {}
    bool isSoundPlaying(void*) override { return false; }
    double randomUnit() override;
    Triple position() override;
    FastOri orientation() override;
    double heightAboveSurface(double maximum, const Triple& position) override;
    Triple ballVelocity(s32 ball) override;
    PixEnvironment* environment() override;
    PixHovercraftStepDrawer* stepDrawer() override { return nullptr; }
    int findFx(const StringId&) override { return -1; }
    void setFxOn(int, bool) override {}
    ScriptValue annotateTableWithName(const ScriptValue&) override { return ScriptValue(); }
    void startEmotion(const StringIdLeaky&) override {}
    void stopEmotion(const StringIdLeaky&, int) override {}
    bool isEmotionActive(const StringIdLeaky&) override { return false; }
    void setEmotionAttribute(const StringIdLeaky&, double, double, double) override {}
    FastOri seatOrientation(void*) override { return FastOri::identity(); }

    HovercraftViewable viewable_;
};

class HovercraftInteractableT final : public PixAnimobProductInteractable, private PixHovercraftRiderLink
{
public:
    HovercraftInteractableT() : interactable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void initialize() override { interactable_.initialize(); }
    void step() override { interactable_.step(); }
    void release() override { delete this; }
    const HovercraftInteractable& interactable() const { return interactable_; }

private:
    HovercraftControl* controlRecord() override;
    bool isInputDown(u32 mask) override;
    const HovercraftBallRecord* ballRecords() override;
    const HovercraftSimState* simState() override;
    const HovercraftTuning* tuning() override;
    double configDouble(const char16_t* key, double fallback) override;
    s32 configInteger(const char16_t* key, s32 fallback) override;
    u64 seatOccupant(void* seat) override;
    // The rider's goal orientation and the camera advisors are not reached from here yet.
    HovercraftGoalRecord* goalRecord(void*) override { return nullptr; }
    bool physicalMassAtStep() override;
    const char16_t* localSeatName() override;
    FastOri driverOrientation() override { return FastOri::identity(); }
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override;
    FastOri localFrameAt(const Triple& position) override;
    Triple upAt(const Triple& position) override;
    Triple objectPosition() override;
    void adviseCameraFocus(const Triple&) override {}
    void adviseCameraOrientation(const FastOri&) override {}

    PixAnimobPartLinks* links_ = nullptr;
    HovercraftInteractable interactable_;
};

using HovercraftAnimob =
    TAnimob<HovercraftSimulatorT, HovercraftBrainT, HovercraftViewableT, HovercraftInteractableT>;
using HovercraftAnimobF = TAnimobFactory<HovercraftAnimob>;

constexpr const char16_t* kHovercraftTypeName = u"Hovercraft";
constexpr const char16_t* kHovercraftAconf = u"hc/hovercraft.aconf";
constexpr unsigned kHovercraftDomainSize = 0x78000;
