#include "Perf/PixPerfKnobManager.h"
#include "Client/PoxClientBandwidthManager.h"

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "HostApi/PixVisClient.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cmath>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr u32 kMinimumLimit = 500;
constexpr u32 kNewlyConnectedDesire = 1000;
constexpr u32 kFirstGrant = 1000;
constexpr u32 kStartAggregate = 3000;
constexpr u32 kStartMaximum = 20000;
constexpr u32 kAggregateFloor = 2000;
constexpr u32 kKnobLow = 2000;
constexpr u32 kKnobHigh = 20000;
constexpr double kRedistributionDelay = 0.05;
constexpr double kKnobInterval = 3.0;
constexpr double kAggregateInterval = 1.0;

struct Entry
{
    u32 sector;
    PixVisClient* client;
    u32 limit;
    u32 desired;
    bool connected;
};

class ClientBandwidthManager final : public PoxClientBandwidthManager, public PixVisClientListener, public PiEventHandler
{
public:
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        clock_ = queue != nullptr ? queue->timeClock() : nullptr;
    }
    void start() override
    {
        if (knobEvent_ == EventIdNull && queue_ != nullptr)
            knobEvent_ = queue_->addEventWithDelay(this, kKnobInterval);
    }
    void deleteMe() override
    {
        for (unsigned* id : {&redistributionEvent_, &adjustmentEvent_, &knobEvent_})
            if (*id != EventIdNull && queue_ != nullptr) {
                queue_->removeEvent(*id);
                *id = EventIdNull;
            }
        delete this;
    }
    PixVisClientListener* visClientListener() override { return this; }
    PiEventHandler* eventHandler() override { return this; }
    u32 aggregateLimit() override { return aggregate_; }
    u32 maxAggregateLimit() override { return maximum_; }
    u32 limit(u32 sector) override
    {
        const Entry* e = find(sector);
        return e != nullptr ? e->limit : 0;
    }

    void visClientAdded(u32 sector, PixVisClient* client) override;
    void visClientRemoved(u32 sector) override;
    void visClientConnected(u32 sector) override;
    void visClientDisconnected(u32 sector) override;
    void visClientLostPacket(u32 sector) override;
    PixVisClient* visClient(u32 sector) override
    {
        Entry* e = find(sector);
        return e != nullptr ? e->client : nullptr;
    }
    void visClientBandwidthDesired(u32 sector, u32 bytesPerSecond) override;

    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ClientBandwidthManager"); }

private:
    Entry* find(u32 sector)
    {
        for (Entry& e : entries_)
            if (e.sector == sector)
                return &e;
        return nullptr;
    }
    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }
    unsigned wanting() const
    {
        unsigned n = 0;
        for (const Entry& e : entries_)
            if (e.connected && e.limit < e.desired)
                ++n;
        return n;
    }
    void disconnect(Entry& e);
    void setLimit(Entry& e, u32 limit);
    void scheduleRedistribution();
    void scheduleAdjustment();
    void redistribute();
    void adjustAggregate();
    void checkKnob();

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    std::vector<Entry> entries_;
    u32 aggregate_ = kStartAggregate;
    u32 maximum_ = kStartMaximum;
    unsigned lostPackets_ = 0;
    double lastAggregateChange_ = 0.0;
    unsigned redistributionEvent_ = EventIdNull;
    unsigned adjustmentEvent_ = EventIdNull;
    unsigned knobEvent_ = EventIdNull;
};

void ClientBandwidthManager::visClientAdded(u32 sector, PixVisClient* client)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientAdded - sector 0x%08lx\n", sector);
    if (find(sector) == nullptr)
        entries_.push_back({sector, client, 0, 0, false});
}

void ClientBandwidthManager::visClientRemoved(u32 sector)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientRemoved - sector 0x%08lx\n", sector);
    Entry* e = find(sector);
    if (e == nullptr)
        return;
    if (e->connected)
        disconnect(*e);
    entries_.erase(entries_.begin() + (e - entries_.data()));
    scheduleRedistribution();
}

void ClientBandwidthManager::visClientConnected(u32 sector)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientConnected - sector 0x%08lx\n", sector);
    Entry* e = find(sector);
    if (e == nullptr)
        return;
    e->connected = true;
    e->desired = kNewlyConnectedDesire;
    scheduleRedistribution();
}

void ClientBandwidthManager::visClientDisconnected(u32 sector)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientDisconnected - sector 0x%08lx\n", sector);
    Entry* e = find(sector);
    if (e == nullptr)
        return;
    disconnect(*e);
    scheduleRedistribution();
}

void ClientBandwidthManager::disconnect(Entry& e)
{
    e.connected = false;
    e.desired = 0;
    ZLOG(sLog, 4, u"Changing bandwidth limit for %s from %u to 0 due to disconnection\n",
         e.client != nullptr ? e.client->visClientName() : u"", e.limit);
    e.limit = 0;
    if (e.client != nullptr)
        e.client->setBandwidthLimit(0);
}

void ClientBandwidthManager::visClientLostPacket(u32 sector)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientLostPacket - sector 0x%08lx\n", sector);
    if (find(sector) == nullptr)
        return;
    ++lostPackets_;
    scheduleAdjustment();
}

void ClientBandwidthManager::visClientBandwidthDesired(u32 sector, u32 bytesPerSecond)
{
    ZLOG(sLog, 5, u"ClientBandwidthManager::visClientBandwidthDesired - sector 0x%08lx wants %u B/s\n", sector,
         bytesPerSecond);
    Entry* e = find(sector);
    if (e == nullptr || e->desired == bytesPerSecond)
        return;
    e->desired = bytesPerSecond;
    if (e->limit < bytesPerSecond)
        scheduleAdjustment();
}

void ClientBandwidthManager::setLimit(Entry& e, u32 limit)
{
    if (limit == e.limit)
        return;
    ZLOG(sLog, 4, u"Changing bandwidth limit for %s from %u to %u\n",
         e.client != nullptr ? e.client->visClientName() : u"", e.limit, limit);
    e.limit = limit;
    if (e.client != nullptr)
        e.client->setBandwidthLimit(limit);
}

void ClientBandwidthManager::scheduleRedistribution()
{
    if (redistributionEvent_ == EventIdNull && queue_ != nullptr)
        redistributionEvent_ = queue_->addEventWithDelay(this, kRedistributionDelay);
}

void ClientBandwidthManager::scheduleAdjustment()
{
    if (adjustmentEvent_ != EventIdNull || queue_ == nullptr)
        return;
    const double delay = kAggregateInterval - (now() - lastAggregateChange_);
    adjustmentEvent_ = queue_->addEventWithDelay(this, delay > 0.0 ? delay : 0.0);
}

void ClientBandwidthManager::onEvent(unsigned id)
{
    if (id == redistributionEvent_) {
        redistributionEvent_ = EventIdNull;
        redistribute();
    } else if (id == adjustmentEvent_) {
        adjustmentEvent_ = EventIdNull;
        adjustAggregate();
    } else if (id == knobEvent_) {
        knobEvent_ = queue_->addEventWithDelay(this, kKnobInterval);
        checkKnob();
    }
}

void ClientBandwidthManager::redistribute()
{
    s64 used = 0;
    s64 deficit = 0;
    for (const Entry& e : entries_)
        if (e.connected) {
            used += e.limit;
            if (e.limit < kMinimumLimit)
                deficit += kMinimumLimit - e.limit;
        }
    s64 spare = static_cast<s64>(aggregate_) - deficit - used;
    if ((spare < 0 ? -spare : spare) < static_cast<s64>(entries_.size()))
        spare = 0;

    if (wanting() > 0 && spare == 0) {
        for (Entry& e : entries_) {
            if (!e.connected)
                continue;
            const u32 share = e.desired <= kMinimumLimit ? kMinimumLimit : e.desired;
            if (e.limit > share) {
                ZLOG(sLog, 4, u"Changing bandwidth limit for %s from %u to %u, stealing %d for other connection(s)\n",
                     e.client != nullptr ? e.client->visClientName() : u"", e.limit, share,
                     static_cast<int>(e.limit - share));
                spare += e.limit - share;
                e.limit = share;
                if (e.client != nullptr)
                    e.client->setBandwidthLimit(share);
            }
        }
    }

    const unsigned want = wanting();
    for (Entry& e : entries_) {
        if (!e.connected) {
            setLimit(e, 0);
            continue;
        }
        const u32 old = e.limit;
        s64 limit = old;
        if (spare < 0) {
            // With every limit at 0 there is nothing to share out in proportion.
            if (used > 0)
                limit = old + static_cast<s64>(static_cast<double>(old) / static_cast<double>(used) *
                                               static_cast<double>(spare));
        } else if (spare > 0 && e.desired > old && want > 0) {
            limit = old + spare / want;
            if (limit > e.desired)
                limit = e.desired;
            if (old == 0 && limit > kFirstGrant)
                limit = kFirstGrant;
        }
        if (limit < kMinimumLimit)
            limit = kMinimumLimit;
        setLimit(e, static_cast<u32>(limit));
    }
}

void ClientBandwidthManager::adjustAggregate()
{
    const u32 old = aggregate_;
    const WChar* reason = nullptr;
    if (lostPackets_ > 0) {
        if (aggregate_ > kAggregateFloor)
            aggregate_ = kAggregateFloor + (aggregate_ - kAggregateFloor) / 2;
        lostPackets_ = 0;
        reason = u"packet loss";
    } else if (wanting() > 0) {
        redistribute();
        if (wanting() > 0) {
            u64 grown = aggregate_ + static_cast<u64>(10.0 * std::sqrt(static_cast<double>(aggregate_)));
            aggregate_ = static_cast<u32>(grown < maximum_ ? grown : maximum_);
            reason = u"server request";
        }
    }
    if (aggregate_ != old) {
        ZLOG(sLog, 4, u"Changing aggregate Vis bandwidth limit from %u B/s to %u B/s due to %s\n", old, aggregate_,
             reason);
        lastAggregateChange_ = now();
        redistribute();
    }
}

void ClientBandwidthManager::checkKnob()
{
    auto* knobs = environment_ != nullptr
                      ? static_cast<PixPerfKnobManager*>(environment_->variable(GetStringId(u"PerfKnobManager")))
                      : nullptr;
    if (knobs == nullptr)
        return;
    u32 value = knobs->visBandwidth();
    const u32 clamped = value < kKnobLow ? kKnobLow : value > kKnobHigh ? kKnobHigh : value;
    if (clamped != value) {
        ZLOG(sLog, 3, u"Clamping illegal PerfKnob Vis bandwidth limit from %u B/s to %u B/s\n", value, clamped);
        value = clamped;
    }
    if (value == maximum_)
        return;
    ZLOG(sLog, 4, u"Changing max Vis bandwidth limit from %u B/s to %u B/s to comply with PerfKnob\n", maximum_, value);
    maximum_ = value;
    if (aggregate_ > maximum_) {
        ZLOG(sLog, 4, u"Changing aggregate Vis bandwidth limit from %u B/s to %u B/s to comply with new max limit\n",
             aggregate_, maximum_);
        aggregate_ = maximum_;
        lastAggregateChange_ = now();
        redistribute();
    }
}

}  // namespace

PoxClientBandwidthManager* NewClientBandwidthManager()
{
    return ZAMTA_NEW_TAG("ClientBandwidthManager", SystemNew, false) ClientBandwidthManager();
}
