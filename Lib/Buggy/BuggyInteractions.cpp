#include "Buggy/BuggyInteractions.h"

#include "AppApi/PixClientAboutProductAssistant.h"
#include "Buggy/BuggySeat.h"
#include "Dswob/DswobSeatHelper.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "LogApi/Log.h"
#include "Parts/PartsFramework.h"

namespace {

LogFacilityHandle sLog(u"Buggy");

// The seat helpers' own interactions.
constexpr int SeatGetOn = 0;
constexpr int SeatLeave = 1;

}  // namespace

int BuggyInteractions::numInteractions(PiWobAvatar*)
{
    PartsFramework* parts = owner_->interactionParts();
    return BuggyInteractionCount + (parts != nullptr ? static_cast<int>(parts->menuItemCount()) : 0);
}

StringId BuggyInteractions::partsEntry(int n, PiWobAvatar* avatar)
{
    PartsFramework* parts = owner_->interactionParts();
    if (parts == nullptr || avatar == nullptr || n < 0 || n >= static_cast<int>(parts->menuItemCount()))
        return StringId();
    return parts->menuItemText(false, avatar->doid());
}

int BuggyInteractions::seatOf(PiWobAvatar* avatar, s64 step)
{
    if (avatar == nullptr)
        return -1;
    const u64 doid = avatar->doid();
    for (int seat = 0; seat < BuggySeatCount; ++seat)
        if (doid != 0 && owner_->interactionRiderAt(seat, step) == doid)
            return seat;
    return -1;
}

bool BuggyInteractions::lockedFor(PiWobAvatar* avatar)
{
    return owner_->locked() && owner_->inOwnerZone() && (avatar == nullptr || avatar->doid() != owner_->ownerDoid());
}

bool BuggyInteractions::mayLock(PiWobAvatar* avatar)
{
    return avatar != nullptr && avatar->doid() == owner_->ownerDoid() && owner_->doesUnlock() && owner_->inOwnerZone();
}

StringId BuggyInteractions::interaction(int index, PiWobAvatar* avatar, bool* shown)
{
    *shown = false;
    switch (index) {
    case BuggyInteractionGetOut: {
        const int seat = seatOf(avatar, owner_->interactionStep());
        DswobSeatHelper* helper = seat >= 0 ? owner_->interactionSeat(seat) : nullptr;
        if (helper != nullptr)
            helper->interactable()->interaction(SeatLeave, avatar, shown);
        return GetStringId(u"Get out");
    }
    case BuggyInteractionDrive: {
        DswobSeatHelper* helper = owner_->interactionSeat(0);
        if (helper != nullptr)
            helper->interactable()->interaction(SeatGetOn, avatar, shown);
        return lockedFor(avatar) ? GetStringId(u"Locked") : GetStringId(u"Drive");
    }
    case BuggyInteractionLock:
        *shown = mayLock(avatar);
        return owner_->locked() ? GetStringId(u"Unlock") : GetStringId(u"Lock");
    case BuggyInteractionRideShotgun:
    case BuggyInteractionRideBackLeft:
    case BuggyInteractionRideBackRight: {
        static const char16_t* const names[3] = {u"Ride shotgun", u"Ride back left", u"Ride back right"};
        DswobSeatHelper* helper = owner_->interactionSeat(index - BuggyInteractionRideShotgun + 1);
        if (helper != nullptr)
            helper->interactable()->interaction(SeatGetOn, avatar, shown);
        return GetStringId(names[index - BuggyInteractionRideShotgun]);
    }
    case BuggyInteractionAbout:
        *shown = owner_->productId() != 0;
        return GetStringId(u"About");
    default: {
        // The carrying slots have no helper yet.
        const StringId entry = index > BuggyInteractionAbout ? partsEntry(index - BuggyInteractionCount, avatar)
                                                             : StringId();
        if (!entry.isNull()) {
            *shown = true;
            return entry;
        }
        return GetStringId(u"Unknown");
    }
    }
}

bool BuggyInteractions::executeNthInteraction(int index, PiWobAvatar* avatar)
{
    switch (index) {
    case BuggyInteractionGetOut: {
        const int seat = seatOf(avatar, owner_->interactionStep());
        DswobSeatHelper* helper = seat >= 0 ? owner_->interactionSeat(seat) : nullptr;
        return helper != nullptr && helper->interactable()->executeNthInteraction(SeatLeave, avatar);
    }
    case BuggyInteractionDrive: {
        if (lockedFor(avatar))
            return false;
        DswobSeatHelper* helper = owner_->interactionSeat(0);
        return helper != nullptr && helper->interactable()->executeNthInteraction(SeatGetOn, avatar);
    }
    case BuggyInteractionLock:
        if (!mayLock(avatar))
            return false;
        owner_->requestLock(!owner_->locked());
        return true;
    case BuggyInteractionRideShotgun:
    case BuggyInteractionRideBackLeft:
    case BuggyInteractionRideBackRight: {
        DswobSeatHelper* helper = owner_->interactionSeat(index - BuggyInteractionRideShotgun + 1);
        return helper != nullptr && helper->interactable()->executeNthInteraction(SeatGetOn, avatar);
    }
    case BuggyInteractionAbout:
        showProduct();
        return true;
    default: {
        PartsFramework* parts = owner_->interactionParts();
        const int n = index - BuggyInteractionCount;
        if (parts == nullptr || avatar == nullptr || n < 0 || n >= static_cast<int>(parts->menuItemCount()))
            return false;
        parts->menuItemChosen(false, avatar->doid());
        return true;
    }
    }
}

void BuggyInteractions::showProduct()
{
    PixEnvironment* env = owner_->interactionEnvironment();
    PixClientAboutProductAssistant* about = env != nullptr ? GetClientAboutProductAssistant(env) : nullptr;
    if (about != nullptr)
        about->displayHelpForProduct(owner_->productId());
}

bool BuggyInteractions::executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
{
    if (name == GetStringId(u"use")) {
        executeNthInteraction(BuggyInteractionCarryUse, avatar);
        return true;
    }
    if (name == GetStringId(u"About")) {
        showProduct();
        return true;
    }
    ZLOG(sLog, 3, u"Buggy::executeNamedInteraction does not take interaction %ls\n", name.chars() ? name.chars() : u"");
    return false;
}

int BuggyInteractions::defaultInteraction(PiWobAvatar* avatar)
{
    for (int n = 0; n < BuggyInteractionCount; ++n) {
        bool shown = false;
        interaction(n, avatar, &shown);
        if (shown)
            return n;
    }
    return -1;
}
