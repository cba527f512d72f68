// One entry area of an activity zone (four per zone root): where the world places the spot in
// front of a door (its centre and trigger radius while it is registered) and what an avatar there
// may do with it: Enter while outside the zone, Exit while inside, and About (the zone object's
// information page). The area asks its owner, the zone root, for its geometry, whether an object
// is inside, and to carry its requests out.
#pragma once

#include "Activity/ActivobEntryGeometry.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "ZamtaCore/StringId.h"

class PixActivobEntryAreaOwner
{
public:
    virtual u64 zoneDoid() = 0;
    virtual const ActivobEntryAreaGeometry& areaGeometry(u32 index) = 0;
    virtual FastOri zoneOrientation() = 0;
    // Whether the object with the doid stands in the zone.
    virtual bool objectIsInside(u64 doid) = 0;
    // An entryRequest (or exitRequest) of the requester through the area, to the zone's deve sink.
    virtual void sendAreaRequest(bool entry, u64 requester, u32 area) = 0;
    virtual void showAboutPage(u64 zoneDoid) = 0;
    // The label of the area's interactions: the zone's name.
    virtual StringId zoneName() = 0;

protected:
    ~PixActivobEntryAreaOwner() = default;
};

class ActivobEntryArea final : public PiWobPresence, public PiWobInteractable
{
public:
    static constexpr int InteractionCount = 3;

    ActivobEntryArea(PixActivobEntryAreaOwner* owner, u32 index) : owner_(owner), index_(index) {}
    u32 index() const { return index_; }

    // PiWobPresence: the zone's doid; the centre and trigger radius while registered (1 otherwise).
    void* presenceQueryInterface(const StringId& name, s32 index) override;
    u64 presenceDoid() override { return owner_->zoneDoid(); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override;

    // PiWobInteractable: Enter, Exit, About (every one Unknown without a door).
    int numInteractions(PiWobAvatar*) override { return InteractionCount; }
    StringId interaction(int number, PiWobAvatar* avatar, bool* applicable) override;
    bool executeNthInteraction(int number, PiWobAvatar* avatar) override;
    // Named interactions are not taken (logged).
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override;
    int defaultInteraction(PiWobAvatar* avatar) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override;
    StringId objectName(bool alternative) override;

private:
    bool inside(PiWobAvatar* avatar);

    PixActivobEntryAreaOwner* owner_;
    u32 index_;
};

// The word of an area interaction.
StringId ActivobAreaWordText(ActivobAreaWord word);
