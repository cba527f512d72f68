#include "Ren/RenVbufFactory.h"

#include "LogApi/Log.h"
#include "Ren/PixRenderCore.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <new>

namespace {

LogFacilityHandle sLog(u"Graphics");

RenRenderCoreLookup gCoreLookup = nullptr;

constexpr int MaxVertices = 65535;

}  // namespace

void RenSetRenderCoreLookup(RenRenderCoreLookup lookup)
{
    gCoreLookup = lookup;
}

class RenVbufFactory final : public PixRenVbufFactory, public PixRenVbufFactoryOwner
{
public:
    ~RenVbufFactory() override
    {
        if (ownPolicy_) delete policy_;
    }

    PixRenVbufFactory* asFactory() override { return this; }
    void setRenderSystem(PixRenderSystem* system) override { system_ = system; }

    PixRenUpdatableVbuf* newVbuf(int numVertices, u32 format, PixRenBufAllocator* allocator, const char* file,
                                 int line) override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeVbuf(caller, VbufKindUpdatable, numVertices, format, allocator, nullptr, 0xFFFFFFFF, file, line);
    }
    PixRenUpdatableVbuf* newVbuf(int numVertices, u32 format, const char* file, int line) override
    {
        return newVbuf(numVertices, format, nullptr, file, line);
    }
    PixRenRewritableVbuf* newRewritableVbuf(PixRenBufRefiller* refiller, u32 cookie, int numVertices, u32 format,
                                            const char* file, int line) override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeVbuf(caller, VbufKindRewritable, numVertices, format, nullptr, refiller, cookie, file, line);
    }
    PixRenTransientVbuf* newTransientVbuf(u32 format, const char* file, int line) override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeVbuf(caller, VbufKindTransient, 0, format, nullptr, nullptr, 0xFFFFFFFF, file, line);
    }
    int vbufFootprint(int numVertices, u32 format, VbufKind kind) override
    {
        const int bytes = RenVertexSize(format) * (numVertices + 1);
        return kind == VbufKindTransient ? bytes : bytes + 2048;
    }
    PixRenUpdatableIbuf* newIbuf(int maxIndexes, PixRenBufAllocator* allocator, const char* file, int line) override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeIbuf(caller, maxIndexes, allocator, nullptr, 0xFFFFFFFF, file, line);
    }
    PixRenUpdatableIbuf* newIbuf(int maxIndexes, const char* file, int line) override
    {
        return newIbuf(maxIndexes, nullptr, file, line);
    }
    PixRenRewritableIbuf* newRewritableIbuf(PixRenBufRefiller* refiller, u32 cookie, int maxIndexes,
                                            const char* file, int line) override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeIbuf(caller, maxIndexes, nullptr, refiller, cookie, file, line);
    }
    int ibufFootprint(int maxIndexes) override { return 2 * maxIndexes + 2; }
    PixRenBbuf* newBbufCopy(PixRenUpdatableVbuf* vbuf, PixRenUpdatableIbuf* ibuf, const char* file,
                            int line) override;
    PixRenMutableBbuf* newBbuf() override
    {
        const unsigned caller = FidActiveFidId();
        FidInnerScope scope(this);
        return makeBbuf(caller);
    }

    VbufAllocationPolicy* policy()
    {
        if (policy_) return policy_;
        if (system_ && gCoreLookup) {
            ZLOG(sLog, 3, u"RenVbufFactory: Getting vbuf allocation policy from renderCore_\n");
            core_ = gCoreLookup(system_);
            if (core_) policy_ = core_->vbufAllocationPolicy();
        }
        if (!policy_) {
            ZLOG(sLog, 3, u"RenVbufFactory: Creating default vbuf allocation policy\n");
            policy_ = ZAMTA_NEW(VbufAllocationPolicySysMem);
            ownPolicy_ = true;
        }
        return policy_;
    }
    VbufAllocationPolicy* policyIfTaken() const { return policy_; }

private:
    static void* registerWith(unsigned caller, PixFidTerminationNotify* watcher)
    {
        if (caller == FidIdSystem || caller == FidIdLazy || caller == FidIdTransparent) return nullptr;
        return DefaultFidTerminationNotifier()->addFidNotify(caller, watcher);
    }

    Vbuf* makeVbuf(unsigned caller, VbufKind kind, int numVertices, u32 format, PixRenBufAllocator* allocator,
                   PixRenBufRefiller* refiller, u32 cookie, const char* file, int line);
    Ibuf* makeIbuf(unsigned caller, int maxIndexes, PixRenBufAllocator* allocator, PixRenBufRefiller* refiller,
                   u32 cookie, const char* file, int line);
    Bbuf* makeBbuf(unsigned caller);

    PixRenderSystem* system_ = nullptr;
    PixRenderCore* core_ = nullptr;
    VbufAllocationPolicy* policy_ = nullptr;
    bool ownPolicy_ = false;
};

Vbuf* RenVbufFactory::makeVbuf(unsigned caller, VbufKind kind, int numVertices, u32 format,
                               PixRenBufAllocator* allocator, PixRenBufRefiller* refiller, u32 cookie,
                               const char* file, int line)
{
    if (numVertices < 0) numVertices = 0;
    if (numVertices > MaxVertices) {
        ZLOG(sLog, 2, u"RenVbufFactory: %d vertices asked, clamped to %d\n", numVertices, MaxVertices);
        numVertices = MaxVertices;
    }
    VbufAllocationPolicy* policy = this->policy();
    Vbuf* vbuf = new (RenBufferLists::get().vbufPool.newBlock()) Vbuf;
    vbuf->capacity_ = static_cast<u16>(numVertices);
    vbuf->numVertices_ = 0;
    vbuf->format_ = format;
    vbuf->vertexSize_ = static_cast<u8>(RenVertexSize(format));
    vbuf->useCount_ = 0;
    vbuf->locked_ = 0;
    vbuf->policy_ = policy;
    const size_t size = static_cast<size_t>(vbuf->vertexSize_) * static_cast<size_t>(numVertices);
    switch (kind) {
    case VbufKindRewritable:
        policy->allocRewritable(vbuf, size, &vbuf->record_);
        break;
    case VbufKindTransient:
        policy->allocTransient(vbuf, size, &vbuf->record_);
        break;
    case VbufKindUpdatable:
        policy->allocUpdatable(vbuf, allocator, size, &vbuf->record_, file, line);
        break;
    }
    vbuf->fidHandle_ = registerWith(caller, vbuf);
    vbuf->refiller_ = refiller;
    vbuf->cookie_ = refiller ? cookie : 0xFFFFFFFF;
    return vbuf;
}

Ibuf* RenVbufFactory::makeIbuf(unsigned caller, int maxIndexes, PixRenBufAllocator* allocator,
                               PixRenBufRefiller* refiller, u32 cookie, const char* file, int line)
{
    if (maxIndexes < 0) maxIndexes = 0;
    VbufAllocationPolicy* policy = this->policy();
    Ibuf* ibuf = new (RenBufferLists::get().ibufPool.newBlock()) Ibuf;
    policy->initIbufRecord(ibuf);
    policy->initIbuf(ibuf, maxIndexes, allocator, file, line);
    ibuf->fidHandle_ = registerWith(caller, ibuf);
    ibuf->refiller_ = refiller;
    ibuf->cookie_ = refiller ? cookie : 0xFFFFFFFF;
    return ibuf;
}

Bbuf* RenVbufFactory::makeBbuf(unsigned caller)
{
    Bbuf* bbuf = ZAMTA_NEW_TAG("Bbuf", SystemNew, false) Bbuf;
    bbuf->fidHandle_ = registerWith(caller, bbuf);
    return bbuf;
}

PixRenBbuf* RenVbufFactory::newBbufCopy(PixRenUpdatableVbuf* source, PixRenUpdatableIbuf* sourceIndexes,
                                        const char* file, int line)
{
    const unsigned caller = FidActiveFidId();
    FidInnerScope scope(this);
    Vbuf* from = static_cast<Vbuf*>(source);
    Ibuf* fromIndexes = static_cast<Ibuf*>(sourceIndexes);

    const int count = from->numVertices();
    Vbuf* vbuf = makeVbuf(FidIdSystem, VbufKindRewritable, count, from->format(), nullptr, nullptr, 0xFFFFFFFF,
                          file, line);
    void* target = vbuf->beginRewrite();
    const void* data = from->data();
    if (target && data) std::memcpy(target, data, static_cast<size_t>(count) * vbuf->vertexSize());
    vbuf->setNumVertices(count);
    vbuf->endRewrite();

    const int indexCount = fromIndexes->numIndexes();
    Ibuf* ibuf = makeIbuf(FidIdSystem, indexCount, nullptr, nullptr, 0xFFFFFFFF, file, line);
    RenVertexIndex* indexes = ibuf->beginUpdate();
    std::memcpy(indexes, fromIndexes->indexes(), 2 * static_cast<size_t>(indexCount));
    ibuf->setNumIndexes(indexCount);
    ibuf->setPrimitiveType(fromIndexes->primitiveType());
    ibuf->endUpdate();

    Bbuf* bbuf = makeBbuf(caller);
    bbuf->addVbuf(vbuf);
    bbuf->addIbuf(ibuf);
    bbuf->madeByCopy_ = 1;
    return bbuf;
}

PixRenVbufFactoryOwner* NewRenVbufFactory()
{
    return ZAMTA_NEW_TAG("RenVbufFactory", SystemNew, false) RenVbufFactory;
}

VbufAllocationPolicy* RenVbufFactoryPolicy(PixRenVbufFactoryOwner* factory)
{
    return static_cast<RenVbufFactory*>(factory)->policyIfTaken();
}
