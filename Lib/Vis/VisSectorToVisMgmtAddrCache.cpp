/*
 * Keeps one list entry per sector host and uses each entry as the requester of its own name
 * service request. Two paths start requests: a look-up in expire-idle mode, and a walk that the
 * periodic event begins and each answer carries on to the next entry. current_ marks where that
 * walk stands, and end() means that none is under way. The event queue has to be set before the
 * run mode becomes operating, or no event is scheduled. Nothing here takes a lock, so calls,
 * events and answers have to come on one thread.
 */
#include "Vis/VisSectorToVisMgmtAddrCache.h"

#include "EventApi/PiEventQueue.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"

#include <list>
#include <string>
#include <unordered_map>

static LogFacilityHandle sLog(u"Vis");

namespace {

// An address is renewed well before it runs out. One set at second 10 is left alone by an event at
// 30 (age 20), resolved again by the event at 60 (age 50) and usable until 130.
constexpr double FreshSeconds = 120.0;
constexpr double RefreshAge = 30.0;
constexpr double IdleSeconds = 125.0;
constexpr double EventInterval = 30.0;

class Cache;

// The name service holds a pointer to the entry while a request runs, so an entry must not move,
// and its request must be cancelled before it is destroyed.
struct Entry final : PixTnsSingleResultRequester
{
    Entry(Cache* c, u32 h) : cache(c), host(h) {}
    void onTnsServerToHostAddrResult(PixTaskRequest* request, u64 result) override;
    StringId requesterName() override { return GetStringId(u"VisSectorToVisMgmtAddrEntry"); }
    void onTnsError(PixTaskRequest* request, int code, const WChar* text) override;

    Cache* cache;
    u32 host;
    // Zero means that no address is known.
    u64 address = 0;
    double setTime = 0;
    double lookupTime = 0;
    PixTaskRequest* request = nullptr;
};

class Cache final : public PoxVisSectorToVisMgmtAddrCache, public PixVisMgmtAddrCache, public PiEventHandler
{
public:
    using List = std::list<Entry>;

    void setRunMode(int mode) override
    {
        // Setting the same mode again must not schedule a second event chain.
        if (mode == runMode_)
            return;
        runMode_ = mode;
        if (mode == RunModeOperating) {
            // Due now, so the first pass runs as soon as the queue does; onEvent then reschedules
            // itself.
            if (queue_ != nullptr)
                event_ = queue_->addEvent(this, now());
        } else {
            reset();
        }
    }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setName(const WChar* name) override
    {
        name_ = name != nullptr ? name : u"";
        if (name_.size() > 127)
            name_.resize(127);
    }
    void setNameService(PixTnsResolver* tns) override { tns_ = tns; }
    void setExpireIdle(bool on) override { expireIdle_ = on; }
    PixVisMgmtAddrCache* addressCache() override { return this; }
    int entryCount() override { return static_cast<int>(entries_.size()); }
    void deleteMe() override
    {
        // Runs first so that no walk is under way; otherwise removing the current entry would
        // start a new request in the middle of the teardown.
        reset();
        while (!entries_.empty())
            removeEntry(entries_.begin());
        delete this;
    }

    int lookupVisMgmtAddr(u32 host, u64* address) override
    {
        auto found = index_.find(host);
        if (found == index_.end()) {
            // Without expire-idle a look-up never creates an entry; hosts get in through
            // putVisMgmtAddr only.
            if (!expireIdle_)
                return 1;
            entries_.emplace_back(this, host);
            found = index_.emplace(host, std::prev(entries_.end())).first;
        }
        Entry& e = *found->second;
        if (expireIdle_) {
            e.lookupTime = now();
            // A request already under way is not doubled, whether a look-up or the walk started
            // it.
            if (!fresh(e) && e.request == nullptr)
                resolve(e);
        }
        // Checked again because the answer may have come inside resolve. On 1 the caller's address
        // is left untouched.
        if (!fresh(e))
            return 1;
        *address = e.address;
        return 0;
    }

    void putVisMgmtAddr(u32 host, u64 address) override
    {
        auto found = index_.find(host);
        if (found == index_.end()) {
            entries_.emplace_back(this, host);
            found = index_.emplace(host, std::prev(entries_.end())).first;
        }
        found->second->address = address;
        // Only the address's age is renewed. lookupTime stays as it is, so in expire-idle mode
        // storing an address does not count as use of the entry.
        found->second->setTime = now();
    }

    void invalidateVisMgmtAddr(u32 host) override
    {
        ZLOG(sLog, 4, u"%s::invalidateVisMgmtAddr: host %d\n", name_.c_str(), static_cast<int>(host));
        auto found = index_.find(host);
        // The entry stays in the list but is no longer fresh. In expire-idle mode the next look-up
        // resolves it again; otherwise the next event drops it.
        if (found != index_.end())
            found->second->address = 0;
    }

    void onEvent(unsigned) override
    {
        event_ = queue_->addEvent(this, now() + EventInterval);
        for (auto it = entries_.begin(); it != entries_.end();) {
            // Taken before the removal, which invalidates the iterator of the removed entry only.
            auto next = std::next(it);
            if (stale(*it))
                removeEntry(it);
            it = next;
        }
        if (entries_.empty())
            return;
        // A walk that still waits for an answer is left to go on by itself, so that two walks
        // never run side by side.
        if (current_ == entries_.end()) {
            ZLOG(sLog, 4, u"%s::onEvent: resolving list of sectors\n", name_.c_str());
            startSequence(entries_.begin(), true);
        } else {
            ZLOG(sLog, 4, u"%s::onEvent: not resolving list of sectors since we are already doing this\n",
                 name_.c_str());
        }
    }
    Name name() override { return Name(u"VisSectorToVisMgmtAddrCache"); }

    // An entry's answer came.
    void answered(Entry& e, bool ok, u64 address)
    {
        e.request = nullptr;
        // A failure leaves the old address and its time alone, so an address that is still fresh
        // goes on being served until its 120 s are over.
        if (ok) {
            e.address = address;
            e.setTime = now();
        }
        // Only the answer for the walk's own entry moves the walk on; an answer to a look-up's
        // request for another entry does not.
        if (current_ != entries_.end() && &*current_ == &e) {
            const List::iterator from = current_;
            // needsResolving refuses every entry while current_ is set, so it has to be cleared
            // before the search goes on.
            current_ = entries_.end();
            startSequence(from, false);
        }
    }

    const std::u16string& logName() const { return name_; }

private:
    // Without a queue the time stands at 0, and a stored address then never ages.
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }

    bool fresh(const Entry& e) { return e.address != 0 && now() - e.setTime <= FreshSeconds; }
    // The two modes drop entries for different reasons: lack of look-ups in one, lack of a fresh
    // address in the other.
    bool stale(const Entry& e) { return expireIdle_ ? now() - e.lookupTime > IdleSeconds : !fresh(e); }
    bool needsResolving(const Entry& e)
    {
        return !stale(e) && current_ == entries_.end() && e.request == nullptr &&
               (!fresh(e) || now() - e.setTime > RefreshAge);
    }

    // From start (itself too when includeStart), forward and wrapping, to the next entry that
    // needs resolving.
    void startSequence(List::iterator start, bool includeStart)
    {
        if (entries_.empty())
            return;
        List::iterator it = start;
        if (!includeStart)
            it = std::next(it) == entries_.end() ? entries_.begin() : std::next(it);
        for (size_t walked = 0; walked < entries_.size(); ++walked) {
            if (needsResolving(*it)) {
                // Set before resolve, because the answer may come inside it and answered compares
                // the entry with current_.
                current_ = it;
                resolve(*it);
                return;
            }
            it = std::next(it) == entries_.end() ? entries_.begin() : std::next(it);
            if (it == start && !includeStart)
                break;
        }
    }

    void resolve(Entry& e)
    {
        ZLOG(sLog, 4, u"%s::Entry::resolveVisMgmtAddr: host %d\n", name_.c_str(), static_cast<int>(e.host));
        if (tns_ == nullptr)
            return;
        const StringId id = HostIdentifier(e.host);
        WChar server[64];
        SnprintfU(server, 64, u"%s:srv", id.chars() != nullptr ? id.chars() : u"");
        PixTaskRequest* r = tns_->newTnsServerToHostAddrRequest(server, &e);
        if (r == nullptr)
            return;
        // Stored before the start, since an answer inside startRequest clears it again.
        e.request = r;
        r->startRequest();
    }

    void removeEntry(List::iterator it)
    {
        ZLOG(sLog, 4, u"%s::removeEntry: host %d\n", name_.c_str(), static_cast<int>(it->host));
        if (it->request != nullptr) {
            PixTaskRequest* r = it->request;
            it->request = nullptr;
            r->cancelRequest();
        }
        const bool wasCurrent = it == current_;
        // The successor is worked out while the entry still exists. With entries A, B and C,
        // removing C gives A; a lone entry gives itself, which is why the walk is not restarted
        // when it was the last one.
        List::iterator next = std::next(it) == entries_.end() ? entries_.begin() : std::next(it);
        index_.erase(it->host);
        // current_ must not be left pointing at an erased entry, and the restart below needs it to
        // be end().
        if (wasCurrent)
            current_ = entries_.end();
        const bool last = entries_.size() == 1;
        entries_.erase(it);
        if (wasCurrent && !last)
            startSequence(next, true);
    }

    // Stops the event and all requests but keeps the entries with their addresses, so they can be
    // used again after a return to operating while still fresh.
    void reset()
    {
        if (event_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
        for (Entry& e : entries_)
            if (e.request != nullptr) {
                PixTaskRequest* r = e.request;
                e.request = nullptr;
                r->cancelRequest();
            }
        current_ = entries_.end();
    }

    std::u16string name_ = u"VisSectorToVisMgmtAddrCache";
    int runMode_ = RunModeReboot;
    PiEventQueue* queue_ = nullptr;
    PixTnsResolver* tns_ = nullptr;
    bool expireIdle_ = false;
    List entries_;
    std::unordered_map<u32, List::iterator> index_;
    // Has to be declared after entries_, because its initial value is taken from that list.
    List::iterator current_ = entries_.end();
    unsigned event_ = EventIdNull;
};

void Entry::onTnsServerToHostAddrResult(PixTaskRequest*, u64 result)
{
    ZLOG(sLog, 4, u"%s::Entry::onTnsServerToHostAddrResult: host %d is served by vis %s\n",
         cache->logName().c_str(), static_cast<int>(host), HostAddrString(result, true));
    cache->answered(*this, true, result);
}

void Entry::onTnsError(PixTaskRequest*, int code, const WChar* text)
{
    const StringId id = HostIdentifier(host);
    ZLOG(sLog, 4, u"%s::Entry::onTnsError: host_ 0x%08x (%s), error %d, %s\n", cache->logName().c_str(), host,
         id.chars() != nullptr ? id.chars() : u"", code, text != nullptr ? text : u"");
    cache->answered(*this, false, 0);
}

}  // namespace

PoxVisSectorToVisMgmtAddrCache* NewVisSectorToVisMgmtAddrCache()
{
    return new Cache();
}
