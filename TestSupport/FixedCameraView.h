// A camera that stays where it is put (the origin, looking along the identity orientation, at first).
#pragma once

#include "Camera/PixAnimoCam.h"

class FixedCameraView final : public PixCameraViewSource
{
public:
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
    void cameraView(CameraView& view) override
    {
        view.position = position;
        view.orientation = orientation;
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }
};
