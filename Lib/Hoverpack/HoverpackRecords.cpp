/*
 * Makes the marshallers for the replicated state and the pilot input, and keeps the table that
 * carries ball states from simulator to viewable. Entries are found by a linear scan over object
 * and ball, and a write copies the contact state so that its pointers do not lead back into the
 * simulator's own record.
 */
#include "Hoverpack/HoverpackRecords.h"

#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"

// Field order follows HoverpackSimState: the flags and orientation, then height, cruise, heading
// and heading rate with their range and precision.
const char16_t* const HoverpackSimStateFormat =
    u"%B%B%O%0.0,100.0,0.01f%0.0,100.0,0.01f%-180.0,180.0,0.01f%-30.0,30.0,0.001f";
const char16_t* const HoverpackPilotInputFormat = u"%0,65535u";

PixMarshaller* NewHoverpackSimStateMarshaller() { return GetMarshallerFormatStringCreator()(HoverpackSimStateFormat); }

PixMarshaller* NewHoverpackPilotInputMarshaller()
{
    return GetMarshallerFormatStringCreator()(HoverpackPilotInputFormat);
}

HoverpackBallStateTable& HoverpackBallStateTable::Shared()
{
    static HoverpackBallStateTable* table = [] {
        FidSystemScope system;
        return new HoverpackBallStateTable();
    }();
    return *table;
}

namespace {

// The copy's deepest contact points into its own slots, not the original's.
void Keep(RovivBallContactState* to, const RovivBallContactState& from)
{
    *to = from;
    // Cleared first, so a source whose deepest lies in none of its slots yields null.
    to->deepest = nullptr;
    for (int i = 0; i < RovivContactSlotCount; ++i)
        if (from.deepest == &from.slots[i])
            to->deepest = &to->slots[i];
    // Copied as they are, these would still point at the original's data.
    to->stretch = to->unstretch = nullptr;
}

}  // namespace

bool HoverpackBallStateTable::write(u64 doid, const HoverpackSimState& state, u32 ball,
                                    const RovivBallContactState& contact, s64 step)
{
    for (size_t i = 0; i < count_; ++i) {
        Entry& e = entries_[i];
        if (e.doid != doid || e.ball != ball)
            continue;
        // An equal step still overwrites; only an older one is dropped.
        if (step < e.step)
            return false;
        e.state = state;
        Keep(&e.contact, contact);
        e.step = step;
        return true;
    }
    if (count_ == Capacity)
        return false;
    Entry& e = entries_[count_++];
    e.doid = doid;
    e.state = state;
    e.ball = ball;
    Keep(&e.contact, contact);
    e.step = step;
    return true;
}

const HoverpackBallStateTable::Entry* HoverpackBallStateTable::find(u64 doid, u32 ball) const
{
    for (size_t i = 0; i < count_; ++i)
        if (entries_[i].doid == doid && entries_[i].ball == ball)
            return &entries_[i];
    return nullptr;
}

void HoverpackBallStateTable::remove(u64 doid)
{
    size_t kept = 0;
    for (size_t i = 0; i < count_; ++i)
        if (entries_[i].doid != doid)
            entries_[kept++] = entries_[i];
    count_ = kept;
}
