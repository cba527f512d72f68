/*
 * Keeps track of the object an animal is focused on and where that object was seen. The focus
 * itself is a component slice, changed in the post-step by danimands, by a pending local request,
 * by expiry or by being held. Sightings travel separately: the step routine samples the target and
 * sends a record, the receiving routine puts it in a log by step, and the post-step pins the entry
 * to the mass's position at that step. The query methods combine state and log into one result
 * cached per root step.
 */
#include "Animob/AnimobFocusComponent.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Dob/DobFunctions.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/MathFunc.h"

#include <cstring>
#include <string_view>

namespace {

// The focus record's selector.
constexpr u32 FocusUpdateCode = 32;

// A coordinate on the record's 10-bit quarter grid from -127.75.
double OnDeltaGrid(double v)
{
    // Rounds to the nearest quarter counted from -127.75: 3.1 becomes 130.85 * 4 + 0.5 = 523.9,
    // floors to 523 and returns 3.0. It does not limit the range, so the caller must have checked
    // reach first.
    return MathFloor((v + 127.75) * 4.0 + 0.5) * 0.25 - 127.75;
}

void Clear(AnimobFocusState* s)
{
    s->doid = 0;
    s->kind = 0;
    s->duration = AnimobFocusForever;
    s->age = 0;
}

} // namespace

AnimalFocusController::AnimalFocusController(PixAnimobComponentRoot* context, PixAnimalFocusWorld* world)
    : context_(context), world_(world), log_(sizeof(AnimobFocusEntry))
{
}

AnimalFocusController::~AnimalFocusController()
{
    if (format_)
        format_->deleteMe();
}

void AnimalFocusController::registerWith(AnimobComponentManager* manager)
{
    if (!manager)
        return;
    // The format is made once and reused if the controller registers again; the destructor
    // releases it.
    if (!format_)
        format_ = NewFormatStringMarshaller(u"%D%0,2u%L%L");
    manager_ = manager;
    index_ = manager->registerComponent(u"focus", this, format_, false);
}

void AnimalFocusController::initState(void* slice)
{
    // The age starts at its ceiling; the first post-step that finds no target sets it back to 0.
    AnimobFocusState s{0, 0, AnimobFocusForever, AnimobFocusForever};
    std::memcpy(slice, &s, sizeof s);
}

const AnimobFocusState* AnimalFocusController::stateNow()
{
    // A refused registration leaves the index at AnimobNoComponent, and the controller then
    // behaves as having no state.
    if (!manager_ || index_ == AnimobNoComponent)
        return nullptr;
    return static_cast<const AnimobFocusState*>(manager_->componentState(index_));
}

const AnimobFocusEntry* AnimalFocusController::entryAt(s64 step) const
{
    return static_cast<const AnimobFocusEntry*>(log_.danimAtStep(step));
}

void AnimalFocusController::storeEntry(s64 step, const AnimobFocusEntry& entry)
{
    log_.addDanim(step, 0, &entry, sizeof entry);
    // A new entry may change what information() found for the current step, so its cached answer
    // is dropped.
    infoValid_ = false;
}

u64 AnimalFocusController::lastFocus(u32* kind) const
{
    if (kind)
        *kind = lastKind_;
    return lastDoid_;
}

void AnimalFocusController::step()
{
    // Kind 1 makes the manager read the root's current step, so the 0 passed here is not used as a
    // step. Each way out below must pop this context.
    context_->pushCallContext("nomethod", 1, 0);
    u32 kind = 0;
    double age = 0;
    lastDoid_ = focusTarget(&age, &kind);
    lastKind_ = kind;
    if (diraType_ != 1)
    {
        context_->popCallContext();
        return;
    }
    const s64 s = world_->rootCurrentStep();
    if (lastDoid_ == 0 || world_->heldAt(s))
    {
        // With the next update at 0, a focus gained later is sampled at once instead of waiting
        // out the old interval.
        nextUpdate_ = 0;
        trackedDoid_ = 0;
        lastTarget_ = Triple(0, 0, 0);
        lastSampleStep_ = 0;
        context_->popCallContext();
        return;
    }
    if (s < nextUpdate_)
    {
        context_->popCallContext();
        return;
    }
    nextUpdate_ = s + AnimobFocusUpdateInterval;

    Triple target;
    FastOri orientation;
    const bool inRange =
        world_->targetPose(lastDoid_, &target, &orientation) && world_->withinReach(lastDoid_, target);
    AnimalFocusControllerDanim record{};
    record.code = daspPrefix_ + FocusUpdateCode;
    // The record is meant for the next step and carries only its low 12 bits; receiveDanim
    // rebuilds the full number around the clock's base step.
    record.focusUpdate.step = static_cast<u32>((s + 1) & 0xFFF);
    record.focusUpdate.focusInfoOrOutOfRange.inRange = inRange ? 1 : 0;
    if (inRange)
    {
        AnimalFocusInfo& info = record.focusUpdate.focusInfoOrOutOfRange.yes;
        const Triple own = world_->massPosition();
        info.deltaPos.deltaX = OnDeltaGrid(target.x() - own.x());
        info.deltaPos.deltaY = OnDeltaGrid(target.y() - own.y());
        info.deltaPos.deltaZ = OnDeltaGrid(target.z() - own.z());
        const Triple front = orientation.front();
        info.heading.x = front.x();
        info.heading.y = front.y();
        double speed = 0.0;
        // Speed needs an earlier sample of the same target; a zero vector marks that there is
        // none, and the speed is then sent as 0.
        if (trackedDoid_ == lastDoid_ && lastTarget_.lengthSquared() != 0.0)
        {
            Triple moved;
            moved.setToDifference(target, lastTarget_);
            // Steps count as a thirtieth of a second: a move of 0.5 over 3 steps is 0.5 / 0.1 = 5.
            // A negligible move leaves the speed at 0.
            if (moved.lengthSquared() > 1e-24)
                speed = moved.length() / (static_cast<double>(s - lastSampleStep_) * (1.0 / 30.0));
        }
        info.speed = speed < 0.0 ? 0.0 : speed > AnimobFocusMaxSpeed ? AnimobFocusMaxSpeed : speed;
        trackedDoid_ = lastDoid_;
        lastTarget_ = target;
        lastSampleStep_ = s;
    }
    else
    {
        // Forgetting the sample keeps the next one in range from measuring a speed across the gap.
        lastTarget_ = Triple(0, 0, 0);
        lastSampleStep_ = 0;
    }
    world_->sendDanim(record);
    context_->popCallContext();
}

void AnimalFocusController::receiveDanim(const AnimalFocusControllerDanim& record)
{
    if ((record.code & 0xFF) != FocusUpdateCode)
        return;
    const AnimalFocusUpdate& u = record.focusUpdate;
    const s64 step = static_cast<s64>(DobExpandStepNumber(u.step & 0xFFF, static_cast<u64>(world_->clockBaseStep())));
    AnimobFocusEntry entry;
    entry.inRange = u.focusInfoOrOutOfRange.inRange;
    if (entry.inRange)
    {
        const AnimalFocusInfo& info = u.focusInfoOrOutOfRange.yes;
        entry.delta = Triple(info.deltaPos.deltaX, info.deltaPos.deltaY, info.deltaPos.deltaZ);
        entry.headingX = info.heading.x;
        entry.headingY = info.heading.y;
        entry.speed = info.speed;
    }
    storeEntry(step, entry);
}

void AnimalFocusController::postStep(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands,
                                     u32 count)
{
    const AnimobFocusState* o = static_cast<const AnimobFocusState*>(oldSlice);
    AnimobFocusState n;
    std::memcpy(&n, newSlice, sizeof n);
    u32 kind = 0;
    s64 s1 = 0;
    // During a pass this gives the step being advanced to, the one the log entries below are
    // stored and looked up under.
    if (manager_)
        manager_->contextStep(&kind, &s1);
    const bool held = world_->holderAt(s1) != 0;
    if (held)
        Clear(&n);
    bool changed = false;
    if (count == 0)
    {
        // A pending request is used only when the step has no danimands. It is cleared at the end
        // either way, so a danimand overrides it for good.
        if (pending_.kind != AnimobFocusNone)
        {
            changed = pending_.doid != n.doid;
            n.doid = pending_.doid;
            n.kind = pending_.kind;
            n.duration = pending_.duration;
            n.age = 0;
        }
        else
        {
            if (n.age < AnimobFocusForever)
                ++n.age;
            if (n.doid == 0)
            {
                n.duration = AnimobFocusForever;
                // The age was raised just above, so a focus set with duration 30 is cleared by the
                // 30th post-step after the one that set it.
                n.age = 0;
            }
            else if (n.duration != AnimobFocusForever && n.duration <= n.age)
                Clear(&n);
        }
    }
    else
    {
        // Only the first danimand of the step counts; further ones are ignored.
        const AnimobDanimandItem& d = danimands[0];
        changed = d.parameter != n.doid;
        n.doid = d.parameter;
        n.kind = d.state;
        n.duration = d.duration;
        n.age = 0;
    }
    // A new target, or the loss of the old one, stores a fresh entry so that sightings of the
    // previous target stop being the latest. While there is still no target, nothing more is
    // stored.
    if ((changed && n.doid != 0) || (n.doid == 0 && (!o || o->doid != 0)))
    {
        storeEntry(s1, AnimobFocusEntry{});
        // Moves the next sample up to this step, so a new target is reported without waiting for
        // the interval.
        if (diraType_ == 1 && changed && n.doid != 0)
            nextUpdate_ = s1;
    }
    else if (const AnimobFocusEntry* e = entryAt(s1); e && n.doid != 0 && !held && !e->originRecorded)
    {
        AnimobFocusEntry recorded = *e;
        // The deltas were measured from the mass's position, so the position at the entry's own
        // step is kept; information() would otherwise add them to wherever the mass has moved
        // since.
        recorded.origin = world_->massPosition();
        recorded.originRecorded = true;
        // The entry's bytes belong to the log; it is rewritten in place so that the log's step
        // computation is not asked again.
        std::memcpy(const_cast<AnimobFocusEntry*>(e), &recorded, sizeof recorded);
        infoValid_ = false;
    }
    pending_ = Pending{};
    std::memcpy(newSlice, &n, sizeof n);
}

void AnimalFocusController::setFocus(u64 doid, u32 kind, double duration)
{
    // The manager clears the advanced bits when a pass starts, so a request made before this
    // component's turn in the pass is dropped, as is one made before the first pass.
    if (!manager_ || !manager_->hasAdvanced(index_))
        return;
    pending_.doid = doid;
    pending_.kind = doid == 0 ? 0 : kind;
    // The duration is in steps and must fit a u32; converting a negative or larger double is
    // undefined.
    pending_.duration = static_cast<u32>(duration);
    infoValid_ = false;
}

u64 AnimalFocusController::focusTarget(double* age, u32* kind)
{
    const AnimobFocusState* s = stateNow();
    // Without a state the outputs are left untouched, so callers set them beforehand.
    if (!s)
        return 0;
    if (age)
        *age = s->age;
    if (kind)
        *kind = s->kind;
    return s->doid;
}

int AnimalFocusController::focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation)
{
    u32 kind = 0;
    s64 step = 0;
    const bool ok = [&] {
        // The order matters: callContext fills the kind that the last test reads. Only the "Head"
        // joint in a context of kind 1 is answered.
        if (!joint || std::u16string_view(joint) != u"Head" || !context_->callContext(&kind, &step) || kind != 1)
            return false;
        const u64 doid = focusTarget(nullptr, nullptr);
        if (!doid)
            return false;
        PixAnimatableSkeleton* skeleton = world_->skeletonOf(doid);
        if (!skeleton)
            return false;
        // The joint index is looked up again when the skeleton or target changes. A failed call
        // empties the cache, so the next one starts with a new lookup.
        if (jointCache_.skeleton != skeleton || jointCache_.doid != doid || jointCache_.joint < 0)
            jointCache_ = JointCache{skeleton, doid, skeleton->attachPointIndex(joint)};
        return jointCache_.joint >= 0 && skeleton->getAttachPoint(jointCache_.joint, position, orientation, true) == 0;
    }();
    if (ok)
        return 0;
    jointCache_ = JointCache{};
    return 1;
}

const AnimalFocusController::Info& AnimalFocusController::information()
{
    const s64 s = world_->rootCurrentStep();
    if (infoValid_ && infoStep_ == s)
        return info_;
    info_ = Info{};
    // Marked valid before the checks below, so a negative answer is cached for the step as well.
    infoValid_ = true;
    infoStep_ = s;
    const AnimobFocusState* state = stateNow();
    const s64 at = log_.latestStepAtOrBefore(s);
    const AnimobFocusEntry* e = at ? entryAt(at) : nullptr;
    if (!state || !e || e->inRange != 1)
        return info_;
    // A request for another target is waiting, so the logged sighting is already about the wrong
    // object.
    if (pending_.kind != AnimobFocusNone && pending_.doid != state->doid)
        return info_;
    const Triple reference = e->originRecorded ? e->origin : world_->massPosition();
    info_.valid = true;
    info_.position = Triple(reference.x() + e->delta.x(), reference.y() + e->delta.y(), reference.z() + e->delta.z());
    info_.heading[0] = e->headingX;
    info_.heading[1] = e->headingY;
    // Only x and y are sent, so z is rebuilt as the non-negative root: 0.6 and 0 give 0.8.
    // Rounding can push x and y past unit length; they are then scaled back to it and z is 0.
    const double zz = 1.0 - e->headingX * e->headingX - e->headingY * e->headingY;
    if (zz < 0.0)
    {
        const double l = MathSqrt(e->headingX * e->headingX + e->headingY * e->headingY);
        info_.heading[0] /= l;
        info_.heading[1] /= l;
        info_.heading[2] = 0.0;
    }
    else
        info_.heading[2] = MathSqrt(zz);
    info_.speed = e->speed;
    return info_;
}

int AnimalFocusController::focusPosition(Triple* out)
{
    const Info& i = information();
    if (!i.valid)
        return 1;
    *out = i.position;
    return 0;
}

int AnimalFocusController::focusHeading(double* out)
{
    const Info& i = information();
    if (!i.valid)
        return 1;
    out[0] = i.heading[0];
    out[1] = i.heading[1];
    out[2] = i.heading[2];
    return 0;
}

int AnimalFocusController::focusGroundOrientation(FastOri* out)
{
    const Info& i = information();
    if (!i.valid)
        return 1;
    Triple up = world_->terrainUp(i.position);
    const Triple heading(i.heading[0], i.heading[1], i.heading[2]);
    Triple front = heading;
    const double along = Triple::dotProduct(heading, up);
    // Removes the heading's part along up, which takes up to be of unit length. With up (0, 0, 1)
    // and heading (0.6, 0, 0.8) the front is (0.6, 0, 0), normalised to (1, 0, 0).
    front = Triple(heading.x() - along * up.x(), heading.y() - along * up.y(), heading.z() - along * up.z());
    // Fails when the heading is all but parallel to up and leaves no direction on the ground;
    // written as a negated test, it also catches NaN.
    if (!(front.lengthSquared() > 1e-12))
        return 1;
    front.normalize();
    const Triple backward(-front.x(), -front.y(), -front.z());
    Triple right;
    right.setToCrossProduct(up, backward);
    out->setRightUpBackward(right, up, backward);
    return 0;
}

int AnimalFocusController::focusSpeedValid(double* out)
{
    const Info& i = information();
    if (!i.valid)
        return 1;
    *out = i.speed;
    return 0;
}

void AnimalFocusController::focusSpeed(double* out)
{
    // The result is dropped, so the output keeps the caller's value when there is no valid
    // sighting.
    focusSpeedValid(out);
}
