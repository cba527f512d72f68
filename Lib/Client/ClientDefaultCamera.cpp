#include "Client/ClientDefaultCamera.h"

#include "LogApi/Log.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/PiTimeClock.h"

namespace {

LogFacilityHandle sLog(u"Client");

}  // namespace

void ClientDefaultCamera::startControllingCamera(PixCameraAdvisable* camera, int)
{
    camera_ = camera;
    PiTimeClock* clock = clock_ != nullptr ? clock_ : PlatformDefaultTimeClock();
    startTime_ = clock->time();
    if (camera_ == nullptr)
        return;
    // The camera comes to rest where it is: its pulls towards any ideal place and focus ease to
    // nothing (at a tenth a step), and it is never cut to them either, the teleport distance being
    // beyond the planet's diameter; the near distance is the camera's own default, enabled.
    camera_->setFocusPullTightness(this, FocusPullTightness);
    camera_->setPositionPullTightness(this, PositionPullTightness);
    camera_->setAutomaticTeleportDistance(this, AutomaticTeleportDistance);
    camera_->setTightnessTightness(this, TightnessTightness);
    camera_->setMinNearDistance(this, MinNearDistance, true);
}

void ClientDefaultCamera::stopControllingCamera(PixCameraAdvisable*, int)
{
    ZLOG(sLog, 4, u"ClientApp::stopControllingCamera\n");
    camera_ = nullptr;
}
