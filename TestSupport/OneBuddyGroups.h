// The pilot's customisation groups with one buddy: ready until told otherwise, changes ignored.
#pragma once

#include "AvCust/PixAvCustManager.h"

struct OneBuddyGroups final : PixAvCustGroups
{
    explicit OneBuddyGroups(u64 buddyDoid) : buddy(buddyDoid) {}

    bool ready() override { return isReady; }
    bool isMember(int type, u64 doid) override { return type == AvCustGroupTypeBuddy && doid == buddy; }
    void addMember(int, u64) override {}
    void removeMember(int, u64) override {}
    PixGroup* group(int) override { return nullptr; }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}

    bool isReady = true;
    u64 buddy;
};
