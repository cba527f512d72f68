// The real-estate helper against in-test "RealEstate" and "message" services on 127.0.0.1: the
// requests as the services receive them, their answers deciding the drop.
#include "Obstacle/ObstacleRealEstateHelper.h"

#include "GuiConstants/GuiConstantsCommonWord.h"

#include "ObstacleServicesFixture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the drop check end to end: checkDrop() makes the helper query fakes over HTTP, and the
// tests wait for done() before looking at anything. The lot supplies the values that go into the
// request and receives the decision. It shares one event list with the pilot's message sender, so
// a test can compare both the content and the order of what happened. The fakes' answer or
// errorText has to be set before checkDrop(), since it decides which way the helper goes.
constexpr u64 kLot = 7000;
constexpr u64 kPilot = 7000021;

class Pilot final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int, const WChar* text) override
    {
        // HttpUtf8 narrows the 16-bit text so that it fits the std::string list and prints
        // readably when a comparison fails.
        events->push_back("message to " + std::to_string(target) + ": " + HttpUtf8(text));
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    // Borrowed from the lot; SetUp() points it there before any message can be sent, as
    // sendSysMesg() uses it unchecked.
    std::vector<std::string>* events = nullptr;
};

// Gives a different value for each question, so two request fields filled from the wrong source
// cannot pass unnoticed.
class Lot final : public ObstacleRealEstateHelperUser
{
public:
    void onRealEstateDropAnswer(bool allowed) override { events.push_back(allowed ? "allowed" : "not allowed"); }
    u64 realEstateDoid() override { return kLot; }
    Triple realEstatePosition() override { return Triple(100, 0, 0); }
    Triple realEstateDropFrom() override { return Triple(5, 0, 0); }
    // Tells the two places apart: the drop-from point has x = 5 and gives 301, the lot's own
    // position has x = 100 and gives 302. The request is expected to carry 301.
    u64 realEstateNeighborhoodDoidAt(const Triple& p) override { return p.x() < 50 ? 301 : 302; }
    u64 realEstateNeighborhoodOwnerAt(const Triple&) override { return 55; }
    u64 realEstateClubDoid() override { return 808; }
    void realEstateZoneName(WChar* buffer, u32 size) override
    {
        const char16_t name[] = u"Elm Lot";
        u32 i = 0;
        // size includes the terminator: with size 4 the loop copies "Elm" and stops at i = 3,
        // where the 0 goes.
        for (; name[i] != 0 && i + 1 < size; ++i)
            buffer[i] = name[i];
        buffer[i] = 0;
    }
    u32 realEstateZoneType() override { return 11; }
    u64 realEstateProductId() override { return 4242; }
    PoxAvManClientFactory* realEstateRequestFactory() override { return clients; }
    PixSysMesgSender* realEstateSysMesgSender() override { return &pilot; }

    std::vector<std::string> events;
    PoxAvManClientFactory* clients = nullptr;
    Pilot pilot;
};

class ObstacleRealEstateHttpTest : public ObstacleServicesFixture
{
protected:
    void SetUp() override
    {
        ObstacleServicesFixture::SetUp();
        // Requests addressed to either doid now reach this test's host; a test can take one away
        // again to make a request fail.
        homeHere(kLot);
        homeHere(kPilot);
        serve(&realEstate, u"RealEstate");
        serve(&message, u"message");
        lot.clients = clients;
        lot.pilot.events = &lot.events;
        // Made last, so that whatever it asks of the lot finds the factory and the event list
        // already set.
        helper = std::make_unique<ObstacleRealEstateHelper>(&lot);
    }
    void TearDown() override
    {
        // The helper goes while the fixture's services and client factory, which its requests use,
        // still exist.
        helper.reset();
        ObstacleServicesFixture::TearDown();
    }
    bool decided() { return pollUntil([&] { return helper->done(); }); }

    TestLogCapture log;
    FakeAvManService realEstate{u"RealEstate"};
    FakeAvManService message{u"message"};
    Lot lot;
    std::unique_ptr<ObstacleRealEstateHelper> helper;
};

TEST_F(ObstacleRealEstateHttpTest, TheServiceAllows)
{
    realEstate.answer = u"<Answer><Result>1</Result></Answer>";
    helper->checkDrop(kPilot);
    ASSERT_TRUE(decided());
    // Comparing the whole list also shows that the pilot got no message.
    EXPECT_EQ(lot.events, (std::vector<std::string>{"allowed"}));
    ASSERT_EQ(realEstate.calls.size(), 1u);
    const FakeServiceCall& call = realEstate.calls[0];
    EXPECT_EQ(call.command, u"isdropallowed");
    const struct
    {
        const WChar* key;
        const WChar* value;
    } fields[] = {
        {u"neighborhooddoid", u"301"}, {u"zonedoid", u"7000"}, {u"ownerdoid", u"7000021"}, {u"clubdoid", u"808"},
        {u"zonetype", u"11"},          {u"pid", u"4242"},      {u"zonename", u"Elm Lot"},  {u"commandname", u"isdropallowed"},
    };
    // The ownerdoid expected here is the pilot given to checkDrop(), not the lot's neighborhood
    // owner 55.
    for (const auto& f : fields)
        EXPECT_EQ(Value(call, f.key), f.value) << HttpUtf8(f.key);
}

TEST_F(ObstacleRealEstateHttpTest, ARefusalReachesThePilotBeforeTheObstacle)
{
    realEstate.answer = u"<Answer><Result>0</Result><ErrorCode>4900011</ErrorCode></Answer>";
    helper->checkDrop(kPilot);
    ASSERT_TRUE(decided());
    // The order matters: the message is listed before the decision, so the pilot is told first.
    EXPECT_EQ(lot.events,
              (std::vector<std::string>{"message to 7000021: *NO DATA*: Real Estate: Your account lacks the funds to "
                                        "pay the initial deposit.",
                                        "not allowed"}));
    // This error code is only reported; no question goes to the "message" service.
    EXPECT_TRUE(message.calls.empty());
}

TEST_F(ObstacleRealEstateHttpTest, ThePilotIsAskedAndAnswersYesOrNo)
{
    // One helper makes both checks in turn. The events are cleared for each round but the
    // service's calls pile up, hence calls.back() below.
    for (const char16_t* answer : {u"0", u"1"}) {
        lot.events.clear();
        realEstate.answer = u"<Answer><Result>0</Result><ErrorCode>4900032</ErrorCode></Answer>";
        message.answer = u"<Answer><Result>" + std::u16string(answer) + u"</Result></Answer>";
        helper->checkDrop(kPilot);
        ASSERT_TRUE(decided());
        // The result is the index of the chosen button: 0 is answer0, Yes, and allows the drop; 1
        // is answer1, No, and refuses it.
        EXPECT_EQ(lot.events, (std::vector<std::string>{answer[0] == u'0' ? "allowed" : "not allowed"}));
        const FakeServiceCall& q = message.calls.back();
        EXPECT_EQ(q.command, u"add");
        EXPECT_EQ(Value(q, u"text"), u"*NO DATA*: Real Estate: Are you willing to pay rent to drop in new zone, "
                                     u"while still paid up in old.");
        EXPECT_EQ(Value(q, u"timeout"), u"60");
        EXPECT_EQ(Value(q, u"answer0"), GuiConstantsCommonWordYes.text());
        EXPECT_EQ(Value(q, u"answer1"), GuiConstantsCommonWordNo.text());
    }
}

TEST_F(ObstacleRealEstateHttpTest, AFailedServiceIsAnUnknownErrorCode)
{
    // The host answers a failed session with Result 0 and the session's code (-1 here).
    realEstate.errorText = u"database down";
    helper->checkDrop(kPilot);
    ASSERT_TRUE(decided());
    EXPECT_EQ(lot.events, (std::vector<std::string>{"message to 7000021: *NO DATA*: Real Estate: We are unable to "
                                                    "fulfill your request at this time (errorCode).",
                                                    "not allowed"}));
}

TEST_F(ObstacleRealEstateHttpTest, NoAnswerAtAllCountsAsNotAllowed)
{
    // Nobody listens where the pilot's question goes: the request fails.
    home.homes.erase(kPilot);
    realEstate.answer = u"<Answer><Result>0</Result><ErrorCode>4900030</ErrorCode></Answer>";
    helper->checkDrop(kPilot);
    ASSERT_TRUE(decided());
    // Unlike a refusal with a known code, the failed question adds no message for the pilot, only
    // the decision.
    EXPECT_EQ(lot.events, (std::vector<std::string>{"not allowed"}));
}

}  // namespace
