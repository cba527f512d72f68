/*
 * Keeps one Link per buddy host and drives each through the same cycle: look up the address, find
 * a connection to it, open an endpoint. A link moves on through callbacks from the look-up, the
 * connection and its single timer, and it reports each change to the layering. Failures lead to a
 * timed retry, and a closed connection starts the cycle again from the look-up. setHosts makes and
 * destroys links to match a list of ids, and sendReport goes over those that have an endpoint.
 */
#include "Host/HostBuddyLinks.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "EtpConnection/PixEtpConnection.h"
#include "Host/HostDobState.h"
#include "Host/HostLoadLayering.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tns/TnsHostId.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"HostMan");

constexpr u32 AttemptsBeforeWaiting = 20;
constexpr u32 AttemptsBeforeStartingOver = 21;
constexpr u32 LongestReport = 64;

}  // namespace

class HostBuddyLinks::Link final : public PixDobClusterHostAddrUser, public PixEtpSession, public PiEventHandler
{
public:
    Link(HostBuddyLinks* owner, u32 hostId) : owner_(owner), hostId_(hostId) {}
    // The request, the endpoint and the timer each hold a pointer to this link, so all three are
    // given up before it goes.
    ~Link()
    {
        dropRequest();
        dropEndpoint();
        cancelTimer();
    }

    // Drops the endpoint, cancels the timer and asks the name service for the address.
    void startLookUp()
    {
        dropEndpoint();
        attempts_ = 0;
        cancelTimer();
        dropRequest();
        owner_->layering_->setBuddyAddress(hostId_, false, false);
        if (!owner_->lookup_)
            return;
        // Stored before it is started: an answer that comes inside startRequest clears request_,
        // and a later assignment would bring the old pointer back.
        request_ = owner_->lookup_(hostId_, this);
        if (request_ != nullptr)
            request_->startRequest();
    }

    bool send(const std::vector<u8>& report)
    {
        if (endpoint_ == nullptr)
            return false;
        return endpoint_->sendTbufChain(HostChainOfBytes(report.data(), report.size()));
    }

    bool hasEndpoint() const { return endpoint_ != nullptr; }
    u32 attempts() const { return attempts_; }

    // PixDobClusterHostAddrUser
    void onDobClusterHostAddrFound(const WChar*, u64 hostAddr) override
    {
        // The answered request is forgotten here, so a later dropRequest does not cancel it.
        request_ = nullptr;
        hostAddr_ = hostAddr;
        tryConnection();
    }
    void onDobClusterHostAddrFailed(const WChar*, const WChar*) override
    {
        request_ = nullptr;
        ZLOG(sLog, 2, u"HostMan %s: TNS entry not found for host 0x%x (%s)\n", owner_->hostName_.c_str(), hostId_,
             hostText());
        // The delay runs from 180 up to 360, for example 270 for a random value of 0.5, and is 180
        // when no random source is set. The timer then repeats the look-up.
        schedule(180.0 + 180.0 * random());
    }

    // PixEtpSession: a load report from the buddy; the chain is ours.
    void receiveTbufChain(PoTbufChain* chain) override
    {
        std::vector<u8> bytes;
        if (HostChainBytes(chain, &bytes, LongestReport))
            owner_->layering_->onLoadReport(hostId_, bytes.data(), static_cast<u32>(bytes.size()));
        TbufChainDelete(chain, TBUF_HERE);
    }
    // endpoint_ has to be cleared before startLookUp, which would otherwise release an endpoint
    // that the connection is about to destroy.
    void onEtpConnectionClosed() override
    {
        // The connection destroys the endpoint right after.
        endpoint_ = nullptr;
        ZLOG(sLog, 3, u"HostManSectorBuddy: I believe host %s is now down.\n", hostText());
        owner_->layering_->buddyDown(hostId_);
        startLookUp();
    }

    // PiEventHandler: the retry timer.
    void onEvent(unsigned id) override
    {
        if (id != timer_)
            return;
        // This timer has fired, so its id is forgotten before the next step can try to remove it
        // or set a new one.
        timer_ = EventIdNull;
        if (waitingForLookUp_)
            startLookUp();
        else
            tryConnection();
    }
    Name name() override { return Name(u"HostManSectorBuddy"); }

private:
    // The host's name in the name service ("" for an id without one).
    const WChar* hostText() const
    {
        const WChar* text = HostIdentifier(HostId(hostId_)).chars();
        return text != nullptr ? text : u"";
    }
    double random() const { return owner_->random_ ? owner_->random_() : 0.0; }

    // Uses an existing connection if there is one, otherwise counts a failed attempt and picks the
    // next delay. Attempts 1 to 19 ask for a connection and wait 0.4, 0.5 and so on up to 2.2,
    // about 24.7 in total. Attempt 20 waits 90 to 180, and attempt 21 goes back to the look-up,
    // which resets the count.
    void tryConnection()
    {
        PixEtpConnection* connection =
            owner_->connections_ != nullptr ? owner_->connections_->etpConnectionForHostAddr(hostAddr_) : nullptr;
        if (connection != nullptr) {
            attempts_ = 0;
            // The old endpoint is released before endpoint_ is overwritten, or it would be lost.
            dropEndpoint();
            endpoint_ = connection->newEtpEndpoint(EtpControlIdHostMan, this);
            owner_->layering_->setBuddyAddress(hostId_, true, endpoint_ != nullptr);
            return;
        }
        owner_->layering_->setBuddyAddress(hostId_, true, false);
        ++attempts_;
        if (attempts_ == AttemptsBeforeWaiting) {
            ZLOG(sLog, 2, u"HostMan %s: Can't seem to forge an ETP connection to host 0x%x (%s). Waiting 2 minutes.\n",
                 owner_->hostName_.c_str(), hostId_, hostText());
            schedule(90.0 + 90.0 * random(), false);
        } else if (attempts_ >= AttemptsBeforeStartingOver) {
            ZLOG(sLog, 3, u"HostMan %s: re-starting look-up of host 0x%x (%s) from scratch.\n",
                 owner_->hostName_.c_str(), hostId_, hostText());
            startLookUp();
        } else {
            if (owner_->connections_ != nullptr)
                owner_->connections_->requestMakeEtpConnection(hostAddr_);
            schedule(0.3 + 0.1 * attempts_, false);
        }
    }

    void schedule(double delay, bool lookUp = true)
    {
        // Cancelling first keeps at most one timer pending per link; waitingForLookUp_ tells
        // onEvent which step that timer stands for.
        cancelTimer();
        waitingForLookUp_ = lookUp;
        if (owner_->queue_ != nullptr)
            timer_ = owner_->queue_->addEventWithDelay(this, delay);
    }
    void cancelTimer()
    {
        if (timer_ != EventIdNull && owner_->queue_ != nullptr)
            owner_->queue_->removeEvent(timer_);
        timer_ = EventIdNull;
    }
    void dropEndpoint()
    {
        if (PixEtpEndpoint* e = endpoint_) {
            // Cleared before the release, so that a call back into this link during it finds no
            // endpoint. dropRequest does the same.
            endpoint_ = nullptr;
            e->releaseEtpEndpoint();
        }
    }
    void dropRequest()
    {
        if (PixRequest* r = request_) {
            request_ = nullptr;
            r->cancelRequest();
        }
    }

    HostBuddyLinks* owner_;
    u32 hostId_;
    u64 hostAddr_ = 0;
    u32 attempts_ = 0;
    bool waitingForLookUp_ = true;
    unsigned timer_ = EventIdNull;
    PixRequest* request_ = nullptr;
    PixEtpEndpoint* endpoint_ = nullptr;
};

HostBuddyLinks::HostBuddyLinks(HostLoadLayering* layering, const WChar* hostName)
    : layering_(layering), hostName_(hostName != nullptr ? hostName : u"")
{
}

// Defined here because destroying the map needs the complete Link type. links_ is the last member
// and so is destroyed first, while the queue pointer that the links read still exists.
HostBuddyLinks::~HostBuddyLinks() = default;

void HostBuddyLinks::setHosts(const std::vector<u32>& hostIds)
{
    for (auto it = links_.begin(); it != links_.end();) {
        bool kept = false;
        for (u32 id : hostIds)
            kept = kept || id == it->first;
        it = kept ? std::next(it) : links_.erase(it);
    }
    // The layering gets the new list before any new link reports an address state to it.
    layering_->setBuddies(hostIds);
    // Hosts that already have a link keep it with its endpoint and retries, and an id listed twice
    // gets one link.
    for (u32 id : hostIds)
        if (links_.find(id) == links_.end()) {
            Link* link = links_.emplace(id, std::make_unique<Link>(this, id)).first->second.get();
            link->startLookUp();
        }
}

void HostBuddyLinks::removeAll()
{
    links_.clear();
    layering_->removeAllBuddies();
}

u32 HostBuddyLinks::sendReport(const std::vector<u8>& report)
{
    u32 sent = 0;
    // Each link builds its own chain from the bytes; one without an endpoint returns false and is
    // not counted.
    for (auto& [id, link] : links_)
        sent += link->send(report) ? 1 : 0;
    return sent;
}

bool HostBuddyLinks::hasEndpoint(u32 hostId) const
{
    auto it = links_.find(hostId);
    return it != links_.end() && it->second->hasEndpoint();
}

u32 HostBuddyLinks::attempts(u32 hostId) const
{
    auto it = links_.find(hostId);
    return it != links_.end() ? it->second->attempts() : 0;
}
