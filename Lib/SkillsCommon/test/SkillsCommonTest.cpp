// Declared rewards and lookups through a fake "SkillsService".
#include "SkillsCommon/SkillsCommon.h"
#include "SkillsCommon/SkillsManager.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LocalServices.h"
#include "TestLogCapture.h"
#include "ZamtaCore/HashFunctions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The reward table is global to the process, so a question declared here is still declared when
// later tests run. For that reason the tests use question texts of their own.
TEST(SkillRewards, DeclarationsAndTheLibrarysOwnReward)
{
    // The library declares this reward itself during static initialisation, so its id and type are
    // there before a test declares anything.
    EXPECT_EQ(NumActivityFlagsRewardId, 0xC79CCCDDu);
    EXPECT_EQ(GetSkillRewardReturnType(NumActivityFlagsRewardId), SkillRewardReturnTypeInteger);
    TestLogCapture log(u"SkillsCommon");
    const u32 id = DeclareSkillRewardId(u"Test: how many hats?", SkillRewardReturnTypeText);
    EXPECT_EQ(id, StringHashPortable(u"Test: how many hats?", -1));
    // The same question gives the same id, and an id already in the table is refused whatever type
    // comes with it. The refusal returns 0, logs one line and leaves the first declaration alone,
    // so the type read further down is still Text.
    EXPECT_EQ(DeclareSkillRewardId(u"Test: how many hats?", SkillRewardReturnTypeInteger), 0u);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(NarrowText(log.lines[0].message.c_str()), "Duplicate SkillRewardId 'Test: how many hats?' registered\n");
    EXPECT_EQ(GetSkillRewardReturnType(id), SkillRewardReturnTypeText);
    // An id that nobody declared is not an error here; it reads as Unknown.
    EXPECT_EQ(GetSkillRewardReturnType(0x1234), SkillRewardReturnTypeUnknown);

    SkillRewardResult a, b;
    a.rewardId = b.rewardId = 5;
    EXPECT_TRUE(a.keyMatch(b));
    EXPECT_EQ(a.hash(), b.hash());
    // The key is the pair of rewardId and secondKey, so equal reward ids no longer match once the
    // second key differs. The value and the return type play no part in keyMatch.
    b.secondKey = 1;
    EXPECT_FALSE(a.keyMatch(b));
}

// Covers both orders of declaration. The log is captured for the whole test because a second
// declaration of an id writes a line; an empty log therefore shows that the shared lookup found
// the entry and did not declare it again.
TEST(SkillRewards, ASharedQuestionHasItsIdWhoeverDeclaredItFirst)
{
    TestLogCapture log(u"SkillsCommon");
    const u32 expected = StringHashPortable(u"Test: how many coats?", -1);
    // Declared elsewhere first: the same id, no second declaration.
    EXPECT_EQ(DeclareSkillRewardId(u"Test: how many coats?", SkillRewardReturnTypeInteger), expected);
    EXPECT_EQ(SharedSkillRewardId(u"Test: how many coats?", SkillRewardReturnTypeInteger), expected);
    EXPECT_EQ(SharedSkillRewardId(u"Test: how many coats?", SkillRewardReturnTypeInteger), expected);
    EXPECT_TRUE(log.lines.empty());
    // Asked first: declared with its type.
    const u32 scarves = SharedSkillRewardId(u"Test: how many scarves?", SkillRewardReturnTypeText);
    EXPECT_EQ(scarves, StringHashPortable(u"Test: how many scarves?", -1));
    EXPECT_EQ(GetSkillRewardReturnType(scarves), SkillRewardReturnTypeText);
    EXPECT_EQ(SharedSkillRewardId(u"Test: how many scarves?", SkillRewardReturnTypeText), scarves);
    EXPECT_TRUE(log.lines.empty());
}

// Gives each test a fake "SkillsService", avatar 42 homed locally and an environment that holds a
// fresh cache. The service records its calls, and a test chooses the answer through answer,
// errorText, reply or hold before it starts a lookup.
class SkillsCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        local.serve(&skills);
        local.homeHere({42});
        store = NewHashingEnvironment();
        MakeSkillsCache(store->environment(), local.factory);
    }
    void TearDown() override
    {
        // The cache is found through the environment, so it has to be deleted while the
        // environment still exists.
        GetSkillsCache(store->environment())->deleteMe();
        store->deleteMe();
    }
    void lookup(u32 reward, SkillRewardResult* result, PixRequester* requester)
    {
        PixTaskRequest* r = NewSkillRewardRequest(42, reward, result, requester, store->environment());
        ASSERT_NE(r, nullptr);
        r->startRequest();
        // Settling delivers the pending messages, so a caller can check the outcome as soon as
        // this returns. With hold set on the service the lookup is still open at that point.
        local.settle();
    }

    LocalServices local;
    FakeAvManService skills{u"SkillsService"};
    PoxHashingEnvironment* store = nullptr;
};

TEST_F(SkillsCacheTest, LookupsReadTheResultByTheDeclaredType)
{
    skills.answer = u"<A><Result>12</Result></A>";
    SkillRewardResult result;
    RecordingOutcome outcome;
    lookup(NumActivityFlagsRewardId, &result, &outcome);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(result.returnType, SkillRewardReturnTypeInteger);
    EXPECT_EQ(result.numberValue, 12.0);
    EXPECT_EQ(result.rewardId, NumActivityFlagsRewardId);
    ASSERT_EQ(skills.calls.size(), 1u);
    EXPECT_EQ(NarrowText(skills.calls[0].command.c_str()), "lookupSkillReward");
    // The id is sent in decimal: 0xC79CCCDD is 3348942045. The avatar follows as doid.
    EXPECT_EQ(NarrowText(skills.calls[0].query.c_str()), "rewardid=3348942045&doid=42");

    // An undeclared reward completes with nothing read.
    SkillRewardResult other;
    // A value left over from earlier use shows that the lookup clears the record and does not
    // merely leave it untouched.
    other.numberValue = 5;
    RecordingOutcome second;
    lookup(0x1234, &other, &second);
    EXPECT_EQ(second.completes, 1);
    EXPECT_EQ(other.returnType, SkillRewardReturnTypeUnknown);
    EXPECT_EQ(other.numberValue, 0.0);
}

TEST_F(SkillsCacheTest, BadAnswersAndServiceErrorsReachTheRequester)
{
    // The answer is well formed but has no Result element, so this failure comes from reading the
    // answer and not from the service. It is reported with code 0.
    skills.answer = u"<A><Other>1</Other></A>";
    SkillRewardResult result;
    RecordingOutcome outcome;
    lookup(NumActivityFlagsRewardId, &result, &outcome);
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.error, "Fetching reward 0xc79cccdd for doid 42 returned bad data");

    skills.errorText = u"no skills";
    RecordingOutcome failed;
    lookup(NumActivityFlagsRewardId, &result, &failed);
    EXPECT_EQ(failed.errors, 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The service's own text comes somewhere after the prefix and is looked for separately.
    EXPECT_EQ(failed.error.rfind("Fetching reward 0xc79cccdd for doid 42: ", 0), 0u) << failed.error;
    EXPECT_NE(failed.error.find("no skills"), std::string::npos);
}

TEST_F(SkillsCacheTest, DeathOfTheRequestersDomainEndsTheLookupSilently)
{
    skills.hold = true;
    StdFidImpl* m = FidProcessManager();
    unsigned id = 0;
    RecordingOutcome* requester = nullptr;
    {
        // The requester is built in memory of a new domain, so that terminating the domain takes
        // the requester with it. The scope ends before the lookup starts, which leaves the cache
        // and the result in the test's own domain.
        FidSystemScope system;
        id = m->newFid(0x100);
        requester = new (m->allocateIn(id, sizeof(RecordingOutcome))) RecordingOutcome;
    }
    SkillRewardResult result;
    lookup(NumActivityFlagsRewardId, &result, requester);
    ASSERT_EQ(skills.held.size(), 1u);
    m->terminateFid(id);
    local.settle();
    // The requester's memory belonged to the terminated domain, so it is not read again. The
    // cancelled call at the service and the untouched result stand in for it.
    EXPECT_EQ(skills.cancels, 1);
    EXPECT_TRUE(skills.held.empty());
    EXPECT_EQ(result.returnType, SkillRewardReturnTypeUnknown);
}

// A skill set answers from what was looked up when it was loaded.
TEST_F(SkillsCacheTest, ASkillSetHoldsEveryDeclaredReward)
{
    const u32 gloves = SharedSkillRewardId(u"Test: how many pairs of gloves?", SkillRewardReturnTypeInteger);
    const u32 motto = SharedSkillRewardId(u"Test: which motto?", SkillRewardReturnTypeText);
    skills.reply = [&](const FakeServiceCall& call) {
        FakeAvManService::Reply r;
        const std::string q = NarrowText(call.query.c_str());
        // The ampersand is part of the match so that an id cannot match a longer one that starts
        // with the same digits: "rewardid=12&" does not fit "rewardid=123&doid=42".
        if (q.find("rewardid=" + std::to_string(gloves) + "&") == 0) r.text = u"<A><Result>7</Result></A>";
        else if (q.find("rewardid=" + std::to_string(motto) + "&") == 0) r.text = u"<A><Result>onward</Result></A>";
        else r.text = u"<A><Result>3</Result></A>";
        return r;
    };
    PixSkillsManager* manager = GetSkillsManager(store->environment());
    ASSERT_NE(manager, nullptr);
    PixSkillSet* set = nullptr;
    RecordingOutcome outcome;
    PixTaskRequest* load = manager->newLoadSkillSetRequest(42, &set, &outcome, __FILE__, __LINE__);
    load->startRequest();
    local.settle();
    ASSERT_EQ(outcome.completes, 1) << outcome.error;
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->avatar(), 42u);

    // One lookup of each declared reward, for the avatar.
    std::set<std::string> asked;
    for (const FakeServiceCall& call : skills.calls) {
        EXPECT_EQ(NarrowText(call.command.c_str()), "lookupSkillReward");
        asked.insert(NarrowText(call.query.c_str()));
    }
    // The expected number comes from the table because other tests in the process may have
    // declared rewards too. Equal totals, together with one distinct query per declared id, mean
    // that no reward was asked twice.
    EXPECT_EQ(skills.calls.size(), GlobalSkillRewardTable().size());
    for (const auto& [id, reward] : GlobalSkillRewardTable())
        EXPECT_EQ(asked.count("rewardid=" + std::to_string(id) + "&doid=42"), 1u) << id;

    // Read without asking again.
    const size_t calls = skills.calls.size();
    SkillRewardResult r;
    // The record passed in is also the return value, so a call can be used inside an expression.
    EXPECT_EQ(manager->rewardValue(&r, gloves, set), &r);
    EXPECT_EQ(r.returnType, SkillRewardReturnTypeInteger);
    EXPECT_EQ(r.numberValue, 7.0);
    EXPECT_EQ(r.rewardId, gloves);
    manager->rewardValue(&r, NumActivityFlagsRewardId, set);
    EXPECT_EQ(r.numberValue, 3.0);
    manager->rewardValue(&r, motto, set);
    EXPECT_EQ(r.returnType, SkillRewardReturnTypeText);
    EXPECT_EQ(NarrowText(r.textValue.chars()), "onward");
    // The number of calls has not moved since the load, so the three reads above were answered
    // from the set.
    EXPECT_EQ(skills.calls.size(), calls);

    // Not in the set, or no set: the declared type and nothing else.
    r.numberValue = 9;
    // The record still carries 9 and the motto's type, which shows that a miss overwrites both.
    manager->rewardValue(&r, 0x1234, set);
    EXPECT_EQ(r.returnType, SkillRewardReturnTypeUnknown);
    EXPECT_EQ(r.numberValue, 0.0);
    // Without a set the declared type is still known, because it comes from the global table and
    // not from the set.
    manager->rewardValue(&r, gloves, nullptr);
    EXPECT_EQ(r.returnType, SkillRewardReturnTypeInteger);
    EXPECT_EQ(r.numberValue, 0.0);
    manager->releaseSkillSet(set);
}

// One reward is answered with an error and the others succeed, so the load has partial results
// when it fails. The caller still gets one error, no completion and no set.
TEST_F(SkillsCacheTest, OneFailedLookupFailsTheLoad)
{
    skills.reply = [&](const FakeServiceCall& call) {
        FakeAvManService::Reply r;
        const bool flags = NarrowText(call.query.c_str()).find("rewardid=" + std::to_string(NumActivityFlagsRewardId) +
                                                               "&") == 0;
        r.text = flags ? u"no skills here" : u"<A><Result>3</Result></A>";
        r.error = flags;
        return r;
    };
    PixSkillSet* set = nullptr;
    RecordingOutcome outcome;
    GetSkillsManager(store->environment())->newLoadSkillSetRequest(42, &set, &outcome, __FILE__, __LINE__)->startRequest();
    local.settle();
    EXPECT_EQ(outcome.completes, 0);
    ASSERT_EQ(outcome.errors, 1);
    // The load puts its own prefix before the message of the failed lookup, so the text names both
    // the set and the reward.
    EXPECT_EQ(outcome.error.rfind("Loading the skill set of doid 42: Fetching reward 0xc79cccdd for doid 42: ", 0), 0u)
        << outcome.error;
    EXPECT_NE(outcome.error.find("no skills here"), std::string::npos);
    EXPECT_EQ(set, nullptr);
}

// The service holds its answers, so the lookups of the load are open together when the cancel
// arrives. Cancelling is silent: it counts neither as completion nor as error.
TEST_F(SkillsCacheTest, CancellingALoadCancelsItsLookups)
{
    skills.hold = true;
    PixSkillSet* set = nullptr;
    RecordingOutcome outcome;
    PixTaskRequest* load =
        GetSkillsManager(store->environment())->newLoadSkillSetRequest(42, &set, &outcome, __FILE__, __LINE__);
    load->startRequest();
    local.settle();
    // Taken before the cancel, which empties the held list; the number of cancelled calls is
    // compared with it afterwards.
    const size_t held = skills.held.size();
    EXPECT_EQ(held, GlobalSkillRewardTable().size());
    load->cancelRequest();
    local.settle();
    EXPECT_EQ(skills.cancels, static_cast<int>(held));
    EXPECT_TRUE(skills.held.empty());
    EXPECT_EQ(outcome.completes + outcome.errors, 0);
    EXPECT_EQ(set, nullptr);
}

// Only the library's own cache loads skill sets.
TEST(SkillSets, AnEnvironmentWithoutTheCacheHasNoManager)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    // MakeSkillsCache was not called for this environment, so there is nothing for the accessor to
    // find.
    EXPECT_EQ(GetSkillsManager(store->environment()), nullptr);
    store->deleteMe();
}

}  // namespace
