// The abandonment of riders: the rider tables of carriers, the abandon queue that gives each rider
// of an abandoned source of truth its aggressive abandon check, the answers of abandon checkpoints
// and the retries of those that failed.
#include "Host/HostMan.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "EventApi/PiEventQueue.h"
#include "Host/HostDobState.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaCore/KeyedIdHash.h"

#include <algorithm>
#include <unordered_map>

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// Places shared by all aggressive checks; processAbandonQueue() stops walking when they are taken
// and is started again by an answer.
constexpr u32 MostChecksInFlight = 5;
constexpr size_t FewRetries = 5;
constexpr double FirstRetryDelay = 1.0;
constexpr double LongestRetryDelay = 200.0;

}  // namespace

// The requests of abandon checkpoints in flight, by request.
class HostMan::AbandonCheckpoints final : public PixAvManClientTbufChainUser
{
public:
    explicit AbandonCheckpoints(HostMan* host) : host_(host) {}
    ~AbandonCheckpoints()
    {
        // The map is emptied before cancelling, so a callback made from cancelRequest() finds no
        // entry and returns, and cannot disturb the map being walked.
        auto pending = std::move(requests_);
        requests_.clear();
        for (auto& [request, entry] : pending)
            request->cancelRequest();
    }

    struct Entry
    {
        u64 doid = 0;
        bool aggressive = false;
        // Query and body are kept so that a failed checkpoint can be sent again exactly as it was,
        // without asking the record, which has already given up its role.
        std::u16string query;
        std::vector<u8> body;
    };
    std::unordered_map<PixRequest*, Entry> requests_;
    // Failed aggressive checkpoints, sent again when their record's retry comes.
    std::unordered_map<u64, Entry, KeyedIdHasher> failed_;

    // Entries are keyed by request, so finding a doid takes a walk over them.
    bool holds(u64 doid) const
    {
        return std::any_of(requests_.begin(), requests_.end(), [doid](const auto& r) { return r.second.doid == doid; });
    }
    bool holdsAggressive(u64 doid) const
    {
        return std::any_of(requests_.begin(), requests_.end(),
                           [doid](const auto& r) { return r.second.doid == doid && r.second.aggressive; });
    }

    void onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain) override
    {
        // The answer's content is not read; its arrival is the success. The chain still has to be
        // released.
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        answered(request, true);
    }
    void onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain) override
    {
        // Releases the part but leaves the entry, since the request is not finished.
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
    }
    void onAvManClientTbufChainUserError(PixRequest* request, const WChar* text) override
    {
        auto it = requests_.find(request);
        if (it != requests_.end())
            ZLOG(sLog, 3, u"%s-%llu: abandon checkpoint failed: %s\n", host_->hostName(), ULL(it->second.doid),
                 text != nullptr ? text : u"");
        answered(request, false);
    }

private:
    // Settles a request once: an unknown or already settled one is ignored. A failed aggressive
    // entry moves to failed_ for resending; other outcomes clear whatever was kept for the doid.
    void answered(PixRequest* request, bool ok)
    {
        auto it = requests_.find(request);
        if (it == requests_.end())
            return;
        Entry entry = std::move(it->second);
        requests_.erase(it);
        // Copied out because the entry may be moved away below. The entry has also left requests_
        // by the time the host is told, so the queue it then walks no longer sees this checkpoint
        // as in flight.
        const u64 doid = entry.doid;
        const bool aggressive = entry.aggressive;
        if (!ok && aggressive)
            failed_[doid] = std::move(entry);
        else
            failed_.erase(doid);
        host_->abandonCheckpointAnswered(doid, aggressive, ok);
    }

    HostMan* host_;
};

void HostMan::AbandonCheckpointsDeleter::operator()(AbandonCheckpoints* p) const { delete p; }

// Keeps both directions in step: the rider's riderOf_ and the carrier's riders_. A carrier with no
// record here is still remembered in riderOf_, and an object named as its own carrier does not
// enter its own riders_.
void HostMan::noteCarrier(HostManDira* rider, u64 carrier)
{
    if (rider->riderOf_ == carrier)
        return;
    if (HostManDira* old = rider->riderOf_ != 0 ? findDira(rider->riderOf_) : nullptr)
        old->riders_.erase(rider->doid());
    rider->riderOf_ = carrier;
    if (HostManDira* now = carrier != 0 && carrier != rider->doid() ? findDira(carrier) : nullptr)
        now->riders_.insert(rider->doid());
}

// Must come before startRequest(), so that the answer finds its entry. The new checkpoint replaces
// a failed one of the same doid and takes it off the retry list.
void HostMan::watchAbandonCheckpoint(PixAvManClient* client, u64 doid, bool aggressive, std::vector<u8> body)
{
    if (abandonCheckpoints_ == nullptr)
        abandonCheckpoints_.reset(new AbandonCheckpoints(this));
    client->setTbufChainUser(abandonCheckpoints_.get());
    const WChar* query = client->httpQuery()->queryString();
    abandonCheckpoints_->requests_[client->avManClientRequest()] = {doid, aggressive, query != nullptr ? query : u"",
                                                                    std::move(body)};
    abandonCheckpoints_->failed_.erase(doid);
    leaveAbandonRetry(doid);
}

bool HostMan::resendAbandonCheckpoint(u64 doid)
{
    if (abandonCheckpoints_ == nullptr || requestFactory() == nullptr)
        return false;
    auto it = abandonCheckpoints_->failed_.find(doid);
    if (it == abandonCheckpoints_->failed_.end())
        return false;
    // Moved out first, because watchAbandonCheckpoint() files the checkpoint anew and erases the
    // failed one.
    AbandonCheckpoints::Entry entry = std::move(it->second);
    abandonCheckpoints_->failed_.erase(it);
    ZLOG(sLog, 4, u"%s-%llu: sending the abandon checkpoint again\n", hostName(), ULL(doid));
    PixAvManClient* client = requestFactory()->newAvManClient(TBUF_HERE);
    client->setAvManDoid(doid);
    client->setService(u"dobRepository");
    client->setCommand(u"sobCheckpoint");
    // Built from the body before the body is moved into the new entry below.
    client->setTbufChain(HostChainOfBytes(entry.body.data(), entry.body.size()));
    client->httpQuery()->setQueryString(entry.query.c_str());
    watchAbandonCheckpoint(client, doid, entry.aggressive, std::move(entry.body));
    client->avManClientRequest()->startRequest();
    return true;
}

bool HostMan::abandonCheckpointInFlight(u64 doid) const
{
    return abandonCheckpoints_ != nullptr &&
           (abandonCheckpoints_->holds(doid) || abandonCheckpoints_->failed_.count(doid) != 0);
}

bool HostMan::aggressiveAbandonInFlight(u64 doid) const
{
    return abandonCheckpoints_ != nullptr && abandonCheckpoints_->holdsAggressive(doid);
}

void HostMan::leaveAbandonRetry(u64 doid)
{
    // Once fewer than five records wait, the delay falls back to 1 s. A doid that was not waiting
    // leaves the delay alone.
    if (abandonRetry_.erase(doid) != 0 && abandonRetry_.size() < FewRetries)
        abandonRetryDelay_ = FirstRetryDelay;
}

void HostMan::abandonCheckpointAnswered(u64 doid, bool aggressive, bool ok)
{
    // Other checkpoints took no place in the queue, so they have none to give back and are not
    // retried.
    if (!aggressive)
        return;
    if (abandonChecksInFlight_ > 0)
        --abandonChecksInFlight_;
    if (ok) {
        if (deleteWhenAnswered_.erase(doid) != 0)
            maybeDeleteDira(doid);
    } else {
        abandonLastFailure_ = now();
        // While listed here the doid keeps its position in the queue but is passed over, so the
        // walk below can give the freed place to another record.
        abandonRetry_.insert(doid);
        scheduleAbandonRetry();
    }
    processAbandonQueue();
}

void HostMan::scheduleAbandonRetry()
{
    // One timer serves all waiting records; a failure while it runs neither adds a timer nor
    // stretches the delay.
    if (abandonRetryTimer_ != EventIdNull || queue_ == nullptr)
        return;
    const double t = now();
    // The short delay needs few waiting records and a last failure further back than the current
    // delay, or a clock that went backwards. Otherwise it doubles: 1, 2, 4 and so on to 128, then
    // 200, where it stays.
    if ((abandonLastFailure_ > t || t - abandonLastFailure_ > abandonRetryDelay_) && abandonRetry_.size() < FewRetries)
        abandonRetryDelay_ = FirstRetryDelay;
    else
        abandonRetryDelay_ = std::min(abandonRetryDelay_ * 2, LongestRetryDelay);
    abandonRetryTimer_ = queue_->addEventWithDelay(this, abandonRetryDelay_);
}

void HostMan::processAbandonQueue()
{
    // A rider abandoned during the walk queues its own riders at the end; the walk reaches them.
    if (processingAbandonQueue_)
        return;
    processingAbandonQueue_ = true;
    size_t i = 0;
    // Walks by index because the queue can grow during a check, which would invalidate iterators.
    // Each erase leaves i in place, as the next entry slides into it.
    while (i < abandonQueue_.size() && abandonChecksInFlight_ < MostChecksInFlight) {
        const u64 doid = abandonQueue_[i];
        if (abandonRetry_.count(doid) != 0) {
            ++i;
            continue;
        }
        HostManDira* dira = findDira(doid);
        if (dira == nullptr) {
            abandonQueue_.erase(abandonQueue_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // The place is taken before anything is sent, so an answer arriving during the call would
        // find it counted.
        ++abandonChecksInFlight_;
        // Abandoned before and its checkpoint failed: the same checkpoint goes again.
        if (resendAbandonCheckpoint(doid)) {
            ++i;
            continue;
        }
        // Abandoned with its checkpoint under way: the answer frees the place.
        if (dira->abandonCheck(true) && aggressiveAbandonInFlight(doid)) {
            ++i;
            continue;
        }
        // No new aggressive checkpoint holds the place, so it goes back at once and the walk can
        // use it for the next record.
        --abandonChecksInFlight_;
        if (abandonCheckpointInFlight(doid))
            ++i;
        else
            abandonQueue_.erase(abandonQueue_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    processingAbandonQueue_ = false;
}
