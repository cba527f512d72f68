/*
 * Answers permission questions about dropping and riding objects in the obstacle's zone. checkPerm
 * finds the asking avatar among the bindings and passes itself on as the source of facts, so the
 * decision in ObstacleZoneOpinion reads the obstacle through that interface alone. Facts are
 * fetched as needed: the floor search runs just for a ride in a known kind of zone.
 */
#include "Obstacle/ObstacleZoneOpinion.h"

#include "Activity/ActivobRoot.h"
#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleFloor.h"
#include "Perm/PermMan.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <string_view>

namespace {

// The null test comes first because a string_view must not be built from a null pointer.
bool Named(const WChar* action, std::u16string_view name)
{
    return action != nullptr && std::u16string_view(action) == name;
}

}  // namespace

int ObstacleZoneOpinion(const WChar* action, const Triple& position, u64 avatar, PixObstacleOpinionFacts* facts)
{
    if (DoidIsAdministrator(avatar))
        return 2;
    if (Named(action, u"ObjectDrop")) {
        switch (facts->opinionZone()) {
        case ObstacleOpinionZone::RealEstate:
            // The same avatar test works in opposite ways: on real estate passing it allows and
            // failing leaves the matter open, while on a fun spot passing leaves it open and
            // failing denies.
            return facts->opinionAvatarTest(avatar) ? 1 : 2;
        case ObstacleOpinionZone::FunSpot:
            return facts->opinionAvatarTest(avatar) ? 2 : 0;
        case ObstacleOpinionZone::Other:
            return 2;
        }
    }
    if (Named(action, u"ObjectRide") && facts->opinionZone() != ObstacleOpinionZone::Other) {
        // With the floor at radius 6000000 the ceiling is 6000080: a position at 6000100 gives 1,
        // one at exactly 6000080 gives 2. Comparing squares avoids a square root.
        const double ceiling = facts->opinionFloorRadius() + ObstacleRideCeiling;
        return Triple::distanceSquared(position, Triple(0, 0, 0)) > ceiling * ceiling ? 1 : 2;
    }
    return 2;
}

ScriptValue ObstacleZoneOpinionFace::checkPerm(const WChar* action, const Triple& position, int bindingCount,
                                               const PermissionBinding* bindings)
{
    FidInnerScope inside(o_);
    auto* av = static_cast<PixZsAvInfo*>(FindScriptHookArgAv(bindings, bindingCount));
    // Stays 0 when the bindings hold no avatar.
    u64 avatar = 0;
    if (av != nullptr)
        FidGuardedCall(av, [&] { avatar = av->doid(); });
    return ScriptValue(static_cast<double>(ObstacleZoneOpinion(action, position, avatar, this)));
}

// Real estate is tested first, so a carriable activity zone of such a type still counts as real
// estate.
ObstacleOpinionZone ObstacleZoneOpinionFace::opinionZone()
{
    const ObstacleDaspConfig& c = o_->warehouse().config;
    if (ObstacleIsRealEstate(o_->zoneType()))
        return ObstacleOpinionZone::RealEstate;
    return c.useActivob != 0 && c.carriable != 0 ? ObstacleOpinionZone::FunSpot : ObstacleOpinionZone::Other;
}

// Without an activity root or zone nobody is admitted, which makes a fun spot deny the drop.
bool ObstacleZoneOpinionFace::opinionAvatarTest(u64 avatar)
{
    PoxActivobRoot* root = o_->activobRoot();
    PixActivityZone* zone = root != nullptr ? root->activityZone() : nullptr;
    bool admitted = false;
    if (zone != nullptr)
        FidGuardedCall(zone, [&] { admitted = zone->canManipulate(avatar); });
    return admitted;
}

// The obstacle's distance from the origin, less the drop to the first surface below it (none hit:
// no drop).
double ObstacleZoneOpinionFace::opinionFloorRadius()
{
    const Triple& at = o_->position();
    const double length = Triple::distance(at, Triple(0, 0, 0));
    ContentVp1* cvp = o_->contentVp();
    // At the origin there is no upward direction, and the division below would be by zero.
    if (cvp == nullptr || length <= 0.0)
        return length;
    Triple up = at;
    up.scale(1.0 / length);
    ObstacleDirectoryFloor floor(cvp->wobPresenceDirectory(), o_->doid());
    ObstacleFloorHit hit;
    // An obstacle at radius 6000050 with a surface 30 below it gives 6000020.
    if (floor.floorAlong(at, up, ObstacleFloorSnapReach, &hit) && hit.distance > 0.0)
        return length - hit.distance;
    return length;
}
