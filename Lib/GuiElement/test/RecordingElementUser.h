// An element user for the GUI element tests: records each notification as "<what> <element id>".
#pragma once

#include "GuiElement/GuiElementFaces.h"

#include <string>
#include <vector>

// Entries keep the order of the calls: a tab from element "name" gives "tab name". The entered
// text and the container are not recorded.
struct RecordingElementUser final : PiGuiElementUser
{
    void onElementStringEntered(const WChar* id, const WChar*, PiGuiElementContainer*) override { add("entered", id); }
    void onElementTextChanged(const WChar* id) override { add("changed", id); }
    void onElementTab(const WChar* id, PiGuiElementContainer*) override { add("tab", id); }
    void onElementLeftClick(const WChar* id, PiGuiElementContainer*) override { add("left", id); }
    void onElementRightClick(const WChar* id, PiGuiElementContainer*) override { add("right", id); }
    void onElementDoubleClick(const WChar* id, PiGuiElementContainer*) override { add("double", id); }
    void add(const char* what, const WChar* id)
    {
        std::string s = what;
        s += ' ';
        // A null id adds nothing, which leaves "tab " with its trailing space. Each unit is cut to
        // a char, so ids should be plain ASCII to compare as expected.
        for (; id != nullptr && *id != 0; ++id)
            s.push_back(static_cast<char>(*id));
        calls.push_back(s);
    }
    std::vector<std::string> calls;
};
