// What a highlighted object tells the object highlights beyond the interactable's interactions,
// answered by its interactable under LabelHighlightSourceName.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiWobAvatar;
class GrasterDesc;

// The interface name under which an interactable answers its highlight source.
constexpr const WChar* LabelHighlightSourceName = u"labelHighlightSource";

// What a highlighted object tells beyond the interactable's interactions: its titles (0: the
// menu title, 1: the heading, 2: the hint wording, 3 and 4: further hint lines), its first
// enabled interaction and where on the screen its highlight stands.
class PixLabelHighlightSource
{
public:
    virtual StringId highlightTitle(int index, PiWobAvatar* user) = 0;
    // -1 when none is enabled for the user.
    virtual int firstEnabledInteraction(PiWobAvatar* user) = 0;
    // Pixels; false when the object gives no screen point for that anchor.
    virtual bool highlightScreenAnchor(int anchor, int* x, int* y) = 0;
    // Interaction names written as given instead of upper-cased.
    virtual bool keepsCase(int index)
    {
        (void)index;
        return false;
    }
    // Where in the world the highlight stands (anchor 0) and the point it refers to (anchor 1),
    // asked when the object gives no screen point; false when it gives none.
    virtual bool highlightWorldAnchor(int anchor, Triple* point)
    {
        (void)anchor;
        (void)point;
        return false;
    }
    // The image shown in the highlight's ring instead of the arrow, or null; flashing is set while
    // it should flash.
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
    ~PixLabelHighlightSource() = default;
};
