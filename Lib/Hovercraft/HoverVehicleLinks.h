// What the hover vehicles' simulators and brains ask of their object: the configuration, the
// replicated records, the balls, the seats, the world's local frame and ground, and the pose.
// Each part reaches its object only through one of these faces.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivContact.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixMarshaller;
class PixRenderer;
class TwodRenderer;

// A ball or seat that the object's configuration does not define.
constexpr u32 HoverVehicleNoId = 0xFFFFFFFFu;

// Configuration values of the "appKeys" table; the fallback when the key or table is missing.
class PixHoverVehicleConfig
{
public:
    virtual double configNumber(const char16_t* key, double fallback) = 0;
    virtual s32 configInteger(const char16_t* key, s32 fallback) = 0;

protected:
    ~PixHoverVehicleConfig() = default;
};

class PixHoverVehicleSimLink : public PixHoverVehicleConfig
{
public:

    // The root's grab mode and the framework's three physics settings.
    virtual void setGrabMode(u32 mode) = 0;
    virtual void setSimulated(u32 flag) = 0;
    virtual void setPhysicsType(u32 type) = 0;
    virtual void setContactType(u32 type) = 0;

    // The simulator state record and the pilot input record (the marshallers are handed over).
    virtual void defineSimState(PixMarshaller* marshaller, const void* initial) = 0;
    virtual void registerPilotInput(PixMarshaller* marshaller, const void* initial) = 0;
    // The state that the step starts from, and the one it writes; null when there is none.
    virtual const void* currentSimState() = 0;
    virtual void* nextSimState() = 0;
    // The decoded pilot input record of the coming step; null when absent.
    virtual const u32* controlWord() = 0;

    // The blocks the framework keeps for the object's other parts.
    virtual void storeParams(const void* bytes, u32 length) = 0;
    virtual void storeShared(const void* bytes, u32 length) = 0;
    // The framework's copy of the shared block; null when none was stored.
    virtual void* sharedBlock(u32* length) = 0;

    // Ids by name; HoverVehicleNoId when the configuration lacks the name.
    virtual u32 ballByName(const char16_t* name) = 0;
    virtual u32 seatByName(const char16_t* name) = 0;

    virtual bool simulatesHere() = 0;
    virtual u64 objectDoid() = 0;
    virtual s64 currentStep() = 0;

    // Either output may be null.
    virtual void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) = 0;
    // The ball's writable contact state of this step; null when there is none.
    virtual RovivBallContactState* ballContactState(u32 ball) = 0;

    // A seat's occupant (0 when empty), the occupant's orientation and the orientation that the
    // occupant steers toward.
    virtual u64 seatOccupant(u32 seat) = 0;
    virtual FastOri occupantOrientation(u32 seat) = 0;
    virtual FastOri occupantGoalOrientation(u32 seat) = 0;

    // The world's local frame at a point, and the signed ground distance below it (the maximum
    // when nothing is hit, negative when the point lies under a surface).
    virtual void localFrame(const Triple& at, Triple* right, Triple* up, Triple* back) = 0;
    virtual FastOri localFrameOrientation(const Triple& at) = 0;
    virtual double groundDistance(const Triple& at, double maximum) = 0;

    virtual void setBodyPose(const Triple& position, const FastOri& orientation) = 0;

protected:
    ~PixHoverVehicleSimLink() = default;
};

class PixHoverVehicleBrainLink
{
public:
    virtual PixEnvironment* environment() = 0;
    virtual u64 objectDoid() = 0;
    virtual u32 seatByName(const char16_t* name) = 0;
    // 0 when the seat is empty or unknown.
    virtual u64 seatOccupant(u32 seat) = 0;
    // The framework's copy of the simulator's shared block; null when there is none.
    virtual const void* sharedBlock(u32* length) = 0;

protected:
    ~PixHoverVehicleBrainLink() = default;
};

// The local driver's goal-orientation record of a seat: the current goal, the pointer steps not yet
// used, and what the interactable writes back.
struct HoverVehicleGoalRecord
{
    FastOri current{0, 0, 0, 1};
    s32 headingSteps = 0;
    s32 pitchSteps = 0;
    FastOri goal{0, 0, 0, 1};
    double headingRate = 0.0;
    double pitchRate = 0.0;
    bool goalChanged = false;
    bool ratesChanged = false;
};

// What a camera the object holds is told each step.
struct HoverVehicleCamera
{
    Triple target{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    Triple up{0, 1, 0};
    double upDistance = 0.0;
    double backDistance = 0.0;
    double focusPullTightness = 0.0;
    double pitchFocusTightness = 0.0;
    double positionPullTightness = 0.0;
};

// What the hover vehicles' interactables reach of their object and the local user.
class PixHoverVehicleRiderLink
{
public:
    // Whether the vehicle control with this number is active for the local user.
    virtual bool controlActive(u32 control) = 0;
    // The object's control word; null when it has none.
    virtual u32* controlWord() = 0;
    // The platform's hidden-cursor state (pointer motion arrives as relative motion).
    virtual bool cursorHidden() = 0;
    // The framework's copies of the parameter and shared blocks; null when absent.
    virtual const void* params(u32* length) = 0;
    virtual const void* sharedBlock(u32* length) = 0;
    // Whether the object has its physical mass at this step (the camera work waits for it).
    virtual bool physicalMassAtStep() = 0;
    virtual u32 seatByName(const char16_t* name) = 0;
    virtual u64 seatOccupant(u32 seat) = 0;
    virtual FastOri occupantGoalOrientation(u32 seat) = 0;
    virtual Triple occupantPosition(u32 seat) = 0;
    virtual FastOri occupantOrientation(u32 seat) = 0;
    // The name of the seat that holds the object's camera while it has a rider; null otherwise.
    virtual const char16_t* cameraSeatName() = 0;
    // The seat's goal-orientation record, only while the local user occupies it; null otherwise.
    virtual HoverVehicleGoalRecord* goalRecord(u32 seat) = 0;
    virtual Triple objectPosition() = 0;
    virtual FastOri objectOrientation() = 0;
    virtual Triple upAt(const Triple& point) = 0;
    // Ignored when the object holds no camera.
    virtual void setCamera(const HoverVehicleCamera& camera) = 0;
    // State 255 keeps the interaction's state; a number the list lacks is left alone.
    virtual void retitleInteraction(u32 number, u8 state, const char16_t* title) = 0;

protected:
    ~PixHoverVehicleRiderLink() = default;
};

// What the hover vehicles' viewables reach of their object: seats, balls, the world's up and
// ground, the records, the object's display state, holder and lock, a deterministic random number,
// the animations and blend axes, the sounds (opaque handles, null when the configuration lacks the
// sound) and the effects (-1 when absent).
class PixHoverVehicleViewLink : public PixHoverVehicleConfig
{
public:
    // The framework's copies of the parameter and shared blocks; null when absent.
    virtual const void* params(u32* length) = 0;
    virtual const void* sharedBlock(u32* length) = 0;
    virtual u32 seatByName(const char16_t* name) = 0;
    virtual u64 seatOccupant(u32 seat) = 0;
    virtual FastOri occupantGoalOrientation(u32 seat) = 0;
    virtual u32 ballByName(const char16_t* name) = 0;
    virtual void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) = 0;
    virtual FastOri objectOrientation() = 0;
    virtual Triple upAt(const Triple& point) = 0;
    virtual const u32* controlWord() = 0;
    virtual u64 objectDoid() = 0;
    // 2: the object is not shown.
    virtual u32 displayState() = 0;
    // The doid of the user holding the object; 0 when nobody does.
    virtual u64 currentUser() = 0;
    virtual bool locked() = 0;
    // In [0, 1), the same on every copy of the object.
    virtual double randomUnit() = 0;

    virtual void startAnimation(const char16_t* name) = 0;
    virtual void stopAnimation(const char16_t* name) = 0;
    virtual bool animationActive(const char16_t* name) = 0;
    virtual void setAxis(const char16_t* name, double leftRight, double upDown, double frontBack) = 0;

    virtual void* findSound(const char16_t* name) = 0;
    virtual void setSoundRange(void* sound, double range) = 0;
    virtual void setSoundVolume(void* sound, double volume) = 0;
    virtual double soundVolume(void* sound) = 0;
    // The pitch as a bend in octaves (0: unbent).
    virtual void setSoundPitch(void* sound, double octaves) = 0;
    virtual double soundPitch(void* sound) = 0;
    virtual void playSound(void* sound, bool on) = 0;
    virtual bool soundPlaying(void* sound) = 0;

    virtual s32 findEffect(const char16_t* name) = 0;
    virtual void setEffect(s32 effect, bool on) = 0;

    // The debug drawing: the framework's debug renderer and the 2-D renderer (null when there is
    // none), whether the object has its physical mass at this step, its position, and the
    // framework's simulator state (null when there is none).
    virtual PixRenderer* debugRenderer() = 0;
    virtual TwodRenderer* twodRenderer() = 0;
    virtual bool physicalMassAtStep() = 0;
    virtual Triple objectPosition() = 0;
    virtual const void* simState() = 0;
    // The signed ground distance below a point along the local up (the maximum when nothing is
    // hit) and the local frame's orientation there.
    virtual double groundDistance(const Triple& at, double maximum) = 0;
    virtual FastOri localFrameOrientation(const Triple& at) = 0;

protected:
    ~PixHoverVehicleViewLink() = default;
};
