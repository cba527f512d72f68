// An avatar's object as its chat helper sees it: every call into its emotion player and gaze is
// recorded as a line of text; the test sets its world step, state and position.
#pragma once

#include "Acc/PixAccAvatarHelper.h"
#include "Dira/PoxSubthobMan.h"
#include "NarrowText.h"

#include <cstdio>
#include <string>
#include <vector>

// Answers a chat helper's queries from fields the test sets, and turns its commands into text
// lines in calls, in the order they arrive. The helper reaches this object through queryInterface.
// Gaze is the one command that also changes state: lookAt and stopLooking update what lookTarget
// reports. Tests read the lines with take().
struct RecordingAccAvatar final : PixSubthobUser, PixAccAvatarHelperUser
{
    void* queryInterface(const StringId& name, s32 index) override
    {
        if (InterfaceQueryMatches<PixAccAvatarHelperUser>(name, index))
            return static_cast<PixAccAvatarHelperUser*>(this);
        if (InterfaceQueryMatches<PixAccEmotionParser>(name, index))
            return parser;
        return nullptr;
    }
    void startEmotion(int index, const WChar* name, u32 mask, float a, float b, int duration) override
    {
        char line[160];
        // Floats get three decimals, so 0.5 becomes "0.500"; a line over 159 characters is cut.
        std::snprintf(line, sizeof line, "start %d %s %u %.3f %.3f %d", index, NarrowText(name).c_str(), mask, a, b,
                      duration);
        calls.push_back(line);
    }
    void stopEmotion(int index) override { calls.push_back("stop " + std::to_string(index)); }
    void clearEmotions(int body, int head, int chat) override
    {
        // The three numbers run together: 1, 0, 1 gives "clear 101".
        calls.push_back("clear " + std::to_string(body) + std::to_string(head) + std::to_string(chat));
    }
    void clearAllEmotions() override { calls.push_back("clear all"); }
    void playGesture(int index) override { calls.push_back("gesture " + std::to_string(index)); }
    void endGreeting() override { calls.push_back("end greeting"); }
    void setBlinkParameters(float p, float d) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "blink %.2f %.2f", p, d);
        calls.push_back(line);
    }
    void lookAt(u64 doid, int priority) override
    {
        // The latest call wins whatever its priority: after (5, 2) and then (9, 1) the target is 9
        // at priority 1.
        looking = doid;
        lookPriority = priority;
        calls.push_back("look " + std::to_string(doid) + " " + std::to_string(priority));
    }
    void stopLooking(int priority) override
    {
        // Only the priority of the last lookAt ends the gaze, but the call is recorded either way.
        // lookPriority stays, so lookTarget then returns 0 with the old priority.
        if (lookPriority == priority)
            looking = 0;
        calls.push_back("stop looking " + std::to_string(priority));
    }
    u64 lookTarget(int* priority) override
    {
        *priority = lookPriority;
        return looking;
    }
    bool busy() override { return isBusy; }
    // An empty string stands for no state and is reported as null; otherwise the pointer is valid
    // only until special changes.
    const WChar* specialState() override { return special.empty() ? nullptr : special.c_str(); }
    bool headTaken() override { return isHeadTaken; }
    bool worldStep(u64* step) override
    {
        *step = world;
        // The step is written even when this returns false.
        return hasWorld;
    }
    bool position(Triple* p, FastOri* o) override
    {
        *p = where;
        *o = FastOri{0, 0, 0, 1};
        return hasPosition;
    }
    void sendHelperEvent(u32 value) override { calls.push_back("event " + std::to_string(value)); }
    bool inExperience() override { return experience; }
    PixEmotionAdvisor* emotionAdvisor() override { return advisor; }

    // Hands over the lines so far and leaves calls empty, so each take() shows only what came
    // since the last; gaze state is kept.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    std::vector<std::string> calls;
    u64 looking = 0;
    int lookPriority = 0;
    bool isBusy = false;
    bool isHeadTaken = false;
    std::u16string special;
    u64 world = 0;
    bool hasWorld = true;
    Triple where{1, 2, 3};
    bool hasPosition = true;
    bool experience = false;
    PixEmotionAdvisor* advisor = nullptr;
    // The avatar's chat parser (null: none).
    PixAccEmotionParser* parser = nullptr;
};
