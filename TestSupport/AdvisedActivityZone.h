// An activity zone that keeps the permission advisors registered with it, in order, and asks them
// as the zone's permission checks do, with the avatar as the "av" binding.
#pragma once

#include "Math/Triple.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermChecker.h"
#include "Script/ScriptValue.h"
#include "ZoneApi/PixActivityZone.h"

#include "ScriptedZsAvInfoManager.h"

#include <algorithm>
#include <vector>

struct AdvisedActivityZone final : PixActivityZone
{
    u64 doid() override { return 4400; }
    u64 ownerDoid() override { return 0; }
    bool canManipulate(u64) override { return false; }
    int name(WChar* buffer, u32 size) override { return size > 0 ? (buffer[0] = 0) : 0; }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    void addPermissionAdvisor(PixPermChecker* a) override { advisors.push_back(a); }
    void removePermissionAdvisor(PixPermChecker* a) override
    {
        if (auto it = std::find(advisors.begin(), advisors.end(), a); it != advisors.end())
            advisors.erase(it);
    }

    // The advisor's answer for the avatar (0: none bound): the number, or -1 for a non-number.
    double ask(PixPermChecker* advisor, const WChar* action, u64 avatar)
    {
        const PermissionBinding av[] = {{"av", ScriptValue(static_cast<void*>(avatars.getZsAvInfo(avatar)))}};
        const ScriptValue answer = advisor->checkPerm(action, Triple(1, 0, 1), avatar != 0 ? 1 : 0, av);
        return answer.isNumber() ? static_cast<double>(answer) : -1.0;
    }

    std::vector<PixPermChecker*> advisors;
    ScriptedZsAvInfoManager avatars;
};
