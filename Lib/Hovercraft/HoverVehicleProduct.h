// The hover vehicles' parts as products of the animated-object framework: each part template hosts
// one vehicle part and answers its hover-vehicle link from the framework's simulator helper and
// part links. Seats are numbered in the configuration's seat order; a ball or seat the
// configuration lacks is HoverVehicleNoId.
//
//     using BoatAnimob = TAnimob<HoverVehicleSimulatorT<BoatSimulator>, HoverVehicleBrainT<BoatBrain>,
//                                HoverVehicleViewableT<BoatViewable>, HoverVehicleInteractableT<BoatInteractable>>;
#pragma once

#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobProductParts.h"
#include "Hovercraft/HoverVehicleLinks.h"

#include <string>
#include <vector>

// The simulator link over the helper and the part links.
class HoverVehicleSimAdapter : public PixHoverVehicleSimLink
{
public:
    HoverVehicleSimAdapter() = default;
    HoverVehicleSimAdapter(const HoverVehicleSimAdapter&) = delete;
    HoverVehicleSimAdapter& operator=(const HoverVehicleSimAdapter&) = delete;
    // Deletes the record formats it was handed.
    ~HoverVehicleSimAdapter();

    double configNumber(const char16_t* key, double fallback) override;
    s32 configInteger(const char16_t* key, s32 fallback) override;
    void setGrabMode(u32 mode) override;
    void setSimulated(u32 flag) override;
    void setPhysicsType(u32 type) override;
    void setContactType(u32 type) override;
    void defineSimState(PixMarshaller* marshaller, const void* initial) override;
    void registerPilotInput(PixMarshaller* marshaller, const void* initial) override;
    const void* currentSimState() override;
    void* nextSimState() override;
    const u32* controlWord() override;
    void storeParams(const void* bytes, u32 length) override;
    void storeShared(const void* bytes, u32 length) override;
    void* sharedBlock(u32* length) override;
    u32 ballByName(const char16_t* name) override;
    u32 seatByName(const char16_t* name) override;
    bool simulatesHere() override;
    u64 objectDoid() override;
    s64 currentStep() override;
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override;
    RovivBallContactState* ballContactState(u32 ball) override;
    u64 seatOccupant(u32 seat) override;
    // Where the occupant sits: the body's pose turned through the seat.
    FastOri occupantOrientation(u32 seat) override;
    // The orientation the occupant's avatar steers toward; identity when it offers none.
    FastOri occupantGoalOrientation(u32 seat) override;
    void localFrame(const Triple& at, Triple* right, Triple* up, Triple* back) override;
    FastOri localFrameOrientation(const Triple& at) override;
    double groundDistance(const Triple& at, double maximum) override;
    // The mass integrates the forces of the step, then the pose is set.
    void setBodyPose(const Triple& position, const FastOri& orientation) override;

protected:
    SimulatorHelper* helper_ = nullptr;
    PixAnimobPartLinks* links_ = nullptr;

private:
    std::vector<PixMarshaller*> formats_;
};

// The brain link over the part links.
class HoverVehicleBrainAdapter : public PixHoverVehicleBrainLink
{
public:
    PixEnvironment* environment() override;
    u64 objectDoid() override;
    u32 seatByName(const char16_t* name) override;
    u64 seatOccupant(u32 seat) override;
    const void* sharedBlock(u32* length) override;

protected:
    PixAnimobPartLinks* links_ = nullptr;
};

// The rider link over the part links: the camera is the one the object holds for the local user,
// the titles those of the object's interaction list, the hidden cursor the pilot input's; the
// object's orientation is the body's pose (the local frame at the main ball while it has none).
class HoverVehicleRiderAdapter : public PixHoverVehicleRiderLink
{
public:
    bool controlActive(u32 control) override;
    u32* controlWord() override;
    bool cursorHidden() override { return links_ != nullptr && links_->cursorHidden(); }
    const void* params(u32* length) override;
    const void* sharedBlock(u32* length) override;
    bool physicalMassAtStep() override;
    u32 seatByName(const char16_t* name) override;
    u64 seatOccupant(u32 seat) override;
    FastOri occupantGoalOrientation(u32 seat) override;
    Triple occupantPosition(u32 seat) override;
    FastOri occupantOrientation(u32 seat) override;
    // Valid until the next call.
    const char16_t* cameraSeatName() override;
    // Made afresh at the first call of a step: the rider's goal as the current one and the mouse
    // movement of the step as the pending pointer steps (none on the first step ridden). What the
    // part writes back stays with the record.
    HoverVehicleGoalRecord* goalRecord(u32 seat) override;
    Triple objectPosition() override;
    FastOri objectOrientation() override;
    Triple upAt(const Triple& point) override;
    void setCamera(const HoverVehicleCamera& camera) override;
    void retitleInteraction(u32 number, u8 state, const char16_t* title) override;

protected:
    PixAnimobPartLinks* links_ = nullptr;

private:
    std::u16string cameraSeat_;
    HoverVehicleGoalRecord goal_;
    u32 goalSeat_ = HoverVehicleNoId;
    s64 goalStep_ = 0;
};

// The view link over the part links: the sounds are the object's configured 3-D sounds (their
// pitch is a bend in octaves), the effects those of the bank the links make on the facade, and the
// balls those of the mass, found through the facade. Animations are the configured triggers played
// through the facade and the axes their blend values; the object's orientation is the body's pose;
// the debug renderer is the frame's in the render pass and the 2-D renderer the environment's.
class HoverVehicleViewAdapter : public PixHoverVehicleViewLink
{
public:
    HoverVehicleViewAdapter() = default;
    HoverVehicleViewAdapter(const HoverVehicleViewAdapter&) = delete;
    HoverVehicleViewAdapter& operator=(const HoverVehicleViewAdapter&) = delete;
    // Releases the fx bank.
    ~HoverVehicleViewAdapter();

    double configNumber(const char16_t* key, double fallback) override;
    s32 configInteger(const char16_t* key, s32 fallback) override;
    const void* params(u32* length) override;
    const void* sharedBlock(u32* length) override;
    u32 seatByName(const char16_t* name) override;
    u64 seatOccupant(u32 seat) override;
    FastOri occupantGoalOrientation(u32 seat) override;
    // The mass's ball of that name, through the viewable's facade.
    u32 ballByName(const char16_t* name) override;
    void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override;
    FastOri objectOrientation() override;
    Triple upAt(const Triple& point) override;
    const u32* controlWord() override;
    u64 objectDoid() override;
    // The root's carrying role: 1 free, 3 in hand, 2 in gear.
    u32 displayState() override { return links_ != nullptr ? links_->role() : 1; }
    u64 currentUser() override;
    bool locked() override { return links_ != nullptr && links_->objectLocked(); }
    double randomUnit() override;
    void startAnimation(const char16_t* name) override;
    // At once.
    void stopAnimation(const char16_t* name) override;
    bool animationActive(const char16_t* name) override;
    void setAxis(const char16_t* name, double leftRight, double upDown, double frontBack) override;
    void* findSound(const char16_t* name) override;
    void setSoundRange(void* sound, double range) override;
    void setSoundVolume(void* sound, double volume) override;
    double soundVolume(void* sound) override;
    void setSoundPitch(void* sound, double octaves) override;
    double soundPitch(void* sound) override;
    void playSound(void* sound, bool on) override;
    bool soundPlaying(void* sound) override;
    s32 findEffect(const char16_t* name) override;
    void setEffect(s32 effect, bool on) override;
    PixRenderer* debugRenderer() override;
    TwodRenderer* twodRenderer() override;
    bool physicalMassAtStep() override;
    Triple objectPosition() override;
    const void* simState() override;
    double groundDistance(const Triple& at, double maximum) override;
    FastOri localFrameOrientation(const Triple& at) override;

    // The effects bank made through the links on the facade; null without a maker or a facade.
    PixAnimobFxBank* fxBank() const { return fxBank_; }

protected:
    // Once, before the viewable's set-up looks its effects up.
    void makeFxBank();

    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
    PixAnimobFxBank* fxBank_ = nullptr;
};

template <class Simulator>
class HoverVehicleSimulatorT final : public PixAnimobProductSimulator, private HoverVehicleSimAdapter
{
public:
    HoverVehicleSimulatorT() { simulator_.setLink(this); }
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override { simulator_.preinitialize(); }
    void initialize() override { simulator_.initialize(); }
    void step() override { simulator_.step(); }
    void release() override { delete this; }
    const Simulator& simulator() const { return simulator_; }

private:
    Simulator simulator_;
};

template <class Brain>
class HoverVehicleBrainT final : public PixAnimobProductBrain, private HoverVehicleBrainAdapter
{
public:
    HoverVehicleBrainT() : brain_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void preinitialize() override { brain_.preinitialize(); }
    void initialize() override { brain_.initialize(); }
    void step() override { brain_.step(); }
    void release() override { delete this; }
    const Brain& brain() const { return brain_; }

private:
    Brain brain_;
};

template <class Viewable>
class HoverVehicleViewableT final : public PixAnimobProductViewable, private HoverVehicleViewAdapter
{
public:
    HoverVehicleViewableT() : viewable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void setHelper(ViewableHelper* helper) override { helper_ = helper; }
    void initialize() override
    {
        makeFxBank();
        viewable_.initialize();
    }
    // The product's own operation, where it has one, follows each step.
    void step() override
    {
        viewable_.step();
        productOperation();
    }
    void productOperation() override
    {
        if constexpr (requires { viewable_.productOperation(); }) viewable_.productOperation();
    }
    void release() override { delete this; }
    const Viewable& viewable() const { return viewable_; }
    using HoverVehicleViewAdapter::fxBank;

private:
    Viewable viewable_;
};

template <class Interactable>
class HoverVehicleInteractableT final : public PixAnimobProductInteractable, private HoverVehicleRiderAdapter
{
public:
    HoverVehicleInteractableT() : interactable_(this) {}
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void initialize() override { interactable_.initialize(); }
    void step() override { interactable_.step(); }
    void updateInteractions() override
    {
        if constexpr (requires { interactable_.updateInteractions(); }) interactable_.updateInteractions();
    }
    void release() override { delete this; }
    const Interactable& interactable() const { return interactable_; }

private:
    Interactable interactable_;
};
