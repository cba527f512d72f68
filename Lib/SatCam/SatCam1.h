// The satellite camera: an overhead view of the pilot's avatar that takes over the 3-D camera
// where the zones allow it ("SatCamAllowed"), at a height set by the zoom, with zoom sounds.
//
//     PoxSatCam1* cam = NewSatCam1();
//     cam->setEnvironment(env);
//     cam->setCameraAdvisorManager(advisors);
//     cam->setPilotDoid(pilot);
//     cam->setRunMode(RunModeOperating);
//     env->setVariable(SatCamEnvName, cam->satCam());
//
// Main thread only; calls into the avatar and the listeners run in their domains.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZoneApi/PixSatCam.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCameraAdvisable;
class PixCameraAdvisor;
class PixCameraAdvisorManager;
class PixEnvironment;

// The heights and extra camera settings a script gives the camera.
class PixSatCamTweaker
{
public:
    virtual double minHeight() = 0;
    virtual double maxHeight() = 0;
    virtual void configureCamera(PixCameraAdvisor* advisor, PixCameraAdvisable* camera) = 0;

protected:
    ~PixSatCamTweaker() = default;
};

// Heights at zoom 0 and 1 without a tweaker, and the most a tweaker may ask for.
constexpr double SatCamDefaultMinHeight = 100.0;
constexpr double SatCamDefaultMaxHeight = 16000000.0;
constexpr double SatCamHighestHeight = 100000000.0;
// The permission is asked again every this many steps.
constexpr u32 SatCamCheckPeriod = 31;
// A pose whose step is a multiple of this closes a view that is no longer allowed.
constexpr u64 SatCamPoseStepModulus = 16;
constexpr double SatCamSoundVolume = 0.35;

class PoxSatCam1 : public RunModeMixIn
{
public:
    virtual void setCameraAdvisorManager(PixCameraAdvisorManager* manager) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixSatCam* satCam() = 0;
};

PoxSatCam1* NewSatCam1();
