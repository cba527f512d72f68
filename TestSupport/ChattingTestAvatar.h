// The user's avatar object as a local world maps it: allowed to chat and, like the world's avatars,
// without a main presence of its own. Made in a domain of its own (ObjectInOwnDomain), as world
// objects are.
#pragma once

#include "AvPrivCommon/AvPrivCommon.h"
#include "HostApi/PiWobAvatar.h"

struct ChattingTestAvatar final : PiWobAvatar
{
    explicit ChattingTestAvatar(u64 d) : doid_(d) {}
    u64 doid() override { return doid_; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = 1u << AvPrivIdCanChat;
        words[1] = 0;
    }
    u64 doid_;
};
