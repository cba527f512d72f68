// A single custom obstacle in light-source mode: its light at the model's "lightSource" node,
// pointing away from "lightTarget", registered every step while the mode is on and taken away
// when it goes off.
#include "Obstacle/Obstacle.h"

#include "Ren/LightManager1.h"

#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "ObstacleSkeletonFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Runs a source-of-truth obstacle on a two-copy host and judges its light by the calls that reach
// a recording registrar. The registrar is placed in the environment before the rig connects.
// Configuration, light record and skeleton then arrive in turn, with host steps between them,
// because the mode alone must register nothing. The test ends by switching the mode off and
// comparing the recorded calls before and after a further step.
struct RecordingRegistrar final : PixLightRegistrar
{
    void registerLight(u64 doid, const void*, const LightDesc* light, int id) override
    {
        // Copies the description, so the checks do not depend on the caller's object after the
        // call returns.
        registered.push_back({doid, id, *light});
    }
    void unregisterLight(u64 doid, int id) override { unregistered.push_back({doid, id, LightDesc{}}); }
    struct Call
    {
        u64 doid;
        int id;
        LightDesc light;
    };
    std::vector<Call> registered;
    std::vector<Call> unregistered;
};

TEST(ObstacleLight, RegisteredAtTheModelsLightNode)
{
    TwoCopyHost host;
    ObstacleRig rig(&host, 77, ObstacleSob);
    RecordingRegistrar registrar;
    SetLightRegistrar(rig.env->environment(), &registrar);
    rig.connect();
    host.setSob([&](s64) { rig.obstacle->step(); });
    rig.obstacle->setRunMode(RunModeOperating);

    ObstacleDasp config = ConfigEmpty();
    config.config.groupStatus = 1;
    config.config.singleCustom.scale = 1.0;
    config.config.singleCustom.inLightSourceMode = 1;
    ASSERT_TRUE(rig.receive(config));
    rig.obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
    host.step();
    // No light record yet: nothing registered.
    EXPECT_TRUE(rig.obstacle->lightSourceMode());
    EXPECT_TRUE(registrar.registered.empty());

    ObstacleDasp data = Arm(49);
    // Red is the lowest colour byte and alpha is filled in: red 0x40 gives 0xFF000040, green 0x80
    // gives 0xFF008000.
    data.lightSourceData.ambientRed = 0x40;
    data.lightSourceData.diffuseGreen = 0x80;
    // Attenuations are bytes scaled by 255: 255 becomes 1.0 and 51 becomes 51 / 255 = 0.2.
    data.lightSourceData.attenuateC = 255;
    data.lightSourceData.attenuateQ = 51;
    ASSERT_TRUE(rig.receive(data));
    const SkeletonJointTemplate joints[] = {ObstacleJoint(u"root", -1, Triple(0, 0, 0)),
                                            ObstacleJoint(u"lightSource", 0, Triple(0, 3, 0)),
                                            ObstacleJoint(u"lightTarget", 0, Triple(0, 0, 4))};
    rig.obstacle->takeSkeletonPoints(joints, 3, u"lamp.model");
    host.step();
    host.step();
    // A lower bound, since the number of registrations grows with the steps.
    ASSERT_GE(registrar.registered.size(), 2u);
    const RecordingRegistrar::Call& last = registrar.registered.back();
    EXPECT_EQ(last.doid, 77u);
    EXPECT_EQ(last.id, 0);
    const LightDesc& l = last.light;
    EXPECT_TRUE(l.enabled);
    EXPECT_TRUE(l.positional);
    EXPECT_EQ(l.ambient, 0xFF000040u);
    EXPECT_EQ(l.diffuse, 0xFF008000u);
    EXPECT_EQ(l.specular, l.diffuse);
    EXPECT_EQ(l.constantAttenuation, 1.0);
    EXPECT_EQ(l.quadraticAttenuation, 0.2);
    EXPECT_EQ(l.spotCutoff, 180.0);
    // 3 m above the instance, pointing from the target (0, 0, 4) to the source: (0, 3, -4) / 5.
    const Triple p = rig.obstacle->position();
    EXPECT_NEAR(l.position.y(), p.y() + 3.0, 1e-6);
    EXPECT_NEAR(l.position.x(), p.x(), 1e-6);
    EXPECT_NEAR(l.direction.y(), 0.6, 1e-6);
    EXPECT_NEAR(l.direction.z(), -0.8, 1e-6);

    // Off: taken away, and no more registrations.
    config.config.singleCustom.inLightSourceMode = 0;
    ASSERT_TRUE(rig.receive(config));
    host.step();
    // Counted after the step that follows the switch-off, so the comparison covers the next step
    // alone.
    const size_t count = registrar.registered.size();
    host.step();
    EXPECT_FALSE(rig.obstacle->lightSourceMode());
    EXPECT_EQ(registrar.registered.size(), count);
    // Two steps have run with the mode off, yet the light is taken away once.
    ASSERT_EQ(registrar.unregistered.size(), 1u);
    EXPECT_EQ(registrar.unregistered[0].doid, 77u);
}

}  // namespace
