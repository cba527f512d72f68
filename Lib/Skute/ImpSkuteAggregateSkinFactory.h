// The environment's owner of decoded skute skins: reads skute files through the file system,
// decodes them, caches each skin under its file name, counts the references that domains hold on
// it, ages skins nobody holds out of the cache after about a minute, and merges concurrent
// requests for one file into one read. Main thread only.
#pragma once

#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "FidRefCounter/PoxFidRefCounter.h"
#include "Skute/SkuteDecoder.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/RunMode.h"

#include <list>
#include <unordered_map>
#include <vector>

class ImpSkuteAggregateSkin;
class PixEnvironment;
class PixRenVbufFactory;
class ImpSkuteAggregateSkinFactory;

// Told the outcome of a request; the key is the requester's own.
class PixSkuteLoadUser
{
public:
    // Delivering adds no reference: a user that keeps the skin holds it (holdSkin).
    virtual void onSkuteLoaded(u32 key, SkuteStaticSkin1* skin) = 0;
    virtual void onSkuteLoadError(u32 key, const WChar* text) = 0;

protected:
    ~PixSkuteLoadUser() = default;
};

class PixSkuteSkinCache
{
public:
    // The file name of the n-th entry's skin (null past the end).
    virtual StringId cachedSkinName(int n) = 0;
    virtual int numCachedSkins() = 0;
    virtual bool isSkinCached(const StringId& name) = 0;
    virtual ImpSkuteAggregateSkinFactory* factory() = 0;

protected:
    ~PixSkuteSkinCache() = default;
};

class PixSkuteAggregateSkinFactory
{
public:
    // A new aggregate skin with the factory's vertex-buffer factory and environment.
    virtual ImpSkuteAggregateSkin* newAggregateSkin() = 0;
    virtual PixSkuteSkinCache* skinCache() = 0;

protected:
    ~PixSkuteAggregateSkinFactory() = default;
};

class ImpSkuteAggregateSkinFactory final : public RunModeMixIn,
                                           public SkuteDecoder,
                                           public PixSkuteSkinCache,
                                           public PixSkuteAggregateSkinFactory,
                                           public PiEventHandler,
                                           public PiTfsFileUser
{
public:
    ImpSkuteAggregateSkinFactory();
    ~ImpSkuteAggregateSkinFactory() override;

    void setFileSystem(PiTfsFileSystem* fs) { fs_ = fs; }
    void setRenVbufFactory(PixRenVbufFactory* factory) { vbufFactory_ = factory; }
    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    PixSkuteAggregateSkinFactory* skuteAggregateSkinFactory() { return this; }

    // --- RunModeMixIn ---
    void deleteMe() override;
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // --- Used by the loader and the skins ---
    SkuteStaticSkin1* lookupCachedSkin(const StringId& name);
    void addSkuteAssetRequest(const WChar* name, u32 key, PixSkuteLoadUser* user, const void* loader);
    void cancelSkuteRequests(u32 key, const void* loader);
    void cancelAllSkuteRequests(const void* loader);
    void addSkinRefcount(SkuteStaticSkin1* skin);
    void removeSkinRefcount(SkuteStaticSkin1* skin);
    // The skin to use: the one already cached under its name (the given one is deleted), or the
    // given one, now cached. Morph files are returned unchanged and not cached.
    SkuteStaticSkin1* cacheLoadedSkin(SkuteStaticSkin1* skin);

    // --- PixSkuteSkinCache ---
    StringId cachedSkinName(int n) override;
    int numCachedSkins() override;
    bool isSkinCached(const StringId& name) override;
    ImpSkuteAggregateSkinFactory* factory() override { return this; }

    // --- PixSkuteAggregateSkinFactory ---
    ImpSkuteAggregateSkin* newAggregateSkin() override;
    PixSkuteSkinCache* skinCache() override { return this; }

    // --- PiEventHandler: the aging step ---
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ImpSkuteAggregateSkinFactory"); }

    // --- PiTfsFileUser ---
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    // Aging steps an unheld skin survives.
    static constexpr int MaxAge = 6;
    static constexpr double AgingInterval = 10.0;

private:
    struct SkinUser final : PixFidRefCounterOwner
    {
        void onNoFidRefs() override;
        void onFidRefsTerminated(unsigned) override {}

        ImpSkuteAggregateSkinFactory* factory = nullptr;
        SkuteStaticSkin1* skin = nullptr;
        PoxFidRefCounter* counter = nullptr;
        int age = 0;
        bool aging = false;
        std::list<SkinUser*>::iterator agingAt;
    };
    struct Tracker final : PixFidRefCounterOwner
    {
        void onNoFidRefs() override;
        void onFidRefsTerminated(unsigned fidId) override;

        ImpSkuteAggregateSkinFactory* factory = nullptr;
        unsigned fid = 0;
        PoxFidRefCounter* counter = nullptr;
    };
    struct RequestUser
    {
        PixSkuteLoadUser* user;
        const void* loader;
        unsigned fid;
        u32 key;
    };
    struct Request
    {
        StringId name;
        PiTfsFile* file = nullptr;
        std::list<RequestUser> users;
    };

    SkinUser* findEntry(const StringId& name);
    void destroyEntry(SkinUser* entry);
    Tracker* trackerOf(unsigned fid);
    void releaseTracker(unsigned fid);
    std::list<Request*>::iterator findRequest(PiTfsFile* file);
    void finishRequest(Request* request, SkuteStaticSkin1* skin, const WChar* error);
    void dropRequest(Request* request);
    void cancelUsers(const void* loader, const u32* key);
    void dropPending();

    PiTfsFileSystem* fs_ = nullptr;
    PixRenVbufFactory* vbufFactory_ = nullptr;
    std::unordered_map<const WChar*, SkinUser*> cache_;  // by interned file name
    std::vector<SkinUser*> entries_;                      // the cache's entries, for cachedSkinName
    unsigned agingEvent_ = EventIdNull;
    PiEventQueue* queue_ = nullptr;
    std::list<SkinUser*> aging_;  // entries nobody holds, oldest first
    PixEnvironment* env_ = nullptr;
    std::list<Request*> requests_;
    std::list<Tracker*> trackers_;
    Tracker* lastTracker_ = nullptr;
    Request* notifying_ = nullptr;  // the request whose users are being served
};

// A new factory, Operating, published in env as "skuteAggregateSkinFactory"; the environment's
// expected skute file pattern becomes "*.skute".
ImpSkuteAggregateSkinFactory* NewImpSkuteAggregateSkinFactory(PiTfsFileSystem* fs, PixRenVbufFactory* vbufFactory,
                                                              PixEnvironment* env);
// The public face published in env, or null.
PixSkuteAggregateSkinFactory* GetSkuteAggregateSkinFactory(PixEnvironment* env);
