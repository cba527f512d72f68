// The UI event helper of a window without a UI manager of its own: it routes each event to the
// holder of the mouse focus, the modal, keyboard or priority focus, the element under the pointer
// or a default sink, in stages; and it is the focus distributor the window gives its elements.
#pragma once

#include "GuiElement/GuiElementContainerHelper1.h"
#include "Ui/PiUiFocusDistributor.h"
#include "ZamtaCore/RunMode.h"

// Answers the presence at a point of a window when no element there does.
class PiUiPresenceDirectory
{
public:
    virtual PiUiPresence* uiPresenceAt(int x, int y) = 0;

protected:
    ~PiUiPresenceDirectory() = default;
};

// Told of an event about to go to the presence found under the pointer at (x, y).
class PiGuiWindowEventObserver
{
public:
    virtual void onUiEventToPresence(UiEvent& event, int x, int y) = 0;

protected:
    ~PiGuiWindowEventObserver() = default;
};

// Gives the sink that events nothing else took go to last (may be null).
class PiGuiWindowDefaultSinkSource
{
public:
    virtual PiUiEventSink* uiEventSink() = 0;

protected:
    ~PiGuiWindowDefaultSinkSource() = default;
};

// Made Frozen; deleteMe during a dispatch waits until the dispatch has returned.
class PoGuiWindowEventHelper : public RunModeMixIn
{
public:
    // Forgets every source, holder and observer.
    virtual void reset() = 0;
    // Asked for its PiUiPresenceDirectory (by interface name) when no element is under the point.
    virtual void setPresenceDirectorySource(PiUiPresence* source) = 0;
    virtual void setGuiElementContainer(PiGuiElementContainer* container) = 0;
    virtual void setEventObserver(PiGuiWindowEventObserver* observer) = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual PiUiFocusDistributor* uiFocusDistributor() = 0;
    virtual void setDefaultSinkSource(PiGuiWindowDefaultSinkSource* source) = 0;
};

PoGuiWindowEventHelper* NewGuiWindowEventHelper();
