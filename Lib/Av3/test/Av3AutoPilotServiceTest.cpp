// The auto-pilot service drives the test avatar: "run" given to the service's "exec" command
// reaches the avatar's controls through the doid-to-object map and the avatar starts running.
#include "Av3PilotMap.h"

#include "AutoPilotService/AutoPilotService.h"
#include "Env/PixEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

// Builds a simulated avatar, publishes its auto-pilot through a map in the rig's environment, and
// sends text commands to a service made by the factory. World ticks follow the commands, and their
// effect is read from the avatar's per-step states: standing at first, running after cmd=run,
// standing again after cmd=stop.
TEST(Av3AutoPilotServiceTest, RunReachesTheAvatarAndItRuns)
{
    Av3BrainRig rig;
    Av3PilotMap map;
    map.pilot = rig.brain->avatarUi()->autoPilot();
    // The environment is given the map's address, so the map must stay alive while requests run,
    // and its pilot is filled in before the first one.
    rig.env->environment()->setVariable(GetStringId(u"doidDiraMap"), &map);
    AutoPilotServiceFactory factory;
    factory.setEnvironment(rig.env->environment());
    factory.setPilotDoid(Av3BrainRig::Doid);
    auto exec = [&](const char16_t* query) {
        WideAvManAnswers answers;
        PoxHttpQuery q;
        q.setQueryString(query);
        PixAvManSession* s = factory.newAvManSession();
        s->setMethod(1);
        s->setCommand(u"exec");
        s->setQuery(&q);
        s->setRequester(&answers.recorder);
        s->startRequest();
        answers.settle();
        return answers.page;
    };
    for (int i = 0; i < 10; ++i)
        rig.tick();
    const AvatarUi1State* before = rig.brain->avatarUi()->stateAt(rig.now());
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->movingState, 0u);
    EXPECT_EQ(exec(u"cmd=run"), u"<Success>1</Success>");
    // The command itself does not move the rig's clock; these ticks compute the later steps in
    // which running can show.
    for (int i = 0; i < 5; ++i)
        rig.tick();
    const AvatarUi1State* running = rig.brain->avatarUi()->stateAt(rig.now());
    EXPECT_EQ(running->movingState, 2u);
    EXPECT_EQ(running->movementSpeed, 5.0);
    EXPECT_EQ(rig.brain->stateAt(rig.now())->stepRate, 1.0);
    EXPECT_NE(exec(u"cmd=walk"), u"<Success>1</Success>");  // a syntax error, nothing changes
    EXPECT_EQ(exec(u"cmd=stop"), u"<Success>1</Success>");
    for (int i = 0; i < 10; ++i)
        rig.tick();
    EXPECT_EQ(rig.brain->avatarUi()->stateAt(rig.now())->movingState, 0u);
}
