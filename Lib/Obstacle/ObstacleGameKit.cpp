/*
 * Creates an obstacle's game kit and serves as its host. Calls run both ways: the obstacle passes
 * records, events, animations, its pose and its model's joints down to the kit, and the kit calls
 * back through the private host interfaces for presences, clocks, links, the sign and the zone.
 * make must succeed before anything is passed down, since those methods do nothing while kit_ is
 * null. The part manager owns the kit, so forget has to be called when it releases it. Host
 * callbacks ask for the content provider at each use, and those that need it answer null, zero or
 * false without one.
 */
#include "Obstacle/ObstacleGameKit.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKit/SkeletonLayoutNodes.h"
#include "HostApi/PiWobPresence.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleExperience.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "ObstacleApi/PixSignPainter.h"
#include "Script/FidSafeScriptFactory.h"
#include "Zamta/InterfaceStringId.h"
#include "Zone/Zone.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The kit's records follow the obstacle's code byte; its parts' interfaces are asked above 155.
constexpr u8 ObstacleGameKitPartBase = 156;

// Coordinates are compared exactly, so a joint moved by any amount counts as different. Names are
// compared by their characters, not by address.
bool SameJoint(const SkeletonJointTemplate& a, const SkeletonJointTemplate& b)
{
    return a.parent == b.parent && a.localPosition.x() == b.localPosition.x() &&
           a.localPosition.y() == b.localPosition.y() && a.localPosition.z() == b.localPosition.z() &&
           std::u16string_view(a.name) == std::u16string_view(b.name);
}

}  // namespace

// The three sinks differ only in the kind they are built with, which keeps states, events and
// animations apart on their way through the same obstacle.
ObstacleGameKit::ObstacleGameKit(Obstacle* obstacle)
    : o_(obstacle), states_(obstacle, ObstacleRecordSink::State), events_(obstacle, ObstacleRecordSink::Event),
      animations_(obstacle, ObstacleRecordSink::Animation)
{
}

ObstacleGameKit::~ObstacleGameKit() = default;

// Does not call the kit, because the manager has already let it go. Dropping the nodes as well
// makes the next takeModelJoints build new ones for a new kit, even from the same joints.
void ObstacleGameKit::forget()
{
    kit_ = nullptr;
    joints_.clear();
    nodes_.reset();
}

void ObstacleGameKit::takeModelJoints(const SkeletonJointTemplate* joints, u32 count)
{
    // Joints that arrive before the kit exists are not remembered, so they must be handed over
    // again after make.
    if (kit_ == nullptr)
        return;
    if (joints == nullptr || count == 0) {
        kit_->setLayoutNodes(nullptr);
        joints_.clear();
        nodes_.reset();
        return;
    }
    // Unchanged joints keep the present nodes, which spares the kit a new layout. The
    // four-iterator form of std::equal also compares lengths, so three joints never match a list
    // of four that begins with the same three.
    if (nodes_ != nullptr && std::equal(joints, joints + count, joints_.begin(), joints_.end(), SameJoint))
        return;
    joints_.assign(joints, joints + count);
    // The kit lets the old nodes go before they are freed.
    auto next = std::make_unique<SkeletonLayoutNodes>(joints_);
    kit_->setLayoutNodes(next.get());
    nodes_ = std::move(next);
}

bool ObstacleGameKit::make(u64 hostAddress)
{
    ContentVp1* cvp = o_->contentVp();
    // A second call is harmless and reports success, leaving the kit and its settings as they are.
    if (kit_ != nullptr)
        return true;
    if (cvp == nullptr)
        return false;
    GameKitFramework1* kit = NewGameKitFramework1();
    kit->setHostMemberCode(static_cast<u8>(ObstacleGameKitCode));
    kit->setHostDoid(o_->doid());
    kit->setHostDira(this);
    kit->setHostSwob(this);
    kit->setHostWob(this);
    kit->setHostDiraBase(this);
    kit->setHostHelper(this);
    kit->setHostCodeByte(ObstacleGameKitPartBase);
    kit->setHostParentId(hostAddress);
    kit->setAllowLayoutLoading(true);
    // The kit is fully configured by now, so the manager gets a part that already knows its host.
    // If it is refused, nobody owns it and it is released here; kit_ stays null, so a later call
    // can try again.
    if (!cvp->subthobMan()->addSubthob(kit->subthob())) {
        ObstacleLog(2, u"Obstacle %llu: no room for the game kit among its parts\n",
                    static_cast<unsigned long long>(o_->doid()));
        kit->releaseSubthob();
        return false;
    }
    kit_ = kit;
    kit_->setUseGameKit(true);
    // The script engine is set here only for an obstacle that has already started and has an
    // environment.
    if (o_->started())
        if (PixEnvironment* env = cvp->environment())
            kit_->setScriptEngine(MyFidScriptEngine(env, StringId()));
    return true;
}

void ObstacleGameKit::receiveDasp(const u8* bytes, u32 length)
{
    if (kit_ != nullptr)
        kit_->receiveDasp(bytes, length);
}

void ObstacleGameKit::receiveDeve(u64 sender, const u8* bytes, u32 length)
{
    if (kit_ != nullptr)
        kit_->receiveDeve(sender, bytes, length);
}

void ObstacleGameKit::receiveDanim(const u8* bytes, u32 length)
{
    if (kit_ != nullptr)
        kit_->receiveDanim(bytes, length);
}

void ObstacleGameKit::place(const Triple& position, const FastOri& orientation, bool carried)
{
    if (kit_ == nullptr)
        return;
    kit_->setKitPosition(position);
    kit_->setKitOrientation(orientation);
    kit_->setHostHeld(carried);
}

void ObstacleGameKit::helperInfo(u32 values[15])
{
    // The array must hold 15 values; writing them all means the kit reads zeros and not leftover
    // memory.
    std::fill(values, values + 15, 0u);
}

PixCameraAdvisorManager* ObstacleGameKit::cameraAdvisors()
{
    return ObstacleViewCameraAdvisors(o_->contentVp());
}

u64 ObstacleGameKit::hostDoid()
{
    return o_->doid();
}

bool ObstacleGameKit::pilotInZone()
{
    ContentVp1* cvp = o_->contentVp();
    Zone* zone = o_->zoneHelper();
    const u64 pilot = cvp != nullptr ? cvp->pilotDoid() : 0;
    Triple where;
    // The order of the tests matters: a pilot other than 0 proves that cvp is not null before its
    // step number is read. A pilot whose pose is unknown counts as outside the zone.
    return zone != nullptr && pilot != 0 && presencePosOri(pilot, cvp->currentStepNumber(), &where, nullptr) &&
           zone->contains(where);
}

WobClock* ObstacleGameKit::wobClock()
{
    ContentVp1* cvp = o_->contentVp();
    return cvp != nullptr ? cvp->wobClock() : nullptr;
}

s64 ObstacleGameKit::currentStepNumber()
{
    ContentVp1* cvp = o_->contentVp();
    return cvp != nullptr ? cvp->currentStepNumber() : 0;
}

void ObstacleGameKit::redigest()
{
    // The obstacle digests its records once per step anyway; the kit's own arrive as they come.
}

void ObstacleGameKit::replayStates(u32 mask, u32 value)
{
    ContentVp1* cvp = o_->contentVp();
    if (PixDiraAdmin* admin = cvp != nullptr ? cvp->ownDira() : nullptr)
        admin->resendDasps(mask, value);
}

void ObstacleGameKit::addLink(u32 link, u64 doid)
{
    ContentVp1* cvp = o_->contentVp();
    if (PixDiraAdmin* admin = cvp != nullptr ? cvp->ownDira() : nullptr)
        admin->addDoidLink(link, doid);
}

void ObstacleGameKit::dropLink(u32 link, u64 doid)
{
    ContentVp1* cvp = o_->contentVp();
    if (PixDiraAdmin* admin = cvp != nullptr ? cvp->ownDira() : nullptr)
        admin->removeDoidLink(link, doid);
}

u64 ObstacleGameKit::ownerDoid()
{
    const ObstacleDaspTable& w = o_->warehouse();
    return w.dStaticPresent ? w.dStatic.ownerDoid : 0;
}

PixObstacletteManager* ObstacleGameKit::obstacletteManager()
{
    return o_->obstacletteManager();
}

// Both output pointers may be null when the caller does not need that part. A false result does
// not mean position is untouched: it is written before the orientation is asked for, and that
// second query can still fail.
bool ObstacleGameKit::presencePosOri(u64 doid, s64 step, Triple* position, FastOri* orientation)
{
    ContentVp1* cvp = o_->contentVp();
    auto* presence = doid != 0 && cvp != nullptr
                         ? static_cast<PiWobPresence*>(cvp->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1))
                         : nullptr;
    if (presence == nullptr)
        return false;
    bool known = false;
    // A fault in the other object answers that its pose is unknown.
    FidGuardedCall(presence, [&] {
        double radius = 0.0;
        Triple p;
        // The presence answers 0 for success, so the comparison turns its result code into a yes
        // or no. The radius has to be received but is not used.
        known = presence->presencePositionAt(static_cast<u64>(step), &p, &radius) == 0;
        if (known && position != nullptr)
            *position = p;
        if (known && orientation != nullptr)
            known = presence->presenceOrientationAt(static_cast<u64>(step), orientation) == 0;
    });
    return known;
}

void* ObstacleGameKit::presenceInterface(u64 doid, const WChar* interfaceName)
{
    ContentVp1* cvp = o_->contentVp();
    if (doid == 0 || cvp == nullptr || interfaceName == nullptr)
        return nullptr;
    // Interfaces are known by their type's run-time name.
    std::u16string name = u"class ";
    // For PiWobPresence the name becomes "class PiWobPresence", which is then hashed or looked up
    // as a string id. Callers pass the bare type name, and must cast the untyped result to that
    // same type.
    name += interfaceName;
    return cvp->interfaceOfDoid(doid, GetStringId(name.c_str()), -1);
}

void ObstacleGameKit::reportPieceValue(u32 value)
{
    // Presences of the group, or none, leave the sign on the obstacle's own model.
    o_->signPainterHost()->setSignTarget(value != 0 ? o_->instance(value) : nullptr);
}

void ObstacleGameKit::setCellText(u32 cell, const WChar* text)
{
    // Slots are signed, so a cell above INT32_MAX would not fit: 2147483648 would come out
    // negative. Such cells are ignored here, and cellText answers null for them.
    if (cell <= static_cast<u32>(INT32_MAX))
        o_->signPainterHost()->setTextSlot(static_cast<int>(cell), text);
}

const WChar* ObstacleGameKit::cellText(u32 cell)
{
    return cell <= static_cast<u32>(INT32_MAX) ? o_->signPainterHost()->textSlot(static_cast<int>(cell)) : nullptr;
}

PixActivityZone* ObstacleGameKit::activityZone()
{
    // The zone is handed out only while the obstacle hosts one; otherwise the kit gets null.
    return o_->hostsActivityZone() ? o_->activityZone() : nullptr;
}
