// The buggy's named interactions: getting out, driving (or "Locked"), locking and unlocking,
// the three passenger seats, two carrying slots, "About", in that order, then the parts
// framework's menu entries. The seat interactions are the seat helpers' own getting-on and leaving
// answers.
#pragma once

#include "HostApi/PiWobInteractable.h"
#include "ZamtaBase/ZamtaBase.h"

class DswobSeatHelper;
class PartsFramework;
class PixEnvironment;

// What the interactions read of the buggy and ask it to do.
class PixBuggyInteractionsOwner
{
public:
    // The seat's helper (0 the driver's, 1 to 3 the passengers'), null while none.
    virtual DswobSeatHelper* interactionSeat(int seat) = 0;
    // The rider of the seat at the step, 0 when empty.
    virtual u64 interactionRiderAt(int seat, s64 step) = 0;
    // The step interactions are judged at.
    virtual s64 interactionStep() = 0;
    virtual bool locked() = 0;
    virtual bool doesUnlock() = 0;
    // Whether the buggy stands in an activity zone of its owner's.
    virtual bool inOwnerZone() = 0;
    virtual u64 ownerDoid() = 0;
    virtual u64 productId() = 0;
    // Asks the source of truth to lock (true) or unlock the buggy.
    virtual void requestLock(bool lock) = 0;
    virtual PixEnvironment* interactionEnvironment() = 0;
    // The parts framework whose menu entries follow the buggy's own; null while none.
    virtual PartsFramework* interactionParts() = 0;

protected:
    ~PixBuggyInteractionsOwner() = default;
};

// Interaction indexes.
enum BuggyInteraction : int
{
    BuggyInteractionGetOut = 0,
    BuggyInteractionDrive = 1,
    BuggyInteractionLock = 2,
    BuggyInteractionRideShotgun = 3,
    BuggyInteractionRideBackLeft = 4,
    BuggyInteractionRideBackRight = 5,
    BuggyInteractionCarry = 6,
    BuggyInteractionCarryUse = 7,
    BuggyInteractionAbout = 8,
    BuggyInteractionCount = 9,
};

class BuggyInteractions final : public PiWobInteractable
{
public:
    explicit BuggyInteractions(PixBuggyInteractionsOwner* owner) : owner_(owner) {}

    int numInteractions(PiWobAvatar* avatar) override;
    StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override;
    // "use" runs the carrying slot's second interaction, "About" shows the product; any other
    // name is refused (logged, false).
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    // The first shown interaction of 0 to 8; -1 when none.
    int defaultInteraction(PiWobAvatar* avatar) override;

private:
    // The framework's entry n for the avatar: its name, or null when it names none.
    StringId partsEntry(int n, PiWobAvatar* avatar);
    // The seat the avatar rides at the step, -1 when none.
    int seatOf(PiWobAvatar* avatar, s64 step);
    // Locked against the avatar: locked, in the owner's zone and the avatar not the owner.
    bool lockedFor(PiWobAvatar* avatar);
    // Only the owner locks and unlocks, where the buggy unlocks and stands in the owner's zone.
    bool mayLock(PiWobAvatar* avatar);
    void showProduct();

    PixBuggyInteractionsOwner* owner_;
};
