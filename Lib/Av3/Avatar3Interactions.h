// What other users may do with an avatar shown to them: view its profile, message it, add it to
// their buddies, e-mail it, ignore or stop ignoring it, moderate it, and add or read their
// annotation on it. Each runs as a GUI command handed to the action facilitator.
#pragma once

#include "HostApi/PiWobInteractable.h"

class PixEnvironment;
class PixAvatarDirectory;

// The avatar the interactions belong to.
class PixAv3InteractionsSubject
{
public:
    virtual u64 interactionsDoid() = 0;
    virtual PixEnvironment* interactionsEnvironment() = 0;
    // The avatar directory of the world (null without one).
    virtual PixAvatarDirectory* interactionsDirectory() = 0;
    virtual void* interactionsInterface(const StringId& name, int index) = 0;

protected:
    ~PixAv3InteractionsSubject() = default;
};

constexpr int Avatar3InteractionCount = 9;

class Avatar3Interactions final : public PiWobInteractable
{
public:
    explicit Avatar3Interactions(PixAv3InteractionsSubject* subject) : subject_(subject) {}

    int numInteractions(PiWobAvatar*) override { return Avatar3InteractionCount; }
    StringId interaction(int index, PiWobAvatar* asker, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* asker) override;
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* asker) override;
    int defaultInteraction(PiWobAvatar* asker) override;
    void* interactableQueryInterface(const StringId& name, s32 index) override
    {
        return subject_->interactionsInterface(name, index);
    }
    char* interactableName(char* buffer, u32 length) override;
    // The menu title: the directory's name of the avatar, none while it is not known.
    StringId objectName(bool flag) override;
    // The GUI command of interaction i (null for an index out of range).
    static const WChar* ActionOf(int index);

    // The avatar's name from the directory, or null when the directory has none.
    const WChar* directoryName();

private:
    bool available(int index, PiWobAvatar* asker);

    PixAv3InteractionsSubject* subject_;
};
