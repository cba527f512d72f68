// The camera views of the pilot's avatar, asked of the avatar with
// getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAvatarViewControls)), 0).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The plain name, for look-ups that take the type's name without its "class " prefix.
inline constexpr const WChar* AvatarViewControlsInterfaceName = u"PixAvatarViewControls";

// View numbers; 15 and 16 are the free-look forms of 1 and 5.
enum AvatarView : u32
{
    AvatarViewStandard = 1,
    AvatarViewFirstPerson = 2,
    AvatarViewFacing = 3,
    AvatarViewFaceMirror = 4,
    AvatarViewBodyMirror = 5,
    AvatarViewStandardFreeLook = 15,
    AvatarViewBodyMirrorFreeLook = 16,
};

// Shows the avatar's view in the user interface.
class PixAvatarViewObject
{
public:
    virtual void applyAvatarView(u32 view) = 0;

protected:
    ~PixAvatarViewObject() = default;
};

class PixAvatarViewControls
{
public:
    // A view other than the current one is stored and applied; zoom and free look return to 0.
    virtual void setAvatarView(u32 view) = 0;
    virtual u32 avatarView() = 0;
    // The object told of each applied view; null for none.
    virtual void setAvatarViewObject(PixAvatarViewObject* object) = 0;
    // Whether a camera follows the avatar.
    virtual bool cameraFollows() = 0;
    // The pitch in degrees of the camera relative to the avatar; false when it cannot be read.
    virtual bool relativeCameraPitch(double* degrees)
    {
        (void)degrees;
        return false;
    }

protected:
    ~PixAvatarViewControls() = default;
};
