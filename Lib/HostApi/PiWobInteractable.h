// The interaction face of a world object, asked for by its interface name: what an avatar may do
// with the object. The operations keep their slot order; each answers a neutral value unless an
// object overrides it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class GrasterDesc;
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

    // ---- What the object highlights ask beyond the interactions. The highlight's world points
    // come from highlightAnchor (0: where the highlight stands, 1: the point it refers to), its
    // image from highlightIcon unless highlightIconImage gives one.
    // Its titles: 0 the menu title (the object's name unless overridden), 1 the heading, 2 the
    // hint wording, 3 and 4 further hint lines.
    virtual StringId highlightTitle(int index, PiWobAvatar* user)
    {
        (void)user;
        return index == 0 ? objectName(false) : StringId();
    }
    // The first interaction shown to the user; -1 when none is.
    virtual int firstEnabledInteraction(PiWobAvatar* user)
    {
        const int n = numInteractions(user);
        for (int i = 0; i < n; ++i) {
            bool shown = false;
            interaction(i, user, &shown);
            if (shown)
                return i;
        }
        return -1;
    }
    // Pixels; false when the object gives no screen point for that anchor (then highlightAnchor
    // is asked for a world point).
    virtual bool highlightScreenAnchor(int anchor, int* x, int* y)
    {
        (void)anchor;
        (void)x;
        (void)y;
        return false;
    }
    // Interaction names written as given instead of upper-cased.
    virtual bool keepsCase(int index)
    {
        (void)index;
        return false;
    }
    // An image drawn in the ring instead of highlightIcon's, or null; flashing is set while it
    // should flash.
    virtual const GrasterDesc* highlightIconImage(bool* flashing)
    {
        *flashing = false;
        return nullptr;
    }
    // Whether the object wants its highlight shown now, and whether it takes proximity hints.
    virtual bool wantsHighlight() { return true; }
    virtual bool wantsHint() { return true; }
    // Whether the proximity hint stays instead of fading out.
    virtual bool hintStays() { return false; }
    // Whether an off-screen highlight is shown as a marker at the bottom edge instead.
    virtual bool wantsEdgeMarker() { return false; }
    // Whether the highlight is drawn only while active or near the pointer.
    virtual bool nearPointer() { return false; }
    // Whether the object is in its alternate state (drawn in another colour).
    virtual bool alternateState() { return false; }
    // Whether the object is highlighted only while nothing stands between it and the user, and
    // whether that user is exempt from the test.
    virtual bool wantsLineOfSight() { return false; }
    virtual bool exemptsFromLineOfSight(PiWobAvatar* user)
    {
        (void)user;
        return false;
    }

protected:
    ~PiWobInteractable() = default;
};
