// A race course as a chain of gate pieces: the roles of the pieces, validation and measurement of
// the chain, recording it gate by gate, the saved-layout text of its gates, and the answers the
// course gives about picking up pieces and about riding and dropping objects during a race. Plain
// functions over the piece table, the same on every copy.
#pragma once

#include "Math/Triple.h"
#include "RaceGameLogic/RaceKitBlocks.h"

#include <array>
#include <map>
#include <string>
#include <vector>

// One entry of the piece table (piece index = component id - 16).
struct RaceGatePiece
{
    u8 nextGate = RaceKitNone;  // working value
    bool hasPosition = false;
    Triple position = Triple(0, 0, 0);
    double segment = 0;    // metres to the next gate on the course
    double remaining = 0;  // metres from this gate to the end of the lap
};

using RacePieceTable = std::array<RaceGatePiece, RaceKitSlots>;

// The component names race pieces carry.
extern const WChar* const RaceStartName;
extern const WChar* const RaceGateName;
extern const WChar* const RaceFinishName;
extern const WChar* const RaceLeaderBoardName;

// The first and second pieces of each role, in the order the component index lists them.
struct RaceCourseRoles
{
    u8 start = RaceKitNone, secondStart = RaceKitNone;
    u8 finish = RaceKitNone, secondFinish = RaceKitNone;
    u8 leaderBoard = RaceKitNone, secondLeaderBoard = RaceKitNone;
    bool raceGate = false;
    u32 slotsUsed = 0;
};

struct RaceRoledPiece
{
    u8 id = RaceKitNone;
    std::vector<std::u16string> names;
};

// The roles of the pieces listed (in index order); slotsUsed is the number listed.
RaceCourseRoles RaceRolesOf(const std::vector<RaceRoledPiece>& pieces);

// Validation flags; the course is valid exactly when they are RaceCourseValid.
enum RaceCourseFlag : u32
{
    RaceCourseValid = 0x1,
    RaceCourseNoPieces = 0x2,
    RaceCourseNoStart = 0x4,
    RaceCourseSeveralStarts = 0x8,
    RaceCourseNoRaceGate = 0x10,
    RaceCourseNotRecorded = 0x20,
    RaceCourseBroken = 0x40,
    RaceCourseSeveralLeaderBoards = 0x100,
    RaceCourseSeveralFinishes = 0x200,
};

struct RaceCourseCheck
{
    u32 flags = 0;
    double length = 0;  // metres
    u8 start = RaceKitNone, finish = RaceKitNone, leaderBoard = RaceKitNone;
    // The length as the configuration carries it: rounded to the nearest metre.
    u32 roundedLength() const;
};

inline bool RacePieceIdInRange(u32 id)
{
    return id >= RaceKitFirstPiece && id <= RaceKitLastPiece;
}
inline RaceGatePiece& RacePiece(RacePieceTable& pieces, u8 id)
{
    return pieces[id - RaceKitFirstPiece];
}
inline const RaceGatePiece& RacePiece(const RacePieceTable& pieces, u8 id)
{
    return pieces[id - RaceKitFirstPiece];
}

// Validates and measures the course; stores each gate's segment and remaining distance.
RaceCourseCheck RaceValidateCourse(const RaceCourseRoles& roles, RacePieceTable* pieces);

// Whether a piece belongs to the course: the start gate, or a gate on the chain after it.
bool RaceGateOnCourse(const RacePieceTable& pieces, u8 start, u8 finish, u8 gate);

// A gate passage of the recording operator.
enum class RaceRecordOutcome
{
    StartRecorded,    // the start gate begins the recording
    WrongFirstGate,   // the recording must begin at the start gate
    AlreadyRecorded,  // the gate is already on the course
    Appended,         // the gate was added; recording goes on
    Completed,        // the start gate came round again, or the finish gate was reached
};

struct RaceRecordStep
{
    RaceRecordOutcome outcome = RaceRecordOutcome::WrongFirstGate;
    u8 linkedPiece = RaceKitNone;  // the piece whose nextGate changed (its block is to be published)
    bool finishLinked = false;     // the finish gate was linked back to the start gate
};

// Applies a gate passage while recording: the nextGate of the last gate and the last gate itself.
RaceRecordStep RaceRecordPassage(RacePieceTable* pieces, u8 start, u8 finish, u32* lastGate, u8 gate);
// The message the recording operator is told, empty for none.
const char* RaceRecordMessage(RaceRecordOutcome outcome);

// The gates of the course as the saved layout's "Gates" text: "%d," for each gate from the start
// gate, stopping before 255, the start gate again, the finish gate, or at 800 characters.
std::string RaceCourseGatesText(const RacePieceTable& pieces, u8 start, u8 finish);

struct RaceParsedGates
{
    std::vector<u8> gates;  // mapped, the first gate again at the end
    bool cut = false;       // more than 126 gates were listed
};

// Reads a "Gates" text: numbers at commas, each reduced to its low 8 bits and mapped through the
// table (unmapped numbers stay), the first repeated at the end; at most 126 gates are kept.
RaceParsedGates RaceParseGatesText(const std::string& text, const std::map<u8, u8>& renumbering);

// Links each listed gate to the one after it (pairs with 255 skipped), when the list has more than
// one entry and begins at the start gate. Answers the pieces whose link was set, in order.
std::vector<u8> RaceApplyCourseList(RacePieceTable* pieces, u8 start, const std::vector<u8>& gates);

// Clears every link; answers the pieces that had one, in index order.
std::vector<u8> RaceEraseCourse(RacePieceTable* pieces);

// The answer to a pick-up of a piece.
enum class RacePickUp
{
    Allowed,          // not part of the course
    RefusedInRace,    // a course piece in race states 4 to 7
    AskConfirmation,  // a course piece: the confirmation dialog opens
    AlreadyAsking,    // the confirmation dialog is already open
};
RacePickUp RacePickUpAnswer(u32 raceState, bool onCourse, bool confirmationOpen);
extern const char* const RacePickUpInRaceMessage;

// The zone's permission opinion: 0 refuses, 2 leaves the decision to others.
u32 RaceZonePermission(u32 raceState, const std::u16string& permission, bool avatarInRace);
