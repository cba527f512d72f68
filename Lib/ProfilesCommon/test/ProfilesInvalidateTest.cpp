// The profile recalculation request, against an in-process fake profiles service.
#include "ProfilesCommon/ProfilesInvalidate.h"

#include "AvManFakes.h"
#include "Inet/InetAddr.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

class ProfilesInvalidateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        avMan.addresses.push_back(kLocal);
        avMan.setAvManSessionFactory(u"Profiles", &profiles);
        home.homes[21] = kLocal;
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        factory->setDobHomeService(&home);
    }
    void TearDown() override { factory->deleteMe(); }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }

    const u64 kLocal = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService profiles{u"Profiles"};
    PoxAvManClientFactory* factory = nullptr;
};

TEST_F(ProfilesInvalidateTest, SendsTheRecalculationToTheAvatarsProfilesService)
{
    profiles.hold = true;
    TestLogCapture log(u"ProfilesCommon");
    ProfilesInvalidateFireAndForget(factory, 21, u"karma");
    settle();
    ASSERT_EQ(profiles.calls.size(), 1u);
    EXPECT_EQ(profiles.calls[0].command, u"calcinvalidate");
    EXPECT_EQ(profiles.calls[0].query, u"adoid=21&calcname=karma");
    EXPECT_EQ(profiles.calls[0].authDoid, 1u);
    ASSERT_EQ(home.lookups.size(), 1u);
    EXPECT_EQ(home.lookups[0].first, 21u);
    // The request outlives the call and ends quietly with its answer.
    profiles.answerHeld();
    settle();
    EXPECT_EQ(log.count(u"ProfilesFireAndForgetUpdate"), 0);
}

TEST_F(ProfilesInvalidateTest, AFailedRequestIsOnlyLogged)
{
    profiles.errorText = u"profiles down";
    TestLogCapture log(u"ProfilesCommon");
    ProfilesInvalidateFireAndForget(factory, 21, u"karma");
    settle();
    EXPECT_EQ(profiles.calls.size(), 1u);
    EXPECT_EQ(log.count(u"ProfilesFireAndForgetUpdate::onAvManClientXmlUserError - profiles down", 3), 1);
}

}  // namespace
