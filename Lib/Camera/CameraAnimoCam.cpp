/*
 * Moves a camera after a subject in fixed steps. Setters record the subject, offset and limits,
 * updateIdeal() turns them into a wanted position and focus, and step() carries pos_ and focus_
 * part of the way there. The view direction is not eased itself: it is looked up from pos_ to
 * focus_ when asked for, with the jolt and then the orientation offset laid on top. idealValid_
 * and viewValid_ guard these two cached results, so code that changes an input has to clear the
 * matching flag. In fixed mode step() does nothing, and setters must write the live values
 * themselves.
 */
#include "Camera/CameraAnimoCam.h"

#include "Camera/CameraVectors.h"
#include "Camera/PixCameraVisibilityEnsurer.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Roviv/RovivSingleBall.h"
#include "TimeApi/TimeClock.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>

namespace {

using camera_vectors::cross;
using camera_vectors::diff;

// Zero fails the first test, so the division is never reached with it, and NaN fails the
// comparison too. The sign does not matter.
bool usableDivisor(double v)
{
    const double a = std::fabs(v);
    return a > 1e-12 && 1.0 / a < 1e12;
}

// Built on the first call and then shared, so step() does not create the name again each time.
const StringId& nearVariableName()
{
    static const StringId name(u"near");
    return name;
}

// Lives on the heap only, as the destructor is private. deleteMe() and releaseSubthob() both
// delete the object, so exactly one of them may be called, once.
class CameraAnimoCam final : public PixAnimoCam, public PixCameraViewSource, public PixSubthob
{
public:
    // A null clock selects the platform default. The clock is not owned and must outlive the
    // camera.
    explicit CameraAnimoCam(PiTimeClock* clock) : clock_(clock ? clock : PlatformDefaultTimeClock())
    {
        restoreDefaults();
    }

    // --- PixAnimoCam ---
    void deleteMe() override { delete this; }
    void setCameraMode(int mode) override
    {
        FidInnerScope scope(this);
        // Fixed mode never reaches the near-clip update in step(), so the value set here stays
        // until setNearClipDistance() changes it.
        if (mode != mode_)
            nearClip_ = 0.1;
        mode_ = mode;
    }
    int cameraMode() override { return mode_; }
    // The ensurer is not owned, and restoreDefaults() drops it. Both caches are cleared because
    // the ensurer can move the ideal position and the ideal focus.
    void setVisibilityEnsurer(PixCameraVisibilityEnsurer* ensurer) override
    {
        FidInnerScope scope(this);
        ensurer_ = ensurer;
        idealValid_ = viewValid_ = false;
    }
    PixCameraVisibilityEnsurer* visibilityEnsurer() override { return ensurer_; }
    void setAutomaticTeleportDistance(double d) override
    {
        FidInnerScope scope(this);
        teleport_ = d;
        // Kept squared so that step() can compare squared lengths. The two fields must change
        // together.
        teleportSquared_ = d * d;
    }
    double automaticTeleportDistance() override { return teleport_; }
    void setMinNearDistance(double d, bool enabled) override
    {
        FidInnerScope scope(this);
        minNear_ = d;
        minNearEnabled_ = enabled;
        // The flag acts on the ensurer margin alone, which is 0 when off. minNear_ is stored
        // either way and remains the lower bound of the near clip in step().
        ensurerMargin_ = enabled ? d : 0.0;
    }
    double minNearDistance() override { return minNear_; }
    bool minNearDistanceEnabled() override { return minNearEnabled_; }
    void setSubjectOri(const FastOri& o) override;
    FastOri subjectOri() override { return subjectOri_; }
    void setSubjectPos(const Triple& p) override;
    Triple subjectPos() override { return subjectPos_; }
    void setUpBackDistance(double up, double back) override
    {
        FidInnerScope scope(this);
        // Bad input is dropped silently and the old offset stays. Up 2 with back 0 is refused
        // although its length is fine, because back is tested by itself. Accepted values also
        // reset the sideways part to 0.
        if (!usableDivisor(MathSqrt(up * up + back * back)) || !usableDivisor(back))
            return;
        offset_.set(0.0, up, back);
        idealValid_ = false;
    }
    void upBackDistance(double& up, double& back) override
    {
        up = offset_.y_;
        back = offset_.z_;
    }
    void setOffset(const Triple& o) override
    {
        FidInnerScope scope(this);
        offset_ = o;
        idealValid_ = false;
    }
    void offset(Triple& o) override { o = offset_; }
    // The tightness setters write the target while the getters return the current value, so a new
    // value is not read back until step() has eased towards it.
    void setFocusPullTightness(double t) override { focusPull_.target = t; }
    double focusPullTightness() override { return focusPull_.current; }
    void setPitchFocusTightness(double t) override { pitchFocus_.target = t; }
    double pitchFocusTightness() override { return pitchFocus_.current; }
    void setUserControlledPitchFocusTightness(bool on) override { userPitchFocus_ = on; }
    void setPositionPullTightness(double t) override { positionPull_.target = t; }
    double positionPullTightness() override { return positionPull_.current; }
    void setFovTightness(double t) override { fovTightness_.target = t; }
    double fovTightness() override { return fovTightness_.current; }
    void setTightnessTightness(double t) override { tightnessTightness_ = t; }
    double tightnessTightness() override { return tightnessTightness_; }
    // Stored as distance per step, the unit step() compares its moves with. The getter multiplies
    // back.
    void setMaximumVelocity(double perSecond) override { maxVelocityPerStep_ = perSecond / CameraStepsPerSecond; }
    double maximumVelocity() override { return maxVelocityPerStep_ * CameraStepsPerSecond; }
    void setDesiredFov(double degrees) override
    {
        FidInnerScope scope(this);
        desiredFov_ = degrees;
        // step() returns early in fixed mode and would not ease the field of view, so it is set at
        // once.
        if (mode_ == CameraModeFixed)
            fov_ = degrees;
    }
    double desiredFov() override { return desiredFov_; }
    void setNearClipDistance(double d) override { nearClip_ = d; }
    double nearClipDistance() override { return nearClip_; }
    void setOrthographicWidth(double w) override { orthoWidth_ = w; }
    double orthographicWidth() override { return orthoWidth_; }
    void setProjectionType(int type) override { projection_ = type; }
    int projectionType() override { return projection_; }
    void setUp(const Triple& up) override
    {
        FidInnerScope scope(this);
        // In smoothed follow mode setSubjectOri() derives up_ from the subject, so a value from
        // outside is ignored.
        if (mode_ == CameraModeFollowSmoothed || Triple::equal(up, up_))
            return;
        up_ = up;
        idealValid_ = viewValid_ = false;
    }
    Triple up() override { return up_; }
    void setPos(const Triple& p) override
    {
        FidInnerScope scope(this);
        pos_ = p;
        viewValid_ = false;
    }
    Triple pos() override { return pos_; }
    void setFocusPos(const Triple& p) override
    {
        FidInnerScope scope(this);
        if (Triple::equal(p, focus_))
            return;
        focus_ = p;
        idealValid_ = viewValid_ = false;
    }
    Triple focusPos() override { return focus_; }
    // Writes straight into the view cache and leaves focus_ alone. The orientation therefore lasts
    // only until something clears viewValid_, such as a step that moves the camera. setViewOri()
    // moves the focus instead and so persists.
    void setOri(const FastOri& o) override
    {
        FidInnerScope scope(this);
        viewOri_ = o;
        viewValid_ = true;
    }
    FastOri ori() override
    {
        FidInnerScope scope(this);
        FastOri o = oriWithoutOffsetInner();
        // The offset goes on last, after any jolt. cameraView() calls this while holding its own
        // scope, so the scope has to allow nesting.
        if (oriOffsetOn_)
            FastOri::apply(oriOffset_, o, &o);
        return o;
    }
    // Marking the position valid keeps updateIdeal() from replacing it until another setter or a
    // cut clears the flag.
    void setIdealPos(const Triple& p) override
    {
        FidInnerScope scope(this);
        ideal_ = p;
        idealValid_ = true;
    }
    void setIdealFocusPos(const Triple& p) override
    {
        FidInnerScope scope(this);
        idealFocus_ = p;
        // The subject moves along with the focus, past the smoothing of setSubjectPos().
        subjectPos_ = p;
        viewValid_ = false;
    }
    FastOri idealOri() override
    {
        FidInnerScope scope(this);
        updateIdeal();
        return idealOri_;
    }
    Triple idealPos() override
    {
        FidInnerScope scope(this);
        updateIdeal();
        return ideal_;
    }
    void cutToIdealPosOri() override
    {
        FidInnerScope scope(this);
        cut();
    }
    void setViewOri(const FastOri& o) override
    {
        FidInnerScope scope(this);
        const double d = Triple::distance(focus_, pos_);
        Triple ahead;
        // The camera looks down its negative z axis. Using the present distance d keeps the focus
        // as far away as before: from (0, 0, 5) with d = 5 and no rotation it lands on the origin.
        FastOri::apply(Triple(0.0, 0.0, -d), o, &ahead);
        focus_.setToSum(pos_, ahead);
        viewValid_ = false;
    }
    PixSubthob* subthob() override { return this; }
    PixCameraViewSource* viewSource() override { return this; }
    void jolt(double x) override
    {
        FidInnerScope scope(this);
        // Stronger jolts are wider, slower and longer, with the amplitude capped: x = 1 gives 2, 4
        // and 0.47, while x = 15 gives 20 instead of 30. A tiny or negative x takes frequency 10,
        // which avoids the division.
        jolt_.amplitude = std::min(2.0 * x, 20.0);
        jolt_.frequency = x <= 1e-12 ? 10.0 : 4.0 / x;
        jolt_.duration = 0.47 * x;
        jolt_.start = clock_->time();
        jolt_.active = true;
    }
    void joltAdvanced(double amplitude, double frequency, double duration) override
    {
        FidInnerScope scope(this);
        jolt_.amplitude = amplitude;
        jolt_.frequency = frequency;
        jolt_.duration = duration;
        jolt_.start = clock_->time();
        jolt_.active = true;
    }
    void setOriOffset(const FastOri& o) override
    {
        oriOffset_ = o;
        oriOffsetOn_ = true;
    }
    void clearOriOffset() override { oriOffsetOn_ = false; }
    FastOri oriWithoutOffset() override
    {
        FidInnerScope scope(this);
        return oriWithoutOffsetInner();
    }
    void setSubjectNonclipRadius(double r) override { nonclipRadius_ = r; }
    double subjectNonclipRadius() override { return nonclipRadius_; }
    void zeroOutCameraTightnesses() override
    {
        // Targets are kept, so the camera picks up speed again as step() eases back. With a
        // tightnessTightness_ of 0.1 and a target of 0.1 the values run 0.01, 0.019 and so on; at
        // the default 1 the next step restores them fully.
        focusPull_.current = pitchFocus_.current = positionPull_.current = fovTightness_.current = 0.0;
    }
    void setSubjectPitchThreshold(double v) override { pitchSmoothing_.threshold = v; }
    void setSubjectPitchSpeedMax(double v) override { pitchSmoothing_.speedMax = v; }
    void setSubjectPitchSlope(double v) override { pitchSmoothing_.slope = v; }
    void setSubjectPitchSensitivity(double v) override { pitchSmoothing_.sensitivity = v; }
    void setSubjectPosUpThreshold(double v) override { upSmoothing_.threshold = v; }
    void setSubjectPosUpSpeedMax(double v) override { upSmoothing_.speedMax = v; }
    void setSubjectPosUpSlope(double v) override { upSmoothing_.slope = v; }
    void setSubjectPosUpSensitivity(double v) override { upSmoothing_.sensitivity = v; }

    // --- PixCameraViewSource ---
    void cameraView(CameraView& view) override
    {
        FidInnerScope scope(this);
        view.position = pos_;
        view.orientation = ori();
        view.nearClipDistance = nearClip_;
        view.projectionType = projection_;
        view.fieldOfView = fov_;
        view.orthographicWidth = orthoWidth_;
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }

    // --- PixSubthob ---
    void setRunMode(int mode) override
    {
        FidInnerScope scope(this);
        // Only two states are stored. Leaving RunModeReboot for any mode gives RunModeOperating,
        // and from there any different mode restores the defaults and returns to RunModeReboot,
        // whatever was asked for.
        if (runMode_ == RunModeReboot) {
            if (mode != RunModeReboot) {
                jolt_.active = false;
                runMode_ = RunModeOperating;
            }
        } else if (mode != runMode_) {
            restoreDefaults();
            runMode_ = RunModeReboot;
        }
    }
    int runMode() override { return runMode_; }
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser*) override {}
    // Not owned and may be null; its users check before reading it.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override;

private:
    struct Tightness
    {
        double target;
        double current;
        void reset(double v) { target = current = v; }
        // Covers the fraction k of the remaining gap: from 0 to a target of 0.1 with k = 0.5 it
        // reads 0.05, then 0.075. At k = 1 it arrives at once.
        void approach(double k) { current += (target - current) * k; }
    };
    // Changes up to threshold are held back, and only the excess is fed to the interpolation. A
    // threshold of 0 or less turns the smoothing off.
    struct Smoothing
    {
        double threshold, speedMax, slope, sensitivity;
    };
    // restoreDefaults() fills this by position, so the field order matters there.
    struct Jolt
    {
        bool active;
        double start, amplitude, frequency, duration;
        double heading, pitch, roll;
    };

    ~CameraAnimoCam() = default;

    void restoreDefaults();
    void updateIdeal();
    void cut();
    void advanceJolt();
    FastOri oriWithoutOffsetInner();
    FastOri levelFrameAtSubject();

    PiTimeClock* clock_;
    PixEnvironment* environment_ = nullptr;
    PixCameraVisibilityEnsurer* ensurer_ = nullptr;
    int runMode_ = RunModeReboot;
    int mode_ = CameraModeFollow;
    Triple subjectPos_{}, up_{};
    FastOri subjectOri_{};
    Triple offset_{};
    Triple ideal_{}, idealFocus_{};
    FastOri idealOri_{};
    // Covers ideal_, idealFocus_ and idealOri_ together.
    bool idealValid_ = false;
    Triple pos_{}, focus_{};
    FastOri viewOri_{};
    bool viewValid_ = false;
    Tightness focusPull_{}, pitchFocus_{}, positionPull_{}, fovTightness_{};
    double tightnessTightness_ = 1.0;
    double maxVelocityPerStep_ = 1e12;
    double desiredFov_ = 45.0, fov_ = 45.0;
    double nearClip_ = 0.1, orthoWidth_ = 10.0;
    int projection_ = CameraProjectionPerspective;
    double teleport_ = 1000.0, teleportSquared_ = 1e6;
    double minNear_ = 0.1, ensurerMargin_ = 0.5;
    bool minNearEnabled_ = true;
    double nonclipRadius_ = 0.9;
    bool userPitchFocus_ = false;
    FastOri oriOffset_{};
    bool oriOffsetOn_ = false;
    Jolt jolt_{};
    Smoothing pitchSmoothing_{}, upSmoothing_{};
};

// Runs at construction and again on the return to RunModeReboot. clock_ and environment_ are kept,
// since they come from outside.
void CameraAnimoCam::restoreDefaults()
{
    mode_ = CameraModeFollow;
    orthoWidth_ = 10.0;
    desiredFov_ = fov_ = 45.0;
    projection_ = CameraProjectionPerspective;
    nearClip_ = 0.1;
    offset_.set(0.0, 1.0, 5.0);
    focusPull_.reset(0.1);
    pitchFocus_.reset(0.1);
    positionPull_.reset(0.1);
    fovTightness_.reset(1.0);
    tightnessTightness_ = 1.0;
    maxVelocityPerStep_ = 1e12;
    ensurerMargin_ = 0.5;
    minNear_ = 0.1;
    minNearEnabled_ = true;
    ensurer_ = nullptr;
    teleport_ = 1000.0;
    teleportSquared_ = teleport_ * teleport_;
    up_.set(0.0, 0.0, 0.1);
    subjectPos_.clear();
    subjectOri_.setIdentity();
    focus_.set(0.0, 0.0, 1.0);
    nonclipRadius_ = 0.9;
    oriOffsetOn_ = false;
    userPitchFocus_ = false;
    jolt_ = Jolt{false, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    pitchSmoothing_ = Smoothing{3.5, 20.0, 3.0, 1.0};
    upSmoothing_ = Smoothing{0.15, 1.0, 1.1, 1.0};
    idealValid_ = viewValid_ = false;
}

// Recomputes the wanted position only when an input has changed.
void CameraAnimoCam::updateIdeal()
{
    if (idealValid_)
        return;
    // These modes derive nothing from the subject. In fixed mode the ideal is simply where the
    // camera stands; in the advisor mode it is what setIdealPos() supplied, so it is left alone.
    if (mode_ == CameraModeFixed || mode_ == CameraModeAdvisorIdeal) {
        if (mode_ == CameraModeFixed) {
            ideal_ = pos_;
            idealOri_ = oriWithoutOffsetInner();
        }
        idealValid_ = true;
        return;
    }
    Triple right, up, back;
    subjectOri_.rightUpBackward(&right, &up, &back);
    ideal_ = subjectPos_;
    // Rigid mode uses the subject's own axes, so the camera tilts and rolls with it. The other
    // modes build a level frame around up_ instead.
    if (mode_ == CameraModeRigid) {
        ideal_.addScaled(right, offset_.x_);
        ideal_.addScaled(up, offset_.y_);
        ideal_.addScaled(back, offset_.z_);
    } else {
        // For a subject rolled upside down, right points the other way and the cross product below
        // would put the camera in front. Flipping the axes keeps it behind.
        if (Triple::dotProduct(up, up_) < 0.0) {
            right.negate();
            back.negate();
        }
        // The up vector is used as it stands, without normalising.
        Triple v = cross(right, up_), levelRight, levelBack;
        const double length = v.length();
        if (length > 1e-12) {
            v.divide(length);
            levelRight = cross(up_, v);
            levelBack = v;
        } else {
            levelRight = cross(up_, back);
            levelRight.divide(levelRight.length());
            levelBack = cross(levelRight, up_);
        }
        ideal_.addScaled(levelRight, offset_.x_);
        ideal_.addScaled(up_, offset_.y_);
        ideal_.addScaled(levelBack, offset_.z_);
    }
    if (ensurer_) {
        // Copies keep the inputs apart from ideal_, which the call also writes to.
        const Triple subject = subjectPos_, wanted = ideal_;
        ensurer_->ensureVisible(subject, wanted, ensurerMargin_, &ideal_, &idealFocus_);
    } else {
        idealFocus_ = subjectPos_;
    }
    MathLookAt(idealFocus_, ideal_, up_, &idealOri_);
    viewValid_ = false;
    idealValid_ = true;
}

// Jumps to the ideal position without easing. The advisor mode looks at idealFocus_, which
// updateIdeal() does not compute there; other modes look at the subject. Clearing idealValid_
// makes the next use derive the ideal again.
void CameraAnimoCam::cut()
{
    focus_ = mode_ == CameraModeAdvisorIdeal ? idealFocus_ : subjectPos_;
    updateIdeal();
    pos_ = ideal_;
    idealValid_ = false;
    viewValid_ = false;
}

void CameraAnimoCam::advanceJolt()
{
    const double now = clock_->time();
    const double t = now - jolt_.start;
    if (t > jolt_.duration) {
        jolt_.active = false;
        return;
    }
    const double fraction = t / jolt_.duration;
    // Rises to full strength over the first fifth and then falls in a straight line to 0. At
    // fractions 0.1, 0.2, 0.6 and 1.0 it is 0.5, 1, 0.5 and 0.
    const double envelope = fraction < 0.2 ? 5.0 * t / jolt_.duration : 1.0 - 1.25 * (fraction - 0.2);
    // 6.28318 is a full turn in radians, so frequency counts cycles per second. Pitch takes the
    // sine and roll the cosine, so one peaks as the other passes zero.
    const double phase = now * jolt_.frequency * 6.28318;
    jolt_.heading = 0.0;
    jolt_.pitch = -(envelope * MathSin(phase) * jolt_.amplitude);
    jolt_.roll = envelope * jolt_.amplitude * MathCos(phase);
}

FastOri CameraAnimoCam::oriWithoutOffsetInner()
{
    if (!viewValid_) {
        MathLookAt(focus_, pos_, up_, &viewOri_);
        viewValid_ = true;
    }
    // The jolt is applied to a copy. Applied to viewOri_ itself, it would pile up with every call
    // while the cache stays valid.
    FastOri o = viewOri_;
    if (jolt_.active) {
        FastOri shake;
        shake.setHpr(jolt_.heading, jolt_.pitch, jolt_.roll);
        FastOri::apply(shake, o, &o);
    }
    return o;
}

// Advances one step: ideal first, then jolt and tightnesses, then the moves that use them, and the
// near clip last because it depends on the final position.
int CameraAnimoCam::step()
{
    FidInnerScope scope(this);
    if (mode_ == CameraModeFixed)
        return 1;
    updateIdeal();
    if (jolt_.active)
        advanceJolt();
    const double k = tightnessTightness_;
    focusPull_.approach(k);
    positionPull_.approach(k);
    fovTightness_.approach(k);
    fov_ += (desiredFov_ - fov_) * fovTightness_.current;

    Triple f = diff(idealFocus_, focus_);
    // Splits the gap so that height has its own tightness. With a unit up_ along y, a gap of (3,
    // 2, 0) and pitch tightness 0.1, the focus rises 0.2 and (3, 0, 0) is left for the focus pull.
    if (userPitchFocus_) {
        pitchFocus_.approach(k);
        const double g = Triple::dotProduct(f, up_);
        if (std::fabs(g) > 1e-12) {
            f.subtractScaled(up_, g);
            focus_.addScaled(up_, pitchFocus_.current * g);
        }
    }

    Triple p = diff(ideal_, pos_);
    const double distance = p.length();
    double s = positionPull_.current;
    // Limits the move to the maximum per step. A distance of 10 at 0.1 would move 1; with a limit
    // of 0.5 the factor becomes 0.05.
    if (distance * s > maxVelocityPerStep_)
        s = maxVelocityPerStep_ / distance;
    if (s != 1.0)
        p.scale(s);
    pos_.add(p);

    // Measured before scaling, so the teleport test below sees the whole remaining gap and not
    // just this step's share.
    const double h = f.length();
    s = focusPull_.current;
    if (h * s > maxVelocityPerStep_)
        s = maxVelocityPerStep_ / h;
    if (s != 1.0)
        f.scale(s);
    focus_.add(f);

    // When neither the focus gap nor the camera's move is noticeable, the cached view is kept.
    if (h * h > 1e-12 || p.lengthSquared() > 1e-12)
        viewValid_ = false;
    if (h * h > teleportSquared_)
        cut();

    // Keeps the near plane in front of the subject. With radius 0.9 and the usual 0.8, a distance
    // of 5 gives 0.8, 1.5 gives 0.6, and 0.95 gives the minimum 0.1. The environment can replace
    // the 0.8.
    const double e = Triple::distance(pos_, subjectPos_) - nonclipRadius_;
    const double n = environment_ ? environment_->doubleVariable(nearVariableName(), 0.8) : 0.8;
    nearClip_ = e < minNear_ ? minNear_ : std::min(n, e);
    return 1;
}

void CameraAnimoCam::setSubjectPos(const Triple& p)
{
    FidInnerScope scope(this);
    if (Triple::equal(p, subjectPos_))
        return;
    // Level movement is followed in full, height only past the threshold. Held-back height is not
    // lost, because the next call measures from the smoothed position: with a threshold of 0.15, a
    // rise of 0.1 is ignored, but a second one makes 0.2 and moves the subject.
    if (mode_ == CameraModeFollowSmoothed && upSmoothing_.threshold > 0.0) {
        Triple d = diff(p, subjectPos_);
        const double h = Triple::dotProduct(d, up_);
        d.subtractScaled(up_, h);
        const double excess = std::fabs(h) - upSmoothing_.threshold;
        if (excess > 0.0) {
            const double m = MathInterpolateNthDegree(0.0, 2.0 * upSmoothing_.sensitivity, 0.0, upSmoothing_.speedMax,
                                                      excess, upSmoothing_.slope);
            d.addScaled(up_, h < 0.0 ? -m : m);
        }
        subjectPos_.add(d);
    } else {
        subjectPos_ = p;
    }
    idealValid_ = false;
}

// Gives an upright frame for measuring pitch and heading. A compass in the environment may supply
// the up direction at the subject; otherwise up_ serves. The cast is unchecked, so the variable
// must really hold a PixRovivCompass.
FastOri CameraAnimoCam::levelFrameAtSubject()
{
    Triple up = up_;
    auto* compass = environment_ ? static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName)) : nullptr;
    if (compass)
        compass->upAt(&up, subjectPos_, 0);
    FastOri level;
    level.setToVectorRotation(Triple(0.0, 1.0, 0.0), up);
    return level;
}

void CameraAnimoCam::setSubjectOri(const FastOri& o)
{
    FidInnerScope scope(this);
    if (o.x == subjectOri_.x && o.y == subjectOri_.y && o.z == subjectOri_.z && o.w == subjectOri_.w)
        return;
    if (mode_ == CameraModeFollowSmoothed && pitchSmoothing_.threshold > 0.0) {
        // Old and new orientation are measured against the same frame, so their pitches can be
        // subtracted. It has to be taken before up_ is overwritten below.
        const FastOri level = levelFrameAtSubject();
        double p0, h0, p1, h1;
        MathRelativePitchHeading(level, subjectOri_, &p0, &h0);
        MathRelativePitchHeading(level, o, &p1, &h1);
        const double d = p1 - p0;
        double m = 0.0;
        // With a threshold of 3.5, a pitch change of 2 leaves m at 0, while -10 feeds 6.5 to the
        // interpolation and the sign is put back afterwards.
        if (std::fabs(d) > pitchSmoothing_.threshold) {
            m = MathInterpolateNthDegree(0.0, pitchSmoothing_.sensitivity * 45.0, 0.0, pitchSmoothing_.speedMax,
                                         std::fabs(d) - pitchSmoothing_.threshold, pitchSmoothing_.slope);
            if (d < 0.0)
                m = -m;
        }
        subjectOri_ = level;
        // The new heading is taken at once, pitch moves on by m only, and roll is dropped.
        subjectOri_.preApplyRelativeHeadingPitchRoll(h1, p0 + m, 0.0);
        up_ = subjectOri_.up();
    } else {
        subjectOri_ = o;
    }
    idealValid_ = false;
}

} // namespace

// The caller owns the camera and must release it through one of its own deleting methods.
PixAnimoCam* NewCameraAnimoCam(PiTimeClock* clock) { return new CameraAnimoCam(clock); }
