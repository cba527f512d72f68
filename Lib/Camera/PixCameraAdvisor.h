// Camera advisors: whoever wants to drive the camera registers an advisor; the one in control is
// handed the camera as a PixCameraAdvisable.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixCameraAdvisable;
class PixCameraVisibilityAdvisor;
class PiUiEventSink;

class PixCameraAdvisor
{
public:
    // The advisor now controls the camera and shows that view.
    virtual void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) = 0;
    virtual void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) = 0;
    // Used in log texts.
    virtual const WChar* cameraViewName(int viewIndex) = 0;

protected:
    ~PixCameraAdvisor() = default;
};

// A smaller priority outranks a larger one; the default advisor has priority 6.
class PixCameraAdvisorManager
{
public:
    virtual void addCameraAdvisor(PixCameraAdvisor* advisor, int priority, int viewCount) = 0;
    // True when an advisor is active and another is registered.
    virtual bool hasOtherCameraAdvisors() = 0;
    // Unregistered advisors are ignored.
    virtual void removeCameraAdvisor(PixCameraAdvisor* advisor) = 0;
    // Restarts no advisor.
    virtual void setCameraViewIndex(int index) = 0;
    // The advisor takes the camera whatever the priorities, until released.
    virtual void overrideCameraAdvisor(PixCameraAdvisor* advisor) = 0;
    virtual void releaseOverrideCameraAdvisor() = 0;
    virtual void addCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) = 0;
    virtual void removeCameraVisibilityAdvisor(PixCameraVisibilityAdvisor* advisor) = 0;
    virtual PixCameraAdvisable* cameraAdvisable() = 0;

protected:
    ~PixCameraAdvisorManager() = default;
};

// The camera as the controlling advisor sees it. The first argument of each setter is the calling
// advisor (not checked). While the user's lock is on, most settings are only recorded.
class PixCameraAdvisable
{
public:
    virtual PixCameraAdvisorManager* advisorManager() = 0;
    virtual void setUserControlsEnabled(PixCameraAdvisor* advisor, bool enabled) = 0;
    virtual void setUserControlsDisplayed(PixCameraAdvisor* advisor, bool displayed) = 0;
    virtual void setFocusPullTightness(PixCameraAdvisor* advisor, double t) = 0;
    virtual void setPitchFocusTightness(PixCameraAdvisor* advisor, double t) = 0;
    virtual void setUserControlledPitchFocusTightness(PixCameraAdvisor* advisor, bool on) = 0;
    virtual void setPositionPullTightness(PixCameraAdvisor* advisor, double t) = 0;
    virtual void setFovTightness(PixCameraAdvisor* advisor, double t) = 0;
    virtual void setTightnessTightness(PixCameraAdvisor* advisor, double t) = 0;
    virtual void setDesiredFov(PixCameraAdvisor* advisor, double degrees) = 0;
    virtual void setDesiredOrthographicWidth(PixCameraAdvisor* advisor, double width) = 0;
    virtual void setDesiredProjectionType(PixCameraAdvisor* advisor, int type) = 0;
    virtual void setVisibilityEnsurerEnabled(PixCameraAdvisor* advisor, bool enabled) = 0;
    virtual void setMinNearDistance(PixCameraAdvisor* advisor, double distance, bool enabled) = 0;
    virtual void setVisibilityEnsurerMode(PixCameraAdvisor* advisor, int mode) = 0;
    virtual void setVisibilityTightenToPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setCameraMode(PixCameraAdvisor* advisor, int mode) = 0;
    virtual void setUpBackDistance(PixCameraAdvisor* advisor, double up, double back) = 0;
    virtual void setSubjectPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setSubjectOri(PixCameraAdvisor* advisor, const FastOri& ori) = 0;
    virtual void setUp(PixCameraAdvisor* advisor, const Triple& up) = 0;
    virtual void setIdealPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setIdealFocusPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setMaximumVelocity(PixCameraAdvisor* advisor, double perSecond) = 0;
    virtual void setPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setOri(PixCameraAdvisor* advisor, const FastOri& ori) = 0;
    virtual void setFocusPos(PixCameraAdvisor* advisor, const Triple& pos) = 0;
    virtual void setSubjectNonclipRadius(PixCameraAdvisor* advisor, double radius) = 0;
    virtual double subjectNonclipRadius(PixCameraAdvisor* advisor) = 0;
    virtual void jolt(PixCameraAdvisor* advisor, double strength) = 0;
    virtual void joltAdvanced(PixCameraAdvisor* advisor, double amplitude, double frequency, double duration) = 0;
    virtual Triple pos() = 0;
    virtual FastOri ori() = 0;
    virtual Triple focusPos() = 0;
    // The desired field of view.
    virtual double fov() = 0;
    virtual double orthographicWidth() = 0;
    virtual int projectionType() = 0;
    virtual void cutToIdealPosOri(PixCameraAdvisor* advisor) = 0;
    virtual void setAutomaticTeleportDistance(PixCameraAdvisor* advisor, double distance) = 0;
    virtual void zeroOutCameraTightnesses(PixCameraAdvisor* advisor) = 0;
    virtual void setSubjectPitchThreshold(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPitchSpeedMax(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPitchSlope(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPitchSensitivity(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPosUpThreshold(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPosUpSpeedMax(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPosUpSlope(PixCameraAdvisor* advisor, double v) = 0;
    virtual void setSubjectPosUpSensitivity(PixCameraAdvisor* advisor, double v) = 0;

protected:
    ~PixCameraAdvisable() = default;
};

// Looking around with the mouse: while dragging, mouse motion turns the view; released, the view
// swings back.
class PixCameraLookAroundTool
{
public:
    virtual void beginLookAround() = 0;
    virtual void endLookAround() = 0;
    // Takes the mouse-motion events (type 9: value0 horizontal, value1 vertical).
    virtual PiUiEventSink* lookAroundEventSink() = 0;

protected:
    ~PixCameraLookAroundTool() = default;
};
