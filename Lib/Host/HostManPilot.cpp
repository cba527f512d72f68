// The client's search for its pilot: the sector the cluster says the pilot is in gives the view
// server to connect to; a pilot that sends no dups for 5 s (10 s while a look-up runs) is searched
// for again.
#include "Host/HostMan.h"

#include "Dob/DobFunctions.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "HostApi/PixUuDobMan.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PiTbufBlock.h"
#include "LogApi/Log.h"
#include "Tns/TnsHostId.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// Delay in seconds between pilot checks. A silent pilot is noticed at a check and not at the
// moment the limit passes: with the last dup at 1 s and checks at 5 s and 10 s, the first clears
// the seen flag and the second finds 9 s of silence and starts the search.
constexpr double PilotCheckInterval = 5.0;

}  // namespace

// Replaces the whole table, so the records of the old connector go first and the old UuDobMan
// record is taken out on its own. A null connector is allowed: the methods here that ask the table
// for its connector test it before use.
void HostMan::setSectorConnector(PixHostSectorConnector* connector)
{
    sectors_->dropAll();
    // The clones the UuDobMan record feeds let go of it before the table goes.
    if (HostSectorRecord* local = sectors_->findUuDobMan())
        sectors_->remove(local);
    sectors_ = std::make_unique<HostSectorTable>(connector);
    // The removal listener belongs to one table, so the new one needs its own before
    // uuDobManSector can add a record to it. The call also clears primary_, which could still
    // point into the old table.
    watchSectorRemovals();
    if (runMode_ == RunModeOperating && uuDobMan_ != nullptr)
        uuDobManSector();
}

// The manager is stored before anything else because uuDobManSector reads uuDobMan_ when it
// attaches the sink. A null manager, or a host that is not operating, gets no further than the
// store.
void HostMan::setUuDobManager(PixUuDobMan* manager)
{
    uuDobMan_ = manager;
    if (manager == nullptr || runMode_ != RunModeOperating)
        return;
    // uuDobManSector returns early when the record exists and leaves the manager alone, so a
    // manager that arrives after the record must be given the sink here.
    if (sectors_->findUuDobMan() != nullptr)
        manager->setDistributor(&uuDobSink_);
    else
        uuDobManSector();
}

// Finds the record or makes it, so callers get one even on first use. The sink is attached only in
// the call that makes the record.
HostSectorRecord* HostMan::uuDobManSector()
{
    if (HostSectorRecord* record = sectors_->findUuDobMan())
        return record;
    HostSectorRecord* made = sectors_->uuDobManRecord(now());
    if (uuDobMan_ != nullptr)
        uuDobMan_->setDistributor(&uuDobSink_);
    return made;
}

// The manager runs on this host, so there is no server address and 0 is passed. Local visibility
// stands in for the statement that the sender holds the object; with no manager it is false.
void HostMan::UuDobSectorSink::receiveDup(DobDup dup)
{
    PixUuDobMan* manager = host_->uuDobMan_;
    host_->deliverDup(host_->uuDobManSector(), dup, manager != nullptr && manager->isLocallyVisible(dup.doid), 0);
}

void HostMan::UuDobSectorSink::noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step)
{
    host_->noteDaspDigestFrom(host_->uuDobManSector(), doid, code, digest, step);
}

// The record keeps the plain pointer. deliverDup hands it to the clones this record feeds, and the
// removal listener compares against it to take it away from them again.
void HostMan::UuDobSectorSink::setDupSource(PixDobDupSource* source)
{
    host_->uuDobManSector()->dupSource = source;
}

void HostMan::UuDobSectorSink::resendDasps(u64 doid, bool flag)
{
    host_->resendDaspsTo(host_->uuDobManSector(), doid, flag);
}

// Keeps raw record pointers from outliving their record: primary_ and each dira's candidate,
// current and source are cleared when the table removes one. A new member that points at a record
// must be cleared here too.
void HostMan::watchSectorRemovals()
{
    primary_ = nullptr;
    sectors_->setRemovalListener([this](HostSectorRecord* gone) {
        if (primary_ == gone)
            primary_ = nullptr;
        // The diras that lost their feed are collected first and dealt with after the loop. By
        // then no dira in the list refers to the record, so the limbo and pilot search code cannot
        // reach it through them.
        std::vector<HostManDira*> lost;
        for (HostManDira* d : list_) {
            if (d->ssot_.candidate == gone)
                d->ssot_.candidate = nullptr;
            if (d->ssot_.current == gone) {
                d->ssot_.current = nullptr;
                lost.push_back(d);
            }
            // The connection's source goes with it.
            if (gone->dupSource != nullptr && d->sectorSource_ == gone->dupSource)
                d->setSectorSourceOfTruth(nullptr, 0);
        }
        for (HostManDira* d : lost)
            lostSectorSourceOfTruth(d);
    });
}

// A Sob is its own source of truth and has nothing to lose here. A dira with a current record is
// still being fed, so callers must clear ssot_.current before the call or it does nothing.
void HostMan::lostSectorSourceOfTruth(HostManDira* dira)
{
    if (dira->kind() == DiraTypeSob || dira->ssot_.current != nullptr)
        return;
    ZLOG(sLog, 4, u"%s-%llu: HostManDira::lostSectorSourceOfTruth: going limbo\n", hostName(), ULL(dira->doid()));
    // Losing the pilot's feed starts the search at once, without waiting for pilotCheck to notice
    // the silence.
    if (dira->doid() == pilotDoid_)
        restartLookingForPilot();
    if (dira->state() != DiraStateLimbo)
        dira->goLimbo();
}

// Decides whether this connection may feed the object before the dup goes to receiveDup. An object
// not known yet is accepted from whichever connection delivers it first and is then bound to that
// connection; for a known one HostAcceptDupFrom decides from source, path and holder.
void HostMan::deliverDup(HostSectorRecord* record, DobDup dup, bool holds, u64 server)
{
    HostManDira* dira = findDira(dup.doid);
    // These are the values the dira already knows, used for dups that carry no address or path of
    // their own. A static dasp that can be read replaces both below; one that cannot leaves them
    // as they are.
    u64 source = dira != nullptr ? dira->sobHostAddress() : 0;
    u32 path = dira != nullptr && dira->staticKnown() ? dira->staticRecord().path.count : HostSectorPathUnknown;
    const bool isStatic = dup.dupType == HostDupDasp && dup.recordCode == DaspCodeStatic;
    if (isStatic) {
        // The code is checked again in the decoded payload, because the dup's own recordCode is
        // stated apart from it and the static fields mean something only when both agree.
        DobStandardDasp s{};
        unsigned used = 0;
        if (DobStandardDaspDemarshal(dup.payload->roData(), dup.payload->length(), &s, &used) == Ok &&
            s.code == DaspCodeStatic) {
            // A live object: the connection's source learns how each of its records is sent.
            if (dira != nullptr && IsLiveStaticDasp(s.dStatic) && record->dupSource != nullptr)
                tellDistTypes(dira, record->dupSource);
            if (dira != nullptr && dira->ssot_.current == record && !IsLiveStaticDasp(s.dStatic)) {
                // The feeding connection says the object is gone here: look for another.
                dira->ssot_.current = nullptr;
                // The dead static is stored directly and the method ends here, so it passes
                // neither HostAcceptDupFrom nor receiveDup. Current was cleared first because
                // lostSectorSourceOfTruth returns at once while it is set. The same news from a
                // connection that does not feed the dira takes the normal way.
                storeDasp(dira->slot(DaspCodeStatic), dira, dup.payload);
                lostSectorSourceOfTruth(dira);
                return;
            }
            source = MakeHostAddr(s.dStatic.zivozInetAddr, static_cast<u16>(s.dStatic.zivozPort));
            path = s.dStatic.path.count;
        }
    }
    // Objects from the local UuDobMan are not reached through sectors, so even a path read from
    // the static dasp is dropped. The record's pathLength below then becomes unknown as well.
    if (record->kind == HostSectorUuDobMan)
        path = HostSectorPathUnknown;
    // Only a danim may prompt a switch, and setting hostNoDanimHints to a nonzero value turns that
    // off. A missing variable reads as 0 and a missing environment counts the same, so switching
    // is on by default.
    const bool maySwitch =
        dup.dupType == HostDupDanim && (env_ == nullptr || env_->integerVariable(StringId(u"hostNoDanimHints"), 0) == 0);
    // Kept for comparison, since HostAcceptDupFrom gets the ssot_ by pointer and can change
    // current. The pilot's change is logged when showMig is set.
    const HostSectorRecord* before = dira != nullptr ? dira->ssot_.current : nullptr;
    const bool accepted = dira == nullptr ||
                          HostAcceptDupFrom(&dira->ssot_, record, dira->kind() == DiraTypeSob, holds, source, server,
                                            path, maySwitch, !sectorHostKnown_, now());
    if (dira != nullptr && dira->ssot_.current != before && dira->doid() == pilotDoid_ && pilotDoid_ != 0 &&
        env_ != nullptr && env_->integerVariable(StringId(u"showMig"), 0) != 0)
        ZLOG(sLog, 2, u"tag=8c27b19c SSoT now 0x%08lx\n", ULL(record->hostId));
    // A refused dup goes no further, so its payload must be released here or it would leak.
    if (!accepted) {
        dup.payload->release(TBUF_HERE);
        return;
    }
    if (isStatic)
        record->pathLength = path;
    receiveDup(dup);
    // receiveDup may have created the dira, so it is looked up again. HostAcceptDupFrom was
    // skipped for it, which is why the feeding record and both times are filled in by hand;
    // without them the next dup would find an object with no source.
    if (HostManDira* made = dira == nullptr ? findDira(dup.doid) : nullptr) {
        made->ssot_.current = record;
        made->ssot_.lastDelivery = now();
        made->ssot_.switchTime = now();
    }
    // The clone reports to the connection that feeds it.
    if (HostManDira* fed = findDira(dup.doid); fed != nullptr && fed->ssot_.current == record && record->dupSource)
        fed->setSectorSourceOfTruth(record->dupSource, record->kind);
}

// Digests count only from the connection that feeds the clone. Another connection may be at a
// different state of the object, and a Sob holds the truth itself, so both cases are ignored.
void HostMan::noteDaspDigestFrom(const HostSectorRecord* record, u64 doid, u32 code, u32 digest, u64 step)
{
    HostManDira* dira = findDira(doid);
    if (dira != nullptr && dira->kind() != DiraTypeSob && dira->ssot_.current == record)
        noteDaspDigest(doid, code, digest, step);
}

void HostMan::tellDistTypes(HostManDira* dira, PixDobDupSource* source)
{
    for (const HostDaspState* slot : dira->slotList())
        source->setDaspDistType(dira->doid(), static_cast<u32>(slot->code), slot->distType);
}

// Answers a connection that wants the dasps again; without the flag, the dira or a source there is
// nothing to do. The distribution types go first for all slots, then the content of those that are
// digest verified and hold a block.
void HostMan::resendDaspsTo(const HostSectorRecord* record, u64 doid, bool flag)
{
    HostManDira* dira = findDira(doid);
    PixDobDupSource* source = record->dupSource;
    if (!flag || dira == nullptr || source == nullptr)
        return;
    tellDistTypes(dira, source);
    // The source gets a copy of the block, so the slot keeps its own for later use.
    for (const HostDaspState* slot : dira->slotList())
        if (slot->distType == DaspDistTypeDigestVerified && slot->current() != nullptr)
            source->replaceDasp(doid, static_cast<u32>(slot->code), slot->current()->newCopy(TBUF_HERE));
}

// Picks the record whose clock drives time(). The cached one stays as long as it is usable, even
// if the pilot has moved on, so the clock does not change needlessly. Otherwise the pilot's
// feeding record is preferred, then the first usable one in table order, then null.
const HostSectorRecord* HostMan::primarySector()
{
    PixHostSectorConnector* connector = sectors_->connector();
    auto usable = [&](const HostSectorRecord* r) {
        return r != nullptr && r->kind == HostSectorPilot && connector != nullptr && connector->isConnected(r) &&
               connector->remoteClock(r) != nullptr;
    };
    if (usable(primary_))
        return primary_;
    primary_ = nullptr;
    HostManDira* pilot = pilotDoid_ != 0 ? findDira(pilotDoid_) : nullptr;
    if (pilot != nullptr && usable(pilot->ssot_.current)) {
        primary_ = pilot->ssot_.current;
    } else {
        for (const auto& r : sectors_->records())
            if (usable(r.get())) {
                primary_ = r.get();
                break;
            }
    }
    return primary_;
}

// A primary record exists only when the connector is present and gives a clock for it, so neither
// needs a test here. Without one the local clock answers.
double HostMan::time()
{
    const HostSectorRecord* primary = primarySector();
    return primary != nullptr ? sectors_->connector()->remoteClock(primary)->time() : now();
}

// Walks the table itself and does not touch primary_. A connected record that has no clock yet is
// passed over, and 0 is returned when none has one.
double HostMan::latency()
{
    PixHostSectorConnector* connector = sectors_->connector();
    if (connector != nullptr)
        for (const auto& r : sectors_->records())
            if (r->kind == HostSectorPilot && connector->isConnected(r.get()))
                if (PixRemoteClock* clock = connector->remoteClock(r.get()))
                    return clock->latency();
    return 0;
}

// The doid must be stored before the restart, which reads it. A doid of 0 ends the search: the
// restart then drops the sectors and schedules no check.
void HostMan::setPilotDoid(u64 doid)
{
    pilotDoid_ = doid;
    restartLookingForPilot();
    // A pilot's directory of user-uploaded objects is loaded afresh.
    if (doid != 0 && uuDobMan_ != nullptr)
        uuDobMan_->reloadUuDobDir();
}

// Several paths call this in one round, and the id test keeps them to a single pending event.
// pilotCheck_ must be back at EventIdNull by the time pilotCheck runs, or the chain of checks ends
// there.
void HostMan::schedulePilotCheck()
{
    if (queue_ != nullptr && pilotCheck_ == EventIdNull)
        pilotCheck_ = queue_->addEventWithDelay(this, PilotCheckInterval);
}

void HostMan::restartLookingForPilot()
{
    ZLOG(sLog, 4, u"%s: restartLookingForPilot: loginDoid %llu\n", hostName(), ULL(pilotDoid_));
    if (PixRequest* pending = sectorRequest_) {
        ZLOG(sLog, 4, u"%s: restartLookingForPilot: loginDoid %llu - killing pending sector request\n", hostName(),
             ULL(pilotDoid_));
        // Cleared before the cancel, so that code reached from cancelRequest already sees no
        // look-up in flight.
        sectorRequest_ = nullptr;
        pending->cancelRequest();
    }
    // With no pilot to find, the search ends through the same path as an answer: host 0 with layer
    // -1 drops the sectors.
    if (pilotDoid_ == 0 || noPilot_) {
        onSectorIdQuerySuccess(0, -1);
        return;
    }
    if (sectorLookup_ != nullptr) {
        PixRequest* request = sectorLookup_->lookUpSectorOfDoid(pilotDoid_, this);
        // Stored before the start because both answer methods clear it. If the request answered
        // within startRequest, a later store would leave a pointer to a finished request.
        sectorRequest_ = request;
        if (request != nullptr)
            request->startRequest();
    }
    // Scheduled even when no look-up could be made, so the search is tried again.
    schedulePilotCheck();
}

// There are three outcomes. A host is connected to; host 0 with layer -1 drops everything and
// schedules no check; host 0 with a real layer connects nothing but keeps the checks going, so the
// search is repeated.
void HostMan::onSectorIdQuerySuccess(u32 hostId, int layer)
{
    sectorRequest_ = nullptr;
    ZLOG(sLog, 4, u"%s: onSectorIdQuerySuccess: host id is 0x%08lx layer %d\n", hostName(), ULL(hostId), layer);
    if (layer != layer_) {
        layer_ = layer;
        // Going from layer 2 to 3 marks the pilot records of layer 2. They are only flagged, which
        // leaves the list intact while it is walked.
        if (layer != -1)
            for (const auto& r : sectors_->records())
                if (r->kind == HostSectorPilot && r->layer != layer)
                    r->toRemove = true;
    }
    if (hostId != 0) {
        HostSectorRecord* r =
            sectors_->connectToHost(ViewServerHostId(HostIdHostIndex(hostId)), HostSectorPilot, layer, now());
        r->lastUse = now();
    } else if (layer == -1) {
        sectors_->dropAll();
        return;
    }
    schedulePilotCheck();
}

// Nothing is restarted here. The check scheduled with the search is still due, and with no request
// pending its limit is 5 s again.
void HostMan::onSectorIdQueryFailure(const WChar* error)
{
    sectorRequest_ = nullptr;
    ZLOG(sLog, 3, u"%s: onSectorIdQueryFailure: could not find pilot %lld sector id: %s\n", hostName(),
         static_cast<long long>(pilotDoid_), error != nullptr ? error : u"");
}

void HostMan::pilotCheck()
{
    if (pilotDoid_ == 0) {
        onSectorIdQuerySuccess(0, -1);
        return;
    }
    if (pilotDupSeen_) {
        pilotDupSeen_ = false;
    } else {
        // A restart kills the pending look-up, so a running one gets more time. With the last dup
        // 8 s old, a search starts if no request is pending, but one in flight is left alone until
        // 10 s have passed.
        const int limit = sectorRequest_ != nullptr ? 10 : 5;
        if (now() - lastPilotDup_ > limit) {
            ZLOG(sLog, 2, u"tag=8f8e0c37 %s: no pilot dups in %d seconds; searching for pilot\n", hostName(), limit);
            restartLookingForPilot();
        }
    }
    schedulePilotCheck();
}

// The pilot's next host is connected to ahead of its dups, without a look-up. Advisories about
// other objects are logged and go no further.
void HostMan::handleMigrationAdvisoryDanim(u64 doid, const u8* data, u32 length)
{
    DobStandardDanim advisory{};
    unsigned used = 0;
    if (DobStandardDanimDemarshal(data, length, &advisory, &used) != Ok || advisory.code != 10)
        return;
    const u32 host = advisory.migrationAdvisory.host;
    const int layer = static_cast<int>(advisory.migrationAdvisory.layer);
    ZLOG(sLog, 4, u"%s::handleMigrationAdvisoryDanim: doid %llu is now on host 0x%08lx layer %d\n", hostName(),
         ULL(doid), ULL(host), layer);
    if (doid != pilotDoid_ || pilotDoid_ == 0)
        return;
    HostSectorRecord* r = sectors_->connectToHost(ViewServerHostId(host), HostSectorPilot, layer, now());
    r->lastUse = now();
    // Extends the connection's life and never shortens it: at time 100 a disconnect due at 108
    // moves to 115, while one due at 130 stays.
    r->disconnectAt = std::max(r->disconnectAt, now() + 15.0);
}

void HostMan::onAdjacentSectors(HostSectorRecord* record, const std::vector<HostSectorEntry>& entries, int layer)
{
    if (entries.empty()) {
        ZLOG(sLog, 5, u"%s-sec-0x%08lx::onAdjacentSectors with no adjacent sectors; layer %d.\n", hostName(),
             ULL(record->hostId), layer);
    } else {
        std::u16string list;
        for (const HostSectorEntry& e : entries) {
            char part[64];
            const int n = std::snprintf(part, sizeof part, "; ihost 0x%08lx dist %.3lf",
                                        static_cast<unsigned long>(e.hostId), e.distance);
            // snprintf returns the length the text would have had, or a negative number on error.
            // The clamp turns 70 into the 63 characters really in the buffer and -1 into none.
            list.append(part, part + std::max(0, std::min(n, static_cast<int>(sizeof part) - 1)));
        }
        ZLOG(sLog, 5, u"%s-sec-0x%08lx::onAdjacentSectors%s layer %d\n", hostName(), ULL(record->hostId),
             list.c_str(), layer);
    }
    // A client with a pilot ignores reports for other layers once it knows its own; while layer_
    // is -1 each layer is taken. A host without a pilot takes them all.
    const bool pilot = pilotDoid_ != 0 && !noPilot_;
    if (pilot && layer_ != -1 && layer != layer_)
        return;
    sectors_->setSectorCapacities(record->hostId, entries, layer, layer_, sectorHostKnown_, pilot, now(),
                                  hostName());
}

// Returns the number of entries written, which never exceeds capacity; connected sectors beyond
// that are left out.
int HostMan::connectedSectors(HostSectorEntry* out, int capacity) const
{
    int n = 0;
    for (const auto& r : sectors_->records())
        if (r->connected && n < capacity)
            out[n++] = {ZivozHostId(HostIdHostIndex(r->hostId)), r->nearestDistance()};
    return n;
}
