/*
 * Answers the world's questions about one animated object by reading the root's live state through
 * side_ and applying the rules for carrying, driving, input and repossession to it. Riders, action
 * users and the carry code are asked for again as questions come in, while the hand offset,
 * decoded pilot input, paint hits, vehicle settings and a requested placement stay here between
 * calls. The grab helper's transitions arrive at transitionEvent, which turns them into grab
 * events on the mass. Shown paint hits and placements pass through two stages: one call stores
 * them, and swapHitRecords or takePendingPlacement later hands them on.
 */
#include "Animob/AnimobRootFaces.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Marshal/PixMarshaller.h"
#include "SkillsCommon/SkillsCommon.h"
#include "ZoneApi/PixActivityZone.h"
#include "Math/MathFunc.h"

#include <cstring>

// Both pointers are borrowed, not owned, and are used without a null check, so they must outlive
// this object.
AnimobRootFaces::AnimobRootFaces(PixAnimobRootFacesSide* side, PixAnimobComponentRoot* context)
    : side_(side), context_(context)
{
}

AnimobRootFaces::~AnimobRootFaces() = default;

// Looks at seats and actions only, not at the carry code: a carried object without riders or users
// is still free here. inUse adds the carry codes.
bool AnimobRootFaces::freeAt(s64 step)
{
    for (u32 i = 0; i < side_->seatCount(); ++i)
        if (side_->seatRider(i, step) != 0)
            return false;
    for (u32 i = 0; i < side_->actionCount(); ++i)
        if (side_->actionUser(i, step) != 0)
            return false;
    return true;
}

bool AnimobRootFaces::ownerRule(PiWobCarrier* grabber, bool privileged)
{
    // A null grabber passes while the owner restriction is off and fails once it applies, because
    // there is no doid to compare.
    if (!side_->carriableOnlyByOwner() || privileged)
        return true;
    return grabber && grabber->doid() == side_->ownerDoid();
}

bool AnimobRootFaces::mayBeGrabbed(s64 step, PiWobCarrier* grabber)
{
    bool privileged = false;
    // A carrier without the avatar interface leaves privileged false, so under the restriction it
    // must be the owner itself.
    if (auto* avatar = grabber ? static_cast<PiWobAvatar*>(grabber->queryInterface(InterfaceStringId<PiWobAvatar>(), 0))
                               : nullptr)
    {
        u32 words[2] = {0, 0};
        avatar->privileges(words);
        privileged = (words[0] & AnimobCarryPrivilegeBit) != 0;
    }
    return ownerRule(grabber, privileged) && freeAt(step);
}

bool AnimobRootFaces::mayBeDropped(s64 step, PiWobCarrier* grabber)
{
    return ownerRule(grabber, false) && freeAt(step);
}

void AnimobRootFaces::grabEvent(s64 step, int kind)
{
    // Every path below must reach popCallContext, so an early return here would leave this context
    // pushed.
    context_->pushCallContext("nomethod", 4, step - 1);
    if (kind == 0)
        side_->massLetGo(step);
    else if (kind == 1)
    {
        Triple position(0, 0, 0);
        FastOri orientation = FastOri::identity();
        // The mass is placed at rest for this step and follows its carrier from the next one.
        // Without a carried pose it is left where it was, but the control manager is still told.
        if (side_->carriedPose(step, &position, &orientation))
        {
            side_->massSetState(step, position, Triple(0, 0, 0));
            side_->massFollowCarrier(step + 1);
        }
        side_->controlManagerGrabbed(step);
    }
    context_->popCallContext();
}

void AnimobRootFaces::setHandOffset(const Triple& position, const FastOri& orientation)
{
    handPosition_ = position;
    handOrientation_ = orientation;
}

void AnimobRootFaces::carryTransform(const Triple& position, const FastOri& orientation, Triple* outPosition,
                                     FastOri* outOrientation) const
{
    // Turned by the hand's orientation first, then by the carrier's.
    FastOri o;
    // The offset is turned by the combined orientation, so the hand's orientation also swings the
    // hand's position. With both orientations identity, a carrier at (10, 0, 0) and a hand offset
    // of (1, 0, 0) give (11, 0, 0).
    FastOri::apply(handOrientation_, orientation, &o);
    Triple offset;
    FastOri::apply(handPosition_, o, &offset);
    *outOrientation = o;
    *outPosition = Triple(position.x() + offset.x(), position.y() + offset.y(), position.z() + offset.z());
}

u64 AnimobRootFaces::pilotDoid(s64 step)
{
    const s32 driver = side_->driverSeat();
    // A driver seat without a pilot falls through to the grab helper. pilotHostAddr chooses in the
    // same order, so change both together or the doid and the address may name different pilots.
    if (side_->seatCount() != 0 && driver >= 0)
        if (const u64 d = side_->seatPilotDoid(static_cast<u32>(driver), step))
            return d;
    return side_->carryCode(step) == 2 ? side_->grabPilotDoid(step) : 0;
}

u64 AnimobRootFaces::pilotHostAddr(s64 step)
{
    const s32 driver = side_->driverSeat();
    if (side_->seatCount() != 0 && driver >= 0)
        if (const u64 a = side_->seatPilotHostAddr(static_cast<u32>(driver), step))
            return a;
    return side_->carryCode(step) == 2 ? side_->grabPilotHostAddr(step) : 0;
}

u64 AnimobRootFaces::possessorDoid()
{
    const s64 step = side_->physicsStep();
    // The carrier wins over the driver, and unlike in pilotDoid its carry code does not matter.
    if (const u64 carrier = side_->carrierDoid(step))
        return carrier;
    const s32 driver = side_->driverSeat();
    return driver >= 0 ? side_->seatRider(static_cast<u32>(driver), step) : 0;
}

bool AnimobRootFaces::inUse()
{
    const s64 step = side_->physicsStep();
    const u32 code = side_->carryCode(step);
    u64 doid = 0;
    // Codes 4 and 5 do not count as use here, although controlState and carriedNow react to them.
    // The doid is only needed to make the call.
    return code == 1 || code == 2 || side_->simulatorInnerState(&doid) == 2 || !freeAt(step);
}

void AnimobRootFaces::repossessedNotice()
{
    const s64 step = side_->physicsStep();
    // Duplicates are not filtered: an avatar that both rides a seat and uses an action is told
    // twice.
    for (u32 i = 0; i < side_->seatCount(); ++i)
        if (const u64 rider = side_->seatRider(i, step))
            side_->repossessedMessage(rider);
    for (u32 i = 0; i < side_->actionCount(); ++i)
        if (const u64 user = side_->actionUser(i, step))
            side_->repossessedMessage(user);
}

u32 AnimobRootFaces::controlState()
{
    const s32 driver = side_->driverSeat();
    // The tests run in order of precedence: a busy driver seat or a carry answers 0 whatever the
    // selector is, then any selector but 3 answers 3. Only with selector 3 does the simulator
    // decide between 1 and 4.
    if (driver >= 0 && side_->seatBusy(static_cast<u32>(driver)))
        return 0;
    const u32 code = side_->carryCode(side_->physicsStep());
    if (code == 1 || code == 2 || code == 4 || code == 5)
        return 0;
    if (controlSelector_ != 3)
        return 3;
    u64 doid = 0;
    const u32 state = side_->simulatorInnerState(&doid);
    // The zero test keeps a simulator that names nobody from matching a local pilot doid of 0.
    return state == 2 && doid != 0 && doid == side_->localPilotDoid() ? 1 : 4;
}

u32 AnimobRootFaces::registerPilotInput(PixMarshaller* marshaller, const void* defaultRecord)
{
    pilotMarshaller_ = marshaller;
    // A new marshaller makes the kept decode meaningless. The buffers are refilled too, so
    // pointers returned earlier by pilotInputAt must not be used after this.
    decodedValid_ = false;
    const u32 size = marshaller ? MarshallerStructSize(marshaller) : 0;
    pilotDefault_.assign(size, 0);
    pilotDecoded_.assign(size, 0);
    if (size != 0 && defaultRecord)
        std::memcpy(pilotDefault_.data(), defaultRecord, size);
    return size;
}

const void* AnimobRootFaces::pilotInputAt(s64 step)
{
    if (pilotDecoded_.empty())
        return nullptr;
    // One step's decode is kept, and a repeat of that step is answered without asking the seats or
    // the tunnel again. The pointer leads into a shared buffer that a later decode overwrites.
    if (decodedValid_ && step == decodedStep_)
        return pilotDecoded_.data();
    const s32 driver = side_->driverSeat();
    const u32 code = side_->carryCode(step);
    // Carry code 1 is enough for input here, while pilotDoid accepts only code 2.
    const bool qualifies = (driver >= 0 && side_->seatPilotDoid(static_cast<u32>(driver), step) != 0) || code == 1
                           || code == 2;
    const u8* bits = nullptr;
    u32 count = 0;
    if (!qualifies || !side_->pilotTunnelEntry(step, &bits, &count))
        return nullptr;
    if (!bits)
        return pilotDefault_.data();
    u32 used = 0;
    // The tunnel counts bits and the marshaller takes bytes, so the count is rounded up: 13 bits
    // give (13 + 7) / 8 = 2 bytes.
    if (MarshallerDemarshal(pilotMarshaller_, bits, (count + 7) / 8, pilotDecoded_.data(), Triple::zero(), &used)
        != 0)
        return pilotDefault_.data();
    ++decodes_;
    decodedStep_ = step;
    decodedValid_ = true;
    return pilotDecoded_.data();
}

void AnimobRootFaces::onPaintHit(const PaintgunHitRecord& hit)
{
    if (!paintgunEnabled_)
        return;
    // A second hit before the swap replaces the first. paintHit does not see it until
    // swapHitRecords has run.
    next_->present = true;
    next_->hit = hit;
}

void AnimobRootFaces::onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit)
{
    if (paintgunEnabled_)
        hitsByStep_.addData(static_cast<s64>(step), &hit);
}

void AnimobRootFaces::swapHitRecords()
{
    HitSlot* t = current_;
    current_ = next_;
    next_ = t;
    // The slot that was current is reused for new hits. Without this reset its old hit would come
    // back as current at the following swap.
    next_->present = false;
}

bool AnimobRootFaces::paintHit(bool byStep, PaintgunHitRecord* out)
{
    if (byStep)
    {
        const void* data = hitsByStep_.dataAtStep(side_->stepOfCall());
        if (!data)
            return false;
        std::memcpy(out, data, sizeof *out);
        return true;
    }
    if (!current_->present)
        return false;
    *out = current_->hit;
    return true;
}

bool AnimobRootFaces::carriedNow()
{
    const u32 code = side_->carryCode(side_->stepOfCall());
    return code == 4 || code == 5;
}

int AnimobRootFaces::objectCheck(u64 doid, const Triple* position)
{
    // The position's value is not compared here: a non-null pointer only demands that the presence
    // has a position at its own current step. The distance is judged by near.
    if (carriedNow())
        return 1;
    PiWobPresence* p = side_->presenceOf(doid);
    if (!p)
        return 1;
    const u64 step = p->presenceCurrentStep();
    if (step == 0)
        return 1;
    if (position)
    {
        Triple at;
        double radius = 0.0;
        if (p->presencePositionAt(step, &at, &radius) != 0)
            return 1;
    }
    return 0;
}

int AnimobRootFaces::near(u64 doid, const Triple& position, double* distance)
{
    if (objectCheck(doid, &position) != 0)
        return 1;
    const Triple own = side_->massPosition();
    const double dx = position.x() - own.x();
    const double dy = position.y() - own.y();
    const double dz = position.z() - own.z();
    const double squared = dx * dx + dy * dy + dz * dz;
    // The limit is already squared: an offset of (8, 8, 0) gives 128 and is allowed, (8, 8, 1)
    // gives 129 and is refused. The negated comparison also refuses NaN, and distance is written
    // only on success.
    if (!(squared <= AnimobNearSquaredDistance))
        return 1;
    if (distance)
        *distance = MathSqrt(squared);
    return 0;
}

int AnimobRootFaces::withinContact(u64 doid, Triple* point, double* distance)
{
    if (carriedNow())
        return 1;
    Triple p;
    double d = 0.0;
    // This limit is a plain distance, unlike the squared one in near. The locals keep the caller's
    // outputs untouched when the test refuses.
    if (!side_->contactWith(doid, &p, &d) || !(d <= AnimobContactDistance))
        return 1;
    if (point)
        *point = p;
    if (distance)
        *distance = d;
    return 0;
}

void AnimobRootFaces::setVehicleTuning(u32 v0, u32 v1, u32 v2, u32 v3, u32 v4, u32 v5, u32 v6, u32 v7, u32 v8,
                                       u32 v9, u32 v10, u32 v11)
{
    const u32 v[12] = {v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11};
    std::memcpy(tuning_, v, sizeof v);
}

void AnimobRootFaces::setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep)
{
    brakeFrom_ = fromStep;
    brakeUntil_ = untilStep;
}

void AnimobRootFaces::setVehicleStepRange(u64 fromStep, u64 untilStep)
{
    stepFrom_ = fromStep;
    stepUntil_ = untilStep;
}

u64 AnimobRootFaces::vehicleDriver(u64 step)
{
    const s32 driver = side_->driverSeat();
    return driver >= 0 ? side_->seatRider(static_cast<u32>(driver), static_cast<s64>(step)) : 0;
}

u64 AnimobRootFaces::vehicleOwner(u64)
{
    return side_->ownerDoid();
}

void AnimobRootFaces::setVehiclePosOri(u64 step, const Triple& position, const FastOri& orientation)
{
    // A placement not yet taken is replaced, so only the latest request survives.
    pending_ = AnimobPendingPlacement{step, position, orientation};
    hasPending_ = true;
}

bool AnimobRootFaces::takePendingPlacement(AnimobPendingPlacement* out)
{
    if (!hasPending_)
        return false;
    *out = pending_;
    hasPending_ = false;
    // The teleport is recorded when the placement is taken, not when it is asked for, and under
    // the step the request named.
    teleportStep_ = pending_.step;
    return true;
}

// The id is looked up on the first call and then shared by all objects. A reward of 10 minutes
// comes to 10 * 1800 = 18000 steps.
void AnimobRootFaces::retrieveParameters(int* rewardNumber, int* multiplier)
{
    // Other kinds of object ask the same question: declaring it again would answer 0.
    static const u32 idleReward =
        SharedSkillRewardId(u"Zaruv idle return to inventory (minutes)", SkillRewardReturnTypeInteger);
    *rewardNumber = static_cast<int>(idleReward);
    *multiplier = AnimobIdleReturnStepsPerMinute;
}

bool AnimobRootFaces::postpone(s64*, StringId* name)
{
    // The name is filled in whatever the answer, and the delay is left unwritten. Standing in no
    // activity zone means no postponement once the configuration and physics are ready.
    if (name)
        *name = side_->objectName();
    if (!side_->aconfLoaded() || side_->physicsStep() == 0)
        return true;
    PixActivityZone* zone = side_->activityZoneHere();
    return zone && zone->canManipulate(side_->ownerDoid());
}

char* AnimobRootFaces::name(char* buffer, u32 length)
{
    if (!buffer || length == 0)
        return buffer;
    const WChar* text = side_->objectName().chars();
    u32 i = 0;
    // Stops one short of length to leave room for the terminator: with length 4, "Chair" becomes
    // "Cha". Characters outside ASCII turn into '?', and a null text gives an empty string.
    for (; text && text[i] != 0 && i + 1 < length; ++i)
        buffer[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    buffer[i] = 0;
    return buffer;
}

s64 AnimobRootFaces::actionStep()
{
    return side_->aconfLoaded() ? side_->physicsStep() : 0;
}

void AnimobRootFaces::transitionEvent(s64 step, int event, u64)
{
    // The numbering is crossed: event 0 becomes grab kind 1 and event 1 becomes kind 0. Other
    // events do nothing.
    if (event == 0)
        grabEvent(step, 1);
    else if (event == 1)
        grabEvent(step, 0);
}

void AnimobRootFaces::localStateChanged(u8 localState, PiWobCarrier* localCarrier, bool)
{
    side_->grabStateChanged(localState, localCarrier);
}

void AnimobRootFaces::stepNotice(s64 step, u64 violator)
{
    side_->grabStepNotice(step);
    // An empty seat reports rider 0, so without this test a violator of 0 would match every empty
    // seat and put off nobody's rider.
    if (violator != 0)
        for (u32 i = 0; i < side_->seatCount(); ++i)
            if (side_->seatRider(i, step - 1) == violator)
                side_->seatPutOff(i, step);
    for (u32 i = 0; i < side_->seatCount(); ++i)
        side_->seatRider(i, step);
    for (u32 i = 0; i < side_->actionCount(); ++i)
        side_->actionStepNotice(i, step);
    stepNotified_ = true;
}
