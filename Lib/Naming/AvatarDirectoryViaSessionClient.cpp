/*
 * Turns avatar doids into names and names into doids, asking a remote service when its own cache
 * has no answer. The directory makes a session per lookup and keeps it on a linked list; the
 * session checks the cache, sends a request on a miss, stores a usable answer in the cache, calls
 * its user and frees itself. Cache hits and a missing client factory are also reported through the
 * event queue, not from inside startRequest. The directory must be operating and have an event
 * queue before it hands out sessions, and stopping it ends those still listed.
 */
#include "Naming/AvatarDirectoryViaSessionClient.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cstdint>

static LogFacilityHandle sLog(u"Naming");

namespace {

// One unit more than the longest name, for the terminator.
constexpr size_t NameUnits = AvatarNameMaxLength + 1;
// Ends the cache lists. Index 0 is a real entry, so the marker has to be negative.
constexpr s16 NoEntry = -1;
constexpr double FirstRetryDelay = 5.0;
constexpr double LongestRetryDelay = 60.0;
const WChar UnknownName[] = u"???";

// Copies at most 31 characters and terminates.
void CopyName(WChar (&to)[NameUnits], const WChar* from)
{
    size_t i = 0;
    for (; from != nullptr && from[i] != 0 && i < AvatarNameMaxLength; ++i)
        to[i] = from[i];
    to[i] = 0;
}

// Compares exactly, case included. The loop stops at the first difference or at the end of a; the
// names are equal only if both stand at their terminator, so "Bob" and "Bobby" differ at 0 against
// 'b'.
bool SameName(const WChar* a, const WChar* b)
{
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// For log lines only: the cast drops the upper half of a 64-bit address so that it fits %x.
unsigned LogAddress(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

class AvatarDirectory;

// One lookup, from its making until it answers, is cancelled or its directory stops.
class AvatarDirectorySession final : public PixRequest,
                                     public PixAvManClientXmlUser,
                                     public PiEventHandler,
                                     public FidTerminationWatch::Context
{
public:
    AvatarDirectorySession(AvatarDirectory* directory, bool toName, u64 doid, const WChar* name,
                           PixAvatarDirectoryUser* user, PiEventQueue* queue)
        : directory_(directory), toName_(toName), doid_(doid), queue_(queue), user_(user)
    {
        // A doid lookup passes a null name, which CopyName turns into an empty one.
        CopyName(name_, name);
        watch_.setContext(this);
        // A lookup made by nameOfDoid has no user; it runs only to fill the cache.
        if (user != nullptr)
            watch_.watch(user);
    }

    bool toName() const { return toName_; }
    u64 doid() const { return doid_; }

    void startRequest() override;
    void cancelRequest() override;
    // Releases what the lookup holds and frees it, without answering.
    void end();

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    void onEvent(unsigned id) override;
    Name name() override
    {
        Name n;
        n.sprintf(u"AvatarDirectorySession");
        return n;
    }
    // With user_ cleared, a later answer skips the call, and a failed doid lookup ends instead of
    // retrying.
    void onWatchedFidTerminated() override { user_ = nullptr; }

    // Links of the directory's session list, changed only by its link and unlink.
    AvatarDirectorySession* next = nullptr;
    AvatarDirectorySession* previous = nullptr;

private:
    // Private because a session is allocated on the heap and frees itself in end(). Holders let go
    // of it through cancelRequest.
    ~AvatarDirectorySession() { watch_.watch(nullptr); }
    void startLookup();
    void scheduleImmediateAnswer();
    // Calls the living user, then ends the lookup.
    void answerAndEnd(const WChar* name, u64 doid);

    AvatarDirectory* directory_;
    const bool toName_;
    u64 doid_;
    WChar name_[NameUnits] = {};
    // Taken from the directory at creation, so a later setEventQueue affects new lookups only, and
    // pending events are removed from the queue they were added to.
    PiEventQueue* queue_;
    FidTerminationWatch watch_;
    PixAvatarDirectoryUser* user_;
    PixAvManClient* request_ = nullptr;
    unsigned retryId_ = EventIdNull;
    unsigned immediateId_ = EventIdNull;
    double retryDelay_ = FirstRetryDelay;
    // Set while the user is being called: the lookup ends after the call, so a cancel from inside
    // the answer does nothing.
    bool answering_ = false;
    // The next immediate event reports that no request could be made.
    bool noClient_ = false;
};

// One object behind two interfaces: the owner configures and stops it through the first, and code
// needing names gets the second from avatarDirectory().
class AvatarDirectory final : public PoxAvatarDirectoryViaSessionClient, public PixAvatarDirectory
{
public:
    AvatarDirectory() { rebuildCache(); }

    // --- control face -------------------------------------------------------------------------

    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setAddressRequestsByDoid(bool on) override { addressRequestsByDoid_ = on; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }

    void setRunMode(int mode) override
    {
        // Setting the current mode again changes nothing, so operating twice in a row keeps the
        // cache.
        if (mode == runMode_)
            return;
        if (mode == AvatarDirectoryOperating) {
            rebuildCache();
            runMode_ = AvatarDirectoryOperating;
            return;
        }
        // Any mode other than operating stops the directory. The mode changes before the sessions
        // end, so newSession refuses lookups from here on.
        runMode_ = AvatarDirectoryStopped;
        // end() unlinks the session it frees, so the head moves on until the list is empty.
        while (sessions_ != nullptr)
            sessions_->end();
        // The services have to be set again after a stop; without a queue, lookups are refused
        // even when operating.
        fileSystem_ = nullptr;
        factory_ = nullptr;
        queue_ = nullptr;
        addressRequestsByDoid_ = false;
    }

    int runMode() override { return runMode_; }

    void deleteMe() override
    {
        setRunMode(AvatarDirectoryStopped);
        delete this;
    }

    PixAvatarDirectory* avatarDirectory() override { return this; }

    // --- directory face -----------------------------------------------------------------------

    PixRequest* asynchronousGetName(u64 doid, PixAvatarDirectoryUser* user) override
    {
        ZLOG(sLog, 6, u"AvatarDirectoryViaSessionClient::asynchronousGetName Avoid %llu Handler 0x%x", Ull(doid),
             LogAddress(user));
        // The session is only made and listed here. Nothing is looked up until the caller calls
        // startRequest on it. The result is null when the directory refuses the lookup.
        AvatarDirectorySession* session = newSession(true, doid, nullptr, user);
        ZLOG(sLog, 6,
             u"AvatarDirectoryViaSessionClient::asynchronousGetName Returning Session 0x%x for Avoid %llu  Handler 0x%x",
             LogAddress(session), Ull(doid), LogAddress(user));
        return session;
    }

    PixRequest* asynchronousGetDoid(const WChar* name, PixAvatarDirectoryUser* user) override
    {
        return newSession(false, 0, name, user);
    }

    const WChar* nameOfDoid(u64 doid) override
    {
        // The returned pointer is to a buffer shared by all calls: the next hit overwrites it, so
        // a caller that keeps the name must copy it.
        if (cachedName(doid, nameBuffer_))
            return nameBuffer_;
        // A listed lookup for the same doid will fill the cache, so repeated calls, such as one
        // per drawn frame, do not each start a request.
        for (AvatarDirectorySession* s = sessions_; s != nullptr; s = s->next)
            if (s->toName() && s->doid() == doid)
                return UnknownName;
        if (AvatarDirectorySession* session = newSession(true, doid, nullptr, nullptr))
            session->startRequest();
        return UnknownName;
    }

    // --- for the lookups ----------------------------------------------------------------------

    PoxAvManClientFactory* factory() const { return factory_; }
    bool addressRequestsByDoid() const { return addressRequestsByDoid_; }

    // On a hit: the name into name, the entry made the most recently used.
    bool cachedName(u64 doid, WChar (&name)[NameUnits])
    {
        // Walks from the most recently used entry. Relinking inside the loop is harmless because
        // the function returns right after it.
        for (s16 i = usedHead_; i != NoEntry; i = cache_[i].next) {
            if (cache_[i].doid == doid) {
                CopyName(name, cache_[i].name);
                moveToHead(i);
                return true;
            }
        }
        return false;
    }

    bool cachedDoid(const WChar* name, u64* doid)
    {
        // Searches the same list by name. insert keeps doids unique but not names, so if two doids
        // share a name, the more recently used one is returned.
        for (s16 i = usedHead_; i != NoEntry; i = cache_[i].next) {
            if (SameName(cache_[i].name, name)) {
                *doid = cache_[i].doid;
                moveToHead(i);
                return true;
            }
        }
        return false;
    }

    void insert(u64 doid, const WChar* name)
    {
        // A doid already cached gets its new name in place, which keeps it to a single entry.
        for (s16 i = usedHead_; i != NoEntry; i = cache_[i].next) {
            if (cache_[i].doid == doid) {
                CopyName(cache_[i].name, name);
                moveToHead(i);
                return;
            }
        }
        // With no free entry left, the least recently used one is emptied and becomes a free list
        // of one, so the code below takes an entry the same way in both cases.
        if (freeHead_ == NoEntry) {
            const s16 victim = usedTail_;
            unlinkUsed(victim);
            cache_[victim].doid = 0;
            cache_[victim].name[0] = 0;
            cache_[victim].previous = NoEntry;
            cache_[victim].next = NoEntry;
            freeHead_ = victim;
        }
        const s16 entry = freeHead_;
        // The next free index must be read before linkAtHead overwrites the entry's links.
        freeHead_ = cache_[entry].next;
        if (freeHead_ != NoEntry)
            cache_[freeHead_].previous = NoEntry;
        linkAtHead(entry);
        cache_[entry].doid = doid;
        CopyName(cache_[entry].name, name);
    }

    void link(AvatarDirectorySession* session)
    {
        // New sessions go to the front. session->previous stays null, as it was initialised.
        session->next = sessions_;
        if (sessions_ != nullptr)
            sessions_->previous = session;
        sessions_ = session;
    }

    void unlink(AvatarDirectorySession* session)
    {
        // A session with no previous is either the head or not listed; the comparison with
        // sessions_ leaves the list alone in the second case.
        if (session->previous != nullptr)
            session->previous->next = session->next;
        else if (sessions_ == session)
            sessions_ = session->next;
        if (session->next != nullptr)
            session->next->previous = session->previous;
        session->next = session->previous = nullptr;
    }

private:
    struct Entry
    {
        s16 previous;
        s16 next;
        WChar name[NameUnits];
        u64 doid;
    };

    ~AvatarDirectory() = default;

    AvatarDirectorySession* newSession(bool toName, u64 doid, const WChar* name, PixAvatarDirectoryUser* user)
    {
        if (runMode_ != AvatarDirectoryOperating || queue_ == nullptr) {
            ZLOG(sLog, 3, u"AvatarDirectoryViaSessionClient: not operating, lookup refused\n");
            return nullptr;
        }
        AvatarDirectorySession* session;
        {
            FidSystemScope system;
            session = ZAMTA_NEW_TAG("AvatarDirectorySession", SystemNew, false)
                AvatarDirectorySession(this, toName, doid, name, user, queue_);
        }
        link(session);
        return session;
    }

    void rebuildCache()
    {
        // Chains the whole array into the free list: entry 0 gets previous -1, which is NoEntry,
        // and entry 1999 gets next NoEntry. The used list starts empty.
        for (int i = 0; i < AvatarDirectoryCacheSize; ++i) {
            cache_[i].previous = static_cast<s16>(i - 1);
            cache_[i].next = static_cast<s16>(i + 1 < AvatarDirectoryCacheSize ? i + 1 : NoEntry);
            cache_[i].name[0] = 0;
            cache_[i].doid = 0;
        }
        freeHead_ = 0;
        usedHead_ = usedTail_ = NoEntry;
    }

    // Takes an entry out of the used list. A missing neighbour means the entry was at that end, so
    // usedHead_ or usedTail_ moves instead.
    void unlinkUsed(s16 i)
    {
        if (cache_[i].previous != NoEntry)
            cache_[cache_[i].previous].next = cache_[i].next;
        else
            usedHead_ = cache_[i].next;
        if (cache_[i].next != NoEntry)
            cache_[cache_[i].next].previous = cache_[i].previous;
        else
            usedTail_ = cache_[i].previous;
        cache_[i].previous = cache_[i].next = NoEntry;
    }

    // The entry must be in no list. In an empty list it becomes the tail as well as the head.
    void linkAtHead(s16 i)
    {
        cache_[i].previous = NoEntry;
        cache_[i].next = usedHead_;
        if (usedHead_ != NoEntry)
            cache_[usedHead_].previous = i;
        usedHead_ = i;
        if (usedTail_ == NoEntry)
            usedTail_ = i;
    }

    void moveToHead(s16 i)
    {
        if (usedHead_ == i)
            return;
        unlinkUsed(i);
        linkAtHead(i);
    }

    // Each entry is in one of two lists threaded through this array by index: the used list,
    // ordered from most to least recently used, or the free list.
    Entry cache_[AvatarDirectoryCacheSize];
    s16 usedHead_ = NoEntry;
    s16 usedTail_ = NoEntry;
    s16 freeHead_ = 0;
    AvatarDirectorySession* sessions_ = nullptr;
    WChar nameBuffer_[NameUnits] = {};
    int runMode_ = AvatarDirectoryStopped;
    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTfsFileSystem* fileSystem_ = nullptr;
    bool addressRequestsByDoid_ = false;
};

void AvatarDirectorySession::startRequest()
{
    // A pending request, immediate answer or retry means the lookup is already running, so a
    // second start is ignored.
    if (request_ != nullptr || immediateId_ != EventIdNull || retryId_ != EventIdNull)
        return;
    startLookup();
}

void AvatarDirectorySession::startLookup()
{
    // Also the entry point for retries, so the cache is checked again each time; another lookup
    // may have filled it during the wait.
    if (toName_) {
        if (directory_->cachedName(doid_, name_)) {
            scheduleImmediateAnswer();
            return;
        }
    } else if (name_[0] == 0 || directory_->cachedDoid(name_, &doid_)) {
        scheduleImmediateAnswer();
        return;
    }
    PoxAvManClientFactory* factory = directory_->factory();
    if (factory == nullptr) {
        // Reported as an error from the event, not from here. A doid lookup with a user then
        // retries, and picks up a factory set in the meantime.
        noClient_ = true;
        scheduleImmediateAnswer();
        return;
    }
    request_ = factory->newAvManClient(__FILE__, __LINE__);
    request_->setService(u"AvPro");
    if (toName_) {
        request_->setCommand(u"doidtoname");
        request_->httpQuery()->setNumericValue(u"AvatarDoid", doid_, true);
        request_->httpQuery()->setNumericValue(u"homedoid", doid_, true);
        if (directory_->addressRequestsByDoid())
            request_->setAvManDoid(doid_);
    } else {
        request_->setCommand(u"nametodoid");
        request_->httpQuery()->setValue(u"AvatarName", name_, true);
        if (directory_->addressRequestsByDoid())
            request_->setAvManDoid(1);
    }
    // The receiver is set and request_ stored before the start, so the session is ready for the
    // answer.
    request_->setXmlUser(this);
    request_->avManClientRequest()->startRequest();
}

void AvatarDirectorySession::scheduleImmediateAnswer()
{
    if (immediateId_ == EventIdNull)
        immediateId_ = queue_->addEventWithDelay(this, 0.0);
}

void AvatarDirectorySession::onEvent(unsigned id)
{
    if (id == immediateId_) {
        // The id is cleared first because the event has fired; otherwise end() would try to remove
        // it, and a retry could not schedule another.
        immediateId_ = EventIdNull;
        if (noClient_) {
            noClient_ = false;
            onAvManClientXmlUserError(nullptr, u"no service client");
            return;
        }
        answerAndEnd(name_, doid_);
    } else if (id == retryId_) {
        retryId_ = EventIdNull;
        // A user gone while the retry waited is not asked for again.
        if (user_ == nullptr)
            end();
        else
            startLookup();
    }
}

void AvatarDirectorySession::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The request has finished, so end() must not cancel it.
    request_ = nullptr;
    const WChar* answerName = root != nullptr ? root->searchTreeForStringValue(u"AvatarName", -1) : nullptr;
    u64 answerDoid = 0;
    const bool hasDoid = root != nullptr && root->searchTreeForNumericValue(u"AvatarDoid", &answerDoid, -1);
    if (toName_) {
        // A differing doid is only logged; the name is stored under the doid that was asked for.
        if (hasDoid && answerDoid != doid_)
            ZLOG(sLog, 3, u"AvatarDirectorySession::Doids do not match up, %llu != %llu\n", Ull(answerDoid), Ull(doid_));
        CopyName(name_, answerName);
    } else {
        if (answerName != nullptr && !SameName(answerName, name_)) {
            ZLOG(sLog, 3, u"AvatarDirectorySession::Names do not match u, \"%s\" != \"%s\"!\n", answerName, name_);
            // The service's spelling replaces the one asked for, in the answer and in the cache.
            // Asked for "bob" and told "Bob", the user receives "Bob".
            CopyName(name_, answerName);
        }
        doid_ = answerDoid;
    }
    // Incomplete answers stay out of the cache, but the user still gets them, with an empty name
    // or doid 0.
    if (doid_ != 0 && name_[0] != 0)
        directory_->insert(doid_, name_);
    else
        ZLOG(sLog, 3, u"AvatarDirectorySession::onAvManClientXmlUserResult - Doid: %llu, Name: %s\n", Ull(doid_), name_);
    answerAndEnd(name_, doid_);
}

void AvatarDirectorySession::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 3, u"AvatarDirectorySession::onAvManClientXmlUserError: %s\n", text != nullptr ? text : u"");
    // Name lookups are not retried: a failure is answered at once with doid 0.
    if (!toName_) {
        answerAndEnd(name_[0] != 0 ? name_ : nullptr, 0);
        return;
    }
    // A lookup nobody waits for ends, so that a later nameOfDoid asks again.
    if (user_ == nullptr) {
        end();
        return;
    }
    retryId_ = queue_->addEventWithDelay(this, retryDelay_);
    // The delay doubles up to the limit: 5, 10, 20, 40, then 60 seconds each time. Retries go on
    // until an answer arrives, the user cancels or terminates, or the directory stops.
    retryDelay_ = retryDelay_ * 2 < LongestRetryDelay ? retryDelay_ * 2 : LongestRetryDelay;
}

void AvatarDirectorySession::answerAndEnd(const WChar* name, u64 doid)
{
    if (PixAvatarDirectoryUser* user = user_) {
        answering_ = true;
        // The name points into this session, which is freed right after the call, so the user must
        // copy what it wants to keep.
        FidGuardedCall(user, [&] { user->nameAndDoidResponse(this, name, doid); });
        answering_ = false;
    }
    end();
}

void AvatarDirectorySession::cancelRequest()
{
    if (!answering_)
        end();
}

void AvatarDirectorySession::end()
{
    // Pending work is withdrawn before the delete, since the request and the queue both hold a
    // pointer to this session.
    if (PixAvManClient* request = request_) {
        request_ = nullptr;
        request->avManClientRequest()->cancelRequest();
    }
    if (retryId_ != EventIdNull)
        queue_->removeEvent(retryId_);
    if (immediateId_ != EventIdNull)
        queue_->removeEvent(immediateId_);
    retryId_ = immediateId_ = EventIdNull;
    directory_->unlink(this);
    // Nothing may touch the session after this, so callers of end() return without using a member.
    delete this;
}

}  // namespace

PoxAvatarDirectoryViaSessionClient* NewAvatarDirectoryViaSessionClient()
{
    FidSystemScope system;
    // The caller owns the result and frees it with deleteMe, as the destructor is not accessible.
    return ZAMTA_NEW_TAG("AvatarDirectoryViaSessionClient", SystemNew, false) AvatarDirectory;
}
