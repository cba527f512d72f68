// The desktop's clipboard as the platform functions use it: text in and out as UTF-16. The
// toolkit module installs its implementation at start-up.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PixPlatformClipboard
{
public:
    // The clipboard's text; false when it holds none.
    virtual bool text(std::u16string* text) = 0;
    // Empties the clipboard; false when it cannot be reached.
    virtual bool clear() = 0;
    // Puts the text on the clipboard; false when it cannot be reached.
    virtual bool setText(const std::u16string& text) = 0;

protected:
    ~PixPlatformClipboard() = default;
};

// Installs the clipboard (null: none); returns the previous one.
PixPlatformClipboard* Win32SetPlatformClipboard(PixPlatformClipboard* clipboard);

// Installs the probe of the mouse buttons held now (null: none held); returns the previous one.
using Win32MouseButtonsProbe = bool (*)();
Win32MouseButtonsProbe Win32SetMouseButtonsProbe(Win32MouseButtonsProbe probe);
