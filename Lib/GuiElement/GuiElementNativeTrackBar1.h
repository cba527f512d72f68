// The native track bar and progress bar elements: a slider the user drags, whose value, range,
// step and page live in the platform track bar; and a smooth progress bar that only shows a
// position, whose range and position the element keeps.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

class PixGuiElementTrackBarUser
{
public:
    virtual void onSliderValueChanged(int value) = 0;

protected:
    ~PixGuiElementTrackBarUser() = default;
};

class PixGuiElementTrackBar
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    // Null removes the user.
    virtual void setGuiElementTrackBarUser(PixGuiElementTrackBarUser* user) = 0;
    // Kept by the platform track bar also while it has no window.
    virtual void setSliderValue(int value) = 0;
    virtual int sliderValue() = 0;
    virtual void setSliderMin(int minimum) = 0;
    virtual int sliderMin() = 0;
    virtual void setSliderMax(int maximum) = 0;
    virtual int sliderMax() = 0;
    virtual void setSliderStep(int step) = 0;
    virtual int sliderStep() = 0;
    virtual void setSliderPage(int page) = 0;
    virtual int sliderPage() = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    virtual int trackBarRunMode() = 0;
    virtual void setTrackBarRunMode(int mode) = 0;

protected:
    ~PixGuiElementTrackBar() = default;
};

class PixGuiElementProgressBar
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    virtual PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() = 0;
    virtual void setRange(int low, int high) = 0;
    // The stored range (0 and 100 until set).
    virtual void range(int* low, int* high) = 0;
    virtual void setProgressPos(int position) = 0;
    virtual int progressPos() = 0;
    virtual int progressBarRunMode() = 0;
    virtual void setProgressBarRunMode(int mode) = 0;

protected:
    ~PixGuiElementProgressBar() = default;
};

// A progress bar for a status bar: made Frozen with the status bar's own element constructor and
// no parent widgit (it sits at its own position inside the status bar); the caller sets its
// widgit index and runs it.
GuiElementNativeElement* NewGuiElementEmbeddedProgressBar(PixUiElementConstructor* constructor,
                                                          PixGuiElementProgressBar** face);
