// An avatar permission helper that records the privileges reported to it, in order.
#pragma once

#include "Perm/PixPermAvatarHelper.h"

#include <string>
#include <vector>

class RecordingPermAvatarHelper final : public PixPermAvatarHelper
{
public:
    void reportPermissionViolation(const WChar* privilege) override
    {
        reported.push_back(privilege != nullptr ? std::u16string(privilege) : u"<null>");
    }
    std::vector<std::u16string> reported;
};
