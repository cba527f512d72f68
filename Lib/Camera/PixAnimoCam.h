// The camera motion model's faces: the camera itself and the view it hands the renderer.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

class PixCameraVisibilityEnsurer;
class PixSubthob;

// Camera modes.
constexpr int CameraModeFollow = 1;
constexpr int CameraModeRigid = 2;
constexpr int CameraModeAdvisorIdeal = 3;
constexpr int CameraModeFixed = 4;
constexpr int CameraModeFollowSmoothed = 5;

// Projection types.
constexpr int CameraProjectionPerspective = 0;
constexpr int CameraProjectionOrthographic = 1;

// The camera motion model runs at this many steps per second.
constexpr double CameraStepsPerSecond = 30.0;

struct CameraView
{
    Triple position;
    FastOri orientation;
    double nearClipDistance;
    int projectionType;
    // Degrees, the current smoothed value.
    double fieldOfView;
    double orthographicWidth;
};

class PixCameraViewSource
{
public:
    virtual void cameraView(CameraView& view) = 0;
    // The same as cameraView.
    virtual void cameraViewAgain(CameraView& view) = 0;

protected:
    ~PixCameraViewSource() = default;
};

// Getters return what the matching setter stores unless said otherwise. Tightness setters set the
// target the current tightness approaches; their getters return the current value.
class PixAnimoCam
{
public:
    virtual void deleteMe() = 0;
    // A change of mode also sets the near clip to 0.1.
    virtual void setCameraMode(int mode) = 0;
    virtual int cameraMode() = 0;
    virtual void setVisibilityEnsurer(PixCameraVisibilityEnsurer* ensurer) = 0;
    virtual PixCameraVisibilityEnsurer* visibilityEnsurer() = 0;
    virtual void setAutomaticTeleportDistance(double distance) = 0;
    virtual double automaticTeleportDistance() = 0;
    virtual void setMinNearDistance(double distance, bool enabled) = 0;
    virtual double minNearDistance() = 0;
    virtual bool minNearDistanceEnabled() = 0;
    // Mode 5 smooths the pitch.
    virtual void setSubjectOri(const FastOri& ori) = 0;
    virtual FastOri subjectOri() = 0;
    // Mode 5 smooths the vertical.
    virtual void setSubjectPos(const Triple& pos) = 0;
    virtual Triple subjectPos() = 0;
    // Refused unless both the offset's length and the back distance are usable divisors.
    virtual void setUpBackDistance(double up, double back) = 0;
    virtual void upBackDistance(double& up, double& back) = 0;
    // (side, up, back)
    virtual void setOffset(const Triple& offset) = 0;
    virtual void offset(Triple& offset) = 0;
    virtual void setFocusPullTightness(double t) = 0;
    virtual double focusPullTightness() = 0;
    virtual void setPitchFocusTightness(double t) = 0;
    virtual double pitchFocusTightness() = 0;
    virtual void setUserControlledPitchFocusTightness(bool on) = 0;
    virtual void setPositionPullTightness(double t) = 0;
    virtual double positionPullTightness() = 0;
    virtual void setFovTightness(double t) = 0;
    virtual double fovTightness() = 0;
    virtual void setTightnessTightness(double t) = 0;
    virtual double tightnessTightness() = 0;
    // Units per second.
    virtual void setMaximumVelocity(double perSecond) = 0;
    virtual double maximumVelocity() = 0;
    // Degrees; in mode 4 the current field of view follows at once.
    virtual void setDesiredFov(double degrees) = 0;
    virtual double desiredFov() = 0;
    // Overwritten at every step.
    virtual void setNearClipDistance(double distance) = 0;
    virtual double nearClipDistance() = 0;
    virtual void setOrthographicWidth(double width) = 0;
    virtual double orthographicWidth() = 0;
    virtual void setProjectionType(int type) = 0;
    virtual int projectionType() = 0;
    // Ignored in mode 5.
    virtual void setUp(const Triple& up) = 0;
    virtual Triple up() = 0;
    virtual void setPos(const Triple& pos) = 0;
    virtual Triple pos() = 0;
    virtual void setFocusPos(const Triple& pos) = 0;
    virtual Triple focusPos() = 0;
    // Holds until the camera's position or focus moves.
    virtual void setOri(const FastOri& ori) = 0;
    // The view orientation, turned by a running jolt and the orientation offset.
    virtual FastOri ori() = 0;
    virtual void setIdealPos(const Triple& pos) = 0;
    virtual void setIdealFocusPos(const Triple& pos) = 0;
    virtual FastOri idealOri() = 0;
    virtual Triple idealPos() = 0;
    // Jumps to the ideal position.
    virtual void cutToIdealPosOri() = 0;
    // Turns the focus about the camera, keeping its distance.
    virtual void setViewOri(const FastOri& ori) = 0;
    virtual PixSubthob* subthob() = 0;
    virtual PixCameraViewSource* viewSource() = 0;
    virtual void jolt(double strength) = 0;
    // Degrees, cycles per second, seconds.
    virtual void joltAdvanced(double amplitude, double frequency, double duration) = 0;
    virtual void setOriOffset(const FastOri& offset) = 0;
    virtual void clearOriOffset() = 0;
    virtual FastOri oriWithoutOffset() = 0;
    virtual void setSubjectNonclipRadius(double radius) = 0;
    virtual double subjectNonclipRadius() = 0;
    // Current tightnesses become 0; their targets stay.
    virtual void zeroOutCameraTightnesses() = 0;
    virtual void setSubjectPitchThreshold(double v) = 0;
    virtual void setSubjectPitchSpeedMax(double v) = 0;
    virtual void setSubjectPitchSlope(double v) = 0;
    virtual void setSubjectPitchSensitivity(double v) = 0;
    virtual void setSubjectPosUpThreshold(double v) = 0;
    virtual void setSubjectPosUpSpeedMax(double v) = 0;
    virtual void setSubjectPosUpSlope(double v) = 0;
    virtual void setSubjectPosUpSensitivity(double v) = 0;

protected:
    ~PixAnimoCam() = default;
};
