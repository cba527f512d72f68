// An object-highlight manager that records what is registered with it, in order.
#pragma once

#include "Label/PixLabelObjectHighlights.h"

#include <string>
#include <vector>

// Logs each registration as a short text and keeps the objects now highlighted in a separate list.
// The texts don't say which object was meant, so identity has to be checked through that list. The
// helper value is stored and read back without being logged.
struct RecordingLabelHighlights final : PixLabelObjectHighlights
{
    void setOneMenu(bool on) override { calls.push_back(on ? "one menu" : "many menus"); }
    void setMenusWithoutCtrl(bool on) override { calls.push_back(on ? "without ctrl" : "ctrl only"); }
    void setHelperHighlight(s32 value) override { helper = value; }
    s32 helperHighlight() override { return helper; }
    void addHighlight(PiWobInteractable* object, bool isLabel, bool isHelper) override
    {
        calls.push_back(std::string("add") + (isLabel ? " label" : "") + (isHelper ? " helper" : ""));
        shown.push_back(object);
    }
    void removeHighlight(PiWobInteractable* object) override
    {
        calls.push_back("remove");
        // Drops every entry for the object, even if it was added twice; an unknown object changes
        // nothing but the log.
        std::erase(shown, object);
    }
    void setHovered(PiWobInteractable*) override { calls.push_back("hovered"); }
    void clearHovered(PiWobInteractable*) override { calls.push_back("unhovered"); }
    void setChoiceOpen(PiWobInteractable*, bool open) override { calls.push_back(open ? "open" : "closed"); }

    std::vector<std::string> calls;
    std::vector<PiWobInteractable*> shown;
    s32 helper = 0;
};
