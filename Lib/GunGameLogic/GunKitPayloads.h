// The gun kit's requests (pilot to source of truth) and broadcasts (source of truth to every copy):
// fixed-size little-endian payloads, read through a bounds-checked cursor. A payload of the wrong
// size does not decode.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <optional>
#include <vector>

// The values are part of the message format, so existing ones must not be renumbered. They overlap
// with GunBroadcast: 11 is an invite request here and an invitation there, so a number has meaning
// only together with its direction.
enum GunRequest : u8
{
    GunRequestStart = 0,
    GunRequestStop = 1,
    GunRequestJoin = 2,
    GunRequestLeave = 3,
    GunRequestArcadeStart = 4,
    GunRequestArcadeStop = 5,
    GunRequestInvite = 11,
    GunRequestLeagueReport = 12,
};

enum GunBroadcast : u8
{
    GunBroadcastAnnounce = 0,
    GunBroadcastStop = 1,
    GunBroadcastJoined = 2,
    GunBroadcastLeft = 3,
    GunBroadcastArcadeOn = 4,
    GunBroadcastArcadeOff = 5,
    GunBroadcastDisqualified = 8,
    GunBroadcastKnockedOut = 9,
    GunBroadcastGoalZone = 10,
    GunBroadcastInvitation = 11,
};

// Reads little-endian values; once a read runs past the end every later read fails too.
class GunPayloadReader
{
public:
    // A null pointer counts as an empty payload, so the first read of a byte or more fails instead
    // of touching memory.
    GunPayloadReader(const u8* bytes, u32 size) : bytes_(bytes), size_(bytes ? size : 0) {}
    bool u8At(u8* out);
    bool u32At(u32* out);
    bool u64At(u64* out);
    bool skip(u32 n);
    bool ok() const { return ok_; }
    // True only if no read failed and no byte is left over; ok() alone would let a payload with
    // extra bytes pass.
    bool atEnd() const { return ok_ && at_ == size_; }

private:
    bool take(u32 n);
    // Borrowed, not copied: the buffer must outlive the reader.
    const u8* bytes_;
    u32 size_;
    u32 at_ = 0;
    bool ok_ = true;
};

// Appends little-endian values to a growing buffer; each call returns the writer itself so that
// fields can be chained in wire order.
class GunPayloadWriter
{
public:
    GunPayloadWriter& u8Of(u8 v);
    GunPayloadWriter& u32Of(u32 v);
    GunPayloadWriter& u64Of(u64 v);
    GunPayloadWriter& pad(u32 n);
    // The reference is valid only as long as the writer lives; copy the bytes to keep them.
    const std::vector<u8>& bytes() const { return bytes_; }

private:
    std::vector<u8> bytes_;
};

struct GunJoinRequest
{
    u64 step = 0;
    u8 team = 0;
};
struct GunAnnounce
{
    u64 announcer = 0;
    u64 startStep = 0;
    u8 arcade = 0;
};
struct GunJoined
{
    u64 avatar = 0;
    u64 step = 0;
    u8 team = 0;
};
struct GunKnockOut
{
    u64 respawnStep = 0;
    u8 target = 0;
    u8 shooter = 0;
    // The same default as the pad of GunSpawnPoint.
    u8 spawnPad = 255;
    u8 spawnSlot = 0;
};
struct GunGoalZoneEvent
{
    u8 piece = 0;
    u8 teamCount = 0;
    u8 previousTeam = 0;
    u8 team = 0;
    u8 inside = 0;
    u8 previousOccupant = 255;
    u8 occupant = 255;
};
// records and teams are parallel lists with room for ten; unused slots stay 0 and are still sent.
struct GunInvitation
{
    u8 count = 0;
    u8 records[10] = {};
    u8 teams[10] = {};
};

std::optional<u64> GunDecodeStep(const u8* bytes, u32 size);  // request 0
std::optional<u32> GunDecodeFlag(const u8* bytes, u32 size);  // requests 11, 12
std::optional<GunJoinRequest> GunDecodeJoin(const u8* bytes, u32 size);
std::optional<GunAnnounce> GunDecodeAnnounce(const u8* bytes, u32 size);
std::optional<GunJoined> GunDecodeJoined(const u8* bytes, u32 size);
// Same 8-byte form as GunDecodeStep, to which it forwards.
std::optional<u64> GunDecodeLeft(const u8* bytes, u32 size);
std::optional<u8> GunDecodeDisqualified(const u8* bytes, u32 size);
std::optional<GunKnockOut> GunDecodeKnockOut(const u8* bytes, u32 size);
std::optional<GunGoalZoneEvent> GunDecodeGoalZone(const u8* bytes, u32 size);
std::optional<GunInvitation> GunDecodeInvitation(const u8* bytes, u32 size);

// The structs are written field by field, so their padding in memory never reaches the payload and
// their size may differ from it.
std::vector<u8> GunEncodeJoin(const GunJoinRequest& r);
std::vector<u8> GunEncodeAnnounce(const GunAnnounce& a);
std::vector<u8> GunEncodeJoined(const GunJoined& j);
std::vector<u8> GunEncodeKnockOut(const GunKnockOut& k);
std::vector<u8> GunEncodeGoalZone(const GunGoalZoneEvent& g);
std::vector<u8> GunEncodeInvitation(const GunInvitation& i);
