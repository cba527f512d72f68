// A source of truth's doid map that knows one avatar, the roller of the dice tests.
#pragma once

#include "DirectDoidDiraMap.h"
#include "HostApi/PiWobAvatar.h"

template <u64 Avatar>
struct DiceKnownAvatar final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == Avatar && name == InterfaceStringId<PiWobAvatar>() ? static_cast<void*>(this) : nullptr;
    }
};
