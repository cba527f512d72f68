// The focus distributor a window gives to its elements: four kinds of focus, each held by at most
// one holder, and the sink that passes on events an element does not take.
#pragma once

#include "Ui/UiEvent.h"

class PiUiFocusHolder
{
public:
    // Another holder took the focus this one held.
    virtual void onUiFocusLost() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;

protected:
    ~PiUiFocusHolder() = default;
};

class PiUiFocusDistributor
{
public:
    // The mouse, modal and keyboard setters tell the previous holder onUiFocusLost; the priority
    // setter only stores.
    virtual void setMouseFocus(PiUiFocusHolder* holder) = 0;
    virtual PiUiFocusHolder* mouseFocus() = 0;
    virtual void setModalFocus(PiUiFocusHolder* holder) = 0;
    virtual PiUiFocusHolder* modalFocus() = 0;
    virtual void setKeyboardFocus(PiUiFocusHolder* holder) = 0;
    virtual PiUiFocusHolder* keyboardFocus() = 0;
    virtual void setPriorityFocus(PiUiFocusHolder* holder) = 0;
    virtual PiUiFocusHolder* priorityFocus() = 0;
    virtual PiUiEventSink* passOnUiEventSink() = 0;

protected:
    ~PiUiFocusDistributor() = default;
};
