// The avatar's gaze and expressions: the gaze sees the avatar through its humanoid points and its
// placement, chooses targets in the step, and turns the neck and head of the drawn pose; the eye
// look and blinks go to the expressions.
#include "Av3/Avatar3.h"

#include "Av3/Av3Skeleton.h"
#include "Av3/PixAv3Expressions.h"
#include "Av3/PixAv3Gaze.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Emotion/EmotionInstance.h"
#include "HostApi/PiWobPresence.h"
#include "UnicodeApi/StdlibU.h"

namespace {

struct HumanoidPoint
{
    const WChar* name;
    int joint;  // -1: the avatar's root
    // Given in the joint's own frame, so it turns with the joint. The root entry returns before
    // its offset is read.
    Triple offset;
};

constexpr int HumanoidPointCount = 14;
// A point's number is its place in this table, as HumanoidPointIndex returns it and
// humanoidPointWorld takes it, so reordering the rows renumbers the points.
const HumanoidPoint HumanoidPoints[HumanoidPointCount] = {
    {u"LeftHand", 17, {0, 0, 0}},      {u"RightHand", 27, {0, 0, 0}},      {u"BackPack", 13, {0, 0, 0}},
    {u"Neck", 22, {0, 0, 0}},          {u"Head", 23, {0, 0, 0}},           {u"MasterRoot", -1, {0, 0, 0}},
    {u"Chest", 13, {0, 0, -0.22}},     {u"Eyes", 23, {0, 0.15, -0.2}},     {u"TopOfSpine", 13, {0, 0, 0}},
    {u"LeftFingers2", 19, {0, 0, 0}},  {u"RightFingers2", 29, {0, 0, 0}},  {u"LeftClavicle", 14, {0, 0, 0}},
    {u"RightClavicle", 24, {0, 0, 0}}, {u"Pelvis", 0, {0, 0, 0}},
};

// Compares exactly, with no tolerance: it tells whether a value was touched at all. A quaternion
// and its negation count as different although they turn alike.
bool SameOri(const FastOri& a, const FastOri& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

}  // namespace

// Ignores case. A null or unknown name gives -1, which humanoidPointWorld refuses.
int Avatar3::HumanoidPointIndex(const WChar* name)
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < HumanoidPointCount; ++i)
        if (WcsicmpU(HumanoidPoints[i].name, name) == 0)
            return i;
    return -1;
}

void Avatar3::makeGazeAndExpressions()
{
    expressions_ = NewAv3Expressions();
    expressions_->setAnimatableSkeleton(this);
    gaze_ = NewAv3Gaze();
    gaze_->setGazeSource(this);
    gaze_->setGazeUser(this);
    gaze_->setEnabled(true);
    accGaze_.setGaze(gaze_);
}

void Avatar3::releaseGazeAndExpressions()
{
    // The experience side lets go of the gaze before it is deleted. Both members end as null,
    // which the eye look, the blink and the gaze step test for before use.
    accGaze_.setGaze(nullptr);
    if (gaze_ != nullptr)
        gaze_->deleteGaze();
    gaze_ = nullptr;
    if (expressions_ != nullptr)
        expressions_->deleteExpressions();
    expressions_ = nullptr;
}

bool Avatar3::stateAtStep(s64 step, Triple* position, FastOri* orientation)
{
    FidInnerScope inside(this);
    PiWobPresence* presence = displayedPresence();
    // Step 0 means there is no step yet.
    if (presence == nullptr || step == 0)
        return false;
    double radius = 0.0;
    if (presence->presencePositionAt(static_cast<u64>(step), position, &radius) != 0)
        return false;
    // Only the position is required: a presence that has no orientation for the step still
    // succeeds, facing the identity way.
    if (presence->presenceOrientationAt(static_cast<u64>(step), orientation) != 0)
        *orientation = FastOri::identity();
    return true;
}

// Goes from the joint's frame to the avatar's and then to the world. With identity orientations,
// the head joint at (0, 0, 1) and the root at (10, 0, 0), "Eyes" comes out at (10, 0.15, 0.8).
bool Avatar3::humanoidPointWorld(int point, Triple* position, FastOri* orientation)
{
    FidInnerScope inside(this);
    if (point < 0 || point >= HumanoidPointCount)
        return false;
    Triple root(0, 0, 0);
    FastOri rootOri = FastOri::identity();
    if (!stateAtStep(static_cast<s64>(physicsStep()), &root, &rootOri))
        return false;
    const HumanoidPoint& h = HumanoidPoints[point];
    if (h.joint < 0) {
        *position = root;
        *orientation = rootOri;
        return true;
    }
    const SkeletonPoseResult* pose = posedSkeleton();
    // The table's joint numbers are fixed, but the pose may hold fewer joints, so the number is
    // checked before it indexes the arrays.
    if (pose == nullptr || static_cast<u32>(h.joint) >= pose->count)
        return false;
    const FastOri& jointOri = pose->orientations[h.joint];
    Triple local = pose->positions[h.joint];
    Triple moved;
    FastOri::apply(h.offset, jointOri, &moved);
    local.add(moved);
    FastOri::apply(local, rootOri, position);
    position->add(root);
    FastOri::apply(jointOri, rootOri, orientation);
    return true;
}

bool Avatar3::isPosedAtStep(s64)
{
    // Without an emotion instance nothing holds the gaze back; with one, the emotion decides. The
    // step plays no part.
    return emotion_ == nullptr || emotion_->gazeAllowed();
}

void Avatar3::setEyeLook(const FastOri& head, const Triple& direction, bool looking)
{
    if (expressions_ != nullptr)
        expressions_->setLookDirection(head, direction, looking);
}

void Avatar3::blink()
{
    if (expressions_ != nullptr)
        expressions_->blinkNow();
}

PixAccAvatarTracker* Avatar3::avatarTracker()
{
    static const StringId name(AccAvatarTrackerEnvName);
    return environment_ != nullptr ? static_cast<PixAccAvatarTracker*>(environment_->variable(name)) : nullptr;
}

void Avatar3::modifyPose(s64 s, SkeletonPoseResult* pose)
{
    FidInnerScope inside(this);
    if (pose == nullptr)
        return;
    // The gaze goes first so that the tracker hears of the head as the gaze has turned it.
    gazeAtPose(s, pose);
    tellTrackerTheHead(s, pose);
}

void Avatar3::tellTrackerTheHead(s64 s, const SkeletonPoseResult* pose)
{
    PixAccAvatarTracker* tracker = avatarTracker();
    Triple root(0, 0, 0);
    FastOri rootOri = FastOri::identity();
    if (tracker == nullptr || !stateAtStep(s, &root, &rootOri))
        return;
    Triple head;
    FastOri headOri;
    if (!PoseHeadInWorld(pose, root, rootOri, &head, &headOri))
        return;
    // The tracker's point lies a tenth of the up vector above the head, along the world's up at
    // that place and not the head's own.
    Triple up = worldUpAt(head);
    up.scale(0.1);
    head.add(up);
    tracker->setAvatarHeadInfo(doid_, head, headOri);
}

void Avatar3::gazeAtPose(s64 s, SkeletonPoseResult* pose)
{
    if (gaze_ == nullptr)
        return;
    const size_t n = pose->count;
    // The modifier writes into the pose in place. These copies keep the pose from before, from
    // which the turned joints are recognised and the resting offsets measured.
    unmodifiedPositions_.assign(pose->positions, pose->positions + n);
    unmodifiedOrientations_.assign(pose->orientations, pose->orientations + n);
    PixMasterRootRelAnimPoseModifier* gaze = gaze_->poseModifier();
    if (gaze == nullptr || !FidGuardedCall(gaze, [&] { gaze->modifyPose(s, pose); }))
        return;
    // The joints below a turned joint keep their place and turn relative to it.
    std::vector<bool> moved(n, false);
    // One pass is enough because a parent is handled before its children; a joint whose parent
    // does not come earlier in the order is not carried along.
    for (size_t j = 0; j < n; ++j) {
        const s32 p = pose->templates != nullptr ? pose->templates[j].parent : -1;
        const bool own = !SameOri(pose->orientations[j], unmodifiedOrientations_[j]);
        if (p >= 0 && static_cast<size_t>(p) < j && moved[static_cast<size_t>(p)]) {
            const size_t q = static_cast<size_t>(p);
            FastOri parentInverse;
            FastOri::invert(unmodifiedOrientations_[q], &parentInverse);
            Triple offset, rest;
            // The offset from the parent is taken back into the parent's old frame and then turned
            // by its new one. If a parent at (0, 0, 1) makes a half turn about z, a child at (0,
            // 0.1, 1.2) moves to (0, -0.1, 1.2).
            offset.setToDifference(unmodifiedPositions_[j], unmodifiedPositions_[q]);
            FastOri::apply(offset, parentInverse, &rest);
            FastOri::apply(rest, pose->orientations[q], &pose->positions[j]);
            pose->positions[j].add(pose->positions[q]);
            // A joint the modifier turned itself keeps the orientation it was given; the others
            // keep their turn relative to the parent.
            if (!own) {
                FastOri local;
                FastOri::apply(unmodifiedOrientations_[j], parentInverse, &local);
                FastOri::apply(local, pose->orientations[q], &pose->orientations[j]);
            }
            moved[j] = true;
        }
        // A joint turned under an unmoved parent stays in place, but its children must follow it.
        if (own)
            moved[j] = true;
    }
}

// Builds the pose once per step and hands the same copy to later callers in that step. The result
// points into members that the next rebuild overwrites.
const SkeletonPoseResult* Avatar3::posedSkeleton()
{
    const u64 p = physicsStep();
    if (p == 0 || !skeletonLoaded_)
        return nullptr;
    PixSkeletonPoseSource* source = skeleton_->poseFace();
    const SkeletonPoseResult* posed = source != nullptr ? source->skeletonPoseAtStep(static_cast<s64>(p)) : nullptr;
    if (posed == nullptr)
        return nullptr;
    // A rebuilt skeleton has templates of its own.
    if (drawnPose_.step == static_cast<s64>(p) && drawnPose_.count == posed->count &&
        drawnPose_.templates == posed->templates)
        return &drawnPose_;
    // The gaze alters these copies, so the source's own arrays stay as they were.
    drawnPositions_.assign(posed->positions, posed->positions + posed->count);
    drawnOrientations_.assign(posed->orientations, posed->orientations + posed->count);
    drawnPose_ = *posed;
    drawnPose_.positions = drawnPositions_.data();
    drawnPose_.orientations = drawnOrientations_.data();
    // Marked first: the gaze may ask for the avatar's own points while it modifies.
    modifyPose(static_cast<s64>(p), &drawnPose_);
    return &drawnPose_;
}

void Avatar3::stepGaze()
{
    // Cleared first, so that each early return below leaves the avatar counted as not moved.
    movedThisStep_ = false;
    const u64 p = physicsStep();
    PiWobPresence* presence = displayedPresence();
    if (p == 0 || presence == nullptr || gaze_ == nullptr)
        return;
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    double radius = 0.0;
    if (presence->presencePositionAt(p, &position, &radius) != 0)
        return;
    if (presence->presenceOrientationAt(p, &orientation) != 0)
        orientation = FastOri::identity();
    if (PixAccAvatarTracker* tracker = avatarTracker())
        tracker->setAvatarBodyInfo(doid_, position, orientation);
    const FastOri goal = cameraGoalOrientation();
    // The squared distance between the quaternions. The limit of 1e-6 is a difference of 0.001, a
    // turn of about 0.002 radians; the position's 1e-12 is a move of 1e-6.
    const auto oriDistance = [](const FastOri& a, const FastOri& b) {
        const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
        return dx * dx + dy * dy + dz * dz + dw * dw;
    };
    Triple d;
    d.setToDifference(position, lastPresencePosition_);
    bool changed = !presenceKnown_ || oriDistance(orientation, lastPresenceOrientation_) > 1e-6 ||
                   d.lengthSquared() > 1e-12;
    if (!presenceKnown_ || !SameOri(goal, lastGoalOrientation_)) {
        lastGoalOrientation_ = goal;
        changed = true;
    }
    if (changed) {
        if (gaze_->isLooking())
            gaze_->reset();
        // Stored only on a change, so a drift too slow to pass the limits in one step adds up
        // against the old values until it does.
        lastPresencePosition_ = position;
        lastPresenceOrientation_ = orientation;
        presenceKnown_ = true;
    } else if (shownAtStart_) {
        gaze_->chooseTarget(static_cast<s64>(p));
    }
    // While the helper holds its watched target the avatar does not count as moved.
    movedThisStep_ = changed && !helperHoldsWatchedTarget();
}
