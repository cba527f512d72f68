// A menu for tests that keeps its entries (text, greyed, submenu) with ids from 1 in order, its
// submenus as menus of their own, and its last registered user.
#pragma once

#include "Gui/InertGuiMenu.h"

#include <memory>
#include <string>
#include <vector>

// Keeps a menu as a tree: entries holds the rows, and a row with a submenu points to another menu
// of this type. An id is the row's position plus one, which holds because removing and reordering
// do nothing. Tests can look rows up by text and follow the submenu pointer down.
class RecordingMenuTree final : public InertGuiMenu
{
public:
    struct Entry
    {
        std::u16string text;
        bool greyed = false;
        RecordingMenuTree* submenu = nullptr;
    };
    void addGuiMenuUser(PixGuiMenuUser* u) override { user = u; }
    int removeGuiMenuUser(PixGuiMenuUser*) override { return 0; }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar* text, int, int) override
    {
        entries.push_back({text});
        return static_cast<u32>(entries.size());
    }
    PixGuiMenu* addSubmenu(const WChar* text, u32& entryId, bool, int, int, int) override
    {
        // The parent owns its submenus through unique_ptr, so the raw pointers in entries and with
        // callers stay valid when the vector grows.
        submenus.push_back(std::make_unique<RecordingMenuTree>());
        entries.push_back({text, false, submenus.back().get()});
        entryId = static_cast<u32>(entries.size());
        return submenus.back().get();
    }
    // An id of 0 wraps to a huge index, so at throws instead of touching a wrong row.
    void setWidgetText(u32 id, const WChar* text) override { entries.at(id - 1).text = text; }
    void setWidgetAppData(u32, void*) override {}
    void* widgetAppData(u32) override { return nullptr; }
    void setTextGrayedOut(u32 id, bool greyed) override { entries.at(id - 1).greyed = greyed; }
    int numWidgets() override { return static_cast<int>(entries.size()); }
    u32 nthWidget(int index) override { return static_cast<u32>(index + 1); }
    void removeWidget(u32) override {}
    void reorderWidgetRelative(u32, u32) override {}

    std::vector<std::u16string> texts() const
    {
        std::vector<std::u16string> out;
        for (const Entry& e : entries)
            out.push_back(e.text);
        return out;
    }
    // With duplicate texts the first row wins; 0 means none.
    u32 idOf(const std::u16string& text) const
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == text)
                return static_cast<u32>(i + 1);
        return 0;
    }
    // An unknown text throws std::out_of_range, since idOf gives 0 and 0 - 1 wraps.
    const Entry& entry(const std::u16string& text) const { return entries.at(idOf(text) - 1); }

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<RecordingMenuTree>> submenus;
    PixGuiMenuUser* user = nullptr;
};
