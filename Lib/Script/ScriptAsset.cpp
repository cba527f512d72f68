#include "Script/ScriptAsset.h"

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/ScriptAssetDomain.h"
#include "ZamtaCore/HashFunctions.h"

static LogFacilityHandle sLog(u"Script");

namespace {
constexpr unsigned ChildBuckets = 16;

u32 NameHash(const StringId& name)
{
    return name.isNull() ? StringHash(u"") : StringHash(name.chars());
}

const WChar* Text(const StringId& name)
{
    return name.isNull() ? u"" : name.chars();
}

// Gives back the domain's reference from inside the cache's own domain, so that what the cache
// allocates meanwhile (an asset moving to its unreferenced table) never lands in this domain.
void ReleaseCacheAsset(NonPurgableAsset* asset, unsigned fidId)
{
    ScriptAssetDomainScope cache(static_cast<const void*>(asset));
    asset->releaseAsset(fidId);
}
}  // namespace

ScriptAsset::ScriptAsset(const StringId& name) : name_(name), children_(ChildBuckets), fidId_(FidActiveFidId()) {}

ScriptAsset::~ScriptAsset() = default;

int ScriptAsset::loadState()
{
    if (asset_ == nullptr)
        return NonPurgableAssetNotLoaded;
    const int own = asset_->state();
    if (own != NonPurgableAssetLoaded)
        return own;
    for (unsigned i = 0; i < children_.members(); ++i) {
        const int child = children_.nthMember(i)->child->loadState();
        if (child != NonPurgableAssetLoaded)
            return child;
    }
    return NonPurgableAssetLoaded;
}

bool ScriptAsset::isLoaded()
{
    return loadState() == NonPurgableAssetLoaded;
}

bool ScriptAsset::isFailed()
{
    return loadState() == NonPurgableAssetNotLoaded;
}

int ScriptAsset::failureDetail()
{
    if (asset_ == nullptr)
        return refused_ ? 1 : 0;
    return asset_->failed() ? 1 : 0;
}

const char* ScriptAsset::text()
{
    if (asset_ == nullptr || asset_->state() != NonPurgableAssetLoaded)
        return nullptr;
    return static_cast<const char*>(asset_->data(nullptr));
}

const StringId& ScriptAsset::name()
{
    return name_;
}

u32 ScriptAsset::size()
{
    if (asset_ == nullptr || asset_->state() != NonPurgableAssetLoaded)
        return 0;
    u32 length = 0;
    asset_->data(&length);
    return length;
}

void ScriptAsset::addChild(ScriptAsset* child)
{
    if (child == nullptr)
        return;
    ZLOG(sLog, 5, u"Adding ZevurUvazod dependency: child asset '%s' depends on parent asset '%s'\n",
         Text(child->name()), Text(name_));
    if (child == this || findChild(child->name()) != nullptr) {
        ZLOG(sLog, 4, u"DUPLICATE ZevurUvazod dependency: child asset '%s' depends on parent asset '%s'\n",
             Text(child->name()), Text(name_));
        if (child != this)
            child->release();
        return;
    }
    children_.addMember(NameHash(child->name()), ScriptDependencyEntry{child->name(), child});
}

ScriptAsset* ScriptAsset::findChild(const StringId& name)
{
    ScriptDependencyEntry* e =
        children_.findMember(NameHash(name), [&name](const ScriptDependencyEntry& entry) { return entry.name == name; });
    return e != nullptr ? e->child : nullptr;
}

void ScriptAsset::release()
{
    ScriptAssetDomainScope domain(this);
    while (children_.members() != 0) {
        ScriptDependencyEntry* e = children_.nthMember(0);
        ScriptAsset* child = e->child;
        children_.removeMember(e);
        child->release();
    }
    if (asset_ != nullptr) {
        NonPurgableAsset* asset = asset_;
        asset_ = nullptr;
        ReleaseCacheAsset(asset, fidId_);
    }
    name_ = StringId();
    delete this;
}

void ScriptAsset::addChildFrom(PixScriptAssetManager* manager, const StringId& name)
{
    if (manager != nullptr)
        addChild(manager->getAsset(name));
}

void ScriptAsset::setCacheAsset(NonPurgableAsset* asset)
{
    if (asset == asset_)
        return;
    if (asset_ != nullptr)
        ReleaseCacheAsset(asset_, fidId_);
    asset_ = asset;
}
