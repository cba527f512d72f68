// The session's groups and who's-online services as its registry makes them.
#include "ImAvCust/ImAvCustServices.h"

#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Im/ImServices.h"
#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "WhosOnlineClient/PixWhosOnlineEtpClient.h"

#include <gtest/gtest.h>

namespace {

LogFacilityHandle sTestLog(u"ImAvCustTest");

// Ignores every report; the test needs a user merely to obtain a handle and give it back.
class RecordingPresenceUser final : public PixWhosOnlineEtpClientUser
{
public:
    void onBuddyLogInMessage(u64, int) override {}
    void onBuddyLogOutMessage(u64) override {}
    void onRegisteredLogInMessage(u64, int) override {}
    void onRegisteredLogOutMessage(u64) override {}
    void onNotifyAvailabilityMessage(u64, int) override {}
    void onAvailabilityIdleSettingsMessage(bool, int) override {}
    void avatarAvailabilityDataOutdated() override {}
    void onEtpConnectionOpened(u64) override {}
};

TEST(ImAvCustServices, TheGroupsAndPresenceSlotsHoldTheRealServices)
{
    EXPECT_NE(ImServiceFactoryOf(ImServiceAvCustGroups), nullptr);
    EXPECT_NE(ImServiceFactoryOf(ImServiceWhosOnlineClient), nullptr);

    PoxHashingEnvironment* hashing = NewHashingEnvironment();
    hashing->setRunMode(RunModeOperating);
    PixEnvironment* env = hashing->environment();
    TestLogCapture log;
    {
        // The set lives in an inner block so that its end releases the services while the
        // environment still exists; the checks after the block rely on that.
        ImServiceSet services(sTestLog, u"SessionTest");
        ASSERT_NE(services.make(ImServiceAvCustGroups), nullptr);
        ASSERT_NE(services.make(ImServiceWhosOnlineClient), nullptr);
        // Making a service publishes nothing yet; the entries appear with configure().
        EXPECT_EQ(ImAvCustGroupsOf(env), nullptr);
        EXPECT_EQ(ImWhosOnlineClientOf(env), nullptr);

        // Only the environment is filled in. The groups service also passes on an event queue and
        // a causality factory, which keep their initial values here.
        ImServiceContext context;
        context.environment = env;
        services.configure(ImServiceAvCustGroups, context);
        services.configure(ImServiceWhosOnlineClient, context);

        // Published where the buddy list looks for them.
        PixAvCustManager* manager = GetAvCustManager(env);
        ASSERT_NE(manager, nullptr);
        PixAvCustGroups* groups = ImAvCustGroupsOf(env);
        // The pointer read back through the environment's variable must be the manager's own
        // groups object, which shows that storing and casting it agree.
        ASSERT_EQ(groups, manager->avCustInterfaces()->avCustGroups());
        PixWhosOnlineEtpClient* presence = ImWhosOnlineClientOf(env);
        ASSERT_NE(presence, nullptr);

        // Operation comes before the pilot's id, because the groups service discards an id that
        // arrives earlier.
        services.setOperating(ImServiceAvCustGroups);
        services.setOperating(ImServiceWhosOnlineClient);
        EXPECT_EQ(manager->runMode(), RunModeOperating);
        // The environment has no channel service manager: the real client says so when it starts.
        EXPECT_TRUE(log.has(u"[0] WhosOnlineEtpClient: no Etp service manager\n", 3));

        // The signed-on pilot reaches the groups, which then ask the (missing) group manager.
        services.setPilotDoid(42);
        // This message proves that the id 42 travelled through the set and the service to the
        // manager.
        EXPECT_TRUE(log.has(u"AvCust1: no group manager to get the groups of 42 from\n", 3));
        // With no group manager to answer, the groups stay unready and looking up the buddy group
        // gives null instead of an empty group.
        EXPECT_FALSE(groups->ready());
        EXPECT_EQ(groups->group(AvCustGroupTypeBuddy), nullptr);

        RecordingPresenceUser user;
        WhosOnlineEtpClientUserHandle handle = presence->addWhosOnlineEtpClientUser(&user);
        EXPECT_NE(handle, nullptr);
        // The user is a local object declared after the set, so it is destroyed first; removing it
        // keeps the client from holding a pointer to it.
        presence->removeWhosOnlineEtpClientUser(handle);

        // Released with the set: both leave the environment.
    }
    EXPECT_EQ(ImAvCustGroupsOf(env), nullptr);
    EXPECT_EQ(ImWhosOnlineClientOf(env), nullptr);
    EXPECT_EQ(GetAvCustManager(env), nullptr);
    // The environment belongs to this object, so it is freed last, after the entries have been
    // checked.
    hashing->deleteMe();
}

}  // namespace
