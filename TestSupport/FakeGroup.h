// A group double: members kept in a list, the server's confirmations and stop told to its user.
#pragma once

#include "Group/Group.h"

#include <algorithm>
#include <vector>

// Plays the server's part for one group: the test calls added(), removed() or stop(), and the
// registered user is told. addMember and removeMember return no request and change nothing, so
// code under test cannot alter the membership through them.
class FakeGroup final : public PixGroup
{
public:
    const GroupSettings& groupSettings() override { return settings_; }
    u64 groupId() override { return id; }
    const WChar* groupName() override { return u"g"; }
    u64 groupOwner() override { return 0; }
    const WChar* groupType() override { return u""; }
    // One user is kept; a second call replaces the first.
    void addGroupUser(PixGroupUser* user) override { this->user = user; }
    void removeGroupUser(PixGroupUser* user) override
    {
        // Counted even when the caller is not the current user, who then stays registered.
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
        // The list changes before the user is told, so isMember already answers true in the
        // callback. Duplicates are kept: adding 7 twice gives a count of 2, and removed(7) erases
        // both.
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

    u64 id = 1;
    std::vector<u64> members;
    PixGroupUser* user = nullptr;
    int removals = 0;

private:
    GroupSettings settings_{};
};
