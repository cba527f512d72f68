/*
 * Puts a cache of finished XML trees in front of another XML source. configure answers from an
 * entry that is still fresh; otherwise it passes the request to the source and wraps it in a hook,
 * which stores a copy of the filled destination when the request completes. The cache owns these
 * copies and deletes each one when its entry goes. Lookups, stores and invalidation take the lock.
 */
#include "TxmlSources/XmlSourceCache.h"

#include "ZamtaCore/Lock.h"
#include "EventApi/PiEventQueue.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/HookRequester.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <cmath>

s32 XmlSourceClockSeconds()
{
    PiEventQueue* queue = DefaultEventQueue();
    PiTimeClock* clock = queue != nullptr ? queue->timeClock() : PlatformDefaultTimeClock();
    return static_cast<s32>(std::floor(clock->time()));
}

namespace {

struct CachePayload
{
    std::u16string key;
    PoXmlElement* destination;

    template <class Report>
    void completed(XmlSourceCache* cache, Report report)
    {
        // The lock is held while storeResult locks again on the same thread, so it must allow
        // nesting. Failed and cancelled requests store nothing, so the next configure asks the
        // source again.
        LockHolder hold(&cache->lock());
        cache->storeResult(key, destination);
        report();
    }
    void failed(XmlSourceCache*) {}
    void cancelled(XmlSourceCache*) {}
};

using CacheTaskHook = HookRequester<XmlSourceCache, CachePayload>;

std::u16string KeyText(const StringId& key) { return key.chars() != nullptr ? std::u16string(key.chars()) : std::u16string(); }

} // namespace

XmlSourceCache* NewXmlSourceCache()
{
    return new (AllocTag{__FILE__, __LINE__, "RunModeImpl< XmlSourceCache >", SystemNew, false}) XmlSourceCache;
}

XmlSourceCache::~XmlSourceCache() { clearEntries(); }

void XmlSourceCache::clearEntries()
{
    for (auto& [key, entry] : entries_)
        entry.tree->deleteMe();
    entries_.clear();
}

void XmlSourceCache::stopOperating()
{
    clearEntries();
    PixXmlSource* source = source_;
    source_ = nullptr;
    if (source != nullptr)
        source->releaseXmlSource();
}

void XmlSourceCache::clearConfiguredState()
{
    lifetime_ = 0;
    source_ = nullptr;
}

void XmlSourceCache::setXmlSource(int lifetime, PixXmlSource* source)
{
    lifetime_ = lifetime;
    source_ = source;
}

PixXmlSource* XmlSourceCache::xmlSource() { return this; }

PixTaskRequest* XmlSourceCache::configure(const StringId& key, PoXmlElement* destination)
{
    LockHolder hold(&lock_);
    std::u16string text = KeyText(key);
    auto found = entries_.find(text);
    if (found != entries_.end()) {
        // With an entry stored at second 100 and a lifetime of 30, this serves copies through
        // second 129; at 130 the entry is dropped and fetched anew.
        if (XmlSourceClockSeconds() < found->second.time) {
            destination->copyElement(__FILE__, __LINE__, found->second.tree);
            return new EmptyRequest(SprintfStringId(u"XmlSourceCache(%s):cached", text.c_str()));
        }
        found->second.tree->deleteMe();
        entries_.erase(found);
    }
    if (source_ == nullptr)
        return nullptr;
    auto* hook = new CacheTaskHook(this, CachePayload{std::move(text), destination});
    PixTaskRequest* inner = source_->configure(key, destination);
    if (inner == nullptr) {
        // The hook was made before the source was asked, so it has to be given up when there is no
        // request to attach.
        hook->discard();
        return nullptr;
    }
    return hook->attach(inner);
}

void XmlSourceCache::storeResult(const std::u16string& key, const PoXmlElement* tree)
{
    LockHolder hold(&lock_);
    // When two requests for one key overlap, the first result stays and keeps its expiry time.
    if (entries_.find(key) != entries_.end())
        return;
    PoXmlElement* copy = NewXmlElement_(__FILE__, __LINE__);
    copy->copyElement(__FILE__, __LINE__, tree);
    entries_.emplace(key, Entry{copy, XmlSourceClockSeconds() + lifetime_});
}

void XmlSourceCache::invalidateXmlSource(const StringId& key)
{
    LockHolder hold(&lock_);
    if (key == StringIdNull || key == StringIdEmpty) {
        clearEntries();
        return;
    }
    auto found = entries_.find(KeyText(key));
    if (found == entries_.end())
        return;
    found->second.tree->deleteMe();
    entries_.erase(found);
}
