/*
 * Keeps one XML element for each avatar and fills it from the service or from a caller's update. A
 * load makes a fetch object that registers in fetches_, asks the service, retries through the
 * event queue and hands its answer back to the manager, which stores a copy and tells the
 * listeners. A save copies the stored element into a saver that runs as a fiber task and reports
 * back when the request ends. Fetches and savers delete themselves at their end, so the manager's
 * two lists exist to reach those still running: fetches are deleted, savers merely detached.
 */
#include "Im/ImEdpropsManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/EdpropXmlLists.h"
#include "EventApi/PiEventQueue.h"
#include "Fiber/Scheduler.h"
#include "FiberApi/PixFiber.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <list>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"ImEdprops");

namespace {

// Counts the retries after the first attempt. The waits add up to 1+4+9+16+25+36 = 91 seconds
// before the failure reaches the listeners, besides the time of the requests themselves.
constexpr int MostRetries = 6;
const WChar NoServiceClient[] = u"no service client";

// The log formats use %llu, which needs exactly unsigned long long in a variable argument list;
// u64 may be a different 64-bit type.
unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

class ImEdpropsManager;

// One fetch: at most seven attempts, the retries after 1, 4, 9, 16, 25 and 36 seconds.
class EdpropsFetchTrampoline final : public PixAvManClientXmlUser, public PiEventHandler
{
public:
    EdpropsFetchTrampoline(ImEdpropsManager* manager, u64 avatar, u64 conversation)
        : manager_(manager), avatar_(avatar), conversation_(conversation)
    {
    }
    // Deleting a fetch is also how it is cancelled, so no request or event can call back into a
    // freed object. On the normal paths request_ and eventId_ are already cleared and this does
    // nothing.
    ~EdpropsFetchTrampoline() { cancel(); }

    void startFetch();
    // Ends the running request and the scheduled retry without a report.
    void cancel();
    u64 avatar() const { return avatar_; }

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    // The event has fired, so its id is forgotten before the fetch goes on; cancel() would
    // otherwise remove an event that is already spent. startFetch() can delete this object, so
    // nothing may follow it.
    void onEvent(unsigned) override
    {
        eventId_ = EventIdNull;
        startFetch();
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"%s", u"EdpropsFetchTrampoline");
        return n;
    }

private:
    void scheduleFetchEvent();

    ImEdpropsManager* manager_;
    u64 avatar_;
    u64 conversation_;
    PixAvManClient* request_ = nullptr;
    unsigned eventId_ = EventIdNull;
    // Goes from 0 to MostRetries and is not reset, since one object serves one load.
    int retries_ = 0;
};

class EdpropsSaver;

class ImEdpropsManager final : public PoImEdpropsManager, public PiImEdpropsManager
{
public:
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setFiberScheduler(PixScheduler* scheduler) override { scheduler_ = scheduler; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    PiImEdpropsManager* imEdpropsManager() override { return this; }

    void stopOperating() override { cancelFetches(); }
    // Runs with a reboot. Elements handed out earlier by cachedEdprops() are given up here, so
    // callers must not hold them across it. The scheduler and the queue stay set.
    void clearConfiguredState() override
    {
        factory_ = nullptr;
        freeCache();
    }

    void loadConversationEdprops(u64 avatar, u64 conversation) override
    {
        ZLOG(sLog, 4, u"::loadConversationEdprops - avatar %llu, conversation %llu\n", Ull(avatar), Ull(conversation));
        // The queue is needed only for a retry, but it is required up front because
        // scheduleFetchEvent() uses it without a test.
        if (factory_ == nullptr || queue_ == nullptr) {
            ZLOG(sLog, 3, u"::loadConversationEdprops - avatar %llu: %s\n", Ull(avatar), NoServiceClient);
            tellLoadFailed(avatar, NoServiceClient);
            return;
        }
        EdpropsFetchTrampoline* fetch;
        {
            FidSystemScope system;
            fetch = ZAMTA_NEW_TAG("EdpropsFetchTrampoline", SystemNew, false)
                EdpropsFetchTrampoline(this, avatar, conversation);
        }
        // Registered before it starts, so that a fetch which ends inside startFetch() is found by
        // forget(). The pointer must not be used after that call, as the fetch may have deleted
        // itself.
        fetches_.push_back(fetch);
        fetch->startFetch();
    }

    PoXmlElement* cachedEdprops(u64 avatar) override
    {
        // A lookup with find() leaves the map alone; operator[] would insert a null element that
        // freeCache() would then call through.
        const auto it = cache_.find(avatar);
        return it != cache_.end() ? it->second : nullptr;
    }

    void updateEdprops(u64 avatar, const PoXmlElement* edprops, bool saveToServer) override
    {
        ZLOG(sLog, 4, u"::updateEdprops - avatar %llu, saveToServer=%s\n", Ull(avatar),
             saveToServer ? u"true" : u"false");
        // The save takes the stored element, not the caller's, so the server receives the same
        // fixed angle and missing position that the cache holds.
        PoXmlElement* cached = store(avatar, edprops);
        if (saveToServer)
            saveEdprops(avatar, cached);
    }

    int addListener(PiImEdpropsListener* listener) override
    {
        // The listener is not compared with those present: one added twice has two ids, is told
        // twice and must be removed twice.
        const int id = nextListenerId_++;
        listeners_.push_back({id, listener});
        return id;
    }

    bool removeListener(int id) override
    {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
            if (it->id == id) {
                listeners_.erase(it);
                return true;
            }
        }
        return false;
    }

    // --- for fetches and savers ---------------------------------------------------------------

    PoxAvManClientFactory* factory() const { return factory_; }
    PiEventQueue* queue() const { return queue_; }

    void onLoadEdprops(EdpropsFetchTrampoline* fetch, const PoXmlElement* edprops)
    {
        const u64 avatar = fetch->avatar();
        ZLOG(sLog, 4, u"::onLoadEdprops - avatar %llu\n", Ull(avatar));
        // The fetch leaves the list before the listeners run. If a listener makes the manager
        // cancel its fetches, this one is not deleted there and then a second time by its own
        // callback.
        forget(fetch);
        PoXmlElement* cached = store(avatar, edprops);
        for (const Listener& l : snapshot())
            l.listener->onEdpropsLoadComplete(avatar, cached);
    }

    void onLoadEdpropsFailed(EdpropsFetchTrampoline* fetch, const WChar* message)
    {
        const u64 avatar = fetch->avatar();
        ZLOG(sLog, 3, u"::onLoadEdpropsFailed - avatar %llu: %s\n", Ull(avatar), message);
        forget(fetch);
        tellLoadFailed(avatar, message);
    }

    // Looks the element up anew for each listener, since one of them may empty the cache. When the
    // avatar was updated again during the save, listeners get the newer content.
    void onEdpropsSaved(u64 avatar)
    {
        for (const Listener& l : snapshot())
            l.listener->onEdpropsChanged(avatar, cachedEdprops(avatar));
    }

    void saverEnded(EdpropsSaver* saver) { std::erase(savers_, saver); }

private:
    struct Listener
    {
        int id;
        PiImEdpropsListener* listener;
    };

    // Private, so outside code cannot delete the manager directly or put one on the stack.
    ~ImEdpropsManager() override;

    // Listeners may remove themselves while they are told.
    std::vector<Listener> snapshot() const { return {listeners_.begin(), listeners_.end()}; }

    void tellLoadFailed(u64 avatar, const WChar* message)
    {
        for (const Listener& l : snapshot())
            l.listener->onEdpropsLoadFailed(avatar, message);
    }

    // The cached element keeps its identity: a new content replaces the old one inside it. Every
    // cached element faces the same way and carries no position.
    PoXmlElement* store(u64 avatar, const PoXmlElement* edprops)
    {
        PoXmlElement* cached = cachedEdprops(avatar);
        // Known avatar: the element is emptied and refilled, so pointers that listeners hold keep
        // working and show the new content.
        if (cached != nullptr) {
            cached->removeAllChildren();
        } else {
            FidSystemScope system;
            cached = NewXmlElement();
            cache_[avatar] = cached;
        }
        cached->copyElement(__FILE__, __LINE__, edprops);
        // The angle is set after the copy, because the copied content may bring its own. The value
        // becomes the text "-180.00000", 10 characters, well within the 32 of the buffer.
        PoXmlElement* angle = NewXmlElement();
        WChar value[32];
        SnprintfU(value, 32, u"%0.5f", -180.0);
        GetEdpropXmlElementFromComponents(angle, u"/angle", u"EdpropTypeFloatRange", value, 0);
        AddOrReplaceEdpropAttribute(cached, angle);
        angle->deleteMe();
        RemoveEdpropAttribute(cached, u"posOrDel");
        return cached;
    }

    void saveEdprops(u64 avatar, PoXmlElement* edprops);

    void forget(EdpropsFetchTrampoline* fetch)
    {
        const auto it = std::find(fetches_.begin(), fetches_.end(), fetch);
        if (it != fetches_.end())
            fetches_.erase(it);
    }

    void cancelFetches()
    {
        // The list is emptied by the swap before the first deletion, so nothing reached from a
        // destructor finds a half-deleted list.
        std::vector<EdpropsFetchTrampoline*> fetches;
        fetches.swap(fetches_);
        for (EdpropsFetchTrampoline* fetch : fetches)
            delete fetch;
    }

    void freeCache()
    {
        for (auto& [avatar, element] : cache_)
            element->deleteMe();
        cache_.clear();
    }

    // Owns its elements; store() adds them and freeCache() gives them up.
    std::unordered_map<u64, PoXmlElement*> cache_;
    std::list<Listener> listeners_;
    std::vector<EdpropsFetchTrampoline*> fetches_;
    // Not owned: a saver takes itself out through saverEnded(). The list lets the destructor
    // detach those still running.
    std::vector<EdpropsSaver*> savers_;
    PoxAvManClientFactory* factory_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    int nextListenerId_ = 1;
};

// One save, on a fiber; frees itself once the fiber has both reported and let go of its task (a
// cancelled fiber only lets go).
class EdpropsSaver final : public PixRequester, public PixTask
{
public:
    // Takes its own copy, so an update or an emptied cache during the save does not change what is
    // sent.
    EdpropsSaver(ImEdpropsManager* manager, PoxAvManClientFactory* factory, u64 avatar, const PoXmlElement* edprops)
        : manager_(manager), factory_(factory), avatar_(avatar), edprops_(NewXmlElement())
    {
        edprops_->copyElement(__FILE__, __LINE__, edprops);
    }

    // The manager is going: the save runs on and reports to nobody.
    void detach() { manager_ = nullptr; }

    // PixTask: the save itself.
    void run(PixFiber* fiber) override
    {
        PixAvManClient* client = factory_->newAvManClient(__FILE__, __LINE__);
        client->setService(u"ImSupport");
        client->setCommand(u"SaveEdprops");
        client->httpQuery()->setNumericValue(u"doid", avatar_, true);
        client->httpQuery()->setValueFromTbufChain(u"edprops", edprops_->tbufChain(__FILE__, __LINE__, true, true, false),
                                                   true);
        // The element that receives the answer has to outlive the wait, so it is released after
        // it, whatever the outcome. A completed request still counts as failed unless the answer
        // has a "Result" of exactly 1.
        PoXmlElement* result = NewXmlElement();
        client->bindXmlElement(result);
        if (fiber->wait(client->avManClientTaskRequest()) == WaitResultCompleted) {
            u64 value = 0;
            if (!result->searchTreeForNumericValue(u"Result", &value, -1) || value != 1)
                fiber->postError(u"ImSupportService returned error", -1);
        }
        result->deleteMe();
    }
    StringId name() override { return StringId(u"EdpropsSaver"); }
    // The fiber lets go of its task here, which is the one place that leads to the saver's
    // deletion.
    void deleteMe() override
    {
        released_ = true;
        end();
    }

    void onRequestComplete() override
    {
        // The listeners are told while the saver is still in the manager's list. Should the
        // manager go during that call, its destructor detaches this saver and reported() then
        // finds a null manager_.
        if (manager_ != nullptr)
            manager_->onEdpropsSaved(avatar_);
        reported();
    }
    // A failed save is logged and not told to listeners; the cache keeps the updated content.
    void onRequestError(int code, const WChar* text) override
    {
        ZLOG(sLog, 3, u"EdpropsSaver::onRequestError: code %u, message: %s\n", static_cast<unsigned>(code),
             text != nullptr ? text : u"");
        reported();
    }

private:
    ~EdpropsSaver() { edprops_->deleteMe(); }
    // Takes the saver off the manager's list once; a second call finds manager_ null and does
    // nothing.
    void reported()
    {
        if (manager_ != nullptr)
            manager_->saverEnded(this);
        manager_ = nullptr;
    }
    void end()
    {
        if (!released_)
            return;
        // For a cancelled fiber neither request callback has run, so the manager still lists this
        // saver and would keep a dangling pointer without this call.
        reported();
        delete this;
    }

    ImEdpropsManager* manager_;
    PoxAvManClientFactory* factory_;
    u64 avatar_;
    PoXmlElement* edprops_;
    bool released_ = false;
};

ImEdpropsManager::~ImEdpropsManager()
{
    // Fetches go first, as their cancel() still asks the manager for its queue. Savers are
    // detached rather than told to end, which also keeps savers_ unchanged while it is walked.
    cancelFetches();
    for (EdpropsSaver* saver : savers_)
        saver->detach();
    freeCache();
}

void ImEdpropsManager::saveEdprops(u64 avatar, PoXmlElement* edprops)
{
    ZLOG(sLog, 4, u"::saveEdprops - avatar %llu\n", Ull(avatar));
    // Without services the update stays in the cache alone, and no listener hears of it.
    if (factory_ == nullptr || scheduler_ == nullptr) {
        ZLOG(sLog, 3, u"EdpropsSaver::onRequestError: code %u, message: %s\n", static_cast<unsigned>(-1),
             NoServiceClient);
        return;
    }
    EdpropsSaver* saver;
    {
        FidSystemScope system;
        saver = ZAMTA_NEW_TAG("EdpropsSaver", SystemNew, false) EdpropsSaver(this, factory_, avatar, edprops);
    }
    // Listed and given its requester before the start, so that a save which ends at once is still
    // reported and removed.
    savers_.push_back(saver);
    PixTaskRequest* request = scheduler_->newFiber(saver);
    request->setRequester(saver);
    request->startRequest();
}

void EdpropsFetchTrampoline::startFetch()
{
    ZLOG(sLog, 4, u"EdpropsFetchTrampoline::startFetch - avatar %llu, conversation %llu\n", Ull(avatar_),
         Ull(conversation_));
    PoxAvManClientFactory* factory = manager_->factory();
    // Tested again for the sake of retries: a reboot may have taken the factory away since the
    // load began.
    if (factory == nullptr) {
        manager_->onLoadEdpropsFailed(this, NoServiceClient);
        delete this;
        return;
    }
    request_ = factory->newAvManClient(__FILE__, __LINE__);
    request_->setXmlUser(this);
    request_->setService(u"ImSupport");
    request_->setCommand(u"GetChatPartnerEdprops");
    request_->httpQuery()->setNumericValue(u"partnerDoid", avatar_, true);
    request_->httpQuery()->setNumericValue(u"conversationId", conversation_, true);
    request_->avManClientRequest()->startRequest();
}

void EdpropsFetchTrampoline::cancel()
{
    if (PixAvManClient* request = request_) {
        // Cleared before the cancel, so that a nested call does not cancel the same request twice.
        request_ = nullptr;
        request->avManClientRequest()->cancelRequest();
    }
    if (eventId_ != EventIdNull) {
        manager_->queue()->removeEvent(eventId_);
        eventId_ = EventIdNull;
    }
}

void EdpropsFetchTrampoline::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The request is finished; clearing it keeps the destructor from cancelling it.
    request_ = nullptr;
    // An answer without the element is a final failure and is not retried; only request errors
    // are. The found element belongs to the answer's tree, which is why the manager stores a copy.
    const PoXmlElement* edprops = root != nullptr ? root->searchTreeForXmlElement(u"edprops", -1) : nullptr;
    if (edprops != nullptr)
        manager_->onLoadEdprops(this, edprops);
    else
        manager_->onLoadEdpropsFailed(this, u"Response from server did not contain any edprops!");
    delete this;
}

void EdpropsFetchTrampoline::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    request_ = nullptr;
    const WChar* message = text != nullptr ? text : u"";
    // The first error makes retries_ 1 and the sixth makes it 6; the seventh finds 6 < 6 false and
    // is reported.
    if (retries_ < MostRetries) {
        ZLOG(sLog, 4, u"EdpropsFetchTrampoline::onAvManClientXmlUserError - avatar %llu, retrying: %s\n", Ull(avatar_),
             message);
        ++retries_;
        scheduleFetchEvent();
        return;
    }
    manager_->onLoadEdpropsFailed(this, message);
    delete this;
}

void EdpropsFetchTrampoline::scheduleFetchEvent()
{
    // The square of the retry number in seconds: the third retry waits 3 * 3 = 9.
    const int delay = retries_ * retries_;
    ZLOG(sLog, 4, u"EdpropsFetchTrampoline::scheduleFetchEvent - avatar %llu, delay %d\n", Ull(avatar_), delay);
    eventId_ = manager_->queue()->addEventWithDelay(this, static_cast<double>(delay));
    ZLOG(sLog, 4, u"EdpropsFetchTrampoline::scheduleFetchEvent eventId_ %d", static_cast<int>(eventId_));
}

}  // namespace

PoImEdpropsManager* NewImEdpropsManager()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("ImEdpropsManager", SystemNew, false) ImEdpropsManager;
}
