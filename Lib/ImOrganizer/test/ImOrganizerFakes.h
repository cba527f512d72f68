// Recording doubles of the buddy list's seams: an in-memory key table, groups that the test
// confirms, and name lookups that the test answers.
#pragma once

#include "AvCust/PixAvCustManager.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "Group/Group.h"
#include "ImOrganizer/BuddyDoidToName.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class MemStore final : public PixAvCustKeyTable
{
public:
    int count() override { return static_cast<int>(values.size()); }
    const WChar* key(int index) override
    {
        auto it = values.begin();
        for (int i = 0; i < index && it != values.end(); ++i)
            ++it;
        return it != values.end() ? it->first.c_str() : nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        auto it = values.find(key);
        return it != values.end() ? it->second.c_str() : nullptr;
    }
    void setValue(const WChar* key, const WChar* value) override
    {
        if (value == nullptr)
            values.erase(key);
        else
            values[key] = value;
    }
    void markRead(const WChar*, bool) override {}
    bool wasRead(const WChar*) override { return false; }
    std::map<std::u16string, std::u16string> values;
};

class FakeGroup final : public PixGroup
{
public:
    const GroupSettings& groupSettings() override { return settings_; }
    u64 groupId() override { return 1; }
    const WChar* groupName() override { return u"g"; }
    u64 groupOwner() override { return 0; }
    const WChar* groupType() override { return u""; }
    void addGroupUser(PixGroupUser* user) override { this->user = user; }
    void removeGroupUser(PixGroupUser* user) override
    {
        ++removals;
        if (this->user == user)
            this->user = nullptr;
    }
    u32 memberCount() override { return static_cast<u32>(members.size()); }
    u64 nthMember(u32 index) override { return index < members.size() ? members[index] : 0; }
    bool isMember(u64 doid) override { return std::find(members.begin(), members.end(), doid) != members.end(); }
    PixRequest* addMember(u64, u64, PixRequester*) override { return nullptr; }
    PixRequest* removeMember(u64, u64, PixRequester*) override { return nullptr; }
    PixZsGroup* scriptInterface(const char*) override { return nullptr; }

    // The server's confirmations.
    void added(u64 doid)
    {
        members.push_back(doid);
        if (user != nullptr)
            user->onMemberAdded(this, doid);
    }
    void removed(u64 doid)
    {
        members.erase(std::remove(members.begin(), members.end(), doid), members.end());
        if (user != nullptr)
            user->onMemberRemoved(this, doid);
    }

    // The manager stops the group (it deletes it next).
    void stop()
    {
        if (user != nullptr)
            user->onGroupStopped(this, groupId());
    }

    std::vector<u64> members;
    PixGroupUser* user = nullptr;
    int removals = 0;

private:
    GroupSettings settings_{};
};

class FakeGroups final : public PixAvCustGroups
{
public:
    bool ready() override { return isReady; }
    bool isMember(int, u64) override { return false; }
    void addMember(int type, u64 doid) override { calls.push_back("add " + std::to_string(type) + " " + std::to_string(doid)); }
    void removeMember(int type, u64 doid) override { calls.push_back("remove " + std::to_string(type) + " " + std::to_string(doid)); }
    PixGroup* group(int type) override { return !isReady ? nullptr : type == AvCustGroupTypeBuddy ? &buddy : &ignore; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser* user) override { this->user = user; }
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser* user) override
    {
        if (this->user == user)
            this->user = nullptr;
    }
    void becomeReady()
    {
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

