// The service "AvCustResSvc": one session per request; "AvCustSaveRes" runs on a fiber so that
// it can wait for the named lock of the avatar's resource, then loads the store, sets the pairs
// and saves them.
#include "AvCustResource/PoxAvCustResourceServiceFactory.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvMan.h"
#include "EventApi/PiEventQueue.h"
#include "Fiber/FiberLock.h"
#include "Fiber/Scheduler.h"
#include "Http/HttpText.h"
#include "Tbuf/PoTbufChain.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <utility>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvCust");

const WChar* const ServiceName = u"AvCustResSvc";
const WChar* const SaveCommand = u"AvCustSaveRes";
const WChar* const DoidKey = u"___avatardoid";
const WChar* const ResourceKey = u"___resname";

class AvCustResourceServiceFactory;

// The request's query as pairs the session may remove from.
class QueryPairs final : public PixStringMap
{
public:
    u32 numKeys() const override { return static_cast<u32>(pairs.size()); }
    const WChar* nthKey(u32 n) const override { return n < pairs.size() ? pairs[n].first.c_str() : nullptr; }
    const WChar* value(const WChar* key) const override
    {
        for (const auto& p : pairs) {
            if (key != nullptr && p.first == key)
                return p.second.c_str();
        }
        return nullptr;
    }
    bool multiValues(const WChar* key, const WChar** values, u32* count) const override
    {
        u32 stored = 0;
        for (const auto& p : pairs) {
            if (key != nullptr && p.first == key && stored < *count)
                values[stored++] = p.second.c_str();
        }
        *count = stored;
        return stored > 0;
    }
    void releaseStringMap() override {}
    void remove(const WChar* key)
    {
        std::erase_if(pairs, [&](const auto& p) { return p.first == key; });
    }

    std::vector<std::pair<std::u16string, std::u16string>> pairs;
};

class AvCustResourceService final : public PixAvManSession,
                                    public PixRequest,
                                    public PixRequester,
                                    public PixAvCustResource1User,
                                    public PiEventHandler
{
public:
    explicit AvCustResourceService(AvCustResourceServiceFactory* factory);
    ~AvCustResourceService();

    // PixAvManSession
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    PixRequest* request() override { return this; }
    void startRequest() override;
    void releaseSession() override { delete this; }

    // PixRequest: the host cancels a session it gives up.
    void cancelRequest() override { delete this; }

    // PixRequester: the fiber's outcome.
    void onRequestComplete() override
    {
        fiber_ = nullptr;
        if (ended_)
            delete this;
    }
    void onRequestError(int, const WChar* text) override
    {
        fiber_ = nullptr;
        if (!ended_)
            sendError(text != nullptr ? text : u"");
        if (ended_)
            delete this;
    }

    // PixAvCustResource1User
    void onAvCustResourceReady(PixAvCustResource1* resource) override;
    void onAvCustResourceSaveSuccess(PixRequest* save, PixAvCustResource1* resource) override;
    void onAvCustResourceSaveFailure(PixRequest*, PixAvCustResource1*) override
    {
        sendAnswer(u"<Answer>\n<Success>0</Success>\n</Answer>\n");
    }

    // PiEventHandler: the deferred end.
    void onEvent(unsigned) override
    {
        endEvent_ = EventIdNull;
        delete this;
    }
    Name name() override { return Name(u"AvCustResourceService"); }

    // On the fiber.
    void runSave(PixFiber* fiber);

private:
    void sendAnswer(const std::u16string& text)
    {
        PixAvManRequester* requester = requester_;
        end();
        if (requester != nullptr)
            requester->onAvManResult(HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t)), AvManResultText);
    }
    void sendError(const std::u16string& text)
    {
        PixAvManRequester* requester = requester_;
        end();
        if (requester != nullptr)
            requester->onAvManRequestError(text.c_str(), -1, 0);
    }
    // The session answered: the lock goes now; the store and the session once the calls that
    // led here have returned.
    void end()
    {
        if (ended_)
            return;
        ended_ = true;
        requester_ = nullptr;
        unlock();
        if (fiber_ != nullptr)
            return;  // the fiber's outcome frees the session
        if (queue_ != nullptr)
            endEvent_ = queue_->addEventWithDelay(this, 0.0);
        else
            delete this;
    }
    void unlock()
    {
        if (lock_ != nullptr) {
            PixFiberLock* lock = lock_;
            lock_ = nullptr;
            lock->unlock();
        }
    }

    AvCustResourceServiceFactory* factory_;
    PiEventQueue* queue_ = nullptr;
    u64 authDoid_ = DoidNull;
    int method_ = 1;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
    QueryPairs pairs_;
    u64 avatarDoid_ = 0;
    std::u16string resourceName_;
    PoxAvCustResource1* store_ = nullptr;
    PixTaskRequest* fiber_ = nullptr;
    PixFiberLock* lock_ = nullptr;
    unsigned endEvent_ = EventIdNull;
    bool ended_ = false;
};

class SaveTask final : public PixTask
{
public:
    explicit SaveTask(AvCustResourceService* session) : session_(session) {}
    void run(PixFiber* fiber) override { session_->runSave(fiber); }
    StringId name() override { return StringId(u"AvCustResourceService::save"); }
    void deleteMe() override { delete this; }

private:
    AvCustResourceService* session_;
};

class AvCustResourceServiceFactory final : public PoxAvCustResourceServiceFactory, public PixAvManSessionFactory
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setOwnerValue(void* value) override { ownerValue_ = value; }
    void setFiberScheduler(PixScheduler* scheduler) override { fibers_ = scheduler; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixAvManSessionFactory* asAvManSessionFactory() override { return this; }
    void registerWithAvMan(PoxAvMan* host) override
    {
        host->setAvManSessionFactory(ServiceName, static_cast<PixAvManSessionFactory*>(this));
        host->setDoidRootOnly(ServiceName, false);
    }
    int addSaveListener(PixAvCustResourceSaveListener* listener) override
    {
        for (int i = 0; i < AvCustResourceSaveListenerSlots; ++i) {
            if (listeners_[i] == nullptr) {
                listeners_[i] = listener;
                return i;
            }
        }
        return -1;
    }
    void removeSaveListener(int slot) override
    {
        if (slot >= 0 && slot < AvCustResourceSaveListenerSlots)
            listeners_[slot] = nullptr;
    }
    PixAvCustResource1* newAvCustResource(u64 avatarDoid) override { return newStore(avatarDoid)->avCustResource(); }
    PoxAvCustResource1* newStore(u64 avatarDoid)
    {
        PoxAvCustResource1* r = NewAvCustResource1();
        r->setAvatarDoid(avatarDoid);
        r->setAvManClientFactory(clientFactory_);
        r->setOwnerValue(ownerValue_);
        r->setEventQueue(queue_);
        r->setEnvironment(environment_);
        r->setCausalityFactory(causalityFactory_);
        return r;
    }
    void deleteMe() override { delete this; }

    // PixAvManSessionFactory
    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(ServiceName, this); }
    PixAvManSession* newAvManSession() override { return ZAMTA_NEW(AvCustResourceService)(this); }
    const WChar* description() override { return u"Avatar Customization Resource Service"; }

    void tellListeners(u64 doid, const WChar* name, PixAvCustResourceValues* values)
    {
        for (PixAvCustResourceSaveListener* l : listeners_) {
            if (l != nullptr)
                l->onAvCustResourceSaved(doid, name, values);
        }
    }

    PoxAvManClientFactory* clientFactory_ = nullptr;
    void* ownerValue_ = nullptr;
    PixScheduler* fibers_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixAvCustResourceSaveListener* listeners_[AvCustResourceSaveListenerSlots] = {};
};

AvCustResourceService::AvCustResourceService(AvCustResourceServiceFactory* factory)
    : factory_(factory), queue_(factory->queue_)
{
}

AvCustResourceService::~AvCustResourceService()
{
    if (endEvent_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(endEvent_);
    if (fiber_ != nullptr) {
        PixTaskRequest* fiber = fiber_;
        fiber_ = nullptr;
        fiber->cancelRequest();
    }
    if (store_ != nullptr)
        store_->avCustResource()->deleteMe();
    unlock();
}

void AvCustResourceService::startRequest()
{
    if (command_.empty()) {
        std::u16string page = u"<HTML><ul>\n";
        WChar line[256];
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"<li><A HREF=/%s/%s>%s</A>\n", ServiceName, SaveCommand, SaveCommand);
        page += line;
        page += u"</ul></HTML>\n";
        sendAnswer(page);
        return;
    }
    if (method_ != 1) {
        sendError(u"bad method");
        return;
    }
    if (command_ != SaveCommand) {
        sendError(u"bad service");
        return;
    }
    if (factory_->fibers_ == nullptr) {
        sendError(u"no fiber scheduler");
        return;
    }
    fiber_ = factory_->fibers_->newFiber(ZAMTA_NEW(SaveTask)(this));
    fiber_->setRequester(this);
    fiber_->startRequest();
}

void AvCustResourceService::runSave(PixFiber* fiber)
{
    if (query_ != nullptr) {
        const u32 n = query_->numKeys();
        for (u32 i = 0; i < n; ++i) {
            const WChar* key = query_->nthKey(i);
            if (key == nullptr)
                continue;
            const WChar* value = query_->value(key);
            pairs_.pairs.emplace_back(key, value != nullptr ? value : u"");
        }
    }
    if (pairs_.pairs.empty()) {
        std::u16string form;
        WChar line[256];
        form += u"<HTML>\n";
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"  <FORM METHOD=GET ACTION=/%s/%s>\n", ServiceName, SaveCommand);
        form += line;
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"    Doid?<INPUT NAME=%s><BR>\n", DoidKey);
        form += line;
        form += u"    Resource? ";
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"    <INPUT NAME=%s><BR>\n", ResourceKey);
        form += line;
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"    Key?<INPUT NAME=%s><BR>\n", u"key");
        form += line;
        SnprintfU(line, ZAMTA_ARRAY_COUNT(line), u"    Value?<INPUT NAME=%s><BR>\n", u"val");
        form += line;
        form += u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n";
        form += u"    Append to this key=value pairs.";
        sendAnswer(form);
        return;
    }
    const WChar* resource = pairs_.value(ResourceKey);
    if (resource == nullptr || *resource == 0) {
        sendError(u"no resource name");
        return;
    }
    const WChar* doidText = pairs_.value(DoidKey);
    WChar* end = nullptr;
    bool fits = true;
    const u64 doid = doidText != nullptr && *doidText != 0 ? StrtoullUFits(doidText, &end, 10, &fits) : 0;
    if (doidText == nullptr || *doidText == 0 || end == nullptr || *end != 0 || !fits) {
        sendError(u"bad avatar doid");
        return;
    }
    avatarDoid_ = doid;
    resourceName_ = resource;

    WChar lockName[AvCustResourceTextUnits + 32];
    SnprintfU(lockName, ZAMTA_ARRAY_COUNT(lockName), u"%llu/%s", static_cast<unsigned long long>(avatarDoid_),
              resourceName_.c_str());
    PixFiberLock* lock = NamedFiberLock(StringId(lockName));
    int granted = 1;
    if (fiber->wait(lock->newLockRequest(true, &granted, __FILE__, __LINE__)) != WaitResultCompleted ||
        fiber->status() != 0) {
        if (granted == 0)
            lock->unlock();
        return;
    }
    lock_ = lock;

    // Only a verified identity: the root's, or the avatar's own.
    if (authDoid_ == DoidNull || (authDoid_ != DoidRoot && authDoid_ != avatarDoid_)) {
        ZLOG(sLog, 3, u"AvCustResourceService: identity %llu may not change resource \"%s\" of %llu\n",
             static_cast<unsigned long long>(authDoid_), resourceName_.c_str(),
             static_cast<unsigned long long>(avatarDoid_));
        sendError(u"You don't have permission to perform this operation");
        return;
    }
    const WChar* key = pairs_.value(u"key");
    const WChar* val = pairs_.value(u"val");
    if ((key == nullptr) != (val == nullptr)) {
        sendError(u"if either of key or value is supplied, they must both be supplied");
        return;
    }
    if (key != nullptr && *key == 0) {
        if (*val != 0) {
            sendError(u"you specified a value but the key is an empty string");
            return;
        }
        pairs_.remove(u"key");
        pairs_.remove(u"val");
    }

    store_ = factory_->newStore(avatarDoid_);
    PixAvCustResource1* store = store_->avCustResource();
    store->setResourceName(resourceName_.c_str());
    store->setAvCustResourceUser(this);
    store->setRunMode(RunModeOperating);
}

void AvCustResourceService::onAvCustResourceReady(PixAvCustResource1* resource)
{
    if (ended_)
        return;
    PixAvCustResourceValues* values = resource->avCustResourceValues();
    if (const WChar* key = pairs_.value(u"key")) {
        const std::u16string k = key;
        const WChar* val = pairs_.value(u"val");
        const std::u16string v = val != nullptr ? val : u"";
        values->setValue(k.c_str(), v.c_str());
        pairs_.remove(u"key");
        pairs_.remove(u"val");
    }
    // The remaining pairs, "___avatardoid" and "___resname" included.
    store_->avCustResourceUtility()->copyValuesFrom(&pairs_);
    PixRequest* save = resource->save();
    if (save == nullptr) {
        sendAnswer(u"<Answer>\n<Success>0</Success>\n<Error>Cannot generate save request on resource</Error>\n</Answer>\n");
        return;
    }
    save->startRequest();
}

void AvCustResourceService::onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1* resource)
{
    const std::u16string name = resourceName_;
    const u64 doid = avatarDoid_;
    AvCustResourceServiceFactory* factory = factory_;
    sendAnswer(u"<Answer>\n<Success>1</Success>\n</Answer>\n");
    // The store lives until the deferred end.
    factory->tellListeners(doid, name.c_str(), resource->avCustResourceValues());
}

} // namespace

PoxAvCustResourceServiceFactory* NewAvCustResourceServiceFactory()
{
    return ZAMTA_NEW(AvCustResourceServiceFactory)();
}
