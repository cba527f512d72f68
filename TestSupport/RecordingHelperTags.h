// Helper tags that record what is added ("add <text>"), placed and removed ("remove <id>[ now]"), and,
// apart, the tips shown by name ("show <name>", keyed by name) and cleared ("clear <key>[ counted]").
#pragma once

#include "Label/PixLabelHelperTagManager.h"
#include "NarrowText.h"

#include <map>
#include <string>
#include <vector>

struct RecordingHelperTags final : PixLabelHelperTagManager
{
    int addHelperTag(const WChar* text) override
    {
        calls.push_back("add " + NarrowText(text));
        return ++ids;
    }
    void placeHelperTag(int id, float x, float y) override { places.push_back({id, x, y}); }
    void setHelperTagMode(int, int) override {}
    void removeHelperTag(int id, bool immediately) override
    {
        calls.push_back("remove " + std::to_string(id) + (immediately ? " now" : ""));
    }
    int showHelperTag(const StringId& name, double) override
    {
        tips.push_back("show " + NarrowText(name.chars()));
        if (exhausted)
            return -1;
        auto found = keys.find(NarrowText(name.chars()));
        if (found != keys.end())
            return found->second;
        return keys[NarrowText(name.chars())] = ++ids;
    }
    void clearHelperTag(int key, bool countIt) override
    {
        tips.push_back("clear " + std::to_string(key) + (countIt ? " counted" : ""));
        for (auto it = keys.begin(); it != keys.end(); ++it)
            if (it->second == key) {
                keys.erase(it);
                break;
            }
    }
    std::vector<std::string> calls;
    // Where tags were placed: key and pixel.
    struct Place
    {
        int id;
        float x, y;
    };
    std::vector<Place> places;
    std::vector<std::string> tips;
    std::map<std::string, int> keys;
    // Every tip shown is refused as seen too often.
    bool exhausted = false;
    int ids = 0;
};
