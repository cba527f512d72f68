// The interaction face of a world object, asked for by its interface name: what an avatar may do
// with the object. The operations keep their slot order; each answers a neutral value unless an
// object overrides it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiGraAsset;
class PiWobAvatar;

// Reports the direction the label highlights place an object's highlight by.
class PixWobHighlightDirection
{
public:
    virtual Triple highlightDirection() = 0;

protected:
    ~PixWobHighlightDirection() = default;
};

// What the label highlights give an object whose highlight anchor they ask for.
class PixWobHighlightContext
{
public:
    virtual PixWobHighlightDirection* direction() = 0;

protected:
    ~PixWobHighlightContext() = default;
};

class PiWobInteractable
{
public:
    // The number of interactions the object offers the avatar; 0: none (it does not take that
    // avatar).
    virtual int numInteractions(PiWobAvatar* avatar) = 0;
    // The index-th interaction's name (null when none) and whether it is shown to the avatar.
    virtual StringId interaction(int index, PiWobAvatar* avatar, bool* shown)
    {
        (void)index;
        (void)avatar;
        *shown = false;
        return StringId();
    }
    virtual bool executeNthInteraction(int index, PiWobAvatar* avatar)
    {
        (void)index;
        (void)avatar;
        return false;
    }
    // Runs the interaction of that name for the avatar; false when the object does not take it.
    virtual bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar)
    {
        (void)name;
        (void)avatar;
        return false;
    }
    virtual int interactionState(PiWobAvatar* avatar)
    {
        (void)avatar;
        return 0;
    }
    virtual void* interactableQueryInterface(const StringId& name, s32 index)
    {
        (void)name;
        (void)index;
        return nullptr;
    }
    virtual char* interactableName(char* buffer, u32 length)
    {
        if (length > 0)
            buffer[0] = 0;
        return buffer;
    }
    virtual void interactableBase7() {}
    virtual void interactableBase8() {}
    // The object's name; null when asked with the flag set.
    virtual StringId objectName(bool flag)
    {
        (void)flag;
        return StringId();
    }
    // The icon the highlight shows over the object, or null.
    virtual PiGraAsset* highlightIcon() { return nullptr; }
    virtual int reserved11() { return 0; }
    // Where the object's highlight stands: true with the point given.
    virtual bool highlightAnchor(int mode, PixWobHighlightContext* context, Triple* point)
    {
        (void)mode;
        (void)context;
        (void)point;
        return false;
    }
    // Whether the avatar may put the object away now.
    virtual bool canPutAway(PiWobAvatar* avatar)
    {
        (void)avatar;
        return false;
    }
    virtual void interactableBase14() {}
    virtual void interactableBase15() {}
    virtual void interactableBase16() {}
    // Whether the object is marking the models of its group in or out of its kill list now.
    virtual bool inKillMode() { return false; }
    // The index-th interaction as menu kind 0 (the object's menu) or 1 shows it: its name (null
    // when none), whether it is offered, and an extra byte (1: offered under a restricted name).
    // Without an answer of its own the object's menu shows what interaction() answers.
    virtual StringId nthInteraction(int menuKind, int index, PiWobAvatar* avatar, bool* offered, u8* extra)
    {
        *extra = 0;
        if (menuKind != 0) {
            *offered = false;
            return StringId();
        }
        return interaction(index, avatar, offered);
    }
    // The index of the interaction a plain click performs; -1 for none.
    virtual int defaultInteraction(PiWobAvatar* avatar)
    {
        (void)avatar;
        return -1;
    }
    virtual bool acceptsMenuKind(int kind) { return kind == 0; }

protected:
    ~PiWobInteractable() = default;
};
