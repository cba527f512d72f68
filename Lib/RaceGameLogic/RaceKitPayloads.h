// The race kit's requests (any copy to the source of truth) and broadcasts (source of truth to every
// copy): fixed-size little-endian payloads. A payload of the wrong size, or one whose racer slot,
// gate, place or kind lies outside its range, does not decode.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <vector>

enum RaceRequest : u32
{
    RaceRequestRecord = 0,
    RaceRequestErase = 1,
    RaceRequestStart = 2,
    RaceRequestStop = 3,
    RaceRequestJoin = 4,
    RaceRequestLeave = 5,
    RaceRequestArcadeStart = 6,
    RaceRequestArcadeStop = 7,
    RaceRequestLeagueReport = 11,
    RaceRequestFullCourse = 12,
};

enum RaceBroadcast : u32
{
    RaceBroadcastRecording = 0,
    RaceBroadcastErased = 1,
    RaceBroadcastAnnounced = 2,
    RaceBroadcastStopped = 3,
    RaceBroadcastJoined = 4,
    RaceBroadcastLeft = 5,
    RaceBroadcastArcadeStarted = 6,
    RaceBroadcastArcadeStopped = 7,
    RaceBroadcastPositions = 8,
    RaceBroadcastRecord = 9,
    RaceBroadcastDisqualified = 10,
};

constexpr u32 RaceFullCourseSize = 128;

// The payload size of a request by its code; none for a code that is no request.
std::optional<u32> RaceRequestPayloadSize(u8 code);
// The payload size of a broadcast by its code; none for an unknown code.
std::optional<u32> RaceBroadcastPayloadSize(u8 code);
// A start step from a request is accepted only after now and up to 30 minutes ahead.
constexpr u64 RaceLatestStartAhead = 30 * 60 * 30;

struct RaceAnnouncement
{
    u64 startStep = 0;
    u64 requester = 0;
    u32 racerStarted = 0;  // 0 or 1
};

struct RaceJoined
{
    u64 doid = 0;
    u64 step = 0;
};

struct RacePositionsChange
{
    u8 before[8] = {};
    u8 after[8] = {};
    u32 reason = 0;  // 1 disqualified by the operator, 2 no longer in a qualifying vehicle
};

struct RaceRecordNotice
{
    u8 slot = 0;
    u8 place = 0;
    u8 lap = 0;
    u8 kind = 0;  // 1 fastest lap of the day, 2 the racer's own lap or finish time
    u32 steps = 0;
};

// Request 12: the gates in course order, the last the start gate again.
struct RaceCourseList
{
    std::vector<u8> gates;
};

// A gate as a payload may carry it: a piece id 16..126, or 255 for none.
bool RaceGateIdInRange(u32 id);
// A pole position entry: 255, or the player id of a slot that can carry blocks.
bool RacePositionInRange(u32 id);

bool RaceDecodeEmpty(const u8* bytes, u32 size);
std::optional<u64> RaceDecodeStep(const u8* bytes, u32 size);  // requests 2 and 4
std::optional<bool> RaceDecodeLeagueReport(const u8* bytes, u32 size);
std::optional<RaceCourseList> RaceDecodeFullCourse(const u8* bytes, u32 size);
std::optional<RaceAnnouncement> RaceDecodeAnnouncement(const u8* bytes, u32 size);
std::optional<RaceJoined> RaceDecodeJoined(const u8* bytes, u32 size);
std::optional<u64> RaceDecodeLeft(const u8* bytes, u32 size);
std::optional<RacePositionsChange> RaceDecodePositions(const u8* bytes, u32 size);
std::optional<RaceRecordNotice> RaceDecodeRecord(const u8* bytes, u32 size);
std::optional<u8> RaceDecodeDisqualified(const u8* bytes, u32 size);

std::vector<u8> RaceEncodeStep(u64 step);
std::vector<u8> RaceEncodeLeagueReport(bool on);
// At most 126 gates plus the start gate again fit; a longer list is cut to that.
std::vector<u8> RaceEncodeFullCourse(const RaceCourseList& course);
std::vector<u8> RaceEncodeAnnouncement(const RaceAnnouncement& a);
std::vector<u8> RaceEncodeJoined(const RaceJoined& j);
std::vector<u8> RaceEncodeLeft(u64 doid);
std::vector<u8> RaceEncodePositions(const RacePositionsChange& p);
std::vector<u8> RaceEncodeRecord(const RaceRecordNotice& r);
std::vector<u8> RaceEncodeDisqualified(u8 slot);

// The start step a start request may set: the requested one when it lies after now and at most 30
// minutes ahead.
std::optional<u64> RaceAcceptedStartStep(u64 requested, u64 now);
