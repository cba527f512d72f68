/*
 * Models a race course as a chain of nextGate links in the piece table, running from the start to
 * the finish or back round to the start. Recording and applying a gate list write the links,
 * erasing clears them, and validation walks them to measure the course and raise flags.
 * RaceRolesOf finds the start and finish those walks depend on. Ids are range-checked before they
 * index the table, and walks are bounded because links may form a loop that misses the start. The
 * last two functions answer what is permitted in a given race state.
 */
#include "RaceGameLogic/RaceCourse.h"

#include <algorithm>
#include <bitset>
#include <cstdio>

const WChar* const RaceStartName = u"raceStart";
const WChar* const RaceGateName = u"raceGate";
const WChar* const RaceFinishName = u"raceFinish";
const WChar* const RaceLeaderBoardName = u"leaderBoard";
const char* const RacePickUpInRaceMessage =
    "You are not allowed to pick up pieces of the course in the middle of a race.";

namespace {

constexpr size_t MaxGatesText = 800;

// Keeps the first two ids and drops later ones; a second is enough to report a duplicate.
void Note(u8 id, u8* first, u8* second)
{
    if (*first == RaceKitNone)
        *first = id;
    else if (*second == RaceKitNone)
        *second = id;
}

bool Carries(const RaceRoledPiece& piece, const WChar* name)
{
    return std::find(piece.names.begin(), piece.names.end(), std::u16string(name)) != piece.names.end();
}

}  // namespace

RaceCourseRoles RaceRolesOf(const std::vector<RaceRoledPiece>& pieces)
{
    RaceCourseRoles roles;
    roles.slotsUsed = static_cast<u32>(pieces.size());
    // The tests are independent, so one piece may fill several roles, even start and finish at
    // once.
    for (const RaceRoledPiece& piece : pieces) {
        if (Carries(piece, RaceStartName))
            Note(piece.id, &roles.start, &roles.secondStart);
        if (Carries(piece, RaceFinishName))
            Note(piece.id, &roles.finish, &roles.secondFinish);
        if (Carries(piece, RaceLeaderBoardName))
            Note(piece.id, &roles.leaderBoard, &roles.secondLeaderBoard);
        if (Carries(piece, RaceGateName))
            roles.raceGate = true;
    }
    return roles;
}

// Rounds to nearest: 12.4 gives 12 and 12.5 gives 13.
u32 RaceCourseCheck::roundedLength() const
{
    return static_cast<u32>(length + 0.5);
}

// Besides returning flags and length, this writes segment and remaining into the table. Extra
// starts or finishes are flagged, but the walk still uses the first of each.
RaceCourseCheck RaceValidateCourse(const RaceCourseRoles& roles, RacePieceTable* pieces)
{
    RaceCourseCheck check;
    check.start = roles.start;
    check.finish = roles.finish;
    check.leaderBoard = roles.leaderBoard;
    if (roles.slotsUsed == 0)
        check.flags |= RaceCourseNoPieces;
    if (roles.start == RaceKitNone)
        check.flags |= RaceCourseNoStart;
    else if (roles.secondStart != RaceKitNone)
        check.flags |= RaceCourseSeveralStarts;
    // A missing finish raises no flag, since a course may close at its start instead.
    if (roles.finish != RaceKitNone && roles.secondFinish != RaceKitNone)
        check.flags |= RaceCourseSeveralFinishes;
    if (roles.secondLeaderBoard != RaceKitNone)
        check.flags |= RaceCourseSeveralLeaderBoards;
    if (!roles.raceGate)
        check.flags |= RaceCourseNoRaceGate;

    const u8 start = roles.start;
    if (!RacePieceIdInRange(start) || RacePiece(*pieces, start).nextGate == RaceKitNone) {
        check.flags |= RaceCourseNotRecorded;
    } else if (RacePiece(*pieces, start).nextGate == start) {
        check.flags |= RaceCourseNotRecorded;
    } else {
        std::bitset<RaceKitSlots> visited;
        u32 counted = 0;
        u8 current = start;
        while (current != roles.finish) {
            RaceGatePiece& here = RacePiece(*pieces, current);
            const u8 next = here.nextGate;
            // The start gate coming round again closes the loop; any other gate met twice breaks it.
            if (!RacePieceIdInRange(next) || !here.hasPosition || !RacePiece(*pieces, next).hasPosition ||
                (next != start && visited[next - RaceKitFirstPiece])) {
                check.flags |= RaceCourseBroken;
                // A zero length also skips the pass below, so no remaining distances are written
                // for a broken course.
                check.length = 0;
                break;
            }
            visited[current - RaceKitFirstPiece] = true;
            here.segment = Triple::distance(here.position, RacePiece(*pieces, next).position);
            check.length += here.segment;
            ++counted;
            current = next;
            if (next == start)
                break;
        }
        // Reached with nothing counted when start and finish are the same piece, or when the very
        // first link is broken; the latter carries both flags.
        if (counted == 0)
            check.flags |= RaceCourseNotRecorded;
    }

    // A positive length means the walk succeeded, so start is in range. For legs S-A 100, A-B 50
    // and B-S 30, the total is 180: A gets 80, B gets 30, and S is set to 0 at the end.
    if (check.length > 0) {
        double remaining = check.length;
        u8 current = start;
        bool finishReached = false;
        for (u32 guard = 0; guard < RaceKitSlots; ++guard) {
            if (current == roles.finish) {
                finishReached = true;
                break;
            }
            RaceGatePiece& here = RacePiece(*pieces, current);
            here.remaining = remaining;
            remaining -= here.segment;
            current = here.nextGate;
            if (current == start || !RacePieceIdInRange(current))
                break;
        }
        if (finishReached)
            RacePiece(*pieces, roles.finish).remaining = 0;
        RacePiece(*pieces, start).remaining = 0;
    }
    // Valid never appears together with another flag, which lets the command checks test for
    // equality.
    if (check.flags == 0)
        check.flags = RaceCourseValid;
    return check;
}

bool RaceGateOnCourse(const RacePieceTable& pieces, u8 start, u8 finish, u8 gate)
{
    if (!RacePieceIdInRange(start) || !RacePieceIdInRange(gate))
        return false;
    if (gate == start)
        return true;
    u8 current = RacePiece(pieces, start).nextGate;
    for (u32 guard = 0; guard < RaceKitSlots && RacePieceIdInRange(current) && current != start; ++guard) {
        if (current == gate)
            return true;
        // Tested after the match, so the finish itself counts as on the course but nothing linked
        // behind it does.
        if (current == finish)
            break;
        current = RacePiece(pieces, current).nextGate;
    }
    return false;
}

// Called for each gate passed, with *lastGate carrying the progress between calls. Passing S, A
// and finish F gives StartRecorded, then S->A with Appended, then A->F and F->S with Completed.
RaceRecordStep RaceRecordPassage(RacePieceTable* pieces, u8 start, u8 finish, u32* lastGate, u8 gate)
{
    RaceRecordStep step;
    if (!RacePieceIdInRange(gate))
        return step;
    // The link goes on the previous gate, so a gate's own nextGate is set only by the following
    // passage, or at once for the finish.
    auto append = [&] {
        if (RacePieceIdInRange(*lastGate)) {
            RacePiece(*pieces, static_cast<u8>(*lastGate)).nextGate = gate;
            step.linkedPiece = static_cast<u8>(*lastGate);
        }
        *lastGate = gate;
    };
    if (*lastGate == RaceKitNone) {
        // Any other gate leaves table and *lastGate untouched, so recording can still begin at the
        // start.
        if (gate != start)
            return step;
        append();
        step.outcome = RaceRecordOutcome::StartRecorded;
        return step;
    }
    // The start is exempt from the on-course test because returning to it closes the loop. Passing
    // it twice running is still caught by the comparison with *lastGate.
    if (gate == *lastGate || (gate != start && RaceGateOnCourse(*pieces, start, finish, gate))) {
        step.outcome = RaceRecordOutcome::AlreadyRecorded;
        return step;
    }
    append();
    step.outcome = RaceRecordOutcome::Appended;
    if (gate == finish) {
        RacePiece(*pieces, finish).nextGate = start;
        step.finishLinked = true;
        step.outcome = RaceRecordOutcome::Completed;
    } else if (gate == start) {
        step.outcome = RaceRecordOutcome::Completed;
    }
    return step;
}

const char* RaceRecordMessage(RaceRecordOutcome outcome)
{
    switch (outcome) {
    case RaceRecordOutcome::StartRecorded: return "Proceed to the next gate to continue recording.";
    case RaceRecordOutcome::WrongFirstGate: return "You must begin by going through the green Start gate.";
    case RaceRecordOutcome::AlreadyRecorded: return "This gate is already part of the course recording.";
    default: return "";
    }
}

// Gives text such as "1,2,3," with the start first. The walk stops before writing the finish or
// the start again, and the size limit ends a loop that meets neither.
std::string RaceCourseGatesText(const RacePieceTable& pieces, u8 start, u8 finish)
{
    std::string text;
    if (!RacePieceIdInRange(start))
        return text;
    u8 current = start;
    do {
        char number[8];
        std::snprintf(number, sizeof number, "%d,", current);
        text += number;
        current = RacePiece(pieces, current).nextGate;
    } while (RacePieceIdInRange(current) && current != start && current != finish && text.size() < MaxGatesText);
    return text;
}

// Empty and non-numeric tokens are skipped, and the first gate is repeated at the end to close the
// list: "12,,7x,5" gives 12, 5, 12 when nothing is renumbered.
RaceParsedGates RaceParseGatesText(const std::string& text, const std::map<u8, u8>& renumbering)
{
    RaceParsedGates parsed;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos)
            comma = text.size();
        const std::string token = text.substr(at, comma - at);
        at = comma + 1;
        if (token.empty() || token.find_first_not_of("0123456789") != std::string::npos)
            continue;
        u32 number = 0;
        for (char c : token)
            number = number * 10 + static_cast<u32>(c - '0');
        // Only the low byte is kept, so 300 is looked up as 44.
        const u8 saved = static_cast<u8>(number & 0xFF);
        const auto mapped = renumbering.find(saved);
        // Checked only when another number turns up, so a list of exactly the maximum is not
        // marked cut. The closing gate comes on top of that limit.
        if (parsed.gates.size() == RaceKitMaxCourseGates) {
            parsed.cut = true;
            break;
        }
        parsed.gates.push_back(mapped == renumbering.end() ? saved : mapped->second);
    }
    if (!parsed.gates.empty())
        parsed.gates.push_back(parsed.gates.front());
    return parsed;
}

// Expects a closed list beginning at start, otherwise it changes nothing. The list 5, 6, 7, 5
// links 5->6, 6->7 and 7->5, if all are in range, and returns 5, 6, 7.
std::vector<u8> RaceApplyCourseList(RacePieceTable* pieces, u8 start, const std::vector<u8>& gates)
{
    std::vector<u8> linked;
    if (gates.size() <= 1 || gates.front() != start)
        return linked;
    for (size_t i = 0; i + 1 < gates.size(); ++i) {
        // An id out of range loses the links on both sides of it; the other pairs are still
        // applied.
        if (!RacePieceIdInRange(gates[i]) || !RacePieceIdInRange(gates[i + 1]))
            continue;
        RacePiece(*pieces, gates[i]).nextGate = gates[i + 1];
        linked.push_back(gates[i]);
    }
    return linked;
}

// Clears only the links, leaving positions and distances in place, and returns the ids that had
// one.
std::vector<u8> RaceEraseCourse(RacePieceTable* pieces)
{
    std::vector<u8> erased;
    for (u32 i = 0; i < RaceKitSlots; ++i) {
        if ((*pieces)[i].nextGate == RaceKitNone)
            continue;
        (*pieces)[i].nextGate = RaceKitNone;
        erased.push_back(static_cast<u8>(RaceKitFirstPiece + i));
    }
    return erased;
}

RacePickUp RacePickUpAnswer(u32 raceState, bool onCourse, bool confirmationOpen)
{
    if (!onCourse)
        return RacePickUp::Allowed;
    if (raceState >= RaceLaunched && raceState <= RaceOver)
        return RacePickUp::RefusedInRace;
    return confirmationOpen ? RacePickUp::AlreadyAsking : RacePickUp::AskConfirmation;
}

// Answers 0 or 2. The answer can be 0 only from RaceLaunched to RaceFinishing; unlike
// RacePickUpAnswer, RaceOver is outside the range. Within it, ObjectDrop gets 0 for everyone and
// ObjectRide only for avatars not in the race.
u32 RaceZonePermission(u32 raceState, const std::u16string& permission, bool avatarInRace)
{
    if (raceState < RaceLaunched || raceState > RaceFinishing)
        return 2;
    if (permission == u"ObjectDrop")
        return 0;
    if (permission == u"ObjectRide" && !avatarInRace)
        return 0;
    return 2;
}
