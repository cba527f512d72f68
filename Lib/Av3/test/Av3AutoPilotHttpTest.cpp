// The auto pilot over real HTTP: curl asks the local service host on 127.0.0.1, registered as the
// full client registers it (this machine only, the user's local key), to "run"; the command reaches
// the test avatar's controls through the doid-to-object map and the avatar runs.
#include "Av3PilotMap.h"

#include "AutoPilotService/AutoPilotService.h"
#include "Env/PixEnvironment.h"

#include "LocalOnlyServiceHost.h"
#include "PrivateRuntimeDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

class Av3AutoPilotHttpTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("av3pilot");
        rig = std::make_unique<Av3BrainRig>();
        map.pilot = rig->brain->avatarUi()->autoPilot();
        rig->env->environment()->setVariable(GetStringId(u"doidDiraMap"), &map);
        factory.setEnvironment(rig->env->environment());
        factory.setPilotDoid(Av3BrainRig::Doid);
        host.start(stack, u"Av3PilotHost", u"AutoPilot", &factory);
    }
    void TearDown() override
    {
        host.stop();
        pollFor(0.02);
        rig.reset();
        runtime_.reset();
        HttpStackFixture::TearDown();
    }
    // The answer's body and status code.
    std::string get(const std::string& path, bool withKey, int* status)
    {
        return host.get(path, withKey, status, [&](auto done) { return pollUntil(done, 20.0); });
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            rig->tick();
    }

    std::unique_ptr<Av3BrainRig> rig;
    Av3PilotMap map;
    AutoPilotServiceFactory factory;
    LocalOnlyServiceHost host;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(Av3AutoPilotHttpTest, RunSentOverLoopbackMakesTheAvatarRun)
{
    ASSERT_FALSE(host.key.empty());
    ticks(10);
    ASSERT_NE(rig->brain->avatarUi()->stateAt(rig->now()), nullptr);
    EXPECT_EQ(rig->brain->avatarUi()->stateAt(rig->now())->movingState, 0u);
    int status = 0;
    // Without the user's local key nothing reaches the avatar.
    get("/AutoPilot/exec?cmd=run", false, &status);
    EXPECT_EQ(status, 403);
    ticks(5);
    EXPECT_EQ(rig->brain->avatarUi()->stateAt(rig->now())->movingState, 0u);

    EXPECT_EQ(get("/AutoPilot/exec?cmd=run", true, &status), "<Success>1</Success>");
    EXPECT_EQ(status, 200);
    ticks(5);
    // Running: state 2 at the running speed 5, the brain stepping at the full rate.
    const AvatarUi1State* running = rig->brain->avatarUi()->stateAt(rig->now());
    EXPECT_EQ(running->movingState, 2u);
    EXPECT_EQ(running->movementSpeed, 5.0);
    EXPECT_EQ(rig->brain->stateAt(rig->now())->stepRate, 1.0);

    EXPECT_EQ(get("/AutoPilot/exec?cmd=stop", true, &status), "<Success>1</Success>");
    ticks(10);
    EXPECT_EQ(rig->brain->avatarUi()->stateAt(rig->now())->movingState, 0u);
}

}  // namespace
