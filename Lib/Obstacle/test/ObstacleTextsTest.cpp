// The obstacle's texts registered at start-up (data-driven formats, system messages, skill reward
// ids), its two service requests (a question to an avatar, a real-estate command) and the event
// adapter that the event queue and its service request call back.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleRequests.h"
#include "Obstacle/ObstacleTexts.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "SkillsCommon/SkillsCommon.h"
#include "ZamtaRequestApi/Request.h"

#include "ObstacleRecordingClient.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The query's keys and values in order, as "key=value&...".
std::u16string Pairs(const PoxHttpQuery& q)
{
    std::u16string out;
    for (u32 i = 0; i < q.numKeys(); ++i) {
        const WChar* key = q.nthKey(i);
        const WChar* value = q.value(key);
        out += (i ? u"&" : u"") + std::u16string(key) + u"=" + (value ? std::u16string(value) : u"<none>");
    }
    return out;
}

std::u16string Str(const StringId& s)
{
    // Building a std::u16string from a null pointer is undefined, so a null chars() becomes an
    // empty string. Comparisons through Str therefore can't tell a null id from an empty one.
    return s.chars() != nullptr ? std::u16string(s.chars()) : std::u16string();
}

TEST(ObstacleTextsTest, FormatsMessagesAndRewardsAreRegisteredAtStartUp)
{
    struct Format
    {
        int index;
        const char16_t* description;
        const char16_t* args;
    };
    // Entries 0 and 7 are both expected to carry this same argument list, so it is spelled once.
    const char16_t* realEstate = u"zoneName=%s&zoneId=%lld&clubName=%s&clubId=%lld&ownerName=%s&ownerDoid=%lld&"
                                 u"rentZB=%lld&rentDays=%lld&errorCode=%d";
    for (const Format& f :
         {Format{0, u"Real Estate: Are you willing to pay the rent due when you drop this real estate object?", realEstate},
          Format{7, u"Real Estate: We are unable to fulfill your request at this time (errorCode).", realEstate},
          Format{8, u"System Message: You are not permitted to pick up this object.", u""},
          Format{15, u"SystemMessage: System error, can't drop this close.", u"name=%s"},
          Format{22, u"Config: VoV Refill Menu: name1,min2,name2,min2,name3,min3,name4,min4", u""}}) {
        const _dataDrivenSprintfHandle* h = ObstacleFormat(f.index);
        // ASSERT rather than EXPECT, because the next lines dereference h.
        ASSERT_NE(h, nullptr) << f.index;
        EXPECT_EQ(Str(h->shortDescription), f.description);
        EXPECT_EQ(Str(h->sampleQuery), f.args);
    }
    for (int i = 0; i < ObstacleFormatCount; ++i)
        EXPECT_NE(ObstacleFormat(i), nullptr) << i;
    // The index one past the end must give null, so the accessor has to check its range instead of
    // reading beyond its table.
    EXPECT_EQ(ObstacleFormat(ObstacleFormatCount), nullptr);

    struct Message
    {
        int index;
        const char16_t* name;
        const char16_t* description;
    };
    for (const Message& m :
         {Message{0, u"RealEstateConfirmEviction", u"RealEstate: Evict this lot's tenant?"},
          Message{2, u"SysMesgObstacleDropMinutesLeft", u"SystemMessage: Your Fun Spot `$name' will auto-retrieved in $time."},
          Message{10, u"SysMesgRechargeFunSpotConfirmation",
                  u"System Message: Are you sure you want to add $time to your fun spot for $price ZB?"},
          Message{11, u"SysMesgObstacleDropMinutesLimitExceeded",
                  u"SystemMessage: Can't add $amount to `$name' because it's limited to a maximum of $limit (time "
                  u"remaining: $time)."}}) {
        _dataDrivenSysMesgHandle* h = ObstacleSysMesg(m.index);
        ASSERT_NE(h, nullptr) << m.index;
        EXPECT_EQ(Str(h->shortName), m.name);
        EXPECT_EQ(Str(h->description), m.description);
    }
    // Each id must be nonzero, return an integer and differ from those before it. The inner loop
    // compares with smaller indexes only, which still covers each pair once: i = 2 is checked
    // against 0 and 1.
    for (int i = 0; i < ObstacleSkillRewardCount; ++i) {
        const u32 id = ObstacleSkillRewardId(i);
        EXPECT_NE(id, 0u) << i;
        EXPECT_EQ(GetSkillRewardReturnType(id), SkillRewardReturnTypeInteger) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(id, ObstacleSkillRewardId(j));
    }
}


struct NullUser final : PixAvManClientXmlUser
{
    // The request tests compare this object's address and deliver no answer, so both callbacks can
    // stay empty.
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement*) override {}
    void onAvManClientXmlUserError(PixRequest*, const WChar*) override {}
};

TEST(ObstacleRequestsTest, QuestionToAnAvatar)
{
    Clients clients;
    NullUser user;
    // The slot holds the pending request between calls. It starts null, so the first question has
    // nothing to cancel.
    PixRequest* slot = nullptr;
    PixRequest* first = ObstacleAskAvatar(&slot, &clients, 42, u"Evict the tenant?", u"Yes", u"No", &user);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot, first);
    // c keeps pointing at the first client after later calls move last() on, which is how its
    // cancellation is checked below.
    RecordingClient* c = clients.last();
    EXPECT_EQ(c->service, u"message");
    EXPECT_EQ(c->command, u"add");
    EXPECT_EQ(c->target, 42u);
    EXPECT_EQ(c->auth, 1u);
    EXPECT_EQ(c->user, &user);
    EXPECT_FALSE(c->started);  // the caller starts it
    // Pairs keeps the query's order, so this fixes the order of the keys as well as their values.
    // The avatar's id 42 appears both as the target and as doid.
    EXPECT_EQ(Pairs(c->query),
              u"initiatordoid=1&doid=42&timeout=60&messagetype=0&text=Evict the tenant?&answer0=Yes&answer1=No");
    // A second question cancels the first.
    PixRequest* second = ObstacleAskAvatar(&slot, &clients, 43, u"Really?", u"Yes", u"No", &user);
    EXPECT_TRUE(c->cancelled);
    EXPECT_EQ(slot, second);
    // Without a factory the pending request is cancelled and nothing is made.
    EXPECT_EQ(ObstacleAskAvatar(&slot, nullptr, 43, u"x", u"y", u"z", &user), nullptr);
    // The call without a factory adds no client, so last() is still the second question's client,
    // and the count stays at 2.
    EXPECT_TRUE(clients.last()->cancelled);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(clients.clients.size(), 2u);
}

TEST(ObstacleRequestsTest, RealEstateCommand)
{
    Clients clients;
    NullUser user;
    PixRequest* slot = nullptr;
    // The ids are all different, so two swapped arguments would show up in the query. The zone id
    // 20 is expected as the request's target too.
    ObstacleRealEstateRequest(&slot, &clients, &user, u"isdropallowed", 10, 20, 30, 40, 11, 50, nullptr);
    RecordingClient* c = clients.last();
    EXPECT_EQ(c->service, u"RealEstate");
    EXPECT_EQ(c->command, u"isdropallowed");
    EXPECT_EQ(c->target, 20u);
    EXPECT_EQ(c->auth, 1u);
    EXPECT_EQ(Pairs(c->query), u"neighborhooddoid=10&zonedoid=20&ownerdoid=30&clubdoid=40&zonetype=11&pid=50&zonename=&"
                               u"commandname=isdropallowed");
    ObstacleRealEstateRequest(&slot, &clients, &user, u"relinquish", 10, 20, 30, 40, 11, 50, u"Lot 7");
    EXPECT_TRUE(c->cancelled);
    // The ampersands on both sides make the match cover the whole value, not just a part of it.
    EXPECT_NE(Pairs(clients.last()->query).find(u"&zonename=Lot 7&"), std::u16string::npos);
}

TEST(ObstacleEventAdapterTest, EventsAnswersAndThePendingRequest)
{
    Obstacle* o = static_cast<Obstacle*>(MakeObstacleFactory()->createDira());
    // This id is the prefix expected in the log lines below.
    o->setDoid(31);
    ObstacleEventHandlerTrampoline* a = o->eventAdapter();
    EXPECT_EQ(std::u16string(a->name().text()), u"ObstacleEventHandlerTrampoline");

    // The queue's event reaches the obstacle's event operation.
    o->setWorldEvent(5);
    // Event 4 is not the stored event 5, so it must leave the stored one alone; the matching event
    // then resets it to EventIdNull.
    a->onEvent(4);
    EXPECT_EQ(o->worldEvent(), 5u);
    a->onEvent(5);
    EXPECT_EQ(o->worldEvent(), EventIdNull);

    // An answer or an error clears the pending request before the obstacle hears of it.
    TestLogCapture log(u"Obstacle");
    // These clients live on the stack and must outlast the adapter's use of them, including the
    // cancel made during deleteMe().
    RecordingClient first, second, third;
    a->setPendingRequest(&first);
    a->setPendingRequest(&second);
    EXPECT_TRUE(first.cancelled);
    a->onAvManClientXmlUserResult(&second, nullptr);
    EXPECT_EQ(a->pendingRequest(), nullptr);
    // An answered request is already finished, so it is dropped from the adapter without being
    // cancelled, unlike one that is replaced or torn down.
    EXPECT_FALSE(second.cancelled);
    EXPECT_EQ(log.count(u"31, onAvManClientXmlUserResult "), 1);
    a->setPendingRequest(&second);
    a->onAvManClientXmlUserError(&second, u"timed out");
    EXPECT_EQ(a->pendingRequest(), nullptr);
    EXPECT_TRUE(log.has(u"31 - onAvManClientXmlUserResultError timed out\n"));

    // Teardown releases a request still pending.
    a->setPendingRequest(&third);
    // After this call only the client is read; o and its adapter must not be touched again.
    o->deleteMe();
    EXPECT_TRUE(third.cancelled);
}

}  // namespace
