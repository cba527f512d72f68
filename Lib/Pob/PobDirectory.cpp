// The pob directory.
#include "Pob/PobDirectory.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Causality/CausalityTaskRequestAdapter.h"
#include "EventApi/AsynchronizingTaskRequest.h"
#include "EventApi/DelayTaskRequest.h"
#include "Fiber/FiberLock.h"
#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "Pob/FiberLockHolder.h"
#include "Pob/MemberTask.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"

#include <cstdint>
#include <list>
#include <string_view>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"PobDirectory");

namespace {

PixFiberLock* PoidLock(u64 poid)
{
    WChar name[64];
    SnprintfU(name, 64, u"PobDirectory.pobTable_.%llu", static_cast<unsigned long long>(poid));
    return NamedFiberLock(GetStringId(name));
}

// The answer document's root, taken out of the element bound to the request (which is freed).
PoXmlElement* TakeAnswerRoot(PoXmlElement* holder)
{
    PoXmlElement* root = holder->firstChild();
    if (root)
        holder->removeChild(root, false);
    else
        root = NewXmlElement();
    holder->deleteMe();
    return root;
}

u32 Id32(const void* p) { return static_cast<u32>(reinterpret_cast<uintptr_t>(p)); }

// Whether the element has a direct child of the tag whose value is true.
bool ChildIsTrue(const PoXmlElement* element, const WChar* tag)
{
    for (const PoXmlElement* c = element->firstChild(); c; c = c->nextSibling()) {
        if (c->tag() && std::u16string_view(c->tag()) == tag) {
            const PiXmlValue* v = c->value();
            return v && v->boolValue();
        }
    }
    return false;
}

void CopyText(WChar* out, const WChar* text)
{
    SnprintfU(out, PobMessageTextUnitsMax + 1, u"%s", text ? text : u"");
}

void FillMessageFromPob(PobMessage* m, PiPob* p, s32 type)
{
    m->type = type;
    m->poid = p->poid();
    m->piad = p->ia();
    m->pobType = p->type();
    m->details = p->details();
    m->owner = p->owner();
    CopyText(m->url, p->url());
    CopyText(m->purchaseTime, p->purchasetime());
    m->purchasePrice = p->purchasePrice();
    m->returnPriceGridsId = p->returnPriceGridsId();
    m->productsPid = p->productsPid();
    m->possessorId = p->possessorId();
    m->flags = p->flags();
    CopyText(m->purchaseAction, u"none");
}

// Every field of the message but the poid.
void CopyMessageIntoPob(PoxPob* record, const PobMessage& m)
{
    record->setPiad(m.piad);
    record->setType(m.pobType);
    record->setDetails(m.details);
    record->setOwner(m.owner);
    record->setUrl(m.url);
    record->setPurchasetime(m.purchaseTime);
    record->setPurchasePrice(m.purchasePrice);
    record->setReturnPriceGridsId(m.returnPriceGridsId);
    record->setProductsPid(m.productsPid);
    record->setPossessorId(m.possessorId);
    record->setFlags(m.flags);
}

struct PobEntry
{
    PoxPob* record = nullptr;
    bool stale = false;
};

// Status of a poid's live-pob construction.
struct PobRequesterTrampoline
{
    u32 status = PobDirectoryPobStatusNull;
};

struct UserNode
{
    FidSafePtr<PixPobNotificationSink> sink;
    PixPobNotificationSink* key = nullptr;
};

class PobDirectoryImpl final : public PoxPobDirectory, public PixPobDirectory, public PixPobNotificationSource
{
public:
    // --- PoxPobDirectory ---
    void setPobHostContext(PobHostContext context) override { context_ = context; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }
    void init(PixEnvironment* environment, PixScheduler* scheduler, PixOidpropManager* oidprop,
              PixCausalityFactory* causalityFactory, PiEventQueue* queue) override
    {
        environment_ = environment;
        scheduler_ = scheduler;
        oidprop_ = oidprop;
        causalityFactory_ = causalityFactory;
        queue_ = queue;
        if (adapter_ && adapter_ != PixTaskRequestAdapter::null())
            adapter_->deleteMe();
        adapter_ = causalityFactory ? NewAutoCausalityTaskRequestAdapter(causalityFactory, u"PobDirectory", nullptr)
                                    : PixTaskRequestAdapter::null();
    }
    PixPobDirectory* directory() override { return this; }
    PixTaskRequest* instantiatePobsFromXml(const PoXmlElement* answer) override
    {
        PoXmlElement* copy = NewXmlElement();
        copy->copyElement(__FILE__, __LINE__, answer);
        return taskRequest(NewMemberTask(this, &PobDirectoryImpl::doInstantiatePobsFromXml, copy));
    }
    PixTaskRequest* loadAvatarsPobs(u64 doid) override
    {
        return taskRequest(NewMemberTask(this, &PobDirectoryImpl::doLoadAvatarsPobs, doid));
    }
    PixTaskRequest* loadPobsOfType(u64 type) override
    {
        return taskRequest(NewMemberTask(this, &PobDirectoryImpl::doLoadPobsOfType, type));
    }
    void updatePobFromPobMessage(const PobMessage* message) override;
    void removePob(u64 poid) override;
    void removeAllPobs() override;
    void setPilotDoid(u64 doid) override { pilot_ = doid; }
    u64 pilotDoid() override { return pilot_; }
    void bumpGeneration() override { ++generation_; }
    bool allLivePobsReady() override;
    void flagAllPobsStale() override
    {
        for (auto& [poid, entry] : table_)
            entry.stale = true;
        for (auto& [poid, entry] : pending_)
            entry.stale = true;
    }
    void removeStalePobs() override
    {
        for (size_t i = order_.size(); i-- > 0;) {
            if (i >= order_.size())
                continue;
            const u64 poid = order_[i];
            auto it = table_.find(poid);
            if (it != table_.end() && it->second.stale)
                removePob(poid);
        }
    }

    // --- PixPobDirectory ---
    PiPob* pob(u64 poid) override
    {
        auto it = table_.find(poid);
        return it == table_.end() ? nullptr : it->second.record->pob();
    }
    u32 pobStatus(u64 poid) override
    {
        if (table_.count(poid))
            return PobDirectoryPobStatusReady;
        auto it = status_.find(poid);
        return it == status_.end() ? PobDirectoryPobStatusNull : it->second.status;
    }
    PixTaskRequest* newLoadPobRequest(u64 poid) override
    {
        return taskRequest(NewMemberTask(this, &PobDirectoryImpl::doLoadPob, poid));
    }
    PixPobNotificationSource* notificationSource() override { return this; }
    u32 numPobs() override { return static_cast<u32>(table_.size()); }
    PiPob* nthPob(u32 index) override { return index < order_.size() ? pob(order_[index]) : nullptr; }

    // --- PixPobNotificationSource ---
    void addPobNotificationSink(PixPobNotificationSink* sink) override
    {
        FidGuardedCall(static_cast<PoxPobDirectory*>(this), [&] {
            users_.emplace_back();
            users_.back().sink = sink;
            users_.back().key = sink;
        });
    }
    void removePobNotificationSink(PixPobNotificationSink* sink) override
    {
        FidGuardedCall(static_cast<PoxPobDirectory*>(this), [&] {
            for (auto it = users_.begin(); it != users_.end(); ++it) {
                if (it->key == sink) {
                    users_.erase(it);
                    return;
                }
            }
        });
    }

    // --- Run mode ---
    void startOperating() override
    {
        if (context_ != PobHostContextAvMan)
            return;
        for (PobFactoryRegistration* node = PobFactoryRegistration::head(); node; node = node->next()) {
            PixLivePobFactory* factory = node->factory();
            if (factory && factory->lifeCycleType() == LivePobLifeCycleTypeWhileAvManRunning) {
                PixTaskRequest* request = loadPobsOfType(node->pobType());
                request->setRequester(PixRequester::null());
                request->startRequest();
            }
        }
    }
    void stopOperating() override
    {
        removeAllPobs();
        if (adapter_ && adapter_ != PixTaskRequestAdapter::null())
            adapter_->deleteMe();
        adapter_ = nullptr;
    }
    void clearConfiguredState() override
    {
        clientFactory_ = nullptr;
        clock_ = nullptr;
        environment_ = nullptr;
        scheduler_ = nullptr;
        oidprop_ = nullptr;
        causalityFactory_ = nullptr;
        queue_ = nullptr;
        instantiating_ = false;
        pilot_ = 0;
        generation_ = 0;
    }

    // --- Fiber work ---
    WaitResult doInstantiatePobsFromXml(PixFiber* fiber, PoXmlElement* answer);
    WaitResult doLoadAvatarsPobs(PixFiber* fiber, u64 doid);
    WaitResult doLoadPobsOfType(PixFiber* fiber, u64 type);
    WaitResult doLoadPob(PixFiber* fiber, u64 poid);
    WaitResult doUpdatePobFromPobMessage(PixFiber* fiber, PobMessage message);
    WaitResult doAddPobFromXml(PixFiber* fiber, const PoXmlElement* element)
    {
        return addPobFromXmlAndNotifyWrapper(fiber, element);
    }

private:
    ~PobDirectoryImpl() override { removeAllPobs(); }

    template <class Task>
    PixTaskRequest* taskRequest(Task* task)
    {
        PixTaskRequest* request = scheduler_->newFiber(task);
        return adapter_ ? adapter_->adaptTaskRequest(request) : request;
    }

    WaitResult constructLivePob(PixFiber* fiber, PoxPob* record);
    void stopLivePob(PoxPob* record);
    PiPob* addPobFromXmlAndNotify(PixFiber* fiber, const PoXmlElement* element, bool lock);
    WaitResult addPobFromXmlAndNotifyWrapper(PixFiber* fiber, const PoXmlElement* element);
    WaitResult askPobman(PixFiber* fiber, const WChar* command, const WChar* key, u64 value, PoXmlElement* answer);
    PiPob* createPob(PixFiber* fiber, const PobMessage& message);
    PiPob* addPob(PixFiber* fiber, const PobMessage& message);
    PiPob* updatePob(PixFiber* fiber, const PobMessage& message);
    template <class Finish>
    WaitResult finishNormally(PixFiber* fiber, PoXmlElement* answer, double started, Finish& finish);
    void insert(u64 poid, PoxPob* record, bool stale)
    {
        table_[poid] = PobEntry{record, stale};
        order_.push_back(poid);
    }
    void notify(PobMessage* message, bool fromDirectory);
    // The poid's named lock; named locks last as long as the process, so each is looked up by
    // its name once and kept here.
    PixFiberLock* poidLock(u64 poid)
    {
        auto it = poidLocks_.find(poid);
        if (it == poidLocks_.end()) {
            PixFiberLock* lock = PoidLock(poid);
            // Kept past the caller's domain.
            FidSystemScope system;
            it = poidLocks_.emplace(poid, lock).first;
        }
        return it->second;
    }
    WaitResult addPobsConcurrently(PixFiber* fiber, const PoXmlElement* answer);
    bool identityChanged(u64 pilot, u64 generation) const { return pilot != pilot_ || generation != generation_; }

    PobHostContext context_ = PobHostContextNull;
    PoxAvManClientFactory* clientFactory_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PixOidpropManager* oidprop_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    PiEventQueue* queue_ = nullptr;

    std::unordered_map<u64, PobEntry> table_;
    std::vector<u64> order_;  // table order: nthPob and the stale walk
    std::unordered_map<u64, PobEntry> pending_;
    std::unordered_map<u64, PobRequesterTrampoline> status_;
    std::unordered_map<u64, PixFiberLock*> poidLocks_;
    std::list<UserNode> users_;
    bool instantiating_ = false;
    u64 pilot_ = 0;
    u64 generation_ = 0;
};

void PobDirectoryImpl::stopLivePob(PoxPob* record)
{
    PixLivePob* live = record->livePob();
    if (!live)
        return;
    PixTaskRequest* stop = live->newStopOperatingRequest();
    if (!stop)
        return;
    SuspendCausalityIf suspended(true);
    stop->setRequester(PixRequester::null());
    stop->startRequest();
}

WaitResult PobDirectoryImpl::constructLivePob(PixFiber* fiber, PoxPob* record)
{
    PiPob* p = record->pob();
    const u64 poid = p->poid();
    PixFiberLock* lock = poidLock(poid);
    if (lock->tryLock(true, __FILE__, __LINE__) == 0)
        lock->unlock();
    PixLivePobFactory* factory = GetOrMakePobFactory(p->type());
    if (!factory)
        return WaitResultCompleted;
    PixLivePob* live = factory->newLivePob();
    if (!live)
        return WaitResultCompleted;
    record->setLivePob(live);
    live->setPobHostContext(context_);
    live->init(p, environment_, scheduler_, oidprop_, adapter_, this);

    PobRequesterTrampoline& entry = status_[poid];
    if (entry.status == PobDirectoryPobStatusReady || entry.status == PobDirectoryPobStatusPending) {
        ZLOG(sLog, 2,
             u"tag=32850638 PobDirectory::constructLivePob poid %llu - LivePob construction is in-progress or ready, "
             u"this is a serious error\n",
             static_cast<unsigned long long>(poid));
        fiber->postError(u"PobRequesterTrampoline says that Pob is either already pending or ready", 1);
        return WaitResultFailed;
    }
    if (entry.status == PobDirectoryPobStatusError)
        ZLOG(sLog, 3,
             u"PobDirectory::constructLivePob poid %llu - last attempt was an error (PobDirectoryPobStatusError), "
             u"check earlier in the log for details\n",
             static_cast<unsigned long long>(poid));
    entry.status = PobDirectoryPobStatusPending;

    WaitResult result = WaitResultCompleted;
    {
        DelayTaskRequest delay(queue_, 60.0, u"PobDirectory.constructLivePob");
        PixTodo* todo = fiber->newTodo(GetStringId(u"constructLivePobTodo"));
        todo->addRequest(delay.taskRequest(), 1);
        todo->addRequest(live->newStartOperatingRequest(), 0);
        int first = -1;
        result = todo->waitAny(&first, true);
        if (result == WaitResultCompleted && first == 1) {
            ZLOG(sLog, 2,
                 u"tag=fb1cfc2b A timeout of %d seconds was reached while loading pob %llu with product id %llu. This "
                 u"pob is probably bad.",
                 60, static_cast<unsigned long long>(poid), static_cast<unsigned long long>(p->productsPid()));
            int value = 0;
            result = todo->waitAll(&value, true);
        }
        todo->deleteMe();
    }
    // The entry may have been dropped while waiting (removePob).
    PobRequesterTrampoline& after = status_[poid];
    if (result != WaitResultCompleted) {
        after.status = PobDirectoryPobStatusError;
        stopLivePob(record);
        return result;
    }
    after.status = PobDirectoryPobStatusReady;
    return WaitResultCompleted;
}

PiPob* PobDirectoryImpl::addPobFromXmlAndNotify(PixFiber* fiber, const PoXmlElement* element, bool lock)
{
    PoxPob* record = NewPob();
    record->readFromXml(element);
    const u64 poid = record->pob()->poid();
    if (poid == 0 || record->pob()->type() == 0) {
        ZLOG(sLog, 2, u"tag=bef5187b Invalid Pob XML: %X, cannot addPob to PobDirectory\n", element);
        record->pob()->releasePob();
        return nullptr;
    }
    record->setRunMode(RunModeOperating);
    if (pobStatus(poid) == PobDirectoryPobStatusPending) {
        ZLOG(sLog, 4, u"addPob asked to add a pob that is PENDING, ignoring XML %X\n", element);
        record->pob()->releasePob();
        return nullptr;
    }
    FiberLockHolder hold;
    if (lock && hold.acquire(fiber, poidLock(poid), true, __FILE__, __LINE__) != 0) {
        record->pob()->releasePob();
        return nullptr;
    }
    auto existing = table_.find(poid);
    if (existing != table_.end()) {
        existing->second.record->readFromXml(element);
        existing->second.stale = false;
        ZLOG(sLog, 4, u"addPob asked to add a pob that already exists, updating existing pob with XML %X\n", element);
        record->pob()->releasePob();
        return existing->second.record->pob();
    }
    pending_[poid] = PobEntry{nullptr, false};
    PobMessage message;
    FillMessageFromPob(&message, record->pob(), PobMessageTypeAdd);
    if (constructLivePob(fiber, record) != WaitResultCompleted) {
        pending_.erase(poid);
        record->pob()->releasePob();
        return nullptr;
    }
    auto placeholder = pending_.find(poid);
    const bool stale = placeholder != pending_.end() && placeholder->second.stale;
    if (placeholder != pending_.end())
        pending_.erase(placeholder);
    insert(poid, record, stale);
    hold.release();
    notify(&message, true);
    return record->pob();
}

WaitResult PobDirectoryImpl::addPobFromXmlAndNotifyWrapper(PixFiber* fiber, const PoXmlElement* element)
{
    PiPob* added = addPobFromXmlAndNotify(fiber, element, true);
    const int state = fiber->status();
    if (state == 1) {
        int code = 0;
        const Name error = fiber->lastError(&code);
        ZLOG(sLog, 3,
             u"PobDirectory::addPobFromXmlAndNotifyWrapper (pobdir:0x%08x, fiber:0x%08x): PobDirectory could not "
             u"instantiate pob (error: %s) for XML %X\n",
             Id32(this), Id32(fiber), error.text(), element);
        return WaitResultFailed;
    }
    if (state == 2)
        return WaitResultCanceled;
    if (!added) {
        ZLOG(sLog, 3,
             u"PobDirectory::addPobFromXmlAndNotifyWrapper (pobdir:0x%08x, fiber:0x%08x): PobDirectory could not "
             u"instantiate pob for XML %X\n",
             Id32(this), Id32(fiber), element);
        fiber->postError(u"Error instantiating pob", 1);
        return WaitResultFailed;
    }
    return WaitResultCompleted;
}

WaitResult PobDirectoryImpl::doInstantiatePobsFromXml(PixFiber* fiber, PoXmlElement* answer)
{
    const double started = clock_ ? clock_->time() : 0.0;
    flagAllPobsStale();
    const u64 pilot = pilot_;
    const u64 generation = generation_;
    instantiating_ = true;
    auto finish = [&](WaitResult result) {
        instantiating_ = false;
        answer->deleteMe();
        return result;
    };
    if (!ChildIsTrue(answer, u"Success")) {
        fiber->postError(u"PobDirectory::Unexpected failure parsing XML", -1);
        ZLOG(sLog, 4,
             u"PobDirectory::instantiatePobsFromXml (pobdir:0x%08x, fiber:0x%08x): Unexpected failure with "
             u"directory.  Ignoring. xyzzy\n",
             Id32(this), Id32(fiber));
        return finish(WaitResultFailed);
    }
    ZLOG(sLog, 5, u"PobDirectory::doInstantiatePobsFromXml xyzzy (pobdir:0x%08x, fiber:0x%08x): Root:\n%X\n",
         Id32(this), Id32(fiber), answer);
    if (identityChanged(pilot, generation))
        return finish(WaitResultCompleted);
    if (context_ == PobHostContextAvMan) {
        if (addPobsConcurrently(fiber, answer) == WaitResultCanceled)
            return finish(WaitResultCanceled);
        return finishNormally(fiber, answer, started, finish);
    }
    u32 n = 0;
    for (const PoXmlElement* c = answer->firstChild(); c; c = c->nextSibling()) {
        if (!c->tag() || std::u16string_view(c->tag()) != u"Pob")
            continue;
        if (n % 100 == 0)
            ZLOG(sLog, 4, u"PobDirectory::doInstantiatePobsFromXml xyzzy calling addPobFromXmlAndNotifyWrapper for %u-th pob",
                 n);
        ++n;
        const WaitResult added = addPobFromXmlAndNotifyWrapper(fiber, c);
        if (added == WaitResultCanceled) {
            ZLOG(sLog, 3, u"PobDirectory::doInstantiatePobsFromXml, xyzzy addPobFromXmlAndNotifyWrapper waitCancelled");
            return finish(WaitResultCanceled);
        }
        if (added == WaitResultFailed)
            fiber->clearError();
        if (identityChanged(pilot, generation))
            return finish(WaitResultCompleted);
    }
    return finishNormally(fiber, answer, started, finish);
}

template <class Finish>
WaitResult PobDirectoryImpl::finishNormally(PixFiber* fiber, PoXmlElement*, double started, Finish& finish)
{
    const double took = clock_ ? clock_->time() - started : 0.0;
    if (!table_.empty() || took > 0.001)
        ZLOG(sLog, 4,
             u"PobDirectory::doInstantiatePobsFromXml xyzzy (pobdir:0x%08x, fiber:0x%08x): PobDirectory now has %u pobs "
             u"total after %0.5f sec.\n",
             Id32(this), Id32(fiber), numPobs(), took);
    removeStalePobs();
    return finish(WaitResultCompleted);
}

// In the service host: up to 10 adds run at once, each on its own fiber; a failed add is queued
// again 10 seconds later until it succeeds or the wait is cancelled.
WaitResult PobDirectoryImpl::addPobsConcurrently(PixFiber* fiber, const PoXmlElement* answer)
{
    constexpr int kAtOnce = 10;
    std::vector<const PoXmlElement*> elements;
    for (const PoXmlElement* c = answer->firstChild(); c; c = c->nextSibling()) {
        if (c->tag() && std::u16string_view(c->tag()) == u"Pob")
            elements.push_back(c);
    }
    PixTodo* todo = fiber->newTodo(GetStringId(u"doInstantiatePobsFromXmlTodo"));
    int running = 0;
    size_t next = 0;
    auto queue = [&](size_t index, double delay) {
        PixTaskRequest* request =
            taskRequest(NewMemberTask(this, &PobDirectoryImpl::doAddPobFromXml, elements[index]));
        if (delay > 0)
            request = NewAsynchronizingTaskRequest(queue_, delay, request);
        todo->addRequest(request, static_cast<int>(index));
        ++running;
    };
    WaitResult result = WaitResultCompleted;
    while (next < elements.size() && running < kAtOnce)
        queue(next++, 0.0);
    while (running > 0) {
        int index = -1;
        result = todo->waitAny(&index, true);
        --running;
        if (result == WaitResultCanceled)
            break;
        if (result == WaitResultFailed) {
            int code = 0;
            const Name error = fiber->lastError(&code);
            ZLOG(sLog, 3, u"PobDirectory::doInstantiatePobsFromXml, xyzzy waitAll error: %s", error.text());
            fiber->clearError();
            if (index >= 0 && static_cast<size_t>(index) < elements.size())
                queue(static_cast<size_t>(index), 10.0);
            result = WaitResultCompleted;
        }
        while (next < elements.size() && running < kAtOnce)
            queue(next++, 0.0);
    }
    todo->deleteMe();
    return result;
}

WaitResult PobDirectoryImpl::askPobman(PixFiber* fiber, const WChar* command, const WChar* key, u64 value,
                                       PoXmlElement* answer)
{
    PixAvManClient* client = clientFactory_->newAvManClient(__FILE__, __LINE__);
    client->setService(u"pobman");
    client->setCommand(command);
    client->httpQuery()->setNumericValue(key, value, true);
    client->bindXmlElement(answer);
    return fiber->wait(client->avManClientTaskRequest());
}

WaitResult PobDirectoryImpl::doLoadAvatarsPobs(PixFiber* fiber, u64 doid)
{
    ZLOG(sLog, 4, u"doLoadAvatarsPobs xyzzy requesting PobGetAvatarsPobCommand for avoid %llu",
         static_cast<unsigned long long>(doid));
    PoXmlElement* answer = NewXmlElement();
    const WaitResult waited = askPobman(fiber, u"getavatarspobs", u"doid", doid, answer);
    if (waited != WaitResultCompleted) {
        answer->deleteMe();
        return waited;
    }
    return doInstantiatePobsFromXml(fiber, TakeAnswerRoot(answer));
}

WaitResult PobDirectoryImpl::doLoadPobsOfType(PixFiber* fiber, u64 type)
{
    ZLOG(sLog, 4, u"doLoadPobsOfType xyzzy requesting PobGetAllPoidsForTypeCommand for pobType %u",
         static_cast<u32>(type));
    PoXmlElement* answer = NewXmlElement();
    const WaitResult waited = askPobman(fiber, u"allpoidsoftype", u"type", type, answer);
    if (waited != WaitResultCompleted) {
        answer->deleteMe();
        return waited;
    }
    return doInstantiatePobsFromXml(fiber, TakeAnswerRoot(answer));
}

WaitResult PobDirectoryImpl::doLoadPob(PixFiber* fiber, u64 poid)
{
    FiberLockHolder hold;
    const int held = hold.acquire(fiber, poidLock(poid), true, __FILE__, __LINE__);
    if (held != 0)
        return held == WaitResultCanceled ? WaitResultCanceled : WaitResultFailed;
    if (pobStatus(poid) == PobDirectoryPobStatusReady)
        return WaitResultCompleted;
    PoXmlElement* holder = NewXmlElement();
    const WaitResult result = askPobman(fiber, u"getpobs", u"poid", poid, holder);
    PoXmlElement* answer = TakeAnswerRoot(holder);
    if (result == WaitResultCompleted) {
        for (const PoXmlElement* c = answer->firstChild(); c; c = c->nextSibling()) {
            if (c->tag() && std::u16string_view(c->tag()) == u"Pob") {
                addPobFromXmlAndNotify(fiber, c, false);
                break;
            }
        }
    }
    answer->deleteMe();
    return result;
}

void PobDirectoryImpl::updatePobFromPobMessage(const PobMessage* message)
{
    bool apply = message->type == PobMessageTypeRemove;
    if (!apply) {
        if (context_ == PobHostContextAvMan) {
            for (PobFactoryRegistration* node = PobFactoryRegistration::head(); node && !apply; node = node->next()) {
                PixLivePobFactory* factory = node->factory();
                apply = factory && node->pobType() == message->pobType &&
                        factory->lifeCycleType() == LivePobLifeCycleTypeWhileAvManRunning;
            }
        } else {
            apply = context_ == PobHostContextUhost || context_ == PobHostContextZivoz;
        }
    }
    if (!apply) {
        PobMessage copy = *message;
        notify(&copy, false);
        return;
    }
    PixTaskRequest* request =
        taskRequest(NewMemberTask(this, &PobDirectoryImpl::doUpdatePobFromPobMessage, PobMessage(*message)));
    request->setRequester(PixRequester::null());
    request->startRequest();
}

WaitResult PobDirectoryImpl::doUpdatePobFromPobMessage(PixFiber* fiber, PobMessage message)
{
    switch (message.type) {
    case PobMessageTypeAdd:
        if (createPob(fiber, message))
            notify(&message, false);
        else
            ZLOG(sLog, 4, u"PobDirectory::doUpdatePobFromPobMessage failed to create pob for message\n");
        break;
    case PobMessageTypeRemove:
        removePob(message.poid);
        notify(&message, false);
        break;
    case PobMessageTypeChange:
        if (updatePob(fiber, message))
            notify(&message, false);
        else
            ZLOG(sLog, 4, u"PobDirectory::doUpdatePobFromPobMessage failed to update pob for message\n");
        break;
    default:
        notify(&message, false);
        break;
    }
    return WaitResultCompleted;
}

PiPob* PobDirectoryImpl::createPob(PixFiber* fiber, const PobMessage& message)
{
    // A poid already in the table is updated from the message; one whose construction failed is
    // constructed again; one under construction is left to that construction and then updated.
    const u32 status = pobStatus(message.poid);
    if (status == PobDirectoryPobStatusReady || status == PobDirectoryPobStatusPending)
        return updatePob(fiber, message);
    FiberLockHolder hold;
    if (hold.acquire(fiber, poidLock(message.poid), true, __FILE__, __LINE__) != 0)
        return nullptr;
    if (table_.count(message.poid)) {
        hold.release();
        return updatePob(fiber, message);
    }
    return addPob(fiber, message);
}

PiPob* PobDirectoryImpl::addPob(PixFiber* fiber, const PobMessage& message)
{
    PoxPob* record = NewPob();
    record->setPoid(message.poid);
    CopyMessageIntoPob(record, message);
    record->setRunMode(RunModeOperating);
    if (constructLivePob(fiber, record) != WaitResultCompleted) {
        record->pob()->releasePob();
        return nullptr;
    }
    insert(message.poid, record, false);
    ZLOG(sLog, 4, u"PobDirectory::addPob (pobdir:0x%08x, fiber:0x%08x) - added Poid %llu.  %d pobs now in directory.\n",
         Id32(this), Id32(fiber), static_cast<unsigned long long>(message.poid), static_cast<int>(numPobs()));
    return record->pob();
}

PiPob* PobDirectoryImpl::updatePob(PixFiber* fiber, const PobMessage& message)
{
    const u64 poid = message.poid;
    auto it = table_.find(poid);
    if (it != table_.end()) {
        CopyMessageIntoPob(it->second.record, message);
        return it->second.record->pob();
    }
    auto status = status_.find(poid);
    const u32 s = status == status_.end() ? PobDirectoryPobStatusNull : status->second.status;
    switch (s) {
    case PobDirectoryPobStatusReady:
        ZLOG(sLog, 5,
             u"PobDirectory::updatePob - pobTable doesn't know about Poid: %llu but pob is PobDirectoryPobStatuReady.\n",
             static_cast<unsigned long long>(poid));
        return nullptr;
    case PobDirectoryPobStatusError:
        ZLOG(sLog, 3,
             u"PobDirectory::constructLivePob poid %llu - last attempt was an error (PobDirectoryPobStatusError), "
             u"check earlier in the log for details\n",
             static_cast<unsigned long long>(poid));
        return nullptr;
    case PobDirectoryPobStatusPending: {
        FiberLockHolder hold;
        if (hold.acquire(fiber, poidLock(poid), true, __FILE__, __LINE__) != 0)
            return nullptr;
        auto added = table_.find(poid);
        if (added != table_.end()) {
            CopyMessageIntoPob(added->second.record, message);
            return added->second.record->pob();
        }
        ZLOG(sLog, 4,
             u"PobDirectory::updatePob poid %llu - I waited for the add to complete but now pob doesn't appear in "
             u"pobTable.  I am giving up\n",
             static_cast<unsigned long long>(poid));
        return nullptr;
    }
    default:
        ZLOG(sLog, 4, u"PobDirectory::updatePob - got an update but I don't know about Poid: %llu.\n",
             static_cast<unsigned long long>(poid));
        return nullptr;
    }
}

void PobDirectoryImpl::removePob(u64 poid)
{
    ZLOG(sLog, 4, u"PobDirectory::removePob.  Poid: %llu.\n", static_cast<unsigned long long>(poid));
    auto it = table_.find(poid);
    if (it != table_.end()) {
        PoxPob* record = it->second.record;
        table_.erase(it);
        for (auto o = order_.begin(); o != order_.end(); ++o) {
            if (*o == poid) {
                order_.erase(o);
                break;
            }
        }
        stopLivePob(record);
        record->pob()->releasePob();
    } else {
        ZLOG(sLog, 4, u"PobDirectory::removePob - pob not found - %d pobs remain in directory.\n",
             static_cast<int>(numPobs()));
    }
    status_.erase(poid);
}

void PobDirectoryImpl::removeAllPobs()
{
    std::unordered_map<u64, PobEntry> table;
    table.swap(table_);
    order_.clear();
    for (auto& [poid, entry] : table) {
        stopLivePob(entry.record);
        entry.record->pob()->releasePob();
    }
    status_.clear();
}

bool PobDirectoryImpl::allLivePobsReady()
{
    if (instantiating_)
        return false;
    for (auto& [poid, entry] : table_) {
        if (PixLivePob* live = entry.record->livePob()) {
            if (!live->isReady())
                return false;
        }
    }
    return true;
}

void PobDirectoryImpl::notify(PobMessage* message, bool fromDirectory)
{
    for (auto it = users_.begin(); it != users_.end();) {
        PixPobNotificationSink* sink = it->sink.get();
        if (!sink) {
            ZLOG(sLog, 4, u"Removing NULL safepointer from PobDirectory users list\n");
            it = users_.erase(it);
            continue;
        }
        ++it;
        FidGuardedCall(sink, [&] { sink->onPobNotification(message, fromDirectory); });
    }
}

} // namespace

PoxPobDirectory* NewPobDirectory()
{
    PobDirectoryImpl* directory = new PobDirectoryImpl();
    return directory;
}
