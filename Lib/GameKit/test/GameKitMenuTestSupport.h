// Test doubles for the kit's This Place entries: a menu tree that keeps its entries, a This-Place
// manager that hands the menu user on, an avatar tracker that knows the pilot and a broadcaster
// listener that records the messages heard.
#pragma once

#include "AppApi/PixAccAvatarTracker.h"
#include "Broadcast/PoxBroadcaster1.h"
#include "Gui/InertGuiMenu.h"
#include "ZoneApi/PixThisPlaceManager.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A menu whose entries keep text, status text, mark, grey state and submenu; entry ids are unique
// over all menus of one tree.
class TreeMenu final : public InertGuiMenu
{
public:
    struct Entry
    {
        u32 id = 0;
        std::u16string text;
        std::u16string status;
        std::u16string mark;
        bool greyed = false;
        std::unique_ptr<TreeMenu> submenu;
        int options[3] = {};
    };
    explicit TreeMenu(u32* nextId = nullptr) : nextId_(nextId ? nextId : &ownIds_) {}

    void addGuiMenuUser(PixGuiMenuUser* u) override { users.push_back(u); }
    int removeGuiMenuUser(PixGuiMenuUser*) override { return 0; }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar* text, int, int) override
    {
        Entry e;
        e.id = ++*nextId_;
        e.text = text;
        entries.push_back(std::move(e));
        return entries.back().id;
    }
    PixGuiMenu* addSubmenu(const WChar* text, u32& id, bool, int a, int b, int c) override
    {
        Entry e;
        e.id = ++*nextId_;
        e.text = text;
        e.submenu = std::make_unique<TreeMenu>(nextId_);
        e.options[0] = a;
        e.options[1] = b;
        e.options[2] = c;
        id = e.id;
        entries.push_back(std::move(e));
        return entries.back().submenu.get();
    }
    void setWidgetText(u32 id, const WChar* text) override { at(id).text = text; }
    void setWidgetAppData(u32, void*) override {}
    void* widgetAppData(u32) override { return nullptr; }
    void setTextGrayedOut(u32 id, bool g) override { at(id).greyed = g; }
    bool textGrayedOut(u32 id) override { return at(id).greyed; }
    int numWidgets() override { return static_cast<int>(entries.size()); }
    u32 nthWidget(int i) override { return i >= 0 && i < numWidgets() ? entries[static_cast<size_t>(i)].id : 0; }
    void removeWidget(u32 id) override { std::erase_if(entries, [id](const Entry& e) { return e.id == id; }); }
    void removeAllWidgets() override { entries.clear(); }
    void reorderWidgetRelative(u32, u32) override {}
    const WChar* widgetText(u32 id) override { return at(id).text.c_str(); }
    void setWidgetStatusText(u32 id, const WChar* text) override { at(id).status = text ? text : u""; }
    const WChar* widgetStatusText(u32 id) override { return at(id).status.c_str(); }
    void setWidgetMark(u32 id, const WChar* mark) override { at(id).mark = mark ? mark : u""; }
    PixGuiMenu* submenu(u32 id) override { return at(id).submenu.get(); }
    bool widgetInMenu(u32 id) override
    {
        return std::any_of(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
    }

    std::vector<std::u16string> texts() const
    {
        std::vector<std::u16string> out;
        for (const Entry& e : entries)
            out.push_back(e.text);
        return out;
    }
    // The entry of that text; a test fails on a missing one through at().
    Entry* find(const std::u16string& text)
    {
        for (Entry& e : entries)
            if (e.text == text)
                return &e;
        return nullptr;
    }
    TreeMenu* sub(const std::u16string& text)
    {
        Entry* e = find(text);
        return e ? e->submenu.get() : nullptr;
    }
    u32 idOf(const std::u16string& text)
    {
        Entry* e = find(text);
        return e ? e->id : 0;
    }
    Entry& at(u32 id)
    {
        for (Entry& e : entries)
            if (e.id == id)
                return e;
        static Entry none;
        none = Entry{};
        return none;
    }

    std::vector<Entry> entries;
    std::vector<PixGuiMenuUser*> users;

private:
    u32 ownIds_ = 0;
    u32* nextId_;
};

// The This-Place manager as the kit uses it: the pilot's zone, the users registered and the
// manager's own menu user.
class MenuPlaces final : public PixThisPlaceManager, public PixGuiMenuUser
{
public:
    void addThisPlaceUser(PixThisPlaceUser* u, int priority, PixActivityZone*) override
    {
        users.push_back(u);
        priorities.push_back(priority);
    }
    void removeThisPlaceUser(PixThisPlaceUser* u) override { std::erase(users, u); }
    void setZoneOfPilot(PixActivityZone* z) override { zone = z; }
    PixActivityZone* zoneOfPilot() override { return zone; }
    void rebuildMenu() override { ++rebuilds; }
    PixThisPlaceMenuContents* menuContents() override { return nullptr; }
    PixGuiMenuUser* menuUser() override { return this; }
    void showZoneInfo(int) override {}
    void exitZone() override {}
    PixGuiMenu* menu() override { return shown; }
    void setThisPlaceFlashing(PixThisPlaceUser*, bool) override {}
    // PixGuiMenuUser: the manager hands every choice to its users; here to the kit.
    void activateChoice(PixGuiMenu* m, u32 id) override
    {
        if (!users.empty())
            users.front()->thisPlaceMenuUser()->activateChoice(m, id);
    }
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu*) override {}
    void onMenuClosed(PixGuiMenu*) override {}

    PixActivityZone* zone = nullptr;
    std::vector<PixThisPlaceUser*> users;
    std::vector<int> priorities;
    int rebuilds = 0;
    PixGuiMenu* shown = nullptr;  // the menu on screen
};

// An avatar tracker that knows one avatar: the pilot, at a pose the test sets.
class PilotTracker final : public PixAccAvatarTracker
{
public:
    void addAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none_; }
    const AccAvatarInfo& avatarInfo(u64 doid) override { return doid == pilot.doid ? pilot : none_; }
    int numAvatars() override { return 1; }
    const AccAvatarInfo& nthAvatarInfo(int) override { return pilot; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    // The pilot at a position, facing the heading (degrees).
    void place(u64 doid, const Triple& position, double heading)
    {
        pilot.valid = 1;
        pilot.isPilot = 1;
        pilot.doid = doid;
        pilot.pos = position;
        pilot.ori = FastOri::identity();
        pilot.ori.setHpr(heading, 0.0, 0.0);
    }
    AccAvatarInfo pilot;

private:
    AccAvatarInfo none_;
};

// The words of the broadcasts heard, in order.
class HeardBroadcasts final : public PixBroadcastListener
{
public:
    void onBroadcastMessage(u32 a, u32) override { words.push_back(a); }
    std::vector<u32> words;
};
