/*
 * Decides what an avatar looks at and bends its neck, head and eyes towards it. chooseTarget runs
 * the automatic looks, at nearby avatars or random points, while requestLookAt lets callers impose
 * a target when its priority is at least the current one. Both write current_, which modifyPose
 * reads to turn the neck and head joints and to hand the eye direction to the gaze user. Source,
 * user and environment must be set before chooseTarget or modifyPose does anything. Target
 * skeletons are not owned, so a termination watch follows each stored one and clears it when its
 * domain ends.
 */
#include "Av3/Av3Gaze.h"

#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Av3/PixAv3GazeUser.h"
#include "Av3/PixMasterRootRelAnimPoseModifier.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathFunc.h"
#include "Rnd/LxRandom.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <typeinfo>

namespace {

constexpr double DegreesPerRadian = 57.29577951308232;
constexpr int ChestJoint = 13;
constexpr int NeckJoint = 22;
// The highest of the three joint indexes, so modifyPose's size check against it covers the chest
// and neck too.
constexpr int HeadJoint = 23;
// Counted in modifyPose calls, not in steps.
constexpr int HoldFrames = 60;

const StringId& SkeletonFaceName()
{
    // Built on first use and kept, so the searches don't rebuild the name for every presence.
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixAv3AnimatableSkeleton));
    return name;
}

const StringId& ModifierFaceName()
{
    static const StringId name = InterfaceStringIdFromTypeInfo(typeid(PixMasterRootRelAnimPoseModifier));
    return name;
}

double Cos(double degrees)
{
    return MathCos(degrees / DegreesPerRadian);
}

double PitchOf(const Triple& v)
{
    // Degrees above the horizontal plane: (0, 1, -1) gives 45.
    return MathAtan2(v.y_, MathSqrt(v.x_ * v.x_ + v.z_ * v.z_)) * DegreesPerRadian;
}
double HeadingOf(const Triple& v)
{
    // Zero along -z and positive towards -x: (-1, 0, 0) gives 90 and (1, 0, 0) gives -90.
    return -MathAtan2(v.x_, -v.z_) * DegreesPerRadian;
}

double WrapDegrees(double d)
{
    // Brings an angle into [-180, 180]: 190 becomes -170. Both ends are left as they are.
    while (d > 180.0)
        d -= 360.0;
    while (d < -180.0)
        d += 360.0;
    return d;
}

double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A span of steps from script-set rates: truncated, a year of steps at most either way, 0 for no number.
s64 Steps(double v)
{
    constexpr double Limit = 1e9;
    // NaN fails both comparisons in Clamp and would come out unchanged, and casting it to an
    // integer is undefined.
    if (!(v == v))
        return 0;
    return static_cast<s64>(Clamp(v, -Limit, Limit));
}

// v turned into the frame whose orientation is o.
Triple IntoFrame(const Triple& v, const FastOri& o)
{
    FastOri inverse;
    FastOri::invert(o, &inverse);
    Triple out;
    FastOri::apply(v, inverse, &out);
    return out;
}

// What is being looked at and how strongly. The skeleton is borrowed. A random-point look has a
// priority but no skeleton, joint or doid.
struct Target
{
    PixAv3AnimatableSkeleton* skeleton = nullptr;
    int joint = -1;
    u64 doid = 0;
    int priority = Av3GazeNone;
};

class Av3Gaze final : public PixAv3Gaze, public PixMasterRootRelAnimPoseModifier
{
public:
    Av3Gaze()
    {
        lastNeck_.setIdentity();
        lastHead_.setIdentity();
        currentWatch_.setContext(&currentEnded_);
        savedWatch_.setContext(&savedEnded_);
    }
    // Drops both watches while the contexts they call back into still exist.
    ~Av3Gaze()
    {
        currentWatch_.watch(nullptr);
        savedWatch_.watch(nullptr);
    }

    void* getInterface(const StringId& name, int version) override
    {
        FidInnerScope fid(this);
        // The cast has to happen before the conversion to void*, because the modifier is the
        // second base and its address can differ from that of the whole object.
        if (version <= 0 && name == ModifierFaceName())
            return static_cast<PixMasterRootRelAnimPoseModifier*>(this);
        return nullptr;
    }
    void setGazeSource(PixAv3AnimatableSkeleton* source) override
    {
        FidInnerScope fid(this);
        source_ = source;
    }
    void setGazeUser(PixAv3GazeUser* user) override
    {
        FidInnerScope fid(this);
        user_ = user;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        FidInnerScope fid(this);
        environment_ = environment;
        // Directory and doid map are looked up again with each environment, so a null one clears
        // both and leaves no pointer from the previous one.
        directory_ = environment != nullptr ? GetWobPresenceDirectory(environment) : nullptr;
        doidMap_ =
            environment != nullptr ? static_cast<PixDoidDiraMap*>(environment->variable(DoidDiraMapEnvName)) : nullptr;
    }
    PixMasterRootRelAnimPoseModifier* poseModifier() override { return this; }

    void chooseTarget(s64 step) override;
    bool requestLookAt(u64 doid, int priority) override;

    u64 currentTarget(int* priority) override
    {
        FidInnerScope fid(this);
        if (priority != nullptr)
            *priority = current_.priority;
        return current_.doid;
    }
    bool isLooking() override
    {
        FidInnerScope fid(this);
        // A random point has no doid, so it needs its own test; a mouse or script look is reported
        // as not looking.
        return (current_.doid != 0 && current_.priority != Av3GazeMouseOrScript) ||
               current_.priority == Av3GazeRandomPoint;
    }
    void postpone() override
    {
        FidInnerScope fid(this);
        // Delays the next change of an automatic look. For a nearby avatar the search and the end
        // move by the same 60 steps, so their spacing stays; other priorities have no timers to
        // move.
        if (current_.priority == Av3GazeRandomPoint) {
            randomTimer_ += 60;
            if (secondPointSet_)
                secondTimer_ += 30;
        } else if (current_.priority == Av3GazeNearbyAvatar) {
            nextSearch_ += 60;
            lookEnd_ += 60;
        }
    }
    void setRandomLookRates(double intervalFactor, double rate) override
    {
        FidInnerScope fid(this);
        intervalFactor_ = intervalFactor;
        // Kept as an inverse because it scales a waiting time: a rate of 2 turns a random spread
        // of 300 steps into 150. Zero, negative and NaN rates leave the previous value.
        if (rate > 0)
            inverseRate_ = 1.0 / rate;
    }
    void setPriorityEnabled(bool enable, int priority) override
    {
        FidInnerScope fid(this);
        if (priority == Av3GazeAllPriorities) {
            mask_ = enable ? 0xffffffffu : 0u;
            return;
        }
        // Must precede the shifts, which are undefined for a negative or too large count.
        if (priority < 0 || priority > Av3GazeMouseOrScript)
            return;
        if (enable) {
            mask_ |= 1u << priority;
        } else {
            mask_ &= ~(1u << priority);
            // Switching off the priority now in use also ends its look, rather than merely
            // blocking later ones.
            if (current_.priority == priority)
                endLook(false);
        }
    }
    void setEnabled(bool enabled) override
    {
        FidInnerScope fid(this);
        // The target is kept. While disabled, modifyPose falls back to the user's own head
        // direction, and a look that still stands resumes on enabling.
        enabled_ = enabled;
    }
    void endTemporaryJoin() override
    {
        FidInnerScope fid(this);
        if (current_.priority != Av3GazeTemporaryJoin)
            return;
        // A join requested during another join saves a join as the look to return to; going back
        // to it would not end joining, so the look ends instead.
        if (saved_.priority == Av3GazeTemporaryJoin) {
            endLook(false);
            return;
        }
        const u64 old = current_.doid;
        setCurrent(saved_);
        if (old != current_.doid && user_ != nullptr)
            user_->onGazeTargetChanged(old, current_.doid, current_.priority, false);
    }
    void reset() override
    {
        FidInnerScope fid(this);
        resetLooks();
    }
    void deleteGaze() override { delete this; }

    void modifyPose(s64 step, SkeletonPoseResult* pose) override;

private:
    // When the current target's domain ends the look ends; when the saved one's ends it is forgotten.
    struct TargetEnded final : FidTerminationWatch::Context
    {
        TargetEnded(Av3Gaze* g, bool s) : gaze(g), saved(s) {}
        void onWatchedFidTerminated() override
        {
            if (saved)
                gaze->setSaved(Target());
            else
                gaze->endLook(false);
        }
        Av3Gaze* gaze;
        bool saved;
    };

    // Replaces the target and its watch together. A non-null skeleton should be stored through
    // this or setSaved, or nothing would clear it when its domain ends.
    void setCurrent(const Target& t)
    {
        current_ = t;
        currentWatch_.watch(t.skeleton);
    }
    void setSaved(const Target& t)
    {
        saved_ = t;
        savedWatch_.watch(t.skeleton);
    }

    void resetLooks()
    {
        // Only automatic looks lose their priority here; a stronger requested one survives a
        // reset.
        if (current_.priority <= Av3GazeNearbyAvatar)
            current_.priority = Av3GazeNone;
        randomPoint_ = Triple(0, 0, 0);
        secondPoint_ = Triple(0, 0, 0);
        secondPointSet_ = false;
        // Zero means unset for all four times, so the next chooseTarget call schedules a fresh
        // start.
        randomTimer_ = 0;
        secondTimer_ = 0;
        nextSearch_ = 0;
        lookEnd_ = 0;
        smoothing_ = 0.2;
    }

    void endLook(bool dropped)
    {
        // The pointer, priority and watch are cleared before the user is told, so a callback
        // cannot find a skeleton that is going away. The old doid is cleared after the call. A
        // look without a doid ends silently.
        const u64 old = current_.doid;
        current_.skeleton = nullptr;
        current_.joint = -1;
        current_.priority = Av3GazeNone;
        currentWatch_.watch(nullptr);
        if (old != 0 && user_ != nullptr)
            user_->onGazeTargetChanged(old, 0, 0, dropped);
        current_.doid = 0;
        nextSearch_ = 0;
        lookEnd_ = 0;
    }

    void schedule(s64 step)
    {
        // With a factor of 1 the search comes 100 to 300 steps ahead, and the look ends 400 to 600
        // after that. At step 1000 with both draws 0.5, the search is at 1200 and the end at 1700.
        // Steps bounds the script's factor before the cast.
        nextSearch_ = step + 100 + Steps(LxRandom::getRandomDouble() * intervalFactor_ * 200.0);
        lookEnd_ = nextSearch_ + 400 + static_cast<s64>(LxRandom::getRandomDouble() * 200.0);
    }

    // Sets or fires a random-look timer; on firing gives the heading and pitch to turn by.
    bool timerFires(s64 step, s64* timer, int interval, int spread, double headingRange, double pitchRange,
                    double* heading, double* pitch)
    {
        // An unset timer is armed without firing, so the first look comes after a full wait. A
        // fired one is armed again at once.
        const bool fire = *timer != 0 && step > *timer;
        if (*timer != 0 && !fire)
            return false;
        *timer = step + interval + Steps(spread * LxRandom::getRandomDouble() * inverseRate_);
        if (!fire)
            return false;
        // Sum and difference of the same two draws favour small turns and never give the full
        // heading and full pitch together. Draws 0.9 and 0.7 with ranges 30 and 7 give heading 18
        // and pitch 1.4.
        const double r1 = LxRandom::getRandomDouble();
        const double r2 = LxRandom::getRandomDouble();
        *heading = (r1 + r2 - 1.0) * headingRange;
        *pitch = (r1 - r2) * pitchRange;
        return true;
    }

    // The point 10 ahead of the top of the spine along the head turned by heading and pitch.
    Triple randomLookPoint(const Triple& spine, double heading, double pitch)
    {
        // Works on a copy of the user's head orientation. The result is a fixed world point, so
        // the head keeps turning towards it as the avatar moves, and its distance of 10 lies
        // within the reach of 20 that modifyPose allows.
        FastOri turned = user_->headOrientation();
        turned.preApplyRelativeHeadingPitchRoll(heading, pitch, 0.0);
        Triple p = turned.front();
        p.scale(10.0);
        p.add(spine);
        return p;
    }

    PixAv3AnimatableSkeleton* source_ = nullptr;
    PixAv3GazeUser* user_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    PixDoidDiraMap* doidMap_ = nullptr;

    Target current_;
    Target saved_;
    // Declared before the watches that point to them, so they are destroyed after them.
    TargetEnded currentEnded_{this, false};
    TargetEnded savedEnded_{this, true};
    FidTerminationWatch currentWatch_;
    FidTerminationWatch savedWatch_;
    // While above zero, requests other than mouse or script ones are refused.
    int hold_ = 0;
    // Bit p permits looks of priority p.
    u32 mask_ = 0xffffffffu;

    s64 nextSearch_ = 0;
    s64 lookEnd_ = 0;
    s64 randomTimer_ = 0;
    s64 secondTimer_ = 0;
    Triple randomPoint_{0, 0, 0};
    Triple secondPoint_{0, 0, 0};
    bool secondPointSet_ = false;

    // The share of the remaining angle covered at each modifyPose call.
    double smoothing_ = 0.2;
    double smoothHeading_ = 0.0;
    double smoothPitch_ = 0.0;
    double intervalFactor_ = 1.0;
    double inverseRate_ = 1.0;

    bool enabled_ = true;
    bool wasLooking_ = false;
    // The weight of the previously shown neck and head in the blend; zero or less means no blend.
    float fade_ = 0.0f;
    FastOri lastNeck_;
    FastOri lastHead_;
};

bool Av3Gaze::requestLookAt(u64 doid, int priority)
{
    FidInnerScope fid(this);
    // The range test comes first so that the shift stays defined.
    if (priority < 0 || priority > Av3GazeMouseOrScript || (mask_ & (1u << priority)) == 0 || !enabled_)
        return false;
    // An avatar cannot be told to look at itself.
    if (source_ != nullptr && doid != 0 && doid == source_->ownerDoid())
        return false;
    // Each mouse or script request renews the hold, even if its target then can't be found, so
    // weaker requests don't flicker in between.
    if (priority == Av3GazeMouseOrScript)
        hold_ = HoldFrames;
    else if (hold_ > 0)
        return false;
    // Equal priority passes, so a newer request replaces an older one of the same kind.
    if (priority < current_.priority)
        return false;
    // Doid 0 is a request to stop looking and counts as granted. It still had to pass the priority
    // test above.
    if (doid == 0 || doidMap_ == nullptr) {
        resetLooks();
        endLook(false);
        return true;
    }
    auto* skeleton = static_cast<PixAv3AnimatableSkeleton*>(doidMap_->interfaceOfDoid(doid, SkeletonFaceName(), -1));
    if (skeleton == nullptr)
        return false;
    const int joint = skeleton->humanoidPointIndex(u"Head");
    if (joint < 0)
        return false;
    if (priority == Av3GazeTemporaryJoin) {
        if (user_ != nullptr)
            user_->onGazeTemporaryJoin(Av3GazeTemporaryJoinStarts, doid);
        // Saved before setCurrent overwrites it, so endTemporaryJoin can go back to it.
        setSaved(current_);
    } else if (current_.priority == Av3GazeTemporaryJoin && user_ != nullptr) {
        user_->onGazeTemporaryJoin(Av3GazeTemporaryJoinReplaced, doid);
    }
    const u64 old = current_.doid;
    setCurrent(Target{skeleton, joint, doid, priority});
    // Told last, when currentTarget already gives the new answer, and not at all if the same doid
    // merely changed priority.
    if (old != doid && user_ != nullptr)
        user_->onGazeTargetChanged(old, doid, priority, false);
    return true;
}

void Av3Gaze::chooseTarget(s64 step)
{
    FidInnerScope fid(this);
    // Stronger looks than a nearby avatar belong to requestLookAt and are neither timed nor
    // replaced here.
    if (source_ == nullptr || user_ == nullptr || environment_ == nullptr || current_.priority > Av3GazeNearbyAvatar ||
        !enabled_)
        return;
    if (nextSearch_ == 0) {
        schedule(step);
        return;
    }
    Triple spine, eye;
    FastOri spineOri, eyeOri;
    // Both own points are needed to judge visibility; without them no search or random look
    // starts, and a running look is ended only by time or by its target's head being unavailable.
    const bool placed = source_->humanoidPointWorld(Av3HumanoidPointTopOfSpine, &spine, &spineOri) &&
                        source_->humanoidPointWorld(Av3HumanoidPointHead, &eye, &eyeOri);
    if (current_.skeleton != nullptr) {
        Triple head;
        FastOri headOri;
        if (!current_.skeleton->humanoidPointWorld(current_.joint, &head, &headOri)) {
            endLook(false);
        } else if ((placed && !Av3GazeInFieldOfView(eye, head, spineOri, Cos(60.0), Cos(60.0), 225.0)) ||
                   step > lookEnd_) {
            // Reported as dropped: the target left the 60-degree limits or the distance of 15 (225
            // squared), or its time ran out. Ending clears the schedule, so another avatar is
            // searched for only after a new wait.
            endLook(true);
        }
    } else if (step > nextSearch_ && directory_ != nullptr && (mask_ & (1u << Av3GazeNearbyAvatar)) != 0 && placed) {
        // Scheduled before searching, so an empty result also waits for the next interval instead
        // of searching at every step.
        schedule(step);
        Triple centre = eyeOri.front();
        centre.scale(0.15);
        centre.add(eye);
        const u64 own = source_->ownerDoid();
        const u64 s = static_cast<u64>(step);
        u32 best = 0;
        Target winner;
        PixWobPresenceIterator* it = directory_->presencesInSphere(centre, 3.0);
        while (it != nullptr) {
            PiWobPresence* presence = it->nextPresence();
            if (presence == nullptr)
                break;
            const u64 doid = presence->presenceDoid();
            if (doid == own || presence->presenceCurrentStep() == 0)
                continue;
            auto* skeleton =
                static_cast<PixAv3AnimatableSkeleton*>(presence->presenceQueryInterface(SkeletonFaceName(), -1));
            if (skeleton == nullptr)
                continue;
            const int joint = skeleton->humanoidPointIndex(u"Head");
            Triple head;
            FastOri headOri;
            if (joint < 0 || !skeleton->humanoidPointWorld(joint, &head, &headOri) ||
                !Av3GazeInFieldOfView(eye, head, spineOri, Cos(60.0), Cos(60.0), 225.0))
                continue;
            // Mixing the step into the doid varies the winner over time without depending on the
            // iteration order. At step 3, doids 5 and 9 give 6 and 10, so 9 wins; at step 12 they
            // give 9 and 5, so 5 wins.
            const u32 key =
                static_cast<u32>(doid >> 32) ^ static_cast<u32>(s) ^ static_cast<u32>(s >> 32) ^ static_cast<u32>(doid);
            if (key > best) {
                best = key;
                winner = Target{skeleton, joint, doid, Av3GazeNearbyAvatar};
            }
        }
        // Leaving through the break keeps the iterator non-null, so it is released here once. The
        // winner is applied afterwards, with no callback during the iteration.
        if (it != nullptr)
            it->releaseIterator();
        if (winner.skeleton != nullptr) {
            const u64 old = current_.doid;
            setCurrent(winner);
            if (old != winner.doid)
                user_->onGazeTargetChanged(old, winner.doid, Av3GazeNearbyAvatar, false);
        }
    }
    // Also reached in the call that has just ended a look at an avatar, so a random look can
    // follow without a gap.
    if (current_.priority < Av3GazeNearbyAvatar && (mask_ & (1u << Av3GazeRandomPoint)) != 0 && placed) {
        double heading = 0, pitch = 0;
        if (timerFires(step, &randomTimer_, 100, 300, 30.0, 7.0, &heading, &pitch)) {
            randomPoint_ = randomLookPoint(spine, heading, pitch);
            // Random looks move the head at half the usual rate; resetLooks restores 0.2.
            smoothing_ = 0.1;
            current_.priority = Av3GazeRandomPoint;
            if (current_.doid != 0) {
                const u64 old = current_.doid;
                current_.doid = 0;
                current_.skeleton = nullptr;
                current_.joint = -1;
                currentWatch_.watch(nullptr);
                user_->onGazeTargetChanged(old, 0, 0, true);
            }
            // The eyes start on the same point as the head and wander off when the second timer
            // fires.
            secondPoint_ = randomPoint_;
            if (LxRandom::getRandomDouble() < 0.5)
                user_->blink();
        }
        if (current_.priority == Av3GazeRandomPoint &&
            timerFires(step, &secondTimer_, 50, 350, 35.0, 15.0, &heading, &pitch)) {
            secondPoint_ = randomLookPoint(spine, heading, pitch);
            secondPointSet_ = true;
            if (LxRandom::getRandomDouble() < 0.8)
                user_->blink();
        }
    }
}

void Av3Gaze::modifyPose(s64 step, SkeletonPoseResult* pose)
{
    FidInnerScope fid(this);
    if (source_ == nullptr || user_ == nullptr || environment_ == nullptr || pose == nullptr ||
        pose->count <= HeadJoint)
        return;
    // Counted down before the posture tests, so the hold also runs out while the avatar is lying
    // down.
    if (hold_ > 0)
        --hold_;
    const FastOri chest = pose->orientations[ChestJoint];
    FastOri neck = pose->orientations[NeckJoint];
    FastOri head = pose->orientations[HeadJoint];
    bool looking = false;
    Triple position;
    FastOri orientation;
    // Gaze needs a posed step, a known world placement and a chest leaning less than 85 degrees
    // from upright. Otherwise the animated neck and head stay, apart from sway and fade.
    if (user_->isPosedAtStep(step) && source_->stateAtStep(step, &position, &orientation) &&
        Triple::dotProduct(chest.up(), Triple::yUnitVector()) > Cos(85.0)) {
        Triple eye;
        FastOri::apply(pose->positions[HeadJoint], orientation, &eye);
        eye.add(position);
        // The neck relative to the chest and the head relative to the neck are kept, so the
        // animation's own bend survives when the gaze turn is put between them and the chest.
        FastOri chestInverse, neckInverse, neckRel, headRel;
        FastOri::invert(chest, &chestInverse);
        FastOri::invert(neck, &neckInverse);
        FastOri::apply(neck, chestInverse, &neckRel);
        FastOri::apply(head, neckInverse, &headRel);

        // The direction used when there is no target, turned from world space into the avatar's
        // frame, in which the joint orientations are given.
        Triple look = IntoFrame(user_->headOrientation().front(), orientation);
        bool hasPoint = false;
        Triple point;
        PixAv3AnimatableSkeleton* targetObject = nullptr;
        if (enabled_ && current_.priority == Av3GazeRandomPoint) {
            point = randomPoint_;
            hasPoint = true;
        } else if (enabled_ && current_.priority >= Av3GazeNearbyAvatar && current_.skeleton != nullptr) {
            FastOri unused;
            hasPoint = current_.skeleton->humanoidPointWorld(current_.joint, &point, &unused);
            targetObject = current_.skeleton;
        }
        if (hasPoint) {
            FastOri headWorld;
            FastOri::apply(head, orientation, &headWorld);
            // Looser than the limits for choosing a target, with 110 and 80 degrees and a distance
            // of 20, so a look isn't lost the moment the head or target moves a little.
            if (Av3GazeInFieldOfView(eye, point, headWorld, Cos(110.0), Cos(80.0), 400.0)) {
                Triple d = point;
                d.subtract(eye);
                d.normalize();
                look = IntoFrame(d, orientation);
                looking = true;
            } else {
                endLook(true);
                targetObject = nullptr;
            }
        }

        const Triple chestFront = chest.front();
        const double p0 = PitchOf(chestFront);
        const double h0 = HeadingOf(chestFront);
        const double pitchLo = p0 - 25.0 > -90.0 ? p0 - 25.0 : -90.0;
        const double pitchHi = p0 + 60.0 < 90.0 ? p0 + 60.0 : 90.0;
        // The head may turn 70 degrees to either side of the chest. At h0 = 150 the limits wrap to
        // 80 and -140; the upper becomes 220, and a wanted -150 becomes 210, so the clamp compares
        // angles on one continuous range.
        const double headingLo = WrapDegrees(h0 - 70.0);
        double headingHi = WrapDegrees(h0 + 70.0);
        double wantedHeading = HeadingOf(look);
        if (headingHi < headingLo) {
            headingHi += 360.0;
            if (wantedHeading < 0)
                wantedHeading += 360.0;
        }
        const double wantedPitch = Clamp(PitchOf(look), pitchLo, pitchHi);
        wantedHeading = Clamp(wantedHeading, headingLo, headingHi);
        // Covers a fixed share of the gap per call: with 0.2, going from 0 towards 10 gives 2,
        // then 3.6.
        smoothPitch_ = (1.0 - smoothing_) * smoothPitch_ + smoothing_ * wantedPitch;
        smoothHeading_ = (1.0 - smoothing_) * smoothHeading_ + smoothing_ * wantedHeading;
        // If the chest has turned away, or the heading range has shifted by 360, the old smoothed
        // angle no longer fits the limits; the clamped target is taken directly rather than
        // swinging through the gap.
        if (smoothPitch_ < pitchLo || smoothPitch_ > pitchHi)
            smoothPitch_ = wantedPitch;
        if (smoothHeading_ < headingLo || smoothHeading_ > headingHi)
            smoothHeading_ = wantedHeading;

        // Turns are taken about the chest: the neck takes part of the turn, the head ends at all of it.
        const double turnHeading = smoothHeading_ - h0;
        const double turnPitch = smoothPitch_ - p0;
        FastOri neckTurn, headTurn;
        neckTurn.setIdentity();
        // A turn of 50 degrees with a pitch of 20 gives the neck 40 and 15.
        neckTurn.preApplyRelativeHeadingPitchRoll(0.8 * turnHeading, 0.75 * turnPitch, 0.0);
        headTurn.setIdentity();
        headTurn.preApplyRelativeHeadingPitchRoll(turnHeading, turnPitch, 0.0);
        FastOri t;
        FastOri::apply(neckRel, neckTurn, &t);
        FastOri::apply(t, chest, &neck);
        // Starts again from the untouched neckRel with the full turn; building on the turned neck
        // would count its share twice.
        FastOri::apply(neckRel, headTurn, &t);
        FastOri headInChest;
        FastOri::apply(headRel, t, &headInChest);
        FastOri::apply(headInChest, chest, &head);

        Triple eyes = look;
        // In a random look the eyes may go to their own point while the head stays on the first
        // one.
        if (current_.priority == Av3GazeRandomPoint && secondPointSet_ && targetObject == nullptr) {
            Triple d = secondPoint_;
            d.subtract(eye);
            // Normalizing needs a length, so a point practically at the eye keeps the head's
            // direction.
            if (d.lengthSquared() > 1e-12) {
                d.normalize();
                eyes = IntoFrame(d, orientation);
            }
        }
        // Given the head before sway and fade are added below.
        user_->setEyeLook(head, eyes, looking);
    } else {
        user_->setEyeLook(head, head.front(), false);
    }

    // Idle sway, its phase set by the doid.
    const u32 u = static_cast<u32>(static_cast<u32>(source_->ownerDoid()) - 69001u);
    // Unsigned arithmetic wraps, so any doid and step give a defined phase. The offset keeps
    // avatars from swaying in unison.
    const u32 x = static_cast<u32>(static_cast<u32>(step) + static_cast<u32>(static_cast<double>(u) * 0.01));
    // At most 0.3 degrees on each axis, with three different frequencies so the combined motion
    // doesn't visibly repeat.
    head.preApplyRelativeHeadingPitchRoll(0.3 * MathSin(0.03 * x), 0.3 * MathSin(0.04 * x), 0.3 * MathSin(0.05 * x));

    // Starting or ending a look would make the joints jump. The first blended pose is nine tenths
    // the previous one, and that share falls by a tenth per call.
    if (looking != wasLooking_)
        fade_ = 0.9f;
    wasLooking_ = looking;
    if (fade_ > 0.0f) {
        FastOri n, h;
        n.lerp(lastNeck_, neck, 1.0 - fade_);
        h.lerp(lastHead_, head, 1.0 - fade_);
        neck = n;
        head = h;
        fade_ -= 0.1f;
    }
    pose->orientations[NeckJoint] = neck;
    pose->orientations[HeadJoint] = head;
    // Stores the blended result on every call, so a fade starts from what was last shown, even if
    // another is still running.
    lastNeck_ = neck;
    lastHead_ = head;
}

}  // namespace

bool Av3GazeInFieldOfView(const Triple& eye, const Triple& target, const FastOri& eyeOrientation,
                          double minHorizontalCos, double minVerticalCos, double maxDistanceSquared)
{
    Triple d = target;
    d.subtract(eye);
    const double dsq = d.lengthSquared();
    // A target within about 0.001 of the eye has no usable direction and counts as not visible.
    if (dsq <= 1e-6 || dsq > maxDistanceSquared)
        return false;
    d.normalize();
    const Triple front = eyeOrientation.front();
    const double horizontal = Triple::planeProjectedDotProduct(eyeOrientation.up(), front, d);
    const double vertical = Triple::planeProjectedDotProduct(eyeOrientation.right(), front, d);
    // The horizontal measure keeps its sign, so it decides between front and back; the vertical
    // one is taken without sign and only limits steepness. A horizontal cosine of 0.7 passes a
    // 60-degree limit of 0.5.
    return horizontal >= minHorizontalCos && (vertical < 0 ? -vertical : vertical) >= minVerticalCos;
}

PixAv3Gaze* NewAv3Gaze()
{
    // The caller owns the object and frees it through deleteGaze.
    return ZAMTA_NEW(Av3Gaze)();
}
