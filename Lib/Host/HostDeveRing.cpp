/*
 * Copies each deve into a fixed ring and hands out pointers to its slots, valid until the next add
 * or clear.
 */
#include "Host/HostDeveRing.h"

void HostDeveRing::add(u64 authDoid, const u8* data, u32 length, double now)
{
    if (now - lastTime_ > StaleAfter)
        clear();
    Entry& e = slots_[writeIndex_];
    e.authDoid = authDoid;
    e.data.assign(data, data + length);
    used_[writeIndex_] = true;
    writeIndex_ = (writeIndex_ + 1) % Slots;
    lastTime_ = now;
}

void HostDeveRing::clear()
{
    for (u32 i = 0; i < Slots; ++i) {
        slots_[i] = Entry{};
        used_[i] = false;
    }
    writeIndex_ = 0;
}

std::vector<const HostDeveRing::Entry*> HostDeveRing::entries() const
{
    std::vector<const Entry*> out;
    for (u32 i = 0; i < Slots; ++i) {
        // Starts at the next slot to write, which is the oldest once the ring is full.
        const u32 at = (writeIndex_ + i) % Slots;
        if (used_[at])
            out.push_back(&slots_[at]);
    }
    return out;
}
