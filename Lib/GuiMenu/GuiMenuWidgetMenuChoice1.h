// The menu entry: texts, colours, icon and states, its own preferred size, and its drawing into
// the menu window's raster. Texts are measured and drawn in Tahoma 13, wrapped at 110 pixels.
#pragma once

#include "GuiMenu/PixGuiMenuWidget.h"
#include "ZamtaCore/RunMode.h"

class GuiMenuWidgetMenuChoice1
{
public:
    // RunModeMixIn operations.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

    virtual void setText(const WChar* text) = 0;
    virtual void setTextColor(int rgb) = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    // Re-wraps the text, status text and mark.
    virtual void setWrapWidth(int width) = 0;
    virtual void setFixedWidth(int width) = 0;
    virtual void setFixedHeight(int height) = 0;
    // true also centres.
    virtual void setButtonStyle(bool on) = 0;
    virtual void setMinWidth(int width) = 0;
    // false also clears selected.
    virtual void setSelectable(bool on) = 0;
    virtual void setSelectedTextColor(int rgb) = 0;
    virtual void setSelectedBackgroundColor(int rgb) = 0;
    virtual void setGrayedTextColor(int rgb) = 0;
    virtual void setShowSubmenuArrow(bool on) = 0;
    virtual void setBarStyle(bool on) = 0;
    virtual PixGuiMenuWidget* menuWidget() = 0;

protected:
    ~GuiMenuWidgetMenuChoice1() = default;
};

// Frozen until set Operating.
GuiMenuWidgetMenuChoice1* NewGuiMenuWidgetMenuChoice1();

// Font, point size and option of every menu text, and the colour key text is drawn with.
inline constexpr const char* GuiMenuFontName = "Tahoma";
inline constexpr int GuiMenuFontPointSize = 13;
inline constexpr int GuiMenuFontOption = 1;
inline constexpr u32 GuiMenuTextKey = 0x0000FF;
