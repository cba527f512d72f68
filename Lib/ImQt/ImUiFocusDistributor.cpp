/*
 * Stores the holder of each focus and tells a replaced mouse, modal or keyboard holder that it
 * lost it.
 */
#include "ImQt/ImUiFocusDistributor.h"

#include "Fid/Fid.h"

void ImUiFocusDistributor::take(PiUiFocusHolder** slot, PiUiFocusHolder* holder)
{
    FidInnerScope domain(owner_);
    // Setting the same holder again sends no notice. The slot changes after the call, so a query
    // made during onUiFocusLost still returns the previous holder.
    PiUiFocusHolder* previous = *slot;
    if (previous != nullptr && previous != holder) {
        FidGuardedCall(previous, [&] { previous->onUiFocusLost(); });
    }
    *slot = holder;
}

void ImUiFocusDistributor::setPriorityFocus(PiUiFocusHolder* holder)
{
    FidInnerScope domain(owner_);
    priority_ = holder;
}
