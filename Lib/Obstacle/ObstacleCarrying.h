// Carrying an obstacle: the source of truth's decisions on grab, drop and put-back requests, who
// may carry, where a dropped obstacle lands and who carries it from which step on. The obstacle
// answers the questions and carries out the outcomes through ObstacleCarryingHost.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Obstacle/ObstacleEdpropTypes.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <utility>
#include <vector>

class PiWobPresence;
class PixObstacleRayCaster;
class PixRovivCompass;

// A carrier change takes effect this many steps after it is decided.
constexpr s64 ObstacleCarrierDelaySteps = 40;
// Privilege bits: picking up and putting down objects; carrying anyone's objects.
constexpr u32 ObstaclePrivilegePickUp = 0x40;
constexpr u32 ObstaclePrivilegeCarryAny = 0x100000;
// The privilege whose suspension a refused pick-up or drop reports.
constexpr u32 ObstaclePrivilegeIdPickUp = 6;
// Data-warehouse facts of carrying: a pick-up, a drop, a refused drop, a refused grab.
constexpr u32 ObstacleFactPickUp = 6;
constexpr u32 ObstacleFactDrop = 7;
constexpr u32 ObstacleFactDropRefused = 92;
constexpr u32 ObstacleFactGrabRefused = 93;

// The full step nearest to now whose low 12 bits are the given ones.
s64 ObstacleWidenStep(u32 low12, s64 now);

// Activity-zone kinds by zone type.
inline bool ObstacleIsNeighborhood(int t)
{
    return t == 10 || t == 12;
}
inline bool ObstacleIsLot(int t)
{
    return t == 11 || t == 13;
}
inline bool ObstacleIsRealEstate(int t)
{
    return t >= 10 && t <= 13;
}
inline bool ObstacleIsTravelZone(int t)
{
    return t == 14;
}
inline bool ObstacleIsLabZone(int t)
{
    return t == 15;
}

// What the decisions ask and do. On the source of truth the obstacle answers from its records,
// the world and the environment's services.
class ObstacleCarryingHost
{
public:
    virtual s64 now() = 0;
    virtual u64 obstacleDoid() = 0;
    virtual bool operating() = 0;
    // Configuration.
    virtual bool carriable() = 0;
    virtual bool carriableByAnyone() = 0;
    virtual bool useActivob() = 0;
    virtual int zoneType() = 0;
    virtual u64 ownerDoid() = 0;
    virtual bool hasMovieHelper() = 0;
    // Pose.
    virtual Triple position() = 0;
    virtual FastOri orientation() = 0;
    virtual Triple lastLocalPosition() = 0;
    virtual double lastLocalHeading() = 0;
    // The carrier record: the carrier after the transition and the widened transition step.
    virtual u64 carrierAfterTransition() = 0;
    virtual s64 transitionStep() = 0;
    // Writes and publishes the carrier record and sets the carrier before the transition.
    virtual void writeCarrierRecord(u64 carrier, u32 transitionStep12, u64 carrierBefore) = 0;
    // The world.
    virtual bool isAdministrator(u64 doid) = 0;
    // The avatar's privilege bits; false when no avatar of that doid is found.
    virtual bool avatarPrivileges(u64 doid, u32 (&words)[2]) = 0;
    // The avatar's presence (null when none answers as an avatar).
    virtual PiWobPresence* carrierPresence(u64 doid) = 0;
    virtual u64 neighborhoodDoidAt(const Triple& p) = 0;
    // 1 when there is no neighbourhood there.
    virtual u64 neighborhoodOwnerAt(const Triple& p) = 0;
    // A movie obstacle's drop: whether an activity zone at p admits the avatar.
    virtual bool activityZoneAdmits(const Triple& p, u64 avatar) = 0;
    // Whether another presence of the obstacle's subtype stands within its exclusion radius of p.
    virtual bool subtypeTooClose(const Triple& p) = 0;
    // Whether the avatar-information manager, the permission manager and the zone manager are
    // all there.
    virtual bool permissionServicesPresent() = 0;
    // The script opinion of the permission service for the avatar at p; false when a service it
    // needs (avatar information, permissions, zones) is missing.
    virtual bool permissionOpinion(const WChar* name, const Triple& p, u64 avatar, u32* opinion) = 0;
    // The placement rules of an activity zone dropped at p turned by o (after the opinion).
    virtual ObstacleGrabDropResult placementRules(u64 avatar, const Triple& p, const FastOri& o) = 0;
    // Drop placement: the world's frames and ray casts, the extent box when known.
    virtual PixRovivCompass* frames() = 0;
    virtual PixObstacleRayCaster* rays() = 0;
    virtual bool extentBox(Triple* low, Triple* high) = 0;
    // The signed distance from p to the surface below it.
    virtual double signedDistanceDown(const Triple& p) = 0;
    // The world's local frame at p turned by heading (degrees).
    virtual FastOri dropOrientation(const Triple& p, double heading) = 0;
    // Positions rounded to the world's grid.
    virtual Triple gridRounded(const Triple& p) = 0;
    // Outcomes.
    virtual void sendCarriableFailed(u64 avatar, ObstacleGrabDropResult result) = 0;
    virtual void sendCarriableSuccess(const Triple& from, const Triple& to, u64 dropPaidThrough) = 0;
    virtual void reportFact(u32 kind, u64 avatar, const Triple& p) = 0;
    virtual void realEstateCheckDrop(u64 avatar) = 0;
    virtual void reportRealEstate(u64 avatar, const WChar* command) = 0;
    // Drop time: refreshed on a grab; the minutes left; the retrieve step set on a drop.
    virtual void refreshPaidTime() = 0;
    virtual u32 dropMinutesRemaining() = 0;
    virtual void setRetrieveStep(s64 step) = 0;
    virtual u64 dropPaidThrough() = 0;
    virtual void showActivobBoundary() = 0;
    // Clears sticking to the floor, places the obstacle at t with heading h and keeps both as its
    // last local pose.
    virtual void placeDropped(const Triple& t, double heading) = 0;

protected:
    ~ObstacleCarryingHost() = default;
};

class ObstacleCarrying
{
public:
    explicit ObstacleCarrying(ObstacleCarryingHost* host) : host_(host) {}

    // A carriable event from avatar (the sender the host authenticated) with its request kind.
    void onCarriableMsg(u64 avatar, u32 kind);
    // The real-estate service's answer to the last drop request.
    void onRealEstateDropAnswer(bool allowed);
    void finishDrop(ObstacleGrabDropResult r, u64 avatar, const Triple& from, const Triple& to, double heading);
    void scheduleCarrierChange(u64 carrier, s64 step);
    ObstacleGrabDropResult checkGrabDropPermission(const WChar* name, const Triple& p, const FastOri& o, u64 avatar);
    bool mayBeCarriedBy(u64 avatar);
    ObstacleGrabDropResult computeDropPlacement(u64 avatar, Triple* target, Triple* from, double* heading);

    // Whether a carrier change is pending at now.
    bool transitionPending(s64 now);
    bool portableZone();
    bool dropTimeLimited();

    struct DropRequest
    {
        u64 avatar = 0;
        Triple from{0, 0, 0};
        Triple target{0, 0, 0};
        double heading = 0.0;
    };
    const DropRequest& lastDrop() const { return lastDrop_; }

private:
    ObstacleCarryingHost* host_;
    DropRequest lastDrop_;
};

class PixWobPresenceDirectory;

// Whether an avatar other than the dropping one stands inside the square of side length dropped
// at p turned by o, seen in the frame of the two horizontal axes (right, back) with coordinates
// truncated to whole units; *blocker is that avatar.
bool ObstacleAvatarInTheWay(PixWobPresenceDirectory* directory, const Triple& right, const Triple& back, double side,
                            const Triple& p, const FastOri& o, u64 dropper, u64* blocker);

class PiSectorMap;

// Whether the sector of the map at p is locked (false without a map or a sector there).
bool ObstacleSectorLockedAt(PiSectorMap* map, const Triple& p);

// A point of a zone's own 2-D integer frame.
using ObstaclePoint2 = std::pair<s64, s64>;

// The four corners of a square of side length dropped at p turned by o.
void ObstacleDropCorners(double side, const Triple& p, const FastOri& o, Triple (&corners)[4]);

// A zone as the placement rules see it.
class ObstaclePlacementZone
{
public:
    virtual u64 zoneDoid() = 0;
    // Whether the zone takes an activity zone of that type inside it.
    virtual bool acceptsZoneType(int type) = 0;
    virtual bool isActivityZone() = 0;
    // A world point in the zone's own frame.
    virtual ObstaclePoint2 toFrame(const Triple& p) = 0;
    // The zone's polygon and centre in its own frame.
    virtual void outline(std::vector<ObstaclePoint2>* polygon, ObstaclePoint2* centre) = 0;

protected:
    ~ObstaclePlacementZone() = default;
};

// Whether a drop (its corners and p) overlaps the zone: one of the five points inside the zone's
// polygon, a point of that polygon inside the drop's, or the zone's centre inside the drop's.
bool ObstacleDropOverlapsZone(const Triple (&corners)[4], const Triple& p, ObstaclePlacementZone* zone);
// Whether all five points lie inside the zone's polygon.
bool ObstacleDropInsideZone(const Triple (&corners)[4], const Triple& p, ObstaclePlacementZone* zone);

// An activity zone's presence in range of the drop.
struct ObstacleZoneInRange
{
    ObstaclePlacementZone* zone = nullptr;
    // The doid the activity zone reports, its zone type and the presence's flag.
    u64 activityDoid = 0;
    int zoneType = 0;
    bool flagged = false;
};

// What the zone placement rules of an activity-zone drop look at.
struct ObstacleZoneDrop
{
    u64 avatar = 0;
    u64 obstacle = 0;
    int zoneType = 0;
    Triple corners[4]{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    Triple p{0, 0, 0};
    // Activity-zone presences in range, and the zones the zone manager lists at each corner.
    std::vector<ObstacleZoneInRange> inRange;
    std::vector<ObstaclePlacementZone*> atCorner[4];
};

// Overlapping zones and a lot's neighbourhood: OverlapsAnotherZone when the drop overlaps another
// activity zone in range or at a corner that does not take it, PermissionDenied for a lot not
// inside a neighbourhood, else Success. Zones of the obstacle's own doid are its own and skipped.
ObstacleGrabDropResult ObstacleZonePlacementRules(const ObstacleZoneDrop& drop);

// The box an obstacle is dropped with. A square activity zone of side length s: half = s/2 on each
// side, and a neighbourhood's zone height when it is above half/10 and not above half x 10 as
// the vertical half size. Otherwise the model's box, else the cube of the radius (radius > 0).
struct ObstacleExtentInput
{
    bool squareZone = false;
    double sideLength = 0.0;
    bool neighborhood = false;
    bool zoneHeightKnown = false;
    double zoneHeight = 0.0;
    bool modelBoxKnown = false;
    Triple modelLow{0, 0, 0};
    Triple modelHigh{0, 0, 0};
    double radius = 0.0;
};
bool ObstacleDropExtentBox(const ObstacleExtentInput& in, Triple* low, Triple* high);

// The subtype of an obstacle and the radius within which no other object of it may stand.
StringId ObstacleSubtypeId(bool musicHelper, bool movieHelper);
double ObstacleSubtypeExclusionRadius(bool musicHelper, bool movieHelper);
// Whether a presence other than the obstacle's own, of that subtype, stands within radius of p.
bool ObstacleSubtypeNear(PixWobPresenceDirectory* directory, const Triple& p, double radius, const StringId& subtype,
                         u64 self);
