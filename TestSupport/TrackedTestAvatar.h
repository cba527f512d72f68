// An avatar object as the chat tracker sees it: an interactable whose presence gives its doid.
// Made in a domain of its own (ObjectInOwnDomain) it can be made to vanish.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "ZamtaCore/StringId.h"

struct TrackedTestAvatar final : PiWobInteractable, PiWobPresence
{
    explicit TrackedTestAvatar(u64 d) : doid(d) {}
    int numInteractions(PiWobAvatar*) override { return 0; }
    void* interactableQueryInterface(const StringId& name, s32) override
    {
        ++queries;
        return name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(this) : nullptr;
    }
    u64 presenceDoid() override { return doid; }
    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 doid;
    int queries = 0;
};
