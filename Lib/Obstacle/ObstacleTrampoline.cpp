/*
 * Keeps the pose and model value set for one instance, hands them to the colliding model when
 * there is one, and reports moves and model changes to the obstacle. moveBy and turnTo work out a
 * full pose and pass it to setPosition, which stores it and lets placeModel choose between it and
 * a game piece's override. Reads go through pose, which asks the glob part before the colliding
 * model. The colliding model may be absent, so its uses here are guarded by a null check.
 */
#include "Obstacle/ObstacleTrampoline.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "GameKit/PixGamePiece.h"
#include "Glob/Glob.h"
#include "Math/Extent.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSinkInfo.h"
#include "Obstacle/ObstacleTexts.h"
#include "Zamta/InterfaceStringId.h"

ObstacleTrampoline::ObstacleTrampoline(Obstacle* obstacle, u32 index, PixSubthobUser* owner, bool furtherPresence)
    : index_(index), furtherPresence_(furtherPresence ? 1 : 0), obstacle_(obstacle), owner_(owner)
{
}

void ObstacleTrampoline::setModelObject(PixSom* model)
{
    FidInnerScope inside(this);
    modelObject_ = model;
    if (collidingModel_ != nullptr)
        collidingModel_->setModel(model);
    obstacle_->instancesChanged();
}

// The value is kept and the instance marked waiting even without a colliding model, so the
// obstacle can still read both through modelValue and waiting.
void ObstacleTrampoline::setModelValue(u32 value)
{
    FidInnerScope inside(this);
    modelValue_ = value;
    waiting_ = 1;
    if (collidingModel_ != nullptr) {
        modelReady_ = 0;
        collidingModel_->setUserValue(value);
    }
}

void ObstacleTrampoline::setPosition(const Triple& position, const FastOri& orientation)
{
    FidInnerScope inside(this);
    setPosition_ = position;
    setOrientation_ = orientation;
    positionSet_ = 1;
    // A pose set explicitly must reach the model even when no override is involved.
    placeModel(true);
}

void ObstacleTrampoline::placeModel(bool always)
{
    // Work on copies: an override replaces only what is shown, and the set pose stays stored to
    // return to.
    Triple position = setPosition_;
    FastOri orientation = setOrientation_;
    PixGamePiece* piece = furtherPresence_ ? obstacle_->gamePieceOf(this) : nullptr;
    const u8 overridden = piece != nullptr && piece->overridePosOri(&position, &orientation) ? 1 : 0;
    // Unless asked to, a model that neither shows nor showed an override stays where it is.
    if (!always && !overridden && !overridden_)
        return;
    // Stored after the test above, which needs the previous state. When an override ends,
    // overridden is 0 but overridden_ is still 1, so that call puts the model back at the set
    // pose; the next placeModel(false) returns early.
    overridden_ = overridden;
    if (collidingModel_ != nullptr)
        collidingModel_->setFixedPose(position, orientation);
    obstacle_->instanceMoved(index_);
}

void ObstacleTrampoline::setRovivPosVelOriAveSource(PixPoseSource* source)
{
    ObstacleLog(4,
                u"bug 34762 - ObstacleTrampoline::setRovivPosVelOriAveSource, doid_ = %llu, source = %x, "
                u"collidingModel_ = %x\n",
                static_cast<unsigned long long>(obstacle_->doid()),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(source)),
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(collidingModel_)));
    // The source is not stored, so without a colliding model the call has no effect beyond the log
    // and must be repeated once a model exists.
    if (collidingModel_ == nullptr) {
        ObstacleLog(3,
                    u"ObstacleTrampoline::setRovivPosVelOriAveSource doid %llu index %d called on tramp with no "
                    u"collidingModel_\n",
                    static_cast<unsigned long long>(obstacle_->doid()), static_cast<int>(index_));
        return;
    }
    collidingModel_->setPoseSource(source);
    obstacle_->instanceMoved(index_);
}

// The offset is in the obstacle's frame and counts from the obstacle's position, not from where
// the instance stands. With an unturned obstacle at (10, 0, 0), an offset of (1, 0, 0) gives (11,
// 0, 0) however often it is repeated. The instance keeps its current orientation.
void ObstacleTrampoline::moveBy(const Triple& offset)
{
    FidInnerScope inside(this);
    Triple turned;
    FastOri::apply(offset, obstacle_->orientation(), &turned);
    Triple position = obstacle_->position();
    position.add(turned);
    FastOri orientation = FastOri::identity();
    pose(nullptr, &orientation);
    setPosition(position, orientation);
}

void ObstacleTrampoline::turnTo(double heading)
{
    FidInnerScope inside(this);
    FastOri turn;
    // The heading is in radians; the factor is 180 / pi, so pi / 2 becomes -90 degrees about the y
    // axis. The turn is combined with the obstacle's orientation, so it replaces an earlier
    // heading instead of adding to it.
    turn.setAxisAngle(Triple(0, 1, 0), -heading * 57.29577951308232);
    FastOri orientation = obstacle_->orientation();
    orientation.preApply(turn);
    Triple position(0, 0, 0);
    pose(&position, nullptr);
    setPosition(position, orientation);
}

// Either pointer may be null when the caller wants only the other half. With neither a glob part
// nor a colliding model the outputs stay untouched, so callers give them a starting value first.
void ObstacleTrampoline::pose(Triple* position, FastOri* orientation)
{
    if (globPart_ != nullptr) {
        Triple p(0, 0, 0);
        FastOri o = FastOri::identity();
        globPart_->currentPose(&p, &o);
        if (position != nullptr)
            *position = p;
        if (orientation != nullptr)
            *orientation = o;
        return;
    }
    if (collidingModel_ == nullptr)
        return;
    if (position != nullptr)
        collidingModel_->position(position);
    if (orientation != nullptr)
        collidingModel_->orientation(orientation);
}

// Only records the request; the obstacle picks it up through sinkPending and sinkFlags. A later
// call replaces both values.
void ObstacleTrampoline::requestSinkToFloor(bool on, u32 flags)
{
    FidInnerScope inside(this);
    sinkPending_ = on ? 1 : 0;
    sinkFlags_ = flags;
}

bool ObstacleTrampoline::sinkToFloor(u32 flags, Triple* position)
{
    FidInnerScope inside(this);
    ObstacleSinkInfo info{};
    info.sunkObstaclette = this;
    info.obstacletteSinkToGroundFlags = flags;
    // The caller's position is both the starting point and the result, so it must not be null.
    info.newPos = *position;
    info.providedPos = true;
    obstacle_->sinkToGround(&info);
    *position = info.newPos;
    return true;
}

u64 ObstacleTrampoline::ownerDoid()
{
    return obstacle_->warehouse().dStatic.ownerDoid;
}

PiWobPresence* ObstacleTrampoline::obstacletteSelfPresence()
{
    if (globPart_ != nullptr)
        return globPart_;
    return collidingModel_ != nullptr ? collidingModel_->presence() : nullptr;
}

void ObstacleTrampoline::extent(Extent* out)
{
    if (collidingModel_ != nullptr)
        collidingModel_->currentBounds(out);
    else
        out->set(Triple(0, 0, 0), Triple(0, 0, 0));
}

void ObstacleTrampoline::removeObstaclette()
{
    FidInnerScope inside(this);
    obstacle_->removeInstance(index_);
}

// The switch belongs to the obstacle, so using it on one instance affects the whole obstacle.
void ObstacleTrampoline::setSphereDisabled(bool disabled)
{
    FidInnerScope inside(this);
    obstacle_->setSphereDisabled(disabled);
}

void* ObstacleTrampoline::queryInterface(const StringId& name, s32 index)
{
    // The owner of a further presence is asked first, so its answer wins even for interfaces this
    // class has itself.
    if (furtherPresence_ && owner_ != nullptr)
        if (void* face = owner_->queryInterface(name, index))
            return face;
    // The cast to the base must come before the pointer turns into void*: with several bases their
    // addresses differ, and a plain this could be read as the wrong one.
    if (name == InterfaceStringId<PixObstaclette>())
        return static_cast<PixObstaclette*>(this);
    // The instance's own menu while it shows sign text or marks kills; else the obstacle's.
    if (name == InterfaceStringId<PiWobInteractable>() && (obstacle_->signTextShown() || obstacle_->group().killMode))
        return static_cast<PiWobInteractable*>(this);
    FidInnerScope inside(obstacle_);
    return obstacle_->getInterface(name, index);
}

u64 ObstacleTrampoline::doid()
{
    return obstacle_->doid();
}

u64 ObstacleTrampoline::currentStep()
{
    ContentVp1* cvp = obstacle_->contentVp();
    return cvp != nullptr ? static_cast<u64>(cvp->currentStepNumber()) : 0;
}

u64 ObstacleTrampoline::presenceStep()
{
    return currentStep();
}

s64 ObstacleTrampoline::knownThroughStep()
{
    return static_cast<s64>(currentStep());
}

void ObstacleTrampoline::setIndex(u32 index)
{
    index_ = index;
    // The model takes the index as a u8, so only values up to 255 arrive whole.
    if (collidingModel_ != nullptr)
        collidingModel_->setInstanceIndex(static_cast<u8>(index));
}
