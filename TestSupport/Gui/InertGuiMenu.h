// A menu that does nothing beyond the calls a test double records: the menu operations a test
// does not care about answer nothing.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"

// Answers menu calls with fixed neutral values and keeps no state, so a getter does not reflect
// what a setter was given before. A test double derives from it and overrides just the operations
// it wants to record or answer. Adding choices, as RecordingGuiManTargets does through addChoice,
// is not covered here and is left to the derived double.
class InertGuiMenu : public PixGuiMenu
{
public:
    void setPosition(int, int) override {}
    void setRightToLeft(bool) override {}
    void setOpenMenuTransitionEffect(int, int, float, float, int) override {}
    void setTitle(const WChar*) override {}
    void openMenu() override {}
    void closeMenu() override {}
    void releaseMenu() override {}
    // Stays false even after openMenu; a double for code that checks the open state has to track
    // it itself.
    bool isOpen() override { return false; }
    // The sizes and positions are all 0, so layout arithmetic based on them works with an empty
    // area.
    int maxClientHeight() override { return 0; }
    int maxClientWidth() override { return 0; }
    int windowWidth() override { return 0; }
    int windowHeight() override { return 0; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int suggestedClientWidth() override { return 0; }
    int suggestedClientHeight() override { return 0; }
    // The same id 0 comes back for each widget added, here and in the two other add methods below.
    // A double whose user tells widgets apart by id must hand out its own.
    u32 addButton(const WChar*, int) override { return 0; }
    bool widgetInMenu(u32) override { return false; }
    // Null for any id, so code that goes on into a submenu needs an override that returns a real
    // menu.
    PixGuiMenu* submenu(u32) override { return nullptr; }
    PixGuiMenu* newEmbeddedMenu() override { return nullptr; }
    u32 addEmbeddedMenu(PixGuiMenu*) override { return 0; }
    u32 addNonSelectableText(const WChar*) override { return 0; }
    void setWidgetXPos(u32, int) override {}
    void setWidgetYPos(u32, int) override {}
    void setWidgetWidth(u32, int) override {}
    void setWidgetHeight(u32, int) override {}
    int widgetXPos(u32) override { return 0; }
    int widgetYPos(u32) override { return 0; }
    int widgetWidth(u32) override { return 0; }
    int widgetHeight(u32) override { return 0; }
    void setXyOffset(int, int) override {}
    void setWidgetIcon(u32, const GrasterDesc*) override {}
    const GrasterDesc* widgetIconGrasterDesc(u32) override { return nullptr; }
    void setWidgetIconName(u32, const WChar*) override {}
    void setWidgetIconVisible(u32, bool) override {}
    void setWidgetIconGrayedOut(u32, bool) override {}
    bool widgetIconGrayedOut(u32) override { return false; }
    // Null rather than an empty string, as for the status text.
    const WChar* widgetText(u32) override { return nullptr; }
    void setWidgetStatusText(u32, const WChar*) override {}
    const WChar* widgetStatusText(u32) override { return nullptr; }
    void setWidgetMark(u32, const WChar*) override {}
    bool textGrayedOut(u32) override { return false; }
    void setWidgetFlashingRate(u32, s64) override {}
    void setWidgetFlashingColor(u32, int) override {}
    void setWidgetBackgroundColor(u32, int) override {}
    void setWidgetTextColor(u32, int) override {}
    void requestTransitionTo3dWorld(u32, const Triple&, s64) override {}
    void setWidgetScriptValue(u32, const ScriptValue&) override {}
    // Leaves the caller's value untouched, so whatever it held before the call is what the caller
    // reads afterwards.
    void widgetScriptValue(u32, ScriptValue*) override {}
    void setSelection(u32) override {}
    void ensureVisible(u32) override {}
    bool isVisible(u32) override { return false; }
    bool isNearlyVisible(u32) override { return false; }
    void removeAllWidgets() override {}
    void reorderWidgetAbsolute(u32, int) override {}
    PixGuiMenuWidget* widgetFromId(u32) override { return nullptr; }
    void updateLayout() override {}
    bool activateMenuChoice(u32) override { return false; }
    void openSubmenu(u32) override {}
    // Code that waits for the menu to become ready does not get past that point unless this is
    // overridden.
    bool isReady() override { return false; }

protected:
    // Protected, so this class serves only as a base: outside code can neither create a plain
    // InertGuiMenu nor delete one through this type.
    ~InertGuiMenu() = default;
};
