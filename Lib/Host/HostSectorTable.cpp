/*
 * Keeps the list of connections to other hosts and decides which are opened, how much view weight
 * each gets and when they close. A pilot's report of distances enters through setSectorCapacities,
 * which turns them into shares of a whole, opens connections for large shares and marks records
 * with small ones. Marked records stay until disconnectCheck finds them unused for long enough, so
 * it has to be called regularly. Opening and closing reach the connector, if there is one, through
 * connectToHost and remove. HostAcceptDupFrom stands apart: for one object's state it decides
 * which record's dups are taken.
 */
#include "Host/HostSectorTable.h"

#include "LogApi/Log.h"
#include "Tns/TnsHostId.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"HostMan");

// The gap between the two limits keeps a share that hovers around one value from opening and
// closing a connection again and again.
constexpr double RemoveBelow = 0.05;
constexpr double ConnectFrom = 0.1;
constexpr double StaleForRemoval = 5.0;
constexpr double UnusedLimit = 90.0;
constexpr double RemovedUnusedLimit = 10.0;
constexpr double SwitchSettle = 0.5;
constexpr double DeliveryFresh = 1.0;

// Shares are compared with their limits allowing for the rounding of the sums.
constexpr double ShareSlack = 1e-12;

// The weight falls by about 63 percent per 20 units: distance 0 gives 1, 20 gives 0.368 and 60
// gives 0.050.
double Weight(double distance) { return std::exp(-0.05 * distance); }

// The view server of the ihost's host index: the connection that carries that ihost's traffic.
u32 ViewServerOf(u32 ihost) { return ViewServerHostId(HostIdHostIndex(ihost)); }

}  // namespace

const WChar* HostSectorKindName(int kind)
{
    static const WChar* const names[] = {u"Null", u"Adjacent", u"Pilot", u"UuDobMan", u"Inventory"};
    return kind >= 0 && kind <= 4 ? names[kind] : u"???";
}

bool HostSectorRecord::setSectorPilotDistance(u32 sector, double distance, bool add)
{
    // Stores one distance and then picks the nearest again. With add false an unknown sector is
    // not stored and the result is false, yet the nearest is still worked out, which remove relies
    // on after erasing entries.
    bool found = false;
    for (auto& d : distances)
        if (d.first == sector) {
            d.second = distance;
            found = true;
        }
    bool ok = true;
    if (!found) {
        if (add && distances.size() < HostSectorDistancesMax) {
            distances.emplace_back(sector, distance);
        } else {
            ok = false;
            if (add)
                ZLOG(sLog, 4, u"HostManSector::setSectorPilotDistance can't add sector 0x%08lx dist %lf since we have %u "
                              u"already!\n",
                     static_cast<unsigned long long>(sector), distance, static_cast<u32>(distances.size()));
        }
    }
    // nearest is an index into distances, so it goes stale whenever an entry is erased. It is -1
    // for an empty list, and the first of equal distances wins.
    nearest = -1;
    for (size_t i = 0; i < distances.size(); ++i)
        if (nearest < 0 || distances[i].second < distances[static_cast<size_t>(nearest)].second)
            nearest = static_cast<int>(i);
    return ok;
}

HostSectorRecord* HostSectorTable::find(u32 hostId) const
{
    for (const auto& r : records_)
        if (r->hostId == hostId)
            return r.get();
    return nullptr;
}

HostSectorRecord* HostSectorTable::findUuDobMan() const
{
    for (const auto& r : records_)
        if (r->kind == HostSectorUuDobMan)
            return r.get();
    return nullptr;
}

HostSectorRecord* HostSectorTable::uuDobManRecord(double now)
{
    // The table makes at most one record of this kind here. It is not announced to the connector,
    // and dropAll and disconnectCheck pass it over.
    if (HostSectorRecord* r = findUuDobMan())
        return r;
    auto record = std::make_unique<HostSectorRecord>();
    record->kind = HostSectorUuDobMan;
    record->lastUse = now;
    HostSectorRecord* made = record.get();
    records_.insert(records_.begin(), std::move(record));
    return made;
}

HostSectorRecord* HostSectorTable::connectToHost(u32 hostId, int kind, int layer, double now)
{
    // Only the layer is refreshed on an existing record; its kind and last use stay, even if the
    // caller asked for another kind.
    if (HostSectorRecord* r = find(hostId)) {
        r->layer = layer;
        return r;
    }
    auto record = std::make_unique<HostSectorRecord>();
    record->hostId = hostId;
    record->kind = kind;
    record->layer = layer;
    record->lastUse = now;
    // The new record starts with a distance for its own host, so its nearest is defined before any
    // report arrives.
    record->setSectorPilotDistance(hostId, HostSectorOwnDistance, true);
    HostSectorRecord* made = record.get();
    records_.insert(records_.begin(), std::move(record));
    // The record is already in the table when the connector hears of it. The pointer stays valid
    // while the vector grows, since the vector holds owning pointers and not the records.
    if (connector_ != nullptr)
        connector_->connected(made);
    return made;
}

void HostSectorTable::remove(HostSectorRecord* record)
{
    auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == record; });
    if (it == records_.end())
        return;
    // Both callbacks run while the record is still listed and alive, the last moment to let go of
    // pointers to it. They must not add or remove records themselves, because the iterator found
    // above is used after them.
    if (connector_ != nullptr)
        connector_->removing(record);
    if (removal_)
        removal_(record);
    // Ownership moves to a local so the record outlives its erasure; the loop below still reads
    // its host id.
    std::unique_ptr<HostSectorRecord> gone = std::move(*it);
    records_.erase(it);
    // Its host leaves the other pilot records' distances.
    for (auto& r : records_)
        if (r->kind == HostSectorPilot) {
            auto& d = r->distances;
            d.erase(std::remove_if(d.begin(), d.end(), [&](const auto& e) { return e.first == gone->hostId; }), d.end());
            r->setSectorPilotDistance(0, 0, false);
        }
}

void HostSectorTable::dropAll()
{
    std::vector<HostSectorRecord*> all;
    for (auto& r : records_)
        if (r->kind != HostSectorUuDobMan)
            all.push_back(r.get());
    for (HostSectorRecord* r : all)
        remove(r);
}

void HostSectorTable::setSectorCapacities(u32 sector, const std::vector<HostSectorEntry>& given, int layer,
                                          int hostLayer, bool server, bool pilot, double now, const WChar* logName)
{
    (void)logName;
    // 1. At most 22 entries.
    const std::vector<HostSectorEntry> entries(given.begin(),
                                               given.begin() + std::min<size_t>(given.size(), HostSectorDistancesMax));
    // 2. Records of another layer go; a report for another layer ends here.
    if (hostLayer >= 0) {
        for (auto& r : records_)
            if (r->kind == HostSectorPilot && r->layer != hostLayer)
                r->toRemove = true;
        if (layer != hostLayer)
            return;
    }
    // With add false this touches only records that already list the reporting sector, and sets
    // them back to the default distance.
    auto resetReporting = [&] {
        for (auto& r : records_)
            if (r->kind == HostSectorPilot)
                r->setSectorPilotDistance(sector, HostSectorOwnDistance, false);
    };
    // 3.
    if (entries.empty()) {
        // An empty report resets distances but closes nothing; the connections live on until they
        // go unused.
        resetReporting();
        return;
    }
    // 4.
    if (server)
        return;
    if (!pilot) {
        dropAll();
        return;
    }
    // 5.
    for (auto& r : records_)
        if (r->kind == HostSectorPilot)
            r->unconfirmed = true;
    resetReporting();
    // 6. Entries whose view server is connected confirm it; the others are candidates.
    struct Candidate
    {
        HostSectorEntry entry;
        double weight = 0;
        double normalized = 0;
        bool in = true;
    };
    std::vector<Candidate> candidates;
    for (const HostSectorEntry& e : entries) {
        // Reports name ihosts while records are kept by view server, so the id has to be converted
        // before the lookup.
        HostSectorRecord* r = find(ViewServerOf(e.hostId));
        if (r != nullptr && r->kind == HostSectorPilot) {
            r->setSectorPilotDistance(sector, e.distance, true);
            r->unconfirmed = false;
        } else {
            candidates.push_back({e});
        }
    }
    // 7.
    double total = 0;
    for (Candidate& c : candidates)
        total += c.weight = Weight(c.entry.distance);
    // Records this report did not confirm still count in the total, so they lower everyone's share
    // although they cannot be dropped below.
    for (auto& r : records_)
        if (r->kind == HostSectorPilot)
            total += r->weight = Weight(r->nearestDistance());
    // 8. Drop the smallest while it is too small.
    for (;;) {
        // Shares are worked out anew each round, as a removal raises the others. Candidates at
        // distances 0, 0 and 60 weigh 1, 1 and 0.050; the third has a share of 0.024 and goes,
        // leaving 0.5 each. Each round removes one entry or ends the loop, so it terminates.
        for (Candidate& c : candidates)
            c.normalized = c.in && total > 0 ? c.weight / total : 0;
        for (auto& r : records_)
            if (r->kind == HostSectorPilot)
                r->normalized = total > 0 ? r->weight / total : 0;
        Candidate* smallestCandidate = nullptr;
        for (Candidate& c : candidates)
            if (c.in && (smallestCandidate == nullptr || c.normalized < smallestCandidate->normalized))
                smallestCandidate = &c;
        HostSectorRecord* smallestRecord = nullptr;
        // 2.0 lies above any share, so without candidates the first eligible record is taken as
        // the smallest. A record is eligible only if it was confirmed and has been unused for more
        // than 5 s.
        double smallest = smallestCandidate != nullptr ? smallestCandidate->normalized : 2.0;
        for (auto& r : records_)
            if (r->kind == HostSectorPilot && !r->unconfirmed && now - r->lastUse > StaleForRemoval &&
                r->normalized < smallest) {
                smallestRecord = r.get();
                smallest = r->normalized;
            }
        if (smallestRecord != nullptr) {
            if (smallestRecord->normalized >= RemoveBelow - ShareSlack)
                break;
            ZLOG(sLog, 5, u"Removed hms host 0x%08lx since its normalized weight is %lf and layer is %d\n",
                 static_cast<unsigned long long>(smallestRecord->hostId), smallestRecord->normalized,
                 smallestRecord->layer);
            smallestRecord->toRemove = true;
            // Clearing the confirmation keeps the record out of later rounds and out of the weight
            // update after the loop. It is only marked here; disconnectCheck closes it.
            smallestRecord->unconfirmed = true;
            total -= smallestRecord->weight;
            smallestRecord->weight = smallestRecord->normalized = 0;
            continue;
        }
        if (smallestCandidate == nullptr || smallestCandidate->normalized >= ConnectFrom - ShareSlack)
            break;
        smallestCandidate->in = false;
        total -= smallestCandidate->weight;
    }
    // 9.
    for (auto& r : records_)
        if (r->kind == HostSectorPilot && !r->unconfirmed) {
            ZLOG(sLog, 5, u"Setting view weight for hms host 0x%08lx to %lf\n", static_cast<unsigned long long>(r->hostId),
                 r->normalized);
            if (connector_ != nullptr)
                connector_->setViewWeight(r.get(), r->normalized);
            // A large enough share takes back an earlier mark and renews the last use. A smaller
            // one leaves both alone, so the record keeps ageing.
            if (r->normalized >= RemoveBelow - ShareSlack) {
                r->toRemove = false;
                r->lastUse = now;
            }
        }
    // 10.
    for (Candidate& c : candidates) {
        if (!c.in)
            continue;
        ZLOG(sLog, 5, u"Adding new host 0x%08lx with a view percentage of %lf\n",
             static_cast<unsigned long long>(c.entry.hostId), c.normalized);
        HostSectorRecord* r = connectToHost(ViewServerOf(c.entry.hostId), HostSectorPilot, layer, now);
        if (connector_ != nullptr)
            connector_->setViewWeight(r, c.normalized);
        r->setSectorPilotDistance(sector, c.entry.distance, true);
        r->weight = c.weight;
        r->normalized = c.normalized;
        r->lastUse = now;
        r->toRemove = false;
    }
}

void HostSectorTable::disconnectCheck(double now, int hostLayer)
{
    std::vector<HostSectorRecord*> gone;
    for (auto& r : records_) {
        // A disconnectAt still ahead shields the record from all tests below, the layer test
        // included.
        if (r->kind == HostSectorUuDobMan || (r->disconnectAt != 0 && r->disconnectAt > now))
            continue;
        // A marked record unused for 12 s goes, while an unmarked one stays until it has been
        // unused for more than 90 s. A negative hostLayer switches the layer test off.
        const bool stale = now - r->lastUse > UnusedLimit || (r->toRemove && now - r->lastUse > RemovedUnusedLimit) ||
                           (hostLayer >= 0 && r->layer != hostLayer);
        if (stale)
            gone.push_back(r.get());
    }
    for (HostSectorRecord* r : gone)
        remove(r);
}

bool HostAcceptDupFrom(HostSsotState* state, const HostSectorRecord* record, bool sob, bool holds, u64 sourceHost,
                       u64 recordServer, u32 pathLength, bool maySwitch, bool client, double now)
{
    // Dups from the current record are always taken. When switching is allowed, each one also
    // pushes the earliest switch 0.5 s ahead, so a rival gets its chance only once the current
    // record falls quiet.
    if (state->current == record) {
        state->lastDelivery = now;
        if (maySwitch)
            state->earliestSwitch = now + SwitchSettle;
        return true;
    }
    // Sobs, and objects not held, never change their source here.
    if (sob || !holds)
        return false;
    auto switchTo = [&] {
        state->current = record;
        state->candidate = nullptr;
        state->switchTime = now;
        state->lastDelivery = now;
        return true;
    };
    // A dup that comes from the record's own server switches at once, without any waiting. The
    // test for 0 keeps two unknown hosts from counting as a match.
    if (sourceHost != 0 && sourceHost == recordServer)
        return switchTo();
    // A rival needs two dups: one at 10.0 makes it the candidate and sets the earliest switch to
    // 10.5, and another from it at 10.6 switches. A different rival in between takes over as
    // candidate and starts the wait again.
    if (maySwitch && client && now > state->earliestSwitch) {
        if (state->candidate == record)
            return switchTo();
        state->candidate = record;
        state->earliestSwitch = now + SwitchSettle;
    }
    if (state->current == nullptr)
        return switchTo();
    // From here a switch needs a path no longer than the current one and a current record silent
    // for more than 1 s. A current record of kind UuDobMan gets no such grace and gives way at
    // once.
    if (state->current->pathLength < pathLength)
        return false;
    if (state->current->kind != HostSectorUuDobMan && now - state->lastDelivery <= DeliveryFresh)
        return false;
    return switchTo();
}
