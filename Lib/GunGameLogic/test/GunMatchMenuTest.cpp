// The match choices: checks with their messages, item states, and the requests choices send.
#include "GunGameLogic/GunKitBlocks.h"
#include "GunGameLogic/GunKitPayloads.h"
#include "GunGameLogic/GunMatchMenu.h"

#include "RecordingGameKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A null message means that the check has nothing to say. Turning it into a visible word lets it
// be compared and printed, and avoids building a string from a null pointer.
std::u16string Text(const char16_t* s)
{
    return s ? s : u"<none>";
}

// The common starting point is a course that is set up and a known participant; each test changes
// just the fields its case depends on.
GunMenuState Base()
{
    GunMenuState s;
    s.courseSetUp = true;
    s.known = true;
    return s;
}

TEST(GunMenuChecks, StartStopAndArcade)
{
    // Each row gives the pilot's rights, the course mode and the number of joined players, then
    // the expected answers. An operator with nobody in the match is refused without a message. One
    // joined player is enough for the menu, although the source of truth goes on to ask for more.
    const struct
    {
        bool operatorPilot;
        u32 courseMode;
        u32 inMatch;
        bool start;
        const char16_t* startMessage;
        bool stop;
        bool arcade;
    } cases[] = {
        {false, 0, 2, false, u"Only the operator can start match.", false, true},
        {true, 0, 0, false, nullptr, false, true},
        {true, 0, 1, true, nullptr, false, true},
        {true, 1, 1, false, nullptr, false, false},
        {true, 2, 1, false, u"Match in progress, please wait for it to finish.", true, true},
        {true, 4, 2, false, u"Match in progress, please wait for it to finish.", true, false},
        {true, 6, 2, false, u"Match in progress, please wait for it to finish.", true, false},
    };
    for (const auto& c : cases) {
        GunMenuState s = Base();
        s.mayManipulate = c.operatorPilot;
        s.courseMode = c.courseMode;
        s.inMatchCount = c.inMatch;
        const GunCheck start = GunCheckStartChoice(s);
        EXPECT_EQ(start.allowed, c.start) << c.courseMode;
        EXPECT_EQ(Text(start.message), Text(c.startMessage)) << c.courseMode;
        EXPECT_EQ(GunCheckStopChoice(s).allowed, c.stop) << c.courseMode;
        EXPECT_EQ(GunCheckArcadeStartChoice(s).allowed, c.arcade) << c.courseMode;
    }
    GunMenuState s = Base();
    EXPECT_EQ(Text(GunCheckStopChoice(s).message), u"Only the operator can stop match.");
    // An unfinished course blocks both kinds of start, even for an operator with three players in
    // the match.
    s.courseSetUp = false;
    s.mayManipulate = true;
    s.inMatchCount = 3;
    EXPECT_FALSE(GunCheckStartChoice(s).allowed);
    EXPECT_FALSE(GunCheckArcadeStartChoice(s).allowed);
}

TEST(GunMenuChecks, JoinAndLeave)
{
    // A message doesn't imply a refusal: in course mode 4 a player may leave and is still warned
    // about ratings. In mode 3, just before the start, both joining and leaving are refused. A
    // match counts as full at ten players.
    const struct
    {
        u32 courseMode;
        bool inMatch, disqualified;
        u32 count;
        bool join;
        const char16_t* joinMessage;
        bool leave;
        const char16_t* leaveMessage;
    } cases[] = {
        {0, false, false, 3, true, nullptr, false, nullptr},
        {0, true, false, 3, false, u"You are already in the match.", true, nullptr},
        {2, false, true, 3, false, u"The operator has disqualified you from this match.", false, nullptr},
        {2, false, false, 10, false, u"This match is already full, perhaps you can join the next one.", false, nullptr},
        {1, false, false, 0, true, nullptr, true, nullptr},
        {3, true, false, 2, false, u"It is too close to the game start time to join the match.", false,
         u"Too close to start of game to leave it."},
        {4, true, false, 2, false, u"The game is already in progress.", true,
         u"Leaving in mid-game might still affect your ratings."},
        {5, false, false, 2, false, u"The game is already in progress.", false,
         u"Leaving in mid-game might still affect your ratings."},
        {6, true, false, 2, false, u"The game is already in progress.", true, nullptr},
    };
    for (const auto& c : cases) {
        GunMenuState s = Base();
        s.courseMode = c.courseMode;
        s.inMatch = c.inMatch;
        s.disqualified = c.disqualified;
        s.inMatchCount = c.count;
        // Both checks read the same state, so each row shows how joining and leaving differ at one
        // moment, such as mode 6, where only leaving is possible.
        const GunCheck join = GunCheckJoinChoice(s), leave = GunCheckLeaveChoice(s);
        EXPECT_EQ(join.allowed, c.join) << c.courseMode;
        EXPECT_EQ(Text(join.message), Text(c.joinMessage)) << c.courseMode;
        EXPECT_EQ(leave.allowed, c.leave) << c.courseMode;
        EXPECT_EQ(Text(leave.message), Text(c.leaveMessage)) << c.courseMode;
    }
}

TEST(GunMenuItems, OperatorMenusRatingsAndRepeat)
{
    GunMenuState s = Base();
    // Without operator rights the operator menus are hidden, but joining and setup stay available.
    GunMenuItems items = GunMenuItemStates(s);
    EXPECT_FALSE(items.operatorMenus);
    EXPECT_TRUE(items.join);
    EXPECT_TRUE(items.setup);
    s.mayManipulate = true;
    items = GunMenuItemStates(s);
    EXPECT_TRUE(items.operatorMenus);
    EXPECT_TRUE(items.ratings);
    EXPECT_TRUE(items.ratingsChecked);
    EXPECT_TRUE(items.inviteAll);
    EXPECT_FALSE(items.repeatLastMatch);  // no match launched yet
    s.hasRoster = true;
    EXPECT_TRUE(GunMenuItemStates(s).repeatLastMatch);
    s.courseMode = GunCoursePlaying;
    // The tick follows the reporting setting, while the item itself is disabled because a match is
    // being played.
    s.leagueReport = false;
    items = GunMenuItemStates(s);
    EXPECT_FALSE(items.ratings);
    EXPECT_FALSE(items.ratingsChecked);
    EXPECT_FALSE(items.join);
    s.courseMode = GunCourseWaiting;
    s.mayManipulate = false;
    EXPECT_FALSE(GunMenuItemStates(s).arcadeStop);
    // While the course waits, a pilot who is not the operator may stop arcade mode only after
    // having announced the match.
    s.announcedArcade = true;
    EXPECT_TRUE(GunMenuItemStates(s).arcadeStop);
}

TEST(GunMenuChoices, RequestsSentAndRefusals)
{
    RecordingGameKit kit(30100064, 2, 5002);
    GunMenuState s = Base();
    s.mayManipulate = true;
    s.inMatchCount = 2;
    s.mode = 2;
    // In mode 2 the start is refused even though the pilot is the operator and two players have
    // joined. The pilot sees a message and no request goes out.
    EXPECT_FALSE(GunRunChoice(&kit, s, GunChoice::Start, 100));
    EXPECT_TRUE(kit.deves.empty());
    EXPECT_EQ(kit.pilotMessages, std::vector<std::u16string>{u"Please stop Practice mode first."});
    s.mode = 1;
    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::Start, 100));
    ASSERT_EQ(kit.deves.size(), 1u);
    EXPECT_EQ(kit.deves[0].type, GunRequestStart);
    // The start is asked for 750 steps ahead, 25 seconds at 1800 steps a minute, so a choice made
    // at step 100 sends 850.
    EXPECT_EQ(kit.deves[0].bytes, GunPayloadWriter().u64Of(850).bytes());

    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::Ratings, 100));
    // The choice is a toggle: reporting is on in the starting state, so the request carries 0 to
    // turn it off.
    EXPECT_EQ(kit.deves.back().bytes, GunPayloadWriter().u32Of(0).bytes());
    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::RepeatLastMatch, 100));
    EXPECT_EQ(kit.deves.back().type, GunRequestInvite);
    EXPECT_EQ(kit.deves.back().bytes, GunPayloadWriter().u32Of(0).bytes());

    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::Join, 120, 2));
    EXPECT_EQ(kit.deves.back().bytes, GunEncodeJoin({120, 0}));  // no teams: team 0
    s.numTeams = 2;
    // With two teams the chosen value is sent as it is, 254 included; it is left to the source of
    // truth to settle the team.
    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::Join, 121, 254));
    EXPECT_EQ(kit.deves.back().bytes, GunEncodeJoin({121, 254}));

    s.courseMode = GunCoursePlaying;
    s.inMatch = true;
    // The count is taken before the refused join, to show that a refusal sends nothing.
    const size_t sent = kit.deves.size();
    EXPECT_FALSE(GunRunChoice(&kit, s, GunChoice::Join, 130, 1));
    EXPECT_EQ(kit.deves.size(), sent);
    // Leaving during play is allowed with a warning, so this one choice both sends its request and
    // shows the message.
    EXPECT_TRUE(GunRunChoice(&kit, s, GunChoice::Leave, 131));
    EXPECT_EQ(kit.deves.back().type, GunRequestLeave);
    EXPECT_EQ(kit.pilotMessages.back(), u"Leaving in mid-game might still affect your ratings.");
}

}  // namespace
