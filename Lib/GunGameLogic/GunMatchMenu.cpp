/*
 * Turns a snapshot of the pilot and the match into menu states and requests. The checks read only
 * the GunMenuState they are given and answer with a verdict and an optional text.
 * GunMenuItemStates uses the verdicts to enable or grey entries and drops the texts, while
 * GunRunChoice shows the texts and sends the request through the kit. The state is passed in
 * afresh on each call, so an answer holds only for the step its snapshot describes.
 */
#include "GunGameLogic/GunMatchMenu.h"

#include "GunGameLogic/GunKitBlocks.h"
#include "GunGameLogic/GunKitPayloads.h"

#include "GameKitApi/PixGameKitFramework.h"

namespace {

// Tests a numeric range, so it depends on the order of the course modes: a mode inserted between
// announced and results would count as during a match.
bool DuringMatch(u32 courseMode)
{
    return courseMode >= GunCourseAnnounced && courseMode <= GunCourseResults;
}

}  // namespace

GunCheck GunCheckStartChoice(const GunMenuState& s)
{
    // The permission test comes first, so a pilot without it gets this text even when no course is
    // set up.
    if (!s.mayManipulate)
        return {false, u"Only the operator can start match."};
    if (!s.courseSetUp || s.courseMode == GunCourseWaiting)
        return {false, nullptr};
    if (DuringMatch(s.courseMode))
        return {false, u"Match in progress, please wait for it to finish."};
    // One participant is enough here; with none the start is refused without a text.
    return {s.inMatchCount > 0, nullptr};
}

GunCheck GunCheckStopChoice(const GunMenuState& s)
{
    if (!s.mayManipulate)
        return {false, u"Only the operator can stop match."};
    return {DuringMatch(s.courseMode), nullptr};
}

GunCheck GunCheckJoinChoice(const GunMenuState& s)
{
    if (!s.courseSetUp)
        return {false, nullptr};
    switch (s.courseMode) {
    case GunCourseLaunched:
        return {false, u"It is too close to the game start time to join the match."};
    case GunCoursePlaying:
    case GunCourseFinished:
    case GunCourseResults:
        return {false, u"The game is already in progress."};
    case GunCourseIdle:
    case GunCourseAnnounced:
        if (s.inMatch)
            return {false, u"You are already in the match."};
        if (s.disqualified)
            return {false, u"The operator has disqualified you from this match."};
        break;
    // Waiting ends up here too and is limited only by the room left, not by inMatch or
    // disqualified.
    default:
        break;
    }
    // With maxPlayers 10, a count of 9 still admits a pilot and 10 does not.
    if (s.inMatchCount < s.maxPlayers)
        return {true, nullptr};
    return {false, u"This match is already full, perhaps you can join the next one."};
}

GunCheck GunCheckLeaveChoice(const GunMenuState& s)
{
    switch (s.courseMode) {
    case GunCourseLaunched:
        return {false, u"Too close to start of game to leave it."};
    case GunCoursePlaying:
    case GunCourseFinished:
        // The text goes with either verdict, so a pilot who may leave is warned and still leaves.
        return {s.inMatch, u"Leaving in mid-game might still affect your ratings."};
    case GunCourseWaiting:
        return {s.known, nullptr};
    default:
        return {s.inMatch, nullptr};
    }
}

GunCheck GunCheckArcadeStartChoice(const GunMenuState& s)
{
    if (!s.courseSetUp || s.courseMode == GunCourseWaiting)
        return {false, nullptr};
    // Starts at playing, not at announced as DuringMatch does, so an announced or launched match
    // does not refuse an arcade start.
    if (s.courseMode >= GunCoursePlaying && s.courseMode <= GunCourseResults)
        return {false, u"Match in progress, please wait for it to finish."};
    return {true, nullptr};
}

GunMenuItems GunMenuItemStates(const GunMenuState& s)
{
    GunMenuItems items;
    items.operatorMenus = s.mayManipulate;
    items.start = GunCheckStartChoice(s).allowed;
    items.stop = GunCheckStopChoice(s).allowed;
    items.ratings = !(s.courseMode >= GunCourseLaunched && s.courseMode <= GunCourseResults);
    items.ratingsChecked = s.leagueReport;
    // Inviting needs either right: a pilot who is already in the match still gets it when he may
    // start.
    const bool joinOrStart = GunCheckJoinChoice(s).allowed || items.start;
    items.inviteAll = joinOrStart;
    items.repeatLastMatch = joinOrStart && s.hasRoster;
    items.arcadeStart = GunCheckArcadeStartChoice(s).allowed;
    items.arcadeStop = s.courseMode == GunCourseWaiting && (s.mayManipulate || s.announcedArcade);
    // Not taken from GunCheckJoinChoice: when an announced match is full the entry stays enabled,
    // and choosing it shows why the join is refused.
    items.join = (s.courseSetUp && s.courseMode == GunCourseWaiting) ||
                 ((s.courseMode == GunCourseIdle || s.courseMode == GunCourseAnnounced) && !s.inMatch);
    items.leave = GunCheckLeaveChoice(s).allowed;
    return items;
}

bool GunRunChoice(PixGameKitFramework* kit, const GunMenuState& s, GunChoice choice, u64 now, u8 team)
{
    // Shows the text whatever the verdict; the caller goes on only when the choice is allowed.
    auto checked = [&](GunCheck c) {
        if (c.message != nullptr)
            kit->showPilotMessage(c.message);
        return c.allowed;
    };
    auto send = [&](u8 type, const std::vector<u8>& bytes) {
        kit->sendLogicDeve(type, static_cast<u32>(bytes.size()), bytes.data());
        return true;
    };
    switch (choice) {
    case GunChoice::Start:
        if (!checked(GunCheckStartChoice(s)))
            return false;
        // Tested after the check, so a refusal there shows its own text first.
        if (s.mode == 2) {
            kit->showPilotMessage(u"Please stop Practice mode first.");
            return false;
        }
        // The start lies 750 past now: chosen at 1000, the request carries 1750.
        return send(GunRequestStart, GunPayloadWriter().u64Of(now + 750).bytes());
    case GunChoice::Stop:
        return send(GunRequestStop, {});
    case GunChoice::Ratings:
        // Sends the opposite of the current setting, which makes the entry a toggle.
        return send(GunRequestLeagueReport, GunPayloadWriter().u32Of(s.leagueReport ? 0 : 1).bytes());
    case GunChoice::InviteAll:
        return send(GunRequestInvite, GunPayloadWriter().u32Of(1).bytes());
    case GunChoice::RepeatLastMatch:
        return send(GunRequestInvite, GunPayloadWriter().u32Of(0).bytes());
    case GunChoice::ArcadeStart:
        return send(GunRequestArcadeStart, {});
    case GunChoice::ArcadeStop:
        return send(GunRequestArcadeStop, {});
    case GunChoice::Join:
        if (!checked(GunCheckJoinChoice(s)))
            return false;
        // Without teams the chosen team is dropped: 255 goes out as 0.
        return send(GunRequestJoin, GunEncodeJoin({now, s.numTeams == 0 ? u8{0} : team}));
    case GunChoice::Leave:
        if (!checked(GunCheckLeaveChoice(s)))
            return false;
        return send(GunRequestLeave, {});
    }
    return false;
}
