/*
 * Creates materials, lists them by the domain that asked for them, and shares the textures they
 * draw with. A texture request finds or makes a counted cache entry and asks the DDS manager for
 * its images; if they are not there yet the entry stays pending and step() builds the texture once
 * they arrive. When its last user puts it back, an entry with a texture turns idle and stays
 * cached until a byte limit trims the oldest. Released materials normally wait in two lists and
 * are destroyed on the second step after their release. start() must come first, as it creates the
 * asset manager.
 */
#include "Material/ImpMaterialFactory1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraDds.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Material/MaterialDds.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tbuf/PoTbufChain.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Tex/TexFileLoad.h"

#include <algorithm>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Material");

constexpr u32 DdsCacheBytes = 0x40000;
constexpr size_t NameBasenameLimit = 27;

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// The colour of a "#xxRRGGBB" map: hexadecimal from the fourth character on.
u32 HexColor(const WChar* text)
{
    // Reading stops at the first character that is not a hexadecimal digit, and no digits at all
    // give 0.
    u32 value = 0;
    for (const WChar* p = text; *p != 0; ++p) {
        const WChar c = *p;
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        value = (value << 4) | static_cast<u32>(digit);
    }
    return value;
}

// The last component after '/', cut to 27 characters, with every character other than a-z, A-Z
// and 0-9 replaced by '_'.
std::u16string Basename(const WChar* path, const std::u16string& suffix = u"")
{
    std::u16string text = path != nullptr ? path : u"";
    const size_t slash = text.find_last_of(u'/');
    if (slash != std::u16string::npos)
        text = text.substr(slash + 1);
    if (text.size() > NameBasenameLimit)
        text.resize(NameBasenameLimit);
    // The suffix is added after the cut, so it survives a long name: "a/wood.dds" with "L2" gives
    // "wood_ddsL2".
    text += suffix;
    for (char16_t& c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            c = u'_';
    return text;
}

const WChar* Printable(const std::u16string& text) { return text.c_str(); }

} // namespace

ImpMaterialFactory1::ImpMaterialFactory1() : fidRefs_(NewFidRefCounter()) { fidRefs_->setOwner(this); }

ImpMaterialFactory1::~ImpMaterialFactory1()
{
    FidInnerScope entry(this);
    // Broadcasts stop first, so that no purge can reach the caches while they are taken apart.
    broadcast_.remove();
    destroyReleased(releasedOlder_);
    destroyReleased(releasedNewer_);
    releasedOlder_ = releasedNewer_ = nullptr;
    // Every remaining material, newest domain entry first.
    while (!byFid_.empty()) {
        // A copy is walked because destroyMaterial() removes each released material from the list
        // in byFid_. That removal also ends the outer loop.
        std::vector<ImpMaterial1*> materials = byFid_.begin()->second;
        for (ImpMaterial1* m : materials)
            m->forceRelease();
    }
    // The releases above queued their materials here, as no domain is ending.
    destroyReleased(releasedNewer_);
    releasedNewer_ = nullptr;
    // The texture entries go after the materials, which hold pointers to them, and before the
    // asset manager, which their requests belong to.
    for (auto* table : {&diffuse_, &detail_}) {
        for (auto& kv : *table) {
            dropRequests(kv.second);
            if (kv.second->texture != nullptr)
                kv.second->texture->releaseRenTexture();
            delete kv.second;
        }
        table->clear();
    }
    deleteDescriptions();
    deleteService();
    if (defaultHelper_ != nullptr)
        defaultHelper_->deleteMe();
    if (engine_ != nullptr)
        engine_->deleteMe();
    if (dds_ != nullptr)
        dds_->deleteMe();
    // Deleted last, since destroyMaterial() gives references back to it during the releases above.
    fidRefs_->deleteMe();
}

void ImpMaterialFactory1::start()
{
    FidInnerScope entry(this);
    dds_ = NewNonPurgableAssetManager();
    dds_->setEventQueue(queue_);
    dds_->setFileSystem(fs_);
    dds_->setCacheLimit(DdsCacheBytes);
    dds_->setRoot(root_.c_str(), false);
    // The factory is the manager's loader: convertChain() turns arriving data into a plain block
    // and freeData() frees it.
    dds_->setAssetLoader(this);
    dds_->setName(u"DdsAssetManager");
    const WChar* extensions[] = {u"dds"};
    dds_->setExtensions(extensions, 1);
    dds_->setCheckExtensions(false);
    dds_->setEnvironment(env_);
    dds_->setRunMode(RunModeOperating);
    if (texManager_ != nullptr) {
        defaultHelper_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
        defaultHelper_->setTexAssetManager(texManager_);
        defaultHelper_->setWidth(8);
        defaultHelper_->setHeight(8);
        defaultHelper_->setFormat(GraFormatRgba);
        defaultHelper_->setRunMode(RunModeOperating);
        // The fallback texture is cleared to zero row by row and then refreshed to pass the pixels
        // on.
        if (GrasterDesc* view = defaultHelper_->view()) {
            for (int y = 0; y < view->height; ++y)
                std::memset(view->row(y), 0, static_cast<size_t>(view->width) * view->bytesPerPixel);
            defaultHelper_->refresh();
        }
        if (PixTexAsset* asset = defaultHelper_->texAsset()) {
            defaultTexture_ = asset->renTexture();
            if (defaultTexture_ != nullptr)
                defaultTexture_->setFilterMode(0);
        }
    }
    broadcast_.add(env_, this);
    // From here on descriptionEngine() may create its engine; before this it returns null.
    started_ = true;
}

PoxScriptLuaEngine1* ImpMaterialFactory1::descriptionEngine()
{
    // Made at the first script description: starting an engine registers every binding, which
    // most factories (one per local world) never need.
    if (engine_ == nullptr && started_) {
        FidInnerScope entry(this);
        engine_ = NewScriptLuaEngine1();
        engine_->setEnvironment(env_);
        engine_->setEventQueue(queue_);
        engine_->setName(GetStringId(u"MaterialFactory"));
        engine_->setRunMode(RunModeOperating);
    }
    return engine_;
}

// --- Materials ---------------------------------------------------------------------------------

ImpMaterial1* ImpMaterialFactory1::make(const WChar* name, const StringId& model)
{
    // Read before the scope below enters the factory's own domain, or the material would be
    // counted under the factory.
    const unsigned caller = FidActiveFidId();
    FidInnerScope entry(this);
    // Made in the factory's domain, counted under the caller's: the caller's heap is gone before
    // its end is told, and its materials are still to be released then.
    ImpMaterial1* material = new ImpMaterial1(this, caller, model);
    std::vector<ImpMaterial1*>& list = byFid_[caller];
    // Newest first, the order in which the materials are released when their domain ends.
    list.insert(list.begin(), material);
    // Balanced by the release in destroyMaterial().
    fidRefs_->addRef(caller, GetStringId(u"ImpMaterial1"));
    const WChar* interned = MaterialIntern(name != nullptr && *name != 0 ? name : u"mat$anon");
    material->setName(interned);
    return material;
}

PixMaterial* ImpMaterialFactory1::newMaterial(const WChar* name, const StringId& model) { return make(name, model); }

PixMaterial* ImpMaterialFactory1::newMaterialFromModelRecord(const ModelMaterialRecord* record, const StringId& model)
{
    if (record == nullptr)
        return nullptr;
    // Fixed fields: their text ends at the first NUL or at the field's end.
    auto field = [](const WChar* text, size_t size) {
        size_t n = 0;
        while (n < size && text[n] != 0)
            ++n;
        return std::u16string(text, n);
    };
    ImpMaterial1* m = make(field(record->name, 32).c_str(), model);
    m->setBoolProp(MaterialLit, record->lit != 0);
    m->setBoolProp(MaterialTwoSided, record->twoSided != 0);
    m->setBoolProp(MaterialLightMap, record->lightMap != 0);
    // An empty field is skipped, so that map stays unset rather than set to an empty name.
    for (int i = 0; i < MaterialMapCount; ++i) {
        const std::u16string map = field(record->maps[i], 48);
        if (!map.empty())
            m->setMapProp(i, map.c_str());
    }
    // One update after all properties are in place covers them together.
    m->updateMaterial();
    return m;
}

void ImpMaterialFactory1::onBroadcastMessage(u32 a, u32)
{
    // The other broadcasts are ignored. A purge drops idle textures and leaves those in use alone.
    if (a == BroadcastTextWord(u"purgeCachedAssets"))
        purgeCachedAssets();
}

PixMaterial* ImpMaterialFactory1::newMaterialFromTextureFile(const WChar* path, int, const StringId& model)
{
    ImpMaterial1* m = make(Basename(path).c_str(), model);
    m->setMapProp(MaterialColorMap, path);
    // The file also serves as its own opacity map unless ".jpg" occurs in the path, as JPEG images
    // carry no alpha. The null test must come first, because a string cannot be built from a null
    // pointer.
    if (path != nullptr && std::u16string(path).find(u".jpg") == std::u16string::npos)
        m->setMapProp(MaterialOpacityMap, path);
    m->updateMaterial();
    return m;
}

PixMaterial* ImpMaterialFactory1::newMaterialFromTexture(const WChar* path, bool lit, bool twoSided,
                                                         const StringId& model)
{
    // The suffix tells apart materials made from one texture with different flags: lit and
    // two-sided gives "L2", unlit and one-sided "U1".
    std::u16string suffix;
    suffix.push_back(lit ? u'L' : u'U');
    suffix.push_back(twoSided ? u'2' : u'1');
    ImpMaterial1* m = make(Basename(path, suffix).c_str(), model);
    m->setBoolProp(MaterialLit, lit);
    m->setBoolProp(MaterialTwoSided, twoSided);
    m->setBoolProp(MaterialZTest, true);
    m->setBoolProp(MaterialZWrite, true);
    m->setBoolProp(MaterialFog, true);
    m->setMapProp(MaterialColorMap, path);
    m->updateMaterial();
    return m;
}

PixMaterial* ImpMaterialFactory1::newMaterialWithTextureProvider(const WChar* name,
                                                                 PixMaterialTextureProvider* provider,
                                                                 const StringId& model)
{
    ImpMaterial1* m = make(name, model);
    m->setBoolProp(MaterialLit, true);
    m->setBoolProp(MaterialTwoSided, false);
    m->setBoolProp(MaterialZTest, true);
    m->setBoolProp(MaterialZWrite, true);
    m->setBoolProp(MaterialFog, true);
    // The provider is set before the update, so that it is in place when the material is brought
    // up to date.
    m->setTextureProvider(provider);
    m->updateMaterial();
    return m;
}

PixMaterial* ImpMaterialFactory1::newMaterialCopy(PixMaterial* other)
{
    ImpMaterial1* m = make(other != nullptr ? other->name() : nullptr, StringId());
    m->copyValues(other);
    return m;
}

// Takes a material out of the factory's lists once its last reference is gone. The object itself
// usually outlives this call: it is queued, and step() destroys it later, so a pointer still in
// use during the current step does not dangle.
void ImpMaterialFactory1::destroyMaterial(ImpMaterial1* material)
{
    FidInnerScope entry(this);
    // Must happen before the material can be destroyed, or step() would call into a dead object.
    removeSteppable(material);
    const unsigned fid = material->fidId();
    auto it = byFid_.find(fid);
    if (it == byFid_.end()) {
        ZLOG(sLog, 2, u"Material not found in FID hash table! (%s,0x%x)\n", material->name(), fid);
    } else {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), material), list.end());
        // Domains without materials are dropped from the table; the destructor's loop relies on
        // this to finish.
        if (list.empty())
            byFid_.erase(it);
    }
    if (fid != 0)
        fidRefs_->release(fid);
    // The materials of an ending domain are destroyed at once.
    if (fid == terminatingFid_ && fid != 0) {
        material->finalDestroy();
        return;
    }
    // Pushed on the newer list. The next step() moves that list to the older one, and the step
    // after that destroys it.
    material->nextToDestroy = releasedNewer_;
    releasedNewer_ = material;
}

void ImpMaterialFactory1::destroyReleased(ImpMaterial1* list)
{
    while (list != nullptr) {
        // The link is read first, because the material must not be touched after finalDestroy().
        ImpMaterial1* next = list->nextToDestroy;
        list->finalDestroy();
        list = next;
    }
}

void ImpMaterialFactory1::onFidRefsTerminated(unsigned fidId)
{
    FidInnerScope entry(this);
    // While this is set, destroyMaterial() destroys the materials of this domain at once instead
    // of queueing them.
    terminatingFid_ = fidId;
    auto it = byFid_.find(fidId);
    if (it != byFid_.end()) {
        // Copied because each release edits the list in the table, and the last one erases it.
        const std::vector<ImpMaterial1*> materials = it->second;
        for (ImpMaterial1* m : materials)
            m->forceRelease();
    }
    terminatingFid_ = 0;
}

int ImpMaterialFactory1::materialCount()
{
    // Counts live materials only; released ones awaiting destruction are in releasedCount().
    int n = 0;
    for (auto& kv : byFid_)
        n += static_cast<int>(kv.second.size());
    return n;
}

int ImpMaterialFactory1::releasedCount()
{
    int n = 0;
    for (ImpMaterial1* list : {releasedNewer_, releasedOlder_})
        for (ImpMaterial1* m = list; m != nullptr; m = m->nextToDestroy)
            ++n;
    return n;
}

void ImpMaterialFactory1::addSteppable(ImpMaterial1* material)
{
    if (material->inSteppableList)
        return;
    material->inSteppableList = true;
    // The remembered index lets removeSteppable() work without a search.
    material->steppableIndex = steppable_.size();
    steppable_.push_back(material);
    ZLOG(sLog, 5, u"addSteppableMaterial( 0x%x: %s )\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(material)),
         material->name());
}

void ImpMaterialFactory1::removeSteppable(ImpMaterial1* material)
{
    if (!material->inSteppableList)
        return;
    material->inSteppableList = false;
    // The last material takes the place of the one leaving.
    const size_t at = material->steppableIndex;
    // Removing B from A, B, C, D puts D in slot 1 and leaves A, D, C. The moved material's index
    // must follow, or its own removal would hit the wrong slot. If the last one leaves, it is
    // copied onto itself.
    steppable_[at] = steppable_.back();
    steppable_[at]->steppableIndex = at;
    steppable_.pop_back();
    ZLOG(sLog, 5, u"removeSteppableMaterial( 0x%x: %s )\n",
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(material)), material->name());
}

PixRenTexture* ImpMaterialFactory1::movieTexture(const WChar* lowerName)
{
    return texManager_ != nullptr ? texManager_->movieTexture(GetStringId(lowerName)) : nullptr;
}

void ImpMaterialFactory1::step()
{
    FidInnerScope entry(this);
    // The older list has waited a whole step and is destroyed now; the newer one takes its place.
    // Swapping these lines would destroy materials released since the last step.
    destroyReleased(releasedOlder_);
    releasedOlder_ = releasedNewer_;
    releasedNewer_ = nullptr;
    stepDescriptions();
    // Without texture rendering no entry becomes pending, so the rest has nothing to do; releases
    // and descriptions are handled either way.
    if (!rendersTextures())
        return;
    // A material may leave the list during its step: the last one then takes its place, which
    // is stepped next.
    for (size_t i = 0; i < steppable_.size();) {
        ImpMaterial1* m = steppable_[i];
        m->step();
        // The index moves on only if the same material is still in this slot.
        if (i < steppable_.size() && steppable_[i] == m)
            ++i;
    }
    for (auto* pending : {&pendingDetail_, &pendingDiffuse_}) {
        // A copy is walked because building an entry or giving it up removes it from the pending
        // list.
        const std::vector<MaterialTextureEntry*> entries = *pending;
        for (MaterialTextureEntry* e : entries) {
            const int state = dataState(e);
            if (state > 0) {
                if (e->detail)
                    buildDetail(e);
                else
                    buildDiffuseAlpha(e);
            } else if (state < 0) {
                // A failed entry stays in its table without a texture. Later requests for the same
                // key share it and do not try again until its last user puts it back and it is
                // erased.
                dropRequests(e);
                leavePending(*pending, e);
            }
        }
    }
}

// --- DDS assets --------------------------------------------------------------------------------

int ImpMaterialFactory1::convertChain(PoTbufChain* chain, const WChar*, void** data, u32* length)
{
    const u32 size = chain != nullptr ? chain->chainLength() : 0;
    // At least one byte is allocated, so even an empty or missing chain yields a real block with
    // length 0.
    u8* block = new u8[size > 0 ? size : 1];
    if (size > 0)
        chain->copyChainData(0, block, size);
    // The chain is consumed here; the caller gets only the copied block, which freeData() must
    // free with the matching delete[].
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = block;
    *length = size;
    return 0;
}

void ImpMaterialFactory1::freeData(void* data, u32) { delete[] static_cast<u8*>(data); }

NonPurgableAsset* ImpMaterialFactory1::request(const WChar* name)
{
    // A null result is not lost: the caller marks the slot as requested, and dataState() then
    // reports a failure.
    if (dds_ == nullptr || name == nullptr)
        return nullptr;
    FidInnerScope entry(this);
    StringId file;
    GraAssetFileName(file, GetStringId(name));
    // The reference is taken under the factory's domain, because the scope above is active.
    // dropRequests() opens the same scope so that it is given back under the same id.
    NonPurgableAsset* asset = dds_->getAsset(file.chars(), FidActiveFidId());
    if (asset == nullptr)
        ZLOG(sLog, 2, u"Material texture %s is not a resource name\n", name);
    return asset;
}

void ImpMaterialFactory1::dropRequests(MaterialTextureEntry* entry)
{
    FidInnerScope scope(this);
    for (int i = 0; i < 3; ++i) {
        if (entry->requests[i] != nullptr)
            entry->requests[i]->releaseAsset(FidActiveFidId());
        // Clearing the slots makes a second call harmless, which eraseEntry() depends on for
        // entries already built.
        entry->requests[i] = nullptr;
        entry->requested[i] = false;
    }
}

void ImpMaterialFactory1::leavePending(std::vector<MaterialTextureEntry*>& pending, MaterialTextureEntry* entry)
{
    pending.erase(std::remove(pending.begin(), pending.end(), entry), pending.end());
    entry->pending = false;
}

// Sums up an entry's requests: -1 when one has failed, 0 while one is still loading, 1 when all
// are loaded. Slots never requested are passed over. A failure outweighs waiting, so a missing
// cut-out map gives up the whole combination even while the colour map is loading.
int ImpMaterialFactory1::dataState(MaterialTextureEntry* entry)
{
    bool waiting = false;
    for (int i = 0; i < 3; ++i) {
        if (!entry->requested[i])
            continue;
        NonPurgableAsset* a = entry->requests[i];
        if (a == nullptr || a->failed())
            return -1;
        if (a->state() != NonPurgableAssetLoaded)
            waiting = true;
    }
    return waiting ? 0 : 1;
}

bool ImpMaterialFactory1::requestsOutstanding(const MaterialTextureEntry* entry)
{
    // Images that are loaded but not yet built into a texture still count as outstanding.
    return entry->pending && dataState(const_cast<MaterialTextureEntry*>(entry)) >= 0;
}

PixRenTexture* ImpMaterialFactory1::uploadDds(const u8* data, size_t size, const std::u16string& label)
{
    // The header is read without a check, so callers must pass data already known to be DDS.
    const int levels = DdsMipLevelCount(data);
    // DXA5 data is handled as DXT1, both when the texture is created and when its levels are
    // uploaded.
    const int format = DdsFormat(data) == DdsFormatDxa5 ? DdsFormatDxt1 : DdsFormat(data);
    const bool mipmapped = levels > 1;
    PixRenTexture* texture =
        renFactory_->createCompressedTexture(DdsWidth(data), DdsHeight(data), format, 1, mipmapped);
    if (texture == nullptr) {
        ZLOG(sLog, 2, u"Material texture %s: no texture for DDS format %d\n", Printable(label), format);
        return nullptr;
    }
    // No more levels are uploaded than the texture has: a file with 10 levels and a texture with 8
    // uses 8.
    int use = levels;
    if (texture->levelCount() < levels) {
        ZLOG(sLog, 5, u"Limiting mip map levels for %s to %d from %d\n", Printable(label), texture->levelCount(),
             levels);
        use = texture->levelCount();
    }
    const int highest = TexUploadDdsLevels(texture, data, size, format, use, true);
    // A negative result means there is no level to name, and the texture's maximum level is left
    // as it was.
    if (highest >= 0)
        texture->setMaxLevel(highest);
    texture->setFilterMode(mipmapped ? 3 : 1);
    texture->setUserFlag(false);
    return texture;
}

void ImpMaterialFactory1::buildDetail(MaterialTextureEntry* entry)
{
    u32 size = 0;
    // Called only when dataState() is positive, so the request is present and loaded.
    const u8* data = static_cast<const u8*>(entry->requests[0]->data(&size));
    if (TexIsDds(data, size)) {
        const u8* first = nullptr;
        unsigned firstBytes = 0;
        // The first level must be readable before a texture is created; a truncated file leaves
        // the entry without one.
        if (DdsMipLevelData(data, size, 0, &first, &firstBytes)) {
            entry->texture = uploadDds(data, size, entry->names[0]);
            entry->width = DdsWidth(data);
            entry->height = DdsHeight(data);
            entry->isDxt5 = DdsFormat(data) == DdsFormatDxt5;
        } else {
            ZLOG(sLog, 2, u"Material detail texture %s: short or bad DDS data\n", Printable(entry->names[0]));
        }
    } else {
        TexSettings settings;
        settings.mipmapped = 1;
        u32 bytes = 0;
        if (TexAssetLoadedInternal* loaded = TexLoadFile(data, size, entry->names[0].c_str(), settings, renFactory_,
                                                         &bytes)) {
            entry->texture = loaded->texture;
            entry->width = loaded->width;
            entry->height = loaded->height;
            // The entry takes over the texture, and the loaded record must let go of it before
            // being deleted.
            loaded->texture = nullptr;
            TexDeleteLoaded(loaded);
        }
    }
    // The image data belongs to the asset, so the request is dropped only after the upload. This
    // also runs after a failure, which leaves the entry settled without a texture.
    dropRequests(entry);
    leavePending(pendingDetail_, entry);
}

void ImpMaterialFactory1::buildDiffuseAlpha(MaterialTextureEntry* entry)
{
    // Slots that were not requested keep null data, which the format test below skips and the
    // combining call receives as absent.
    MaterialDdsInput inputs[3];  // colour, cut-out, opacity
    for (int i = 0; i < 3; ++i) {
        if (!entry->requested[i])
            continue;
        u32 size = 0;
        inputs[i].data = static_cast<const u8*>(entry->requests[i]->data(&size));
        inputs[i].size = size;
        inputs[i].name = entry->names[i].c_str();
    }
    const std::u16string label = entry->names[0] + u":" + entry->names[1] + u":" + entry->names[2];
    const bool anyNonDds = (inputs[0].data != nullptr && !TexIsDds(inputs[0].data, inputs[0].size)) ||
                           (inputs[1].data != nullptr && !TexIsDds(inputs[1].data, inputs[1].size)) ||
                           (inputs[2].data != nullptr && !TexIsDds(inputs[2].data, inputs[2].size));
    if (anyNonDds) {
        // An image file (PNG, JPEG) has no alpha image to pair with: only a colour map alone is read.
        if (entry->requested[1] || entry->requested[2] || !entry->requested[0]) {
            ZLOG(sLog, 2, u"Material texture %s: an image file cannot be combined with opacity or cut-out maps\n",
                 Printable(label));
        } else {
            TexSettings settings;
            settings.mipmapped = 1;
            u32 bytes = 0;
            if (TexAssetLoadedInternal* loaded =
                    TexLoadFile(inputs[0].data, inputs[0].size, inputs[0].name, settings, renFactory_, &bytes)) {
                entry->texture = loaded->texture;
                entry->width = loaded->width;
                entry->height = loaded->height;
                // An image file is taken to have alpha if it was loaded as RGBA, whatever its
                // pixels hold.
                entry->hasAlpha = loaded->format == GraFormatRgba;
                loaded->texture = nullptr;
                TexDeleteLoaded(loaded);
            }
        }
    } else {
        const u8* out = nullptr;
        u32 outSize = 0;
        bool hasAlpha = false;
        // The argument order differs from the slots: colour, then opacity (slot 2), then cut-out
        // (slot 1).
        if (!CombineDiffuseAlphaDds(inputs[0], inputs[2], inputs[1], &out, &outSize, &hasAlpha)) {
            ZLOG(sLog, 2, u"Could not generate DDS data for %s:%s:%s!\n", Printable(entry->names[0]),
                 Printable(entry->names[1]), Printable(entry->names[2]));
        } else {
            const int w = DdsWidth(out), h = DdsHeight(out);
            // Together the tests require powers of two from 4 up: 256 by 192 is rejected, and so
            // is 2 by 2.
            if (w < 3 || h < 3 || !IsPowerOfTwo(w) || !IsPowerOfTwo(h)) {
                ZLOG(sLog, 2, u"The generated DDS data for %s:%s:%s has dimesions %d,%d, which is wrong!\n",
                     Printable(entry->names[0]), Printable(entry->names[1]), Printable(entry->names[2]), w, h);
            } else {
                entry->texture = uploadDds(out, outSize, label);
                entry->width = w;
                entry->height = h;
                entry->hasAlpha = hasAlpha;
            }
        }
    }
    dropRequests(entry);
    leavePending(pendingDiffuse_, entry);
}

// --- Texture caches ----------------------------------------------------------------------------

MaterialTextureEntry* ImpMaterialFactory1::getDiffuseAlpha(const WChar* color, const WChar* cutout,
                                                           const WChar* opacity)
{
    FidInnerScope scope(this);
    const std::u16string names[3] = {MaterialLower(color), MaterialLower(cutout), MaterialLower(opacity)};
    // The separators keep neighbouring names apart, and the flags say which optional maps exist.
    // "Wall" with opacity "Glass" and no cut-out gives wall, two separators, glass, a separator
    // and "01". Lower case makes names differing only in case share an entry.
    const std::u16string key = names[0] + u'\x01' + names[1] + u'\x01' + names[2] + u'\x01' +
                               (names[1].empty() ? u'0' : u'1') + (names[2].empty() ? u'0' : u'1');
    auto it = diffuse_.find(key);
    if (it != diffuse_.end()) {
        return takeAgain(it->second);
    }
    auto* e = new MaterialTextureEntry;
    e->key = key;
    for (int i = 0; i < 3; ++i)
        e->names[i] = names[i];
    // The count includes the caller, who must give the entry back through putDiffuseAlpha().
    e->count = 1;
    diffuse_[key] = e;
    // The entry is still shared and counted when nothing is rendered, but has no texture and never
    // becomes pending.
    if (!rendersTextures())
        return e;
    // A plain colour instead of a file name. More than two characters guarantee that the offset of
    // 3 lands at worst on the terminator. The other two maps are ignored here.
    if (names[0].size() > 2 && names[0][0] == u'#') {
        const u32 rgb = HexColor(names[0].c_str() + 3);
        PoGraster* raster = NewGraster(4, 4, GraFormatBgrx, GetStringId(u"MaterialColorTexture"));
        if (raster != nullptr) {
            const GrasterDesc& d = raster->desc();
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    u8* p = d.pixel(x, y);
                    // The bytes go in blue, green, red order: "#ff8040c0" stores c0, 40, 80 and a
                    // zero.
                    p[0] = static_cast<u8>(rgb);
                    p[1] = static_cast<u8>(rgb >> 8);
                    p[2] = static_cast<u8>(rgb >> 16);
                    p[3] = 0;
                }
            e->texture = renFactory_->createTexture(4, 4, GraFormatBgrx, 1, false);
            if (e->texture != nullptr) {
                e->texture->upload(&d, 0, 0, 4, 4, 0, 0);
                e->texture->setUserFlag(false);
                e->width = e->height = 4;
            }
            raster->deleteMe();
        }
        return e;
    }
    for (int i = 0; i < 3; ++i) {
        // The colour slot is requested in any case; cut-out and opacity only when named.
        if (i > 0 && names[i].empty())
            continue;
        e->requested[i] = true;
        e->requests[i] = request(names[i].c_str());
    }
    e->pending = true;
    pendingDiffuse_.push_back(e);
    // The images may already be in the asset cache, in which case the texture is built now instead
    // of at the next step.
    const int state = dataState(e);
    if (state > 0) {
        buildDiffuseAlpha(e);
    } else if (state < 0) {
        dropRequests(e);
        leavePending(pendingDiffuse_, e);
    }
    return e;
}

MaterialTextureEntry* ImpMaterialFactory1::getDetail(const WChar* name)
{
    FidInnerScope scope(this);
    const std::u16string key = MaterialLower(name);
    auto it = detail_.find(key);
    if (it != detail_.end()) {
        return takeAgain(it->second);
    }
    auto* e = new MaterialTextureEntry;
    e->key = key;
    e->names[0] = key;
    // This flag decides which tables, idle list and byte limit the entry belongs to from now on.
    e->detail = true;
    e->count = 1;
    detail_[key] = e;
    if (!rendersTextures())
        return e;
    e->requested[0] = true;
    e->requests[0] = request(key.c_str());
    e->pending = true;
    pendingDetail_.push_back(e);
    const int state = dataState(e);
    if (state > 0) {
        buildDetail(e);
    } else if (state < 0) {
        dropRequests(e);
        leavePending(pendingDetail_, e);
    }
    return e;
}

MaterialTextureEntry* ImpMaterialFactory1::takeAgain(MaterialTextureEntry* entry)
{
    ++entry->count;
    if (entry->idle) {
        std::deque<MaterialTextureEntry*>& idle = entry->detail ? idleDetail_ : idleDiffuse_;
        // An idle entry is in use again, so trim() must no longer find it. Its bytes come off the
        // total that makeIdle() added them to.
        idle.erase(std::find(idle.begin(), idle.end(), entry));
        (entry->detail ? idleDetailBytes_ : idleDiffuseBytes_) -= static_cast<u64>(entry->texture->byteSize());
        entry->idle = false;
    }
    return entry;
}

void ImpMaterialFactory1::makeIdle(MaterialTextureEntry* entry)
{
    // Needs an entry with a texture and no users.
    entry->idle = true;
    (entry->detail ? idleDetail_ : idleDiffuse_).push_back(entry);
    (entry->detail ? idleDetailBytes_ : idleDiffuseBytes_) += static_cast<u64>(entry->texture->byteSize());
    // The newest entry stands at the back and goes last, but trimming can still delete the one
    // just added, so callers must not touch it afterwards.
    trim(entry->detail, entry->detail ? MaterialIdleDetailBytes : MaterialIdleDiffuseAlphaBytes);
}

// Deletes an entry for good, pending or not. It must already be off the idle list, which this does
// not clean; trim() removes it there first.
void ImpMaterialFactory1::eraseEntry(MaterialTextureEntry* entry)
{
    dropRequests(entry);
    leavePending(entry->detail ? pendingDetail_ : pendingDiffuse_, entry);
    (entry->detail ? detail_ : diffuse_).erase(entry->key);
    if (entry->texture != nullptr)
        entry->texture->releaseRenTexture();
    delete entry;
}

void ImpMaterialFactory1::putDiffuseAlpha(MaterialTextureEntry* entry)
{
    if (entry == nullptr)
        return;
    FidInnerScope scope(this);
    if (--entry->count > 0)
        return;
    // Nothing worth caching: the load failed, is still running or was never started. Erasing drops
    // any running requests, and the next request for the key starts afresh.
    if (entry->texture == nullptr) {
        eraseEntry(entry);
        return;
    }
    if (entry->width <= 0 || entry->height <= 0) {
        ZLOG(sLog, 3, u"ImpMaterialFactory1::putDiffuseAlphaTexture trying to get actualMemoryRequirement of dead "
                      u"renTexture: %s",
             Printable(entry->names[0]));
        return;
    }
    makeIdle(entry);
}

void ImpMaterialFactory1::putDetail(MaterialTextureEntry* entry)
{
    if (entry == nullptr)
        return;
    FidInnerScope scope(this);
    if (--entry->count > 0)
        return;
    // Without a texture there is nothing to keep, so a later request loads the file again.
    if (entry->texture == nullptr)
        eraseEntry(entry);
    else
        makeIdle(entry);
}

void ImpMaterialFactory1::trim(bool detail, u32 limit)
{
    std::deque<MaterialTextureEntry*>& idle = detail ? idleDetail_ : idleDiffuse_;
    u64& total = detail ? idleDetailBytes_ : idleDiffuseBytes_;
    // Counts the entries passed over at the front. With a limit of 100 and idle sizes 40 (still
    // drawn into), 30, 30 and 50, the 40 is kept, both 30s go, and the total falls from 150 to 90.
    size_t kept = 0;
    while (total > limit && idle.size() > kept) {
        MaterialTextureEntry* e = idle[kept];
        // A texture a movie still draws into stays.
        if (!detail && texManager_ != nullptr && !texManager_->movieReady(e->texture)) {
            ++kept;
            continue;
        }
        idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(kept));
        // The size must be read before eraseEntry() releases the texture and deletes the entry.
        total -= static_cast<u64>(e->texture->byteSize());
        e->idle = false;
        eraseEntry(e);
    }
}

void ImpMaterialFactory1::purgeCachedAssets()
{
    FidInnerScope scope(this);
    // A limit of 0 clears out idle textures; entries with users are not on these lists.
    trim(true, 0);
    trim(false, 0);
}

PoxMaterialFactory* NewImpMaterialFactory1() { return new ImpMaterialFactory1; }

void SetMaterialFactory(PoxMaterialFactory* factory, PixEnvironment* env)
{
    // What factory() returns is stored, and GetMaterialFactory() casts it back to
    // PixMaterialFactory, so the two types must agree. A null factory stores null; without an
    // environment nothing happens.
    if (env != nullptr)
        env->setVariable(MaterialFactoryEnvName, factory != nullptr ? factory->factory() : nullptr);
}

PixMaterialFactory* GetMaterialFactory(PixEnvironment* env)
{
    // Null when there is no environment; otherwise whatever SetMaterialFactory() last stored.
    return env != nullptr ? static_cast<PixMaterialFactory*>(env->variable(MaterialFactoryEnvName)) : nullptr;
}
