// The small faces other parts of the client ask an obstacle for through its interface query:
// where an avatar teleported to it lands, and its subtype.
#pragma once

#include "HostApi/PixTeleportService.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Wob/WobInteractableManager.h"

class Obstacle;

// Where an avatar lands beside a sphere: r + 1 from the centre along heading h (degrees) through
// the 256-entry sine table (x decreases by (r + 1) sin h, y increases by (r + 1) cos h), facing
// back towards it (h + 180 for a negative h, else h - 180).
void ObstacleTeleportBeside(const Triple& centre, double radius, double heading, Triple* position,
                            double* facing);

class ObstacleServiceFaces final : public PixTeleportServiceTeleportDestProvider, public PixWobSubtype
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

    // The bounding sphere of a single model's instance 0 at the step; false for a group or while
    // the instance has no model.
    bool placementSphere(s64 step, Triple* centre, double* radius);

private:
    Obstacle* o_;
};
