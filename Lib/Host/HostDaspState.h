// One dasp slot of an object record: the current block of one dasp code (and, for a
// digest-verified local position, the one before it), the slot's distribution type, its
// delivery flags and a ring of the last four digests noted for it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTbufBlock;

class ZAMTA_NETCLIENT_API HostDaspState
{
public:
    static constexpr u32 DigestSlots = 4;
    // The local position code, whose previous block a digest-verified slot keeps.
    static constexpr int LocalPositionCode = 2;
    static constexpr u32 DigestVerified = 1;

    HostDaspState() = default;
    HostDaspState(const HostDaspState&) = delete;
    HostDaspState& operator=(const HostDaspState&) = delete;
    // Releases the held blocks.
    ~HostDaspState();

    int code = -1;
    u32 distType = 0;
    bool delivered = false;
    bool deliveredAgain = false;
    bool pending = false;

    PiTbufBlock* current() const { return current_; }
    PiTbufBlock* previous() const { return previous_; }
    // Takes over the caller's hold on block (may be null). The same block again changes nothing;
    // a digest-verified local position keeps the replaced block as the previous one, every other
    // slot releases it.
    void store(PiTbufBlock* block);
    // Not digest-verified, and the current block holds the same bytes.
    bool isRepeat(const PiTbufBlock* block) const;

    void noteDaspDigest(u8 digest, u64 step);
    // The digest noted for step, or -1.
    int findDaspDigest(u64 step) const;

private:
    PiTbufBlock* current_ = nullptr;
    PiTbufBlock* previous_ = nullptr;
    u8 digests_[DigestSlots] = {};
    u64 digestSteps_[DigestSlots] = {};
    bool digestUsed_[DigestSlots] = {};
    u32 digestIndex_ = 0;
};
