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

// A ball or seat that the object's configuration does not define.
constexpr u32 HoverVehicleNoId = 0xFFFFFFFFu;

class PixHoverVehicleSimLink
{
public:
    // Configuration values of the "appKeys" table; the fallback when the key or table is missing.
    virtual double configNumber(const char16_t* key, double fallback) = 0;
    virtual s32 configInteger(const char16_t* key, s32 fallback) = 0;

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
