// A menu for tests: entries in order with their texts, greyed entries, flashing per entry and the
// registered users.
#pragma once

#include "Gui/InertGuiMenu.h"
#include "NarrowText.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Stands in for a menu by keeping what callers do to it in public containers that a test can read
// back. addChoice hands out ids and appends them to ids, which alone decides the order and which
// entries exist; the maps hold per-entry state under the same id. Removing an entry leaves its map
// values in place, so its last text or colour can still be checked. Submenus are refused with a
// null menu and id 0.
struct RecordingGuiMenu final : InertGuiMenu
{
    void addGuiMenuUser(PixGuiMenuUser* u) override { users.push_back(u); }
    int removeGuiMenuUser(PixGuiMenuUser* u) override
    {
        for (auto it = users.begin(); it != users.end(); ++it)
            if (*it == u) {
                // Must leave at once, since the erase invalidates the iterator; a user registered
                // twice stays in the list once.
                users.erase(it);
                return 0;
            }
        return 1;
    }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar* text, int, int) override
    {
        ids.push_back(next);
        texts[next] = NarrowText(text);
        return next++;
    }
    PixGuiMenu* addSubmenu(const WChar*, u32& id, bool, int, int, int) override
    {
        id = 0;
        return nullptr;
    }
    void setWidgetText(u32 id, const WChar* text) override { texts[id] = NarrowText(text); }
    void setWidgetAppData(u32, void*) override {}
    void* widgetAppData(u32) override { return nullptr; }
    void setTextGrayedOut(u32 id, bool g) override { grayed[id] = g; }
    int numWidgets() override { return static_cast<int>(ids.size()); }
    // Ids handed out start at 1, so 0 is free to mean that the index is out of range.
    u32 nthWidget(int i) override { return i >= 0 && i < numWidgets() ? ids[static_cast<size_t>(i)] : 0; }
    void removeWidget(u32 id) override
    {
        // Records the request even when the id is unknown or already gone; the erase then changes
        // nothing.
        removed.push_back(id);
        std::erase(ids, id);
    }
    void reorderWidgetRelative(u32, u32) override {}
    void setWidgetFlashingRate(u32 id, s64 rate) override { flashing[id] = "rate " + std::to_string(rate); }
    void setWidgetFlashingColor(u32 id, int rgb) override { colours[id] = rgb; }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (u32 id : ids)
            out.push_back(texts[id]);
        return out;
    }
    // The first entry with that text, 0 when none.
    u32 idOf(const std::string& text)
    {
        for (u32 id : ids)
            if (texts[id] == text)
                return id;
        return 0;
    }
    std::vector<u32> ids, removed;
    std::map<u32, std::string> texts, flashing;
    std::map<u32, bool> grayed;
    std::map<u32, int> colours;
    std::vector<PixGuiMenuUser*> users;
    u32 next = 1;
};
