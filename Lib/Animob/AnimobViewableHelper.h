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
class PixEnvironment;
class PixRenSceneContext;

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
