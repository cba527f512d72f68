// An emotion sink for tests: records every command as a line, answers the playing questions from a
// set of tags the test keeps, and reports the emotions named in `stopped` as not playing when an
// axis is set.
#pragma once

#include "Emotion/EmotionInstance.h"

#include <set>
#include <string>
#include <vector>

class RecordingEmotionSink final : public PixEmotionSink
{
public:
    static std::string Narrow(const StringId& id)
    {
        std::string s;
        for (const WChar* c = id.isNull() ? u"-" : id.chars(); *c != 0; ++c)
            s += static_cast<char>(*c);
        return s;
    }
    void* queryInterface(const StringId&, int) override { return nullptr; }
    // "command <command> <emotion> <library> <tag> @<step>", with "slot <n>" for an indexed one.
    void emotionCommand(const EmotionStartInfo& info) override { lines.push_back(describe(info)); }
    bool emotionCommandAtSlot(const EmotionStartInfo& info, int track) override
    {
        lines.push_back("slot " + std::to_string(track) + " " + describe(info));
        return true;
    }
    void emotionCommandForAll(int command, u32 parts, bool force) override
    {
        lines.push_back("all " + std::to_string(command) + " " + std::to_string(parts) + " " +
                        std::to_string(int(force)));
    }
    bool isEmotionPlaying(u32, const StringId& tag) override
    {
        asked.push_back(Narrow(tag));
        return playing.count(Narrow(tag)) != 0;
    }
    bool setEmotionBlendParameter(const StringId& emotionName, int axis, float value) override
    {
        axes.push_back(Narrow(emotionName) + " " + std::to_string(axis) + " " + std::to_string(value));
        return stopped.count(Narrow(emotionName)) != 0;
    }
    bool changeEmotionAssetNames(int, const StringId*) override { return true; }

    std::string describe(const EmotionStartInfo& info) const
    {
        return "command " + std::to_string(info.command) + " " + Narrow(info.emotionName) + " " +
               Narrow(info.skeletonName) + " " + Narrow(info.tag) + " @" + std::to_string(info.startStep) +
               (info.requester != nullptr ? " listener" : "");
    }

    std::vector<std::string> lines;
    std::vector<std::string> axes;
    std::vector<std::string> asked;
    std::set<std::string> playing;
    std::set<std::string> stopped;
};
