// What an experience's cameras ask of the experience (its geometry, the pilot, the viewer's
// advisor manager), and the procedural cameras that compute their own pose each step.
#pragma once

#include "Camera/PixCameraAdvisor.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;

class PixExperienceSlotGeometry
{
public:
    virtual s64 cameraStep() = 0;
    // Platform seconds.
    virtual double cameraTime() = 0;
    virtual int slotCount() = 0;
    virtual Triple propRootPosition() = 0;
    virtual FastOri propRootOrientation() = 0;
    // The prop shows a composite model (whose nodes move).
    virtual bool hasCompositeModel() = 0;
    // The point at offset from a node of the prop's model (the offset turned by the node's and
    // the root's orientation); false when the model has no such node.
    virtual bool modelJointOffsetPosition(const WChar* node, const Triple& offset, Triple* out) = 0;
    // The point at offset from a joint of the skeleton of the slot's avatar; false when the slot,
    // its avatar, the skeleton or the joint is missing.
    virtual bool avatarJointOffsetPosition(int slot, const WChar* joint, const Triple& offset, Triple* out) = 0;
    virtual bool avatarJointPose(int slot, const WChar* joint, Triple* position, FastOri* orientation) = 0;
    // The seat of a slot in the world.
    virtual bool seatPosition(int slot, Triple* out) = 0;
    // A node of the prop's model in the world.
    virtual bool modelNodePosition(const WChar* node, Triple* out) = 0;
    // The world compass's up at a point.
    virtual Triple upAt(const Triple& where) = 0;
    // The slot of the user's seated avatar, -1 when the user sits nowhere.
    virtual int seatedPilotSlot() = 0;
    // The user's seated avatar, null when none.
    virtual PiWobAvatar* pilotAvatar() = 0;
    // The first obstacle on the segment; false when it is free.
    virtual bool rayCast(const Triple& from, const Triple& to, Triple* hit) = 0;
    // The viewer's camera advisors, null when there is no viewer.
    virtual PixCameraAdvisorManager* cameraAdvisorManager() = 0;
    virtual void setSlotWinkedOut(int slot, bool out) = 0;
    // The pilot's avatar controls hear that a camera sequence runs or ended.
    virtual void cameraSequenceRunning(bool running) = 0;
    // The camera the sequence ends on: its name and how it is reached (1 cut, 2 dolly, 0 neither).
    virtual void cameraChanged(const WChar* name, int type) = 0;

protected:
    ~PixExperienceSlotGeometry() = default;
};

class PixExperienceCamera
{
public:
    virtual void setSlotGeometry(PixExperienceSlotGeometry* geometry) = 0;
    // Named as the first argument of every camera call.
    virtual void setCameraUser(PixCameraAdvisor* user) = 0;
    virtual void setNthArgument(u32 index, double value) = 0;
    virtual void setNthArgument(u32 index, const WChar* text) = 0;
    virtual void step() = 0;
    virtual PixCameraAdvisor* cameraFace() = 0;
    virtual int uiType() = 0;
    // Destroys the camera.
    virtual void release() = 0;

protected:
    ~PixExperienceCamera() = default;
};

// A procedural camera of that kind ("Intimate", "AvatarHead", without regard to case); null
// for any other.
PixExperienceCamera* NewExperienceProceduralCamera(const WChar* kind);
