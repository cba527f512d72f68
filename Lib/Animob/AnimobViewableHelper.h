// The facade a product's viewable part (and the plug-ins it makes) uses to reach its animob: the
// body state, the configuration, the physical mass's balls, the skeleton, the content provider,
// the root's values, controllers, attachments and random numbers. The viewable component implements it.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "Skel/Skeleton.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixAnimobAttachment;
class PixDoidDiraMap;
class PixEnvironment;
class PixRenSceneContext;
struct RovivContactSlot;

// The root's attachment status as products see it: 1 free (or no relation), 3 attached (no shadow,
// no attachments drawn), 2 hidden with what holds it.
constexpr int AnimobAttachmentFree = 1;
constexpr int AnimobAttachmentHidden = 2;
constexpr int AnimobAttachmentHeld = 3;

class ViewableHelper
{
public:
    virtual u64 contentId() = 0;
    // The body position and orientation from the physical mass.
    virtual void position(Triple* out) = 0;
    virtual void orientation(FastOri* out) = 0;
    // The object's configuration ("object" table of its configuration file); the default when nil.
    virtual ScriptValue configScriptValue(const char* key, const ScriptValue& fallback) = 0;
    virtual double configDouble(const char* key, double fallback) = 0;
    virtual s64 configInteger(const char* key, s64 fallback) = 0;
    virtual int attachmentStatus() = 0;
    virtual s32 getRootStepValue() = 0;
    // The local up vector at a position (the content provider's).
    virtual void upAtPosition(const Triple& position, Triple* up) = 0;
    // Null unless the current product step comes from a drawn frame.
    virtual PixRenSceneContext* currentRenderer() = 0;
    virtual PixEnvironment* environment() = 0;
    virtual s64 currentStep() = 0;
    // AnimobNoBall when the mass has no ball of that name.
    virtual u32 ballByName(const char16_t* name) = 0;
    // Either output may be null; false when the ball has no state at the current step.
    virtual bool ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) = 0;
    virtual double ballRadius(u32 ball) = 0;
    virtual void playTrigger(const StringId& name) = 0;
    // The skeleton's joints: -1 for an unknown name; the rest offset of a joint from its parent.
    virtual int jointCount() = 0;
    virtual int jointIndex(const char16_t* name) = 0;
    virtual bool jointRestOffset(int joint, Triple* out) = 0;

    // What follows answers as an object without that part would: without a root 0, null or the
    // fallback; without a focus controller no focus (1 for the operations that report success
    // as 0); without a locomotion controller 0; without a skeleton no joint.

    // The root's values.
    virtual u64 rootFaceValue(u32 query)
    {
        (void)query;
        return 0;
    }
    virtual const char16_t* brainStateName() { return nullptr; }
    virtual const char16_t* configString(const char16_t* key, const char16_t* fallback)
    {
        (void)key;
        return fallback;
    }
    virtual const void* productConfig(u32* length)
    {
        *length = 0;
        return nullptr;
    }
    virtual u8* rootValueB(u32* length)
    {
        *length = 0;
        return nullptr;
    }
    // The doid the object is attached to at the current step.
    virtual u64 attachedDoid() { return 0; }
    // The simulator part's state record and the product's private state at the current step
    // (read only); null before the physics runs or when none is declared.
    virtual const void* rootStateValue() { return nullptr; }
    virtual const void* privateState() { return nullptr; }

    // The root's entries: a seat by key, its two queries at the current step and its step query;
    // an action by key, its query, its command (a, b) and its reset. Null or 0 without them.
    virtual void* findRootEntry(const char16_t* key)
    {
        (void)key;
        return nullptr;
    }
    virtual u32 rootRelatedQuery(void* entry)
    {
        (void)entry;
        return 0;
    }
    virtual u32 rootRelatedCheck(void* entry)
    {
        (void)entry;
        return 0;
    }
    virtual u32 rootFlag(void* entry)
    {
        (void)entry;
        return 0;
    }
    virtual void* rootLookup2(const char16_t* key)
    {
        (void)key;
        return nullptr;
    }
    virtual u32 rootCall5(void* entry)
    {
        (void)entry;
        return 0;
    }
    virtual void rootCall6(void* entry, u32 a, u32 b)
    {
        (void)entry;
        (void)a;
        (void)b;
    }
    virtual void rootCall7(void* entry) { (void)entry; }
    // True when the root's log entry for the current step has state 0, or state 1 while the
    // root's call context is of kind 2; the entry itself.
    virtual bool rootStepFlag() { return false; }
    virtual void* rootStepEntry() { return nullptr; }
    // Whether the physical mass's tracked ball is active at the current step.
    virtual bool rootStepQueryA() { return false; }

    // The content provider's compass at a position: its frame, right, backward and orientation
    // (the up vector is upAtPosition); the outputs are left alone without a compass.
    virtual void contentCall1(const Triple& position, Triple* right, Triple* up, Triple* backward)
    {
        (void)position;
        (void)right;
        (void)up;
        (void)backward;
    }
    virtual void contentCall2(const Triple& position, Triple* right)
    {
        (void)position;
        (void)right;
    }
    virtual void contentCall4(const Triple& position, Triple* backward)
    {
        (void)position;
        (void)backward;
    }
    virtual void contentCall5(const Triple& position, FastOri* orientation)
    {
        (void)position;
        (void)orientation;
    }
    // 0 with the distance from the body to the object with that doid (its position and
    // orientation written too); 1 when it cannot be found, while the object is hidden with what
    // holds it (attachment status 2), or when its squared distance exceeds 128.
    virtual int distanceTo(u64 doid, Triple* position, FastOri* orientation, double* distance)
    {
        (void)doid;
        (void)position;
        (void)orientation;
        (void)distance;
        return 1;
    }
    // The world's objects by doid and interface.
    virtual PixDoidDiraMap* objectDirectory() { return nullptr; }

    // The root's animation parameters (component 0, or components 0 to 2) and trigger states.
    virtual void setAnimationParameter(const StringId& name, double value)
    {
        (void)name;
        (void)value;
    }
    virtual void setAnimationVector(const StringId& name, double x, double y, double z)
    {
        (void)name;
        (void)x;
        (void)y;
        (void)z;
    }
    virtual void setTriggerState(const StringId& name, u32 state)
    {
        (void)name;
        (void)state;
    }
    virtual bool isTriggerActive(const StringId& name)
    {
        (void)name;
        return false;
    }
    // Ends a trigger played by name: flag 0 stops it at once, any other value lets it finish.
    virtual void stopTrigger(const StringId& name, int flag)
    {
        (void)name;
        (void)flag;
    }

    // The focus controller.
    virtual u64 focusTarget(double* age)
    {
        (void)age;
        return 0;
    }
    virtual bool hasFocus() { return false; }
    virtual int focusPosition(Triple* out)
    {
        (void)out;
        return 1;
    }
    virtual int focusHeading(double* out)
    {
        (void)out;
        return 1;
    }
    virtual double focusSpeed() { return 0.0; }
    virtual int focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation)
    {
        (void)joint;
        (void)position;
        (void)orientation;
        return 1;
    }

    // The locomotion controller's values (the turn channel reads its turn value).
    virtual bool supportContact() { return false; }
    virtual bool wallContact() { return false; }
    virtual double turnValue() { return 0.0; }
    virtual double forwardValue() { return 0.0; }
    virtual double sidewaysValue() { return 0.0; }
    virtual double jumpValue() { return 0.0; }
    virtual double crouchValue() { return 0.0; }
    virtual double turnChannelValue() { return 0.0; }
    virtual double speed() { return 0.0; }
    virtual double sidewaysSpeed() { return 0.0; }
    virtual double jumpForce() { return 0.0; }
    virtual double legLength() { return 0.0; }
    virtual u32 mode() { return 0; }
    // The supporting contact of the current step (null when none; copy it to keep it) and the
    // jump channel's elapsed count.
    virtual const RovivContactSlot* supportContactSlot() { return nullptr; }
    virtual u32 jumpElapsed() { return 0; }

    // The skeleton's joint records (their name first); null past the last joint.
    virtual const SkeletonJointTemplate* jointRecord(int joint)
    {
        (void)joint;
        return nullptr;
    }
    virtual const char16_t* jointName(int joint)
    {
        const SkeletonJointTemplate* record = jointRecord(joint);
        return record != nullptr ? record->name : nullptr;
    }

    // The root's attachment with that id, the last one when several have it; null when none.
    virtual PixAnimobAttachment* findAttachment(const char16_t* id)
    {
        (void)id;
        return nullptr;
    }
    // A handle's volume, pitch shift (octaves) and the value its last placing gave.
    virtual void setHandleVolume(PixAnimobAttachment* handle, double volume)
    {
        (void)handle;
        (void)volume;
    }
    virtual double handleCall2(PixAnimobAttachment* handle)
    {
        (void)handle;
        return 0.0;
    }
    virtual void setHandlePitch(PixAnimobAttachment* handle, double octaves)
    {
        (void)handle;
        (void)octaves;
    }
    virtual double handleCall4(PixAnimobAttachment* handle)
    {
        (void)handle;
        return 0.0;
    }
    virtual double handleValue(PixAnimobAttachment* handle)
    {
        (void)handle;
        return 0.0;
    }
    // The root's attachments as handles. Placing stores the value in the handle and has the root
    // hand it its ball's position and velocity; activating places a stopped handle (with its
    // stored value) and starts it; deactivating stops a running one.
    virtual void placeAttachment(PixAnimobAttachment* handle, double value)
    {
        (void)handle;
        (void)value;
    }
    virtual void setAttachmentActive(PixAnimobAttachment* handle, bool on)
    {
        (void)handle;
        (void)on;
    }
    virtual bool isAttachmentActive(PixAnimobAttachment* handle)
    {
        (void)handle;
        return false;
    }
    virtual void stopAllAttachments() {}

    // The root's deterministic random numbers of the current call context; each call advances its
    // counter. The unit ones lie in [0, 1).
    virtual u32 randomInteger() { return 0; }
    virtual double randomUnit() { return 0.0; }
    virtual u32 randomIntegerFrom(u32 a, u32 b, u32 c)
    {
        (void)a;
        (void)b;
        (void)c;
        return 0;
    }
    virtual double randomUnitFrom(u32 a, u32 b, u32 c)
    {
        (void)a;
        (void)b;
        (void)c;
        return 0.0;
    }

protected:
    ~ViewableHelper() = default;
};
