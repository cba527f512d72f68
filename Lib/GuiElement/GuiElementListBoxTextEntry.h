// The list box's text entry: one row of plain or marked-up text wrapped to the row width, with an
// unselected and a selected style and a one-pixel line under it; reference counted by the list
// boxes that hold it.
#pragma once

#include "GuiElement/GuiElementListBox1.h"

class PoOutlineWidgitBorder;

class PoGuiElementListBoxTextEntry
{
public:
    // Names of 32 bytes or more are ignored.
    virtual void setUnselectedFont(const char* name) = 0;
    virtual void setUnselectedFontAttributes(int attributes) = 0;
    virtual void setUnselectedFontPointSize(int size) = 0;
    virtual void setUnselectedFontAlignment(int alignment) = 0;
    virtual void setUnselectedFontColor(int rgb) = 0;
    // 0xRRGGBB, stored as RGBA8 (red in the low byte, alpha 0xFF).
    virtual void setUnselectedBackgroundColor(int rgb) = 0;
    virtual void setUnselectedBackgroundColorRgba8(int rgba) = 0;
    virtual void setUnselectedFontAntiAlias(bool antiAlias) = 0;
    // Styles 1 and 2 reach the surface; others are only stored.
    virtual void setUnselectedBackgroundStyle(int style) = 0;
    virtual void setSelectedFont(const char* name) = 0;
    virtual void setSelectedFontAttributes(int attributes) = 0;
    virtual void setSelectedFontPointSize(int size) = 0;
    virtual void setSelectedFontAlignment(int alignment) = 0;
    virtual void setSelectedFontColor(int rgb) = 0;
    virtual void setSelectedBackgroundColor(int rgb) = 0;
    virtual void setSelectedBackgroundColorRgba8(int rgba) = 0;
    virtual void setSelectedFontAntiAlias(bool antiAlias) = 0;
    virtual void setSelectedBackgroundStyle(int style) = 0;
    // Null is the empty text.
    virtual void setTextValue(const WChar* text) = 0;
    // Null while a marked-up value is set.
    virtual const WChar* textValue() = 0;
    // Marked-up text, shown at the next render.
    virtual void setXmlFormattedValue(const WChar* text) = 0;
    virtual const WChar* xmlFormattedValue() = 0;
    virtual void setXmlElement(const PoXmlElement* element) = 0;
    virtual PoOutlineWidgitBorder* outlineWidgitBorder() = 0;
    virtual PiGuiElementListBoxEntry* myGuiElementListBoxEntry() = 0;
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoGuiElementListBoxTextEntry() = default;
};

PoGuiElementListBoxTextEntry* NewGuiElementListBoxTextEntry();
