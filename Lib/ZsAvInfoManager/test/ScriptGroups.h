// A group manager for the avatar-information tests: every request form answers nothing; the
// script lookup records the names asked for and answers a script value of the test's choice.
#pragma once

#include "Group/PoxGroupManager.h"
#include "Script/ScriptValue.h"

#include <string>
#include <utility>
#include <vector>

class ScriptGroups final : public PixGroupManager
{
public:
    PixRequest* createGroup(const WChar*, const WChar*, const GroupSettings&, PixGroupManagerRequester*) override
    {
        return nullptr;
    }
    PixTaskRequest* getGroupTaskByName(const WChar*, u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupByName(const WChar*, u64, PixGroupManagerRequester*) override { return nullptr; }
    PixTaskRequest* getGroupTaskById(u64, PixGroup**) override { return nullptr; }
    PixRequest* getGroupById(u64, PixGroupManagerRequester*) override { return nullptr; }
    PixGroup* findGroupByName(const WChar*, u64) override { return nullptr; }
    PixGroup* findGroupById(u64) override { return nullptr; }
    PixRequest* removeGroup(u64, PixGroupManagerRequester*) override { return nullptr; }
    // The answer: the group's name as text when nameAsValue, else the number 7.
    void scriptGroup(ScriptValue* result, const WChar* text, u64 owner, PixScriptEngine*) override
    {
        asked.push_back({text, owner});
        *result = nameAsValue ? ScriptValue(text) : ScriptValue(7);
    }
    bool nameAsValue = false;
    std::vector<std::pair<std::u16string, u64>> asked;
};
