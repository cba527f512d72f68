/*
 * Turns the kit's request and broadcast payloads into records and back. Every decoder checks the
 * exact size first, then reads fields at fixed offsets and yields nothing if a checked field is
 * out of range. The encoders write the same layout but do not check ranges, so callers must pass
 * valid values. The size tables by code repeat the sizes the decoders test, so a changed layout
 * has to be changed in the table, the decoder and the encoder.
 */
#include "RaceGameLogic/RaceKitPayloads.h"

#include "RaceGameLogic/RaceKitBlocks.h"

#include <algorithm>

namespace {

// Little-endian fields of a payload whose size was checked before.
u64 ReadLe(const u8* bytes, u32 width)
{
    u64 v = 0;
    // Each byte is widened to 64 bits before the shift, since shifting a plain int by 32 or more
    // is undefined. Bytes 34 12 (hex) read as 0x1234.
    for (u32 i = 0; i < width; ++i)
        v |= u64{bytes[i]} << (8 * i);
    return v;
}

void WriteLe(std::vector<u8>* out, u64 v, u32 width)
{
    for (u32 i = 0; i < width; ++i)
        out->push_back(static_cast<u8>(v >> (8 * i)));
}

bool SizeIs(const u8* bytes, u32 size, u32 wanted)
{
    // A null pointer passes only for an empty payload, so decoders may read the bytes once this
    // has held.
    return size == wanted && (bytes != nullptr || wanted == 0);
}

}  // namespace

bool RaceGateIdInRange(u32 id)
{
    return id == RaceKitNone || (id >= RaceKitFirstPiece && id <= RaceKitLastPiece);
}

bool RacePositionInRange(u32 id)
{
    // The lower bound is tested before the subtraction, which would wrap for smaller ids. 144 and
    // 252 pass; 145 is a target gate id and 254 belongs to slot 55, so both fail.
    return id == RaceKitNone || (id >= RaceKitFirstPlayer && (id - RaceKitFirstPlayer) % 2 == 0 &&
                                 (id - RaceKitFirstPlayer) / 2 < RaceKitBlockSlots);
}

std::optional<u32> RaceRequestPayloadSize(u8 code)
{
    // A size of 0 means a known request without payload, which callers must keep apart from no
    // value at all.
    switch (code) {
    case RaceRequestRecord:
    case RaceRequestErase:
    case RaceRequestStop:
    case RaceRequestLeave:
    case RaceRequestArcadeStart:
    case RaceRequestArcadeStop: return 0u;
    case RaceRequestStart:
    case RaceRequestJoin: return 8u;
    case RaceRequestLeagueReport: return 4u;
    case RaceRequestFullCourse: return RaceFullCourseSize;
    default: return std::nullopt;
    }
}

std::optional<u32> RaceBroadcastPayloadSize(u8 code)
{
    switch (code) {
    case RaceBroadcastRecording:
    case RaceBroadcastErased:
    case RaceBroadcastStopped:
    case RaceBroadcastArcadeStarted:
    case RaceBroadcastArcadeStopped: return 0u;
    case RaceBroadcastAnnounced: return 24u;
    case RaceBroadcastJoined: return 16u;
    case RaceBroadcastLeft:
    case RaceBroadcastRecord: return 8u;
    case RaceBroadcastPositions: return 20u;
    case RaceBroadcastDisqualified: return 1u;
    default: return std::nullopt;
    }
}

bool RaceDecodeEmpty(const u8* bytes, u32 size)
{
    return SizeIs(bytes, size, 0);
}

std::optional<u64> RaceDecodeStep(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 8))
        return std::nullopt;
    return ReadLe(bytes, 8);
}

std::optional<bool> RaceDecodeLeagueReport(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 4))
        return std::nullopt;
    const u64 flag = ReadLe(bytes, 4);
    if (flag > 1)
        return std::nullopt;
    return flag == 1;
}

std::optional<RaceCourseList> RaceDecodeFullCourse(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, RaceFullCourseSize))
        return std::nullopt;
    const u32 count = bytes[0];
    // One count byte and at most 127 gates fill the 128 bytes exactly, so this bound keeps the
    // loop inside the payload. Bytes after the counted gates are not looked at.
    if (count > RaceKitMaxCourseGates + 1)
        return std::nullopt;
    RaceCourseList course;
    for (u32 i = 0; i < count; ++i) {
        if (!RaceGateIdInRange(bytes[1 + i]))
            return std::nullopt;
        course.gates.push_back(bytes[1 + i]);
    }
    return course;
}

std::optional<RaceAnnouncement> RaceDecodeAnnouncement(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 24))
        return std::nullopt;
    RaceAnnouncement a;
    a.startStep = ReadLe(bytes, 8);
    a.requester = ReadLe(bytes + 8, 8);
    a.racerStarted = static_cast<u32>(ReadLe(bytes + 16, 4));
    if (a.racerStarted > 1)
        return std::nullopt;
    return a;
}

std::optional<RaceJoined> RaceDecodeJoined(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 16))
        return std::nullopt;
    return RaceJoined{ReadLe(bytes, 8), ReadLe(bytes + 8, 8)};
}

std::optional<u64> RaceDecodeLeft(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 8))
        return std::nullopt;
    return ReadLe(bytes, 8);
}

std::optional<RacePositionsChange> RaceDecodePositions(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 20))
        return std::nullopt;
    RacePositionsChange p;
    // Bytes 0 to 7 are the old order, 8 to 15 the new one and 16 to 19 the reason; a single bad
    // entry rejects the whole payload.
    for (u32 i = 0; i < 8; ++i) {
        p.before[i] = bytes[i];
        p.after[i] = bytes[8 + i];
        if (!RacePositionInRange(p.before[i]) || !RacePositionInRange(p.after[i]))
            return std::nullopt;
    }
    p.reason = static_cast<u32>(ReadLe(bytes + 16, 4));
    if (p.reason != 1 && p.reason != 2)
        return std::nullopt;
    return p;
}

std::optional<RaceRecordNotice> RaceDecodeRecord(const u8* bytes, u32 size)
{
    if (!SizeIs(bytes, size, 8))
        return std::nullopt;
    RaceRecordNotice r;
    r.slot = bytes[0];
    r.place = bytes[1];
    r.lap = bytes[2];
    r.kind = bytes[3];
    r.steps = static_cast<u32>(ReadLe(bytes + 4, 4));
    // The slot is a plain index here, not a player id as in the positions, and the place counts
    // from 0 to 9.
    if (r.slot >= RaceKitBlockSlots || r.place >= RaceKitTopTen || (r.kind != 1 && r.kind != 2))
        return std::nullopt;
    return r;
}

std::optional<u8> RaceDecodeDisqualified(const u8* bytes, u32 size)
{
    // The size test must come first, because it guards the read of the byte.
    if (!SizeIs(bytes, size, 1) || bytes[0] >= RaceKitBlockSlots)
        return std::nullopt;
    return bytes[0];
}

std::vector<u8> RaceEncodeStep(u64 step)
{
    std::vector<u8> out;
    WriteLe(&out, step, 8);
    return out;
}

std::vector<u8> RaceEncodeLeagueReport(bool on)
{
    std::vector<u8> out;
    WriteLe(&out, on ? 1 : 0, 4);
    return out;
}

std::vector<u8> RaceEncodeFullCourse(const RaceCourseList& course)
{
    // Allocated at full size and zero-filled, so a short course still gives a payload of the size
    // the decoder demands.
    std::vector<u8> out(RaceFullCourseSize, 0);
    const size_t count = std::min<size_t>(course.gates.size(), RaceKitMaxCourseGates + 1);
    out[0] = static_cast<u8>(count);
    std::copy(course.gates.begin(), course.gates.begin() + static_cast<std::ptrdiff_t>(count), out.begin() + 1);
    return out;
}

std::vector<u8> RaceEncodeAnnouncement(const RaceAnnouncement& a)
{
    std::vector<u8> out;
    WriteLe(&out, a.startStep, 8);
    WriteLe(&out, a.requester, 8);
    WriteLe(&out, a.racerStarted, 4);
    // Four bytes of padding bring the 20 bytes of fields to the 24 the decoder expects; it does
    // not read them.
    WriteLe(&out, 0, 4);
    return out;
}

std::vector<u8> RaceEncodeJoined(const RaceJoined& j)
{
    std::vector<u8> out;
    WriteLe(&out, j.doid, 8);
    WriteLe(&out, j.step, 8);
    return out;
}

std::vector<u8> RaceEncodeLeft(u64 doid)
{
    return RaceEncodeStep(doid);
}

std::vector<u8> RaceEncodePositions(const RacePositionsChange& p)
{
    std::vector<u8> out(p.before, p.before + 8);
    out.insert(out.end(), p.after, p.after + 8);
    WriteLe(&out, p.reason, 4);
    return out;
}

std::vector<u8> RaceEncodeRecord(const RaceRecordNotice& r)
{
    std::vector<u8> out{r.slot, r.place, r.lap, r.kind};
    WriteLe(&out, r.steps, 4);
    return out;
}

std::vector<u8> RaceEncodeDisqualified(u8 slot)
{
    // The braces make a vector of one byte holding the slot; parentheses would make one of that
    // many zero bytes.
    return {slot};
}

std::optional<u64> RaceAcceptedStartStep(u64 requested, u64 now)
{
    // Testing for a past or present step first keeps the unsigned subtraction from wrapping. With
    // now at 1000, steps 1001 to 55000 are accepted.
    if (requested <= now || requested - now > RaceLatestStartAhead)
        return std::nullopt;
    return requested;
}
