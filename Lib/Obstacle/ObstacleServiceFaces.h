// The small faces other parts of the client ask an obstacle for through its interface query:
// where an avatar teleported to it lands, and its subtype.
#pragma once

#include "HostApi/PixTeleportService.h"
#include "HostApi/PixWobHostFaces.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Swob/SwobPossessorUpdater.h"
#include "Wob/WobInteractableManager.h"

class Obstacle;

// Where an avatar lands beside a sphere: r + 1 from the centre along heading h (degrees) through
// the 256-entry sine table (x decreases by (r + 1) sin h, y increases by (r + 1) cos h), facing
// back towards it (h + 180 for a negative h, else h - 180).
void ObstacleTeleportBeside(const Triple& centre, double radius, double heading, Triple* position,
                            double* facing);

// The idle-return reward ids of the obstacle: Chatprop, Sign, ZamtaDoc, MusicBox and Obstacle.
u32 ObstacleIdleReturnRewardId(int kind);
constexpr int ObstacleIdleReturnChatprop = 0;
constexpr int ObstacleIdleReturnSign = 1;
constexpr int ObstacleIdleReturnDocument = 2;
constexpr int ObstacleIdleReturnMusicBox = 3;
constexpr int ObstacleIdleReturnObstacle = 4;
// Steps in a minute of an idle-return reward.
constexpr int ObstacleIdleReturnMultiplier = 1800;

class ObstacleServiceFaces final : public PixTeleportServiceTeleportDestProvider,
                                   public PixWobSubtype,
                                   public PixWobAutoRepossessable,
                                   public PixSwobPossessorUpdaterUser
{
public:
    explicit ObstacleServiceFaces(Obstacle* o) : o_(o) {}
    ObstacleServiceFaces(const ObstacleServiceFaces&) = delete;
    ObstacleServiceFaces& operator=(const ObstacleServiceFaces&) = delete;

    // The face of that name for the obstacle itself (index 0 or less), or null.
    void* face(const StringId& name, int index);

    // Only for an obstacle standing at a position, and for an administrator or when the obstacle
    // has a sign script; beside its bounding sphere at the current step.
    int teleportDestination(u64 requester, u64 privileges, Triple* position, int* layer, double* heading) override;
    // "musicObject" or "movieObject" by the helper the obstacle holds, else the null id.
    StringId subtypeId() override;

    // --- Idle return to the owner's inventory ---
    // The obstacle does not say it takes part.
    bool autoReturnEnabled() override { return false; }
    // Busy: not carriable, a seat of its experience taken, or held (retain) since it was dropped.
    bool inUse() override;
    // The reward id chosen on first use by what the obstacle is, and 1800 steps a minute (0 for a
    // lab zone's source of truth whose owner has no presence here).
    void retrieveParameters(int* rewardNumber, int* multiplier) override;
    // A lot's return comes 3600 steps later; a fun spot not kept alive goes when its paid time ends
    // (never before now); any other obstacle keeps the offset.
    void negotiatedOffset(u64 now, s64* offset) override;
    // A lot (zone types 10 to 13) is kept 3600 more steps; else the name of an obstacle counted
    // by default goes with the return, which is not put off.
    bool postpone(s64* delaySteps, StringId* name) override;
    bool flag() override { return keptAlive_; }
    void setFlag(int value) override { keptAlive_ = value != 0; }

    // --- Who holds it, for the possessor updater ---
    // The carrier at the current step (none unless carriable).
    u64 possessorDoid() override;
    u64 ownerDoid() override;

    // The bounding sphere of a single model's instance 0 at the step; false for a group or while
    // the instance has no model.
    bool placementSphere(s64 step, Triple* centre, double* radius);

private:
    // An activity zone at the obstacle where its owner may decorate, other than its own in use.
    bool ownersZoneHere();
    Obstacle* o_;
    int rewardKind_ = -1;
    bool keptAlive_ = false;
};
