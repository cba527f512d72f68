// The chat text colour submenu of the main menu: 17 fixed colours, the pilot's marked; a choice
// goes to the chat balloons and the call manager.
#pragma once

#include "GuiMan/GuiManMenuHooks.h"
#include "GuiMenuApi/PixGuiMenu.h"

class PixEnvironment;

constexpr int GuiManChatColorCount = 17;

struct GuiManChatColor
{
    const WChar* label;
    u8 red, green, blue;
};

// The table in menu order, English labels.
extern const GuiManChatColor GuiManChatColors[GuiManChatColorCount];

// A colour as one integer: red * 65536 + green * 256 + blue.
constexpr u32 GuiManChatColorValue(const GuiManChatColor& c)
{
    return static_cast<u32>(c.red) * 65536u + static_cast<u32>(c.green) * 256u + c.blue;
}

class GuiManChatColorMenu final : public PixGuiManChatColorMenu, public PixGuiMenuUser
{
public:
    explicit GuiManChatColorMenu(PixEnvironment* env) : env_(env) {}
    ~GuiManChatColorMenu();
    GuiManChatColorMenu(const GuiManChatColorMenu&) = delete;
    GuiManChatColorMenu& operator=(const GuiManChatColorMenu&) = delete;

    // PixGuiManChatColorMenu
    void fillChatColorMenu(PixGuiMenu* menu) override;
    void fixMarkInColorPickerSubmenu() override;
    void resetChatColorMenu() override;

    // PixGuiMenuUser
    void activateChoice(PixGuiMenu* menu, u32 entryId) override;
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu* menu) override;
    void onMenuClosed(PixGuiMenu*) override {}

    // The label of a row as the menu shows it: its common word's text where that has one.
    static const WChar* label(int row);

private:
    void mark(int row);

    PixEnvironment* env_;
    PixGuiMenu* menu_ = nullptr;
    int count_ = 0;
    u32 widgets_[GuiManChatColorCount] = {};
};
