// Windows window-style bits, as the window layer computes them from a window's configuration and
// hands them to the native window, and the frame insets our frame metrics give them.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32FrameMetrics.h"

namespace Ws {
constexpr u32 Popup = 0x80000000u;
constexpr u32 Child = 0x40000000u;
constexpr u32 Disabled = 0x08000000u;
constexpr u32 ClipSiblings = 0x04000000u;
constexpr u32 ClipChildren = 0x02000000u;
constexpr u32 Caption = 0x00C00000u;  // includes Border
constexpr u32 Border = 0x00800000u;
constexpr u32 VScroll = 0x00200000u;
constexpr u32 HScroll = 0x00100000u;
constexpr u32 SysMenu = 0x00080000u;
constexpr u32 ThickFrame = 0x00040000u;
constexpr u32 MinimizeBox = 0x00020000u;
constexpr u32 MaximizeBox = 0x00010000u;
constexpr u32 ExToolWindow = 0x00000080u;
constexpr u32 ExWindowEdge = 0x00000100u;
}  // namespace Ws

// The frame around a client area of the style: a resizable frame, else a thin border (a caption
// has one), a caption row and a menu-bar row on top, and the window's own scroll bars inside the
// frame at the right and bottom.
inline UiNativeRect Win32FrameInsets(u32 style, bool hasMenu)
{
    int edge = 0;
    if (style & Ws::ThickFrame)
        edge = Win32FrameMetrics::thickFrame;
    else if (style & Ws::Border)
        edge = Win32FrameMetrics::border;
    UiNativeRect r{edge, edge, edge, edge};
    if ((style & Ws::Caption) == Ws::Caption)
        r.top += Win32FrameMetrics::caption;
    if (hasMenu)
        r.top += Win32FrameMetrics::menuBar;
    if (style & Ws::VScroll)
        r.right += Win32FrameMetrics::scrollBar;
    if (style & Ws::HScroll)
        r.bottom += Win32FrameMetrics::scrollBar;
    return r;
}
