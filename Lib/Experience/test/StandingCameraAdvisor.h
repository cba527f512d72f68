// The viewer's default camera in the camera tests: it only counts how often it holds the camera.
#pragma once

#include "Camera/PixCameraAdvisor.h"

class StandingAdvisor final : public PixCameraAdvisor
{
public:
    void startControllingCamera(PixCameraAdvisable*, int) override { ++starts; }
    void stopControllingCamera(PixCameraAdvisable*, int) override { ++stops; }
    const WChar* cameraViewName(int) override { return u"standing"; }
    int starts = 0;
    int stops = 0;
};
