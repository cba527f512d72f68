// The hovercraft as a product of the animated-object framework: its brain, viewable and rider input
// over the links the root gives them (the carrying role, the seats' riders, the control record, the
// simulator's state, the root's blocks and balls), its simulator, and its factory,
// registered as "Hovercraft".
#pragma once

#include "Animob/AnimobFxBank.h"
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

// The viewable's debug drawing on the renderer of the frame being drawn; nothing is drawn without
// one.
class HovercraftFrameDrawer final : public PixHovercraftStepDrawer
{
public:
    void setRenderer(PixRenderer* renderer) { renderer_ = renderer; }
    void prepare() override;
    void setTransform(const Triple& position, const FastOri& orientation, double scale) override;
    void setColour(u8 red, u8 green, u8 blue) override;
    void setAlpha(u8 alpha) override;
    void sphere(double radius, int slices, int stacks) override;
    void axes(double length) override;

private:
    PixRenderer* renderer_ = nullptr;
};

class HovercraftViewableT final : public PixAnimobProductViewable,
                                  private HovercraftLinkedScoring<PixHovercraftViewableLink>
{
public:
    HovercraftViewableT() : viewable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { setScoringLinks(links); }
    void setHelper(ViewableHelper* helper) override { helper_ = helper; }
    void initialize() override { viewable_.initialize(); }
    void step() override { viewable_.step(); }
    void productOperation() override {}
    // The fx bank goes with the part.
    ~HovercraftViewableT();
    void release() override { delete this; }
    const HovercraftViewable& viewable() const { return viewable_; }
    // The effects bank made at set-up through the links; null without a maker or a facade.
    PixAnimobFxBank* fxBank() const { return fxBank_; }

private:
    s32 readConfigInteger(const char16_t* key, s32 fallback) override;
    StringIdLeaky readConfigName(const char16_t* key, const char16_t* fallback) override;
    // The sounds are the object's configured 3-D sounds and the effects those of the bank the
    // links make on the facade. Emotions start and stop through the facade's triggers, which the
    // object's emotion player plays, and are active while it holds them; the framework offers
    // its products no emotion attributes of the rider yet, so the lean reaches nothing.
    void* findSound(const char16_t* name) override;
    double soundVolume(void* sound) override;
    void setSoundVolume(void* sound, double volume) override;
    void setSoundPitchBend(void* sound, double octaves) override;
    void setSoundRange(void* sound, double range) override;
    void setSoundPlaying(void* sound, bool on) override;
    bool isSoundPlaying(void* sound) override;
    void setSoundMix(void* sound, double volume, double octaves, bool on) override;
    bool soundPlayingVolume(void* sound, double* volume) override;
    double randomUnit() override;
    Triple position() override;
    FastOri orientation() override;
    double heightAboveSurface(double maximum, const Triple& position) override;
    Triple ballVelocity(s32 ball) override;
    void ballPositionVelocity(s32 ball, Triple* position, Triple* velocity) override;
    void stepRecords(void* seat, const HovercraftControl** control, const HovercraftSimState** state,
                     const HovercraftBallRecord** records, u64* occupant) override;
    PixEnvironment* environment() override;
    // The drawer of the render pass; null in the viewable's other call.
    PixHovercraftStepDrawer* stepDrawer() override;
    void makeFxBank() override;
    int findFx(const StringId& name) override { return fxBank_ != nullptr ? fxBank_->findEffect(name) : -1; }
    void setFxOn(int index, bool on) override
    {
        if (fxBank_ != nullptr) fxBank_->setEffectActive(index, on);
    }
    ScriptValue annotateTableWithName(const ScriptValue& value) override;
    void startEmotion(const StringIdLeaky& name) override;
    void stopEmotion(const StringIdLeaky& name, int flag) override;
    bool isEmotionActive(const StringIdLeaky& name) override;
    void setEmotionAttribute(const StringIdLeaky&, double, double, double) override {}
    // The rider's orientation: the body's pose turned through the seat.
    FastOri seatOrientation(void* seat) override;

    HovercraftFrameDrawer drawer_;
    ViewableHelper* helper_ = nullptr;
    PixAnimobFxBank* fxBank_ = nullptr;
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
    // While the local user rides the seat: the mouse movement of the step and the orientation the
    // user steers toward. The goal written back reaches nothing yet.
    HovercraftGoalRecord* goalRecord(void* seat) override;
    bool physicalMassAtStep() override;
    const char16_t* localSeatName() override;
    FastOri driverOrientation() override;
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override;
    FastOri localFrameAt(const Triple& position) override;
    Triple upAt(const Triple& position) override;
    Triple objectPosition() override;
    // The advice reaches the camera the object holds for the local user, as its subject's
    // position and orientation.
    void adviseCameraFocus(const Triple& point) override
    {
        if (links_ != nullptr) links_->setHeldCameraTarget(point);
    }
    void adviseCameraOrientation(const FastOri& orientation) override
    {
        if (links_ != nullptr) links_->setHeldCameraOrientation(orientation);
    }

    PixAnimobPartLinks* links_ = nullptr;
    HovercraftGoalRecord goal_;
    s64 goalStep_ = 0;
    HovercraftInteractable interactable_;
};

using HovercraftAnimob =
    TAnimob<HovercraftSimulatorT, HovercraftBrainT, HovercraftViewableT, HovercraftInteractableT>;
using HovercraftAnimobF = TAnimobFactory<HovercraftAnimob>;

constexpr const char16_t* kHovercraftTypeName = u"Hovercraft";
constexpr const char16_t* kHovercraftAconf = u"hc/hovercraft.aconf";
constexpr unsigned kHovercraftDomainSize = 0x78000;
