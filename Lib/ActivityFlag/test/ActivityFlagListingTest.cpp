// The pilot's listed flag from the real object-property database over a memory channel to the
// loopback property server: the client manager asks first only when "flagdoid" names a flag, and
// a listing that cannot be loaded ends in the one "Sorry" text.
#include "ActivityFlag/ActivityFlagListing.h"

#include "ActivityFlag/ActivityFlagClientManager.h"
#include "ActivityFlagMessageBar.h"
#include "ActivityFlagTextRows.h"
#include "NarrowText.h"
#include "OidpropOverMemoryChannel.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 4242;
constexpr u64 kOther = 4343;

// The bar shows the registered messages as the table words them.
[[maybe_unused]] const ::testing::Environment* const sRows = AddActivityFlagTextRows();
const std::u16string kSorry = kTableSorry;
const std::u16string kWait = kTableVerifying;
const std::u16string kConfirm = kTableReplaceListed;

struct Service final : PixActivityFlagService
{
    void requestCreateCheck(u64 pilot) override { asked.push_back(pilot); }
    void cancelCreateCheck() override {}
    std::vector<u64> asked;
};

struct Opener final : PixActivityFlagPageOpener
{
    void openPage(const WChar*, const std::u16string& url) override { opened.push_back(url); }
    std::vector<std::u16string> opened;
};

class ActivityFlagListingTest : public ::testing::Test
{
protected:
    void settle()
    {
        for (int i = 0; i < 20; ++i)
            props.local.vq.advance(0.1);
    }
    // The pilot asks for a flag and the service allows it: the texts showing afterwards.
    std::vector<std::u16string> askAndAllow()
    {
        manager.onPilotRequestsActivityFlag();
        if (manager.state() == ActivityFlagClientManager::Checking) {
            ActivityFlagServiceAnswer answer;
            answer.hasResult = true;
            answer.result = 1;
            answer.hasUrlKey = true;
            answer.urlKey = u"http://flags.test/new?a=1&amp;b=2";
            manager.onServiceAnswer(answer);
        }
        return bar.showing();
    }

    OidpropOverMemoryChannel props{{kPilot, kOther}, kPilot};
    Bar bar;
    Service service;
    Opener opener;
    ActivityFlagClientManager manager{&bar, &service, &opener};
    ActivityFlagListing listing{&manager, props.manager(), nullptr};
};

}  // namespace

TEST(ActivityFlagListedDoid, OnlyPlainDecimalNumbersNameAFlag)
{
    const struct
    {
        const WChar* value;
        u64 doid;
    } cases[] = {
        {u"900", 900},
        {u"0", 0},
        {u"", 0},
        {nullptr, 0},
        {u"12a", 0},
        {u"-5", 0},
        {u" 7", 0},
        {u"18446744073709551615", 18446744073709551615ull},
        {u"18446744073709551616", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActivityFlagListedDoid(c.value), c.doid) << (c.value != nullptr ? NarrowText(c.value) : "null");
}

TEST_F(ActivityFlagListingTest, AListedFlagIsConfirmedFirst)
{
    props.server.fill(kPilot, u"/p_activityflags", u"flagdoid", u"900");
    listing.setPilot(kPilot);
    settle();
    ASSERT_TRUE(listing.loaded());
    EXPECT_EQ(askAndAllow(), std::vector<std::u16string>{kConfirm});
    EXPECT_EQ(service.asked, std::vector<u64>{kPilot});
    EXPECT_EQ(manager.state(), ActivityFlagClientManager::Asking);
    manager.onMessageResponse(bar.shown.back().id, 0);
    EXPECT_EQ(opener.opened, std::vector<std::u16string>{u"http://flags.test/new?a=1&b=2"});
}

TEST_F(ActivityFlagListingTest, AMissingListingIsMadeAndOpensThePageAtOnce)
{
    listing.setPilot(kPilot);
    settle();
    ASSERT_TRUE(listing.loaded());
    // Made at the server for the pilot.
    EXPECT_EQ(props.server.oids[kPilot].count(u"/p_activityflags"), 1u);
    EXPECT_TRUE(askAndAllow().empty());
    EXPECT_EQ(opener.opened.size(), 1u);
}

TEST_F(ActivityFlagListingTest, TheListingFollowsTheServersChanges)
{
    props.server.fill(kPilot, u"/p_activityflags", u"flagdoid", u"900");
    listing.setPilot(kPilot);
    settle();
    // The assistant ended the flag; a value that is no number lists none either.
    for (const std::u16string value : {u"0", u"not a doid"}) {
        props.server.change(kPilot, u"/p_activityflags", u"flagdoid", value);
        settle();
        EXPECT_TRUE(askAndAllow().empty()) << NarrowText(value.c_str());
    }
    EXPECT_EQ(opener.opened.size(), 2u);
    props.server.change(kPilot, u"/p_activityflags", u"flagdoid", u"901");
    settle();
    EXPECT_EQ(askAndAllow(), std::vector<std::u16string>{kConfirm});
}

TEST_F(ActivityFlagListingTest, AListingThatCannotBeReadEndsInSorry)
{
    props.server.oids[kPilot][u"/p_activityflags"].readable = false;
    TestLogCapture log(u"ActivityFlag");
    listing.setPilot(kPilot);
    settle();
    EXPECT_FALSE(listing.loaded());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0].message.rfind(u"ActivityFlagClientManager::onRequestError Errorcode: ", 0), 0u)
        << NarrowText(log.lines[0].message.c_str());
    EXPECT_EQ(askAndAllow(), std::vector<std::u16string>{kSorry});
    EXPECT_TRUE(service.asked.empty());
}

TEST_F(ActivityFlagListingTest, ANewPilotDropsTheOldListing)
{
    props.server.fill(kPilot, u"/p_activityflags", u"flagdoid", u"900");
    listing.setPilot(kPilot);
    settle();
    // The other pilot lists nothing: no question, the page at once.
    listing.setPilot(kOther);
    settle();
    EXPECT_TRUE(listing.loaded());
    EXPECT_TRUE(askAndAllow().empty());
    EXPECT_EQ(service.asked, std::vector<u64>{kOther});
    EXPECT_EQ(opener.opened.size(), 1u);
    // Logged out: nothing is known, and a request ends in the "Sorry" text.
    listing.setPilot(0);
    EXPECT_FALSE(listing.loaded());
    bar.shown.clear();
    EXPECT_EQ(askAndAllow(), std::vector<std::u16string>{kSorry});
}
