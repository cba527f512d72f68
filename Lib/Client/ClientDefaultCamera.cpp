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
    // The camera stays where it is: it is pulled towards no ideal place or focus, and never cut
    // to them either, the teleport distance being beyond the planet's diameter. Its ideal, should
    // the user tighten it from the camera panel, is just above and behind its subject; the panel's
    // buttons work while this advisor drives.
    camera_->setFocusPullTightness(this, FocusPullTightness);
    camera_->setPositionPullTightness(this, PositionPullTightness);
    camera_->setAutomaticTeleportDistance(this, AutomaticTeleportDistance);
    camera_->setUpBackDistance(this, UpDistance, BackDistance);
    camera_->setUserControlsEnabled(this, true);
}

void ClientDefaultCamera::stopControllingCamera(PixCameraAdvisable*, int)
{
    ZLOG(sLog, 4, u"ClientApp::stopControllingCamera\n");
    camera_ = nullptr;
}
