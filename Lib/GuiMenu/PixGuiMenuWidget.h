// One entry of an in-world menu (a choice, a push button, a plain text, a submenu entry or a scroll
// button) as menus and scripts see it, and its three control faces found by interface name.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class GrasterDesc;
class PiGraAsset;
class PiGraAssetManager;
class ScriptValue;
struct GraAssetBlockDesc;

enum GuiMenuWidgetAlignment : int
{
    GuiMenuWidgetAlignmentLeft = 0,
    GuiMenuWidgetAlignmentRight = 1,
    GuiMenuWidgetAlignmentCenter = 2,
    GuiMenuWidgetAlignmentLJustified = 3,
    GuiMenuWidgetAlignmentFixedPos = 4,
};

class PixGuiMenuWidget
{
public:
    virtual bool isSelectable() = 0;
    // false also clears pressed.
    virtual void setSelected(bool selected) = 0;
    virtual bool isSelected() = 0;
    virtual void setPressed(bool pressed) = 0;
    virtual bool isPressed() = 0;
    virtual void setSubmenu(PixGuiMenu* submenu) = 0;
    virtual PixGuiMenu* submenu() = 0;
    virtual void setText(const WChar* text) = 0;
    virtual const WChar* text() = 0;
    // At most three characters; null clears.
    virtual void setMark(const WChar* mark) = 0;
    virtual const WChar* mark() = 0;
    virtual void setTextGrayedOut(bool grayed) = 0;
    virtual bool textGrayedOut() = 0;
    virtual void setBackgroundColor(int rgb) = 0;
    virtual void setTextColor(int rgb) = 0;
    virtual int alignment() = 0;
    virtual void setAlignment(int alignment) = 0;
    virtual int preferredWidth() = 0;
    virtual int preferredHeight() = 0;
    // The larger of the preferred and the minimum width.
    virtual int effectiveWidth() = 0;
    // Width and height less 3.
    virtual void iconArea(int* width, int* height) = 0;
    // Fixed width and height.
    virtual void setWidth(int width) = 0;
    virtual void setHeight(int height) = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    // In the menu's client area.
    virtual void setPosition(int x, int y) = 0;
    virtual int x() = 0;
    virtual int y() = 0;
    virtual bool isButtonStyle() = 0;
    virtual bool needsRedraw() = 0;
    virtual bool reservedFlag() = 0;
    // Draws into a view of exactly the widget's rectangle; decoration (may be null) is a picture
    // copied into the top right corner once loaded.
    virtual void draw(GrasterDesc* raster, PiGraAsset* decoration) = 0;
    virtual void markDrawn() = 0;
    virtual void reservedOperation() = 0;
    virtual void deleteMe() = 0;
    virtual void setAppData(int data) = 0;
    virtual int appData() = 0;
    virtual void setScriptValue(const ScriptValue& value) = 0;
    virtual void scriptValue(ScriptValue* out) = 0;
    virtual PixGuiMenuWidget* id() = 0;
    // Strictly inside, in client coordinates.
    virtual bool containsPoint(int x, int y) = 0;
    // The flashing, icon or status controls by interface name, else null.
    virtual void* controls(StringId interfaceName) = 0;
    virtual void setUserInt1(int value) = 0;
    virtual int userInt1() = 0;
    virtual void setUserInt2(int value) = 0;
    virtual int userInt2() = 0;
    virtual void setUserFlag1(bool value) = 0;
    virtual bool userFlag1() = 0;
    virtual void setUserFlag2(bool value) = 0;
    virtual bool userFlag2() = 0;
    virtual void setUserPair(int a, int b) = 0;
    virtual void userPair(int* a, int* b) = 0;

protected:
    ~PixGuiMenuWidget() = default;
};

class PixGuiMenuWidgetStatusControls
{
public:
    // True when the widget is marked for redraw afterwards; an equal text changes nothing.
    virtual bool setStatusText(const WChar* text) = 0;
    // Null when none is set.
    virtual const WChar* statusText() = 0;

protected:
    ~PixGuiMenuWidgetStatusControls() = default;
};

class PixGuiMenuWidgetFlashingControls
{
public:
    // In menu steps; 0 flashes never.
    virtual void setFlashingPeriod(s64 period) = 0;
    virtual s64 flashingPeriod() = 0;
    virtual void setFlashColor(int rgb) = 0;
    virtual void setFlashOn(bool on) = 0;
    virtual bool flashOn() = 0;

protected:
    ~PixGuiMenuWidgetFlashingControls() = default;
};

class PixGuiMenuWidgetIconControls
{
public:
    // Asks the asset manager for the picture of the name's asset file ("open" loads "open.dds",
    // "open.png" itself), in format 7; it becomes the icon once loaded. A null or empty name
    // removes the icon.
    virtual void setIconName(const WChar* name, PiGraAssetManager* manager, GraAssetBlockDesc* block) = 0;
    // Keeps a copy; null removes the icon.
    virtual void setIcon(const GrasterDesc* icon) = 0;
    virtual const GrasterDesc* iconGrasterDesc() = 0;
    virtual void setIconVisible(bool visible) = 0;
    virtual void setIconGrayedOut(bool grayed) = 0;
    virtual bool iconGrayedOut() = 0;

protected:
    ~PixGuiMenuWidgetIconControls() = default;
};

// The interface names controls() answers to.
StringId GuiMenuWidgetStatusControlsName();
StringId GuiMenuWidgetFlashingControlsName();
StringId GuiMenuWidgetIconControlsName();
