// Doubles for the UI helpers: a UI event manager that keeps the registered key tables and grants
// them on request, a settable keyboard and mouse state, and a cruise control that records its
// switches.
#pragma once

#include "AppApi/PixGuiManCursorPreferences.h"
#include "HostApi/PixWobUiSource.h"
#include "Ui/PiUiInputState.h"

#include <map>
#include <set>
#include <vector>

class RecordingWobUiEventManager final : public PixWobUiEventManager
{
public:
    u32 registerUiSource(WobUiKeyTable* table) override
    {
        const u32 id = ++lastId;
        tables[id] = table;
        registered.push_back(id);
        return id;
    }
    void unregisterUiSource(u32 id) override
    {
        tables.erase(id);
        unregistered.push_back(id);
    }
    void refreshUiSources() override { ++refreshes; }
    // Grants every binding of every registered table, then tells the sources.
    void grantAll(bool granted = true)
    {
        for (auto& [id, table] : tables) {
            for (s32 i = 0; i < table->count; ++i)
                table->bindings[i].granted = granted ? 1 : 0;
            table->source->uiBindingsChanged();
        }
    }

    u32 lastId = 0;
    std::map<u32, WobUiKeyTable*> tables;
    std::vector<u32> registered;
    std::vector<u32> unregistered;
    int refreshes = 0;
};

class SettableUiInputState final : public PiUiInputState
{
public:
    bool shiftDown() override { return shift; }
    bool controlDown() override { return false; }
    bool capsLockOn() override { return false; }
    bool isKeyDown(u32 keyCode) override { return keys.count(keyCode) != 0; }
    bool cursorHidden() override { return hidden; }
    s32 cursorScreenX() override { return 0; }
    s32 cursorScreenY() override { return 0; }
    bool mouseButtonDown(MouseButton button) override { return button == MouseButtonLeft ? left : right; }
    s32 reservedQuery0(s32) override { return 0; }
    s32 reservedQuery1(s32) override { return 0; }

    bool shift = false;
    bool hidden = false;
    bool left = false;
    bool right = false;
    std::set<u32> keys;
};

class RecordingCruiseControl final : public PixGuiManCruiseControlMan
{
public:
    void setCruiseControl(bool value) override
    {
        on = value;
        switches.push_back(value);
    }
    bool cruiseControl() override { return on; }
    bool cruiseControlAllowed() override { return allowed; }

    bool on = false;
    bool allowed = true;
    std::vector<bool> switches;
};
