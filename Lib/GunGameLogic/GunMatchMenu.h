// The match choices a pilot makes (the This Place menu's "Match", "Arcade Mode", "Join Match" and
// "Leave Match" entries): the checks that refuse a choice or grey an entry, with their messages,
// and the request each accepted choice sends to the kit's source of truth.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixGameKitFramework;

// What the checks look at, for the pilot at the current step.
struct GunMenuState
{
    u32 courseMode = 0;
    u32 mode = 0;  // 2: arcade matches
    bool courseSetUp = false;
    bool mayManipulate = false;  // the pilot may manipulate the kit
    bool known = false;          // the pilot is a known participant
    bool inMatch = false;
    bool disqualified = false;
    bool announcedArcade = false;  // the pilot announced the arcade match
    u32 inMatchCount = 0;
    u32 maxPlayers = 10;
    u32 numTeams = 0;
    bool leagueReport = true;
    bool hasRoster = false;  // a match was launched
};

struct GunCheck
{
    bool allowed = false;
    const char16_t* message = nullptr;  // shown for a choice; null: none
};

GunCheck GunCheckStartChoice(const GunMenuState& s);
GunCheck GunCheckStopChoice(const GunMenuState& s);
GunCheck GunCheckJoinChoice(const GunMenuState& s);
GunCheck GunCheckLeaveChoice(const GunMenuState& s);
GunCheck GunCheckArcadeStartChoice(const GunMenuState& s);

struct GunMenuItems
{
    bool setup = true;
    bool start = false;
    bool stop = false;
    bool ratings = false;
    bool ratingsChecked = false;  // shown with a check mark
    bool inviteAll = false;
    bool repeatLastMatch = false;
    bool arcadeStart = false;
    bool arcadeStop = false;
    bool join = false;
    bool leave = false;
    bool operatorMenus = false;  // the "Match" and "Arcade Mode" submenus are offered
};
GunMenuItems GunMenuItemStates(const GunMenuState& s);

enum class GunChoice
{
    Start,
    Stop,
    Ratings,
    InviteAll,
    RepeatLastMatch,
    ArcadeStart,
    ArcadeStop,
    Join,  // with a team: 0 plain, 255 any, 254 last, else that team
    Leave,
};

// Runs a choice: its check with its message (through the kit's pilot message), then the request.
// false when the check refused it (or arcade mode refused a start).
bool GunRunChoice(PixGameKitFramework* kit, const GunMenuState& s, GunChoice choice, u64 now, u8 team = 0);
