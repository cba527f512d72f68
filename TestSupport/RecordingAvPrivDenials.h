// The avatar-privilege client assistant as a test sees it: each denial it is told of, as
// "<privilege id>/<end, whole seconds>/<privilege name>".
#pragma once

#include "AvPrivCommon/AvPrivCommon.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecordingAvPrivDenials final : PoxAvPrivClientAssistant1
{
    void setSysMesgSender(PixSysMesgSender*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setDenialObserver(PixAvPrivDenialObserver*) override {}
    void setAvatarHelper(PixAvPrivAvatarHelper*) override {}
    void avPrivDenied(u32 id, double end, u64 value) override
    {
        const WChar* action = reinterpret_cast<const WChar*>(static_cast<uintptr_t>(value));
        denied.push_back(std::to_string(id) + "/" + std::to_string(static_cast<int>(end)) + "/" +
                         std::string(action, action + std::u16string(action).size()));
    }
    std::vector<std::string> denied;
};
