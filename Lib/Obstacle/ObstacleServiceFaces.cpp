/*
 * Answers the host's questions about an obstacle: which interfaces it offers, who carries and owns
 * it, where an avatar teleporting to it lands, and how its idle return is rewarded, delayed or put
 * off. face() is the way in, handing out this object under several interfaces or passing on the
 * zone's providers. The answers are mostly worked out anew from the obstacle's warehouse, read
 * inside a FidInnerScope; the reward kind is the one kept after its first choice.
 */
#include "Obstacle/ObstacleServiceFaces.h"

#include "ContentVp/ContentVp1.h"
#include "Experience/ExperienceFramework1.h"
#include "Experience/ExperienceSlot.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleSwobHelpers.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"
#include "Zone/Zone.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"

namespace {

// One full turn in 256 equal parts: entry 64 is a quarter turn with sine 1, entry 128 a half turn
// with sine near 0.
struct SineTable
{
    double v[256];
    SineTable()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = MathSin(i * 2.0 * 3.14159265358979323846 / 256.0);
    }
};

// The table is built on the first call and shared from then on; the language makes that one-time
// setup hold under concurrent first calls.
const double* Sines()
{
    static const SineTable table;
    return table.v;
}

}  // namespace

// Places the position at radius + 1 from the centre along the heading, in the x-y plane, and turns
// the facing by half a turn to look back at the centre. For heading 90 and radius 2, x drops by 3,
// y stays about the same and the facing is -90. A heading within -180 to 180 gives a facing in
// that range too.
void ObstacleTeleportBeside(const Triple& centre, double radius, double heading, Triple* position, double* facing)
{
    // Degrees become radians, then table entries, 256 to the turn: 90 gives 64.5, cut to 64.
    const int k = static_cast<int>(heading * 0.0174532925199433 * 40.74366543152519 + 0.5);
    // The remainder of a negative number is negative in C++, so 256 is added and the remainder
    // taken again: -63 becomes 193. The cosine uses the same table a quarter turn, or 64 entries,
    // further on.
    const int s = ((k % 256) + 256) % 256;
    const int c = (((k + 64) % 256) + 256) % 256;
    const double d = radius + 1.0;
    *position = centre;
    position->x_ -= d * Sines()[s];
    position->y_ += d * Sines()[c];
    *facing = heading < 0.0 ? heading + 180.0 : heading - 180.0;
}

// Each interface exists once, so an index above 0 finds nothing.
void* ObstacleServiceFaces::face(const StringId& name, int index)
{
    if (index > 0)
        return nullptr;
    // The cast must name the interface asked for: each base can sit at its own address in the
    // object, and the void pointer keeps no trace of which one it was.
    if (name == InterfaceStringId<PixTeleportServiceTeleportDestProvider>())
        return static_cast<PixTeleportServiceTeleportDestProvider*>(this);
    if (name == InterfaceStringId<PixWobSubtype>())
        return subtypeId() != StringId() ? static_cast<PixWobSubtype*>(this) : nullptr;
    // The host asks for it by the plain name.
    if (name == GetStringId(u"PixWobAutoRepossessable") || name == InterfaceStringId<PixWobAutoRepossessable>())
        return static_cast<PixWobAutoRepossessable*>(this);
    // The zone's environment and weather, while its zone names them.
    Zone* zone = o_->zoneHelper();
    // These two come from the zone object, not from this one, and without a zone the answer is
    // null.
    if (zone != nullptr && (name == GetStringId(u"PiZoneEnvironmentProvider") ||
                            name == InterfaceStringId<PiZoneEnvironmentProvider>()))
        return zone->getInterface("PiZoneEnvironmentProvider", 0);
    if (zone != nullptr &&
        (name == GetStringId(u"PiZoneWeatherProvider") || name == InterfaceStringId<PiZoneWeatherProvider>()))
        return zone->getInterface("PiZoneWeatherProvider", 0);
    return nullptr;
}

u64 ObstacleServiceFaces::possessorDoid()
{
    FidInnerScope inside(o_);
    // An obstacle that is not carriable reports no possessor, without its carrier being looked up.
    return o_->warehouse().config.carriable ? o_->carrierNow() : 0;
}

u64 ObstacleServiceFaces::ownerDoid()
{
    FidInnerScope inside(o_);
    return o_->warehouse().dStatic.ownerDoid;
}

// Works only for a group of exactly one instance that has a colliding model. presencePositionAt()
// returns 0 on success, hence the comparison.
bool ObstacleServiceFaces::placementSphere(s64 step, Triple* centre, double* radius)
{
    ObstacleTrampoline* t = o_->instance(0);
    if (o_->group().numInstances != 1 || t == nullptr || t->collidingModel() == nullptr)
        return false;
    PiWobPresence* presence = t->obstacletteSelfPresence();
    return presence != nullptr && presence->presencePositionAt(static_cast<u64>(step), centre, radius) == 0;
}

// Returns 0 on success and 1 on refusal; the outputs are written only after the last check, so a
// refusal leaves them alone.
int ObstacleServiceFaces::teleportDestination(u64 requester, u64, Triple* position, int* layer, double* heading)
{
    FidInnerScope inside(o_);
    const ObstacleDaspTable& w = o_->warehouse();
    // A sign script counts only with a non-empty filename. It opens the teleport to any requester,
    // where otherwise an administrator is needed.
    const bool signScript = w.signScriptPresent && w.signScript.filename.chars() != nullptr &&
                            w.signScript.filename.chars()[0] != 0;
    if (o_->posMode() != ObstaclePosOutAndAbout || (!DoidIsAdministrator(requester) && !signScript))
        return 1;
    ContentVp1* cvp = o_->contentVp();
    if (cvp == nullptr)
        return 1;
    Triple c;
    double r = 0.0;
    if (!placementSphere(cvp->currentStepNumber(), &c, &r))
        return 1;
    // The obstacle's heading seen from the world's frame at the centre.
    FastOri compass = FastOri::identity();
    cvp->compassOrientationAt(c, &compass);
    double pitch = 0.0;
    double h = 0.0;
    // Only the heading is used; the pitch is computed because the function returns both.
    MathRelativePitchHeading(compass, o_->orientation(), &pitch, &h);
    ObstacleTeleportBeside(c, r, h, position, heading);
    *layer = static_cast<int>(o_->globalLayer());
    return 0;
}

StringId ObstacleServiceFaces::subtypeId()
{
    // A jukebox or a movie screen; any other obstacle has none.
    const ObstacleSwobHelpers* h = o_->swobHelpers();
    return ObstacleSubtypeId(h->music() != nullptr, h->movie() != nullptr);
}

u32 ObstacleIdleReturnRewardId(int kind)
{
    // Declared with the obstacle's texts, in this order.
    return ObstacleSkillRewardId(kind);
}

bool ObstacleServiceFaces::inUse()
{
    FidInnerScope inside(o_);
    const ObstacleDaspTable& w = o_->warehouse();
    // A fixed obstacle always counts as in use, before slots or the retain flag are looked at.
    if (!w.config.carriable)
        return true;
    if (ExperienceFramework1* f = w.config.useExperienceFramework ? o_->experienceFramework() : nullptr)
        for (int i = 0; i < f->slotCount(); ++i)
            if (ExperienceSlot* slot = f->slot(i); slot != nullptr && slot->occupant() != 0)
                return true;
    // Held since it was dropped: the retain flag and the dropped step that follows it.
    return w.retrievePresent && w.retrieve.retain != 0 && w.retrieve.droppedStep != 0;
}

void ObstacleServiceFaces::retrieveParameters(int* rewardNumber, int* multiplier)
{
    FidInnerScope inside(o_);
    const ObstacleDaspTable& w = o_->warehouse();
    // A negative kind means not chosen yet. The choice is made once, so a later change of the
    // world type does not alter the reward; the experience framework takes precedence over that
    // type.
    if (rewardKind_ < 0) {
        if (w.config.useExperienceFramework && o_->experienceFramework() != nullptr) {
            rewardKind_ = ObstacleIdleReturnChatprop;
        } else {
            switch (o_->objectInWorldType()) {
            case 1: rewardKind_ = ObstacleIdleReturnSign; break;
            case 2: rewardKind_ = ObstacleIdleReturnDocument; break;
            case 3: rewardKind_ = ObstacleIdleReturnMusicBox; break;
            default: rewardKind_ = ObstacleIdleReturnObstacle; break;
            }
        }
    }
    if (rewardNumber != nullptr)
        *rewardNumber = static_cast<int>(ObstacleIdleReturnRewardId(rewardKind_));
    if (multiplier != nullptr)
        *multiplier = ObstacleIdleReturnMultiplier;
    const u64 owner = w.dStatic.ownerDoid;
    // An owner of 0 stops here, as it would otherwise be looked up and taken for an absent owner.
    if (!ObstacleIsLabZone(o_->zoneType()) || !o_->isSob() || owner == 0 || multiplier == nullptr)
        return;
    // A lab zone goes back at once when its owner is not here.
    ContentVp1* cvp = o_->contentVp();
    PixDoidDiraMap* map = cvp != nullptr ? cvp->doidDiraMap() : nullptr;
    // Without a content or a map the owner counts as absent as well, and the multiplier becomes 0.
    if (map == nullptr || map->interfaceOfDoid(owner, InterfaceStringId<PiWobPresence>(), -1) == nullptr)
        *multiplier = 0;
}

// When neither case below applies, *offset is left as it was, so the caller must set it
// beforehand.
void ObstacleServiceFaces::negotiatedOffset(u64 now, s64* offset)
{
    FidInnerScope inside(o_);
    const ObstacleDaspTable& w = o_->warehouse();
    if (offset == nullptr)
        return;
    if (ObstacleIsRealEstate(o_->zoneType())) {
        *offset = 3600;
        return;
    }
    if (w.config.useActivob != 0 && w.config.carriable != 0 && !keptAlive_) {
        // The comparison comes first because both values are unsigned and the difference would
        // wrap. Paid through 1000 at 400 gives 600; paid through 400 at 1000 gives 0.
        const u64 paid = w.activobExtras.dropPaidThrough;
        *offset = paid > now ? static_cast<s64>(paid - now) : 0;
    }
}

bool ObstacleServiceFaces::ownersZoneHere()
{
    // Inside an activity zone where its owner may decorate it stays, unless that zone is its own.
    PixEnvironment* env = o_->environment();
    PixZoneMan* zones = env != nullptr ? GetZoneMan(env) : nullptr;
    if (zones == nullptr)
        return false;
    auto* zone = static_cast<PixActivityZone*>(zones->interfaceAt(o_->position(), "PixActivityZone"));
    if (zone == nullptr)
        return false;
    const u64 owner = o_->warehouse().dStatic.ownerDoid;
    const bool ownZoneInUse = o_->warehouse().config.useActivob != 0;
    const u64 self = o_->doid();
    bool postponed = false;
    // With a doid of 7 and useActivob set, a zone that is also 7 does not postpone, while zone 9
    // does if the owner may manipulate there. Without useActivob the doids do not matter.
    FidGuardedCall(zone, [&] { postponed = zone->canManipulate(owner) && (!ownZoneInUse || zone->doid() != self); });
    return postponed;
}

// True means put off, with the delay in *delaySteps; false means go ahead, with the name in *name.
// The other output is not touched in either case, and both pointers may be null.
bool ObstacleServiceFaces::postpone(s64* delaySteps, StringId* name)
{
    FidInnerScope inside(o_);
    if (ObstacleIsRealEstate(o_->zoneType())) {
        if (delaySteps != nullptr)
            *delaySteps = 3600;
        return true;
    }
    const ObstacleDaspTable& w = o_->warehouse();
    if (ownersZoneHere()) {
        if (delaySteps != nullptr)
            *delaySteps = 3600;
        return true;
    }
    // The name is empty unless default counting is on and the warehouse has a name.
    if (name != nullptr)
        *name = w.config.useDefaultCounting && w.namePresent ? StringId(w.name.name.chars()) : StringId();
    return false;
}
