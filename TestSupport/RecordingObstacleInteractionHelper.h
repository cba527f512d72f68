// A helper an obstacle hosts (jukebox, movie screen, mannequin) that answers every local index it
// is asked with "<label> <local>" shown, and records each question and execution:
// "name <local> <entry>", "run <local> <entry>" (entry "-" for the null id).
#pragma once

#include "HostApi/PiWobAvatar.h"
#include "NarrowText.h"
#include "Obstacle/ObstacleInteractions.h"

#include <string>
#include <vector>

class RecordingObstacleInteractionHelper final : public PixObstacleInteractionHelper
{
public:
    explicit RecordingObstacleInteractionHelper(std::string label) : label_(std::move(label)) {}

    StringId helperInteraction(int local, PiWobAvatar*, bool* shown, const StringId& entry) override
    {
        calls.push_back("name " + std::to_string(local) + " " + Entry(entry));
        *shown = true;
        const std::string text = label_ + " " + std::to_string(local);
        return StringId(std::u16string(text.begin(), text.end()).c_str());
    }
    void executeHelperInteraction(int local, PiWobAvatar*, const StringId& entry) override
    {
        calls.push_back("run " + std::to_string(local) + " " + Entry(entry));
    }

    std::vector<std::string> calls;

private:
    static std::string Entry(const StringId& entry) { return entry.isNull() ? "-" : NarrowText(entry.chars()); }
    std::string label_;
};
