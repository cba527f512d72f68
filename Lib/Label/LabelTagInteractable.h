// What an avatar's name tag offers the highlight manager: the avatar's own interactions, none
// while the tag is hidden, titled with the tag's text and anchored under the tag.
#pragma once

#include "HostApi/PiWobInteractable.h"

class LabelTagLayout;

// Writes an interactable's name into a caller's buffer of length characters.
char* LabelInteractableName(char* buffer, u32 length, const char* name);

class LabelTagInteractable final : public PiWobInteractable
{
public:
    // avatar: the tracker's interactable of the avatar (may be null).
    LabelTagInteractable(LabelTagLayout& layout, u64 doid, PiWobInteractable* avatar);

    PiWobInteractable* avatar() const { return avatar_; }

    // Calls into the avatar's interactable run inside a fault guard.
    int numInteractions(PiWobAvatar* user) override;
    StringId interaction(int index, PiWobAvatar* user, bool* shown) override;
    bool executeNthInteraction(int index, PiWobAvatar* user) override;
    // A tag takes no interaction by name (logged).
    bool executeNamedInteraction(const StringId& name, PiWobAvatar* user) override;
    char* interactableName(char* buffer, u32 length) override;
    StringId highlightTitle(int index, PiWobAvatar*) override { return title(index); }
    bool highlightScreenAnchor(int anchor, int* x, int* y) override { return screenAnchor(anchor, x, y); }
    // Title 0 is the tag's text.
    StringId title(int index) const;
    // Pixels: the middle of the tag's bottom edge; false unless mode is 0.
    bool screenAnchor(int mode, int* x, int* y) const;

private:
    bool hidden() const;

    LabelTagLayout& layout_;
    u64 doid_;
    PiWobInteractable* avatar_;
};
