// A participant double for scripts' own tests: the participant's script operations kept in the
// object (properties in a map, the operations called in order, what the waits answer) and the
// script-visible field id_. The story never makes one; a test hands it to a script.
//
//     MockStoryAv av;
//     av.id_ = 69201;
//     av.answer = StringId(u"Yes");
//     engine->setGlobalUserType("av", &av, "MockStoryAv");
#pragma once

#include "StoryKit/StoryKitScriptFaces.h"

#include <map>
#include <string>
#include <vector>

// The property operations of a participant (the first base of MockStoryAv).
class PixMockStoryAvProperties
{
public:
    virtual ScriptValue property(const WChar* name) = 0;
    virtual ScriptValue setProperty(const WChar* name, const WChar* value) = 0;

protected:
    ~PixMockStoryAvProperties() = default;
};

class MockStoryAv final : public PixMockStoryAvProperties, public PixZsStoryAv
{
public:
    s64 id_ = 0;

    s64 id() override { return note("id", id_); }
    const WChar* avatarName() override { return note("avatarName", name.c_str()); }
    ScriptValue property(const WChar* key) override
    {
        calls.emplace_back("property");
        auto it = key != nullptr ? properties.find(key) : properties.end();
        return it != properties.end() ? ScriptValue(it->second.c_str()) : ScriptValue::nil();
    }
    ScriptValue setProperty(const WChar* key, const WChar* value) override
    {
        calls.emplace_back("setProperty");
        if (key == nullptr) return ScriptValue::nil();
        if (value == nullptr) properties.erase(key);
        else properties[key] = value;
        return ScriptValue::nil();
    }
    void setTimeout(double seconds) override { timeout = note("setTimeout", seconds); }
    void resetTimeout() override { calls.emplace_back("resetTimeout"); }
    double joinTimestamp() override { return note("joinTimestamp", joined); }
    void ejectFromStory() override
    {
        calls.emplace_back("ejectFromStory");
        ejected = true;
    }
    WaitResult teleportToBuoy(PixFiber* fiber, PixZsStoryBuoy* buoy, bool& teleported) override
    {
        calls.emplace_back("teleportToBuoy");
        waitedOn = fiber;
        teleportedTo = buoy;
        if (outcome == WaitResultCompleted) teleported = teleports;
        return outcome;
    }
    PixZsStoryProgress* progress() override { return note("progress", progressObject); }
    bool isStoryHost() override { return note("isStoryHost", storyHost); }
    void sendSysMesg(const WChar* text) override
    {
        calls.emplace_back("sendSysMesg");
        messages.emplace_back(text != nullptr ? text : u"");
    }
    WaitResult askYesNoQuestion(PixFiber* fiber, const WChar* question, StringId& reply) override
    {
        calls.emplace_back("askYesNoQuestion");
        waitedOn = fiber;
        messages.emplace_back(question != nullptr ? question : u"");
        initialAnswer = reply;
        if (outcome == WaitResultCompleted) reply = answer;
        return outcome;
    }
    void hold() override
    {
        calls.emplace_back("hold");
        ++holds;
    }
    void release() override
    {
        calls.emplace_back("release");
        --holds;
    }

    // What the operations answer.
    std::u16string name;
    std::map<std::u16string, std::u16string> properties;
    double joined = 0;
    bool storyHost = false;
    PixZsStoryProgress* progressObject = nullptr;
    // Both waits end with this; a completed teleport reports teleports, a completed question answer.
    WaitResult outcome = WaitResultCompleted;
    bool teleports = true;
    StringId answer;

    // What the double was told.
    std::vector<std::string> calls;
    double timeout = -1.0;
    bool ejected = false;
    std::vector<std::u16string> messages;
    PixFiber* waitedOn = nullptr;
    PixZsStoryBuoy* teleportedTo = nullptr;
    StringId initialAnswer;
    int holds = 0;

private:
    template <class T>
    T note(const char* call, T value)
    {
        calls.emplace_back(call);
        return value;
    }
};
