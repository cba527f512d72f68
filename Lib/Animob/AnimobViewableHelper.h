// The facade a product's viewable part (and the plug-ins it makes) uses to reach its animob: the
// body state, the configuration, the physical mass's balls, the skeleton, the content provider
// and the root's attachments. The viewable component implements it.
#pragma once

#include "Animob/AnimobSimulatorRoot.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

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

protected:
    ~ViewableHelper() = default;
};
