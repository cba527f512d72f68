// Doubles shared by the activity-zone tests: an owner whose ignore group holds one avatar, and an
// entry outlet that keeps the decisions and owner notices it is given.
#pragma once

#include "Activity/ActivobEntryDecisions.h"

#include <gtest/gtest.h>

#include <vector>

constexpr u64 kActivityZone = 5000001;
constexpr u64 kActivityOwner = 7000001;
constexpr u64 kActivityIgnored = 7000003;

struct IgnoringOwnerGroups final : PixActivobGroupMembership
{
    bool held(ActivobGroupRole role) override { return role == ActivobGroupRole::Ignores; }
    bool contains(ActivobGroupRole role, u64 doid) override
    {
        return role == ActivobGroupRole::Ignores && doid == kActivityIgnored;
    }
};

struct KeptDecisions final : PixActivobEntryOutlet
{
    void sendDanim(const u8* bytes, unsigned length) override
    {
        ActivobRootDanim d{};
        unsigned used = 0;
        ASSERT_EQ(ActivobRootDanimDemarshal(bytes, length, &d, &used), Ok);
        danims.push_back(d);
    }
    void notifyOwnerRejected(u64 doid) override { ownerRejections.push_back(doid); }
    void teleportPilot(const Triple&, double) override {}
    void ejectPilot(const Triple&, double, const std::u16string&) override {}
    void sendSystemMessage(u64, const std::u16string&, ActivobMessageType) override {}
    std::vector<ActivobRootDanim> danims;
    std::vector<u64> ownerRejections;
};
