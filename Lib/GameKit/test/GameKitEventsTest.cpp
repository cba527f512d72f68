// Zone events: the event and team lookups, the best ten results of an event, and the listing the
// source of truth posts after each match.
#include "GameKit/EmptyGameLogic.h"
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitText.h"
#include "GameKitTestHost.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "RecordingAvatarDirectory.h"
#include "TestLogCapture.h"
#include "Unicode/UniString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The logic is made by a plain function that gets no context, so its answers are collected at file
// level. SetUp empties the list, or answers from an earlier test would be counted.
std::vector<std::vector<u64>> sGroupAnswers;

// Higher scores rank first; texts for the listing.
class ScoringLogic final : public EmptyGameLogic
{
public:
    // Static and without parameters, so that it can be registered as the factory for a game type.
    static PixGameLogicUnit* Make() { return new ScoringLogic; }
    void onEventGroupIds(const GameKitEventAnswer* a) override
    {
        // The ids are copied, so the test does not depend on how long the answer lives. An answer
        // with no groups is kept as an empty list, which differs from not being told at all.
        sGroupAnswers.push_back(std::vector<u64>(a->groupIds, a->groupIds + a->count));
    }
    int compareScores(const GameKitResultRecord* a, const GameKitResultRecord* b) override
    {
        // Positive when a is the better result; the ranking of the best ten rests on this sign.
        return a->highScore - b->highScore;
    }
    StringId formatScore(const GameKitResultRecord* r) override { return SprintfStringId(u"%d pts", r->highScore); }
    StringId detailText(const GameKitResultRecord* r) override { return r->text1; }
    StringId scoreTitle() override { return StringId(u"Score"); }
    StringId detailTitle() override { return StringId(u"Mode"); }
    StringId summaryText() override { return StringId(u"Three rounds"); }
    StringId sportTitle() override { return StringId(u"Points"); }
};

std::u16string Value(const FakeServiceCall& call, const WChar* key)
{
    PoxHttpQuery q;
    q.setQueryString(call.query.c_str());
    const WChar* v = q.value(key);
    return v ? v : u"<none>";
}

GameKitResultRecord Res(u64 doid, s32 score, const WChar* mode = u"rifle", u64 club = 0)
{
    GameKitResultRecord r;
    r.doid = doid;
    r.highScore = score;
    r.text1 = StringId(mode);
    r.clubDoid = club;
    return r;
}

// The kit works with objects the fixture holds, so the member order counts: zone and clock are
// declared before host and are destroyed after it.
class GameKitEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sGroupAnswers.clear();
        // The type has to be registered before the kit's type is set below, since the kit gets its
        // logic through this factory.
        ASSERT_TRUE(RegisterGameLogicFactory(u"gun", &ScoringLogic::Make));
        SetAvManClientFactory(host.env, local.factory);
        SetAvatarDirectory(host.env, &directory);
        local.serve(&events);
        local.serve(&listings);
        local.homeHere({5000, 7001, 7002});
        host.zone = &zone;
        kit = host.makeKit(GameKitSob);
        kit->setRunMode(RunModeOperating);
        kit->setUseGameKit(true);
        kit->setGameKitScript(u"kit.zs");
        kit->setGameKitType(u"gun");
        // The test itself reports the script as loaded, under the same name that was set just
        // before.
        kit->onScriptLoaded(u"kit.zs");
        kit->setKitPosition(Triple(1, 1, 0));
        clock.advance();
        kit->step();
        ASSERT_NE(kit->logic(), nullptr);
        ASSERT_EQ(kit->activityZone(), &zone);
        // The reply reads the two answer texts at the time of the call, so a test can change them
        // between requests. Commands other than getEvents get the teams answer.
        events.reply = [this](const FakeServiceCall& call) {
            return FakeAvManService::Reply{call.command == u"getEvents" ? eventsAnswer : teamsAnswer};
        };
    }
    void TearDown() override
    {
        // The kit is frozen before its type is withdrawn, so the factory is still there while the
        // kit leaves operation. The null factory clears the name for the next SetUp.
        kit->setRunMode(RunModeFrozen);
        RegisterGameLogicFactory(u"gun", nullptr);
    }
    // The event 7001 is in progress.
    void eventRunning(u64 id = 7001)
    {
        eventsAnswer = u"<Answer><event><eventId>" + std::u16string(SprintfStringId(u"%llu", static_cast<unsigned long long>(id)).chars()) +
                       u"</eventId><title>Spring Cup &amp; Co</title><startTime>2026-12-18 10:00:00</startTime>"
                       u"<doorCloseTime>2026-12-18 12:00:00</doorCloseTime><ownerDoid>55</ownerDoid></event>"
                       u"</Answer>";
        // The start of a match sets off the event lookup, and settling brings in the answer.
        // Results reported before the event is known would be dropped.
        kit->reportMatchStarting();
        local.settle();
    }
    std::vector<u64> best() const
    {
        std::vector<u64> out;
        // An unused place in the ten has doid 0 and is left out, so the list can be shorter than
        // ten.
        for (const GameKitResultRecord& r : kit->eventResults().bestTen)
            if (r.doid != 0)
                out.push_back(r.doid);
        return out;
    }

    TestActivityZone zone;  // outlives the kit
    LocalServices local;
    FakeAvManService events{u"TtdEvent"};
    FakeAvManService listings{u"Listings"};
    RecordingAvatarDirectory directory;
    std::u16string eventsAnswer = u"<Answer></Answer>";
    std::u16string teamsAnswer = u"<Answer></Answer>";
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;
};

// The group list has a leading 0, and team n stands at place n + 1: team 0 gives 801 and team 1
// gives 802. Team 2 is left out, and the second entry for team 1, which names no event, does not
// replace 802.
TEST_F(GameKitEvents, TheEventAndItsTeamsAreLookedUpAndTheLogicIsTold)
{
    eventsAnswer = u"<Answer><event><eventId>7001</eventId><title>Cup</title><ownerDoid>55</ownerDoid></event></Answer>";
    teamsAnswer = u"<Answer><team><teamId>0</teamId><eventId>7001</eventId><uniformId>3</uniformId>"
                  u"<teamGroupId>801</teamGroupId></team><team><teamId>1</teamId><eventId>7001</eventId>"
                  u"<uniformId>4</uniformId><teamGroupId>802</teamGroupId></team><team><teamId>2</teamId>"
                  u"<eventId>7001</eventId><uniformId>4</uniformId><teamGroupId>803</teamGroupId></team>"
                  u"<team><teamId>1</teamId><teamGroupId>804</teamGroupId></team></Answer>";
    kit->requestEventGroupIds();
    local.settle();
    // The second call needs the event id from the first one's answer, so their order is fixed.
    ASSERT_EQ(events.calls.size(), 2u);
    EXPECT_EQ(events.calls[0].command, u"getEvents");
    EXPECT_EQ(events.calls[0].authDoid, 1u);
    EXPECT_EQ(Value(events.calls[0], u"zoneDoid"), u"5000");
    // The times depend on when the test runs, so their form is checked and not their value.
    const std::regex when("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(NarrowText(Value(events.calls[0], u"beginTime").c_str()), when));
    EXPECT_TRUE(std::regex_match(NarrowText(Value(events.calls[0], u"endTime").c_str()), when));
    EXPECT_EQ(events.calls[1].command, u"getTeams");
    EXPECT_EQ(Value(events.calls[1], u"eventId"), u"7001");
    EXPECT_EQ(sGroupAnswers, (std::vector<std::vector<u64>>{{0, 801, 802}}));
    u64 id = 0, owner = 0;
    kit->eventIds(&id, &owner);
    EXPECT_EQ(id, 7001u);
    EXPECT_EQ(owner, 55u);
}

// A missing team 0 leaves a 0 in its place, so team 1's group stays at index 2 and does not move
// up. Without an event the logic is still told, with an empty list, and so does not wait for an
// answer.
TEST_F(GameKitEvents, TeamOneAloneAndNoEventAnswerTheLogicToo)
{
    eventsAnswer = u"<Answer><event><eventId>7001</eventId></event></Answer>";
    teamsAnswer = u"<Answer><team><teamId>1</teamId><eventId>7001</eventId><uniformId>4</uniformId>"
                  u"<teamGroupId>802</teamGroupId></team></Answer>";
    kit->requestEventGroupIds();
    local.settle();
    eventsAnswer = u"<Answer></Answer>";
    kit->requestEventGroupIds();
    local.settle();
    EXPECT_EQ(sGroupAnswers, (std::vector<std::vector<u64>>{{0, 0, 802}, {}}));
    // Starts at 1 so that the 0 read afterwards shows it was written. The null second argument
    // leaves out the owner.
    u64 id = 1;
    kit->eventIds(&id, nullptr);
    EXPECT_EQ(id, 0u);
}

// A failed lookup differs from one that finds no event: the logic gets no call, not even an empty
// list.
TEST_F(GameKitEvents, FailedLookupsAreLoggedAndTellNobody)
{
    TestLogCapture log(u"GameKit");
    // The true in the reply marks the call as failed.
    events.reply = [](const FakeServiceCall&) { return FakeAvManService::Reply{u"down", true}; };
    kit->requestEventGroupIds();
    local.settle();
    EXPECT_TRUE(log.has(u"4660 Events lookup failed\n", 3));
    EXPECT_TRUE(sGroupAnswers.empty());
}

TEST_F(GameKitEvents, TheBestTenKeepEachPlayerOnceBestFirst)
{
    eventRunning();
    // The steps build on one another, so a row's list is the outcome of the reports up to it.
    // After the fourth row the ten run from player 2 with 40 down to player 3 with 1; player 11
    // with 0 does not get in, and player 12 with 99 pushes player 3 out.
    struct Step
    {
        std::vector<GameKitResultRecord> report;
        std::vector<u64> best;
    } const steps[] = {
        // The same player twice in one report: the better result stays, once.
        {{Res(1, 10), Res(1, 30), Res(2, 20)}, {1, 2}},
        // An improving player moves up and leaves no hole.
        {{Res(2, 40)}, {2, 1}},
        // A worse result of a kept player is dropped.
        {{Res(1, 5)}, {2, 1}},
        {{Res(3, 1), Res(4, 2), Res(5, 3), Res(6, 4), Res(7, 5), Res(8, 6), Res(9, 7),
          Res(10, 8)},
         {2, 1, 10, 9, 8, 7, 6, 5, 4, 3}},
        // Below all ten: dropped. First: the tenth falls off.
        {{Res(11, 0)}, {2, 1, 10, 9, 8, 7, 6, 5, 4, 3}},
        {{Res(12, 99)}, {12, 2, 1, 10, 9, 8, 7, 6, 5, 4}},
    };
    u32 matches = 0;
    for (const Step& s : steps) {
        kit->eventMatchResults(u"gun", s.report.data(), static_cast<u32>(s.report.size()), 1);
        local.settle();
        EXPECT_EQ(best(), s.best);
        // The count goes up with each report, also when the result is dropped and the list stays
        // the same.
        EXPECT_EQ(kit->eventResults().numMatches, ++matches);
    }
    // Another event between two matches empties the list; the count starts again.
    eventRunning(7002);
    const GameKitResultRecord next = Res(3, 1);
    kit->eventMatchResults(u"gun", &next, 1, 1);
    local.settle();
    // Six reports for the first event and one for the second: a listing is posted even when the
    // ten did not change.
    EXPECT_EQ(listings.calls.size(), 7u);
    // Player 3 had dropped out of the first event's list and now stands alone, so nothing was
    // carried over.
    EXPECT_EQ(best(), (std::vector<u64>{3}));
    EXPECT_EQ(kit->eventResults().numMatches, 1u);
    EXPECT_EQ(kit->eventResults().eventId, 7002u);
}

TEST_F(GameKitEvents, AMatchPostsTheEventsListing)
{
    const GameKitResultRecord none = Res(1, 1);
    kit->eventMatchResults(u"gun", &none, 1, 1);  // no event: dropped
    local.settle();
    EXPECT_TRUE(listings.calls.empty());
    EXPECT_EQ(kit->eventResults().numMatches, 0u);

    eventRunning();
    // Asking for a name comes first and the directory's answer second, so both names are known to
    // the kit when the results arrive.
    kit->avatarName(101);
    directory.answer(u"Ann", 101);
    kit->avatarName(102);
    directory.answer(u"Bob", 102);
    // Reported with the lower score first, so the order of the report is not the ranking. One
    // result has a club and the other has none.
    const GameKitResultRecord results[] = {Res(101, 30, u"pistol", 900), Res(102, 50, u"rifle")};
    kit->eventMatchResults(u"gun", results, 2, 1);
    local.settle();
    ASSERT_EQ(listings.calls.size(), 1u);
    EXPECT_EQ(listings.calls[0].command, u"addListing");
    EXPECT_EQ(listings.calls[0].authDoid, 1u);
    // Read in binary, so line ends are not converted and the posted body is compared byte for byte
    // with the stored one.
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/event_listing.xml", std::ios::binary);
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(listings.calls[0].body, expected.str());
}

// The event's times come from the event service: in the listing they stay one value each.
TEST_F(GameKitEvents, EventTimesCannotAddFieldsToTheListing)
{
    // Reading the answer turns the escaped start time into text with real angle brackets,
    // including a closing V tag. The listing has to escape it again, or the text would end its own
    // field.
    eventsAnswer = u"<Answer><event><eventId>7001</eventId><title>Cup</title>"
                   u"<startTime>10:00&lt;/V&gt;&lt;/EventStartTime&gt;&lt;Forged&gt;</startTime>"
                   u"<doorCloseTime>12:00 &amp; later</doorCloseTime></event></Answer>";
    kit->reportMatchStarting();
    local.settle();
    const GameKitResultRecord r = Res(101, 30);
    kit->eventMatchResults(u"gun", &r, 1, 1);
    local.settle();
    ASSERT_EQ(listings.calls.size(), 1u);
    const std::string& body = listings.calls[0].body;
    EXPECT_EQ(body.find("<Forged>"), std::string::npos);
    // The whole text stands inside one V element, so it was escaped and neither cut short nor left
    // out.
    EXPECT_NE(body.find("    <V>10:00&lt;/V&gt;&lt;/EventStartTime&gt;&lt;Forged&gt;</V>\n"), std::string::npos);
    EXPECT_NE(body.find("    <V>12:00 &amp; later</V>\n"), std::string::npos);
}

TEST(GameKitEventsOnClone, ACloneReportsNothing)
{
    LocalServices local;
    FakeAvManService events{u"TtdEvent"};
    local.serve(&events);
    TestWobClock clock;
    GameKitTestHost host(&clock);
    // The services are in place as for a source of truth, so the empty call list comes from the
    // kit being a clone and not from a missing client.
    SetAvManClientFactory(host.env, local.factory);
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->setRunMode(RunModeOperating);
    kit->reportMatchStarting();
    const GameKitResultRecord r = Res(1, 1);
    kit->eventMatchResults(u"gun", &r, 1, 1);
    local.settle();
    EXPECT_TRUE(events.calls.empty());
    // Frozen while the services and the clock are still in scope.
    kit->setRunMode(RunModeFrozen);
}

}  // namespace
