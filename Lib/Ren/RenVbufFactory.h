// The vertex buffer factory: makes vertex buffers, index buffers and bundles over the allocation
// policy of the render core (or over system memory when there is none), and ties each to the
// fault-isolation domain of its caller, which releases it when it dies.
#pragma once

#include "Ren/RenVbuf.h"

class PixRenderSystem;

class PixRenVbufFactory
{
public:
    virtual PixRenUpdatableVbuf* newVbuf(int numVertices, u32 format, PixRenBufAllocator* allocator,
                                         const char* file, int line) = 0;
    virtual PixRenUpdatableVbuf* newVbuf(int numVertices, u32 format, const char* file, int line) = 0;
    virtual PixRenRewritableVbuf* newRewritableVbuf(PixRenBufRefiller* refiller, u32 cookie, int numVertices,
                                                    u32 format, const char* file, int line) = 0;
    virtual PixRenTransientVbuf* newTransientVbuf(u32 format, const char* file, int line) = 0;
    // Vertex size x (numVertices + 1), plus 2,048 unless transient.
    virtual int vbufFootprint(int numVertices, u32 format, VbufKind kind) = 0;
    virtual PixRenUpdatableIbuf* newIbuf(int maxIndexes, PixRenBufAllocator* allocator, const char* file,
                                         int line) = 0;
    virtual PixRenUpdatableIbuf* newIbuf(int maxIndexes, const char* file, int line) = 0;
    virtual PixRenRewritableIbuf* newRewritableIbuf(PixRenBufRefiller* refiller, u32 cookie, int maxIndexes,
                                                    const char* file, int line) = 0;
    // 2 x maxIndexes + 2.
    virtual int ibufFootprint(int maxIndexes) = 0;
    // Copies into new buffers and a new bundle, which releases those buffers when it is destroyed.
    virtual PixRenBbuf* newBbufCopy(PixRenUpdatableVbuf* vbuf, PixRenUpdatableIbuf* ibuf, const char* file,
                                    int line) = 0;
    virtual PixRenMutableBbuf* newBbuf() = 0;

protected:
    ~PixRenVbufFactory() = default;
};

// The owner's face of the factory; deleting it deletes the policy only when the factory made it.
class PixRenVbufFactoryOwner
{
public:
    virtual PixRenVbufFactory* asFactory() = 0;
    virtual void setRenderSystem(PixRenderSystem* system) = 0;
    virtual ~PixRenVbufFactoryOwner() = default;
};

// How the factory finds a render system's core (installed by the render system's module).
using RenRenderCoreLookup = PixRenderCore* (*)(PixRenderSystem* system);
void RenSetRenderCoreLookup(RenRenderCoreLookup lookup);

PixRenVbufFactoryOwner* NewRenVbufFactory();

// The policy the factory has taken, or null before the first buffer (tests).
VbufAllocationPolicy* RenVbufFactoryPolicy(PixRenVbufFactoryOwner* factory);
