// Design mode of the drawn elements: while resizable, a press takes the mouse focus and starts a
// move, the resize box resizes, and the element follows the pointer.
#pragma once

#include "GuiElement/GuiElementResizeBox.h"
#include "Ui/PiUiFocusDistributor.h"

class PiGuiElementBasicAttributes;
class PiGuiElementContainer;
class PiGuiElementUser;

enum class GuiDesignResult
{
    Handled,
    Character,   // a character event for the element's own typing
    NotHandled,  // goes on to the click notifications
};

class GuiElementDesignMode
{
public:
    GuiElementDesignMode(PoGraContainerWidgit* widgit, PiUiFocusHolder* holder, PixGuiElementResizeTarget* target,
                         PiGuiElementBasicAttributes* element)
        : widgit_(widgit), holder_(holder), target_(target), element_(element)
    {
    }
    ~GuiElementDesignMode() { dropBox(); }
    GuiElementDesignMode(const GuiElementDesignMode&) = delete;
    GuiElementDesignMode& operator=(const GuiElementDesignMode&) = delete;

    // On: makes the resize box the first time (8 pixels, anchored bottom-right), not started. Off:
    // gives up the mouse focus when design focus is held.
    void setResizable(bool resizable, bool withBox, PiUiFocusDistributor* focus);
    bool resizable() const { return resizable_; }
    bool designFocus() const { return designFocus_; }
    // Steps of the shared mouse handling after the event type was accepted; x and y are the
    // element's position inside its parent.
    GuiDesignResult handle(UiEvent& event, PiUiFocusDistributor* focus, PiGuiElementContainer* container, int x,
                           int y);
    // The focus holder lost the mouse focus: design focus ends and the box stops.
    void onFocusLost();
    // Stops and forgets everything: the box is destroyed.
    void reset();
    // The pointer of a mouse event inside the element.
    bool localPoint(const UiEvent& event, int* x, int* y);

private:
    void dropBox();

    PoGraContainerWidgit* widgit_;
    PiUiFocusHolder* holder_;
    PixGuiElementResizeTarget* target_;
    PiGuiElementBasicAttributes* element_;
    PoGuiElementResizeBox* box_ = nullptr;
    bool resizable_ = false;
    bool designFocus_ = false;
    bool resizing_ = false;
    bool moving_ = false;
    int dragX_ = 0;
    int dragY_ = 0;
};

// Passes an event to the focus distributor's pass-on sink.
void GuiElementPassOn(PiUiFocusDistributor* focus, UiEvent& event);
// The element user's click notifications: left up, left double click and right up (each only when
// asked for).
void GuiElementNotifyClicks(const UiEvent& event, PiGuiElementUser* user, const WChar* id,
                            PiGuiElementContainer* container, bool doubleAndRight);
// A side grown by delta as the resize box asks, never below 5 (nor past the largest int).
int GuiElementGrownSide(int value, int delta);
// Gives up the mouse and keyboard focus the holder has; true when it had the mouse focus.
bool GuiElementGiveUpFocus(PiUiFocusDistributor* focus, PiUiFocusHolder* holder);
