/*
 * Holds up to two blocks by reference and releases what it drops. store reads code and distType to
 * decide whether the replaced block becomes the previous one, so both must be set before it is
 * called. The digest ring is independent of the blocks.
 */
#include "Host/HostDaspState.h"

#include "Tbuf/PiTbufBlock.h"

HostDaspState::~HostDaspState()
{
    if (current_)
        current_->release(__FILE__, __LINE__);
    if (previous_)
        previous_->release(__FILE__, __LINE__);
}

void HostDaspState::store(PiTbufBlock* block)
{
    if (block == current_) {
        // The caller's hold on the block already kept is given back.
        if (block)
            block->release(__FILE__, __LINE__);
        return;
    }
    if (code == LocalPositionCode && distType == DigestVerified) {
        if (previous_)
            previous_->release(__FILE__, __LINE__);
        previous_ = current_;
    } else if (current_) {
        current_->release(__FILE__, __LINE__);
    }
    current_ = block;
}

bool HostDaspState::isRepeat(const PiTbufBlock* block) const
{
    return distType != DigestVerified && current_ && block && current_->equals(block);
}

void HostDaspState::noteDaspDigest(u8 digest, u64 step)
{
    digests_[digestIndex_] = digest;
    digestSteps_[digestIndex_] = step;
    digestUsed_[digestIndex_] = true;
    // After the fourth slot the index returns to 0, so the fifth digest overwrites the first.
    digestIndex_ = (digestIndex_ + 1) % DigestSlots;
}

int HostDaspState::findDaspDigest(u64 step) const
{
    // digestUsed_ keeps an empty slot from matching step 0.
    for (u32 i = 0; i < DigestSlots; ++i)
        if (digestUsed_[i] && digestSteps_[i] == step)
            return digests_[i];
    return -1;
}
