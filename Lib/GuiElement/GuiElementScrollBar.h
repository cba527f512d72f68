// The drawn vertical scroll bar that scrolling elements put beside their content: a 19-pixel bar
// with a raised border, up and down arrow buttons and a thumb sized by the visible share of the
// content, arrow auto-repeat on the event queue, track paging and thumb dragging.
#pragma once

#include "GuiElement/GuiElementFaces.h"
#include "Ui/PiUiFocusDistributor.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiGraAssetManager;
class PoGraContainerWidgit;
struct GraAssetBlockDesc;

// Implemented by the owner of a scroll bar: the content's extent and the news of a new position.
class PiGuiElementScrollerUser
{
public:
    virtual void onScrollPositionChanged(int position) = 0;
    virtual int maximumScrollPosition() = 0;
    virtual int minimumScrollPosition() = 0;

protected:
    ~PiGuiElementScrollerUser() = default;
};

class PiGuiElementScrollPosition
{
public:
    // A change re-places the bar and updates the buttons' states.
    virtual void setScrollBarShown(bool shown) = 0;
    virtual bool scrollBarShown() = 0;
    // Clamped to the user's minimum (or the override) and maximum.
    virtual void setScrollPosition(int position) = 0;
    virtual int scrollPosition() = 0;

protected:
    ~PiGuiElementScrollPosition() = default;
};

class PiGuiElementScrollBar
{
public:
    virtual void setLineStep(int step) = 0;
    virtual void setScrollBarRunMode(int mode) = 0;
    // Replaces the user's minimum from now on.
    virtual void setMinimumScrollPosition(int minimum) = 0;
    // 1 left, 2 right; re-places the bar.
    virtual void setSide(int side) = 0;
    virtual int side() = 0;
    virtual PiGuiElementScrollPosition* scrollPositionControl() = 0;

protected:
    ~PiGuiElementScrollBar() = default;
};

constexpr int GuiScrollBarWidth = 19;

class PoGuiElementScrollBar : public RunModeMixIn
{
public:
    // The bar becomes the next child of this widgit when it starts.
    virtual void setParentGraContainerWidgit(PoGraContainerWidgit* parent) = 0;
    virtual void setWidgitScrollable(PiWidgitScrollable* scrollable) = 0;
    virtual void setGraAssetManager(PiGraAssetManager* manager) = 0;
    virtual void setGraAssetBlockId(const GraAssetBlockDesc* block) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setGuiElementScrollerUser(PiGuiElementScrollerUser* user) = 0;
    virtual void setGrasterFormat(int format) = 0;
    // Lays the bar out in its parent again, places it, updates the buttons and the thumb.
    virtual void refreshScrollBar() = 0;
    virtual void recalculateThumbLength() = 0;
    // The bar's width when shown, else 0.
    virtual int scrollBarWidth() = 0;
    virtual PiUiPresence* uiPresence() = 0;
    virtual PiGuiElementScrollBar* guiElementScrollBar() = 0;
};

PoGuiElementScrollBar* NewGuiElementScrollBar();

// What an owner gives its scroll bar.
struct GuiScrollBarServices
{
    PoGraContainerWidgit* parent = nullptr;
    PiWidgitScrollable* scrollable = nullptr;
    PiGraAssetManager* assets = nullptr;
    const GraAssetBlockDesc* block = nullptr;
    PiUiFocusDistributor* focus = nullptr;
    PiEventQueue* queue = nullptr;
    PiGuiElementScrollerUser* user = nullptr;
    int format = 0;
};
// A scroll bar given those services and set operating.
PoGuiElementScrollBar* NewOperatingGuiElementScrollBar(const GuiScrollBarServices& services);

// The thumb's length and top (in pixels below the up button) for a bar of barHeight pixels over
// content from minimum to maximum at the given position.
void GuiScrollBarThumb(int barHeight, int maximum, int minimum, int position, int* length, int* top);
// The thumb's top for a thumb of the given length.
int GuiScrollBarThumbTop(int barHeight, int maximum, int minimum, int position, int length);
// The scroll position of a thumb whose top lies at t in bar coordinates (the up button included).
int GuiScrollBarPositionOfThumb(int t, int barHeight, int maximum, int minimum);
