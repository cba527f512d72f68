// The camera manager: keeps the registered camera advisors, decides which one controls the
// camera, turns what it sets into calls on the motion model it owns, asks the visibility
// advisors, and holds the user's camera controls (lock, first person, zoom, field of view).
#pragma once

#include "Camera/PixAnimoCam.h"
#include "Camera/PixCameraAdvisor.h"
#include "Camera/PixCameraVisibilityEnsurer.h"
#include "ZamtaCore/RunMode.h"

class PiGuiWindowManager;
class PiTimeClock;
class PixEnvironment;

// The user camera panel's buttons, by element id.
enum CameraUserButton
{
    CameraButtonDefault = 0,
    CameraButtonFirstPerson,
    CameraButtonThirdPersonFront,
    CameraButtonThirdPersonTop,
    CameraButtonZoomIn,
    CameraButtonZoomOut,
    CameraButtonFovUp,
    CameraButtonFovDown,
    CameraButtonRaise,
    CameraButtonLower,
    CameraButtonRotateLeft,
    CameraButtonRotateRight,
    CameraButtonLock,
    CameraButtonView,
    CameraButtonTight,
    CameraButtonLoose,
    CameraButtonCount
};

constexpr int CameraUserControlGroupCount = 5;
// Characters of the user camera's view name, the terminator included.
constexpr int CameraUserViewNameSize = 20;

class PixCameraUserAdvisableManager
{
public:
    // Null: "UserCam+"; a longer name than fits is ignored.
    virtual void setUserCameraViewName(const WChar* name) = 0;
    virtual const WChar* userCameraViewName() = 0;
    virtual void setUserCameraControlsAllowed(bool allowed) = 0;
    virtual bool userCameraControlsAllowed() = 0;
    // Groups 0 to 4; other numbers are ignored.
    virtual void enableUserControlGroup(int group) = 0;
    virtual void disableUserControlGroup(int group) = 0;
    virtual bool userControlGroupEnabled(int group) = 0;
    virtual void enableUserControls() = 0;
    virtual void disableUserControls() = 0;
    virtual void resetUserControls() = 0;
    virtual void setVisibilityEnsurer(PixCameraVisibilityEnsurer* ensurer) = 0;
    virtual PixCameraVisibilityEnsurer* visibilityEnsurer() = 0;
    virtual void setAutomaticTeleportDistance(double distance) = 0;
    virtual double automaticTeleportDistance() = 0;
    virtual void setMinNearDistance(double distance, bool enabled) = 0;
    virtual double minNearDistance() = 0;
    virtual bool minNearDistanceEnabled() = 0;
    virtual void setSubjectOri(const FastOri& ori) = 0;
    virtual FastOri subjectOri() = 0;
    virtual void setSubjectPos(const Triple& pos) = 0;
    virtual Triple subjectPos() = 0;
    virtual Triple requestedSubjectPos() = 0;
    virtual void setUpBackDistance(double up, double back) = 0;
    virtual void upBackDistance(double& up, double& back) = 0;
    virtual void requestedUpBackDistance(double& up, double& back) = 0;
    virtual void setFocusPullTightness(double t) = 0;
    virtual double focusPullTightness() = 0;
    virtual double requestedFocusPullTightness() = 0;
    virtual void setPitchFocusTightness(double t) = 0;
    virtual double pitchFocusTightness() = 0;
    virtual double requestedPitchFocusTightness() = 0;
    virtual void setUserControlledPitchFocusTightness(bool on) = 0;
    virtual void setPositionPullTightness(double t) = 0;
    virtual double positionPullTightness() = 0;
    virtual double requestedPositionPullTightness() = 0;
    virtual void setTightnessTightness(double t) = 0;
    virtual double tightnessTightness() = 0;
    virtual double requestedTightnessTightness() = 0;
    virtual void setDesiredFov(double degrees) = 0;
    virtual double requestedDesiredFov() = 0;
    virtual void setUp(const Triple& up) = 0;
    virtual Triple up() = 0;
    virtual void setPos(const Triple& pos) = 0;
    virtual Triple requestedPos() = 0;
    virtual void setFocusPos(const Triple& pos) = 0;
    virtual Triple focusPos() = 0;
    virtual Triple requestedFocusPos() = 0;
    virtual FastOri idealOri() = 0;
    virtual Triple idealPos() = 0;
    virtual void cutToIdealPosOri() = 0;
    virtual void setViewOri(const FastOri& ori) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Once per world step while operating.
    virtual void step() = 0;
    virtual PixCameraViewSource* cameraViewSource() = 0;
    // The panel's windows come from this manager (null: the panel has no window).
    virtual void setGuiWindowManager(PiGuiWindowManager* manager) = 0;
    // Opens the panel (the veil kept up meanwhile) and closes it again.
    virtual void showUserControls() = 0;
    virtual void hideUserControls() = 0;
    virtual bool userControlsShown() = 0;
    virtual PixCameraAdvisable* cameraAdvisable() = 0;
    virtual PixCameraAdvisorManager* advisorManager() = 0;
    virtual void setDefaultCameraAdvisor(PixCameraAdvisor* advisor) = 0;
    // The look-around face.
    virtual PixCameraLookAroundTool* dragInput() = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void resetVisibilityEnsurer() = 0;
    // The panel's buttons: whether one is usable (its group enabled and user controls allowed),
    // and a click on one (ignored unless usable).
    virtual bool userButtonUsable(int button) = 0;
    virtual void clickUserButton(int button) = 0;
    // The motion model, owned by the manager.
    virtual PixAnimoCam* animoCam() = 0;

protected:
    ~PixCameraUserAdvisableManager() = default;
};

// Made in run mode Reboot with its motion model (jolts timed by clock; null: the platform
// default clock).
PixCameraUserAdvisableManager* NewCameraUserAdvisableManager(PiTimeClock* clock = nullptr);
