// The status bar element: the platform's status strip along the bottom of the native window, in
// parts with a text each and an optional size grip. It is itself a small element constructor that
// makes progress bars inside its parts.
#pragma once

#include "GuiElement/GuiElementNativeElement.h"

struct GraPointRect;

class PixGuiElementStatusBar
{
public:
    virtual PiGuiElementBasicAttributes* guiElementBasicAttributes() = 0;
    // Makes only progress bars, once the status bar's window exists.
    virtual PiGuiElementConstructor* guiElementConstructor() = 0;
    // At most 10 parts; a width of 0 or less stretches.
    virtual void setParts(int count, const int* widths) = 0;
    virtual int numParts() = 0;
    // False for an index not below the number of parts or before the window exists.
    virtual bool getPartRect(int part, GraPointRect* rect) = 0;
    virtual bool setPartText(int part, const WChar* text) = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual int statusBarRunMode() = 0;
    virtual void setStatusBarRunMode(int mode) = 0;

protected:
    ~PixGuiElementStatusBar() = default;
};
