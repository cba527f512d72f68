/*
 * Turns the avatar's view, zoom and free look into settings of the camera it currently advises.
 * Starting control stores the camera and sets it up if the subject's place is known; each later
 * step reads the subject again, applies the view's parameter set and then sends positions and
 * orientation. Input only leaves a zoom request or a free-look angle behind, which the next
 * applied step uses. View changes pass through switchView, which informs the view object and the
 * subject.
 */
#include "Av3/Avatar3Camera.h"
#include "Math/MathFunc.h"

#include <algorithm>

namespace {

// Every built-in set starts from the defaults of a view without a set; the look-around pitch
// bounds are those of the look-around sliders.
constexpr Avatar3CameraSet BuiltInSet = {{0.8, 4.3, 0.6, 0.15, 0.1, 0.25, 0.75, 0.18, 0.18, 0.1, -60.0, 60.0}};

}  // namespace

void Avatar3Camera::reset()
{
    // Changes made to the sets through set() or setOfView() are lost here, while the subject and
    // the view object stay attached.
    for (Avatar3CameraSet& s : sets_)
        s = BuiltInSet;
    camera_ = nullptr;
    view_ = 1;
    zoomRequest_ = 0.0;
    zoom_ = 0.0f;
    freeLook_ = 0.0f;
    subjectAtVisibilityPoint_ = false;
    subjectUp_ = 0.6;
    tightenUp_ = 0.75;
    tightenBack_ = 0.18;
    tightenRight_ = 0.18;
}

Avatar3CameraSet* Avatar3Camera::setOfView(int view)
{
    // Views 1 and 15 share a set, as do 5 and 16, so moving to the free-look form keeps the same
    // parameters.
    switch (view) {
    case 1:
    case 15:
        return &sets_[0];
    case 2:
        return &sets_[1];
    case 3:
        return &sets_[2];
    case 4:
        return &sets_[3];
    case 5:
    case 16:
        return &sets_[4];
    default:
        // Views 10 to 14 use sets 5 to 9.
        if (view >= 10 && view <= 14)
            return &sets_[view - 5];
        return nullptr;
    }
}

double Avatar3Camera::FieldOfView(int view)
{
    return view >= 10 && view <= 14 ? 20.0 : 45.0;
}

void Avatar3Camera::setView(int view)
{
    // Setting the current view again keeps its zoom and free look; only a real change clears them.
    if (view == view_)
        return;
    switchView(view);
    zoom_ = 0.0f;
    freeLook_ = 0.0f;
}

void Avatar3Camera::switchView(int view)
{
    if (view == view_)
        return;
    // Stored before the calls below, so a callback that asks for the view gets the new one.
    view_ = view;
    if (viewObject_ != nullptr)
        viewObject_->applyAvatarView(static_cast<u32>(view));
    if (subject_ != nullptr)
        subject_->cameraViewChanged(view);
}

void Avatar3Camera::startControllingCamera(PixCameraAdvisable* camera, int)
{
    camera_ = camera;
    setView(1);
    if (camera_ == nullptr)
        return;
    Triple p(0, 0, 0);
    FastOri o = FastOri::identity();
    // Without the subject's place (its body has no state yet) the camera is left as it is, not
    // sent to the origin; the first step that knows the place sets the camera up.
    if (subject_ == nullptr || !subject_->cameraSubjectAt(&p, &o))
        return;
    const Triple up = o.up();
    Triple s = p;
    s.addScaled(up, 0.6);
    camera_->setSubjectPos(this, s);
    camera_->setSubjectOri(this, o);
    camera_->setUp(this, up);
    camera_->setCameraMode(this, 2);
    applyView();
    camera_->setVisibilityEnsurerMode(this, 1);
    camera_->setVisibilityTightenToPos(this, s);
}

void Avatar3Camera::stopControllingCamera(PixCameraAdvisable*, int)
{
    // Cleared first, so cameraFollows() is already false when the view change is announced.
    camera_ = nullptr;
    setView(1);
}

void Avatar3Camera::applyView()
{
    if (camera_ == nullptr)
        return;
    // These values serve the views without a set, for which the field of view is left as the
    // camera has it.
    double cameraUp = 0.8, cameraBack = 4.3, positionPull = 0.15, focusPull = 0.25;
    double near = 0.1, tightness = 0.1;
    subjectUp_ = 0.6;
    tightenUp_ = 0.75;
    tightenBack_ = 0.18;
    tightenRight_ = 0.18;
    subjectAtVisibilityPoint_ = false;
    if (const Avatar3CameraSet* set = setOfView(view_)) {
        camera_->setDesiredFov(this, FieldOfView(view_));
        cameraUp = set->v[Avatar3CameraUp];
        cameraBack = set->v[Avatar3CameraBack];
        subjectUp_ = set->v[Avatar3SubjectUp];
        positionPull = set->v[Avatar3PositionPull];
        tightness = set->v[Avatar3TightnessTightness];
        focusPull = set->v[Avatar3FocusPull];
        tightenUp_ = set->v[Avatar3TightenPosUp];
        tightenBack_ = set->v[Avatar3TightenPosBack];
        tightenRight_ = set->v[Avatar3TightenPosRight];
        near = set->v[Avatar3MinNearDistance];
    }
    // One request moves the zoom by half a unit whatever its size, and is used up here so that
    // later steps don't repeat it.
    if (zoomRequest_ != 0.0) {
        if (zoomRequest_ < 0.0)
            zoom_ = std::min(zoom_ + 0.5f, 7.0f);
        else
            zoom_ = std::max(zoom_ - 0.5f, -1.0f);
        // switchView is needed here, as setView would clear the zoom just changed. The values read
        // above stay valid because both views share one set.
        if (view_ == 1)
            switchView(15);
        else if (view_ == 5)
            switchView(16);
        zoomRequest_ = 0.0;
    }
    if (view_ == 1 || view_ == 15) {
        // With the built-in distance of 4.3, the zoom range of -1 to 7 gives 3.3 to 11.3. Views 5
        // and 16 subtract it instead, so there the same range gives 5.3 down to -2.7.
        cameraBack += zoom_;
    } else if (view_ == 5 || view_ == 16) {
        cameraBack -= zoom_;
    } else {
        zoom_ = 0.0f;
        freeLook_ = 0.0f;
    }
    camera_->setFocusPullTightness(this, focusPull);
    camera_->setPositionPullTightness(this, positionPull);
    camera_->setTightnessTightness(this, tightness);
    camera_->setMinNearDistance(this, near, view_ != 2);
    camera_->setUpBackDistance(this, cameraUp, cameraBack);
}

void Avatar3Camera::step()
{
    if (camera_ == nullptr || subject_ == nullptr)
        return;
    Triple p(0, 0, 0);
    FastOri o = FastOri::identity();
    // Without a place nothing is sent, and a waiting zoom request is kept for a later step.
    if (!subject_->cameraSubjectAt(&p, &o))
        return;
    camera_->setCameraMode(this, 2);
    // Must run before the points below are computed, because it refreshes the tighten and subject
    // distances they use.
    applyView();
    Triple right, up, back;
    o.rightUpBackward(&right, &up, &back);
    Triple v = p;
    v.addScaled(up, tightenUp_);
    v.addScaled(back, tightenBack_);
    v.addScaled(right, tightenRight_);
    Triple s = p;
    s.addScaled(up, subjectUp_);
    camera_->setVisibilityEnsurerMode(this, 1);
    camera_->setVisibilityTightenToPos(this, v);
    camera_->setSubjectPos(this, subjectAtVisibilityPoint_ ? v : s);
    FastOri goal = subject_->cameraGoalOrientation();
    const Triple worldUp = subject_->worldUpAt(s);
    // The angle is shared out by the components of the world's up vector: with up (0, 1, 0) an
    // angle of 30 becomes a yaw of 30 and no roll.
    if (freeLook_ != 0.0f) {
        goal.roll(freeLook_ * worldUp.z());
        goal.yaw(freeLook_ * worldUp.y());
    }
    camera_->setSubjectOri(this, goal);
    camera_->setUp(this, worldUp);
}

void Avatar3Camera::freeLook(double turn)
{
    if (view_ != 1 && view_ != 15)
        return;
    // Keeps the zoom and the angle gathered so far, which setView would reset.
    switchView(15);
    const double t = std::clamp(turn, -7.5, 7.5);
    // The remainder keeps the angle from growing without end: at 355 a turn of 12 counts as 7.5,
    // and 362.5 becomes 2.5.
    freeLook_ = static_cast<float>(MathFmod(static_cast<double>(freeLook_) + t, 360.0));
}
