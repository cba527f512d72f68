// The camera's visibility ensurer: keeps the nearby collidable objects (refreshed about once a
// second), casts the camera's line of sight against them, probes to both sides, pulls the camera
// in front of the nearest hit, optionally tightens the focus towards a given point, and keeps
// the camera above the ground.
#pragma once

#include "Camera/PixCameraVisibilityEnsurer.h"

class PiTimeClock;
class PixRovivCompass;
class PixWobPresenceDirectory;
class WobClock;

// Modes of the ensurer.
constexpr int CameraEnsurerModeTightenToFocus = 0;
constexpr int CameraEnsurerModeTightenToFocusNoAnticipation = 1;
constexpr int CameraEnsurerModeAvoidTerrain = 2;
constexpr int CameraEnsurerModeKeepAboveGround = 4;

// Colliders held at most.
constexpr int CameraEnsurerMaxColliders = 50;

class PixCameraCollVisibilityEnsurer
{
public:
    virtual PixCameraVisibilityEnsurer* visibilityEnsurer() = 0;
    // Kept and returned, not consulted.
    virtual void setEnabled(int enabled) = 0;
    virtual int enabled() = 0;
    // Compass, directory and clock must all be set before the ensurer acts.
    virtual void setCompass(PixRovivCompass* compass) = 0;
    virtual void setPresenceDirectory(PixWobPresenceDirectory* directory) = 0;
    virtual void setWobClock(WobClock* clock) = 0;
    virtual void setRunMode(int mode) = 0;
    virtual void deleteMe() = 0;
    virtual int runMode() = 0;
    // For tests and benchmarks: the colliders held now.
    virtual int colliderCount() = 0;

protected:
    ~PixCameraCollVisibilityEnsurer() = default;
};

// Made in run mode Reboot. The clock times the refreshes (null: the platform default clock).
PixCameraCollVisibilityEnsurer* NewCameraCollVisibilityEnsurer(PiTimeClock* clock = nullptr);
