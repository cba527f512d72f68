// A single-custom obstacle's source of truth, operating and standing at a place on its own host:
// its teleport-destination face and a sign-script change at hand.
#pragma once

#include "Obstacle/Obstacle.h"

#include "HostApi/PixTeleportService.h"
#include "Zamta/InterfaceStringId.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"

#include <gtest/gtest.h>

struct PlacedObstacle
{
    PlacedObstacle(u64 doid, const Triple& place) : rig(&host, doid, ObstacleSob)
    {
        rig.connect();
        host.setSob([this](s64) { rig.obstacle->step(); });
        rig.obstacle->setRunMode(RunModeOperating);
        ObstacleDasp config = ConfigEmpty();
        config.config.groupStatus = 1;
        config.config.singleCustom.scale = 1.0;
        EXPECT_TRUE(rig.receive(config));
        rig.obstacle->setPositionAndCarrier(place, 0);
        host.step();
        host.step();
    }
    PixTeleportServiceTeleportDestProvider* destination()
    {
        return static_cast<PixTeleportServiceTeleportDestProvider*>(
            rig.obstacle->getInterface(InterfaceStringId<PixTeleportServiceTeleportDestProvider>(), 0));
    }
    void signScript(const char16_t* name)
    {
        ObstacleDasp r = Arm(46);
        r.signScript.filename = Leaky(name);
        EXPECT_TRUE(rig.receive(r));
        host.step();
    }

    TwoCopyHost host;
    ObstacleRig rig;
};
