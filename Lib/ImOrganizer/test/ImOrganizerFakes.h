// Recording doubles of the buddy list's seams: an in-memory key table, groups that the test
// confirms, and name lookups that the test answers.
#pragma once

#include "AvCust/PixAvCustManager.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "FakeGroup.h"
#include "Group/Group.h"
#include "ImOrganizer/BuddyDoidToName.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// Requests to the groups and to the name lookup only leave a line in a calls list, in call order,
// and nothing answers by itself. The test plays the server: becomeReady() calls the registered
// groups user, and name answers go through the user pointer kept by setUser(), so a user must be
// set before either step. Stored entries sit in a plain map that tests fill and inspect directly.
class MemStore final : public PixAvCustKeyTable
{
public:
    int count() override { return static_cast<int>(values.size()); }
    const WChar* key(int index) override
    {
        // The map is sorted, so the index counts in key order; an index past the last entry gives
        // null.
        auto it = values.begin();
        for (int i = 0; i < index && it != values.end(); ++i)
            ++it;
        return it != values.end() ? it->first.c_str() : nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(key);
        // The pointer leads into the map and holds only until this key is set again or erased.
        return it != values.end() ? it->second.c_str() : nullptr;
    }
    void setValue(const WChar* key, const WChar* value) override
    {
        // Null deletes the entry, while an empty text is stored like any other.
        if (value == nullptr)
            values.erase(key);
        else
            values[key] = value;
    }
    void markRead(const WChar*, bool) override {}
    bool wasRead(const WChar*) override { return false; }
    std::map<std::u16string, std::u16string> values;
};

class FakeGroups final : public PixAvCustGroups
{
public:
    bool ready() override { return isReady; }
    bool isMember(int, u64) override { return false; }
    void addMember(int type, u64 doid) override { calls.push_back("add " + std::to_string(type) + " " + std::to_string(doid)); }
    void removeMember(int type, u64 doid) override { calls.push_back("remove " + std::to_string(type) + " " + std::to_string(doid)); }
    // Until ready there is no group at all. After that, every type other than the buddy type gets
    // the ignore group.
    PixGroup* group(int type) override { return !isReady ? nullptr : type == AvCustGroupTypeBuddy ? &buddy : &ignore; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser* user) override { this->user = user; }
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser* user) override
    {
        // A late call by an earlier user must not unregister its successor.
        if (this->user == user)
            this->user = nullptr;
    }
    void becomeReady()
    {
        // The flag goes first so that group() already answers inside the callback.
        isReady = true;
        user->onAvCustGroupsReady();
    }

    bool isReady = false;
    FakeGroup buddy;
    FakeGroup ignore;
    PiAvCustGroupsUser* user = nullptr;
    std::vector<std::string> calls;
};

// Records what is queued and started; the test answers through the user.
class FakeNames final : public PixBuddyDoidToName
{
public:
    void setUser(PixBuddyNameUser* user) override { this->user = user; }
    void setDirectory(PixAvatarDirectory*) override {}
    void addDoidLookup(u64 doid) override { calls.push_back("doid " + std::to_string(doid)); }
    void addNameLookup(const char* name) override { calls.push_back("name " + std::string(name)); }
    void startDoidLookups() override { calls.push_back("startDoids"); }
    void startNameLookups() override { calls.push_back("startNames"); }
    void cancelAll() override { calls.push_back("cancel"); }
    PixBuddyNameUser* user = nullptr;
    std::vector<std::string> calls;
};

