// The pilot avatar's camera advice: ten camera parameter sets by view, the view, zoom and free
// look, applied to the camera it holds at its start and at each step.
#pragma once

#include "Camera/PixCameraAdvisor.h"
#include "HostApi/PixAvatarViewControls.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// Places of the values of a camera parameter set.
enum Avatar3CameraValue : int
{
    Avatar3CameraUp = 0,
    Avatar3CameraBack = 1,
    Avatar3SubjectUp = 2,
    Avatar3PositionPull = 3,
    Avatar3TightnessTightness = 4,
    Avatar3FocusPull = 5,
    Avatar3TightenPosUp = 6,
    Avatar3TightenPosBack = 7,
    Avatar3TightenPosRight = 8,
    Avatar3MinNearDistance = 9,
    Avatar3MinPitch = 10,
    Avatar3MaxPitch = 11,
    Avatar3CameraValues = 12,
};
constexpr int Avatar3CameraSets = 10;

struct Avatar3CameraSet
{
    double v[Avatar3CameraValues];
};

// Where the camera's subject stands, as the avatar knows it.
class PixAv3CameraSubject
{
public:
    // The displayed presence's position and orientation at the physics step; false without them.
    virtual bool cameraSubjectAt(Triple* position, FastOri* orientation) = 0;
    // The world's up vector at a position.
    virtual Triple worldUpAt(const Triple& position) = 0;
    // The goal orientation of the physics step.
    virtual FastOri cameraGoalOrientation() = 0;
    // A view was applied through the view object.
    virtual void cameraViewChanged(int view) = 0;

protected:
    ~PixAv3CameraSubject() = default;
};

class Avatar3Camera final : public PixCameraAdvisor, public PixAvatarViewControls
{
public:
    explicit Avatar3Camera(PixAv3CameraSubject* subject) : subject_(subject) { reset(); }

    // The built-in sets, view 1, no camera, zoom and free look 0.
    void reset();

    // PixCameraAdvisor
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    const WChar* cameraViewName(int) override { return u"Default Avatar Cam"; }

    // The view controls: a new view is stored and applied; zoom and free look return to 0.
    void setView(int view);
    int view() const { return view_; }

    // PixAvatarViewControls
    void setAvatarView(u32 view) override { setView(static_cast<int>(view)); }
    u32 avatarView() override { return static_cast<u32>(view_); }
    void setAvatarViewObject(PixAvatarViewObject* object) override { viewObject_ = object; }
    // A camera follows the avatar while it advises one.
    bool cameraFollows() override { return camera_ != nullptr; }
    PixCameraAdvisable* camera() const { return camera_; }

    // The zoom request of an input event: negative zooms out, positive in.
    void requestZoom(double request) { zoomRequest_ = request; }
    float zoom() const { return zoom_; }
    // The user turns the view while the look-around is released: views 1 and 15 become 15, the
    // turn (at most 7.5 either way) is added to the free-look angle, kept within -360 to 360.
    void freeLook(double turn);
    float freeLookAngle() const { return freeLook_; }

    // The camera step of the pilot's avatar: nothing without a camera.
    void step();
    // Applies the current view to the camera.
    void applyView();

    // The set of a view (null for views without one), and its field of view.
    Avatar3CameraSet* setOfView(int view);
    static double FieldOfView(int view);
    Avatar3CameraSet& set(int n) { return sets_[n]; }

private:
    // Zoom and free look move views 1 and 5 to their free-look forms, keeping both values.
    void switchView(int view);

    PixAv3CameraSubject* subject_;
    PixCameraAdvisable* camera_ = nullptr;
    PixAvatarViewObject* viewObject_ = nullptr;
    Avatar3CameraSet sets_[Avatar3CameraSets];
    int view_ = 1;
    double zoomRequest_ = 0.0;
    float zoom_ = 0.0f;
    float freeLook_ = 0.0f;
    bool subjectAtVisibilityPoint_ = false;
    double subjectUp_ = 0.6;
    double tightenUp_ = 0.75;
    double tightenBack_ = 0.18;
    double tightenRight_ = 0.18;
};
