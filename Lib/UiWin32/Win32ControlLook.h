// The font and colours an edit or list box draws in: set before its window exists; the shared font
// and the background brush are taken once, when the window is made.
#pragma once

#include "Font/FontFunctions.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32UiControlText.h"

struct Win32ControlLook
{
    char fontName[32] = {};
    int fontStyle = 1;
    int fontHeight = 14;
    u32 textColour = 0x000000;
    u32 backgroundColour = 0xFFFFFF;
    bool coloursSet = false;
    u32 font = 0;
    // Non-zero once made (colours set): the background colour the control is drawn in.
    s64 brush = 0;

    // The defaults: "Century Gothic" bold 14, black on white, colours not set.
    void reset()
    {
        *this = Win32ControlLook();
        Win32CopyControlName(fontName, sizeof fontName, "Century Gothic");
    }
    void setFontName(const char* name) { Win32CopyControlName(fontName, sizeof fontName, name); }
    void setTextColour(u32 rgb)
    {
        textColour = rgb;
        coloursSet = true;
    }
    void setBackgroundColour(u32 rgb)
    {
        backgroundColour = rgb;
        coloursSet = true;
    }
    // At creation: the control's font, and the brush when colours were set.
    void take(PiUiNativeControl* control)
    {
        font = FontPlatformSpecificFontHandle(fontName, fontStyle, fontHeight);
        if (control != nullptr)
            control->setFont(font);
        if (coloursSet)
            brush = Win32SolidBrush(backgroundColour);
    }
    s64 answerColours(void* deviceContext) const
    {
        return Win32AnswerControlColours(deviceContext, brush, textColour, backgroundColour);
    }
    void release()
    {
        brush = 0;
        if (font != 0)
            FontReleasePlatformSpecificFontHandle(font);
        font = 0;
    }
};
