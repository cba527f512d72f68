// The platform window face as far as the event vocabulary needs it: its position and its parent.
// The window layer implements it; its other operations join it there.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixUiElementConstructor;

class PiUiWindow
{
public:
    // The parent window, or null for a top-level window.
    virtual PiUiWindow* parentUiWindow() = 0;
    // Outer left and top, relative to the parent (screen coordinates without a parent).
    virtual int windowX() = 0;
    virtual int windowY() = 0;
    // The client area's size in pixels (0 where the window has none to report).
    virtual int clientWidth() { return 0; }
    virtual int clientHeight() { return 0; }
    // Turns a point of the client area into screen coordinates, frame and caption included;
    // false (the point unchanged) where the window cannot tell.
    virtual bool clientToScreen(int* x, int* y)
    {
        static_cast<void>(x);
        static_cast<void>(y);
        return false;
    }
    // The window's native element factory (Flash movies among them); null where it has none.
    virtual PixUiElementConstructor* uiElementConstructor() { return nullptr; }

protected:
    ~PiUiWindow() = default;
};
