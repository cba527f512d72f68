// A main menu bar of a fixed height that keeps its users and counts what it is asked to do.
#pragma once

#include "GuiMan/PixGuiManMainMenu.h"

#include <vector>

struct RecordingGuiManMainMenu final : PixGuiManMainMenu
{
    void addMainMenuUser(PixGuiManMainMenuUser* u) override { users.push_back(u); }
    void removeMainMenuUser(PixGuiManMainMenuUser* u) override { std::erase(users, u); }
    void notifyMainMenuUsers() override { ++notifications; }
    int bottomGuiHeight() override { return height; }
    int mainMenuHeight() override { return height; }
    int colorFromName(const WChar*) override { return -1; }
    void suppressMainMenu() override {}
    void unsuppressMainMenu() override {}
    void relayoutMainMenu() override { ++relayouts; }
    bool mainMenuOpen() override { return open; }

    std::vector<PixGuiManMainMenuUser*> users;
    int height = 25;
    bool open = true;
    int notifications = 0;
    int relayouts = 0;
};
