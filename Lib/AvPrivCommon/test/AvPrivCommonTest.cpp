// Privilege texts, the privilege request and the denial assistant.
#include "AvPrivCommon/AvPrivCommon.h"
#include "AvPrivData/AvPrivData.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "LocalServices.h"
#include "TextSysMesgSender.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Returns a string of its own, so a result stays valid when the next call overwrites the shared
// text buffer.
std::string N(const WChar* text) { return NarrowText(text); }

TEST(AvPriv, RightsAndActions)
{
    // 0, 1 and 9 lie just outside the range of rights, 31 is the last defined id and 40 is
    // undefined.
    for (u32 id : {0u, 1u, 9u, 31u, 40u})
        EXPECT_FALSE(AvPrivPrivilegeIsARight(id)) << id;
    for (u32 id = 2; id <= 8; ++id)
        EXPECT_TRUE(AvPrivPrivilegeIsARight(id)) << id;
    EXPECT_EQ(N(AvPrivIdToActionString(AvPrivIdCanCall)), "send IMs");
    EXPECT_EQ(N(AvPrivIdToActionString(AvPrivListingsInvisible)), "not see your avName in listings");
    // Has a number in the enum, 51, but lies past the 32 ids that have an action text.
    EXPECT_EQ(N(AvPrivIdToActionString(AvPrivCanPaypalIPN)), "use undefined privilege");
}

TEST(AvPriv, RemainingTimeTexts)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // The cases sit on both sides of each threshold: 10 and 11, 60 and 61. The last is 172860 s,
    // or 2881 minutes: 2 days of 1440 and 1 minute over.
    const Case cases[] = {
        {-5, "another few seconds"},  {10, "another few seconds"},     {10.9, "another few seconds"},
        {11, "another minute"},       {60, "another minute"},          {61, "another 2 minutes"},
        {3540, "another 59 minutes"}, {3600, "another 1 hour 0 minutes"}, {7261, "another 2 hours 2 minutes"},
        {90000, "another 1 day 1 hour 0 minutes"}, {2 * 86400 + 60, "another 2 days 0 hours 1 minute"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(N(AvPrivClientAssistant1FormatTime(c.seconds)), c.text) << c.seconds;
}

TEST(AvPriv, DenialAndGrantTextsWithoutData)
{
    EXPECT_EQ(N(AvPrivFullDenialString(AvPrivIdCanChat, 0, true)),
              "*NO DATA*: A Moderator has restricted your experience. You cannot chat indefinitely.");
    EXPECT_EQ(N(AvPrivPartialDenialString(AvPrivIdCanMove, 61, false)), "*NO DATA*: You cannot move for another 2 minutes.");
    EXPECT_EQ(N(AvPrivFullGrantString(AvPrivIdCanCall)),
              "*NO DATA*: A Moderator has changed your status. You can now send IMs again.");
    EXPECT_EQ(N(AvPrivPartialGrantString(AvPrivIdCanRent)), "*NO DATA*: You can now rent again.");
}

TEST(AvPriv, RegisteredRows)
{
    // The id already has a row, so the existing one comes back and the texts passed here are
    // ignored.
    RegisteredAvPrivData* row = RegisterAvPriv(AvPrivIdCanSummon, u"other", u"other");
    EXPECT_EQ(N(row->name.chars()), "Can Summon");
    EXPECT_EQ(N(row->description.chars()), "User can summon people");
    EXPECT_EQ(AvPrivDataTableInstance().size(), 32u);
}

// Keeps each message as "target/type/text". The text is copied, since the assistant passes a
// pointer to a buffer it reuses.
class RecordingSender final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override
    {
        sent.push_back(std::to_string(target) + "/" + std::to_string(type) + "/" + N(text));
    }
    // Records nothing, so a message sent this way would show up as missing from the counts.
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    std::vector<std::string> sent;
};

// Plays both roles, yet keeps two lists, because the observer hears of every attempt and the
// helper only of those that led to a message.
struct Observer final : PixAvPrivDenialObserver, PixAvPrivAvatarHelper
{
    void onAvPrivDenialAttempt(int value) override { attempts.push_back(value); }
    void onAvPrivDenied(u64 value) override { denied.push_back(value); }
    std::vector<int> attempts;
    std::vector<u64> denied;
};

TEST(AvPrivAssistant, AtMostOneDenialPerPrivilegeIn8Seconds)
{
    VirtualClock clock(1000.0);
    PoxHashingEnvironment* store = NewHashingEnvironment();
    SetClusterTimeClock(store->environment(), &clock);
    RecordingSender sender;
    Observer observer;
    PoxAvPrivClientAssistant1* a = NewAvPrivClientAssistant1();
    a->setSysMesgSender(&sender);
    a->setEnvironment(store->environment());
    a->setDenialObserver(&observer);
    a->setAvatarHelper(&observer);
    a->setRunMode(RunModeOperating);

    a->avPrivDenied(AvPrivIdCanChat, 0, 7);
    clock.step(5);
    a->avPrivDenied(AvPrivIdCanChat, 0, 8);      // 5 s later: nothing
    // The clock stands at 1005, so 60 s remain, which reads "another minute".
    a->avPrivDenied(AvPrivIdCanMove, 1065, 9);   // another privilege: its own message
    a->avPrivDenied(40, 0, 10);                  // undefined: only the observer hears
    clock.step(3);
    a->avPrivDenied(AvPrivIdCanChat, 0, 11);     // 8 s after the first: sent again
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[0], "0/0/*NO DATA*: A Moderator has restricted your experience. You cannot chat indefinitely.");
    EXPECT_EQ(sender.sent[1],
              "0/0/*NO DATA*: A Moderator has restricted your experience. You cannot move for another minute.");
    EXPECT_EQ(observer.attempts, std::vector<int>(5, 0));
    // 8 fell to the rate limit and 10 to the undefined id.
    EXPECT_EQ(observer.denied, (std::vector<u64>{7, 9, 11}));

    // Re-initialising forgets the denial times and the collaborators but the observer.
    a->setRunMode(RunModeReboot);
    // The helper is deliberately not set again, which is why denied stays at 3 below while the
    // kept observer counts a sixth attempt.
    a->setSysMesgSender(&sender);
    a->setEnvironment(store->environment());
    a->setRunMode(RunModeOperating);
    // No time has passed since the message for 11, so this one gets through only because the
    // denial times were forgotten.
    a->avPrivDenied(AvPrivIdCanChat, 0, 12);
    EXPECT_EQ(sender.sent.size(), 4u);
    EXPECT_EQ(observer.attempts.size(), 6u);
    EXPECT_EQ(observer.denied.size(), 3u);
    a->setRunMode(RunModeFrozen);
    // Deleted before the store, whose environment it still refers to.
    a->deleteMe();
    store->deleteMe();
}

class AvPrivWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&avPriv);
        local.homeHere({42});
    }
    // The wait keeps a pointer to this local outcome after the return, so start it again only
    // through run() or after another setRequester().
    RecordingOutcome run(AvPrivWait& wait)
    {
        RecordingOutcome outcome;
        wait.setRequester(&outcome);
        wait.startRequest();
        // Lets the local services deliver the answer, so the outcome is filled in before it is
        // returned.
        local.settle();
        return outcome;
    }

    LocalServices local;
    FakeAvManService avPriv{u"AvPriv"};
    PoxAvManClientFactory* const factory = local.factory;
};

TEST_F(AvPrivWaitTest, ReadsEightBytesOfPrivilegeBits)
{
    // Bytes 0C 00 00 00 01 00 00 00: privileges 2, 3 and 32.
    avPriv.answer = u"<A><avprivbtst>DAAAAAEAAAA=</avprivbtst></A>";
    AvPrivWait wait(factory, 42);
    RecordingOutcome outcome = run(wait);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_TRUE(wait.bits().has(AvPrivIdCanMove));
    EXPECT_TRUE(wait.bits().has(AvPrivIdCanChat));
    // The first bit of the second word, which shows that both words are filled.
    EXPECT_TRUE(wait.bits().has(32));
    EXPECT_FALSE(wait.bits().has(AvPrivIdModerator));
    ASSERT_EQ(avPriv.calls.size(), 1u);
    EXPECT_EQ(N(avPriv.calls[0].command.c_str()), "getpriv");
    EXPECT_EQ(N(avPriv.calls[0].query.c_str()), "doid=42");
}

TEST_F(AvPrivWaitTest, OtherLengthsAndServiceErrorsFail)
{
    // Too short to hold eight bytes, so the request completes but the wait reports an error of its
    // own.
    avPriv.answer = u"<A><avprivbtst>AQIDBA==</avprivbtst></A>";
    AvPrivWait wait(factory, 42);
    RecordingOutcome outcome = run(wait);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.code, -1);
    EXPECT_EQ(outcome.error, "Could not retreive privileges for doid: 42");

    avPriv.errorText = u"no privileges";
    // Starts the same wait again after a failure. Each run brings a fresh outcome, so errors is 1
    // again, not 2.
    outcome = run(wait);
    EXPECT_EQ(outcome.errors, 1);
    // Only a part is looked for, so the service's text may come wrapped in other words.
    EXPECT_NE(outcome.error.find("no privileges"), std::string::npos);
}

}  // namespace
