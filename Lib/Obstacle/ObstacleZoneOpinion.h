// The obstacle's opinion on what may be done in its activity zone, which the zone's permission
// checks ask: a number on the permission manager's scale (0 deny, 1 allow, 2 no opinion).
#pragma once

#include "Perm/PixPermChecker.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class Obstacle;

// What the obstacle's zone is, for the opinion.
enum class ObstacleOpinionZone
{
    Other,       // no activity zone of a kind the opinion knows
    RealEstate,  // zone types 10 to 13
    FunSpot      // a carriable activity zone of another type
};

// What the opinion reads of its obstacle.
class PixObstacleOpinionFacts
{
public:
    virtual ObstacleOpinionZone opinionZone() = 0;
    // The avatar test of the obstacle's activity zone: whether the avatar may manipulate there.
    virtual bool opinionAvatarTest(u64 avatar) = 0;
    // The distance from the world's origin to the floor under the obstacle.
    virtual double opinionFloorRadius() = 0;

protected:
    ~PixObstacleOpinionFacts() = default;
};

// Riding is the obstacle's business only this high above the floor under it.
constexpr double ObstacleRideCeiling = 80.0;

// The opinion on the named permission (compared exactly) for the avatar at the position.
int ObstacleZoneOpinion(const WChar* action, const Triple& position, u64 avatar, PixObstacleOpinionFacts* facts);

// The face the obstacle hands its activity-zone root: the asking avatar is the check's "av".
class ObstacleZoneOpinionFace final : public PixPermChecker, private PixObstacleOpinionFacts
{
public:
    explicit ObstacleZoneOpinionFace(Obstacle* o) : o_(o) {}
    ObstacleZoneOpinionFace(const ObstacleZoneOpinionFace&) = delete;
    ObstacleZoneOpinionFace& operator=(const ObstacleZoneOpinionFace&) = delete;

    ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                          const PermissionBinding* bindings) override;

private:
    ObstacleOpinionZone opinionZone() override;
    bool opinionAvatarTest(u64 avatar) override;
    double opinionFloorRadius() override;

    Obstacle* o_;
};
