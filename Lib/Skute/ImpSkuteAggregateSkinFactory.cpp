/*
 * Loads skute skins by file name and shares them among callers in different domains. Requests for
 * a name already being read join one file read. The finished read is decoded, SKUT-type skins go
 * into the cache, and the waiting users are called one by one in their own domains. References to
 * a cached skin are counted per domain, and a skin that loses its last one waits on an aging list
 * until the repeating event deletes it. Trackers hold one reference per waiting user, so that a
 * dying domain's users can be removed before their callbacks run.
 */
#include "Skute/ImpSkuteAggregateSkinFactory.h"

#include "Skute/ImpSkuteAggregateSkin.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"

#include <algorithm>
#include <cstdint>

namespace {

LogFacilityHandle sLog(u"Skute");

u32 Low32(const void* p)
{
    // Keeps the low 32 bits of the pointer, enough for the %08x fields of the request log; the
    // result cannot be turned back into a pointer.
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p));
}

// A null name becomes an empty text, so that a %s in a log or error message gets a real string.
const WChar* Text(const StringId& name)
{
    return name.isNull() ? u"" : name.chars();
}

}  // namespace

ImpSkuteAggregateSkinFactory::ImpSkuteAggregateSkinFactory() : SkuteDecoder(this)
{
}

ImpSkuteAggregateSkinFactory::~ImpSkuteAggregateSkinFactory()
{
    // Empties the aging list and resets its flags first; the loop can then delete the entries
    // directly. destroyEntry() would not do here, because it erases from entries_ during the walk.
    dropPending();
    for (SkinUser* entry : entries_) {
        // The counter is null for a skin that addSkinRefcount() was never called for.
        if (entry->counter)
            entry->counter->deleteMe();
        delete entry->skin;
        delete entry;
    }
}

void ImpSkuteAggregateSkinFactory::deleteMe()
{
    dropPending();
    RunModeMixIn::deleteMe();
}

void ImpSkuteAggregateSkinFactory::startOperating()
{
    cache_.reserve(128);
    // Without an event queue no sweep is scheduled, and unreferenced skins then stay cached until
    // the factory is destroyed.
    if (queue_)
        agingEvent_ = queue_->addEventWithDelay(this, AgingInterval);
}

void ImpSkuteAggregateSkinFactory::stopOperating()
{
    // Pending loads end here without a callback, but the cached skins stay.
    dropPending();
    if (queue_ && agingEvent_ != EventIdNull)
        queue_->removeEvent(agingEvent_);
    agingEvent_ = EventIdNull;
}

void ImpSkuteAggregateSkinFactory::clearConfiguredState()
{
    // Only forgets the identifier. The event itself has to be removed earlier, by stopOperating(),
    // while queue_ is still set.
    agingEvent_ = EventIdNull;
    vbufFactory_ = nullptr;
    queue_ = nullptr;
    env_ = nullptr;
}

// Requests, aging list and trackers are emptied; waiting users are not called.
void ImpSkuteAggregateSkinFactory::dropPending()
{
    for (Request* request : requests_) {
        if (request->file)
            request->file->releaseTfsFile();
        delete request;
    }
    requests_.clear();
    // The flags must fall together with the list: clear() invalidates each entry's agingAt, which
    // destroyEntry() and addSkinRefcount() use for erasing whenever aging is true.
    for (SkinUser* entry : aging_)
        entry->aging = false;
    aging_.clear();
    for (Tracker* tracker : trackers_) {
        tracker->counter->deleteMe();
        delete tracker;
    }
    trackers_.clear();
    // Points at one of the trackers just deleted, so trackerOf() would return a dangling pointer
    // if it were kept.
    lastTracker_ = nullptr;
}

// --- The cache ---

ImpSkuteAggregateSkinFactory::SkinUser* ImpSkuteAggregateSkinFactory::findEntry(const StringId& name)
{
    auto it = cache_.find(name.chars());
    return it == cache_.end() ? nullptr : it->second;
}

SkuteStaticSkin1* ImpSkuteAggregateSkinFactory::lookupCachedSkin(const StringId& name)
{
    SkinUser* entry = findEntry(name);
    return entry ? entry->skin : nullptr;
}

bool ImpSkuteAggregateSkinFactory::isSkinCached(const StringId& name)
{
    FidObjectScope entry(this);
    return findEntry(name) != nullptr;
}

int ImpSkuteAggregateSkinFactory::numCachedSkins()
{
    FidObjectScope entry(this);
    return static_cast<int>(entries_.size());
}

// Valid n run from 0 to numCachedSkins() - 1; others give the null name. The order is that of
// caching, and destroying an entry moves the later ones down by one, so an index is not a lasting
// handle.
StringId ImpSkuteAggregateSkinFactory::cachedSkinName(int n)
{
    FidObjectScope entry(this);
    if (n < 0 || static_cast<size_t>(n) >= entries_.size() || !entries_[n]->skin)
        return StringIdNull;
    return entries_[n]->skin->name();
}

// Takes over the skin and returns the one to use, which may be another object. Skins of other file
// types come back uncached and still belong to the caller.
SkuteStaticSkin1* ImpSkuteAggregateSkinFactory::cacheLoadedSkin(SkuteStaticSkin1* skin)
{
    if (skin->fileType() != SkuteFileTypeSkut)
        return skin;
    // A request does not look in the cache, so a name can be read again while its skin is cached.
    // The new copy is deleted, not the old one, because others may hold pointers to the old one.
    if (SkinUser* entry = findEntry(skin->name())) {
        delete skin;
        return entry->skin;
    }
    FidSystemScope system;
    // The entry starts with no counter and off the aging list, so no sweep can delete it before a
    // user takes a first reference.
    SkinUser* entry = new SkinUser();
    entry->factory = this;
    entry->skin = skin;
    cache_[skin->name().chars()] = entry;
    entries_.push_back(entry);
    return skin;
}

void ImpSkuteAggregateSkinFactory::destroyEntry(SkinUser* entry)
{
    if (entry->aging)
        aging_.erase(entry->agingAt);
    // The map key is the text of the skin's own name, so the entry must leave the map before the
    // skin is deleted.
    cache_.erase(entry->skin->name().chars());
    entries_.erase(std::find(entries_.begin(), entries_.end(), entry));
    if (entry->counter)
        entry->counter->deleteMe();
    delete entry->skin;
    delete entry;
}

// Finds the entry by name, not by pointer, and counts the reference for the calling domain. A skin
// that was waiting to be deleted is taken off the aging list and is in use again.
void ImpSkuteAggregateSkinFactory::addSkinRefcount(SkuteStaticSkin1* skin)
{
    const unsigned fid = FidActiveFidId();
    SkinUser* entry = findEntry(skin->name());
    if (!entry) {
        ZLOG(sLog, 2, u"tag=3ecaf924 addSkinRefcount() called for file %s not in the cache\n", Text(skin->name()));
        return;
    }
    if (entry->aging) {
        aging_.erase(entry->agingAt);
        entry->aging = false;
    }
    if (!entry->counter) {
        FidSystemScope system;
        entry->counter = NewFidRefCounter();
        // Makes the entry the receiver of onNoFidRefs(), which is how the last release starts the
        // aging.
        entry->counter->setOwner(entry);
    }
    entry->counter->addRef(fid, StringIdNull);
}

// Must run in the domain that added the reference, since the release is booked to the active one.
// The last release does not delete the skin; it only starts its aging.
void ImpSkuteAggregateSkinFactory::removeSkinRefcount(SkuteStaticSkin1* skin)
{
    const unsigned fid = FidActiveFidId();
    SkinUser* entry = findEntry(skin->name());
    if (!entry) {
        ZLOG(sLog, 2, u"tag=28cb4004 removeSkinRefcount() called for file %s not in the cache\n", Text(skin->name()));
        return;
    }
    if (entry->counter)
        entry->counter->release(fid);
}

void ImpSkuteAggregateSkinFactory::SkinUser::onNoFidRefs()
{
    if (aging)
        return;
    age = 0;
    aging = true;
    // Keeps the list position, so that a new reference can take the entry off without a search.
    agingAt = factory->aging_.insert(factory->aging_.end(), this);
}

// Each sweep ages the waiting skins by one step and deletes those already at MaxAge. If MaxAge
// were 2, the first two sweeps would raise the age to 1 and 2, and the third would delete the
// skin.
void ImpSkuteAggregateSkinFactory::onEvent(unsigned)
{
    FidSystemScope system;
    agingEvent_ = queue_ ? queue_->addRescheduledCurrentEventAtInterval(AgingInterval) : EventIdNull;
    for (auto it = aging_.begin(); it != aging_.end();) {
        // Steps on before the entry is handled, because destroyEntry() erases its list node.
        SkinUser* entry = *it++;
        if (entry->age < MaxAge)
            ++entry->age;
        else
            destroyEntry(entry);
    }
}

// --- Trackers of the requesting domains ---

ImpSkuteAggregateSkinFactory::Tracker* ImpSkuteAggregateSkinFactory::trackerOf(unsigned fid)
{
    if (lastTracker_ && lastTracker_->fid == fid)
        return lastTracker_;
    for (Tracker* tracker : trackers_)
        if (tracker->fid == fid)
            return lastTracker_ = tracker;
    FidSystemScope system;
    Tracker* tracker = new Tracker();
    tracker->factory = this;
    tracker->fid = fid;
    tracker->counter = NewFidRefCounter();
    tracker->counter->setOwner(tracker);
    trackers_.push_back(tracker);
    return lastTracker_ = tracker;
}

// Drops one waiting user's reference. Finding no tracker is normal, for instance when a callback
// stopped the factory and dropPending() deleted them all. The last release deletes the tracker, so
// it must not be touched afterwards.
void ImpSkuteAggregateSkinFactory::releaseTracker(unsigned fid)
{
    Tracker* tracker = lastTracker_ && lastTracker_->fid == fid ? lastTracker_ : nullptr;
    for (auto it = trackers_.begin(); !tracker && it != trackers_.end(); ++it)
        if ((*it)->fid == fid)
            tracker = *it;
    if (tracker)
        tracker->counter->release(fid);
}

void ImpSkuteAggregateSkinFactory::Tracker::onNoFidRefs()
{
    auto& list = factory->trackers_;
    list.erase(std::find(list.begin(), list.end(), this));
    if (factory->lastTracker_ == this)
        factory->lastTracker_ = nullptr;
    counter->deleteMe();
    // Must stay last, as the members are gone after it.
    delete this;
}

// The domain died: its waiting users go without a callback; the counter drops their references.
void ImpSkuteAggregateSkinFactory::Tracker::onFidRefsTerminated(unsigned fidId)
{
    auto dropUsers = [fidId](Request* request) {
        request->users.remove_if([fidId](const RequestUser& u) { return u.fid == fidId; });
    };
    // A request left without users is not dropped here, unlike in cancelUsers(): its read goes on,
    // and a cacheable skin still reaches the cache.
    for (Request* request : factory->requests_)
        dropUsers(request);
    // The request being served is already off requests_, so its remaining users are reached only
    // through notifying_.
    if (factory->notifying_)
        dropUsers(factory->notifying_);
}

// --- Requests ---

void ImpSkuteAggregateSkinFactory::addSkuteAssetRequest(const WChar* name, u32 key, PixSkuteLoadUser* user,
                                                        const void* loader)
{
    // Read before the scopes below, which may change the active domain; the user must be booked to
    // the caller's domain, where its callback will run.
    const unsigned fid = FidActiveFidId();
    FidObjectScope entry(this);
    ZLOG(sLog, 5, u"addSkuteAssetRequest( %s, %d, 0x%08x, 0x%08x )\n", name, static_cast<int>(key), Low32(user),
         Low32(loader));
    const StringId id(name);
    Request* request = nullptr;
    for (Request* r : requests_)
        if (r->name == id)
            request = r;
    const bool isNew = request == nullptr;
    if (isNew) {
        ZLOG(sLog, 5, u"addSkuteAssetRequest() doesn't find %s\n", name);
        FidSystemScope system;
        request = new Request();
        request->name = id;
        requests_.push_back(request);
        request->file = fs_->newFile(__FILE__, __LINE__);
        request->file->setFileUser(this);
        request->file->setName(name);
        request->file->setCacheTimeout(TfsCacheTimeoutInfinity);
        request->file->useDownloadManager();
    }
    trackerOf(fid)->counter->addRef(fid, StringIdNull);
    request->users.push_back({user, loader, fid, key});
    // Started last, so that the user and its reference are in place however soon the read ends.
    // The whole file is asked for in one piece, since onReadComplete() decodes a single chain.
    if (isNew)
        request->file->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity)->startRequest();
}

void ImpSkuteAggregateSkinFactory::cancelSkuteRequests(u32 key, const void* loader)
{
    cancelUsers(loader, &key);
}

void ImpSkuteAggregateSkinFactory::cancelAllSkuteRequests(const void* loader)
{
    // A null key matches the loader's users under every key.
    cancelUsers(loader, nullptr);
}

// Drops the loader's waiting users (with the key when given), releasing their references; a
// request left without users is abandoned.
void ImpSkuteAggregateSkinFactory::cancelUsers(const void* loader, const u32* key)
{
    for (auto it = requests_.begin(); it != requests_.end();) {
        Request* request = *it++;
        for (auto u = request->users.begin(); u != request->users.end();) {
            if (u->loader == loader && (!key || u->key == *key)) {
                // Copied out because erase() destroys the user it is read from.
                const unsigned fid = u->fid;
                u = request->users.erase(u);
                releaseTracker(fid);
            } else {
                ++u;
            }
        }
        if (request->users.empty())
            dropRequest(request);
    }
}

// Off the list, its file released (the read abandoned), destroyed.
void ImpSkuteAggregateSkinFactory::dropRequest(Request* request)
{
    requests_.remove(request);
    if (request->file)
        request->file->releaseTfsFile();
    delete request;
}

std::list<ImpSkuteAggregateSkinFactory::Request*>::iterator ImpSkuteAggregateSkinFactory::findRequest(PiTfsFile* file)
{
    return std::find_if(requests_.begin(), requests_.end(), [file](Request* r) { return r->file == file; });
}

// Owns the data chain and deletes it on both paths, after decoding has read it. The request leaves
// the list before its users are called, so a user that asks for the same name in its callback
// starts a fresh read.
void ImpSkuteAggregateSkinFactory::onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data)
{
    FidSystemScope system;
    auto it = findRequest(file);
    if (it == requests_.end()) {
        // No request waits for this file (stopped meanwhile): nothing to deliver.
        TbufChainDelete(data, __FILE__, __LINE__);
        return;
    }
    Request* request = *it;
    ZLOG(sLog, 5, u"onReadComplete( %s )\n", file->fileName());
    SkuteStaticSkin1* skin = decodeSkute(data, offset, request->name);
    TbufChainDelete(data, __FILE__, __LINE__);
    requests_.erase(it);
    request->file->releaseTfsFile();
    request->file = nullptr;
    if (skin) {
        finishRequest(request, cacheLoadedSkin(skin), nullptr);
    } else {
        Name text;
        text.sprintf(u"Bad skute data in skute: %s", Text(request->name));
        // The message lives in a local, so users can rely on the error text only during their
        // callback.
        finishRequest(request, nullptr, text.text());
    }
}

void ImpSkuteAggregateSkinFactory::onReadError(PiTfsFile* file, u32, TfsResult, const WChar* details)
{
    FidSystemScope system;
    auto it = findRequest(file);
    if (it == requests_.end())
        return;
    Request* request = *it;
    requests_.erase(it);
    request->file->releaseTfsFile();
    request->file = nullptr;
    // Users get an empty text instead of null when the file system gives no details.
    finishRequest(request, nullptr, details ? details : u"");
}

// Serves the users in the order they asked, each in its own domain under a guard. A morph-file
// skin is not cached: each user after the first gets its own copy, so that each release deletes
// only its own.
void ImpSkuteAggregateSkinFactory::finishRequest(Request* request, SkuteStaticSkin1* skin, const WChar* error)
{
    const bool copies = skin && skin->fileType() != SkuteFileTypeSkut;
    bool first = true;
    notifying_ = request;
    while (!request->users.empty()) {
        // Copied and taken off the list before the call, because the callback may lead to changes
        // in that list.
        const RequestUser u = request->users.front();
        request->users.pop_front();
        SkuteStaticSkin1* given = skin;
        if (copies && !first)
            given = skin->cloneSkin();
        first = false;
        const bool returned = FidGuardedCall(nullptr, [&] {
            void* token = FidPushEntry(u.fid);
            if (given)
                u.user->onSkuteLoaded(u.key, given);
            else
                u.user->onSkuteLoadError(u.key, error);
            FidPopEntry(token);
        });
        // When the guarded call does not return normally, the reference is left to the counter,
        // which drops those of a terminated domain itself.
        if (returned)
            releaseTracker(u.fid);
    }
    notifying_ = nullptr;
    // A morph-file skin nobody received.
    if (copies && first)
        delete skin;
    delete request;
}

ImpSkuteAggregateSkinFactory* NewImpSkuteAggregateSkinFactory(PiTfsFileSystem* fs, PixRenVbufFactory* vbufFactory,
                                                              PixEnvironment* env)
{
    FidSystemScope system;
    auto* factory = new ImpSkuteAggregateSkinFactory();
    factory->setFileSystem(fs);
    factory->setRenVbufFactory(vbufFactory);
    // Must be set before the run mode, since startOperating() schedules the first sweep only if it
    // has a queue.
    factory->setEventQueue(env ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr);
    factory->setRunMode(RunModeOperating);
    factory->setEnvironment(env);
    if (env) {
        // The cast fixes the pointer type that is stored. GetSkuteAggregateSkinFactory() casts
        // back to the same type, and with several base classes another type could mean another
        // address.
        env->setVariable(SkuteAggregateSkinFactoryEnvName,
                         static_cast<PixSkuteAggregateSkinFactory*>(factory->skuteAggregateSkinFactory()), true);
        env->setStringVariable(SkuteAssetExpectedFilePatternEnvName, StringId(u"*.skute"), true);
    }
    return factory;
}

PixSkuteAggregateSkinFactory* GetSkuteAggregateSkinFactory(PixEnvironment* env)
{
    return env ? static_cast<PixSkuteAggregateSkinFactory*>(env->variable(SkuteAggregateSkinFactoryEnvName)) : nullptr;
}

// The skin gets the factory's buffer factory and environment as they are now. The factory keeps no
// pointer to it, so it takes no part in the caching or aging.
ImpSkuteAggregateSkin* ImpSkuteAggregateSkinFactory::newAggregateSkin()
{
    ImpSkuteAggregateSkin* skin = NewImpSkuteAggregateSkin();
    skin->setVbufFactory(vbufFactory_);
    skin->setEnvironment(env_);
    return skin;
}
