/*
 * Makes resources that do no work of their own: the factory keeps the type name and builds a
 * resource around each dispenser instance it is given. Users reach the resource through its face,
 * where postMessage goes straight to the instance and release becomes endUse.
 */
#include "Resource/SimpleResource.h"

#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

// The userFace method casts before the pointer turns into void*, because with two bases the
// PixSimpleResource part can lie at another address than the object. Callers must cast back to
// exactly that type.
class SimpleResource final : public PixResource, public PixSimpleResource
{
public:
    SimpleResource(PixResourceInstance* instance, const StringId& typeName) : instance_(instance), typeName_(typeName) {}

    // PixResource
    void* userFace(const StringId&, int) override { return static_cast<PixSimpleResource*>(this); }
    void onAllocate(void*) override {}
    void onEndUse() override {}
    void deleteMe() override { delete this; }

    // PixSimpleResource
    void postMessage(const WChar* text) override { instance_->postMessage(text); }
    void release() override { instance_->endUse(); }

private:
    PixResourceInstance* instance_;
    StringId typeName_;
};

class SimpleResourceFactory final : public PixResourceFactory
{
public:
    explicit SimpleResourceFactory(const WChar* typeName) : typeName_(typeName) {}

    PixResource* newResource(PixResourceInstance* instance) override
    {
        return ZAMTA_NEW_TAG("SimpleResource", SystemNew, false) SimpleResource(instance, typeName_);
    }
    void deleteMe() override { delete this; }

private:
    StringId typeName_;
};

}  // namespace

PixResourceFactory* NewSimpleResourceFactory(const WChar* typeName)
{
    return ZAMTA_NEW_TAG("SimpleResourceFactory", SystemNew, false) SimpleResourceFactory(typeName);
}
