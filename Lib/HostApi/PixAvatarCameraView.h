// The camera-view component of the pilot's avatar, asked for with
// getInterface(AvatarCameraViewInterfaceName, 1): which camera follows the avatar, and how it is
// pitched against it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

inline constexpr const WChar* AvatarCameraViewInterfaceName = u"PixAvatarCameraView";

enum AvatarCameraMode : int
{
    AvatarCameraModeStandard = 1,
    AvatarCameraModeFirstPerson = 2,
    AvatarCameraModeFace = 4,
    AvatarCameraModeBody = 5,
};

class PixAvatarCameraView
{
public:
    virtual bool viewValid() = 0;
    virtual int cameraMode() = 0;
    virtual void setCameraMode(int mode) = 0;
    // The pitch in degrees of the camera relative to the avatar; false when it cannot be read.
    virtual bool relativeCameraPitch(double* degrees)
    {
        (void)degrees;
        return false;
    }

protected:
    ~PixAvatarCameraView() = default;
};
