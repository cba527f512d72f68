/*
 * Converts the kit's messages between structs and bytes. Each decoder runs a GunPayloadReader over
 * the fields in wire order, skips the padding and then demands that the cursor stands exactly at
 * the end, so both short and long payloads give nullopt. The encoders write the same fields in the
 * same order through GunPayloadWriter. A layout change must therefore be made in both directions
 * at once.
 */
#include "GunGameLogic/GunKitPayloads.h"

// Checks for n bytes without moving the cursor; the callers advance it after reading. A failure is
// remembered in ok_, which lets a decoder make several reads and test once at the end.
bool GunPayloadReader::take(u32 n)
{
    // at_ never exceeds size_, so the subtraction cannot wrap, whereas at_ + n could overflow for
    // a large n.
    if (!ok_ || n > size_ - at_) {
        ok_ = false;
        return false;
    }
    return true;
}

bool GunPayloadReader::u8At(u8* out)
{
    if (!take(1))
        return false;
    *out = bytes_[at_++];
    return true;
}

bool GunPayloadReader::u32At(u32* out)
{
    if (!take(4))
        return false;
    u32 v = 0;
    // The first byte is the lowest: 44, 1, 0, 0 reads as 44 + 256 = 300.
    for (u32 i = 0; i < 4; ++i)
        v |= u32{bytes_[at_ + i]} << (8 * i);
    at_ += 4;
    *out = v;
    return true;
}

bool GunPayloadReader::u64At(u64* out)
{
    if (!take(8))
        return false;
    u64 v = 0;
    // Each byte is widened to 64 bits before the shift; as a plain int it could not be shifted by
    // up to 56.
    for (u32 i = 0; i < 8; ++i)
        v |= u64{bytes_[at_ + i]} << (8 * i);
    at_ += 8;
    *out = v;
    return true;
}

// Skipped bytes are only counted, so padding need not be zero to decode.
bool GunPayloadReader::skip(u32 n)
{
    if (!take(n))
        return false;
    at_ += n;
    return true;
}

GunPayloadWriter& GunPayloadWriter::u8Of(u8 v)
{
    bytes_.push_back(v);
    return *this;
}

GunPayloadWriter& GunPayloadWriter::u32Of(u32 v)
{
    for (u32 i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
}

GunPayloadWriter& GunPayloadWriter::u64Of(u64 v)
{
    for (u32 i = 0; i < 8; ++i)
        bytes_.push_back(static_cast<u8>(v >> (8 * i)));
    return *this;
}

GunPayloadWriter& GunPayloadWriter::pad(u32 n)
{
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
}

std::optional<u64> GunDecodeStep(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    u64 step = 0;
    if (!r.u64At(&step) || !r.atEnd())
        return std::nullopt;
    return step;
}

// Takes exactly 4 bytes; any 32-bit value is returned as it is, not just 0 and 1.
std::optional<u32> GunDecodeFlag(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    u32 flag = 0;
    if (!r.u32At(&flag) || !r.atEnd())
        return std::nullopt;
    return flag;
}

std::optional<GunJoinRequest> GunDecodeJoin(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunJoinRequest j;
    // 8 + 1 + 7 = 16 bytes; the padding rounds the payload up to a multiple of 8.
    if (!r.u64At(&j.step) || !r.u8At(&j.team) || !r.skip(7) || !r.atEnd())
        return std::nullopt;
    return j;
}

std::optional<GunAnnounce> GunDecodeAnnounce(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunAnnounce a;
    if (!r.u64At(&a.announcer) || !r.u64At(&a.startStep) || !r.u8At(&a.arcade) || !r.skip(7) || !r.atEnd())
        return std::nullopt;
    return a;
}

std::optional<GunJoined> GunDecodeJoined(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunJoined j;
    if (!r.u64At(&j.avatar) || !r.u64At(&j.step) || !r.u8At(&j.team) || !r.skip(7) || !r.atEnd())
        return std::nullopt;
    return j;
}

std::optional<u64> GunDecodeLeft(const u8* bytes, u32 size)
{
    return GunDecodeStep(bytes, size);
}

std::optional<u8> GunDecodeDisqualified(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    u8 index = 0;
    if (!r.u8At(&index) || !r.atEnd())
        return std::nullopt;
    return index;
}

// 8 bytes of step, four single bytes and 4 of padding make 16.
std::optional<GunKnockOut> GunDecodeKnockOut(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunKnockOut k;
    if (!r.u64At(&k.respawnStep) || !r.u8At(&k.target) || !r.u8At(&k.shooter) || !r.u8At(&k.spawnPad) ||
        !r.u8At(&k.spawnSlot) || !r.skip(4) || !r.atEnd())
        return std::nullopt;
    return k;
}

std::optional<GunGoalZoneEvent> GunDecodeGoalZone(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunGoalZoneEvent g;
    if (!r.u8At(&g.piece) || !r.u8At(&g.teamCount) || !r.u8At(&g.previousTeam) || !r.u8At(&g.team) ||
        !r.u8At(&g.inside) || !r.u8At(&g.previousOccupant) || !r.u8At(&g.occupant) || !r.skip(1) || !r.atEnd())
        return std::nullopt;
    return g;
}

std::optional<GunInvitation> GunDecodeInvitation(const u8* bytes, u32 size)
{
    GunPayloadReader r(bytes, size);
    GunInvitation inv;
    u8 zero = 0;
    if (!r.u8At(&zero) || !r.u8At(&inv.count))
        return std::nullopt;
    // The results of these reads can be ignored: a failed one clears ok_, and atEnd below then
    // returns false. The full payload is 1 + 1 + 10 + 10 = 22 bytes.
    for (u8& b : inv.records)
        r.u8At(&b);
    for (u8& b : inv.teams)
        r.u8At(&b);
    // count says how many of the ten slots are used, so a larger one would lead past the arrays.
    if (!r.atEnd() || inv.count > 10)
        return std::nullopt;
    return inv;
}

std::vector<u8> GunEncodeJoin(const GunJoinRequest& j)
{
    // bytes() refers into the temporary writer; returning by value copies the vector before that
    // writer is destroyed.
    return GunPayloadWriter().u64Of(j.step).u8Of(j.team).pad(7).bytes();
}

std::vector<u8> GunEncodeAnnounce(const GunAnnounce& a)
{
    return GunPayloadWriter().u64Of(a.announcer).u64Of(a.startStep).u8Of(a.arcade).pad(7).bytes();
}

std::vector<u8> GunEncodeJoined(const GunJoined& j)
{
    return GunPayloadWriter().u64Of(j.avatar).u64Of(j.step).u8Of(j.team).pad(7).bytes();
}

std::vector<u8> GunEncodeKnockOut(const GunKnockOut& k)
{
    return GunPayloadWriter()
        .u64Of(k.respawnStep)
        .u8Of(k.target)
        .u8Of(k.shooter)
        .u8Of(k.spawnPad)
        .u8Of(k.spawnSlot)
        .pad(4)
        .bytes();
}

std::vector<u8> GunEncodeGoalZone(const GunGoalZoneEvent& g)
{
    return GunPayloadWriter()
        .u8Of(g.piece)
        .u8Of(g.teamCount)
        .u8Of(g.previousTeam)
        .u8Of(g.team)
        .u8Of(g.inside)
        .u8Of(g.previousOccupant)
        .u8Of(g.occupant)
        .u8Of(0)
        .bytes();
}

// All ten slots of both arrays are written whatever count is, because the decoder accepts one size
// only. Keep count at 10 or less, or the result will not decode.
std::vector<u8> GunEncodeInvitation(const GunInvitation& inv)
{
    GunPayloadWriter w;
    w.u8Of(0).u8Of(inv.count);
    for (u8 b : inv.records)
        w.u8Of(b);
    for (u8 b : inv.teams)
        w.u8Of(b);
    return w.bytes();
}
