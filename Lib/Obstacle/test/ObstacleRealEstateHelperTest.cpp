// The real-estate helper's exchange with the RealEstate service: allowed, refused with the
// reason sent to the pilot before the obstacle is told, a yes/no question to the pilot, errors
// counting as not allowed, and the pick-up and drop reports.
#include "Obstacle/ObstacleRealEstateHelper.h"

#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"

#include "ObstacleRecordingClient.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drive the helper through its whole exchange with recorded requests in place of a server. Lot
// stands for the obstacle: it supplies the values the helper asks for and hands out the recording
// clients. Its pilots double writes messages into the same event list as the drop answers, so a
// test can compare the order of the two. A test calls checkDrop(), takes the client just made and
// plays the reply into the helper with Answer(); if the reply calls for the pilot's consent, the
// helper makes a second client that is answered likewise.
class Pilots final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        events->push_back(u"message " + std::u16string(text));
        targets.push_back(target);
        types.push_back(type);
    }
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::u16string>* events = nullptr;
    std::vector<u64> targets;
    std::vector<int> types;
};

class Lot final : public ObstacleRealEstateHelperUser
{
public:
    void onRealEstateDropAnswer(bool allowed) override { events.push_back(allowed ? u"allowed" : u"not allowed"); }
    u64 realEstateDoid() override { return 7000; }
    Triple realEstatePosition() override { return Triple(100, 0, 0); }
    Triple realEstateDropFrom() override { return Triple(5, 0, 0); }
    // The border at 50 tells the two positions apart: the place dropped from (x 5) gives 301, the
    // obstacle's own (x 100) gives 302.
    u64 realEstateNeighborhoodDoidAt(const Triple& p) override { return p.x() < 50 ? 301 : 302; }
    u64 realEstateNeighborhoodOwnerAt(const Triple&) override { return 55; }
    u64 realEstateClubDoid() override { return club; }
    void realEstateZoneName(WChar* buffer, u32 size) override
    {
        // One slot is kept for the closing zero, so size must be at least 1: with size 4, "Elm
        // Lot" becomes "Elm".
        u32 i = 0;
        for (; zoneName[i] != 0 && i + 1 < size; ++i)
            buffer[i] = zoneName[i];
        buffer[i] = 0;
    }
    u32 realEstateZoneType() override { return 11; }
    u64 realEstateProductId() override { return 4242; }
    PoxAvManClientFactory* realEstateRequestFactory() override { return &clients; }
    PixSysMesgSender* realEstateSysMesgSender() override { return &pilots; }

    std::vector<std::u16string> events;
    Clients clients;
    Pilots pilots;
    u64 club = 0;
    std::u16string zoneName;
};

std::u16string Pairs(const PoxHttpQuery& q)
{
    std::u16string out;
    for (u32 i = 0; i < q.numKeys(); ++i) {
        const WChar* key = q.nthKey(i);
        out += (i ? u"&" : u"") + std::u16string(key) + u"=" + std::u16string(q.value(key));
    }
    return out;
}

struct Element
{
    const char16_t* tag;
    const char16_t* value;
};

// Delivers the reply straight to the client's user and deletes the tree right after, so the
// receiver must not keep the element. It does not look at whether the client was cancelled, and it
// needs a client with a user, which the reports do not have.
void Answer(RecordingClient* c, std::initializer_list<Element> elements)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"answer");
    for (const Element& e : elements)
        NewXmlElement(root, e.tag, u"%s", e.value);
    // The helper may make its next request during this call, so the question to the pilot is found
    // with last() afterwards.
    c->user->onAvManClientXmlUserResult(c, root);
    root->deleteMe();
}

class ObstacleRealEstateHelperTest : public ::testing::Test
{
protected:
    ObstacleRealEstateHelperTest() { lot.pilots.events = &lot.events; }
    RecordingClient* checkDrop()
    {
        helper.checkDrop(21);
        RecordingClient* c = lot.clients.last();
        EXPECT_NE(c, nullptr);
        return c;
    }

    TestLogCapture log;
    Lot lot;
    ObstacleRealEstateHelper helper{&lot};
};

TEST_F(ObstacleRealEstateHelperTest, AsksTheServiceWithTheCommandsValues)
{
    lot.club = 808;
    lot.zoneName = u"Elm Lot";
    RecordingClient* c = checkDrop();
    EXPECT_EQ(helper.state(), ObstacleRealEstateHelper::AskingService);
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->service, u"RealEstate");
    EXPECT_EQ(c->command, u"isdropallowed");
    EXPECT_EQ(c->target, 7000u);
    EXPECT_EQ(c->user, &helper);
    // The neighbourhood is the one the avatar drops from.
    EXPECT_EQ(Pairs(c->query), u"neighborhooddoid=301&zonedoid=7000&ownerdoid=21&clubdoid=808&zonetype=11&pid=4242&"
                               u"zonename=Elm Lot&commandname=isdropallowed");
}

TEST_F(ObstacleRealEstateHelperTest, ResultOneAllowsWithoutMessage)
{
    // The code 4900012 refuses when the result is 0, so being allowed here shows that result 1
    // settles the matter whatever the code.
    Answer(checkDrop(), {{u"Result", u"1"}, {u"ErrorCode", u"4900012"}});
    EXPECT_EQ(lot.events, (std::vector<std::u16string>{u"allowed"}));
    EXPECT_EQ(helper.state(), ObstacleRealEstateHelper::Idle);
    EXPECT_TRUE(helper.done());
}

TEST_F(ObstacleRealEstateHelperTest, ErrorCodesDecide)
{
    struct Row
    {
        const char16_t* code;
        std::vector<std::u16string> events;
    };
    // The rows are sent with result 0, so the code alone decides, and 4900000 still allows. Cut to
    // 32 bits, the last code would be 4900000 and allow the drop; the refusal shows that the whole
    // number counts.
    const Row rows[] = {
        {u"4900000", {u"allowed"}},
        {u"4900010",
         {u"message *NO DATA*: Real Estate: You cannot be the founder of a Real Estate Zone because you cannot lead another club.",
          u"not allowed"}},
        {u"4900011", {u"message *NO DATA*: Real Estate: Your account lacks the funds to pay the initial deposit.", u"not allowed"}},
        {u"4900012",
         {u"message *NO DATA*: Real Estate: You must first join the Real Estate Zone Club before you can drop this RE object.",
          u"not allowed"}},
        {u"4900033", {u"message *NO DATA*: Real Estate: Cannot drop lot because neighborhood not initialized.", u"not allowed"}},
        {u"17", {u"message *NO DATA*: Real Estate: We are unable to fulfill your request at this time (errorCode).", u"not allowed"}},
        // 2^32 + 4900000 is no known code.
        {u"4299867296",
         {u"message *NO DATA*: Real Estate: We are unable to fulfill your request at this time (errorCode).", u"not allowed"}},
    };
    // Without the server's rows the texts are the default wording after the data-driven marker.
    for (const Row& r : rows) {
        // One helper serves the rows in turn, so each exchange must leave it ready for the next
        // checkDrop(); one still waiting for the pilot would refuse it.
        lot.events.clear();
        Answer(checkDrop(), {{u"Result", u"0"}, {u"ErrorCode", r.code}});
        EXPECT_EQ(lot.events, r.events) << std::u16string(r.code).size();
    }
    // A refusal reaches the pilot, as a refusal.
    EXPECT_EQ(lot.pilots.targets.back(), 21u);
    EXPECT_EQ(lot.pilots.types.back(), 2);
}

TEST_F(ObstacleRealEstateHelperTest, AsksThePilotAndFollowsTheAnswer)
{
    // The reply to the question is the index of the chosen answer, so 0 means Yes, the reverse of
    // the service's reply, where 1 allows.
    for (const char16_t* answer : {u"0", u"1"}) {
        lot.events.clear();
        Answer(checkDrop(), {{u"Result", u"0"}, {u"ErrorCode", u"4900030"}});
        // The drop is left open: the obstacle is told nothing until the question is answered.
        EXPECT_EQ(helper.state(), ObstacleRealEstateHelper::AskingPilot);
        EXPECT_TRUE(lot.events.empty());
        RecordingClient* q = lot.clients.last();
        EXPECT_EQ(q->service, u"message");
        EXPECT_EQ(q->command, u"add");
        EXPECT_EQ(q->target, 21u);
        EXPECT_TRUE(q->started);
        EXPECT_EQ(std::u16string(q->query.value(u"text")),
                  u"*NO DATA*: Real Estate: Are you willing to pay the rent due when you drop this real estate object?");
        EXPECT_EQ(std::u16string(q->query.value(u"timeout")), u"60");
        EXPECT_EQ(std::u16string(q->query.value(u"answer0")), GuiConstantsCommonWordYes.text());
        EXPECT_EQ(std::u16string(q->query.value(u"answer1")), GuiConstantsCommonWordNo.text());
        Answer(q, {{u"Result", answer}});
        // Yes (the first answer) allows; No refuses without any further message.
        EXPECT_EQ(lot.events, (std::vector<std::u16string>{answer[0] == u'0' ? u"allowed" : u"not allowed"}));
    }
}

TEST_F(ObstacleRealEstateHelperTest, ErrorsAndMissingAnswersCountAsNotAllowed)
{
    RecordingClient* c = checkDrop();
    // A failed request tells the obstacle but sends the pilot no message, unlike a refusal by
    // code.
    c->user->onAvManClientXmlUserError(c, u"timeout");
    EXPECT_EQ(lot.events, (std::vector<std::u16string>{u"not allowed"}));

    lot.events.clear();
    // This code leads to the question just as 4900030 does, so last() is now the question and the
    // error below belongs to it, not to the first request.
    Answer(checkDrop(), {{u"Result", u"0"}, {u"ErrorCode", u"4900031"}});
    RecordingClient* q = lot.clients.last();
    q->user->onAvManClientXmlUserError(q, u"gone");
    EXPECT_EQ(lot.events, (std::vector<std::u16string>{u"not allowed"}));

    // An answer to the question without "Result".
    lot.events.clear();
    // A missing result must not be read as 0, since 0 is the Yes answer.
    Answer(checkDrop(), {{u"Result", u"0"}, {u"ErrorCode", u"4900032"}});
    Answer(lot.clients.last(), {{u"Other", u"0"}});
    EXPECT_EQ(lot.events, (std::vector<std::u16string>{u"not allowed"}));
}

TEST_F(ObstacleRealEstateHelperTest, ANewDropWhileThePilotIsAskedRefusesIt)
{
    Answer(checkDrop(), {{u"Result", u"0"}, {u"ErrorCode", u"4900030"}});
    RecordingClient* question = lot.clients.last();
    const size_t before = lot.clients.clients.size();
    // This call ends the old exchange and does not start its own: no request is made for 22, and
    // the obstacle hears a single refusal.
    helper.checkDrop(22);
    EXPECT_TRUE(question->cancelled);
    EXPECT_EQ(lot.events, (std::vector<std::u16string>{u"not allowed"}));
    // Nothing new was asked.
    EXPECT_EQ(lot.clients.clients.size(), before);
    // The cancelled question's late answer is not taken.
    Answer(question, {{u"Result", u"0"}});
    // The late reply was a Yes, so taking it would have added an "allowed" event.
    EXPECT_EQ(lot.events.size(), 1u);
}

TEST_F(ObstacleRealEstateHelperTest, ReportsAreStartedWithoutAReceiver)
{
    helper.reportRealEstateAction(21, u"droplot");
    RecordingClient* c = lot.clients.last();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->started);
    // With no user on the client, the helper is not called back about a report.
    EXPECT_EQ(c->user, nullptr);
    EXPECT_EQ(c->command, u"droplot");
    // Without a zone the name is empty and the club 0; the neighbourhood is the obstacle's.
    EXPECT_EQ(Pairs(c->query), u"neighborhooddoid=302&zonedoid=7000&ownerdoid=21&clubdoid=0&zonetype=11&pid=4242&"
                               u"zonename=&commandname=droplot");
    EXPECT_TRUE(lot.events.empty());
}

}  // namespace
