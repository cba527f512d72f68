// What the script packages of the native elements call instead of the plain operation.
#pragma once

#include "GuiElement/GuiElementNativeTrackBar1.h"
#include "GuiElement/GuiElementStatusBar1.h"

#include <algorithm>

// A script hands one width: it sizes the first part; further parts (at most 10 in all) stretch.
inline void GuiElementScriptSetParts(PixGuiElementStatusBar* bar, int count, int* width)
{
    constexpr int MaxParts = 10;
    int widths[MaxParts];
    count = std::clamp(count, 0, MaxParts);
    for (int i = 0; i < count; ++i)
        widths[i] = i == 0 ? *width : -1;
    bar->setParts(count, widths);
}

// The stored range as the script sees it: unsigned.
inline void GuiElementScriptProgressRange(PixGuiElementProgressBar* bar, unsigned* low, unsigned* high)
{
    int l = 0, h = 0;
    bar->range(&l, &h);
    *low = static_cast<unsigned>(l);
    *high = static_cast<unsigned>(h);
}

inline unsigned GuiElementScriptProgressPos(PixGuiElementProgressBar* bar)
{
    return static_cast<unsigned>(bar->progressPos());
}

inline unsigned GuiElementScriptNumParts(PixGuiElementStatusBar* bar) { return static_cast<unsigned>(bar->numParts()); }
