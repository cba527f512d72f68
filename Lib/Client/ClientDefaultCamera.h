// The full client's own camera advisor, the camera manager's default: it controls the camera while
// no other advisor does (before the pilot's avatar is mapped, and after it ends), and brings the
// camera to rest where it is.
#pragma once

#include "Camera/PixCameraAdvisor.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;

class ClientDefaultCamera final : public PixCameraAdvisor
{
public:
    // The values it gives the camera at its start.
    static constexpr double FocusPullTightness = 0.0;
    static constexpr double PositionPullTightness = 0.0;
    static constexpr double AutomaticTeleportDistance = 2e7;
    static constexpr double TightnessTightness = 0.1;
    // With its enable flag on.
    static constexpr double MinNearDistance = 0.1;

    // The clock whose time the start notes (null: the platform's default clock).
    void setClock(PiTimeClock* clock) { clock_ = clock; }

    // PixCameraAdvisor
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    const WChar* cameraViewName(int) override { return u"ClientApp Default"; }

    // The camera while it controls one, else null.
    PixCameraAdvisable* camera() const { return camera_; }
    // The clock's time at the last start.
    double startTime() const { return startTime_; }

private:
    PiTimeClock* clock_ = nullptr;
    PixCameraAdvisable* camera_ = nullptr;
    double startTime_ = 0.0;
};
