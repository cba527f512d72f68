// The window frame sizes the window layer computes outer sizes with, in pixels. X window managers
// draw their own frames (and Xvfb runs without one), so these are our own fixed table; where a
// window manager reports a window's real frame, the reported outer geometry wins.
#pragma once

struct Win32FrameMetrics
{
    static constexpr int border = 1;         // thin border, each side
    static constexpr int thickFrame = 4;     // resizable frame, each side
    static constexpr int caption = 19;       // title bar
    static constexpr int menuBar = 19;       // one row of menu bar
    static constexpr int scrollBar = 16;     // width of a vertical, height of a horizontal bar
    static constexpr int smallIcon = 16;
};
