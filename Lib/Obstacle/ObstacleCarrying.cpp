/*
 * Turns a player's grab, drop or put-back request into a delayed change of carrier, and holds the
 * geometry and zone tests such decisions use. A grab passes a permission check and a who-may-carry
 * check before the change is scheduled. A drop first gets a landing point, then permission and
 * spacing checks, and ends in finishDrop. Real estate takes a detour: the request waits in
 * lastDrop_ until the real-estate answer arrives, and only then is it finished. The free functions
 * keep no state and work on the presences, zones and poses handed to them.
 */
#include "Obstacle/ObstacleCarrying.h"

#include "Obstacle/ObstacleDropPlacement.h"
#include "Obstacle/ObstacleDropTime.h"
#include "Obstacle/ObstacleTexts.h"

#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "Sec/PiSectorMap.h"
#include "Wob/WobInteractableManager.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include <utility>

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Compares by content, since equal literals need not share an address. Both texts must be non-null
// and zero-terminated. The last comparison tells a prefix from a match: "ab" against "abc" ends on
// 0 against 'c' and is unequal.
bool SameText(const WChar* a, const WChar* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

}  // namespace

// With now 0x12FF0 and low12 0x010, the first guess 0x12010 is 4064 steps away, but 0x13010 is
// only 32 away and wins. Both alternatives are computed before the loop changes best. On a tie the
// guess in now's own 4096-step block stays.
s64 ObstacleWidenStep(u32 low12, s64 now)
{
    const s64 base = now & ~static_cast<s64>(0xFFF);
    s64 best = base + static_cast<s64>(low12 & 0xFFF);
    for (const s64 c : {best - 0x1000, best + 0x1000})
        if ((c > now ? c - now : now - c) < (best > now ? best - now : now - best))
            best = c;
    return best;
}

bool ObstacleCarrying::portableZone()
{
    return host_->useActivob() && host_->carriable();
}

bool ObstacleCarrying::dropTimeLimited()
{
    return portableZone() && !ObstacleIsRealEstate(host_->zoneType());
}

// The window excludes now and includes its far end: at step 100, transitions at 101 to 140 are
// pending, while one at 100 has already happened. A step further ahead than the delay does not
// count, so it cannot block requests.
bool ObstacleCarrying::transitionPending(s64 now)
{
    const s64 t = host_->transitionStep();
    return now < t && t <= now + ObstacleCarrierDelaySteps;
}

void ObstacleCarrying::onCarriableMsg(u64 avatar, u32 kind)
{
    const s64 now = host_->now();
    // Requests made while a change is under way are dropped without a failure message.
    if (transitionPending(now))
        return;
    if (kind == ObstacleCarriableDeveStatusGrabbing) {
        const int zoneType = host_->zoneType();
        u64 carrier = avatar;
        const Triple at = host_->position();
        // The neighbourhood's owner takes a lot up for the lot's owner.
        if (ObstacleIsLot(zoneType) && avatar == host_->neighborhoodOwnerAt(at) && host_->ownerDoid() != 0)
            carrier = host_->ownerDoid();
        // Permission is asked for the carrier, who may be the lot's owner by now, while a refusal
        // is sent to and recorded for the avatar who made the request.
        const ObstacleGrabDropResult r = checkGrabDropPermission(u"ObjectCarry", at, host_->orientation(), carrier);
        if (r != ObstacleGrabDropResultSuccess) {
            host_->sendCarriableFailed(avatar, r);
            host_->reportFact(ObstacleFactGrabRefused, avatar, at);
            return;
        }
        // Unlike the permission refusal above, this one sends no message and records no fact.
        if (!mayBeCarriedBy(carrier))
            return;
        // Must come before the minutes are read for the log line below.
        host_->refreshPaidTime();
        if (dropTimeLimited())
            ObstacleLog(4, u"Obstacle-%llu: av %llu had %d minutes remaining at time of grab\n",
                        Ull(host_->obstacleDoid()), Ull(avatar), static_cast<int>(host_->dropMinutesRemaining()));
        if (ObstacleIsNeighborhood(zoneType))
            host_->reportRealEstate(avatar, u"pickupneighborhood");
        else if (ObstacleIsLot(zoneType))
            host_->reportRealEstate(avatar, u"pickuplot");
        scheduleCarrierChange(carrier, now + ObstacleCarrierDelaySteps);
        return;
    }
    // Drop or put back: only the carrier may.
    if (avatar != host_->carrierAfterTransition())
        return;
    Triple target(0, 0, 0), from(0, 0, 0);
    double heading = 0.0;
    // A failure is kept in r instead of being sent here. It skips the permission and spacing
    // checks further down, and finishDrop reports it.
    ObstacleGrabDropResult r = computeDropPlacement(avatar, &target, &from, &heading);
    // Applies to a real drop only, not to putting back, and administrators are exempt.
    if (host_->hasMovieHelper() && kind == ObstacleCarriableDeveStatusDropping && !host_->isAdministrator(avatar) &&
        !host_->activityZoneAdmits(target, avatar)) {
        host_->sendCarriableFailed(avatar, ObstacleGrabDropResultPermissionDenied);
        return;
    }
    // Putting back replaces the computed target with the last local pose but keeps from, so the
    // test below refuses a return into a different neighbourhood.
    if (kind == ObstacleCarriableDeveStatusPuttingBack) {
        target = host_->lastLocalPosition();
        heading = host_->lastLocalHeading();
        if (host_->neighborhoodDoidAt(target) != host_->neighborhoodDoidAt(from)) {
            host_->sendCarriableFailed(avatar, ObstacleGrabDropResultPutBackOutOfHood);
            return;
        }
    }
    if (r == ObstacleGrabDropResultSuccess) {
        // The name matters: checkGrabDropPermission applies the placement rules only to
        // "ObjectDrop". The pose tested is the final one, after any put-back replacement.
        r = checkGrabDropPermission(u"ObjectDrop", target, host_->dropOrientation(target, heading), avatar);
        if (r != ObstacleGrabDropResultSuccess)
            host_->reportFact(ObstacleFactDropRefused, avatar, target);
    }
    if (r == ObstacleGrabDropResultSuccess && host_->subtypeTooClose(target))
        r = ObstacleGrabDropResultTooClose;
    // Must be stored before the real-estate question goes out, because the answer brings only a
    // yes or no and the rest is read back from here. A later request that gets this far overwrites
    // it.
    lastDrop_ = {avatar, from, target, heading};
    if (r == ObstacleGrabDropResultSuccess && ObstacleIsRealEstate(host_->zoneType())) {
        host_->realEstateCheckDrop(avatar);
        return;
    }
    finishDrop(r, avatar, from, target, heading);
}

// A refusal becomes AlreadyMessaged, which makes finishDrop stop without sending a second failure
// message.
void ObstacleCarrying::onRealEstateDropAnswer(bool allowed)
{
    finishDrop(allowed ? ObstacleGrabDropResultSuccess : ObstacleGrabDropResultAlreadyMessaged, lastDrop_.avatar,
               lastDrop_.from, lastDrop_.target, lastDrop_.heading);
}

// Entered directly for ordinary obstacles and through onRealEstateDropAnswer for real estate that
// passed the checks. Nothing is placed or scheduled unless r is success.
void ObstacleCarrying::finishDrop(ObstacleGrabDropResult r, u64 avatar, const Triple& from, const Triple& to,
                                  double heading)
{
    if (r != ObstacleGrabDropResultSuccess) {
        if (r != ObstacleGrabDropResultAlreadyMessaged)
            host_->sendCarriableFailed(avatar, r);
        return;
    }
    const s64 now = host_->now();
    const int zoneType = host_->zoneType();
    if (dropTimeLimited()) {
        const u32 minutes = host_->dropMinutesRemaining();
        // The retrieve step is worked out from the same minutes that are logged, so the two agree.
        // Real estate never gets one, because dropTimeLimited excludes it.
        const s64 retrieve = ObstacleDropRetrieveStep(now, minutes);
        host_->setRetrieveStep(retrieve);
        ObstacleLog(4, u"Obstacle-%llu: av %llu had %d minutes remaining at time of drop; retrieve at step %llu\n",
                    Ull(host_->obstacleDoid()), Ull(avatar), static_cast<int>(minutes),
                    Ull(static_cast<u64>(retrieve)));
    }
    if (dropTimeLimited() || ObstacleIsRealEstate(zoneType))
        host_->showActivobBoundary();
    host_->placeDropped(to, heading);
    host_->reportFact(ObstacleFactDrop, avatar, to);
    host_->sendCarriableSuccess(host_->gridRounded(from), host_->gridRounded(to), host_->dropPaidThrough());
    // Carrier 0 means nobody. The obstacle is placed at once, but the record names the change for
    // 40 steps later, and until then transitionPending holds off new requests.
    scheduleCarrierChange(0, now + ObstacleCarrierDelaySteps);
    if (ObstacleIsNeighborhood(zoneType))
        host_->reportRealEstate(avatar, u"dropneighborhood");
    else if (ObstacleIsLot(zoneType))
        host_->reportRealEstate(avatar, u"droplot");
}

void ObstacleCarrying::scheduleCarrierChange(u64 carrier, s64 step)
{
    const bool operating = host_->operating();
    // When not operating, the new carrier is also written as the earlier one, so the record shows
    // no change of hands.
    const u64 before = operating ? host_->carrierAfterTransition() : carrier;
    // Only the low 12 bits are stored: step 0x12345 becomes 0x345. ObstacleWidenStep restores the
    // full step as long as it is less than 2048 steps from the reader's now.
    host_->writeCarrierRecord(carrier, static_cast<u32>(step & 0xfff), before);
    // A drop ends here with carrier 0, since finishDrop reports its own fact and success. What
    // follows is for pick-ups only.
    if (!operating || !host_->carriable() || carrier == 0)
        return;
    const Triple at = host_->position();
    host_->reportFact(ObstacleFactPickUp, carrier, at);
    if (PiWobPresence* p = host_->carrierPresence(carrier))
        host_->sendCarriableSuccess(at, p->presencePosition(), 0);
}

// Gets an opinion in one of two ways, from the zone type for neighbourhoods and lots or from the
// permission service for everything else, and then may add the placement rules.
ObstacleGrabDropResult ObstacleCarrying::checkGrabDropPermission(const WChar* name, const Triple& p, const FastOri& o,
                                                                 u64 avatar)
{
    const int zoneType = host_->zoneType();
    u32 opinion = 0;
    if (ObstacleIsNeighborhood(zoneType) || ObstacleIsLot(zoneType)) {
        // Without its permission services nothing is allowed.
        if (!host_->permissionServicesPresent()) {
            ObstacleLog(2, u"Obstacle-%llu: %s by av %llu refused: a permission service is missing\n",
                        Ull(host_->obstacleDoid()), name, Ull(avatar));
            return ObstacleGrabDropResultPermissionDenied;
        }
        // Lots always pass at this point: a grab is narrowed afterwards by mayBeCarriedBy, and a
        // drop by the real-estate answer. Neighbourhoods pass for administrators only.
        opinion = ObstacleIsLot(zoneType) || host_->isAdministrator(avatar) ? 1 : 0;
    } else if (!host_->permissionOpinion(name, p, avatar, &opinion)) {
        ObstacleLog(2, u"Obstacle-%llu: %s by av %llu refused: a permission service is missing\n",
                    Ull(host_->obstacleDoid()), name, Ull(avatar));
        return ObstacleGrabDropResultPermissionDenied;
    }
    // Exactly 1 is a yes; any other opinion value is a refusal.
    if (opinion != 1)
        return ObstacleGrabDropResultPermissionDenied;
    // Placement rules are for activobs being dropped by someone who is not an administrator. Grabs
    // stop here with success.
    if (!host_->useActivob() || !SameText(name, u"ObjectDrop") || host_->isAdministrator(avatar))
        return ObstacleGrabDropResultSuccess;
    return host_->placementRules(avatar, p, o);
}

// The checks run from general to specific and the first match grants. Only the carriable test can
// refuse early, and it binds administrators too.
bool ObstacleCarrying::mayBeCarriedBy(u64 avatar)
{
    if (!host_->carriable())
        return false;
    if (host_->carriableByAnyone())
        return true;
    if (host_->isAdministrator(avatar))
        return true;
    const int zoneType = host_->zoneType();
    // Ownership is enough for ordinary obstacles and for zone type 11, but not for neighbourhoods
    // or type 13, which need one of the other grounds.
    if (!ObstacleIsNeighborhood(zoneType) && zoneType != 13 && avatar == host_->ownerDoid())
        return true;
    u32 words[2] = {0, 0};
    if (host_->avatarPrivileges(avatar, words) && (words[0] & ObstaclePrivilegeCarryAny) != 0)
        return true;
    // The last resort is location: the owner of the neighbourhood the obstacle stands in may carry
    // it, whoever owns the obstacle.
    return avatar == host_->neighborhoodOwnerAt(host_->position());
}

// Works in two stages: a point in front of the carrier is computed from the obstacle's depth, then
// it is settled against the ground using the obstacle's height.
ObstacleGrabDropResult ObstacleCarrying::computeDropPlacement(u64 avatar, Triple* target, Triple* from, double* heading)
{
    PiWobPresence* carrier = host_->carrierPresence(avatar);
    if (carrier == nullptr)
        return ObstacleGrabDropResultNoDropper;
    // These stay in force when the host knows no extent box.
    double height = 1.0;
    double distance = 1.0;
    Triple low(0, 0, 0), high(0, 0, 0);
    if (host_->extentBox(&low, &high)) {
        // The box is relative to the obstacle's origin, so -low.y is how far the origin sits above
        // the bottom. A box with low.y -2 and high.z 3 gives height 2 and distance 3.
        height = -low.y();
        distance = high.z();
    }
    // Without the world's frames nothing can be placed.
    if (host_->frames() == nullptr ||
        !ComputeObstacleDropPoint(carrier, distance, Triple(0, 0, -1), host_->frames(), target, heading, from))
        return ObstacleGrabDropResultDropperHidden;
    // A neighbourhood ignores the point in front of the carrier: it starts 10 above from, with
    // heading 0 and half the height.
    if (ObstacleIsNeighborhood(host_->zoneType())) {
        *target = *from;
        target->add(Triple(0, 10, 0));
        *heading = 0.0;
        height *= 0.5;
    }
    bool skipGroundSearch = false;
    if (portableZone() && dropTimeLimited()) {
        const double d = host_->signedDistanceDown(*from);
        // More than 500 from the surface either way, the ground search is left out for
        // time-limited zones.
        skipGroundSearch = d > 500.0 || d < -500.0;
    }
    const int settled = SettleObstacleDropPoint(*from, target, height, host_->frames(), host_->rays(), host_->now(),
                                                false, skipGroundSearch);
    if (settled == ObstacleDropNoGround)
        return ObstacleGrabDropResultTooHigh;
    if (settled == ObstacleDropBlocked)
        return ObstacleGrabDropResultObscured;
    return ObstacleGrabDropResultSuccess;
}

namespace {

using Point2 = std::pair<s64, s64>;

// Even-odd rule over the polygon's edges.
bool InsidePolygon(const Point2* polygon, int count, const Point2& q)
{
    // Counts the edges crossed to the right of q; an odd count means inside. In the square from
    // (0,0) to (10,10), q (4,5) has the edge at x 10 to its right and the one at x 0 to its left,
    // so one crossing.
    bool inside = false;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const Point2& a = polygon[i];
        const Point2& b = polygon[j];
        // Exactly one end must lie above q. That skips horizontal edges, which would divide by
        // zero below, and keeps a corner shared by two edges from being counted twice.
        if ((a.second > q.second) != (b.second > q.second)) {
            const double x = static_cast<double>(b.first - a.first) * static_cast<double>(q.second - a.second) /
                                 static_cast<double>(b.second - a.second) +
                             static_cast<double>(a.first);
            if (static_cast<double>(q.first) < x)
                inside = !inside;
        }
    }
    return inside;
}

double Dot(const Triple& a, const Triple& b)
{
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

}  // namespace

bool ObstacleAvatarInTheWay(PixWobPresenceDirectory* directory, const Triple& right, const Triple& back, double side,
                            const Triple& p, const FastOri& o, u64 dropper, u64* blocker)
{
    if (directory == nullptr)
        return false;
    // The avatar and the square's corners go through the same projection, so height plays no part
    // when right and back are horizontal. The cast truncates towards zero: 3.9 becomes 3 and -0.9
    // becomes 0.
    auto project = [&](const Triple& w) {
        return Point2(static_cast<s64>(Dot(w, right)), static_cast<s64>(Dot(w, back)));
    };
    Triple corners[4];
    ObstacleDropCorners(side, p, o, corners);
    Point2 polygon[4];
    for (int i = 0; i < 4; ++i)
        polygon[i] = project(corners[i]);
    // A radius of side takes in the whole square, whose corners are about 0.71 x side from p. The
    // polygon test then drops those who are merely near.
    PixWobPresenceIterator* it = directory->presencesInSphere(p, side);
    if (it == nullptr)
        return false;
    const StringId& avatarFace = InterfaceStringId<PiWobAvatar>();
    bool blocked = false;
    Triple at(0, 0, 0);
    double radius = 0;
    while (PiWobPresence* q = it->nextPresenceWithPosition(&at, &radius)) {
        u64 doid = 0;
        void* face = nullptr;
        // A presence whose guarded call fails is passed over. Both results are reset on each
        // round, so nothing carries over from the presence before.
        if (!FidGuardedCall(q, [&] {
                doid = q->presenceDoid();
                face = q->presenceQueryInterface(avatarFace, 0);
            }))
            continue;
        if (doid == dropper || face == nullptr)
            continue;
        if (InsidePolygon(polygon, 4, project(at))) {
            *blocker = doid;
            blocked = true;
            break;
        }
    }
    // The loop ends with break and not return so that the iterator is released on a hit as well.
    // *blocker is written only on a hit.
    it->releaseIterator();
    return blocked;
}

bool ObstacleSectorLockedAt(PiSectorMap* map, const Triple& p)
{
    bool locked = false;
    if (map == nullptr)
        return false;
    // If the guarded call fails before the assignment, locked is still false and the sector counts
    // as unlocked.
    FidGuardedCall(map, [&] {
        PiSector* first = map->firstSector();
        PiSector* here = first != nullptr ? first->sectorForPos(p) : nullptr;
        locked = here != nullptr && here->isLocked();
    });
    return locked;
}

void ObstacleDropCorners(double side, const Triple& p, const FastOri& o, Triple (&corners)[4])
{
    const double half = side * 0.5;
    // Listed in order around the square, so the result can be used directly as a polygon. Side 4
    // gives (-2,-2), (2,-2), (2,2), (-2,2) in x and z.
    const double at[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int i = 0; i < 4; ++i) {
        Triple c(0, 0, 0);
        // Turn first, then move: adding p before the turn would swing the square around the
        // world's origin.
        FastOri::apply(Triple(at[i][0], 0, at[i][1]), o, &c);
        c.add(p);
        corners[i] = c;
    }
}

namespace {

// The drop's four corners and p in the zone's frame, and the zone's outline there.
struct FramedDrop
{
    Point2 square[4];
    Point2 p;
    std::vector<Point2> polygon;
    Point2 centre;
};

// Each zone has its own frame, so this has to be done anew for every zone tested.
FramedDrop Frame(const Triple (&corners)[4], const Triple& p, ObstaclePlacementZone* zone)
{
    FramedDrop d;
    for (int i = 0; i < 4; ++i)
        d.square[i] = zone->toFrame(corners[i]);
    d.p = zone->toFrame(p);
    zone->outline(&d.polygon, &d.centre);
    return d;
}

bool InsideZone(const FramedDrop& d, const Point2& q)
{
    // A zone with no outline contains nothing: ObstacleDropInsideZone then fails, and an overlap
    // can come only from the zone's centre.
    return !d.polygon.empty() && InsidePolygon(d.polygon.data(), static_cast<int>(d.polygon.size()), q);
}

}  // namespace

bool ObstacleDropOverlapsZone(const Triple (&corners)[4], const Triple& p, ObstaclePlacementZone* zone)
{
    const FramedDrop d = Frame(corners, p, zone);
    for (const Point2& q : d.square)
        if (InsideZone(d, q))
            return true;
    if (InsideZone(d, d.p))
        return true;
    // The reverse direction is needed for a zone smaller than the drop, which can lie wholly
    // within it without containing any of the five points.
    for (const Point2& q : d.polygon)
        if (InsidePolygon(d.square, 4, q))
            return true;
    return InsidePolygon(d.square, 4, d.centre);
}

bool ObstacleDropInsideZone(const Triple (&corners)[4], const Triple& p, ObstaclePlacementZone* zone)
{
    const FramedDrop d = Frame(corners, p, zone);
    for (const Point2& q : d.square)
        if (!InsideZone(d, q))
            return false;
    return InsideZone(d, d.p);
}

// Runs up to three passes: zones in range, zones listed at the corners, and for lots only, the
// search for a neighbourhood that holds them. The first overlap decides.
ObstacleGrabDropResult ObstacleZonePlacementRules(const ObstacleZoneDrop& drop)
{
    for (const ObstacleZoneInRange& z : drop.inRange) {
        if (z.zone == nullptr || z.activityDoid == drop.avatar || z.activityDoid == drop.obstacle)
            continue;
        // Flagged neighbourhoods are left out of this pass only; the corner pass does not look at
        // the flag.
        if (ObstacleIsNeighborhood(z.zoneType) && z.flagged)
            continue;
        if (ObstacleDropOverlapsZone(drop.corners, drop.p, z.zone)) {
            ObstacleLog(4,
                        u"Av %llu not allowed to drop activob %llu because overlaps another activity zone (case 1)\n",
                        Ull(drop.avatar), Ull(drop.obstacle));
            return ObstacleGrabDropResultOverlapsAnotherZone;
        }
    }
    for (const auto& zones : drop.atCorner)
        for (ObstaclePlacementZone* z : zones) {
            // A zone that accepts this type may contain the drop, so overlapping it is no
            // conflict. A zone listed at several corners is simply tested again.
            if (z->zoneDoid() == drop.obstacle || z->acceptsZoneType(drop.zoneType) || !z->isActivityZone())
                continue;
            if (ObstacleDropOverlapsZone(drop.corners, drop.p, z)) {
                ObstacleLog(
                    4, u"Av %llu not allowed to drop activob %llu because overlaps another activity zone (case 2)\n",
                    Ull(drop.avatar), Ull(drop.obstacle));
                return ObstacleGrabDropResultOverlapsAnotherZone;
            }
        }
    if (!ObstacleIsLot(drop.zoneType))
        return ObstacleGrabDropResultSuccess;
    u64 last = 0;
    bool found = false;
    for (const auto& zones : drop.atCorner)
        for (ObstaclePlacementZone* z : zones) {
            if (!z->acceptsZoneType(drop.zoneType) || !z->isActivityZone())
                continue;
            const u64 doid = z->zoneDoid();
            // last is 0 until a neighbourhood has been seen, and the same one listed at all four
            // corners stays quiet. A second one is logged but does not refuse the drop.
            if (last != 0 && doid != last)
                ObstacleLog(1,
                            u"checkGrabDropPermission of RealEstate Lot %llu found at least two neighborhoods at this "
                            u"point! (this one is doid %llu, last one was %llu)",
                            Ull(drop.obstacle), Ull(doid), Ull(last));
            last = doid;
            // One zone must hold all five points. A lot lying half in each of two neighbouring
            // zones is found in neither and is refused below. The loop runs on after a hit so that
            // the log above sees every candidate.
            if (ObstacleDropInsideZone(drop.corners, drop.p, z))
                found = true;
        }
    if (!found) {
        ObstacleLog(4,
                    u"Av %llu not allowed to drop RealEstate Lot %llu because it was not inside a neighborhood zone. "
                    u"(case 5)\n",
                    Ull(drop.avatar), Ull(drop.obstacle));
        return ObstacleGrabDropResultPermissionDenied;
    }
    return ObstacleGrabDropResultSuccess;
}

bool ObstacleDropExtentBox(const ObstacleExtentInput& in, Triple* low, Triple* high)
{
    if (in.squareZone) {
        const double half = in.sideLength * 0.5;
        double vertical = half;
        // With side length 100, half is 50, so a zone height above 5 and up to 500 is used: 500 is
        // taken, while 5 falls back to 50.
        if (in.neighborhood && in.zoneHeightKnown && in.zoneHeight > half / 10.0 && in.zoneHeight <= half * 10.0)
            vertical = in.zoneHeight;
        *low = Triple(-half, -vertical, -half);
        *high = Triple(half, vertical, half);
        return true;
    }
    if (in.modelBoxKnown) {
        *low = in.modelLow;
        *high = in.modelHigh;
        return true;
    }
    if (in.radius > 0.0) {
        *low = Triple(-in.radius, -in.radius, -in.radius);
        *high = Triple(in.radius, in.radius, in.radius);
        return true;
    }
    // low and high are left untouched here, so a caller must check the result before reading them.
    return false;
}

StringId ObstacleSubtypeId(bool musicHelper, bool movieHelper)
{
    if (musicHelper)
        return StringId(u"musicObject");
    if (movieHelper)
        return StringId(u"movieObject");
    return StringId();
}

double ObstacleSubtypeExclusionRadius(bool musicHelper, bool movieHelper)
{
    if (movieHelper)
        return 1.0;
    if (musicHelper)
        return 15.0;
    return 0.0;
}

bool ObstacleSubtypeNear(PixWobPresenceDirectory* directory, const Triple& p, double radius, const StringId& subtype,
                         u64 self)
{
    // A null subtype matches nothing, so obstacles without one are not kept apart by this test.
    if (directory == nullptr || subtype.isNull())
        return false;
    PixWobPresenceIterator* it = directory->presencesInSphere(p, radius);
    if (it == nullptr)
        return false;
    bool near = false;
    while (PiWobPresence* q = it->nextPresence()) {
        FidGuardedCall(q, [&] {
            if (q->presenceDoid() == self)
                return;
            auto* face = static_cast<PixWobSubtype*>(q->presenceQueryInterface(InterfaceStringId<PixWobSubtype>(), -1));
            // near is false at the start of every round because a hit ends the loop. Skipping the
            // obstacle itself, or a call that fails before this point, therefore reads as no
            // match.
            near = face != nullptr && face->subtypeId() == subtype;
        });
        if (near)
            break;
    }
    it->releaseIterator();
    return near;
}
