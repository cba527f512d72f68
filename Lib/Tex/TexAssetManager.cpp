/*
 * Serves textures from two sources behind one asset interface: files, loaded through an asset
 * cache, and rasters drawn by code. A file request returns an asset that shows a shared
 * placeholder until the cache has had convertChain turn the file's bytes into a texture. Raster
 * textures are counted per domain; after the last reference goes they wait in a list that
 * checkPurge empties. startOperating builds the cache and the presets from the environment, event
 * queue and sizes set before it. Stopping closes the cache and advances a generation number that
 * cuts off older handles.
 */
#include "Tex/TexAssetManager.h"

#include "Asset/PoxNonPurgableAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Gra/GraDds.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Ren/PixRenderCore.h"
#include "Tbuf/PoTbufChain.h"
#include "Tex/PixTexTextureFactory.h"
#include "Tex/TexFileLoad.h"
#include "TimeApi/PiTimeClock.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AssetManager");

constexpr int NameLimit = 128;
constexpr u32 CacheLimit = 500000;
constexpr double PurgeCheckSeconds = 3.0;

// A null id becomes an empty string, so name() and the %s log arguments get a valid pointer.
const WChar* Printable(const StringId& name) { return name.isNull() ? u"" : name.chars(); }

// Looks for the space character alone, not tabs. The name must not be null; getOrMakeTexAsset
// checks that first, and a hit there leads to a warning, not a refusal.
bool HasBlank(const WChar* name)
{
    for (const WChar* p = name; *p != 0; ++p)
        if (*p == u' ')
            return true;
    return false;
}

class TexAssetManager;

// A texture loaded from a file through the asset cache, owned by the domain that asked for it.
class TexAssetLoaded final : public PixTexAsset
{
public:
    TexAssetLoaded(TexAssetManager* manager, const TexSettings& settings, const WChar* name, unsigned fidId);

    const TexSettings* settings() override { return &settings_; }
    void touch() override {}
    PixRenTexture* renTexture() override;
    bool isLoaded() override;
    bool isPending() override;
    bool setFromTexGrasterSource(const WChar*, PixTexGrasterSource*, int, int, int, int, int) override { return false; }
    bool updateFromGraster(const WChar*, const GrasterDesc*, int, int, int, int) override { return false; }
    bool setGraster(const WChar*, const GrasterDesc*) override { return false; }
    bool setFromDds(const WChar*, const u8*, u32) override { return false; }
    const WChar* name() override { return Printable(name_); }
    int width() override
    {
        TexAssetLoadedInternal* in = internal();
        return in != nullptr ? in->width : 0;
    }
    int height() override
    {
        TexAssetLoadedInternal* in = internal();
        return in != nullptr ? in->height : 0;
    }
    int bitsPerPixel() override
    {
        TexAssetLoadedInternal* in = internal();
        return in != nullptr && in->texture != nullptr ? in->texture->bitsPerPixel() : 0;
    }
    void release() override;

    void setAsset(NonPurgableAsset* asset) { asset_ = asset; }

private:
    // The cache's handle while the cache that gave it still runs.
    NonPurgableAsset* asset();
    TexAssetLoadedInternal* internal();

    TexAssetManager* manager_;
    TexSettings settings_;
    StringId name_;
    unsigned fidId_;
    // Null when no cache was running at the request or the cache did not accept the name. Read it
    // through asset(), which also checks the generation.
    NonPurgableAsset* asset_ = nullptr;
    // The manager's cache generation when this asset was made; a different current value means the
    // cache behind asset_ has been closed.
    unsigned generation_;
};

// A texture drawn by code and uploaded from rasters, referenced per domain.
class TexAssetProvided final : public PixTexAsset, public PixFidRefCounterOwner
{
public:
    TexAssetProvided(TexAssetManager* manager, const TexSettings& settings, const WChar* name);
    ~TexAssetProvided();

    const TexSettings* settings() override { return &settings_; }
    void touch() override {}
    PixRenTexture* renTexture() override;
    bool isLoaded() override;
    bool isPending() override { return false; }
    bool setFromTexGrasterSource(const WChar* name, PixTexGrasterSource* source, int a, int x, int y, int width,
                                 int height) override;
    bool updateFromGraster(const WChar* name, const GrasterDesc* desc, int x, int y, int width, int height) override;
    bool setGraster(const WChar* name, const GrasterDesc* desc) override
    {
        return updateFromGraster(name, desc, 0, 0, desc != nullptr ? desc->width : 0,
                                 desc != nullptr ? desc->height : 0);
    }
    bool setFromDds(const WChar* name, const u8* data, u32 length) override;
    const WChar* name() override { return Printable(name_); }
    int width() override { return width_; }
    int height() override { return height_; }
    int bitsPerPixel() override { return texture_ != nullptr ? texture_->bitsPerPixel() : 0; }
    void release() override { counter_->release(FidActiveFidId()); }

    void onNoFidRefs() override;
    void onFidRefsTerminated(unsigned) override {}

    PoxFidRefCounter* counter() { return counter_; }

private:
    // A null name keeps the current one, while an empty string is a real new name.
    void rename(const WChar* name)
    {
        if (name != nullptr)
            name_ = GetStringId(name);
    }
    bool makeTexture();
    // Clears the texture's user flag after the first upload, which is what lets renTexture hand it
    // out. It does so once per texture, so a flag set again later is left alone. texture_ must
    // exist here.
    void uploaded()
    {
        if (!flagCleared_) {
            texture_->setUserFlag(false);
            flagCleared_ = true;
        }
    }

    TexAssetManager* manager_;
    TexSettings settings_;
    StringId name_;
    // The extent of the content handed in, not the size of the core texture, which is created from
    // settings_. The two can differ.
    int width_ = 0;
    int height_ = 0;
    PixRenTexture* texture_ = nullptr;
    PoxFidRefCounter* counter_;
    bool flagCleared_ = false;
};

// One object with four faces: the owner configures it through PoxTexAssetManager, callers ask for
// textures through PixTexAssetManager and PixTexTextureFactory, and the cache calls it back as its
// loader to convert and free data.
class TexAssetManager final : public PoxTexAssetManager,
                              public PixTexAssetManager,
                              public PixTexTextureFactory,
                              public PiNonPurgableAssetLoader
{
public:
    TexAssetManager() { setName(u"TexAssetManagerGeneric"); }
    ~TexAssetManager() override
    {
        // The cache goes first because it holds this object as its loader and may still need
        // freeData. The placeholder goes last, after the textures that fall back on it.
        closeCache();
        for (TexAssetProvided* p : provided_)
            delete p;
        for (TexAssetProvided* p : waiting_)
            delete p;
        if (placeholder_ != nullptr)
            placeholder_->releaseRenTexture();
    }

    // --- PixTexTextureFactory ---
    PixRenTexture* makeTextureFromImage(const GrasterDesc* image, int textureArgument) override
    {
        return image != nullptr ? makeFilled(*image, static_cast<u8>(textureArgument), false) : nullptr;
    }
    PixRenTexture* makeTextureFromRaster(const GrasterDesc* raster, const TexSettings* parameters) override
    {
        if (raster == nullptr || parameters == nullptr)
            return nullptr;
        // The field names mislead here: mipmapped carries the wrap mode and the low byte of flags
        // switches mipmaps. With mipmapped 1 and flags 0x100 the wrap is 1 and mipmaps are off,
        // since the low byte is 0.
        return makeFilled(*raster, static_cast<u8>(parameters->mipmapped), parameters->flagByte() != 0);
    }
    const TexSettings* defaultTextureParameters() override { return &presets_[0]; }

    // --- PoxTexAssetManager ---
    void setName(const WChar* name) override
    {
        std::u16string text = name != nullptr ? name : u"";
        if (text.size() > NameLimit)
            text.resize(NameLimit);
        name_ = text;
        nameId_ = GetStringId(name_.c_str());
    }
    const WChar* name() override { return name_.c_str(); }
    void setPresetSize(int size) override { presetSize_ = size; }
    void setPlaceholderSize(int size) override { placeholderSize_ = size; }
    void setPlaceholderColor(u32 rgb) override { placeholderColor_ = rgb; }
    u32 placeholderColor() override { return placeholderColor_; }
    void setTextureFactory(PixRenTextureFactory* factory) override
    {
        // The placeholder is the old factory's texture: it goes before that factory may.
        if (factory != factory_ && placeholder_ != nullptr) {
            placeholder_->releaseRenTexture();
            placeholder_ = nullptr;
        }
        factory_ = factory;
    }
    PixRenTextureFactory* textureFactory() override { return factory_; }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        // The cast picks the PixTexAssetManager base before the pointer is stored. With several
        // bases its address can differ from that of the whole object, and readers of the variable
        // expect this face.
        if (env_ != nullptr)
            env_->setVariable(GetStringId(TexAssetManagerEnvVariable), static_cast<PixTexAssetManager*>(this));
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiEventQueue* eventQueue() override { return queue_; }
    void setCacheContext(void* context) override { cacheContext_ = context; }
    void* cacheContext() override { return cacheContext_; }
    void purgeAll() override
    {
        FidInnerScope entry(this);
        if (cache_ != nullptr)
            cache_->purgeNonReferencedCache(false);
    }
    void checkPurge() override;
    const WChar* reportName() override { return u"TexAssetManager"; }
    bool reporting() override { return reporting_; }
    PixTexAssetManager* manager() override { return this; }
    int providedCount() override { return static_cast<int>(provided_.size()); }
    int waitingCount() override { return static_cast<int>(waiting_.size()); }
    PixRenTexture* placeholder() override;
    // A texture of the source's size and format holding it; null without a factory.
    PixRenTexture* makeFilled(const GrasterDesc& source, u8 wrap, bool mipmapped);

    void startOperating() override;
    void stopOperating() override { closeCache(); }

    // --- PixTexAssetManager ---
    PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) override;
    PixRenTexture* movieTexture(const StringId& name) override
    {
        PixTexMovieManager* movies = movieManager();
        return movies != nullptr ? movies->movieTexture(name) : nullptr;
    }
    bool movieReady(PixRenTexture* texture) override
    {
        PixTexMovieManager* movies = movieManager();
        return movies == nullptr || movies->movieReady(texture);
    }
    PixTexAsset* provideTexAsset(const TexProvideRequest& request) override;
    PixTexAsset* provideTexAsset(const GrasterDesc* source, const TexSettings* settings) override
    {
        TexProvideRequest request;
        request.source = source;
        request.settings = settings;
        return provideTexAsset(request);
    }
    const TexSettings* presetSettings0() override { return &presets_[0]; }
    const TexSettings* presetSettings1() override { return &presets_[1]; }
    const TexSettings* presetSettings2() override { return &presets_[2]; }
    const TexSettings* presetSettings3() override { return &presets_[3]; }
    const TexSettings* presetSettings4() override { return &presets_[4]; }
    const TexSettings* presetSettings5() override { return &presets_[5]; }
    const TexSettings* presetSettings6() override { return &presets_[6]; }
    const TexSettings* presetSettings7() override { return &presets_[7]; }
    int presetSize() override { return presetSize_; }
    int placeholderSize() override { return placeholderSize_; }

    // --- PiNonPurgableAssetLoader ---
    int convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length) override;
    void freeData(void* data, u32) override { TexDeleteLoaded(static_cast<TexAssetLoadedInternal*>(data)); }

    // For the textures.
    unsigned cacheGeneration() const { return generation_; }
    PixRenTextureFactory* factory() { return factory_; }
    PixTexTextureFactory* texTextureFactory() override { return this; }
    // A texture that is not in provided_ is ignored, so it cannot enter waiting_ twice and be
    // deleted twice by checkPurge.
    void moveToWaiting(TexAssetProvided* texture)
    {
        auto it = std::find(provided_.begin(), provided_.end(), texture);
        if (it == provided_.end())
            return;
        provided_.erase(it);
        waiting_.push_back(texture);
    }

private:
    // Does nothing without a cache, so stopping and then destroying is fine. The generation
    // advances so that file assets still held by callers stop using handles that belonged to the
    // deleted cache.
    void closeCache()
    {
        if (cache_ == nullptr)
            return;
        FidInnerScope entry(this);
        cache_->deleteMe();
        cache_ = nullptr;
        ++generation_;
    }
    // Looked up on first use, and again on later calls while nothing is found, so the movie
    // service may register after this manager. Once found, the pointer is kept and the environment
    // is not asked again.
    PixTexMovieManager* movieManager()
    {
        if (movies_ == nullptr && env_ != nullptr)
            movies_ = static_cast<PixTexMovieManager*>(env_->variable(GetStringId(TexMovieManagerEnvVariable)));
        return movies_;
    }
    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }

    std::u16string name_;
    StringId nameId_;
    int presetSize_ = 64;
    int placeholderSize_ = 32;
    u32 placeholderColor_ = 0x808080;
    PixRenTextureFactory* factory_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    void* cacheContext_ = nullptr;
    PoxNonPurgableAssetManager* cache_ = nullptr;
    unsigned generation_ = 1;
    // Settings by file name, kept for convertChain, which is given a name but no asset to read
    // them from.
    std::map<std::u16string, TexSettings> settingsMap_;
    // Zero-sized until startOperating fills them; changing a preset size afterwards has no effect
    // on them before the next start.
    TexSettings presets_[8];
    PixRenTexture* placeholder_ = nullptr;
    std::vector<TexAssetProvided*> provided_;  // newest first
    std::vector<TexAssetProvided*> waiting_;
    double lastPurgeCheck_ = 0.0;
    PixTexMovieManager* movies_ = nullptr;
    bool reporting_ = true;
};

// --- TexAssetLoaded ---------------------------------------------------------------------------

TexAssetLoaded::TexAssetLoaded(TexAssetManager* manager, const TexSettings& settings, const WChar* name,
                               unsigned fidId)
    : manager_(manager), settings_(settings), name_(GetStringId(name)), fidId_(fidId),
      generation_(manager->cacheGeneration())
{
}

// An asset made in generation 1 keeps its handle until closeCache moves the manager to 2; from
// then on this returns null and the stale pointer is not touched. A restarted cache does not
// revive the asset, so the caller has to request it again.
NonPurgableAsset* TexAssetLoaded::asset()
{
    return generation_ == manager_->cacheGeneration() ? asset_ : nullptr;
}

// The cache's data is the TexAssetLoadedInternal that convertChain produced, hence the cast. It is
// read just in the loaded state; before that, or after a failure, callers get null and fall back
// to 0 or the placeholder.
TexAssetLoadedInternal* TexAssetLoaded::internal()
{
    NonPurgableAsset* a = asset();
    if (a == nullptr || a->state() != NonPurgableAssetLoaded)
        return nullptr;
    u32 length = 0;
    return static_cast<TexAssetLoadedInternal*>(const_cast<void*>(a->data(&length)));
}

PixRenTexture* TexAssetLoaded::renTexture()
{
    TexAssetLoadedInternal* in = internal();
    return in != nullptr && in->texture != nullptr ? in->texture : manager_->placeholder();
}

bool TexAssetLoaded::isLoaded()
{
    TexAssetLoadedInternal* in = internal();
    return in != nullptr && in->texture != nullptr;
}

// Neither loaded nor failed. Without a usable handle this is false, so a caller waiting for
// pending to end does not wait forever on a name the cache refused.
bool TexAssetLoaded::isPending()
{
    NonPurgableAsset* a = asset();
    return a != nullptr && a->state() != NonPurgableAssetLoaded && !a->failed();
}

void TexAssetLoaded::release()
{
    // Returns the reference under the domain that made the request, whichever domain calls now. If
    // the cache has been closed since, there is nothing left to return it to.
    if (NonPurgableAsset* a = asset())
        a->releaseAsset(fidId_);
    // The asset has a single owner and no count of its own, so the pointer is dead after this
    // call.
    delete this;
}

// --- TexAssetProvided -------------------------------------------------------------------------

TexAssetProvided::TexAssetProvided(TexAssetManager* manager, const TexSettings& settings, const WChar* name)
    : manager_(manager), settings_(settings), name_(GetStringId(name)), counter_(NewFidRefCounter())
{
    counter_->setOwner(this);
}

TexAssetProvided::~TexAssetProvided()
{
    if (texture_ != nullptr)
        texture_->releaseRenTexture();
    counter_->deleteMe();
}

// A texture whose user flag is still set has no content to show yet, so the placeholder stands in
// for it. The result can be null when there is no factory to make a placeholder with.
PixRenTexture* TexAssetProvided::renTexture()
{
    return texture_ != nullptr && !texture_->userFlag() ? texture_ : manager_->placeholder();
}

bool TexAssetProvided::isLoaded() { return texture_ != nullptr && renTexture() == texture_; }

bool TexAssetProvided::makeTexture()
{
    if (texture_ == nullptr && manager_->factory() != nullptr)
        texture_ = manager_->factory()->createTexture(settings_.width, settings_.height, settings_.format,
                                                      static_cast<u8>(settings_.mipmapped), settings_.flagByte() != 0);
    return texture_ != nullptr;
}

bool TexAssetProvided::updateFromGraster(const WChar* name, const GrasterDesc* desc, int x, int y, int width,
                                         int height)
{
    rename(name);
    // The extent grows to the region's far edge and does not shrink: at width 40, an update with x
    // 32 and width 16 gives 48, and a later one ending at 20 leaves 48.
    width_ = std::max(width_, x + width);
    height_ = std::max(height_, y + height);
    if (desc == nullptr) {
        // A null raster empties the asset: renTexture goes back to the placeholder, and the next
        // upload makes a new texture. flagCleared_ is reset because that new texture needs its own
        // flag cleared.
        if (texture_ != nullptr)
            texture_->releaseRenTexture();
        texture_ = nullptr;
        flagCleared_ = false;
        return true;
    }
    // The region is read from the raster: it must lie inside it.
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > desc->width || y + height > desc->height ||
        desc->data == nullptr) {
        ZLOG(sLog, 3, u"TexAssetProvided %s: region %d,%d %dx%d outside the %dx%d raster\n", Printable(name_), x, y,
             width, height, desc->width, desc->height);
        return false;
    }
    if (texture_ == nullptr) {
        if (!makeTexture())
            return false;
        texture_->upload(desc, 0, 0, width, height, 0, 0);
    } else {
        texture_->upload(desc, x, y, width, height, x, y);
    }
    uploaded();
    return true;
}

bool TexAssetProvided::setFromTexGrasterSource(const WChar* name, PixTexGrasterSource* source, int a, int x, int y,
                                               int width, int height)
{
    rename(name);
    if (source == nullptr)
        return false;
    // Reports the source's full size even when just a part is filled below; the core texture still
    // takes its size from settings_.
    width_ = source->texGrasterWidth();
    height_ = source->texGrasterHeight();
    if (!makeTexture())
        return false;
    // An empty region is a request to make the texture without drawing. No upload happens, so the
    // user flag is not cleared here.
    if (width <= 0 || height <= 0)
        return true;
    // The source fills a scratch raster of the region's size, which is then uploaded at x, y. A
    // 16x8 region at 32,0 is written from the scratch raster's start and lands at 32,0 in the
    // texture.
    PoGraster* raster = NewGraster(width, height, settings_.format, GetStringId(u"TexGrasterSource"));
    if (raster == nullptr)
        return false;
    GrasterDesc& desc = raster->desc();
    // The source is foreign code, so a hard error in it comes back as false instead of ending this
    // call. The scratch raster is then not uploaded, and it is deleted on both paths.
    const bool ok = FidGuardedCall(source, [&] {
        source->fillTexGraster(a, settings_.format, x, y, width, height, desc.stride, desc.data);
    });
    if (ok) {
        texture_->upload(&desc, 0, 0, width, height, x, y);
        uploaded();
    } else {
        ZLOG(sLog, 3, u"Hard error trying to use immediate TexGrasterSource 0x%llx name %s\n",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(source)), Printable(name_));
        name_ = StringId();
    }
    raster->deleteMe();
    return ok;
}

bool TexAssetProvided::setFromDds(const WChar* name, const u8* data, u32 length)
{
    rename(name);
    const u8* first = nullptr;
    unsigned firstBytes = 0;
    // Checks the signature and that the first mip level can be found in the data before the header
    // is used for the kind, size and level count below.
    if (!TexIsDds(data, length) || !DdsMipLevelData(data, length, 0, &first, &firstBytes)) {
        ZLOG(sLog, 3, u"TexAssetProvided %s: short or bad DDS data (%d bytes)\n", Printable(name_),
             static_cast<int>(length));
        return false;
    }
    const int kind = TexDdsKindForTexture(data, Printable(name_));
    if (texture_ == nullptr && manager_->factory() != nullptr && kind != DdsFormatUnknown)
        texture_ = manager_->factory()->createCompressedTexture(settings_.width, settings_.height, kind,
                                                                static_cast<u8>(settings_.mipmapped),
                                                                settings_.flagByte() != 0);
    if (texture_ == nullptr)
        return false;
    const int fileLevels = DdsMipLevelCount(data);
    int levels = fileLevels;
    // The texture may have room for fewer levels than the file holds: with 10 in the file and 7 in
    // the texture, 7 are passed on.
    if (texture_->levelCount() < fileLevels) {
        ZLOG(sLog, 4, u"Limiting mip map levels for %s to %d from %d\n", Printable(name_), texture_->levelCount(),
             fileLevels);
        levels = texture_->levelCount();
    }
    width_ = DdsWidth(data);
    height_ = DdsHeight(data);
    // The result is the highest level uploaded, or negative on failure. Sampling is capped at that
    // level, so levels without data are not used.
    const int highest = TexUploadDdsLevels(texture_, data, length, kind, levels, false);
    if (highest >= 0)
        texture_->setMaxLevel(highest);
    uploaded();
    return highest >= 0;
}

// Runs during a release on the texture's own counter. Deleting the texture here would delete that
// counter while it is still in use, so the texture is parked until checkPurge.
void TexAssetProvided::onNoFidRefs() { manager_->moveToWaiting(this); }

// --- TexAssetManager --------------------------------------------------------------------------

void TexAssetManager::startOperating()
{
    clock_ = queue_ != nullptr ? queue_->timeClock() : nullptr;
    {
        FidInnerScope entry(this);
        cache_ = NewNonPurgableAssetManager();
        cache_->setEventQueue(queue_);
        if (env_ != nullptr)
            cache_->setFileSystem(GetLocalFileSystem(env_));
        cache_->setRoot(u"Resources/", false);
        cache_->setEnvironment(env_);
        cache_->setAssetLoader(this);
        cache_->setName(u"TexAssetManager");
        cache_->setCacheLimit(CacheLimit);
        const WChar* extensions[] = {u"dds", u"jpg", u"jpeg", u"png"};
        cache_->setExtensions(extensions, 4);
        // Comes last, so the cache starts with its file system, root, loader and extensions
        // already set.
        cache_->setRunMode(RunModeOperating);
    }
    for (int i = 0; i < 8; ++i) {
        TexSettings& s = presets_[i];
        // Even presets take presetSize_ and odd ones placeholderSize_. With the default sizes,
        // preset 0 is 64x64 in GraFormat1555 and preset 3 is 32x32 in GraFormat5551.
        s.width = s.height = (i % 2 == 0) ? presetSize_ : placeholderSize_;
        s.format = (i == 0 || i == 1 || i == 4 || i == 5) ? GraFormat1555 : GraFormat5551;
        s.mipmapped = 1;
        s.flags = 1;
        s.reserved = 0;
    }
    lastPurgeCheck_ = now();
}

PixRenTexture* TexAssetManager::makeFilled(const GrasterDesc& source, u8 wrap, bool mipmapped)
{
    if (factory_ == nullptr || source.width <= 0 || source.height <= 0)
        return nullptr;
    FidInnerScope entry(this);
    PixRenTexture* texture = factory_->createTexture(source.width, source.height, source.format, wrap, mipmapped);
    if (texture != nullptr)
        texture->upload(&source, 0, 0, source.width, source.height, 0, 0);
    return texture;
}

PixRenTexture* TexAssetManager::placeholder()
{
    // Made on first need and then shared, so a colour or size set later shows up only after a
    // factory change has dropped this one. Without a factory the result is null, and a later call
    // tries again.
    if (placeholder_ != nullptr || factory_ == nullptr)
        return placeholder_;
    FidInnerScope entry(this);
    const int size = placeholderSize_;
    PoGraster* raster = NewGraster(size, size, GraFormatBgrx, GetStringId(u"TexAssetPlaceholder"));
    if (raster == nullptr)
        return nullptr;
    const GrasterDesc& desc = raster->desc();
    for (int y = 0; y < size; ++y) {
        u8* row = desc.row(y);
        for (int x = 0; x < size; ++x) {
            // The colour is 0xRRGGBB and the pixels are stored blue first: 0xFF8000 is written as
            // 00, 80, FF, 00.
            row[4 * x + 0] = static_cast<u8>(placeholderColor_);
            row[4 * x + 1] = static_cast<u8>(placeholderColor_ >> 8);
            row[4 * x + 2] = static_cast<u8>(placeholderColor_ >> 16);
            row[4 * x + 3] = 0;
        }
    }
    placeholder_ = factory_->createTexture(size, size, GraFormatBgrx, 1, false);
    if (placeholder_ != nullptr) {
        placeholder_->upload(&desc, 0, 0, size, size, 0, 0);
        // The placeholder does not go through uploaded(), so its user flag is cleared here.
        placeholder_->setUserFlag(false);
    }
    raster->deleteMe();
    return placeholder_;
}

PixTexAsset* TexAssetManager::getOrMakeTexAsset(const WChar* name, const TexSettings* settings)
{
    // Read before the scope below enters the manager's domain; afterwards the active id would no
    // longer be the caller's.
    const unsigned caller = FidActiveFidId();
    FidInnerScope entry(this);
    if (name == nullptr || settings == nullptr) {
        ZLOG(sLog, 3, u"TexAssetManager::getOrMakeTexAsset - no name or no settings\n");
        return nullptr;
    }
    if (HasBlank(name))
        ZLOG(sLog, 4, u"TexAssetManager::getOrMakeTexAsset - %s has a space.\n", name);
    TexAssetLoaded* texture = nullptr;
    {
        // The asset belongs to the caller, so it is created with the caller's domain pushed,
        // inside the manager's own scope.
        void* token = FidPushEntry(caller);
        texture = new TexAssetLoaded(this, *settings, name, caller);
        FidPopEntry(token);
    }
    // emplace keeps an existing entry, so the first settings for a name decide how the file is
    // converted. A later asset still reports its own settings from settings(). The entry has to be
    // there before getAsset, which can lead to convertChain.
    settingsMap_.emplace(std::u16string(name), *settings);
    if (cache_ != nullptr) {
        NonPurgableAsset* asset = cache_->getAsset(name, caller);
        // A refused name still yields an asset: it shows the placeholder, is neither loaded nor
        // pending, and must be released like the others.
        if (asset == nullptr)
            ZLOG(sLog, 3, u"TexAssetManager::getOrMakeTexAsset - %s is not a resource name\n", name);
        texture->setAsset(asset);
    }
    return texture;
}

int TexAssetManager::convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length)
{
    const u32 size = chain != nullptr ? chain->chainLength() : 0;
    // At least one byte is allocated, and a null or empty chain is passed on with size 0 for
    // TexLoadFile to judge.
    std::unique_ptr<u8[]> bytes(new u8[size > 0 ? size : 1]);
    if (size > 0)
        chain->copyChainData(0, bytes.get(), size);
    // The first preset serves names that were not requested through getOrMakeTexAsset.
    TexSettings settings = presets_[0];
    if (givenName != nullptr) {
        auto it = settingsMap_.find(givenName);
        if (it != settingsMap_.end())
            settings = it->second;
    }
    u32 textureBytes = 0;
    TexAssetLoadedInternal* loaded = TexLoadFile(bytes.get(), size, givenName, settings, factory_, &textureBytes);
    if (loaded == nullptr)
        return 1;
    loaded->manager = this;
    // The chain is consumed on success alone. On the failure return above it is left to the
    // caller, and data and length are not written.
    TbufChainDelete(chain, __FILE__, __LINE__);
    *data = loaded;
    *length = textureBytes;
    return 0;
}

PixTexAsset* TexAssetManager::provideTexAsset(const TexProvideRequest& request)
{
    const unsigned caller = FidActiveFidId();
    FidInnerScope entry(this);
    const TexSettings settings = request.settings != nullptr ? *request.settings : presets_[0];
    auto* texture = new TexAssetProvided(this, settings, request.name != nullptr ? request.name : u"No name texture");
    // This first reference belongs to the calling domain and is the one its release() drops.
    // Without it the texture would have no holder whose release could move it to the waiting list.
    texture->counter()->addRef(caller, GetStringId(u"TexAssetProvided"));
    provided_.insert(provided_.begin(), texture);
    // With a null source this makes no texture, and the asset shows the placeholder until a set
    // operation fills it. A failed upload is not reported either: the asset is returned all the
    // same.
    texture->setGraster(nullptr, request.source);
    return texture;
}

void TexAssetManager::checkPurge()
{
    {
        FidInnerScope entry(this);
        std::vector<TexAssetProvided*> waiting;
        // The list is emptied before the deletions, so a texture that starts waiting meanwhile
        // goes into the fresh list and is handled by the next call.
        waiting.swap(waiting_);
        for (TexAssetProvided* p : waiting)
            delete p;
    }
    const double time = now();
    // Waiting textures go on each call, but the variable is read at most once in three seconds.
    // Without a clock now() stays 0, so the code below does not run.
    if (time - lastPurgeCheck_ <= PurgeCheckSeconds)
        return;
    if (env_ != nullptr) {
        const StringId variable = GetStringId((name_ + u"PurgeAll").c_str());
        // The variable is the manager's name plus PurgeAll, by default
        // TexAssetManagerGenericPurgeAll. It is set back to 0 so that one request causes one
        // purge.
        if (env_->integerVariable(variable, 0) != 0) {
            purgeAll();
            env_->setIntegerVariable(variable, 0);
        }
    }
    lastPurgeCheck_ = time;
}

} // namespace

PoxTexAssetManager* NewTexAssetManager() { return new TexAssetManager; }
