// What the hover ball's parts reach beyond the simulator helper: the object's message of the step
// (the simulator and the brain read the same record), the brain's link and the interactable's
// link to the object, its carrier and the local user.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

struct HoverballTuning;

// The object's messages of the current step: at most one, its body the payload laid out in
// memory by the format registered for its code.
class PixHoverballMessages
{
public:
    virtual u32 messageCount() = 0;
    virtual const AnimobObjectMessage* message(u32 index) = 0;

protected:
    ~PixHoverballMessages() = default;
};

class PixHoverballBrainLink : public PixHoverballMessages
{
public:
    virtual u64 objectDoid() = 0;
    // 1 not carried, 3 carried, 2 the grab component's two other states, 0 otherwise.
    virtual u32 role() = 0;
    virtual u64 possessorDoid() = 0;
    // A doid with grab: that avatar takes the object; the null doid releases it.
    virtual void setPossessor(u64 doid, bool grab) = 0;
    virtual void sendMessage(u32 code, const void* payload) = 0;
    virtual bool isAuthorizedSender(const AnimobObjectMessage& message) = 0;
    // The focus target (0 when none) and the steps since it was set.
    virtual u64 focusTarget(u32* count) = 0;
    virtual bool focusTargetLocated() = 0;
    virtual int focusTargetPosition(Triple* out) = 0;
    virtual Triple position() = 0;
    virtual void setNearbyRadius(double radius) = 0;
    // At most three humanoids near the object; their count.
    virtual u32 nearbyHumanoids(u64* out) = 0;
    // 0 with the point of that object's shape nearest the ball.
    virtual int closestPointOf(u64 doid, Triple* point, double* distance) = 0;

protected:
    ~PixHoverballBrainLink() = default;
};

class PixHoverballInteractableLink
{
public:
    virtual u64 objectDoid() = 0;
    virtual const HoverballTuning* tuning() = 0;
    virtual u32 role() = 0;
    virtual bool isInputDown(u32 mask) = 0;
    virtual u64 userDoid() = 0;
    // The goal orientation of that avatar (false when it offers none).
    virtual bool goalOrientation(u64 avatar, FastOri* out) = 0;
    virtual void ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) = 0;
    virtual FastOri localFrameAt(const Triple& position) = 0;
    virtual void sendMessage(u32 code, const void* payload) = 0;

protected:
    ~PixHoverballInteractableLink() = default;
};
