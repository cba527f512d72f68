/*
 * Keeps a table of fixed cameras and one of procedural cameras, addressed by number, and plays a
 * sequence of cuts, dollies, delays and wink-outs on the user's view. Setters change a camera's
 * record, append() queues entries, and step() plays one entry at a time through playEntry(). Both
 * step() and the setters reach the view through apply(), which asks prepare() for a fixed camera's
 * target. base_ is the camera to rest on when nothing plays, current_ the one last applied. The
 * view itself, advisable_, is there only between startControllingCamera() and
 * stopControllingCamera(); without it apply() just remembers the camera.
 */
#include "Experience/ExperienceCameras.h"

#include "Experience/ExperienceGeometry.h"
#include "Experience/ExperienceLog.h"
#include "Fid/Fid.h"
#include "Math/MathFunc.h"

#include <algorithm>
#include <vector>

namespace {
using namespace experience_log;
LogFacilityHandle sLog(u"Experience");

// Fields of view are held in degrees while MathTan and MathAtan work in radians: half of 45
// degrees is 22.5 / 57.2958 = 0.3927.
constexpr double DegreesPerRadian = 57.29577951308232;


}  // namespace

// The geometry is kept as a plain pointer and not owned, so it has to stay valid for as long as
// cameras are placed or stepped.
ExperienceCameras::ExperienceCameras(PixExperienceSlotGeometry* geometry) : geometry_(geometry)
{
    resetSequence();
}

// Releases the procedural cameras and nothing else. The advisor manager holds this object's
// address while the view is taken, so giveViewBack() belongs before destruction.
ExperienceCameras::~ExperienceCameras()
{
    for (PixExperienceCamera*& c : procedural_)
        if (PixExperienceCamera* gone = c) {
            // The table entry is emptied before the release, so nothing reached from release() can
            // find the dying camera here.
            c = nullptr;
            gone->release();
        }
}

void ExperienceCameras::invalid(const char16_t* operation, u64 id)
{
    ZLOG(sLog, PriorityError, u"ExperienceFramework1::%s: undefined camera id %llu\n", operation, Ull(id));
}

// The setters that need a live fixed camera go through here. The range is tested before the table
// is indexed, and both an id out of range and a free entry are logged under the caller's name and
// answered with null. Id 1 is entry 0, id 128 entry 127.
ExperienceCameras::Fixed* ExperienceCameras::allocatedFixed(u64 id, const char16_t* operation)
{
    if (!IsFixed(id) || !fixed_[id - ExperienceFirstFixedCamera].allocated) {
        invalid(operation, id);
        return nullptr;
    }
    return &fixed_[id - ExperienceFirstFixedCamera];
}

// Tests the id's range only, not whether the camera is allocated, so a sequence may name a camera
// that has been released.
bool ExperienceCameras::known(u64 id, const char16_t* operation)
{
    if (IsFixed(id) || IsProcedural(id))
        return true;
    invalid(operation, id);
    return false;
}

// Fixed cameras.

void ExperienceCameras::addCameraOffset(u64 id, double x, double y, double z)
{
    if (!IsFixed(id)) {
        invalid(u"addCameraOffset", id);
        return;
    }
    Fixed& c = fixed_[id - ExperienceFirstFixedCamera];
    // An offset turns an anchored position into a plain world point. With the old mode kept, the
    // next recompute() would derive the position from its anchor again and lose the offset. The
    // look-at point keeps its own placement.
    c.positionPlacement.mode = World;
    c.position.add(Triple(x, y, z));
    // Makes prepare() read the record again even though the camera is the one it prepared last.
    // The flag is shared by all cameras.
    parametersChanged_ = true;
    if (current_ == id)
        apply(id, false);
}

void ExperienceCameras::addCameraLookAtOffset(u64 id, double x, double y, double z)
{
    if (!IsFixed(id)) {
        invalid(u"addCameraLookAtOffset", id);
        return;
    }
    Fixed& c = fixed_[id - ExperienceFirstFixedCamera];
    c.lookAtPlacement.mode = World;
    c.lookAt.add(Triple(x, y, z));
    parametersChanged_ = true;
    if (current_ == id)
        apply(id, false);
}

void ExperienceCameras::setCameraFov(u64 id, double fov)
{
    // A procedural id passes known() without a log line but has no field of view here, so it is
    // left alone.
    if (!known(id, u"setCameraFov") || !IsFixed(id))
        return;
    // Unlike a moved position, this is not applied at once: the new value reaches the view the
    // next time prepare() runs for the camera.
    fixed_[id - ExperienceFirstFixedCamera].fov = fov;
    parametersChanged_ = true;
}

// Takes the lowest free entry, so ids of released cameras are handed out again. Entry 0 gives id
// 1, which keeps 0 free to mean no camera.
u64 ExperienceCameras::newFixedCamera()
{
    size_t i = 0;
    while (i < fixed_.size() && fixed_[i].allocated)
        ++i;
    if (i == fixed_.size()) {
        ZLOG(sLog, PriorityError, u"tag=3c5c3787 Script allocated too many cameras! Last camera overwritten.");
        // With all 128 taken, entry 127 is reused: an earlier holder of id 128 now addresses the
        // new camera.
        i = fixed_.size() - 1;
    }
    Fixed& c = fixed_[i];
    // releaseCamera() only clears the allocated flag, so the former camera's settings and
    // placements have to be wiped here.
    c = Fixed{};
    c.allocated = true;
    c.name = StringId(u"Unknown");
    // The new camera looks at the point one up vector from the prop's root and stands one back
    // vector behind that. Both are world points and do not follow the root afterwards.
    const Triple root = geometry_->propRootPosition();
    const FastOri o = geometry_->propRootOrientation();
    c.lookAt = TripleSum(root, o.up());
    c.position = TripleSum(c.lookAt, o.back());
    parametersChanged_ = true;
    return ExperienceFirstFixedCamera + i;
}

// Works out an anchored point in the world. True means the point was written; false means the
// caller keeps the point it has, which is also the answer for world mode.
bool ExperienceCameras::placed(Placement& p, Triple* point)
{
    switch (p.mode) {
    case OffRoot:
        *point = TripleSum(geometry_->propRootPosition(), ExperienceRotated(p.offset, geometry_->propRootOrientation()));
        return true;
    case OffModel:
        if (geometry_->modelJointOffsetPosition(p.node.c_str(), p.offset, point))
            return true;
        // Leaving the switch drops the anchor for good: later calls no longer look for the node,
        // even if it comes back, until the script places the camera again.
        break;
    case OffAvatar:
        if (geometry_->avatarJointOffsetPosition(p.slot, p.node.c_str(), p.offset, point))
            return true;
        break;
    default:
        return false;
    }
    // The node or joint is gone: the point stays where it was, in world mode.
    p.mode = World;
    return false;
}

// Refreshes both points from their anchors, each on its own, so one can be anchored while the
// other is a world point. The change flag is raised even when neither moved, which makes prepare()
// take the position anew.
void ExperienceCameras::recompute(Fixed& c)
{
    Triple p;
    if (placed(c.positionPlacement, &p))
        c.position = p;
    if (placed(c.lookAtPlacement, &p))
        c.lookAt = p;
    parametersChanged_ = true;
}

// The common path of the six placement setters; lookAt picks which of the camera's two placements
// is replaced, and the other is untouched.
void ExperienceCameras::place(u64 id, bool lookAt, int mode, int slot, const WChar* node, double x, double y, double z,
                              const char16_t* operation)
{
    // The slot is checked for an avatar anchor alone, because placed() reads it in no other mode.
    if (mode == OffAvatar && (!IsFixed(id) || slot < 0 || slot >= geometry_->slotCount())) {
        ZLOG(sLog, PriorityError, u"tag=3482f59e Bad arguments to setCameraLookAtPosOffAvatar, skipping this!");
        return;
    }
    Fixed* c = allocatedFixed(id, operation);
    if (!c)
        return;
    Placement& p = lookAt ? c->lookAtPlacement : c->positionPlacement;
    p.mode = mode;
    p.slot = slot;
    // A string cannot be built from a null pointer, so the root setters' missing node becomes an
    // empty name.
    p.node = node ? node : u"";
    p.offset = Triple(x, y, z);
    // The anchor is resolved at once. If the node or joint cannot be found now, the placement is
    // already back in world mode here and the old point stands.
    recompute(*c);
    if (current_ == id)
        apply(id, false);
}

void ExperienceCameras::setCameraPosOffRoot(u64 id, double x, double y, double z)
{
    place(id, false, OffRoot, 0, nullptr, x, y, z, u"setCameraPosOffRoot");
}

void ExperienceCameras::setCameraPosOffModel(u64 id, const WChar* node, double x, double y, double z)
{
    place(id, false, OffModel, 0, node, x, y, z, u"setCameraPosOffModel");
}

void ExperienceCameras::setCameraPosOffAvatar(u64 id, int slot, const WChar* joint, double x, double y, double z)
{
    place(id, false, OffAvatar, slot, joint, x, y, z, u"setCameraPosOffAvatar");
}

void ExperienceCameras::setCameraLookAtPosOffRoot(u64 id, double x, double y, double z)
{
    place(id, true, OffRoot, 0, nullptr, x, y, z, u"setCameraLookAtPosOffRoot");
}

void ExperienceCameras::setCameraLookAtPosOffModel(u64 id, const WChar* node, double x, double y, double z)
{
    place(id, true, OffModel, 0, node, x, y, z, u"setCameraLookAtPosOffModel");
}

void ExperienceCameras::setCameraLookAtPosOffAvatar(u64 id, int slot, const WChar* joint, double x, double y, double z)
{
    place(id, true, OffAvatar, slot, joint, x, y, z, u"setCameraLookAtPosOffAvatar");
}

// The member pointer names the field to write. Values are stored as given, with no range check,
// and the view is not touched: apply() and playEntry() read these fields from the record each time
// they run.
void ExperienceCameras::setNumber(u64 id, const char16_t* operation, double Fixed::*field, double value)
{
    if (Fixed* c = allocatedFixed(id, operation))
        c->*field = value;
}

void ExperienceCameras::setCameraPositionPullTightness(u64 id, double value)
{
    setNumber(id, u"setCameraPositionPullTightness", &Fixed::positionPullTightness, value);
}

void ExperienceCameras::setCameraFocusPullTightness(u64 id, double value)
{
    setNumber(id, u"setCameraFocusPullTightness", &Fixed::focusPullTightness, value);
}

void ExperienceCameras::setCameraFovTightness(u64 id, double value)
{
    setNumber(id, u"setCameraFovTightness", &Fixed::fovTightness, value);
}

void ExperienceCameras::setCameraTightnessTightness(u64 id, double value)
{
    setNumber(id, u"setCameraTightnessTightness", &Fixed::tightnessTightness, value);
}

void ExperienceCameras::setCameraMaxVelocity(u64 id, double value)
{
    setNumber(id, u"setCameraMaxVelocity", &Fixed::maxVelocity, value);
}

void ExperienceCameras::setCameraNearClipDistance(u64 id, double distance)
{
    if (Fixed* c = allocatedFixed(id, u"setCameraNearClipDistance")) {
        // A flag of its own, so that a distance of 0 counts as set.
        c->nearClipSet = true;
        c->nearClipDistance = distance;
    }
}

void ExperienceCameras::setCameraUiType(u64 id, int type)
{
    if (Fixed* c = allocatedFixed(id, u"setCameraUiType"))
        c->uiType = type;
}

void ExperienceCameras::setCameraName(u64 id, const WChar* name)
{
    if (Fixed* c = allocatedFixed(id, u"setCameraName"))
        c->name = StringId(name ? name : u"");
}

void ExperienceCameras::setCameraEnsureVisibility(bool on)
{
    ZLOG(sLog, PriorityDetail, u"ExperienceFramework1::setCameraEnsureVisibility %d", on ? 1 : 0);
    ensureVisibility_ = on;
}

void ExperienceCameras::setCameraMaxFov(double fov)
{
    ZLOG(sLog, PriorityDetail, u"ExperienceFramework1::setCameraMaxFov %f", fov);
    // Caps only the field of view that prepare() widens for a blocked camera; the camera's own
    // value is not limited by it.
    maxFov_ = fov;
}

// Procedural cameras.

u64 ExperienceCameras::newProceduralCamera(const WChar* kind)
{
    PixExperienceCamera* camera = NewExperienceProceduralCamera(kind);
    if (!camera) {
        ZLOG(sLog, PriorityError, u"tag=bd5e3cd1 Unknown procedural camera: %s", kind ? kind : u"");
        // 0 is no camera's id; cutTo() and dollyTo() ignore it silently.
        return 0;
    }
    size_t i = 0;
    while (i < procedural_.size() && procedural_[i])
        ++i;
    // A full table gives up its last camera. If that one drives the view it has to hand over
    // control before it is released, since stopProceduralControl() still calls into it.
    if (i == procedural_.size()) {
        i = procedural_.size() - 1;
        PixExperienceCamera* gone = procedural_[i];
        procedural_[i] = nullptr;
        if (activeProcedural_ == gone)
            stopProceduralControl();
        gone->release();
        ZLOG(sLog, PriorityError,
             u"tag=43eef04a Script allocated too many procedural cameras! Last camera overwritten.");
    }
    procedural_[i] = camera;
    // Geometry and user are set before the id is returned, so they are in place before any
    // argument, start or step reaches the camera.
    camera->setSlotGeometry(geometry_);
    camera->setCameraUser(this);
    return ExperienceFirstProceduralCamera + i;
}

void ExperienceCameras::setProceduralCameraStringArg(u64 id, u32 index, const WChar* text)
{
    // procedural() indexes without a check, so the range test comes first. An empty entry gives
    // null and is reported like an undefined id.
    PixExperienceCamera* c = IsProcedural(id) ? procedural(id) : nullptr;
    if (!c) {
        invalid(u"setProceduralCameraStringArg", id);
        return;
    }
    c->setNthArgument(index, text ? text : u"");
}

void ExperienceCameras::setProceduralCameraNumberArg(u64 id, u32 index, double value)
{
    PixExperienceCamera* c = IsProcedural(id) ? procedural(id) : nullptr;
    if (!c) {
        invalid(u"setProceduralCameraNumberArg", id);
        return;
    }
    c->setNthArgument(index, value);
}

void ExperienceCameras::releaseCamera(u64 id)
{
    if (!known(id, u"releaseCamera"))
        return;
    if (IsFixed(id)) {
        // Only the flag goes. A released camera that is on view stays there, and sequence entries
        // naming it still play from the values left in its record.
        fixed_[id - ExperienceFirstFixedCamera].allocated = false;
        return;
    }
    PixExperienceCamera*& slot = procedural_[id - ExperienceFirstProceduralCamera];
    if (PixExperienceCamera* gone = slot) {
        // The view is let go while the camera still exists; after the release activeProcedural_
        // would point at a dead object.
        if (activeProcedural_ == gone)
            stopProceduralControl();
        slot = nullptr;
        gone->release();
    }
}

// Sequences.

void ExperienceCameras::append(int kind, u64 value)
{
    // When re-evaluation is marked, the entries already played are dropped and the ones still to
    // play move to the front before this one is added. beginCameraSequence() clears the mark, so
    // it is put back at the end and the next append does the same.
    const bool marked = reevaluate_;
    if (marked)
        beginCameraSequence();
    int end = 0;
    while (end < SequenceLength && sequence_[end].kind != End)
        ++end;
    // The last entry stays the end marker: a full sequence takes nothing more.
    if (end >= SequenceLength - 1) {
        ZLOG(sLog, PriorityError, u"ExperienceFramework1: camera sequence full (%d entries), entry of kind %d dropped\n",
             SequenceLength, kind);
    } else {
        // The end marker moves one on. Entry 62 is the last that can be filled, with the marker in
        // entry 63.
        sequence_[end] = {kind, value};
        sequence_[end + 1] = {End, 0};
    }
    if (marked)
        reevaluate_ = true;
}

void ExperienceCameras::delay(s64 steps)
{
    if (steps > 0)
        append(Delay, static_cast<u64>(steps));
}

void ExperienceCameras::cutTo(u64 id)
{
    if (id == 0 || !known(id, u"cutTo"))
        return;
    // Appending comes before the test of temporary_, because append() may begin a new sequence and
    // so end a temporary one.
    append(Cut, id);
    // The base becomes the camera the view rests on after the sequence. A temporary sequence
    // leaves it alone, so the view cuts back to the old base when it ends.
    if (!temporary_)
        base_ = id;
}

void ExperienceCameras::dollyTo(u64 id)
{
    if (id == 0 || !known(id, u"dollyTo"))
        return;
    append(Dolly, id);
    if (!temporary_)
        base_ = id;
}

void ExperienceCameras::winkOutAvatarInSlot(int slot, bool out)
{
    // Negative slots must be turned away here, since the entry stores the slot as an unsigned
    // number.
    if (slot < 0 || slot >= geometry_->slotCount())
        return;
    append(out ? WinkOut : WinkIn, static_cast<u64>(slot));
}

// Starts a sequence that carries on from what has not been played yet. It also ends a temporary
// sequence, so later cuts and dollies move the base again.
void ExperienceCameras::beginCameraSequence()
{
    // The entries still to play, moved to the front.
    std::vector<Entry> rest;
    for (int i = std::max(index_, 0); i < SequenceLength && sequence_[i].kind != End; ++i)
        rest.push_back(sequence_[i]);
    // A dolly back to a camera dollied to earlier closes a loop: what lay between goes. Where the
    // first dolly to each camera stands is kept for fixed and procedural ids alike.
    std::array<int, ExperienceFirstProceduralCamera + ExperienceProceduralCameraCount> firstDolly;
    // The array has 145 elements so that ids 1 to 144 index it directly. Each closed loop removes
    // at least the repeated dolly, so the passes come to an end.
    bool looped = true;
    while (looped) {
        looped = false;
        firstDolly.fill(-1);
        std::vector<Entry> out;
        for (const Entry& e : rest) {
            const bool dolly = e.kind == Dolly && e.value < firstDolly.size();
            if (dolly && firstDolly[e.value] >= 0) {
                const int at = firstDolly[e.value];
                // Keeps everything up to and including the first dolly to this camera; the
                // repeated one is not added. Dolly 1, Delay 5, Dolly 2, Dolly 1, Cut 3 becomes
                // Dolly 1, Cut 3.
                out.resize(static_cast<size_t>(at) + 1);
                // Cameras whose first dolly was just cut away must be forgotten, or a later dolly
                // to one would be taken for a loop back to an entry that is gone.
                for (int& seen : firstDolly)
                    if (seen > at)
                        seen = -1;
                looped = true;
                continue;
            }
            if (dolly)
                firstDolly[e.value] = static_cast<int>(out.size());
            out.push_back(e);
        }
        rest.swap(out);
    }
    // Blank entries are end markers, so filling first also closes the sequence after the last one
    // copied.
    sequence_.fill(Entry{});
    for (size_t i = 0; i < rest.size() && i + 1 < sequence_.size(); ++i)
        sequence_[i] = rest[i];
    index_ = 0;
    reevaluate_ = false;
    temporary_ = false;
}

// Unlike beginCameraSequence() this throws away the entries still to play.
void ExperienceCameras::beginTempCameraSequence()
{
    sequence_.fill(Entry{});
    index_ = 0;
    reevaluate_ = false;
    temporary_ = true;
}

// Tells the geometry which camera the sequence will finish on and how it gets there: 1 for a cut,
// 2 for a dolly, 0 when there is neither and the base stays. Cut 5, Delay 10, Dolly 7 reports
// camera 7 and 2.
void ExperienceCameras::endCameraSequence()
{
    u64 id = base_;
    int type = 0;
    for (int i = 0; i < SequenceLength && sequence_[i].kind != End; ++i)
        if (sequence_[i].kind == Cut || sequence_[i].kind == Dolly) {
            id = sequence_[i].value;
            type = sequence_[i].kind == Cut ? 1 : 2;
        }
    StringId name(u"Unknown");
    // The range test guards the lookup, as the base may be 0 or procedural; those are reported as
    // "Unknown".
    if (IsFixed(id) && fixed(id).allocated)
        name = fixed(id).name;
    geometry_->cameraChanged(name.chars(), type);
    reevaluate_ = true;
}

void ExperienceCameras::resetSequence()
{
    sequence_.fill(Entry{});
    index_ = 0;
    // A pull of zero is what tells playEntry() that the next dolly starts from rest.
    positionPull_ = focusPull_ = 0.0;
    positionPullTarget_ = focusPullTarget_ = 0.0;
}

void ExperienceCameras::clearCameraSequence()
{
    resetSequence();
    reevaluate_ = true;
    temporary_ = false;
    // A wink-out lasts no longer than its sequence: step() comes here when the last entry has
    // played, and every slot is shown again.
    for (int i = 0; i < geometry_->slotCount(); ++i)
        geometry_->setSlotWinkedOut(i, false);
}

void ExperienceCameras::setBaseCamera(u64 id)
{
    known(id, u"setBaseCamera");
    // The view follows when step() next finds no sequence playing and the base different from the
    // current camera.
    base_ = id;
}

bool ExperienceCameras::cameraSequencePlaying() const
{
    return index_ >= 0 && index_ < SequenceLength && sequence_[index_].kind != End;
}

void ExperienceCameras::reset()
{
    for (Fixed& c : fixed_)
        c.allocated = false;
    for (PixExperienceCamera*& c : procedural_)
        if (PixExperienceCamera* gone = c) {
            if (activeProcedural_ == gone)
                stopProceduralControl();
            c = nullptr;
            gone->release();
        }
    // With base and current both 0, step() has no camera to apply, and lastPrepared_ at 0 makes
    // the next fixed camera count as fresh. The advisor registration is left to step() or
    // giveViewBack().
    base_ = 0;
    current_ = 0;
    lastPrepared_ = 0;
    markReevaluation();
    clearCameraSequence();
}

void ExperienceCameras::giveViewBack()
{
    // Comes first because the procedural camera is told which view to let go of, and advisable_ is
    // cleared below.
    stopProceduralControl();
    if (viewTaken_)
        if (PixCameraAdvisorManager* manager = geometry_->cameraAdvisorManager())
            manager->removeCameraAdvisor(this);
    viewTaken_ = false;
    advisable_ = nullptr;
}

// Driving the view.

void ExperienceCameras::stopProceduralControl()
{
    // The pointer is cleared before the call, so a nested call finds nothing left to stop.
    if (PixExperienceCamera* c = activeProcedural_) {
        activeProcedural_ = nullptr;
        c->cameraFace()->stopControllingCamera(advisable_, 0);
    }
}

// Works out where a fixed camera should stand and its field of view, into target_ and targetFov_.
// The id must be a fixed one; callers check. The result is kept until another camera or a changed
// parameter comes along, so the ray is not cast on every step.
void ExperienceCameras::prepare(u64 id)
{
    Fixed& c = fixed_[id - ExperienceFirstFixedCamera];
    const bool fresh = id != lastPrepared_;
    if (fresh || parametersChanged_) {
        target_ = c.position;
        targetFov_ = c.fov;
        lastPrepared_ = id;
    }
    if (ensureVisibility_ && (fresh || parametersChanged_)) {
        Triple hit;
        // Cast from the look-at point towards the camera, so the hit is the obstacle nearest the
        // subject. The target moves there, while the camera's own position is not changed.
        if (geometry_->rayCast(c.lookAt, c.position, &hit)) {
            const double distance = Triple::distance(c.lookAt, c.position);
            const double blocked = Triple::distance(c.lookAt, hit);
            target_ = hit;
            // A hit on the look-at point itself would divide by zero, so the widest view is taken.
            if (blocked > 0.0) {
                const double half = c.fov / 2.0 / DegreesPerRadian;
                // Widens the view so that the subject's surroundings still fit from closer up. At
                // 45 degrees, 4 away and blocked at 2, the tangent 0.414 doubles to 0.828, giving
                // about 79 degrees; blocked at 1 it would be about 118 and is cut to the maximum,
                // 105 by default.
                const double fov = 2.0 * MathAtan(MathTan(half) * distance / blocked) * DegreesPerRadian;
                targetFov_ = std::min(fov, maxFov_);
            } else {
                targetFov_ = maxFov_;
            }
        }
    }
    parametersChanged_ = false;
}

void ExperienceCameras::apply(u64 id, bool cut)
{
    // Recorded even when there is no view yet, so that startControllingCamera() knows which camera
    // to begin with.
    current_ = id;
    if (id == 0)
        return;
    // The view is claimed here, the first time a camera is applied while the user's avatar is
    // seated, and claimed once until it is given back.
    if (!viewTaken_ && geometry_->seatedPilotSlot() >= 0)
        if (PixCameraAdvisorManager* manager = geometry_->cameraAdvisorManager()) {
            manager->addCameraAdvisor(this, AdvisorPriority, 1);
            viewTaken_ = true;
        }
    if (!advisable_)
        return;
    // Whatever is applied next, the procedural camera in control lets go first; applying the same
    // one again stops and restarts it.
    stopProceduralControl();
    PixCameraAdvisable* a = advisable_;
    if (IsFixed(id)) {
        Fixed& c = fixed_[id - ExperienceFirstFixedCamera];
        // Here the anchors are resolved on every apply and the move becomes a cut, so the camera
        // keeps up with its anchor and does not trail behind.
        if (geometry_->hasCompositeModel()) {
            recompute(c);
            target_ = c.position;
            cut = true;
        }
        prepare(id);
        // The farthest the camera may move now: time since the last step times the maximum
        // velocity. 0.1 at the default 10 allows 1 unit.
        const double largest = (geometry_->cameraTime() - previousTime_) * c.maxVelocity;
        if (cut) {
            a->setIdealPos(this, target_);
        } else {
            const Triple from = a->pos();
            Triple move;
            move.setToDifference(target_, from);
            // The pull is the share of the remaining way covered now. With 8 units to go and a
            // pull of 0.5 the move is 4, which a limit of 1 then scales by 0.25.
            move.scale(positionPull_);
            const double length = move.length();
            // The length test avoids a division by zero. If the clock went back the limit is
            // negative, and clamping it to zero holds the camera still where it would otherwise
            // move away.
            if (length > largest && length > 0.0)
                move.scale(std::max(largest, 0.0) / length);
            a->setPos(this, TripleSum(from, move));
        }
        a->setCameraMode(this, 3);
        a->setFocusPullTightness(this, focusPull_);
        // The position has been eased above, so no pull is passed on for it; the focus is not
        // eased here and its pull is handed to the view.
        a->setPositionPullTightness(this, 0.0);
        a->setFovTightness(this, c.fovTightness);
        a->setTightnessTightness(this, c.tightnessTightness);
        a->setMaximumVelocity(this, c.maxVelocity);
        a->setDesiredFov(this, targetFov_);
        a->setIdealFocusPos(this, c.lookAt);
        // The radius is measured from the look-at point: a target 5 away with a near clip of 1
        // gives 4. It stops at 0 when the clip distance is the larger.
        if (c.nearClipSet)
            a->setSubjectNonclipRadius(this, std::max(0.0, Triple::distance(target_, c.lookAt) - c.nearClipDistance));
        // Type 2 leaves the type of the previous camera in force.
        if (c.uiType != 2)
            uiType_ = c.uiType;
    } else if (IsProcedural(id)) {
        PixExperienceCamera* c = procedural(id);
        // The entry has been released: current_ names it, but nothing drives the view.
        if (!c)
            return;
        activeProcedural_ = c;
        c->cameraFace()->startControllingCamera(a, 0);
        if (c->uiType() != 2)
            uiType_ = c->uiType();
    }
    // Has to come last, as it jumps to the ideal position and focus set above.
    if (cut)
        a->cutToIdealPosOri(this);
}

void ExperienceCameras::playEntry()
{
    // A reference, because a delay counts down inside its own entry; a sequence compacted half way
    // keeps the steps that remain. Callers make sure index_ stands on an entry.
    Entry& e = sequence_[index_];
    switch (e.kind) {
    case Delay:
        // A delay of 3 counts 2, 1, 0 and moves on in its third step.
        if (e.value > 0)
            --e.value;
        if (e.value == 0)
            advance();
        break;
    case Cut:
        apply(e.value, true);
        advance();
        break;
    case Dolly:
        // Only a fixed camera with a view to move takes several steps to reach. Without a view
        // there is no position to compare, so the entry is applied once and the sequence goes on.
        if (IsFixed(e.value) && advisable_) {
            const Fixed& c = fixed(e.value);
            // Arrival is measured against target_, which may be the point in front of an obstacle,
            // so it must be prepared before the test.
            prepare(e.value);
            if (Triple::distance(advisable_->pos(), target_) <= DollyArrival &&
                Triple::distance(advisable_->focusPos(), c.lookAt) <= DollyArrival) {
                advance();
                break;
            }
            // Taken at the start of a movement only. The pull is not zeroed between dollies, so a
            // chain of them keeps the rate of its first camera.
            if (positionPull_ == 0.0)
                easingRate_ = c.tightnessTightness;
            // A dolly followed directly by another heads for a full pull, so it does not slow down
            // to settle at a point it only passes.
            const bool nextDolly = index_ + 1 < SequenceLength && sequence_[index_ + 1].kind == Dolly;
            positionPullTarget_ = nextDolly ? 1.0 : c.positionPullTightness;
            focusPullTarget_ = nextDolly ? 1.0 : c.focusPullTightness;
            // With the default rate 1 the pull reaches its target at once, 0.1 of the remaining
            // way per step. At rate 0.5 and target 1 it goes 0.5, 0.75, 0.875.
            positionPull_ += (positionPullTarget_ - positionPull_) * easingRate_;
            focusPull_ += (focusPullTarget_ - focusPull_) * easingRate_;
            apply(e.value, false);
        } else {
            apply(e.value, false);
            advance();
        }
        break;
    case WinkOut:
    case WinkIn:
        geometry_->setSlotWinkedOut(static_cast<int>(e.value), e.kind == WinkOut);
        advance();
        break;
    default:
        advance();
        break;
    }
}

void ExperienceCameras::step()
{
    const int pilot = geometry_->seatedPilotSlot();
    const bool seated = pilot >= 0;
    // When the user's avatar has left, the view is kept until the running sequence has finished.
    if (!seated && viewTaken_ && !cameraSequencePlaying()) {
        if (PixCameraAdvisorManager* manager = geometry_->cameraAdvisorManager())
            manager->removeCameraAdvisor(this);
        viewTaken_ = false;
    }
    // Applies the camera again on every step for a composite model, and otherwise once, when the
    // avatar has just sat down. That needs last step's pilotSeated_, which is therefore updated
    // afterwards.
    if (current_ != 0 && (geometry_->hasCompositeModel() || (seated && !pilotSeated_ && !viewTaken_)))
        apply(current_, false);
    pilotSeated_ = seated;

    if (cameraSequencePlaying()) {
        if (!sequenceTold_) {
            geometry_->cameraSequenceRunning(true);
            sequenceTold_ = true;
        }
        playEntry();
        // The last entry has played: clearing now lets the block below report the end and return
        // to the base in this same step. After an ordinary sequence the base is usually current
        // already, so no cut follows.
        if (!cameraSequencePlaying())
            clearCameraSequence();
    }
    if (!cameraSequencePlaying()) {
        if (sequenceTold_) {
            geometry_->cameraSequenceRunning(false);
            sequenceTold_ = false;
        }
        if (base_ != current_)
            apply(base_, true);
    }
    // After the sequence, so a procedural camera started in this step is stepped at once.
    if (activeProcedural_)
        activeProcedural_->step();
    // Must stay last: apply() above measures its time from the previous step, and calls from the
    // setters measure theirs from here.
    previousTime_ = geometry_->cameraTime();
}

void ExperienceCameras::startControllingCamera(PixCameraAdvisable* camera, int viewIndex)
{
    (void)viewIndex;
    advisable_ = camera;
    if (!cameraSequencePlaying() && IsFixed(current_)) {
        // Lifts the speed limit so the camera reaches the new view unhindered. The value stays in
        // the record until the script sets another or the entry is reused.
        fixed_[current_ - ExperienceFirstFixedCamera].maxVelocity = StartVelocity;
        dollyTo(current_);
    } else {
        apply(current_, false);
    }
}

void ExperienceCameras::stopControllingCamera(PixCameraAdvisable* camera, int viewIndex)
{
    (void)camera;
    (void)viewIndex;
    // The procedural camera is told while advisable_ is still known. The registration with the
    // manager is not touched here.
    stopProceduralControl();
    advisable_ = nullptr;
}

const WChar* ExperienceCameras::cameraViewName(int viewIndex)
{
    (void)viewIndex;
    return u"Experience Framework Camera";
}
