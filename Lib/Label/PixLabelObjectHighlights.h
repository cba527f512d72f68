// The object-highlight manager as the label managers see it: objects registered to get a ring and
// a menu of their interactions (name tags, the current help tip), and the pointer over a tag.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiEventSink;
class PiWobInteractable;

// The environment pointer variable the highlight manager publishes its face under.
constexpr const WChar* LabelObjectHighlightsEnvName = u"labelObjectHighlights";

class PixLabelObjectHighlights
{
public:
    // At most one menu shown at a time.
    virtual void setOneMenu(bool on) = 0;
    // Menus shown without the main menu expanded.
    virtual void setMenusWithoutCtrl(bool on) = 0;
    // Not 0: proximity hints are shown.
    virtual void setHelperHighlight(s32 value) = 0;
    virtual s32 helperHighlight() = 0;
    // isLabel: a name tag; isHelper: the help tip, which becomes the centre of attention.
    virtual void addHighlight(PiWobInteractable* object, bool isLabel, bool isHelper) = 0;
    virtual void removeHighlight(PiWobInteractable* object) = 0;
    virtual void setHovered(PiWobInteractable* object) = 0;
    virtual void clearHovered(PiWobInteractable* object) = 0;
    virtual void setChoiceOpen(PiWobInteractable* object, bool open) = 0;
    // The sink the client window's UI events reach (as a spy) with the pointer: a position change
    // sets the pointer, a delta moves it; null where none is wanted.
    virtual PiUiEventSink* pointerSink() { return nullptr; }

protected:
    ~PixLabelObjectHighlights() = default;
};
