/*
 * Places two kinds of camera from the poses of seated avatars and passes the result to the
 * advisable camera that was handed over when control started. The factory picks the camera by kind
 * name, numbered arguments then tune it, and each step reads the slot geometry afresh. The
 * intimate camera smooths its inputs across steps, so its result depends on earlier steps since
 * control started. The avatar head camera takes its position directly from a joint and its
 * orientation from the avatar's goal source.
 */
#include "Experience/ExperienceProceduralCameras.h"

#include "Av3/PixSuiGoalOrientationSource.h"
#include "Experience/ExperienceLog.h"
#include "HostApi/PiWobAvatar.h"
#include "Math/FastSqrt.h"
#include "Math/MathFunc.h"
#include "UnicodeApi/StdlibU.h"
#include "Dira/PoxSubthobMan.h"

#include <algorithm>

namespace {
using namespace experience_log;
LogFacilityHandle sIntimateLog(u"IntimateCamera");
LogFacilityHandle sLog(u"Experience");

constexpr double RadiansPerDegree = 0.017453292519943295;

// Case-insensitive comparison of ASCII kind names.
bool SameKind(const WChar* a, const char* b)
{
    if (!a)
        return false;
    for (; *a && *b; ++a, ++b) {
        const WChar x = *a >= u'A' && *a <= u'Z' ? static_cast<WChar>(*a - u'A' + u'a') : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != static_cast<WChar>(y))
            return false;
    }
    // Both strings must end together, so a name that is only a prefix of the other does not match.
    return *a == 0 && *b == 0;
}

// Moves value along the straight line to target: fraction 0 leaves it in place and 1 lands it on
// the target.
void MoveToward(Triple* value, const Triple& target, double fraction)
{
    Triple d;
    d.setToDifference(target, *value);
    value->addScaled(d, fraction);
}
}  // namespace

// Returns a heap object that its own release() deletes, or nullptr when the kind is null or
// matches neither name.
PixExperienceCamera* NewExperienceProceduralCamera(const WChar* kind)
{
    if (SameKind(kind, "Intimate"))
        return new ExperienceIntimateCam;
    if (SameKind(kind, "AvatarHead"))
        return new ExperienceAvatarHeadCam;
    return nullptr;
}

// The intimate camera.

ExperienceIntimateCam::ExperienceIntimateCam()
{
    // The fast inverse square root reads tables made once.
    FastSqrt::initialize();
}

void ExperienceIntimateCam::setNthArgument(u32 index, double value)
{
    // Without geometry the slot count is 0, so both slot arguments are refused until
    // setSlotGeometry has supplied one.
    const int slots = geometry_ ? geometry_->slotCount() : 0;
    switch (index) {
    case Tightness:
        if (value > 0.0 && value <= 1.0)
            tightness_ = value;
        else
            ZLOG(sIntimateLog, PriorityError, u"tag=bc603c1a Bad TightnessArgument passed to ExperienceIntimateCam::setNthArgument");
        return;
    case ZoomDistanceFactor:
        ZLOG(sIntimateLog, PriorityError,
             u"tag=86a6ec1d Ignoring ZoomDistanceFactorArgument passed to ExperienceIntimateCam::setNthArgument");
        return;
    case Fov:
        // A fov of 0 or from 180 up has no finite positive zoom.
        if (value > 0.0 && value < 180.0) {
            fov_ = value;
            // The zoom is how far back the camera stands per unit of head separation. At 70
            // degrees the tangents cancel and it is 2.0; at 90 degrees it is about 1.4, so a wider
            // view brings the camera closer.
            zoom_ = 2.0 * MathTan(35.0 * RadiansPerDegree) / MathTan(value / 2.0 * RadiansPerDegree);
        } else {
            ZLOG(sIntimateLog, PriorityError, u"tag=b3dffce2 Bad FOV passed to ExperienceIntimateCam::setNthArgument");
        }
        return;
    case UiType:
        if (value == 0.0 || value == 1.0)
            uiType_ = static_cast<int>(value);
        else
            ZLOG(sIntimateLog, PriorityError, u"tag=b7c57b14 Bad UiTypeArgument passed to ExperienceIntimateCam::setNthArgument");
        return;
    case LeftSlot:
    case RightSlot:
        // Accepts whole slot numbers only: with two slots, 1.0 passes while 1.5 and 2.0 are
        // refused. The range tests come first, so the cast to int sees only values that fit.
        if (value >= 0.0 && value < slots && value == static_cast<double>(static_cast<int>(value))) {
            (index == LeftSlot ? leftSlot_ : rightSlot_) = static_cast<int>(value);
        } else if (index == LeftSlot) {
            ZLOG(sIntimateLog, PriorityError, u"tag=431d780c Bad LeftSlotArgument passed to ExperienceIntimateCam::setNthArgument");
        } else {
            ZLOG(sIntimateLog, PriorityError, u"tag=878f936b Bad RightSlotArgument passed to ExperienceIntimateCam::setNthArgument");
        }
        return;
    default:
        ZLOG(sIntimateLog, PriorityError, u"tag=a0a0beca Bad index passed to ExperienceIntimateCam::setNthArgument(double)");
        return;
    }
}

void ExperienceIntimateCam::setNthArgument(u32 index, const WChar* text)
{
    (void)index;
    (void)text;
    ZLOG(sIntimateLog, PriorityError, u"tag=9f09b46a Bad index passed to ExperienceIntimateCam::setNthArgument(String)");
}

void ExperienceIntimateCam::startControllingCamera(PixCameraAdvisable* camera, int viewIndex)
{
    (void)viewIndex;
    // Zero steps makes the next successful step jump straight to its targets instead of easing in
    // from where an earlier session ended.
    steps_ = 0;
    advisable_ = camera;
    if (geometry_) {
        Triple at = geometry_->propRootPosition();
        geometry_->modelNodePosition(u"Slot00", &at);
        up_ = geometry_->upAt(at);
    }
    if (advisable_)
        advisable_->setDesiredFov(user(), fov_);
}

void ExperienceIntimateCam::stopControllingCamera(PixCameraAdvisable* camera, int viewIndex)
{
    (void)camera;
    (void)viewIndex;
    advisable_ = nullptr;
}

// Tries the real head joint first, then the seat position, then the named model node. The last two
// are not head positions, so they are raised by HeadRaise along up_. Needs geometry_ to be set,
// which step checks before calling.
bool ExperienceIntimateCam::head(int slot, const WChar* node, Triple* out)
{
    FastOri ignored;
    if (geometry_->avatarJointPose(slot, u"Head", out, &ignored))
        return true;
    if (!geometry_->seatPosition(slot, out) && !geometry_->modelNodePosition(node, out))
        return false;
    out->addScaled(up_, HeadRaise);
    return true;
}

void ExperienceIntimateCam::step()
{
    if (!geometry_)
        return;
    Triple leftHead;
    Triple rightHead;
    if (!head(leftSlot_, u"SLOT00", &leftHead)) {
        ZLOG(sIntimateLog, PriorityError, u"ExperienceIntimateCam::step can't figure out left slot position.");
        return;
    }
    if (!head(rightSlot_, u"SLOT01", &rightHead)) {
        ZLOG(sIntimateLog, PriorityError, u"ExperienceIntimateCam::step can't figure out right slot position.");
        return;
    }
    const bool first = steps_ == 0;
    // The smoothed heads lag at most HeadLag behind (and start on the heads).
    for (auto [smoothed, target] : {std::pair<Triple*, Triple*>{&left_, &leftHead}, {&right_, &rightHead}}) {
        // With a lag of 0.25 the fraction is 0.2 / 0.25 = 0.8, which leaves exactly 0.05. Inside
        // that distance the smoothed head does not move at all, so small head motions do not shake
        // the view; the test also keeps a zero lag out of the division.
        const double lag = Triple::distance(*smoothed, *target);
        if (first)
            *smoothed = *target;
        else if (lag > HeadLag)
            MoveToward(smoothed, *target, (lag - HeadLag) / lag);
    }
    // This vector runs from the right slot's head to the left slot's, so half of it added to
    // right_ gives the midpoint, and it also sets the direction of the camera's right axis.
    Triple d;
    d.setToDifference(left_, right_);
    const double h = d.length();
    midpoint_ = right_;
    midpoint_.addScaled(d, 0.5);
    if (first)
        focus_ = midpoint_;
    else
        MoveToward(&focus_, midpoint_, Follow);
    position_ = focus_;

    Triple right = d;
    right.normalizeFast();
    Triple back;
    back.setToCrossProduct(right, up_);
    back.normalizeFast();
    // Recomputed from up_ and back because the heads may sit at different heights; the line
    // between them is then not perpendicular to up_, and the orientation needs perpendicular axes.
    right.setToCrossProduct(up_, back);

    // With zoom 2.0, heads 1.0 apart give 2.0 - 0.4 = 1.6, while heads 0.5 apart give 0.6, which
    // is raised to the minimum of 0.7.
    const double want = std::max(h * zoom_ - DistanceBack, DistanceMinimum);
    distance_ = first ? want : distance_ + (want - distance_) * Follow;
    position_.addScaled(back, distance_);
    // Heads closer than 0.8 raise the camera further: at 0.5 apart the rise is 0.3 * 0.3 + 0.1 =
    // 0.19. It stays between 0.1 and 0.22.
    const double lift = std::clamp(0.8 - h, 0.0, 0.4);
    position_.addScaled(up_, lift * 0.3 + 0.1);
    orientation_.setRightUpBackward(right, up_, back);

    // The smoothing above runs even with no camera to advise; only the output is skipped.
    if (PixCameraAdvisable* a = advisable_) {
        a->setPositionPullTightness(user(), tightness_);
        a->setDesiredFov(user(), fov_);
        a->setCameraMode(user(), 3);
        a->setIdealPos(user(), position_);
        a->setIdealFocusPos(user(), focus_);
        a->setOri(user(), orientation_);
    }
    ++steps_;
}

// The avatar head camera.

void ExperienceAvatarHeadCam::setNthArgument(u32 index, double value)
{
    switch (index) {
    case 1: hide_ = value != 0.0; return;
    case 2: offset_.setX(value); return;
    case 3: offset_.setY(value); return;
    case 4: offset_.setZ(value); return;
    case 5:
        if (value > 0.0)
            fov_ = value;
        else
            ZLOG(sLog, PriorityError, u"Attempt to set bad fov: %lf.", value);
        return;
    default:
        ZLOG(sLog, PriorityError, u"Unexpected double argument to ExperienceAvatarHeadCam, %u:%lf.", index, value);
        return;
    }
}

void ExperienceAvatarHeadCam::setNthArgument(u32 index, const WChar* text)
{
    ZLOG(sLog, PriorityError, u"Unexpected string argument to ExperienceAvatarHeadCam, %u:%s.", index, text ? text : u"");
}

void ExperienceAvatarHeadCam::step()
{
    if (!geometry_ || !advisable_)
        return;
    const int slot = geometry_->seatedPilotSlot();
    if (slot < 0)
        return;
    // The pilot's avatar is watched: its domain's end forgets it.
    if (!avatar_) {
        avatar_ = geometry_->pilotAvatar();
        if (!avatar_)
            return;
        // The context is set before watching starts, so a termination notice already has this
        // object to go to.
        avatarWatch_.setContext(this);
        avatarWatch_.watch(avatar_);
    }
    // Identity remains the goal when the avatar offers no goal orientation source.
    FastOri goal = FastOri::identity();
    if (auto* source = static_cast<PixSuiGoalOrientationSource*>(
            avatar_->getInterface(InterfaceStringId<PixSuiGoalOrientationSource>(), -1)))
        source->goalOrientationAt(geometry_->cameraStep(), &goal);
    // The hiding lasts one step, so it is asked for again on every step, and before the joint
    // lookup that may end this one early.
    if (hide_)
        avatar_->hideForOneStep();
    Triple joint;
    FastOri jointOrientation;
    if (!geometry_->avatarJointPose(slot, u"MasterRoot", &joint, &jointOrientation))
        return;
    Triple turned;
    // The offset is given in the joint's own frame; turning it by the joint's orientation keeps it
    // fixed relative to the avatar as the avatar turns.
    FastOri::apply(offset_, jointOrientation, &turned);
    joint.add(turned);
    advisable_->setCameraMode(user(), 4);
    advisable_->setDesiredFov(user(), fov_);
    advisable_->setPos(user(), joint);
    advisable_->setOri(user(), goal);
}
