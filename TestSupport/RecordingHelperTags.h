// Helper tags that record what is added ("add <text>") and removed ("remove <id>[ now]").
#pragma once

#include "Label/PixLabelHelperTagManager.h"
#include "NarrowText.h"

#include <string>
#include <vector>

struct RecordingHelperTags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        calls.push_back("add " + NarrowText(text));
        return ++ids;
    }
    void placeHelperTag(int, float, float) override {}
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool immediately) override
    {
        calls.push_back("remove " + std::to_string(id) + (immediately ? " now" : ""));
    }
    std::vector<std::string> calls;
    int ids = 0;
};
