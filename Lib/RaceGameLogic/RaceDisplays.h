// What the race shows: race and lap times as text, the lights of the gate pieces, and the text
// cells of the leader board sign. Plain functions over plain records.
#pragma once

#include "RaceGameLogic/RaceCourse.h"
#include "RaceGameLogic/RaceKitPayloads.h"

#include <array>
#include <string>
#include <vector>

// "---" for 0; "%d:%02d.%d" below an hour, "%d:%02d:%02d.%d" from an hour (30 steps a second).
std::u16string RaceTimeText(u32 steps);

enum class RaceLight
{
    Off,
    Red,
    Yellow,
    Green,
    Last,
};
// The indicator state name of a light: null for off, else "red", "yellow", "green" or "last".
const char16_t* RaceLightName(RaceLight light);

struct RaceLightsInput
{
    u32 state = RaceClosed;
    bool operatorPilot = false;
    u32 lastGate = RaceKitNone;  // the runtime's last recorded gate
    bool showing = false;        // the pilot may see its racer's gates (states 2, 5, 6)
    u8 target = RaceKitNone;     // the confirmed target gate of the racer shown
    bool lastLap = false;
    u64 secondsToStart = 0;  // state 4
    std::vector<u8> gates;   // the race and finish gates
};
// The light of every piece index (component id - 16).
std::array<RaceLight, RaceKitSlots> RaceGateLights(const RacePieceTable& pieces, const RaceCourseCheck& course,
                                                   const RaceLightsInput& in);

struct RaceBoardRow
{
    std::u16string name;
    u32 steps = 0;  // race time, or lap time in the fastest laps
    u32 lapNum = 0;
    u32 rating = 0;
};

struct RaceBoardInput
{
    std::u16string zoneName;  // empty: none
    u32 state = RaceClosed;
    std::u16string typeName = u"Open";
    bool drag = false;
    bool resultsStored = false;
    bool courseValid = false;
    std::vector<RaceBoardRow> fastestLaps;  // today's fastest laps in order
    std::vector<RaceBoardRow> ranked;       // the standing, or the stored results
};
// The sign's text cells 0 to 25: zone, title, four headers, and five rows of place, name, time or
// lap, and rating.
std::array<std::u16string, 26> RaceLeaderBoardCells(const RaceBoardInput& in);

// A notice on the Course Status display: three lines, shown for a number of steps.
struct RaceNotice
{
    bool shown = false;
    std::u16string title, text, third;
    u32 duration = 0;
    bool bestLapSound = false;
};
// The notice of a record broadcast about the racer the pilot follows. personalPlace is the place
// its lap took in the pilot's personal best times (kind 2 about the pilot's own lap), -1 for none.
RaceNotice RaceRecordNoticeOf(const RaceRecordNotice& notice, bool openTrack, bool drag, bool pilotsOwn,
                              int personalPlace);

// The Race Info HUD's four cells for the followed racer: place, "of", lap and time.
struct RaceInfoInput
{
    u32 state = RaceClosed;
    bool drag = false;
    u64 now = 0;
    u64 lapStartStep = 0;
    u64 scheduledStart = 0;
    u32 lapNum = 0;
    u32 laps = 1;
    u32 place = 0;
    u32 ranked = 0;
};
struct RaceInfoCells
{
    std::u16string place, of, lap, time;
};
RaceInfoCells RaceInfoOf(const RaceInfoInput& in);

// The Leaders HUD's title and its eight rows of name and value.
struct RaceLeadersRow
{
    std::u16string name;
    u32 rating = 0;  // 0: unknown
    u32 steps = 0;   // lap time (fastest laps) or race time (0: not finished)
    u32 lapNum = 0;
};
struct RaceLeadersInput
{
    u32 state = RaceClosed;
    std::u16string typeName = u"Open";
    bool leagueReport = true;
    u32 laps = 1;
    bool timesShown = true;              // before the race is over or in its first 225 steps after
    std::vector<RaceLeadersRow> racers;  // pole positions (0, 3, 4), fastest laps (2) or places (5 to 7)
};
struct RaceLeadersCells
{
    std::u16string title;
    std::array<std::u16string, 8> names, values;
};
RaceLeadersCells RaceLeadersOf(const RaceLeadersInput& in);

// The Course Status HUD's three lines and how long they stay (D seconds).
struct RaceStatusInput
{
    u32 state = RaceClosed;
    bool hint = false;       // the first-time hint is on for a new racer
    bool hasCourse = false;  // the course has a length
    bool isOperator = false;
    std::u16string typeName = u"Open";
    std::u16string vehicleName = u"vehicle";  // the type name, or "vehicle"
    bool drag = false;
    bool holdsPosition = false;  // the pilot holds a pole position
    bool passenger = false;      // the pilot rides along with a racer in the race
    bool inVehicle = false;
    bool lapStarted = false;       // the pilot's lapStartStep is set
    bool nothingRecorded = false;  // recording: the start gate was not passed yet
    bool noFinishGate = false;     // recording: no finish gate on the course
    bool leagueReport = true;
    u32 seconds = 0;  // to the start (states 3 and 4)
    u64 now = 0, firstFinishStep = 0;
    u32 racersInRace = 0;
    std::u16string winner;  // the racer in first place (states 6, 7)
    u32 winnerSteps = 0;
    bool stale = false;         // the working state differs from the one last published
    std::u16string display[3];  // the display texts
};
struct RaceStatusLines
{
    std::u16string lines[3];
    u32 seconds = 120;     // D
    bool restart = false;  // the message time becomes now
};
RaceStatusLines RaceCourseStatusOf(const RaceStatusInput& in);
// The Course Status window's alpha (224 while shown, fading over 30 steps, then 0) after the
// lines have been shown that many steps, for D seconds; D is 0 when line 1 is empty.
u32 RaceStatusAlpha(const RaceStatusLines& lines, u64 elapsed);
