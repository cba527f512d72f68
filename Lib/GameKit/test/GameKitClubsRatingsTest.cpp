// Names, ratings and clubs of avatars: what the kit asks the "Ratings" and "Club" services (fakes
// on the local service host, reached through the real request client) and what it keeps.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitText.h"
#include "GameKitTestHost.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "RecordingAvatarDirectory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

constexpr u64 kAnn = 101;
constexpr u64 kBob = 102;

std::u16string Value(const FakeServiceCall& call, const WChar* key)
{
    PoxHttpQuery q;
    q.setQueryString(call.query.c_str());
    const WChar* v = q.value(key);
    // The marker tells a key that is absent from one that is present with an empty value.
    return v ? v : u"<none>";
}

// Both services hold their replies until a test releases them, so a test can look at the kit
// between a request and its answer. The usual order is a fetch, settle() to let the request reach
// the fake service, a check of the recorded call, and then answerRatings or answerClubs.
class GameKitClubsRatings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAvManClientFactory(host.env, local.factory);
        SetAvatarDirectory(host.env, &directory);
        local.serve(&ratings);
        local.serve(&club);
        // The avatars and the club ids that the tests ask about are homed on the local host; a
        // test that uses further ids has to home them itself.
        local.homeHere({kAnn, kBob, 900, 901, 902});
        ratings.hold = true;
        club.hold = true;
        // The client factory and the directory are put in the environment before the kit is made
        // and run, so its first request already goes to the fakes.
        kit = host.makeKit(GameKitSob);
        kit->setRunMode(RunModeOperating);
    }
    // Freezing the kit ends its outstanding requests while the services and the directory are
    // still there to be told.
    void TearDown() override { kit->setRunMode(RunModeFrozen); }
    void answerRatings(const std::u16string& answer)
    {
        // The text must be set before the held calls are released, since it becomes their reply;
        // settle() then carries that reply to the kit.
        ratings.answer = answer;
        ratings.answerHeld();
        local.settle();
    }
    void answerClubs(std::function<FakeAvManService::Reply(const FakeServiceCall&)> reply)
    {
        // The function is run with the held call, so one release can answer a club list and a club
        // lookup differently. Requests that the kit sends in response are held again and need
        // another answerClubs.
        club.reply = std::move(reply);
        club.answerHeld();
        local.settle();
    }

    // Members are destroyed in reverse order, so the services, directory and clock declared ahead
    // of host outlive it.
    LocalServices local;
    FakeAvManService ratings{u"Ratings"};
    FakeAvManService club{u"Club"};
    RecordingAvatarDirectory directory;
    TestWobClock clock;
    GameKitTestHost host{&clock};
    GameKitFramework1* kit = nullptr;
};

TEST_F(GameKitClubsRatings, ARatingIsAskedOnceAndKeptOnceAnswered)
{
    // Zero means not known yet. The second fetch finds the request already under way and must not
    // send another, as the single recorded call shows.
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", false), 0);
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", false), 0);
    local.settle();
    ASSERT_EQ(ratings.calls.size(), 1u);
    EXPECT_EQ(ratings.calls[0].command, u"FetchRating");
    EXPECT_EQ(ratings.calls[0].authDoid, 1u);
    EXPECT_EQ(Value(ratings.calls[0], u"SportId"), u"Race");
    EXPECT_EQ(Value(ratings.calls[0], u"Avoid"), u"101");
    EXPECT_EQ(Value(ratings.calls[0], u"AgingFlag"), u"<none>");
    answerRatings(u"<Answer><SportId>Race</SportId><Rating>1234.9</Rating></Answer>");
    // Served from what the kit kept: 1234.9 has become 1234, and the number of calls stays at one.
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", false), 1234);
    EXPECT_EQ(ratings.calls.size(), 1u);
    // The name was asked for on the way.
    ASSERT_EQ(directory.lookups.size(), 1u);
    directory.answer(u"Ann", kAnn);
    EXPECT_EQ(GameKitText(kit->avatarName(kAnn)), u"Ann");
}

TEST_F(GameKitClubsRatings, RatingAnswersAreTruncatedTowardZero)
{
    // -7.5 gives -7, where rounding down would give -8. 1e300 does not fit an s32 and is treated
    // like an absent rating: the result is 0 and the missing rating is logged.
    struct Case
    {
        const WChar* answer;
        s32 rating;
    } const cases[] = {
        {u"<Answer><SportId>Race</SportId><Rating>1234.9</Rating></Answer>", 1234},
        {u"<Answer><SportId>Race</SportId><Rating>-7.5</Rating></Answer>", -7},
        {u"<Answer><SportId>Race</SportId><Rating>1e300</Rating></Answer>", 0},
        {u"<Answer><SportId>Race</SportId></Answer>", 0},
    };
    u64 doid = 500;
    for (const Case& c : cases) {
        // A new avatar for each case, 501 to 504, because a rating kept from an earlier case would
        // be returned without a request.
        local.homeHere({++doid});
        TestLogCapture log(u"GameKit");
        kit->fetchRating(doid, u"Race", false);
        local.settle();
        answerRatings(c.answer);
        EXPECT_EQ(kit->fetchRating(doid, u"Race", false), c.rating) << NarrowText(c.answer);
        EXPECT_EQ(log.has(u"4660, fetchRatingsResult missing rating\n", 3), c.rating == 0) << NarrowText(c.answer);
    }
}

TEST_F(GameKitClubsRatings, OnlyBugRaceAsksForAgeing)
{
    kit->fetchRating(kAnn, u"BugRace", false);
    // The sport name is compared with its case: "bugrace" is an ordinary sport and gets the plain
    // command without the flag.
    kit->fetchRating(kBob, u"bugrace", false);
    local.settle();
    ASSERT_EQ(ratings.calls.size(), 2u);
    EXPECT_EQ(ratings.calls[0].command, u"FetchRatingWithAging");
    EXPECT_EQ(Value(ratings.calls[0], u"AgingFlag"), u"true");
    EXPECT_EQ(ratings.calls[1].command, u"FetchRating");
    EXPECT_EQ(Value(ratings.calls[1], u"AgingFlag"), u"<none>");
}

TEST_F(GameKitClubsRatings, ARefreshCancelsTheStaleRequest)
{
    TestLogCapture log(u"GameKit");
    kit->fetchRating(kAnn, u"Race", false);
    local.settle();
    // The first request is still held, so asking for a refresh has something to cancel. A new
    // request replaces it, which makes two calls and one cancel.
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", true), 0);
    local.settle();
    EXPECT_TRUE(log.has(u"4660 canceling stale fetchRatingsRequest\n", 4));
    EXPECT_EQ(ratings.cancels, 1);
    EXPECT_EQ(ratings.calls.size(), 2u);
    answerRatings(u"<Answer><SportId>Race</SportId><Rating>88</Rating></Answer>");
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", false), 88);
    // A stored rating counts as known: the following fetch returns 1500 and sends nothing, so the
    // calls stay at two.
    kit->storeRating(kAnn, u"Soccer", 1500);
    EXPECT_EQ(kit->fetchRating(kAnn, u"Soccer", false), 1500);
    EXPECT_EQ(ratings.calls.size(), 2u);
}

TEST_F(GameKitClubsRatings, AClubIdComesOnceTheAvatarsClubsHaveAnswered)
{
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 0u);
    local.settle();
    ASSERT_EQ(club.calls.size(), 1u);
    EXPECT_EQ(club.calls[0].command, u"getAvatarsClubs");
    EXPECT_EQ(Value(club.calls[0], u"doid"), u"101");
    answerClubs([](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><Membership><ClubId>900</ClubId><ClubId>901</ClubId></Membership>"
                                       u"</Answer>"};
    });
    // One call for the avatar's list and one getClub for each of the two ids in it.
    ASSERT_EQ(club.calls.size(), 3u);
    EXPECT_EQ(club.calls[1].command, u"getClub");
    EXPECT_EQ(Value(club.calls[1], u"ClubId"), u"900");
    EXPECT_EQ(Value(club.calls[1], u"GetClubHierarchyToo"), u"1");
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 0u) << "the clubs have not answered";
    // The clubs are told apart by the id in the query: 901 is the Race club, and 900 the Soccer
    // one.
    answerClubs([](const FakeServiceCall& call) {
        const bool race = call.query.find(u"901") != std::u16string::npos;
        return FakeAvManService::Reply{std::u16string(u"<Answer><Name>") + (race ? u"Racers" : u"Kickers") +
                                       u"</Name><HierarchyId>7</HierarchyId><AvSportId>" +
                                       (race ? u"Race" : u"Soccer") + u"</AvSportId></Answer>"};
    });
    // The list gave ids without sports, so the kit can choose 901 just now that the clubs have
    // told theirs.
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 901u);
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Soccer", false), 0u) << "the list was asked for Race";
    const GameKitClubInfo* racers = kit->requestClubInfo(901);
    ASSERT_NE(racers, nullptr);
    EXPECT_EQ(GameKitText(racers->name), u"Racers");
    EXPECT_EQ(racers->hierarchyId, 7u);
    // Id 0 means no club: it gives null and sends no request, so the count below is still three.
    EXPECT_EQ(kit->requestClubInfo(0), nullptr);
    EXPECT_EQ(club.calls.size(), 3u);
}

TEST_F(GameKitClubsRatings, AnEmptyMembershipAnswersZeroWithoutAskingAgain)
{
    kit->fetchClubId(kAnn, u"Race", false);
    local.settle();
    answerClubs([](const FakeServiceCall&) { return FakeAvManService::Reply{u"<Answer><Membership></Membership></Answer>"}; });
    // An empty list and an unanswered one both make fetchClubId return 0; clubsDone is what
    // separates them and stops a second request.
    EXPECT_TRUE(kit->avatarInfo(kAnn)->clubsDone);
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 0u);
    local.settle();
    EXPECT_EQ(club.calls.size(), 1u);
}

TEST_F(GameKitClubsRatings, AFailedClubListKeepsOtherAvatarsLists)
{
    kit->fetchClubId(kAnn, u"Race", false);
    local.settle();
    answerClubs([](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><Membership><ClubId>900</ClubId></Membership></Answer>"};
    });
    kit->fetchClubId(kBob, u"Race", false);
    local.settle();
    // Two calls are held by now: Bob's list, and the lookup of club 900 that Ann's list set off.
    // The command tells them apart, and the true in the reply marks Bob's as failed.
    answerClubs([](const FakeServiceCall& call) {
        if (call.command == u"getAvatarsClubs")
            return FakeAvManService::Reply{u"no such avatar", true};
        return FakeAvManService::Reply{u"<Answer><Name>Kickers</Name><AvSportId>Race</AvSportId></Answer>"};
    });
    EXPECT_EQ(kit->avatarInfo(kAnn)->clubIds, (std::vector<u64>{900}));
    // A failure also ends the asking: Bob counts as done with no clubs, while Ann's list keeps
    // 900.
    EXPECT_TRUE(kit->avatarInfo(kBob)->clubsDone);
    EXPECT_TRUE(kit->avatarInfo(kBob)->clubIds.empty());
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 900u);
}

// Stopping ends every name, rating and club request and forgets the avatars and clubs; answers that
// come later reach nothing.
TEST_F(GameKitClubsRatings, StoppingCancelsTheRequestsAndForgetsAvatarsAndClubs)
{
    kit->fetchClubId(kAnn, u"Race", false);
    local.settle();
    answerClubs([](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><Membership><ClubId>900</ClubId></Membership></Answer>"};
    });
    kit->fetchRating(kBob, u"Race", false);
    kit->avatarName(kBob);
    local.settle();
    // This leaves one request of each kind open at the stop: the lookup of club 900, Bob's rating
    // and a name.
    ASSERT_EQ(club.calls.size(), 2u) << "the club's own lookup is under way";
    ASSERT_EQ(ratings.calls.size(), 1u);
    ASSERT_FALSE(directory.lookups.empty());
    EXPECT_EQ(kit->avatarInfoCount(), 2u);
    // The club has its entry as soon as it is asked for, before its answer arrives.
    EXPECT_EQ(kit->clubInfoCount(), 1u);

    kit->setRunMode(RunModeFrozen);
    EXPECT_EQ(kit->avatarInfoCount(), 0u);
    EXPECT_EQ(kit->clubInfoCount(), 0u);
    for (const auto& lookup : directory.lookups)
        EXPECT_TRUE(lookup->cancelled) << lookup->doid;
    // The replies held since before the stop are released now; they must not bring back an entry
    // for Bob or for the club.
    answerRatings(u"<Answer><Rating>1500</Rating></Answer>");
    answerClubs([](const FakeServiceCall&) {
        return FakeAvManService::Reply{u"<Answer><Name>Racers</Name><AvSportId>Race</AvSportId></Answer>"};
    });
    EXPECT_EQ(kit->avatarInfoCount(), 0u);
    EXPECT_EQ(kit->clubInfoCount(), 0u);
    kit->setRunMode(RunModeOperating);
    // Running again starts empty: avatarInfo gives null until the avatar is asked about anew.
    EXPECT_EQ(kit->avatarInfo(kAnn), nullptr);
}

TEST(GameKitClubsRatingsOnClone, ACloneAsksOnlyForNames)
{
    LocalServices local;
    FakeAvManService ratings{u"Ratings"};
    local.serve(&ratings);
    RecordingAvatarDirectory directory;
    TestWobClock clock;
    GameKitTestHost host(&clock);
    SetAvManClientFactory(host.env, local.factory);
    SetAvatarDirectory(host.env, &directory);
    GameKitFramework1* kit = host.makeKit(GameKitClob);
    kit->setRunMode(RunModeOperating);
    // On a GameKitClob kit the rating and club fetches answer 0 and send nothing to the services,
    // yet the name is still looked up, once for the three calls about this avatar.
    EXPECT_EQ(kit->fetchRating(kAnn, u"Race", false), 0);
    EXPECT_EQ(kit->fetchClubId(kAnn, u"Race", false), 0u);
    EXPECT_EQ(kit->avatarName(kAnn), StringIdNull);
    local.settle();
    EXPECT_TRUE(ratings.calls.empty());
    ASSERT_EQ(directory.lookups.size(), 1u);
    EXPECT_EQ(directory.lookups[0]->doid, kAnn);
    // There is no fixture here to stop the kit, so it is frozen by hand while the directory and
    // services still exist.
    kit->setRunMode(RunModeFrozen);
}

}  // namespace
