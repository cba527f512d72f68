// Carrying an obstacle: the source of truth's decisions on grab, drop and put-back requests, who
// may carry, where a dropped obstacle lands and who carries it from which step on. The obstacle
// answers the questions and carries out the outcomes through ObstacleCarryingHost.
#pragma once

#include "Math/FastOri.h"
#include "Obstacle/ObstacleEdpropTypes.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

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
inline bool ObstacleIsNeighborhood(int t) { return t == 10 || t == 12; }
inline bool ObstacleIsLot(int t) { return t == 11 || t == 13; }
inline bool ObstacleIsRealEstate(int t) { return t >= 10 && t <= 13; }
inline bool ObstacleIsTravelZone(int t) { return t == 14; }
inline bool ObstacleIsLabZone(int t) { return t == 15; }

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
