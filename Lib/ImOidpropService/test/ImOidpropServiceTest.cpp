// The session's object-property database as the session's registry makes it: published in the
// environment, fed over a channel joined in memory to the loopback property server, withdrawn at
// release.
#include "ImOidpropService/ImOidpropService.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"
#include "LocalServices.h"
#include "LogApi/Log.h"
#include "LoopbackOidpropServer.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "ZamtaCore/PixOidpropManager.h"

#include <gtest/gtest.h>

namespace {

LogFacilityHandle sTestLog(u"ImOidpropServiceTest");

constexpr u64 Avatar = 91;

// Joins a client and a server end through one transport pair in memory. The world is attached to
// the server end alone, so its values have to cross the pair to reach the service.
class ImOidpropServiceTest : public ::testing::Test
{
protected:
    ImOidpropServiceTest()
    {
        FidEnableFidsInThread();
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        // The channel services must be in the environment before start, because configure reads
        // the connection and service managers from there.
        SetEtpServiceManager(env, &channels);
        SetAvManClientFactory(env, local.factory);
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        server->setConnectionPointDoid(Avatar);
        world.attach(server->castToPixEtpConnection());
    }
    ~ImOidpropServiceTest() override
    {
        // The service goes first, while the environment and the client end still exist: its
        // release reads and clears the manager in that environment.
        services.releaseAll();
        world.detach(server->castToPixEtpConnection());
        client->deleteMe();
        server->deleteMe();
        pair->deleteMe();
        SetEtpServiceManager(env, nullptr);
        SetAvManClientFactory(env, nullptr);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
    }
    // What the session does with the service at sign-on, then the channel opens.
    void start()
    {
        // A failed assertion leaves just this helper, not the test. The caller's own check for a
        // null manager then stops the test.
        ASSERT_NE(services.make(ImServiceOidpropDatabase), nullptr);
        ImServiceContext context;
        context.environment = env;
        context.eventQueue = local.vq.queue();
        context.scheduler = local.fibers;
        services.configure(ImServiceOidpropDatabase, context);
        services.setOperating(ImServiceOidpropDatabase);
        // The channel opens after the service is operating, so the client sees the opening as an
        // event instead of finding a channel already open.
        channels.open(client->castToPixEtpConnection());
        local.settle();
    }

    LocalServices local;
    MemoryChannelServices channels;
    LoopbackOidpropServer world;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    ImServiceSet services{sTestLog, u"SessionTest"};
};

TEST_F(ImOidpropServiceTest, TheSessionSlotHoldsTheRealService)
{
    // The test registers nothing itself; the slot is filled by the static registration in the
    // service's source.
    EXPECT_NE(ImServiceFactoryOf(ImServiceOidpropDatabase), nullptr);
    EXPECT_EQ(std::u16string(ImServiceName(ImServiceOidpropDatabase)), u"oidpropDatabase");
}

TEST_F(ImOidpropServiceTest, TheWorldsValuesReachTheEnvironmentsManagerUntilTheServiceGoes)
{
    world.fill(Avatar, u"/p_preferences", u"ui/color", u"blue");
    // Null before start shows that the manager found afterwards was published by the service's
    // configure.
    EXPECT_EQ(GetOidpropManager(env), nullptr);
    start();
    PixOidpropManager* manager = GetOidpropManager(env);
    ASSERT_NE(manager, nullptr);

    // A subtree the world holds arrives with its value; one it does not hold fails.
    RecordingOutcome found, missing;
    PixOidpropSubtree* subtree = nullptr;
    PixOidpropSubtree* none = nullptr;
    // The request is given the address of the subtree pointer, which is read only after the
    // completion has been checked.
    PixTaskRequest* r = manager->newGetSubtreeRequest(Avatar, StringId(u"/p_preferences"), StringIdNull, &subtree);
    r->setRequester(&found);
    r->startRequest();
    PixTaskRequest* m = manager->newGetSubtreeRequest(Avatar, StringId(u"/p_missing"), StringIdNull, &none);
    m->setRequester(&missing);
    m->startRequest();
    // Advances the queue in steps of 0.1, at most 20 times, so 2.0 in all. One completion for the
    // held subtree and one error for the missing one add up to 2 and end the loop early.
    for (int i = 0; i < 20 && found.completes + found.errors + missing.completes + missing.errors < 2; ++i)
        local.vq.advance(0.1);
    ASSERT_EQ(found.completes, 1) << found.error;
    ASSERT_NE(subtree, nullptr);
    PixOidpropNode* node = subtree->rootNode()->child(StringId(u"ui/color"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(NarrowText(node->value().chars()), "blue");
    EXPECT_EQ(missing.completes, 0);
    EXPECT_EQ(missing.errors, 1);
    // The subtree is given back before the service that owns the database is released.
    subtree->release();

    // Released, the service leaves the environment.
    services.release(ImServiceOidpropDatabase);
    EXPECT_EQ(GetOidpropManager(env), nullptr);
}

}  // namespace
