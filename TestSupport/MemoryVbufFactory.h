// A vertex buffer factory over system memory for tests without a render core; the buffers
// released meanwhile are flushed before the factory goes.
#pragma once

#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"

struct MemoryVbufFactory
{
    MemoryVbufFactory() = default;
    MemoryVbufFactory(const MemoryVbufFactory&) = delete;
    MemoryVbufFactory& operator=(const MemoryVbufFactory&) = delete;
    ~MemoryVbufFactory()
    {
        RenFlushReleasedBuffers();
        delete owner;
    }
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
};
