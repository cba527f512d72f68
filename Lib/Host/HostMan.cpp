/*
 * Keeps one record per doid, in a table for lookup and a list for walking, and takes it from limbo
 * through loading and operation to removal. Incoming dups enter at receiveDup, which finds or
 * makes the record, filters by its state and kind, stores dasps in the record's slots, hands the
 * data to its object and passes on everything but deves to the distributor. A dup carries one
 * reference to its payload, and receiveDup gives that reference up on every path. The same records
 * serve the dup source calls, the index walks and the interface lookups. setRunMode starts the
 * work through goOperating, which uses the environment, fact receiver and cluster set before it.
 */
#include "Host/HostMan.h"

#include "Causality/CausalityScopes.h"
#include "Dob/DobConstants.h"
#include "Dob/DobFunctions.h"
#include "DobClusterObject/PoxDobCluster.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Env/PixEnvironment.h"
#include "Fact/FactDatagram.h"
#include "Fact/PoxFactMan.h"
#include "Fact/PoxFactSender.h"
#include "Host/HostDeveTiming.h"
#include "Host/HostDiraMapRequest.h"
#include "Host/HostEnvelopeFactSink.h"
#include "Host/HostInspectorNodes.h"
#include "HostApi/PixUuDobMan.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "Rnd/RndIsaac.h"
#include "ScriptHook/ScriptHookTree.h"
#include "Tns/TnsHostId.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

const WChar* Chars(const StringId& s) { return HostClideText(s); }

// An object that is migrating out still runs here, so it goes on getting deves, danims and digests
// until it has left.
bool IsDelivering(int state) { return state == DiraStateOperating || state == DiraStateMigratingOut; }

}  // namespace

namespace {

// The interned text of "corpse", made once in the system domain and kept for the process.
const WChar* CorpseChars()
{
    static const StringId* const corpse = [] {
        FidSystemScope system;
        return new StringId(u"corpse");
    }();
    return corpse->chars();
}

// Interned texts are equal exactly when their addresses are.
bool IsDeadClideChars(const WChar* chars) { return chars == nullptr || chars[0] == 0 || chars == CorpseChars(); }

}  // namespace

bool IsDeadClide(const StringId& clide) { return IsDeadClideChars(clide.chars()); }

bool IsLiveClide(const StringId& clide, bool visible) { return !IsDeadClide(clide) && visible; }

// Applies the rule of IsLiveClide to a decoded static dasp: a record with visible 0 is not live
// whatever its clide says, and a visible one is not live when its clide is null, empty or corpse.
bool IsLiveStaticDasp(const DobStandardDaspStatic& record)
{
    return record.visible != 0 && !IsDeadClideChars(record.clide.chars());
}

HostMan* NewHostMan() { return new HostMan(); }

HostMan::HostMan()
{
    random_ = NewRndIsaac();
    watchSectorRemovals();
    addEvilClide(StringId(u"VectorThreedTerrainModification"));
    addEvilDoid(301);
}

HostMan::~HostMan()
{
    // The inspector node is reference-counted and may outlive the host if someone else holds it,
    // so its host pointer is cleared before anything else is taken down.
    if (inspectorNode_ != nullptr) {
        inspectorNode_->forgetHost();
        if (env_ != nullptr && GetScriptHookRootNode(env_) != nullptr)
            RemoveScriptHookNodeFromRoot(env_, u"thobs");
        inspectorNode_->releaseScriptHookNodeRef();
        inspectorNode_ = nullptr;
    }
    removeHostEvents();
    closeDatagrams();
    setSectorMapUpdates(nullptr);
    abandonCheckpoints_.reset();
    deleteAllThobs();
    deleteZivozService();
    random_->deleteMe();
}

// The buffer must hold HostNameMaxLength + 1 characters, since setName cuts longer names to that
// length and the closing zero comes on top.
void HostMan::copyName(WChar* out)
{
    if (out == nullptr)
        return;
    std::copy(name_.begin(), name_.end(), out);
    out[name_.size()] = 0;
}

// The environment hands variables back as untyped pointers, so the cast to the exact base class
// matters: a reader casts back to PixRemoteClock, and the address of another base of this object
// would not fit.
void HostMan::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    if (env != nullptr)
        env->setVariable(StringId(u"timeRemoteClock"), static_cast<PixRemoteClock*>(this), true);
}

void HostMan::setName(const WChar* name)
{
    name_.assign(name != nullptr ? name : u"");
    if (name_.size() > HostNameMaxLength)
        name_.resize(HostNameMaxLength);
    // A new layering object starts empty, so renaming the host drops its buddies, its load and its
    // overloaded state. Set the name before the buddies.
    layering_ = HostLoadLayering(name_.c_str());
    buddyLinks_.setHostName(name_.c_str());
}

// Links both ways: the distributor gets the dups that distributeDup passes on, and it can ask this
// host for stored dasps. After a null, distributeDup releases the payloads instead.
void HostMan::setDistributor(PixDobDupSink* distributor)
{
    distributor_ = distributor;
    if (distributor != nullptr)
        distributor->setDupSource(this);
}

void HostMan::setOwnHostAddress(u32 ip, u16 port) { ownHostAddress_ = MakeHostAddr(ip, port); }

// Raw facts reach the envelope through the sink, while zivoz facts come to the host itself. With a
// fact receiver set, openDatagrams opens no endpoint and sendDatagram uses the receiver's UDP
// sender.
void HostMan::setFactMan(PoxFactMan* factMan)
{
    factMan_ = factMan;
    factSink_.reset();
    if (factMan != nullptr) {
        factSink_ = std::make_unique<HostEnvelopeFactSink>(&envelope_);
        factMan->addRawFactHandler(u"", factSink_.get());
        factMan->addFactHandler(u"zivoz", this);
    }
}

// Without a queue or a clock the time is 0, so code that compares stamps sees no time pass.
double HostMan::now() const
{
    return queue_ != nullptr && queue_->timeClock() != nullptr ? queue_->timeClock()->time() : 0.0;
}

u64 HostMan::currentStepNumber() { return world_ != nullptr ? world_->currentStepNumber() : 0; }

// Hands out the start time reserved earlier and reserves the next one. With nextStart_ 10, spacing
// 0.5 and now 12, the first call returns 10, which is already due, and sets 12.5; a second call at
// 12 returns 12.5 and sets 13. With spacing switched off nextStart_ stays as it is.
double HostMan::nextStartTime(double now)
{
    const double start = nextStart_;
    if (!noStartSpacing_)
        nextStart_ = std::max(nextStart_, now) + startSpacing_;
    return start;
}

// Modes change one step at a time, with frozen between reboot and operating. Going from reboot to
// operating passes through frozen and runs goOperating once; going back closes the datagram
// endpoint on the way to frozen. The mode asked for must be one of these three, since the loop
// ends only on reaching it.
void HostMan::setRunMode(int mode)
{
    while (runMode_ != mode) {
        if (runMode_ == RunModeReboot) {
            runMode_ = RunModeFrozen;
        } else if (runMode_ == RunModeFrozen) {
            if (mode == RunModeOperating) {
                // Set before goOperating so that code called from there already finds the host
                // operating; loadSob, for one, schedules a poll only in this mode.
                runMode_ = RunModeOperating;
                goOperating();
            } else {
                runMode_ = RunModeReboot;
            }
        } else {
            runMode_ = RunModeFrozen;
            closeDatagrams();
        }
    }
}

// A host without a fact receiver sends its host updates through a datagram endpoint of the
// cluster's network host, on a port of its own.
void HostMan::openDatagrams()
{
    if (factMan_ != nullptr || datagrams_ != nullptr || cluster_ == nullptr || cluster_->inetStack() == nullptr)
        return;
    datagrams_ = cluster_->inetStack()->newUdpSocket();
    // bind returns nonzero on failure. The endpoint is then deleted and the pointer cleared, so
    // that sendDatagram reports a missing sender and the next goOperating tries again.
    if (datagrams_ != nullptr && datagrams_->bind(0, 0)) {
        ZLOG(sLog, 3, u"%s: cannot open a datagram endpoint for host updates\n", hostName());
        datagrams_->deleteMe();
        datagrams_ = nullptr;
    }
}

void HostMan::closeDatagrams()
{
    if (datagrams_ != nullptr)
        datagrams_->deleteMe();
    datagrams_ = nullptr;
}

// May run more than once in a host's life, each time the mode comes back to operating. The
// datagram endpoint, a user's key directory and the inspector node are therefore set up only when
// they are missing, and the statistics are added to with 0 rather than set.
void HostMan::goOperating()
{
    // 1. Objects are made through the world (setWorld).
    // 2. On a server the cluster's address validator is given by the application
    //    (setClusterAddrValidator) and the host serves its session-key directory; a user's host
    //    takes the login's directory, unless the application gave it one (setSessionKeyDirectory).
    // 3. Host updates leave through the fact receiver's UDP sender (setFactMan), or without one
    //    through a datagram endpoint of the cluster's network host.
    if (serverRole_ && env_ != nullptr)
        env_->setVariable(StringId(u"loginServiceSessionKeyDirectory"),
                          static_cast<PixLoginServiceSessionKeyDirectory*>(this), true);
    else if (!serverRole_ && env_ != nullptr && keys_ == nullptr)
        keys_ = static_cast<PixLoginServiceSessionKeyDirectory*>(
            env_->variable(StringId(u"loginServiceSessionKeyDirectory")));
    // Pilot dups of an earlier operating period no longer count. Until a new one arrives
    // timeSinceLastPilotDup measures from clock time 0, and pilotDupSeen_ tells that case apart.
    pilotDupSeen_ = false;
    lastPilotDup_ = 0;
    openDatagrams();
    // 4. Poll every record, the n-th in list order n x 0.05 s from now.
    int n = 0;
    for (HostManDira* d : list_)
        d->schedulePoll(0.05 * n++);
    // 5. The host's statistics, made known without disturbing counts kept already.
    if (PixSysStatValues* stats = GetSysStatValues())
        for (const char* name : {"DiraMigrateIn", "Sob", "Clob", "Avatar", "SobAbandon", "GoHibernate", "StopHibernate",
                                 "SobAdd", "DiraMigrateOut", "PostponedMigrations"})
            stats->addToLastValue(name, 0);
    // 6. The broadcaster's listener comes with the broadcaster.
    // 7. The test-fault tick, the disconnect check and the dira sweep, and the UuDobMan sector
    //    connection when a uudob manager is set. The pilot search, the snoop and the layering
    //    check come with the sector connections.
    scheduleHostEvents();
    if (uuDobMan_ != nullptr)
        uuDobManSector();
    // 8. The sector-map observer registers here with the sector connections.
    // 9. Client role: the records under the script-hook root as "thobs".
    if (!serverRole_ && env_ != nullptr && inspectorNode_ == nullptr && GetScriptHookRootNode(env_) != nullptr) {
        auto* node = ZAMTA_NEW(HostManNode)(this);
        node->acquireScriptHookNodeRef();
        if (AddScriptHookNodeToRoot(env_, node, u"thobs") == Ok) {
            inspectorNode_ = node;
        } else {
            node->releaseScriptHookNodeRef();
            node->releaseScriptHookNodeRef();
        }
    }
    // 10. The data-warehouse fact sender is taken here with the data warehouse.
}

// --- records ---------------------------------------------------------------------------------

HostManDira* HostMan::createDira(u64 doid)
{
    // The caller must have found no record for this doid. The record starts in limbo with no
    // object; addDira, loadSob or a live static dasp takes it further.
    ZLOG(sLog, 5, u"%s: HostMan::createDira( %llu )\n", hostName(), ULL(doid));
    auto* dira = new HostManDira(this, doid);
    table_.insert(doid, dira);
    list_.push_front(dira);
    // A record at the front moves all the others up by one index, so the position cached by diraAt
    // no longer fits.
    cursorValid_ = false;
    dira->setState(DiraStateLimbo);
    dira->setLimboTime(now());
    // Spreads the records over 100 sweep phases by their doid's hash: a hash of 1234 gives phase
    // 34.
    dira->sweepPhase_ = DoidHash(doid) % 100;
    if (inspectorNode_ != nullptr)
        inspectorNode_->addRecord(doid);
    return dira;
}

HostManDira* HostMan::findOrCreateDira(u64 doid)
{
    HostManDira* dira = findDira(doid);
    return dira != nullptr ? dira : createDira(doid);
}

// Ends in one of three ways: the deletion is put off while an abandon checkpoint is unanswered,
// the record is shut down but kept while map requests wait on it, or it is deleted. A caller must
// not use its record pointer afterwards without looking the doid up again.
void HostMan::maybeDeleteDira(u64 doid)
{
    ZLOG(sLog, 5, u"%s: HostMan::maybeDeleteDira( %llu )\n", hostName(), ULL(doid));
    HostManDira* dira = findDira(doid);
    if (dira == nullptr)
        return;
    if (aggressiveAbandonInFlight(doid)) {
        ZLOG(sLog, 5, u"%s: HostMan::maybeDeleteDira( %llu ): deleting once its abandon checkpoint is answered\n",
             hostName(), ULL(doid));
        deleteWhenAnswered_.insert(doid);
        return;
    }
    deleteWhenAnswered_.erase(doid);
    // The carrier keeps the doids of its riders, so this one is taken off before the record can
    // go.
    if (HostManDira* carrier = dira->riderOf_ != 0 ? findDira(dira->riderOf_) : nullptr)
        carrier->riders_.erase(doid);
    dira->terminated();
    // The flag is cleared along with the count because the record may survive this call and come
    // through here again; without that it would be subtracted twice.
    if (dira->digestCounted_) {
        countDigestVerifiedThob(-1);
        dira->digestCounted_ = false;
    }
    // The waiting requests were made with this record, so it stays in the table and list, and a
    // later call can finish the deletion.
    if (dira->hasMapRequests()) {
        ZLOG(sLog, 5,
             u"%s: HostMan::maybeDeleteDira( %llu ): clearing, but not deleting since doidDiraMapRequestList_ != NULL\n",
             hostName(), ULL(doid));
        return;
    }
    dira->countKind(-1);
    ZLOG(sLog, 5, u"%s: HostMan::maybeDeleteDira( %llu ): really deleting since doidDiraMapRequestList_ == NULL\n",
         hostName(), ULL(doid));
    // The record leaves both the list and the table before it is deleted, and the cached cursor is
    // dropped because it may stand on this very entry.
    list_.remove(dira);
    table_.erase(doid);
    cursorValid_ = false;
    delete dira;
}

// Used when the host itself goes away, so nothing is put off: unlike in maybeDeleteDira, no
// abandon checkpoint is waited for, and map requests are detached from the record rather than
// keeping it alive.
void HostMan::deleteAllThobs()
{
    ZLOG(sLog, 5, u"%s: HostMan::deleteAllThobs()\n", hostName());
    while (!list_.empty()) {
        HostManDira* dira = list_.front();
        dira->detachMapRequests();
        dira->terminated();
        if (dira->digestCounted_)
            countDigestVerifiedThob(-1);
        dira->countKind(-1);
        list_.pop_front();
        cursorValid_ = false;
        table_.erase(dira->doid());
        delete dira;
    }
}

// Takes an object made on this host as the source of truth for the doid. A limbo record left by
// earlier traffic is reused; in any other state the doid counts as taken and the object is left
// untouched, not attached.
void HostMan::addDira(PiDira* object, u64 doid, const StringId& clide)
{
    HostManDira* dira = findDira(doid);
    if (dira == nullptr) {
        dira = createDira(doid);
    } else if (dira->state() != DiraStateLimbo) {
        ZLOG(sLog, 3, u"%s: addDira(%lld) is a duplicate doid\n", hostName(), LL(doid));
        return;
    }
    dira->attachObject(object);
    dira->setState(DiraStateWaitingToBeReadyToGo);
    dira->setKind(DiraTypeSob);
    dira->setHasBeenSob();
    dira->setSobHostAddress(ownHostAddress_);
    dira->clide_ = clide;
    dira->viewRadius_ = 0;
    dira->physicsRadius_ = 10;
    // The static dasp names this host's address, so setOwnHostAddress has to come first. Both
    // dasps are in their slots before the object learns its doid.
    storeDasp(dira->slot(DaspCodeStatic), dira, MarshalDasp(ownStaticDasp(clide, 1, 1)));
    DobStandardDasp r{};
    r.code = DaspCodeRetrieve;
    storeDasp(dira->slot(DaspCodeRetrieve), dira, MarshalDasp(r));
    dira->callObject([&](PiDira* o) { o->setDoid(doid); });
    dira->schedulePoll(0);
    dira->startUploadVersionTimer(0);
}

DobStandardDasp HostMan::ownStaticDasp(const StringId& clide, u32 uuVersion, u32 uuPending) const
{
    DobStandardDasp s{};
    s.code = DaspCodeStatic;
    s.dStatic.clide = StringIdLeaky(StringId::Adopt{}, clide.chars());
    s.dStatic.zivozInetAddr = HostAddrInetAddr(ownHostAddress_);
    s.dStatic.zivozPort = HostAddrNetPort(ownHostAddress_);
    s.dStatic.visible = 1;
    s.dStatic.uuVersion = uuVersion;
    s.dStatic.uuPending = uuPending;
    return s;
}

// Makes this host the source of truth for a doid whose object is still to be loaded. A new or
// limbo record becomes embryonic; a record in any other state keeps its state and changes only its
// kind, address and source.
void HostMan::loadSob(u64 doid)
{
    HostManDira* dira = findDira(doid);
    const bool fresh = dira == nullptr;
    if (fresh)
        dira = createDira(doid);
    if (fresh || dira->state() == DiraStateLimbo) {
        if (!fresh)
            ZLOG(sLog, 5, u"%s: to Embryonic 1\n", hostName());
        dira->setState(DiraStateEmbryonic);
        // In other modes no poll is set here, because goOperating schedules one for each record in
        // the list.
        if (runMode_ == RunModeOperating)
            dira->schedulePoll(0);
    }
    // The count of the old kind goes down before kind_ changes and that of the new one goes up
    // after it, so the totals stay right even when the kind was Sob already.
    dira->countKind(-1);
    dira->kind_ = DiraTypeSob;
    dira->countKind(1);
    if (dira->staticKnown()) {
        // The source of truth is here now.
        DobStandardDasp record = dira->static_;
        record.dStatic.zivozInetAddr = HostAddrInetAddr(ownHostAddress_);
        record.dStatic.zivozPort = HostAddrNetPort(ownHostAddress_);
        storeDasp(dira->slot(DaspCodeStatic), dira, MarshalDasp(record));
    }
    dira->setSectorSourceOfTruth(nullptr, 0);
    dira->switchTime_ = now();
}

void HostMan::killDira(u64 doid)
{
    if (HostManDira* dira = findDira(doid))
        dira->killObject();
}

const WChar* HostMan::failureReasonOf(u64 doid) const
{
    HostManDira* dira = findDira(doid);
    return dira != nullptr ? dira->reload_.failureReason() : u"nothing known about this dira";
}

// An unknown doid gets a limbo record here, so the source is remembered before the first dasp
// arrives.
void HostMan::setSectorSourceOfTruth(u64 doid, PixDobDupSource* source, int connectionType)
{
    findOrCreateDira(doid)->setSectorSourceOfTruth(source, connectionType);
}

// Takes over one reference to the block. Freshly marshalled blocks are passed as they are, while
// receiveDup holds its payload once more first because it still needs it.
void HostMan::storeDasp(HostDaspState* slot, HostManDira* dira, PiTbufBlock* block)
{
    dira->storeDasp(slot, block);
}

// --- accelerate facts ------------------------------------------------------------------------

void HostMan::sendSobAddAccelerateFact(u64 doid, HostManDira* dira)
{
    // Sends at most one such fact per doid and second. After a send at 5.0 a call at 5.6 is
    // skipped and one at 6.0 goes out. The last time is kept in the record when there is one,
    // otherwise in a table of 16 doids.
    if (factSender_ == nullptr)
        return;
    const double t = now();
    if (dira != nullptr) {
        if (t - dira->lastAccelerateTime() < 1.0) {
            ZLOG(sLog, 6, u"sendSobAddAccelerateFact skipping send based on dira time\n");
            return;
        }
        dira->setLastAccelerateTime(t);
    } else {
        int found = -1;
        for (int i = 0; i < 16; ++i)
            if (accelerate_[i].used && accelerate_[i].doid == doid)
                found = i;
        if (found >= 0) {
            if (t - accelerate_[found].time < 1.0) {
                ZLOG(sLog, 6, u"sendSobAddAccelerateFact skipping send based on saved time\n");
                return;
            }
            accelerate_[found].time = t;
        } else {
            int slot = -1;
            for (int i = 0; i < 16 && slot < 0; ++i)
                if (!accelerate_[i].used)
                    slot = i;
            // With no free slot the entry with the oldest time makes room. If even that one is
            // less than a second old, its doid loses its limit early, which is logged at most once
            // in ten seconds.
            if (slot < 0) {
                slot = 0;
                for (int i = 1; i < 16; ++i)
                    if (accelerate_[i].time < accelerate_[slot].time)
                        slot = i;
                if (t - accelerate_[slot].time < 1.0 && t - rolloverLogged_ >= 10.0) {
                    rolloverLogged_ = t;
                    ZLOG(sLog, 3, u"WARNING: we have rolled over the HostManSobAddAccelerateFactTable!\n");
                }
            }
            accelerate_[slot] = {doid, t, true};
            ZLOG(sLog, 6, u"sendSobAddAccelerateFact added doid %llu without dira to slot %d\n", ULL(doid), slot);
        }
    }
    ZLOG(sLog, 5, u"%s-%lld: sendSobAddAccelerateFact\n", hostName(), LL(doid));
    PoxHttpQuery* query = NewHttpQuery();
    query->setNumericValue(u"doid", doid, true);
    query->setNumericValue(u"authDoid", 1, true);
    factSender_->sendFactToDobHome(doid, u"dobRepository", u"sobAddAccelerate", query);
    query->deleteMe();
}

// --- dup intake ------------------------------------------------------------------------------

void HostMan::distributeDup(const DobDup& dup)
{
    // The payload's reference goes with the dup, either to the distributor or back by the release,
    // so the caller must not touch the payload afterwards.
    if (distributor_ != nullptr)
        distributor_->receiveDup(dup);
    else
        dup.payload->release(TBUF_HERE);
}

// The caller has checked that uuDobMan_ is set. A dob that is no longer a uudob is forgotten by
// the manager, while one whose clide or position is not known yet leaves the manager's entry as it
// was.
void HostMan::reportUuDob(HostManDira* dira)
{
    if (!dira->isUuDob()) {
        uuDobMan_->forgetUuDob(dira->doid());
        return;
    }
    const DobStandardDaspStatic& s = dira->staticRecord();
    DiraPosition at;
    if (s.clide.chars() == nullptr || dira->determinePosition(&at) != 0)
        return;
    uuDobMan_->noteUuDob(dira->doid(), StringId(s.clide), at.position, dira->viewRadius(), s.uuVersion, s.visClass);
}

// The order of steps matters: what depends on the previous dasp comes before the new one is
// stored, state and kind are checked before anything is kept, and the distributor comes last
// because it takes the payload.
void HostMan::receiveDup(DobDup dup)
{
    PiTbufBlock* payload = dup.payload;
    if (payload == nullptr)
        return;
    const u32 length = payload->length();
    const WChar* host = hostName();
    if (dup.doid == pilotDoid_ && pilotDoid_ != 0) {
        pilotDupSeen_ = true;
        lastPilotDup_ = now();
    }
    HostManDira* dira = findDira(dup.doid);
    HostDaspState* slot = nullptr;
    bool repeat = false;
    if (dup.dupType == HostDupDasp && dira != nullptr) {
        slot = dira->slot(dup.recordCode);
        if (slot != nullptr) {
            // Compared before storeDasp, while the slot still holds the previous block.
            // Digest-verified dasps are never marked as repeats here.
            if (slot->distType != DaspDistTypeDigestVerified && slot->isRepeat(payload))
                repeat = true;
            if (slot->pending) {
                slot->pending = false;
                // Told before the store as well, since the listeners get the old position from
                // slot->current() and the new one from the payload.
                if (dup.recordCode == DaspCodeLocal && slot->current() != nullptr && !positionListeners_.empty())
                    notifyPositionListeners(dira, slot, payload);
            }
        }
    }
    // A danim with code 10 is a migration advisory for the host. It is handled before the record
    // lookup, so it works for unknown doids too, and neither an object nor the distributor sees
    // it.
    if (dup.dupType == HostDupDanim && dup.recordCode == 10) {
        handleMigrationAdvisoryDanim(dup.doid, payload->roData(), payload->length());
        payload->release(TBUF_HERE);
        return;
    }
    if (dira == nullptr) {
        // Only a dasp can bring a new record into being. For a deve or danim of an unknown doid
        // the dup is dropped and the dob's home is asked to speed up the add.
        if (dup.dupType != HostDupDasp) {
            sendSobAddAccelerateFact(dup.doid, nullptr);
            payload->release(TBUF_HERE);
            return;
        }
        if (dup.recordCode == DaspCodeStatic) {
            DobStandardDasp record{};
            unsigned consumed = 0;
            if (DobStandardDaspDemarshal(payload->roData(), length, &record, &consumed) == Ok &&
                record.code == DaspCodeStatic && record.dStatic.visible == 0) {
                ZLOG(sLog, 5,
                     u"%s-%lld::receiveDup(Static): \"%s\", %s, %d (ignoring this dasp, rather than create a limbo "
                     u"clob for it)\n",
                     host, LL(dup.doid), Chars(StringId(record.dStatic.clide)),
                     HostAddrString(MakeHostAddr(record.dStatic.zivozInetAddr,
                                                 static_cast<u16>(record.dStatic.zivozPort)),
                                    true),
                     static_cast<int>(record.dStatic.visible));
                payload->release(TBUF_HERE);
                return;
            }
        }
        dira = createDira(dup.doid);
        slot = dira->slot(dup.recordCode);
    }

    // Releases the payload, so each use must be followed by a return.
    auto dropUnexpected = [&] {
        ZLOG(sLog, 4, u"%s: Dropping unexpected %s for %s doid %lld, DiraType %d\n", host,
             HostDupTypeName(dup.dupType), DiraStateName(dira->state()), LL(dup.doid), dira->kind());
        sendSobAddAccelerateFact(dup.doid, dira);
        payload->release(TBUF_HERE);
    };
    switch (dira->state()) {
    case DiraStateEmbryonic:
    case DiraStateWaitingForStateRecord:
    case DiraStateShutdown:
        dropUnexpected();
        return;
    case DiraStateWaitingToBeReadyToGo:
    case DiraStateOperating:
    case DiraStateMigratingOut: {
        const bool isSob = dira->kind() == DiraTypeSob;
        // A clone, or a source of truth on its way out, passes a deve on to the host known to hold
        // the object. Dups already forwarded are not passed on again, which keeps two hosts with
        // stale addresses from sending one back and forth.
        const bool keepsSob = isSob && dira->state() != DiraStateMigratingOut;
        if (dup.dupType == HostDupDeve && !dup.forwarded && dira->sobHostAddress() != 0 && !keepsSob)
            dira->forwardDeve(dup.authDoid, payload, dira->sobHostAddress());
        // A clone whose migrate request is pending keeps the deve in its ring (migration).
        const bool accept = (dup.dupType == HostDupDasp && dup.recordCode == DaspCodeStatic && isSob &&
                             dira->sobHostAddress() != 0) ||
                            (dup.dupType == HostDupDeve) == isSob;
        // A source of truth takes deves, a clone takes dasps and danims. A clone's deve is thus
        // forwarded above and then dropped here, while a source migrating out both forwards and
        // accepts it. The exception is a static dasp for a source of truth with a known host
        // address.
        if (!accept) {
            dropUnexpected();
            return;
        }
        break;
    }
    default:
        sendSobAddAccelerateFact(dup.doid, dira);
        break;
    }

    bool deliver = true;
    if (dup.dupType == HostDupDasp && dup.recordCode == DaspCodeStatic) {
        DobStandardDasp record{};
        unsigned consumed = 0;
        // Bytes left over after the record make it as bad as a failed decode; it is dropped before
        // it can reach the slot.
        if (DobStandardDaspDemarshal(payload->roData(), length, &record, &consumed) != Ok ||
            record.code != DaspCodeStatic || consumed != length) {
            ZLOG(sLog, 3, u"%s: bad static dasp, doid %lld\n", host, LL(dup.doid));
            payload->release(TBUF_HERE);
            return;
        }
        const DobStandardDaspStatic& s = record.dStatic;
        // An address and port that are both 0 name no host, so the address known so far is kept.
        if (s.zivozInetAddr != 0 || s.zivozPort != 0) {
            const u64 ihost = MakeHostAddr(s.zivozInetAddr, static_cast<u16>(s.zivozPort));
            if (dup.doid == pilotDoid_ && dira->kind() == DiraTypeClob && s.visible && ihost != dira->sobHostAddress())
                ZLOG(sLog, 4, u"%s: Pilot migrated to Zivoz %s\n", host, HostAddrString(ihost, true));
            dira->setSobHostAddress(ihost);
        }
        const StringId clide(s.clide);
        if (IsLiveStaticDasp(s)) {
            if (!dira->clide_.isNull() && !(clide == dira->clide_))
                ZLOG(sLog, 4, u"%s: Doid %lld changed clides from %s to %s!\n", host, LL(dup.doid),
                     Chars(dira->clide_), Chars(clide));
        } else {
            // An invisible dasp is still stored below but goes neither to the object nor to the
            // distributor. A visible one with a dead clide also sends the record to limbo, yet it
            // is passed on.
            if (!s.visible) {
                ZLOG(sLog, 4, u"%s: receiveDup: making dob %lld invisible\n", host, LL(dup.doid));
                deliver = false;
            }
            if (dira->state() == DiraStateOperating && !deliver)
                ZLOG(sLog, 4, u"%s-%llu: receiveDup: we received an invisible static dasp, going to death row\n",
                     host, ULL(dup.doid));
            if (dira->state() == DiraStateWaitingToBeReadyToGo || dira->state() == DiraStateOperating)
                dira->goLimbo();
        }
    }

    if (dup.dupType != HostDupDasp && dup.dupType != HostDupDanim && dup.dupType != HostDupDeve) {
        ZLOG(sLog, 3, u"HostMan %s: dropping weird packet src=%s doid=%lld dupType=%d\n", host,
             HostAddrString(dup.sourceHostAddress, true), LL(dup.doid), dup.dupType);
        payload->release(TBUF_HERE);
        return;
    }
    if (dup.dupType == HostDupDeve && dira->kind() != DiraTypeSob) {
        dropUnexpected();
        return;
    }

    if (dup.dupType == HostDupDasp && slot != nullptr) {
        // storeDasp takes one reference, and the payload is still needed for the object and the
        // distributor.
        payload->hold();
        storeDasp(slot, dira, payload);
        if (dira->object() == nullptr && dira->state() == DiraStateLimbo && dira->staticKnown() &&
            IsLiveStaticDasp(dira->staticRecord())) {
            // Already in Limbo without an object: shutting it down again would rewrite the new
            // static dasp as invisible.
            PiTbufBlock* st = dira->findSlot(DaspCodeStatic)->current();
            // The clone is set up from the stored static dasp, whichever dasp has just arrived;
            // setupDira gets a reference of its own.
            st->hold();
            dira->setupDira(DiraTypeClob, st);
            if (dira->state() == DiraStateWaitingToBeReadyToGo && dira->deliverAllDasps()) {
                // Still being set up: the clone gets all its dasps at its first poll.
                payload->release(TBUF_HERE);
                return;
            }
        }
        // Changed since the last stash of its user-upload dasps.
        dira->uuChanged_ = true;
        // The abandon check comes here with the host roles.
        if (deliver && uuDobMan_ != nullptr && dup.recordCode <= DaspCodeLocal &&
            dira->state() == DiraStateOperating)
            reportUuDob(dira);
    }
    // A migrate request is tried here (migration).

    if (!deliver) {
        if (dira->state() != DiraStateLimbo)
            dira->goLimbo();
        payload->release(TBUF_HERE);
        return;
    }

    // Dasps in this range of codes are for the host: they are stored and distributed, but not
    // given to the object.
    const bool hostCode = dup.dupType == HostDupDasp && dup.recordCode >= DaspCodeDoidLinks &&
                          dup.recordCode <= DaspCodeAuthentication;
    if (dira->object() != nullptr && !hostCode) {
        if (dira->state() == DiraStateOperating)
            evilDupFilter(dira, dup.dupType, payload);
        const bool delivering = IsDelivering(dira->state());
        PiTbufBlock* data = payload;
        if (dup.dupType == HostDupDeve) {
            if (delivering)
                dira->callObject([&](PiDira* o) {
                    PiDobDeveSink* sink = o->deveSink();
                    if (sink == nullptr)
                        return;
                    // The object gets a copy, because the payload is shared with other holders. A
                    // sink that returns true takes the buffer over; otherwise it is deleted here.
                    PoTbuf* buffer = NewTbufCopyOfTbufBlock(data, TBUF_HERE);
                    if (!sink->takeDeve(dup.authDoid, buffer, 0, length))
                        buffer->deleteMe(TBUF_HERE);
                });
        } else if (dup.dupType == HostDupDanim) {
            if (delivering)
                dira->callObject([&](PiDira* o) {
                    PiDobDanimSink* sink = o->danimSink();
                    if (sink == nullptr)
                        return;
                    PoTbuf* buffer = NewTbufCopyOfTbufBlock(data, TBUF_HERE);
                    if (!sink->takeDanim(buffer, 0, length))
                        buffer->deleteMe(TBUF_HERE);
                });
        } else if (slot != nullptr) {
            // A host that serves a sector notes the digest of a digest-verified dasp here and keeps
            // such a dasp from being delivered twice; this host serves none yet.
            if (!(repeat && slot->delivered)) {
                // A repeat is skipped only if the slot was delivered before, so a dasp stored
                // while there was no object still reaches the object when it is sent again.
                slot->delivered = true;
                dira->giveObjectDasp(data);
                // The dasp just given may be the last one the object was waiting for. Danims that
                // arrived before this point were not handed to the object, so the sector source is
                // asked to send them to this host.
                if (dira->state() == DiraStateWaitingToBeReadyToGo && dira->readyToGo()) {
                    dira->goOperating();
                    if (dira->sectorSourceOfTruth() != nullptr)
                        dira->sectorSourceOfTruth()->sendDoidDanimsToSink(dup.doid, this);
                }
            }
        }
    } else if (dup.dupType == HostDupDeve) {
        // There is no object to take the deve, so the most that can be done is to ask for the add
        // to be sped up.
        sendSobAddAccelerateFact(dup.doid, dira);
    }
    if (dup.dupType == HostDupDeve)
        payload->release(TBUF_HERE);
    else
        distributeDup(dup);
}

void HostMan::noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step)
{
    // Digests for records outside the two delivering states are ignored, as are those for unknown
    // doids.
    HostManDira* dira = findDira(doid);
    if (dira != nullptr && IsDelivering(dira->state()))
        dira->digestReceived(code, digest, step);
}

// --- dup source ------------------------------------------------------------------------------

void HostMan::setDaspDistType(u64 doid, u32 code, u32 type) { findOrCreateDira(doid)->setDaspDistType(code, type); }

void HostMan::sendDoidDasps(HostManDira* dira, PixDobDupSink* sink)
{
    dira->forEachSlot([&](HostDaspState* s) {
        if (s->current() == nullptr)
            return;
        const u32 code = static_cast<u32>(s->code);
        DobDup dup;
        dup.sourceHostAddress = ownHostAddress_;
        dup.doid = dira->doid();
        dup.dupType = HostDupDasp;
        dup.recordCode = code;
        dup.distType = s->distType;
        // The receiver gives up one reference per dup, so the slot's block is held once more for
        // each send; without it the slot would be left with a released block.
        s->current()->hold();
        dup.payload = s->current();
        sink->receiveDup(dup);
    });
}

void HostMan::sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool)
{
    if (HostManDira* dira = findDira(doid); dira != nullptr && sink != nullptr)
        sendDoidDasps(dira, sink);
}

void HostMan::sendAllDaspsToSink(PixDobDupSink* sink, bool)
{
    if (sink == nullptr)
        return;
    // Walks the list itself, so a sink must not bring about the deletion of the record being sent.
    for (HostManDira* dira : list_)
        sendDoidDasps(dira, sink);
}

// Nothing is replaced, but the caller has handed over its reference, which is released.
void HostMan::replaceDasp(u64, u32, PiTbufBlock* block)
{
    if (block != nullptr)
        block->release(TBUF_HERE);
}

// --- envelope host ---------------------------------------------------------------------------

void HostMan::sendDatagram(u32 inetAddr, u16 netPort, const u8* data, u32 length)
{
    // The fact receiver's sender comes first and the host's own endpoint second. With neither, as
    // before goOperating or after a failed bind, the datagram is dropped and logged.
    PiInetUdpSocket* sender = factMan_ != nullptr ? factMan_->udpSender()
                              : datagrams_ != nullptr ? datagrams_->udpSocket()
                                                      : nullptr;
    if (sender == nullptr) {
        ZLOG(sLog, 3, u"%s: no datagram sender, dropping %d bytes to %s\n", hostName(), static_cast<int>(length),
             HostAddrString(MakeHostAddr(inetAddr, netPort), true));
        return;
    }
    sender->sendDatagram(FactBytesToTbuf(data, length), inetAddr, netPort);
}

void HostMan::noteDupTiming(u64 authDoid, const HostManDupTimingInfo& timing)
{
    HostManDira* dira = findDira(authDoid);
    if (dira == nullptr)
        return;
    // The timing store is made at the first note, so records without deve timing carry only an
    // empty pointer.
    if (!dira->timing_)
        dira->timing_ = std::make_unique<PerDoidTimingInfo>();
    dira->timing_->note(now(), currentStepNumber(), timing);
}

PoTbufChain* HostMan::deveTimingPage(u64 doid) const
{
    HostManDira* dira = findDira(doid);
    // An unknown doid and a record without timing both pass null for the timing. Host id 0 stands
    // for no host and gives an empty name.
    return HostDeveTimingPage(doid, dira != nullptr ? dira->timing_.get() : nullptr, [](u32 hostId) {
        if (hostId == 0)
            return std::u16string();
        const StringId id = HostIdentifier(ViewServerHostId(HostIdHostIndex(hostId)));
        return std::u16string(HostClideText(id));
    });
}

void HostMan::requestKeepAlive(u64 doid)
{
    if (HostManDira* dira = findDira(doid))
        sendLoginKeepaliveAccelerateFact(dira);
}

void HostMan::sendLoginKeepaliveAccelerateFact(HostManDira* dira)
{
    // Unlike sendSobAddAccelerateFact this sets no limit on how often it sends, so the pace is up
    // to its callers.
    if (factSender_ == nullptr)
        return;
    ZLOG(sLog, 5, u"%s-%lld: sendLoginKeepaliveAccelerateFact\n", hostName(), LL(dira->doid()));
    PoxHttpQuery* query = NewHttpQuery();
    query->setNumericValue(u"doid", dira->doid(), true);
    query->setNumericValue(u"authDoid", 1, true);
    factSender_->sendFactToDobHome(dira->doid(), u"login", u"keepAliveAccelerate", query);
    query->deleteMe();
}

void HostMan::viewTiming(u32* viewHost, double* latency, double* visTime)
{
    // The primary sector connection gives these once it exists.
    *viewHost = 0;
    *latency = 0;
    *visTime = 0;
}

// --- dira manager ----------------------------------------------------------------------------

double HostMan::timeSinceLastPilotDup()
{
    // Without a clock now() gives 0, and the difference would mean nothing.
    if (queue_ == nullptr || queue_->timeClock() == nullptr)
        return 0;
    return now() - lastPilotDup_;
}

// The last place is cached, so a walk by rising index moves one step per call instead of starting
// over. Going from index 2 to 3 is one step, and asking for 1 after that restarts at the front.
// Past the end the result is null: with three records, index 7 stops at 3, and index 2 then
// restarts. Whoever changes list_ must clear cursorValid_.
HostManDira* HostMan::diraAt(u32 index)
{
    if (!cursorValid_ || index < cursorIndex_) {
        cursor_ = list_.begin();
        cursorIndex_ = 0;
        cursorValid_ = true;
    }
    while (cursorIndex_ < index && cursor_ != list_.end()) {
        ++cursor_;
        ++cursorIndex_;
    }
    return cursor_ != list_.end() ? *cursor_ : nullptr;
}

PiDira* HostMan::objectAt(u32 index)
{
    HostManDira* dira = diraAt(index);
    return dira != nullptr ? dira->object() : nullptr;
}

// There is room for one iterator; a second one is logged and takes the first one's place.
void HostMan::registerIterator(StackDiraIterator* iterator)
{
    if (iterator_ != nullptr && iterator_ != iterator)
        ZLOG(sLog, 3, u"%s: registerIterator: an iterator is registered already\n", hostName());
    iterator_ = iterator;
}

void HostMan::unregisterIterator(StackDiraIterator* iterator)
{
    // An iterator that has been replaced must not unregister its successor.
    if (iterator_ == iterator)
        iterator_ = nullptr;
}

// The iterator keeps an index, so placing it again after the list changed looks the record up
// afresh instead of following an old pointer. A record without an object gives a null currentDira_
// too, so the end of the walk shows in currentDiraAdmin_.
void HostMan::placeIterator(StackDiraIterator* iterator)
{
    HostManDira* dira = diraAt(iterator->position_);
    iterator->currentDiraAdmin_ = dira;
    iterator->currentDira_ = dira != nullptr ? dira->object() : nullptr;
}

void HostMan::moveToFirstDira(StackDiraIterator* iterator)
{
    iterator->position_ = 0;
    placeIterator(iterator);
}

void HostMan::moveToNextDira(StackDiraIterator* iterator)
{
    ++iterator->position_;
    placeIterator(iterator);
}

void HostMan::fillCurrentDira(StackDiraIterator* iterator) { placeIterator(iterator); }

PixRequest* HostMan::interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester)
{
    return interfaceOf(doid, name, -1, requester);
}

// The answer comes through a request because the object may not be here yet. An unknown doid gets
// a limbo record for the request to wait on, and such requests keep maybeDeleteDira from freeing
// it. Doid 0 or a null requester gives null.
PixRequest* HostMan::interfaceOf(u64 doid, const StringId& name, int index, PixDoidDiraMapRequester* requester)
{
    if (doid == 0 || requester == nullptr)
        return nullptr;
    // Called from an object's code: what the host keeps is none of that object's domain.
    const unsigned caller = FidActiveFidId();
    // The caller's id has to be read before this scope begins, as it makes the system the active
    // domain.
    FidSystemScope system;
    return new HostDiraMapRequest(findOrCreateDira(doid), name, index, requester, caller);
}

// The places are fixed in number, and false means all are taken. A listener added twice is told
// twice, and removeListener clears both entries.
bool HostMan::addListener(PixDoidDiraMapListener* listener)
{
    for (PixDoidDiraMapListener*& place : mapListeners_)
        if (place == nullptr) {
            place = listener;
            return true;
        }
    return false;
}

void HostMan::removeListener(PixDoidDiraMapListener* listener)
{
    for (PixDoidDiraMapListener*& place : mapListeners_)
        if (place == listener)
            place = nullptr;
}

void HostMan::tellDiraObservers(u64 doid, PiDira* object)
{
    for (PixDoidDiraMapListener* listener : mapListeners_)
        if (listener != nullptr)
            listener->onDoidDiraChanged(doid, object);
}

void HostMan::addDummyDiraProvider(PixDummyDiraProvider* provider)
{
    for (PixDummyDiraProvider*& place : dummyProviders_)
        if (place == nullptr) {
            place = provider;
            return;
        }
}

// Null and listeners already present are ignored, so one removal is enough however often a
// listener was added.
void HostMan::addPositionListener(PixHostPositionListener* listener)
{
    if (listener != nullptr &&
        std::find(positionListeners_.begin(), positionListeners_.end(), listener) == positionListeners_.end())
        positionListeners_.push_back(listener);
}

void HostMan::removePositionListener(PixHostPositionListener* listener)
{
    positionListeners_.erase(std::remove(positionListeners_.begin(), positionListeners_.end(), listener),
                             positionListeners_.end());
}

void HostMan::notifyPositionListeners(HostManDira* dira, HostDaspState* slot, const PiTbufBlock* block)
{
    // The caller must not have stored the new block yet, or both positions would come from the
    // same dasp. known is false if either one could not be worked out, and the positions are then
    // not to be used.
    Triple position{0, 0, 0}, previous{0, 0, 0};
    const bool known =
        dira->worldPositionOfLocal(block, &position) && dira->worldPositionOfLocal(slot->current(), &previous);
    // A listener may remove itself while it is told.
    const std::vector<PixHostPositionListener*> listeners = positionListeners_;
    for (PixHostPositionListener* listener : listeners)
        listener->onDiraMoved(dira->doid(), known, position, previous);
}

// Answers at once, where interfaceOf makes a request that can wait. Dummy providers are asked only
// when the doid has no record; a record that is not operating gives null even if a provider offers
// the same doid.
void* HostMan::interfaceOfDoid(u64 doid, const StringId& name, int index)
{
    HostManDira* dira = doid != 0 ? findDira(doid) : nullptr;
    if (dira == nullptr && doid != 0) {
        for (PixDummyDiraProvider* provider : dummyProviders_)
            if (provider != nullptr && provider->dummyDoid() == doid)
                return provider->dummyInterface(name, index);
        return nullptr;
    }
    if (dira == nullptr || !dira->isOperating())
        return nullptr;
    // Stays null if the object's code does not get as far as returning a value.
    void* face = nullptr;
    dira->callObject([&](PiDira* o) { face = o->getInterface(name, index); });
    return face;
}

u64 HostMan::ownerOf(u64 doid) const
{
    HostManDira* dira = findDira(doid);
    return dira != nullptr && dira->staticKnown() ? dira->staticRecord().ownerDoid : 0;
}

// Returns 0 when the flag was set and 1 when the doid is unknown or this host holds only a clone
// of it.
int HostMan::setSobInvisible(u64 doid, bool invisible)
{
    HostManDira* dira = findDira(doid);
    if (dira == nullptr || dira->kind() != DiraTypeSob)
        return 1;
    dira->setHidden(invisible);
    return 0;
}

// Reacts to this one exact text and ignores other messages. The records themselves stay to be
// cleaned up elsewhere; the objects are ended one by one through killObject, as in killDira.
void HostMan::onMessage(const WChar* message)
{
    if (message == nullptr || std::u16string(message) != u"hostManTerminateAllFids")
        return;
    // Ending an object's domain changes its record; walk a copy of the list.
    const std::vector<HostManDira*> all(list_.begin(), list_.end());
    for (HostManDira* dira : all) {
        ZLOG(sLog, 4, u"HostMan[%s]::onMessage terminating Fid for object %lld, clide %s, diraType %s\n", hostName(),
             LL(dira->doid()), Chars(dira->clide()), dira->kind() == DiraTypeSob ? u"Sob" : u"Clob");
        dira->killObject();
    }
}
