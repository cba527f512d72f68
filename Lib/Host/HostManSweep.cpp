// The object host's periodic work: its events, the sweep that visits ten records per pass (login
// expiry, saves to the dob state database, Limbo records deleted after 30 s, the automatic return
// of objects to their owners), and the test faults that kill objects and hold back dups.
#include "Host/HostMan.h"

#include "DobClusterObject/PoxDobCluster.h"
#include "EventApi/PiEventQueue.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "HostApi/PixWobHostFaces.h"
#include "LogApi/Log.h"
#include "Rnd/RndIsaac.h"
#include "Sec/PiSectorMap.h"
#include "Sec/SimpleSectorMap.h"
#include "Tbuf/PiTbufBlock.h"

#include <algorithm>
#include <cmath>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// Ten visits every 0.1 s make at most about 100 records a second. With 500 records each one is
// seen roughly every 5 s, and the work sweepOne does on every tenth visit comes round about every
// 50 s.
constexpr double SweepInterval = 0.1;
constexpr u32 SweepVisits = 10;
constexpr double LimboLifetime = 30.0;
constexpr double AutoRetrievePause = 1200.0;
constexpr double EvilTickInterval = 1.0;
constexpr double DisconnectCheckInterval = 2.0;
constexpr double LayeringCheckInterval = 5.0;
constexpr double AdjacentDisconnectDelay = 120.0;
constexpr u32 PositionModeCarriedAndHidden = 3;
constexpr s64 PostponeDefault = 3600;
// A floor under the delay an object asks for, so an object cannot bring the next attempt closer
// than this many steps.
constexpr s64 PostponeMinimum = 1800;


// Administrators' doids.
bool IsAdministrator(u64 doid) { return doid >= 1 && doid <= 999999; }

}  // namespace

Name HostMan::name() { return Name(name_.c_str()); }

void HostMan::setEventQueue(PiEventQueue* queue)
{
    // The id belongs to the old queue, so the event has to be removed there before queue_ changes.
    // Only the pause is moved here; the periodic events are started by scheduleHostEvents, which
    // needs the queue to be set already. A new queue starts the full pause afresh.
    if (queue_ != nullptr && autoRetrievePause_ != EventIdNull)
        queue_->removeEvent(autoRetrievePause_);
    autoRetrievePause_ = EventIdNull;
    queue_ = queue;
    buddyLinks_.setEventQueue(queue);
    // Buddy links draw from the same generator as the test faults, so seedRandom influences both,
    // and a draw in one shifts the sequence seen by the other. The lambda holds a bare this and
    // must not be called after the host is gone.
    buddyLinks_.setRandom([this] { return randomUnit(); });
    if (queue != nullptr)
        autoRetrievePause_ = queue->addEventWithDelay(this, AutoRetrievePause);
}

void HostMan::scheduleHostEvents()
{
    if (queue_ == nullptr)
        return;
    // Events still pending are removed first, so a second call restarts the three timers instead
    // of leaving two chains running side by side.
    for (unsigned* id : {&evilTick_, &disconnectCheck_, &sweepEvent_}) {
        if (*id != EventIdNull)
            queue_->removeEvent(*id);
        *id = EventIdNull;
    }
    evilTick_ = queue_->addEventWithDelay(this, EvilTickInterval);
    disconnectCheck_ = queue_->addEventWithDelay(this, DisconnectCheckInterval);
    sweepEvent_ = queue_->addEventWithDelay(this, SweepInterval);
}

void HostMan::removeHostEvents()
{
    if (queue_ == nullptr)
        return;
    if (sectorRequest_ != nullptr) {
        PixRequest* request = sectorRequest_;
        // The member is cleared before the cancel, so anything that runs from inside cancelRequest
        // already finds no request pending.
        sectorRequest_ = nullptr;
        request->cancelRequest();
    }
    // This list has to name every timer id the host can have pending, the one-shot ones included.
    // An id left out would let its event still reach onEvent after the host meant to stop.
    for (unsigned* id : {&evilTick_, &disconnectCheck_, &sweepEvent_, &autoRetrievePause_, &layeringCheck_,
                         &pilotCheck_, &abandonRetryTimer_}) {
        if (*id != EventIdNull)
            queue_->removeEvent(*id);
        *id = EventIdNull;
    }
}

void HostMan::onEvent(unsigned id)
{
    // In each branch the id is cleared before the work, since a fired event is used up and the
    // work may test the id: layeringCheck starts its next event only when it finds the id null.
    // The repeating branches schedule again after the work, so a slow pass delays the next one
    // rather than piling up events.
    if (id == evilTick_) {
        evilTick_ = EventIdNull;
        evilTick();
        evilTick_ = queue_->addEventWithDelay(this, EvilTickInterval);
    } else if (id == disconnectCheck_) {
        disconnectCheck_ = EventIdNull;
        // In the server role a record goes only when its own disconnectAt has come; how long it
        // was unused or which layer it has plays no part.
        if (serverRole_) {
            // The due records are collected first because remove erases from the very vector this
            // loop walks.
            std::vector<HostSectorRecord*> due;
            for (const auto& r : sectors_->records())
                if (r->disconnectAt != 0 && r->disconnectAt <= now())
                    due.push_back(r.get());
            for (HostSectorRecord* r : due) {
                ZLOG(sLog, 4, u"Delayed disconnecting from sector %u\n", r->sectorNumber);
                sectors_->remove(r);
            }
        } else {
            sectors_->disconnectCheck(now(), layer_);
        }
        disconnectCheck_ = queue_->addEventWithDelay(this, DisconnectCheckInterval);
    } else if (id == pilotCheck_) {
        pilotCheck_ = EventIdNull;
        pilotCheck();
    } else if (id == sweepEvent_) {
        sweepEvent_ = EventIdNull;
        sweepThobs();
        sweepEvent_ = queue_->addEventWithDelay(this, SweepInterval);
    } else if (id == abandonRetryTimer_) {
        abandonRetryTimer_ = EventIdNull;
        abandonRetry_.clear();
        processAbandonQueue();
    } else if (id == layeringCheck_) {
        layeringCheck_ = EventIdNull;
        layeringCheck();
    } else if (id == autoRetrievePause_) {
        // Nothing is started when the pause ends; clearing the id is the whole effect.
        autoRetrievePause_ = EventIdNull;
    }
}

// --- load layering -----------------------------------------------------------------------------------

void HostMan::setSectorHost(u32 hostId)
{
    sectorHost_ = hostId;
    sectorHostKnown_ = true;
    // -1 stands for no known layer and stays if the map is absent or does not list the host. With
    // it disconnectCheck skips its layer test and connectAdjacentSectors finds no hosts to connect
    // to.
    layer_ = -1;
    if (PiSector* sector = sectorMap_ != nullptr ? sectorMap_->sectorForHost(hostId) : nullptr)
        layer_ = sector->layerOfHost(hostId);
    // The first check comes one interval later. Testing the id keeps a repeated call from starting
    // a second timer.
    if (queue_ != nullptr && layeringCheck_ == EventIdNull)
        layeringCheck_ = queue_->addEventWithDelay(this, LayeringCheckInterval);
}

void HostMan::layeringCheck()
{
    // This host's sector and its layer there; a host the map does not list keeps no connections.
    PiSector* sector = sectorMap_ != nullptr && sectorHostKnown_ ? sectorMap_->sectorForHost(sectorHost_) : nullptr;
    // A missing map is not taken as absence: connections are dropped only when there is a map and
    // it yields no sector, which is also the case while the sector host is not known. layer_ then
    // keeps its last value.
    if (sectorMap_ != nullptr && sector == nullptr)
        sectors_->dropAll();
    if (sector != nullptr)
        layer_ = sector->layerOfHost(sectorHost_);
    if (loadSource_ != nullptr) {
        u32 sobs = 0;
        for (HostManDira* d : list_)
            sobs += d->kind() == DiraTypeSob;
        // The load is noted before the report is encoded, so buddies receive this check's figures
        // and not those of the previous one.
        layering_.noteLoad(layering_.checkLoad(loadSource_, loadOverride_, diraLimit_, sobs, sectorHost_));
        buddyLinks_.sendReport(HostLoadLayering::encodeLoadReport(layering_.load(), layering_.overloaded()));
        // While no buddies are counted, each check looks them up again, so a host that started
        // before its map was filled finds them later without a map update.
        if (layering_.report().buddyCount == 0)
            refreshBuddies();
    }
    layering_.derivePrimaryLoadHost();
    if (sector != nullptr)
        connectAdjacentSectors(sector);
    // This method also runs straight from onSectorMapUpdate while its timer is pending; the id
    // test leaves that timer alone.
    if (queue_ != nullptr && layeringCheck_ == EventIdNull)
        layeringCheck_ = queue_->addEventWithDelay(this, LayeringCheckInterval);
}

void HostMan::connectAdjacentSectors(PiSector* sector)
{
    SectorAdjacencyOut adjacent;
    sector->adjacentSectors(&adjacent);
    // The host of this host's layer in each sector next to it (0: that sector has no such layer).
    std::vector<std::pair<u32, u16>> listed;
    // The count is clamped so the loop cannot run past the array. Sectors lacking this layer are
    // still listed, with host 0, and so count in the size comparison below.
    for (int i = 0; i < std::min(adjacent.count, SectorMaxAdjacent); ++i)
        if (PiSector* s = adjacent.sectors[i])
            listed.emplace_back(layer_ >= 0 ? s->hostAt(layer_) : 0, s->sectorId());
    auto isListed = [&](u32 hostId) {
        return hostId != 0 &&
               std::any_of(listed.begin(), listed.end(), [&](const auto& l) { return l.first == hostId; });
    };
    const auto& records = sectors_->records();
    // Equal sizes with each record listed are taken as no change. With three neighbours of which
    // one has no host on this layer, three are listed against two records, so the longer way is
    // taken; it ends with the same two records, as connectToHost returns those already there.
    const bool same = records.size() == listed.size() &&
                      std::all_of(records.begin(), records.end(), [&](const auto& r) { return isListed(r->hostId); });
    if (same) {
        // A sector that left and came back before its two minutes were over keeps its connection,
        // because the pending disconnect is called off here.
        for (const auto& r : records)
            r->disconnectAt = 0;
        return;
    }
    // Records of sectors no longer next to this one go after two minutes.
    for (const auto& r : records)
        if (isListed(r->hostId))
            r->disconnectAt = 0;
        else if (r->disconnectAt == 0)
            r->disconnectAt = now() + AdjacentDisconnectDelay;
    for (const auto& [hostId, sectorId] : listed)
        if (hostId != 0) {
            // For a host already connected this returns the existing record with its layer
            // refreshed, so calling it on each check adds no duplicates. The sector number is
            // written every time since the map may have renumbered it.
            HostSectorRecord* r = sectors_->connectToHost(hostId, HostSectorAdjacent, layer_, now());
            r->sectorNumber = sectorId;
        }
}

void HostMan::setCluster(PoxDobCluster* cluster)
{
    // refreshBuddies also reads cluster_ for address lookups. A null cluster ends the map updates
    // too.
    cluster_ = cluster;
    setSectorMapUpdates(cluster != nullptr ? cluster->sectorMapUpdateFace() : nullptr);
}

void HostMan::setSectorMapUpdates(PixSectorMapUpdateFace* updates)
{
    // The host leaves the old face before the pointer is replaced; otherwise the old face would go
    // on calling it, with no pointer left to unregister through.
    if (sectorMapUpdates_ != nullptr)
        sectorMapUpdates_->removeObserver(this);
    sectorMapUpdates_ = updates;
    if (updates != nullptr)
        updates->addObserver(this);
}

void HostMan::onSectorMapUpdate()
{
    ZLOG(sLog, 4, u"SCUT: onSectorMapUpdate( %s )\n", hostName());
    if (sectorHostKnown_) {
        // The check comes first because it may add or drop records; the loop after it then numbers
        // the records that remain. A host the map does not know gets sector number 0.
        layeringCheck();
        for (const auto& r : sectors_->records()) {
            PiSector* s = sectorMap_ != nullptr ? sectorMap_->sectorForHost(r->hostId) : nullptr;
            r->sectorNumber = s != nullptr ? s->sectorId() : 0;
        }
    }
    refreshBuddies();
}

void HostMan::refreshBuddies()
{
    // Buddies exist to exchange load reports, so without a load source no links are made.
    if (loadSource_ == nullptr)
        return;
    PiSector* sector = sectorMap_ != nullptr && sectorHostKnown_ ? sectorMap_->sectorForHost(sectorHost_) : nullptr;
    if (sector == nullptr) {
        buddyLinks_.removeAll();
    } else {
        u32 hosts[64];
        // getHosts may report more hosts than the buffer takes, so the count is clamped before it
        // is used as a loop bound.
        const int count = std::min(sector->getHosts(hosts, 64), 64);
        ZLOG(sLog, 4, u"SCUT: onSectorMapUpdate says I (%s) am in a sector with %d layers\n", hostName(), count);
        std::vector<u32> buddies;
        for (int i = 0; i < count; ++i)
            if (hosts[i] != sectorHost_) {
                ZLOG(sLog, 5, u"SCUT: onSectorMapUpdate (%s) looking at buddy %d/%d: 0x%x\n", hostName(), i, count,
                     hosts[i]);
                buddies.push_back(hosts[i]);
            }
        // Without a connection manager of its own the host uses the environment's.
        if (buddyLinks_.connectionManager() == nullptr && env_ != nullptr)
            buddyLinks_.setConnectionManager(GetEtpConnectionManager(env_));
        // A lookup set explicitly wins over the cluster's. The cluster's lambda keeps the pointer
        // as it is now, so a later setCluster takes effect here only at the next refresh.
        if (addrLookup_)
            buddyLinks_.setAddrLookup(addrLookup_);
        else if (cluster_ != nullptr)
            buddyLinks_.setAddrLookup(
                [cluster = cluster_](u32 id, PixDobClusterHostAddrUser* user) { return cluster->tnsToHostAddr(id, user); });
        // This comes last so that the connection manager and the lookup are in place when links to
        // new hosts are needed. The host itself was left out of the list above.
        buddyLinks_.setHosts(buddies);
    }
    layering_.derivePrimaryLoadHost();
}

// --- the sweep ---------------------------------------------------------------------------------------

void HostMan::sweepThobs()
{
    // The cursor counts records from the head (newest first); a walk past the end starts over.
    u32 visited = 0;
    // Doids are gathered first and looked up again afterwards, because sweepOne can delete records
    // and so invalidate both iterators and pointers into the list.
    std::vector<u64> doids;
    doids.reserve(SweepVisits);
    auto it = list_.begin();
    u32 index = 0;
    // The cursor is a position, not an iterator, so it survives changes to the list; if the list
    // shrank below it, the walk starts at the head. With 25 records and the cursor at 20, a pass
    // visits 20 to 24, then 0 to 4, and leaves the cursor at 5.
    if (sweepCursor_ < list_.size()) {
        std::advance(it, sweepCursor_);
        index = sweepCursor_;
    }
    while (visited < SweepVisits && !list_.empty()) {
        if (it == list_.end()) {
            it = list_.begin();
            index = 0;
        }
        doids.push_back((*it)->doid());
        ++it;
        ++index;
        ++visited;
        // A list shorter than ten ends the pass after one round, so no record is visited twice in
        // it.
        if (visited >= list_.size())
            break;
    }
    sweepCursor_ = index;
    for (u64 doid : doids)
        if (HostManDira* dira = findDira(doid))
            sweepOne(dira);
}

void HostMan::sweepOne(HostManDira* dira)
{
    ++dira->sweepPhase_;
    maybeUpdateLoginState(dira);
    // A true result ends the visit here, before any later step touches the record.
    if (dira->abandonCheck(false))
        return;
    dira->migrateRequest();
    // The costlier work is done on every tenth visit to this record, counted per record and not
    // per pass. The three branches exclude each other: operating sobs are saved, other operating
    // objects stash, and the rest are looked at for Limbo expiry.
    if (dira->sweepPhase_ % 10 == 0) {
        if (dira->kind() == DiraTypeSob && dira->isOperating()) {
            dira->maybeWriteToDobStateDatabase(false);
        } else if (dira->isOperating()) {
            dira->maybeStashUuDasps();
        } else if (dira->state() == DiraStateLimbo && dira->limboTime() != 0 &&
                   now() - dira->limboTime() > LimboLifetime) {
            // The Limbo clock is restarted before the attempt, so a record that is not deleted
            // waits another 30 s before the next try. The return matters because the record may no
            // longer exist after the call.
            dira->setLimboTime(now());
            maybeDeleteDira(dira->doid());
            return;
        }
    }
    retrieveBookkeeping(dira);
    // The scuttle check applies to sobs that are avatars or have an owner, and only during the 30
    // s after switchTime_.
    u64 owner = 0;
    if (dira->kind() == DiraTypeSob && (dira->isAvatar() || (dira->ownerDoid(&owner) && owner != 0)) &&
        now() - dira->switchTime_ <= 30.0)
        dira->layerScuttleCheck();
}

void HostMan::retrieveBookkeeping(HostManDira* dira)
{
    // One visit does at most one step of the cycle: track when the object was put down, negotiate
    // a retrieve step, and on a later visit, once that step has passed, return the object to its
    // owner. Each stage relies on the steps stored by an earlier visit.
    if (dira->kind() != DiraTypeSob || dira->state() != DiraStateOperating || !dira->localKnown() ||
        dira->object() == nullptr)
        return;
    PixWobAutoRepossessable* face = nullptr;
    // Calls into the object go through callObject, whose false result means the object threw.
    // Results are therefore preset to values that hold if the call fails.
    dira->callObject([&](PiDira* o) {
        face = static_cast<PixWobAutoRepossessable*>(o->getInterface(StringId(u"PixWobAutoRepossessable"), -1));
    });
    if (face == nullptr)
        return;
    const u64 step = currentStepNumber();
    u64 owner = 0;
    dira->ownerDoid(&owner);
    const bool hidden = dira->localRecord().posMode == PositionModeCarriedAndHidden;
    // The dropped step: set when put down, cleared while carried and hidden.
    if (owner != 0 && owner != 1 && dira->retrieveKnown_) {
        if (hidden && dira->droppedStep() != 0)
            dira->setDroppedStep(0);
        else if (!hidden && dira->droppedStep() == 0)
            dira->setDroppedStep(step);
    }
    // Objects without an owner, or owned by doids 1 to 999999, stop here and get no retrieve step.
    // Owners from 2 upward have still had their dropped step tracked above.
    if (owner == 0 || IsAdministrator(owner))
        return;
    // Carried, with neither step set, there is nothing to undo, and the object need not be called.
    if (hidden && dira->retrieveStep() == 0 && dira->droppedStep() == 0)
        return;
    // A hidden object counts as held without being asked, and its multiplier stays 1, so the
    // multiplier 0 case at the end cannot apply to it.
    bool held = hidden;
    int reward = 0;
    int multiplier = 1;
    if (!hidden) {
        const bool alive = dira->callObject([&](PiDira*) {
            held = face->inUse();
            face->retrieveParameters(&reward, &multiplier);
        });
        if (!alive) {
            ZLOG(sLog, 3, u"%s: Doid %llu threw exception inside doSync!\n", hostName(), ULL(dira->doid()));
            return;
        }
    }
    const bool retain = dira->retrieve_.retrieve.retain != 0;
    // Being held clears the retrieve step, so the time runs afresh once the object is free again.
    // With retain set the step survives and the checks below go on.
    if (held && !retain) {
        if (dira->retrieveStep() != 0)
            dira->setRetrieveStep(0);
        return;
    }
    // The calls above run the object's own code, so the object is tested again before anything
    // more is done with it.
    if (dira->object() == nullptr)
        return;
    // The first free visit only settles the time. The return can therefore not happen on the visit
    // that negotiated it.
    if (dira->staticKnown() && dira->retrieveStep() == 0) {
        dira->negotiateRetrieveTime(step, reward, multiplier);
        return;
    }
    if (dira->retrieveKnown_ && dira->retrieveStep() != 0 && step > dira->retrieveStep() && !autoRetrievePaused()) {
        ZLOG(sLog, 4, u"initiating auto-retrieve of doid %llu (retrieve step %llu, current %llu, owner %llu)\n",
             ULL(dira->doid()), ULL(dira->retrieveStep()), ULL(step), ULL(owner));
        s64 delay = PostponeDefault;
        StringId objectName;
        bool postpone = false;
        // If this call fails, postpone stays false and the return goes ahead. If the object
        // postpones without giving a delay, the default counts: at step 100000 that means 103600,
        // while a requested delay of 60 is raised to 1800 and gives 101800.
        dira->callObject([&](PiDira*) { postpone = face->postpone(&delay, &objectName); });
        if (postpone) {
            if (dira->retrieveStep() != 0 && !retain)
                dira->setRetrieveStep(step + static_cast<u64>(std::max(delay, PostponeMinimum)));
            return;
        }
        // On failure both steps stay as they are, so the next visit tries again.
        if (!dira->returnToInventory()) {
            ZLOG(sLog, 3, u"Postponing auto-retrieve of doid %llu for owner %llu because setting edprop failed\n",
                 ULL(dira->doid()), ULL(owner));
            return;
        }
        dira->setDroppedStep(0);
        if (!retain)
            dira->setRetrieveStep(0);
        return;
    }
    if (multiplier == 0) {
        // Reached only when no return was due or the pause is running. The preset true means a
        // failed call changes nothing. Otherwise the retrieve step is cleared, to be negotiated
        // anew on a later visit, and the host-wide pause ends for all objects, not just this one.
        bool flag = true;
        dira->callObject([&](PiDira*) { flag = face->flag(); });
        if (!flag) {
            if (dira->retrieveStep() != 0)
                dira->setRetrieveStep(0);
            if (autoRetrievePause_ != EventIdNull && queue_ != nullptr)
                queue_->removeEvent(autoRetrievePause_);
            autoRetrievePause_ = EventIdNull;
            dira->callObject([&](PiDira*) { face->setFlag(1); });
        }
    }
}

// --- test faults -----------------------------------------------------------------------------------

bool HostMan::addEvilDoid(u64 doid)
{
    // These lists hold exemptions: evilKill spares the doids and clides named in them. False tells
    // the caller the doid was already listed.
    if (std::find(evil_.doids.begin(), evil_.doids.end(), doid) != evil_.doids.end())
        return false;
    evil_.doids.push_back(doid);
    return true;
}

bool HostMan::removeEvilDoid(u64 doid)
{
    auto it = std::find(evil_.doids.begin(), evil_.doids.end(), doid);
    if (it == evil_.doids.end())
        return false;
    evil_.doids.erase(it);
    return true;
}

bool HostMan::addEvilClide(const StringId& clide)
{
    if (std::find(evil_.clides.begin(), evil_.clides.end(), clide) != evil_.clides.end())
        return false;
    evil_.clides.push_back(clide);
    return true;
}

bool HostMan::removeEvilClide(const StringId& clide)
{
    auto it = std::find(evil_.clides.begin(), evil_.clides.end(), clide);
    if (it == evil_.clides.end())
        return false;
    evil_.clides.erase(it);
    return true;
}

void HostMan::seedRandom(u32 seed) { random_->seed(seed); }

// Dividing by 2^32 gives a value from 0 up to but not including 1, so a rate of 0 never hits and a
// rate of 1 always does.
double HostMan::randomUnit() { return random_->random32() / 4294967296.0; }

void HostMan::evilTick()
{
    // The options window needs the window manager; the request to open it is only logged.
    if (env_ != nullptr && env_->integerVariable(StringId(u"hmEvil"), 0) != 0) {
        // The variable is reset at once, so one request is logged once and not every second.
        env_->setIntegerVariable(StringId(u"hmEvil"), 0, true);
        ZLOG(sLog, 4, u"%s: the test-fault options window is not available here\n", hostName());
    }
    // One draw decides between both faults, so a tick causes at most one. With a bounce rate of
    // 0.01 and a shootdown rate of 0.02, a draw of 0.005 bounces, 0.02 shoots down and 0.5 does
    // nothing.
    const double r = randomUnit();
    if (r < evil_.bounceRate)
        evilKill(true);
    else if (r - evil_.bounceRate < evil_.shootdownRate)
        evilKill(false);
}

bool HostMan::evilKill(bool bounce)
{
    if (list_.empty())
        return false;
    const double r = randomUnit();
    // The pick counts from 1: with ten records a draw of 0.42 gives 5, the fifth record. A draw of
    // 0 would give 0 and is raised to 1.
    const u32 pick = std::max<u32>(1, static_cast<u32>(std::ceil(r * static_cast<double>(list_.size()))));
    auto it = list_.begin();
    std::advance(it, std::min<size_t>(pick, list_.size()) - 1);
    HostManDira* dira = *it;
    // No other record is tried when the pick is exempt or not operating, so such records lower the
    // real rate of kills.
    if (std::find(evil_.clides.begin(), evil_.clides.end(), dira->clide()) != evil_.clides.end() ||
        std::find(evil_.doids.begin(), evil_.doids.end(), dira->doid()) != evil_.doids.end() ||
        dira->state() != DiraStateOperating)
        return false;
    // The flag is set before killObject so that whatever the kill sets off can already tell which
    // fault it was.
    if (bounce)
        dira->evilBounce_ = true;
    else
        dira->evilShootDown_ = true;
    ZLOG(sLog, 3, u"%s: evilly killing %s:%lld\n", hostName(), HostClideText(dira->clide()), LL(dira->doid()));
    ZLOG(sLog, 3, u"%s-%lld: terminated at %lld\n", hostName(), LL(dira->doid()), LL(currentStepNumber()));
    dira->killObject();
    return true;
}

void HostMan::evilDupFilter(HostManDira* dira, int dupType, const PiTbufBlock* payload)
{
    // Nothing held back, nothing to fix and no delays asked for: every dup takes this way.
    if (!dira->evilHeld_ && !dira->evilFixPending_ && !(evil_.daspDelayRate > 0) && !(evil_.deveDelayRate > 0) &&
        !(evil_.danimDelayRate > 0))
        return;
    const double r = randomUnit();
    const double t = now();
    const WChar* clide = HostClideText(dira->clide_);
    // An object holds at most one copy. Until it is released, further dups neither replace it nor
    // start a delay of their own.
    if (dira->evilHeld_) {
        // A held copy goes once its delay has passed; it is not delivered a second time.
        if (t >= dira->evilHeldRelease_) {
            ZLOG(sLog, 4, u"%s-%s:%lld: evilly duplicating dup type %d\n", hostName(), clide, LL(dira->doid()),
                 dira->evilHeldType_);
            // Only a released dasp asks for a fix; the next dup to come by, whatever its type,
            // clears the flag below.
            if (dira->evilHeldType_ == HostDupDasp)
                dira->evilFixPending_ = true;
            dira->evilHeld_ = false;
            dira->evilHeldCopy_.clear();
            dira->evilHeldCopy_.shrink_to_fit();
        }
        return;
    }
    if (dira->evilFixPending_) {
        dira->evilFixPending_ = false;
        ZLOG(sLog, 4, u"%s-%s:%lld: evilly fixing dup type %d\n", hostName(), clide, LL(dira->doid()), dupType);
        return;
    }
    // -1 means no delay was chosen, as 0 is a valid one. Dasp and danim reuse the draw that passed
    // the rate test, so a rate of 0.1 with a range of 20 gives delays below 2 s; deve draws again
    // and can reach nearly the full 20.
    double delay = -1;
    if (dupType == HostDupDasp && r < evil_.daspDelayRate)
        delay = r * evil_.daspDelayRange;
    else if (dupType == HostDupDeve && r < evil_.deveDelayRate)
        delay = randomUnit() * evil_.deveDelayRange;
    else if (dupType == HostDupDanim && r < evil_.danimDelayRate)
        delay = r * evil_.danimDelayRange;
    if (delay < 0)
        return;
    dira->evilHeld_ = true;
    dira->evilHeldType_ = dupType;
    dira->evilHeldRelease_ = t + delay;
    dira->evilHeldCopy_.assign(payload->roData(), payload->roData() + payload->length());
    ZLOG(sLog, 4, u"%s-%s:%lld: evilly delaying dup type %d\n", hostName(), clide, LL(dira->doid()), dupType);
}
