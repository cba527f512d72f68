// The pilot's customisation groups with one buddy: ready until told otherwise; changes are
// recorded ("add <type> <doid>"), not applied.
#pragma once

#include "AvCust/PixAvCustManager.h"

#include <string>
#include <vector>

// Answers membership from the single doid given at construction, and logs each add or remove as
// text in call order. The log never feeds back into the answers, so isMember() stays the same
// after either call.
struct OneBuddyGroups final : PixAvCustGroups
{
    explicit OneBuddyGroups(u64 buddyDoid) : buddy(buddyDoid) {}

    bool ready() override { return isReady; }
    // Both must match: the buddy's doid under another group type is not a member.
    bool isMember(int type, u64 doid) override { return type == AvCustGroupTypeBuddy && doid == buddy; }
    void addMember(int type, u64 doid) override
    {
        // Type 2 with doid 77 is logged as "add 2 77"; repeated calls are logged again.
        changes.push_back("add " + std::to_string(type) + " " + std::to_string(doid));
    }
    void removeMember(int type, u64 doid) override
    {
        changes.push_back("remove " + std::to_string(type) + " " + std::to_string(doid));
    }
    PixGroup* group(int) override { return nullptr; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}

    bool isReady = true;
    u64 buddy;
    std::vector<std::string> changes;
};
