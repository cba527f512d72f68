#include "Host/HostManDira.h"

#include "Dob/DobConstants.h"
#include "Dob/DobFunctions.h"
#include "Dob/DobPosition.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Env/PixEnvironment.h"
#include "Host/HostDeveTiming.h"
#include "Host/HostDiraMapRequest.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstring>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// A changed user-upload dasp waits this long for its new upload version.
constexpr double UploadVersionDelay = 600.0;

const WChar* Chars(const StringId& s) { return HostClideText(s); }


}  // namespace

HostManDira::HostManDira(HostMan* host, u64 doid) : host_(host), doid_(doid)
{
    WChar buffer[200];
    SnprintfU(buffer, 200, u"%s-%llu", host->hostName(), ULL(doid));
    name_ = buffer;
    watch_.setContext(this);
    label_ = StringId(u"-");
}

HostManDira::~HostManDira()
{
    cancelPoll();
    cancelHibernateTimer();
    cancelDatabaseRequests();
    cancelUploadVersionTimer();
    if (PixRequest* request = migrateRequest_) {
        migrateRequest_ = nullptr;
        request->cancelRequest();
    }
    watch_.watch(nullptr);
    detachMapRequests();
    longSlots_.clear();
}

Name HostManDira::name()
{
    WChar buffer[200];
    SnprintfU(buffer, 200, u"%s-%lld", host_->hostName(), LL(doid_));
    return Name(buffer);
}


HostDaspState* HostManDira::findLongSlot(u32 code) const
{
    if (!HostIsDaspCode(code))
        return nullptr;
    void** value = longSlots_.lookup(code, false);
    return value != nullptr ? static_cast<HostDaspState*>(*value) : nullptr;
}

HostDaspState* HostManDira::findOrMakeSlot(u32 code)
{
    if (code < HostOneByteDaspCodes) {
        if (!slots_[code]) {
            slots_[code] = std::make_unique<HostDaspState>();
            slots_[code]->code = static_cast<int>(code);
            slotsMade_[code / 64] |= u64(1) << (code % 64);
            const int type = DaspCodeDefaultDistType(code);
            setDaspDistType(code, type >= 0 ? static_cast<u32>(type) : DaspDistTypeDefault);
        }
        lastSlot_ = slots_[code].get();
        return lastSlot_;
    }
    if (!HostIsDaspCode(code))
        return nullptr;
    // The table's chunks come from process-wide pools: never from an object's heap.
    FidSystemScope system;
    void** value = longSlots_.lookup(code, true);
    if (*value == nullptr) {
        longSlotStore_.push_back(std::make_unique<HostDaspState>());
        HostDaspState* made = longSlotStore_.back().get();
        made->code = static_cast<int>(code);
        *value = made;
        const int type = DaspCodeDefaultDistType(code);
        setDaspDistType(code, type >= 0 ? static_cast<u32>(type) : DaspDistTypeDefault);
    }
    lastSlot_ = static_cast<HostDaspState*>(*value);
    return lastSlot_;
}

HostCcDaspDigests* HostManDira::digestsOf(u32 code) const
{
    if (code < HostOneByteDaspCodes)
        return digests_[code].get();
    const auto kept = longDigests_.find(code);
    return kept != longDigests_.end() ? kept->second.get() : nullptr;
}

void HostManDira::storeDasp(HostDaspState* slot, PiTbufBlock* block)
{
    if (slot->current() == block && block != nullptr) {
        block->release(TBUF_HERE);
        return;
    }
    slot->store(block);
    if (block == nullptr)
        return;
    const u32 code = static_cast<u32>(slot->code);
    if (code != DaspCodeStatic && code != DaspCodeGlobal && code != DaspCodeLocal && code != DaspCodeRetrieve)
        return;
    DobStandardDasp record{};
    unsigned consumed = 0;
    if (DobStandardDaspDemarshal(block->roData(), block->length(), &record, &consumed) != Ok || record.code != code)
        return;
    switch (code) {
    case DaspCodeStatic:
        static_ = record;
        staticKnown_ = true;
        break;
    case DaspCodeGlobal:
        global_ = record;
        globalKnown_ = true;
        break;
    case DaspCodeLocal: {
        const auto carrierOf = [](const DobStandardDaspLocal& l) {
            return l.posMode == 2 ? l.carriedAndOut : l.posMode == 3 ? l.carriedAndHidden : 0;
        };
        if (!localKnown_ || local_.local.posMode != record.local.posMode ||
            carrierOf(local_.local) != carrierOf(record.local))
            localChangeTime_ = host_->platformTime();
        local_ = record;
        localKnown_ = true;
        if (host_->isServerRole())
            host_->noteCarrier(this, carrierOf(record.local));
        break;
    }
    default:
        retrieve_ = record;
        retrieveKnown_ = true;
        break;
    }
}

void HostManDira::storeStandard(u32 code, DobStandardDasp&& record)
{
    record.code = code;
    storeDasp(slot(code), MarshalDasp(record));
}

// --- upload versions ---------------------------------------------------------------------------

void HostManDira::startUploadVersionTimer(double delay)
{
    PiEventQueue* queue = host_->eventQueue();
    if (queue == nullptr)
        return;
    if (uploadVersionEvent_ != EventIdNull) {
        if (delay > 0)
            return;
        queue->removeEvent(uploadVersionEvent_);
    }
    uploadVersionEvent_ = queue->addEventWithDelay(this, delay);
}

void HostManDira::cancelUploadVersionTimer()
{
    if (uploadVersionEvent_ != EventIdNull && host_->eventQueue() != nullptr)
        host_->eventQueue()->removeEvent(uploadVersionEvent_);
    uploadVersionEvent_ = EventIdNull;
}

void HostManDira::uploadVersionTimerFired()
{
    if (!isOperating() || !staticKnown_)
        return;
    DobStandardDasp record = static_;
    record.dStatic.uuVersion = HostNextUuVersion(static_cast<u8>(record.dStatic.uuVersion));
    record.dStatic.uuPending = 0;
    const u8 version = static_cast<u8>(record.dStatic.uuVersion);
    storeStandard(DaspCodeStatic, std::move(record));
    for (HostDaspState* s : slotList()) {
        if (s->code == static_cast<int>(DaspCodeStatic) || s->current() == nullptr ||
            s->distType != DaspDistTypeUserUpload)
            continue;
        PiTbufBlock* stamped = s->current()->newCopy(TBUF_HERE);
        DobSetDaspUuVersion(stamped->rwData(), stamped->length(), version);
        storeDasp(s, stamped);
        distribute(s);
    }
    distribute(findSlot(DaspCodeStatic));
}

// --- timers and poll -------------------------------------------------------------------------

void HostManDira::schedulePoll(double delay)
{
    PiEventQueue* queue = host_->eventQueue();
    if (queue == nullptr)
        return;
    const double due = host_->now() + delay;
    if (pollEvent_ != EventIdNull) {
        if (pollDue_ <= due)
            return;
        queue->removeEvent(pollEvent_);
    }
    pollDue_ = due;
    pollEvent_ = queue->addEvent(this, due);
}

void HostManDira::cancelPoll()
{
    if (pollEvent_ != EventIdNull && host_->eventQueue() != nullptr)
        host_->eventQueue()->removeEvent(pollEvent_);
    pollEvent_ = EventIdNull;
}

void HostManDira::onEvent(unsigned id)
{
    if (id == pollEvent_) {
        pollEvent_ = EventIdNull;
        poll();
    } else if (id == uploadVersionEvent_) {
        uploadVersionEvent_ = EventIdNull;
        uploadVersionTimerFired();
    } else if (id == hibernateEvent_) {
        hibernateEvent_ = EventIdNull;
        if (idleCount_ > 15) {
            if (object_ != nullptr && host_->world() != nullptr)
                host_->world()->removeDira(object_);
            ZLOG(sLog, 5, u"HostMan %s, Doid %lld, going hibernating\n", host_->hostName(), LL(doid_));
            if (PixSysStatValues* stats = GetSysStatValues())
                stats->addToLastValue("GoHibernate", 1);
            idleCount_ = 0;
            hibernating_ = true;
        } else {
            startHibernateTimer(true);
        }
    }
}

void HostManDira::poll()
{
    // A migrate request still in flight has timed out.
    if (PixRequest* request = migrateRequest_) {
        migrateRequest_ = nullptr;
        if (host_->migrationsInFlight() > 0)
            --host_->migrationsInFlight();
        request->cancelRequest();
    }
    const WChar* host = host_->hostName();
    switch (state_) {
    case DiraStateEmbryonic:
        reload_.setReloadTime(host_->now());
        if (kind_ == DiraTypeClob) {
            ZLOG(sLog, 4, u"%s-%s:%lld: recovering from a normal death, loading clob from memory\n", host,
                 Chars(clide_), LL(doid_));
            loadUsingSavedDasps();
        } else if (reload_.level() > 9) {
            ZLOG(sLog, 3, u"%s-%s:%lld: too many failures, dira is shut down\n", host, Chars(clide_),
                 LL(doid_));
            // Abandoning the source of truth belongs to sob management, which this host does not
            // do yet: the record stays shut down.
            shutdown();
        } else if (reload_.level() >= 1) {
            ZLOG(sLog, 4, u"%s-%s:%lld: recovering from a normal death, loading from disk\n", host, Chars(clide_),
                 LL(doid_));
            startSavedStateRead();
        } else {
            ZLOG(sLog, 4, u"%s-%s:%lld: recovering from a normal death, loading from memory\n", host,
                 Chars(clide_), LL(doid_));
            loadUsingSavedDasps();
        }
        break;
    case DiraStateWaitingToBeReadyToGo:
        if (deliverAll_) {
            deliverAll_ = false;
            ZLOG(sLog, 5, u"%s: delivering all dasps to new dira %lld\n", host, LL(doid_));
            schedulePoll(0);
            if (sectorSource_ != nullptr)
                sectorSource_->sendDoidDaspsToSink(doid_, host_, false);
            // The user-upload dasp read follows here with saved state.
            if (state_ != DiraStateWaitingToBeReadyToGo && state_ != DiraStateOperating &&
                state_ != DiraStateMigratingOut)
                ZLOG(sLog, 4, u"%s-%llu::poll: object must have died while getting all dasps\n", host, ULL(doid_));
            break;
        }
        if (readyToGo()) {
            goOperating();
        } else if (state_ == DiraStateWaitingToBeReadyToGo) {
            ZLOG(sLog, 4, u"%s-%s:%lld: Error: refusing to go operating\n", host, Chars(clide_),
                 LL(doid_));
            reload_.setFailureReason(u"dira refusing to go operating");
            schedulePoll(1.0);
        }
        if (state_ == DiraStateWaitingToBeReadyToGo && kind_ == DiraTypeClob && sectorSource_ != nullptr)
            for (const HostDaspState* s : slotList())
                if (s->distType == DaspDistTypeDigestVerified)
                    sectorSource_->onCcDaspDigestError(doid_, static_cast<u32>(s->code));
        break;
    case DiraStateMigratingOut:
        ZLOG(sLog, 3, u"%s-%lld: never received migrateComplete; going Operating (risking sob schizophrenia)\n", host,
             LL(doid_));
        state_ = DiraStateOperating;
        break;
    default:
        break;
    }
}

bool HostManDira::readyToGo()
{
    bool ready = false;
    if (!callObject([&](PiDira* o) { ready = o->readyToGoOperating(); }))
        return false;
    return ready;
}

void HostManDira::scheduleReload()
{
    const double delay = reload_.schedule(doid_, host_->now());
    schedulePoll(delay);
}

void HostManDira::loadUsingSavedDasps()
{
    ZLOG(sLog, 5, u"%s: loading %s %lld using saved dasps\n", name_.c_str(),
         kind_ == DiraTypeClob ? u"clob" : u"sob", LL(doid_));
    HostDaspState* s = findSlot(DaspCodeStatic);
    if (kind_ != DiraTypeClob) {
        if (s == nullptr || s->current() == nullptr) {
            state_ = DiraStateEmbryonic;
            ZLOG(sLog, 4, u"%s: to Embryonic 3\n", name_.c_str());
            scheduleReload();
            reload_.raiseLevel();
            return;
        }
        DobStandardDasp record{};
        unsigned consumed = 0;
        if (DobStandardDaspDemarshal(s->current()->roData(), s->current()->length(), &record, &consumed) != Ok ||
            record.code != DaspCodeStatic || consumed != s->current()->length()) {
            ZLOG(sLog, 3, u"HostManDira::loadDiraUsingSavedDasps: bad static dasp, doid %lld\n",
                 LL(doid_));
            s->store(nullptr);
            staticKnown_ = false;
            state_ = DiraStateEmbryonic;
            ZLOG(sLog, 4, u"%s: to Embryonic 4\n", name_.c_str());
            scheduleReload();
            return;
        }
    }
    if (s != nullptr && s->current() != nullptr) {
        PiTbufBlock* block = s->current();
        block->hold();
        state_ = DiraStateLimbo;
        setupDira(kind_, block);
        if (object_ != nullptr) {
            if (!handAllDaspsToObject())
                ZLOG(sLog, 3, u"%s-%lld::loadDiraUsingSavedDasps: caught fault while passing dasps to dira\n",
                     host_->hostName(), LL(doid_));
            if (state_ == DiraStateWaitingToBeReadyToGo && readyToGo())
                goOperating();
            if (state_ == DiraStateWaitingToBeReadyToGo)
                schedulePoll(1.0);
        }
    }
    if (kind_ != DiraTypeSob) {
        goLimbo();
        if (sectorSource_ != nullptr)
            sectorSource_->sendDoidDaspsToSink(doid_, host_, false);
        // Without one the source of truth is lost: migration takes that case.
    }
}

// --- kind, set-up, operation --------------------------------------------------------------------

void HostManDira::countKind(int by)
{
    PixSysStatValues* stats = GetSysStatValues();
    if (stats == nullptr)
        return;
    if (kind_ == DiraTypeSob) {
        stats->addToLastValue("Sob", by);
        if (avatar_)
            stats->addToLastValue("Avatar", by);
    } else if (kind_ == DiraTypeClob && host_->isServerRole()) {
        stats->addToLastValue("Clob", by);
    }
}

void HostManDira::setKind(int kind)
{
    if (kind != kind_) {
        links_ = {};
        if (findSlot(DaspCodeDoidLinks) != nullptr)
            storeDoidLinks();
        countKind(-1);
        kind_ = kind;
        countKind(1);
    }
    switchTime_ = host_->now();
    ZLOG(sLog, 6, u"%s-%lld: reset dira switch time to %lf at step %lld\n", host_->hostName(),
         LL(doid_), switchTime_, LL(host_->currentStepNumber()));
    callObject([&](PiDira* o) { o->setDiraType(static_cast<u32>(kind)); });
}

void HostManDira::setupDira(int kind, PiTbufBlock* staticDasp)
{
    storeDasp(slot(DaspCodeStatic), staticDasp);
    clide_ = staticKnown_ ? StringId(static_.dStatic.clide) : StringId();
    countKind(-1);
    kind_ = kind;
    countKind(1);
    switchTime_ = host_->now();
    if (findSlot(DaspCodeRetrieve) == nullptr || findSlot(DaspCodeRetrieve)->current() == nullptr) {
        DobStandardDasp r = retrieveKnown_ ? retrieve_ : DobStandardDasp{};
        storeStandard(DaspCodeRetrieve, std::move(r));
    }
    if (kind == DiraTypeSob) {
        hasBeenSob_ = true;
        sectorSource_ = nullptr;
        sobHost_ = host_->ownHostAddress();
    } else if (staticKnown_) {
        sobHost_ = MakeHostAddr(static_.dStatic.zivozInetAddr, static_cast<u16>(static_.dStatic.zivozPort));
    }
    forEachSlot([](HostDaspState* s) { s->delivered = false; });
    state_ = DiraStateWaitingToBeReadyToGo;
    setKind(kind);

    WChar fidName[200];
    SnprintfU(fidName, 200, u"%s:%lld", Chars(clide_), LL(doid_));
    PiDira* made = host_->world() != nullptr ? host_->world()->newDira(clide_, fidName) : nullptr;
    if (made == nullptr) {
        ZLOG(sLog, 3, u"%s: Could not create wob for doid=%lld clide=%s\n", host_->hostName(),
             LL(doid_), Chars(clide_));
        state_ = DiraStateEmbryonic;
        scheduleReload();
        return;
    }
    ZLOG(sLog, 5, u"%s: created new PiDira %lld, clide %s, at address 0x%x\n", host_->hostName(),
         LL(doid_), Chars(clide_), static_cast<u32>(reinterpret_cast<uintptr_t>(made)));
    attachObject(made);
    if (object_ == nullptr)
        return;
    callObject([&](PiDira* o) { o->setDoid(doid_); });
    if (kind == DiraTypeSob) {
        countKind(-1);
        avatar_ = clide_ == StringId(u"Avatar3");
        countKind(1);
    }
    setKind(kind);

    if (avatar_ || doid_ == host_->pilotDoid()) {
        schedulePoll(0);
    } else {
        const double now = host_->now();
        schedulePoll(std::clamp(host_->nextStartTime(now) - now, 0.0, 60.0));
    }
    if (kind == DiraTypeClob)
        deliverAll_ = true;
    if (HostDaspState* s = findSlot(DaspCodeStatic); s != nullptr && s->current() != nullptr) {
        PiTbufBlock* block = s->current();
        giveObjectDasp(block);
    }
    if (kind == DiraTypeClob && host_->uuDaspStore() != nullptr)
        startUuDaspRead();
}

void HostManDira::attachObject(PiDira* object)
{
    object_ = object;
    watch_.watch(object);
}

void HostManDira::goOperating()
{
    ZLOG(sLog, 5, u"%s-%lld: dira going operating\n", host_->hostName(), LL(doid_));
    state_ = DiraStateOperating;
    cancelPoll();
    callObject([&](PiDira* o) { o->setRunMode(RunModeOperating); });
    if (object_ == nullptr)
        return;
    if (host_->world() != nullptr)
        host_->world()->addDira(object_);
    ZLOG(sLog, 5, u"%s-%lld: started new %s at %lld\n", host_->hostName(), LL(doid_), Chars(clide_),
         LL(host_->currentStepNumber()));
    answerMapRequests(object_);
    // The object may have ended while it was asked for an interface.
    if (object_ == nullptr || state_ != DiraStateOperating)
        return;
    storeDistTypes();
    distribute(findSlot(DaspCodeDistTypes));
    if (kind_ == DiraTypeSob) {
        sendBoundingSphere();
        distributeAll();
    }
    noteLocalDasp();
    if (mayHibernate_ && !hibernating_)
        startHibernateTimer(false);
}

void HostManDira::goLimbo()
{
    ZLOG(sLog, 5, u"%s-%llu: goLimbo(): previous state is %s\n", host_->hostName(), ULL(doid_), DiraStateName(state_));
    shutdown();
    state_ = DiraStateLimbo;
    limboTime_ = host_->now();
}

void HostManDira::shutdown()
{
    if (state_ == DiraStateMigratingOut)
        ZLOG(sLog, 4, u"%s-%lld: my dira died while migrating out; expecting migrate confirmation soon\n",
             host_->hostName(), LL(doid_));
    if (state_ <= DiraStateMigratingOut && state_ != DiraStateWaitingForStateRecord)
        cancelPoll();
    state_ = DiraStateShutdown;
    clide_ = StringId();
    deliverAll_ = false;
    if (HostDaspState* s = findSlot(DaspCodeStatic); s != nullptr && s->current() != nullptr) {
        if (staticKnown_ && static_.dStatic.visible) {
            DobStandardDasp hidden = static_;
            hidden.dStatic.visible = 0;
            storeStandard(DaspCodeStatic, std::move(hidden));
        }
        distribute(s);
    }
    terminated();
    // The upload-version timer stops here with saved state.
    cancelHibernateTimer();
    timing_.reset();
    hibernating_ = false;
}

void HostManDira::terminated()
{
    if (object_ != nullptr) {
        PiDira* object = object_;
        object_ = nullptr;
        watch_.watch(nullptr);
        if (host_->world() != nullptr)
            host_->world()->removeDira(object);
        if (doid_ == host_->pilotDoid() && host_->environment() != nullptr &&
            host_->environment()->integerVariable(StringId(u"showTerminated")) != 0)
            ZLOG(sLog, 2, u"tag=9b97e779 Pilot was terminated\n");
        ZLOG(sLog, 5, u"%s-%lld: terminated at %lld\n", host_->hostName(), LL(doid_),
             LL(host_->currentStepNumber()));
        if (DefaultFidManager_ != nullptr) {
            const unsigned fid = FidManagerFidIdFromAddress(object);
            if (fid != FidIdSystem)
                DefaultFidManager_->terminateFid(fid);
        }
    }
    forEachSlot([](HostDaspState* s) { s->delivered = false; });
    answerMapRequests(nullptr);
}

void HostManDira::unfileMapRequest(HostDiraMapRequest* request)
{
    mapRequests_.erase(std::remove(mapRequests_.begin(), mapRequests_.end(), request), mapRequests_.end());
}

void HostManDira::answerMapRequests(PiDira* object)
{
    // A requester may cancel its own or another request while it is told.
    const std::vector<HostDiraMapRequest*> filed = mapRequests_;
    for (HostDiraMapRequest* request : filed)
        if (std::find(mapRequests_.begin(), mapRequests_.end(), request) != mapRequests_.end())
            request->answer(object);
    host_->tellDiraObservers(doid_, object);
}

void HostManDira::detachMapRequests()
{
    for (HostDiraMapRequest* request : mapRequests_)
        request->detach();
    mapRequests_.clear();
}

bool HostManDira::worldPositionOfLocal(const PiTbufBlock* localDasp, Triple* position) const
{
    if (!globalKnown_ || localDasp == nullptr)
        return false;
    DobStandardDasp record{};
    unsigned consumed = 0;
    if (DobStandardDaspDemarshal(localDasp->roData(), localDasp->length(), &record, &consumed) != Ok ||
        record.code != DaspCodeLocal)
        return false;
    const DobStandardDaspLocal& l = record.local;
    if ((l.posMode != 0 && l.posMode != 1) || l.globalParity != global_.global.globalParity)
        return false;
    DobRefFrame frame;
    frame.setDobGlobalPos(global_.global.globalPos);
    if (!frame.isValid())
        return false;
    const DobLocalPos& p = l.posMode == 0 ? l.outAndAbout.localPos : l.hidden.localPos;
    *position = frame.toGlobal(Triple(p.localX, p.localY, p.localZ));
    return true;
}

void HostManDira::killObject()
{
    if (object_ == nullptr || DefaultFidManager_ == nullptr)
        return;
    const unsigned fid = FidManagerFidIdFromAddress(object_);
    if (fid != FidIdSystem)
        DefaultFidManager_->terminateFid(fid);
}

void HostManDira::onWatchedFidTerminated()
{
    onObjectNuked();
}

void HostManDira::onObjectNuked()
{
    ZLOG(sLog, 3, u"%s-%s:%lld: onDiraNuked\n", host_->hostName(), Chars(clide_), LL(doid_));
    if (kind_ == DiraTypeSob && links_.numDoids != 0) {
        links_ = {};
        storeDoidLinks();
    }
    PiDira* object = object_;
    object_ = nullptr;
    if (object != nullptr && host_->world() != nullptr)
        host_->world()->removeDira(object);
    if (kind_ == DiraTypeClob && sectorSource_ == nullptr)
        deathRow_ = true;
    goLimbo();
    if (deathRow_) {
        ZLOG(sLog, 4, u"%s-%lld: not restarting because I was on death row when I died\n", host_->hostName(),
             LL(doid_));
        return;
    }
    state_ = DiraStateEmbryonic;
    scheduleReload();
    ZLOG(sLog, 5, u"%s: to Embryonic 2\n", name_.c_str());
}

PiTbufBlock* MarshalDasp(const DobStandardDasp& record)
{
    u8 bytes[512];
    const unsigned n = DobStandardDaspMarshal(record, bytes, sizeof bytes);
    PiTbufBlock* block = NewTbufBlockAnySize(n, TBUF_HERE);
    std::memcpy(block->rwData(), bytes, n);
    block->setLength(n);
    return block;
}

bool HostManDira::giveObjectDasp(PiTbufBlock* block)
{
    return callObject([&](PiDira* o) {
        PiDobDaspSink* sink = o->daspSink();
        if (sink == nullptr)
            return;
        PoTbuf* buffer = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
        if (!sink->takeDasp(buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    });
}

// --- distribution ----------------------------------------------------------------------------

void HostManDira::distribute(HostDaspState* s)
{
    if (s == nullptr || s->current() == nullptr || host_->distributor() == nullptr)
        return;
    DobDup dup;
    dup.sourceHostAddress = host_->ownHostAddress();
    dup.doid = doid_;
    dup.dupType = 1;
    dup.recordCode = static_cast<u32>(s->code);
    dup.distType = s->distType;
    s->current()->hold();
    dup.payload = s->current();
    host_->distributor()->receiveDup(dup);
}

void HostManDira::distributeAll()
{
    forEachSlot([this](HostDaspState* s) { distribute(s); });
}

bool HostManDira::handAllDaspsToObject()
{
    bool ok = true;
    forEachSlot([&](HostDaspState* s) {
        if (s->current() == nullptr || object_ == nullptr)
            return;
        ok = giveObjectDasp(s->current()) && ok;
        s->delivered = true;
    });
    return ok;
}

void HostManDira::resendDasps(u32 mask, u32 value)
{
    FidSystemScope system;
    forEachSlot([&](HostDaspState* s) {
        const u32 code = static_cast<u32>(s->code);
        if (s->current() == nullptr || (code >= DaspCodeDoidLinks && code <= DaspCodeAuthentication))
            return;
        if (mask == 0 || (code & mask) == value)
            giveObjectDasp(s->current());
    });
}

void HostManDira::setDaspDistType(u32 code, u32 type)
{
    FidSystemScope system;
    HostDaspState* s = findSlot(code);
    if (s == nullptr) {
        if (!HostIsDaspCode(code))
            return;
        slot(code);
        s = findSlot(code);
    }
    s->distType = type;
    if (type == DaspDistTypeDigestVerified) {
        if (!digestCounted_) {
            digestCounted_ = true;
            host_->countDigestVerifiedThob(1);
        }
        (code < HostOneByteDaspCodes ? digests_[code] : longDigests_[code]) = std::make_unique<HostCcDaspDigests>();
        if (host_->distributor() != nullptr)
            host_->distributor()->noteDaspDigest(doid_, code, HostCcDaspDigests::NoParity, 0);
    }
    // Sector connections learn the type here once they exist.
}

// The step of the dasp in the block, widened around the host's current step.
static u64 BlockStep(PiTbufBlock* block, u64 reference)
{
    return DobGetStepNumber(block->roData(), block->length(), reference);
}

bool HostManDira::predictionCheck(HostDaspState* s, PiTbufBlock* block)
{
    HostCcDaspDigests* d = digestsOf(static_cast<u32>(s->code));
    if (d == nullptr)
        return false;
    const u64 now = host_->currentStepNumber();
    const u64 step = BlockStep(block, now);
    const u32 parity = DobCcDaspBlockCrc2(block, step);
    // The first entry that is empty, holds this step or lies more than 600 steps after it; else
    // the oldest.
    int pick = -1;
    for (int i = 0; i < 4 && pick < 0; ++i)
        if (d->ringParity[i] == HostCcDaspDigests::NoParity || d->ringStep[i] == step || d->ringStep[i] > step + 600)
            pick = i;
    if (pick < 0) {
        pick = 0;
        for (int i = 1; i < 4; ++i)
            if (d->ringStep[i] < d->ringStep[pick])
                pick = i;
    }
    d->ringStep[pick] = step;
    d->ringParity[pick] = parity;
    if (sectorSource_ == nullptr)
        return false;
    bool due = !d->reported;
    if (!due) {
        const u64 digestStep = (d->digest & 4) != 0 ? d->digestStep - 16 : d->digestStep;
        const bool disagrees = d->digest == HostCcDaspDigests::NoParity ||
                               (step >= digestStep && step < digestStep + 16 && (d->digest & 3) != parity);
        due = disagrees && (now > d->lastReportStep + 32 || d->lastReportStep > now + 30);
    }
    if (!due)
        return false;
    sectorSource_->onCcDaspDigestError(doid_, static_cast<u32>(s->code));
    d->reported = true;
    d->lastReportStep = now;
    return true;
}

void HostManDira::digestReceived(u32 code, u32 digest, u64 step)
{
    HostDaspState* s = findSlot(code);
    HostCcDaspDigests* d = digestsOf(code);
    if (s == nullptr || d == nullptr)
        return;
    bool allOlder = true;
    for (int i = 0; i < 4; ++i)
        if (d->ringParity[i] != HostCcDaspDigests::NoParity && d->ringStep[i] >= d->digestStep)
            allOlder = false;
    if (allOlder && d->digest != HostCcDaspDigests::NoParity && step >= d->digestStep)
        return;
    d->digest = digest;
    d->digestStep = step;
    const u64 effective = (digest & 4) != 0 ? step - 16 : step;
    bool repair = false;
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        if (d->ringParity[i] == HostCcDaspDigests::NoParity)
            continue;
        if (d->ringStep[i] >= effective && d->ringStep[i] < effective + 16) {
            found = true;
            repair = d->ringParity[i] != (digest & 3);
            break;
        }
    }
    if (!found) {
        if ((digest & 4) == 0)
            return;
        PiTbufBlock* kept = s->current();
        if (kept == nullptr) {
            repair = true;
        } else {
            u64 reference = host_->currentStepNumber();
            const u64 distance = reference > effective ? reference - effective : effective - reference;
            if (distance >= 2048) {
                ZLOG(sLog, 4, u"tag=87651262 Client is probably very far behind.  Expect roviv corrections\n");
                reference = effective;
            }
            const u64 keptStep = BlockStep(kept, reference);
            repair = DobCcDaspBlockCrc2(kept, keptStep) != (digest & 3);
        }
    }
    if (!repair)
        return;
    const u64 now = host_->currentStepNumber();
    if (d->repairRequested && now < d->lastRepairStep + 33)
        return;
    ZLOG(sLog, 4, u"%s-%llu: requesting roviv repair at step %lld, code:%d\n", host_->hostName(), ULL(doid_),
         LL(now), static_cast<int>(code));
    if (sectorSource_ != nullptr)
        sectorSource_->onCcDaspDigestError(doid_, code);
    d->lastRepairStep = now;
    d->repairRequested = true;
    d->mismatched = true;
}

void HostManDira::storeDistTypes()
{
    DobStandardDasp r{};
    auto& t = r.daspDistTypes;
    for (const HostDaspState* s : slotList()) {
        if (t.numCc >= 1)
            break;
        const u32 code = static_cast<u32>(s->code);
        if (s->distType == DaspDistTypeDigestVerified &&
            DaspCodeDefaultDistType(code) != static_cast<int>(DaspDistTypeDigestVerified))
            t.ccDaspCode[t.numCc++] = code;
    }
    t.interestingSubthobs.count = subthobCount_;
    for (u32 i = 0; i < subthobCount_; ++i) {
        t.interestingSubthobs.subthobInfo[i].subthobType = subthobType_[i];
        t.interestingSubthobs.subthobInfo[i].baseDupCode = subthobCode_[i];
    }
    storeStandard(DaspCodeDistTypes, std::move(r));
}

void HostManDira::storeDoidLinks()
{
    DobStandardDasp r{};
    r.doidLinks = links_;
    storeStandard(DaspCodeDoidLinks, std::move(r));
    findSlot(DaspCodeDoidLinks)->distType = DaspDistTypeSentByHost;
}

bool HostManDira::addDoidLink(u32 linkType, u64 doid)
{
    FidSystemScope system;
    for (u32 i = 0; i < links_.numDoids; ++i)
        if (links_.doids[i].linkType == linkType && links_.doids[i].doid == doid)
            return false;
    if (links_.numDoids >= HostDoidLinksMax)
        return false;
    links_.doids[links_.numDoids].linkType = linkType;
    links_.doids[links_.numDoids].doid = doid;
    ++links_.numDoids;
    storeDoidLinks();
    distribute(findSlot(DaspCodeDoidLinks));
    return true;
}

bool HostManDira::removeDoidLink(u32 linkType, u64 doid)
{
    FidSystemScope system;
    for (u32 i = 0; i < links_.numDoids; ++i) {
        if (links_.doids[i].linkType != linkType || links_.doids[i].doid != doid)
            continue;
        for (u32 j = i + 1; j < links_.numDoids; ++j)
            links_.doids[j - 1] = links_.doids[j];
        --links_.numDoids;
        storeDoidLinks();
        distribute(findSlot(DaspCodeDoidLinks));
        return true;
    }
    return false;
}

void HostManDira::sendBoundingSphere()
{
    DobStandardDasp r{};
    r.boundingSphere.viewRadius = viewRadius_;
    r.boundingSphere.physicsRadius = physicsRadius_;
    storeStandard(DaspCodeBoundingSphere, std::move(r));
    findSlot(DaspCodeBoundingSphere)->distType = DaspDistTypeSentByHost;
    ZLOG(sLog, 5, u"%s-%lld: sending a DobStandardDaspCodeBoundingSphere, physicsRadius %lf, viewRadius %lf\n",
         host_->hostName(), LL(doid_), physicsRadius_, viewRadius_);
    distribute(findSlot(DaspCodeBoundingSphere));
}

void HostManDira::setViewRadius(double radius)
{
    FidSystemScope system;
    if (radius == viewRadius_)
        return;
    ZLOG(sLog, 5, u"%s-%lld: setViewRadius to %.1lf, %s\n", host_->hostName(), LL(doid_), radius,
         DiraStateName(state_));
    viewRadius_ = radius;
    sendBoundingSphere();
}

void HostManDira::setPhysicsRadius(double radius)
{
    FidSystemScope system;
    if (radius == physicsRadius_)
        return;
    ZLOG(sLog, 5, u"%s-%lld: setPhysicsRadius to %.1lf, %s\n", host_->hostName(), LL(doid_), radius,
         DiraStateName(state_));
    physicsRadius_ = radius;
    sendBoundingSphere();
}

bool HostManDira::addInterestingSubthob(u32 subthobType, u32 baseDupCode)
{
    FidSystemScope system;
    for (u32 i = 0; i < subthobCount_; ++i)
        if (subthobType_[i] == subthobType && subthobCode_[i] == baseDupCode)
            return false;
    if (subthobCount_ >= HostInterestingSubthobsMax) {
        ZLOG(sLog, 3, u"%s-%lld: addInterestingSubthob: already %d interesting subthobs, refusing (%d, %d)\n",
             host_->hostName(), LL(doid_), static_cast<int>(subthobCount_),
             static_cast<int>(subthobType), static_cast<int>(baseDupCode));
        return false;
    }
    subthobType_[subthobCount_] = subthobType;
    subthobCode_[subthobCount_] = baseDupCode;
    ++subthobCount_;
    return true;
}

// --- hibernation -----------------------------------------------------------------------------

void HostManDira::startHibernateTimer(bool restart)
{
    if (!isOperating() || host_->eventQueue() == nullptr)
        return;
    if (hibernateEvent_ != EventIdNull) {
        if (!restart)
            return;
        host_->eventQueue()->removeEvent(hibernateEvent_);
    }
    hibernateEvent_ = host_->eventQueue()->addEventWithDelay(this, 3.0);
}

void HostManDira::cancelHibernateTimer()
{
    if (hibernateEvent_ != EventIdNull && host_->eventQueue() != nullptr)
        host_->eventQueue()->removeEvent(hibernateEvent_);
    hibernateEvent_ = EventIdNull;
}

void HostManDira::wakeUp(bool force, bool changed)
{
    FidSystemScope system;
    if (!isOperating())
        return;
    if (changed)
        checkpointCurrent_ = false;
    if (!force && mayHibernate_)
        return;
    idleCount_ = 0;
    if (hibernateEvent_ != EventIdNull) {
        startHibernateTimer(true);
    } else if (hibernating_) {
        if (object_ != nullptr && host_->world() != nullptr)
            host_->world()->addDira(object_);
        hibernating_ = false;
        ZLOG(sLog, 5, u"HostMan %s, Doid %lld, waking up from hibernating\n", host_->hostName(), LL(doid_));
        if (PixSysStatValues* stats = GetSysStatValues())
            stats->addToLastValue("StopHibernate", 1);
        startHibernateTimer(false);
    }
}

bool HostManDira::hibernating(bool* mayNotHibernate)
{
    if (!hibernating_)
        return false;
    if (mayNotHibernate != nullptr)
        *mayNotHibernate = !mayHibernate_;
    return true;
}

// Whether the object may hibernate follows its local position's mode (1 or 3: hidden).
void HostManDira::noteLocalDasp()
{
    mayHibernate_ = localKnown_ && (local_.local.posMode == 1 || local_.local.posMode == 3);
}

// --- the object's sinks ------------------------------------------------------------------------

bool HostManDira::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidSystemScope system;
    if (state_ == DiraStateWaitingToBeReadyToGo && readyToGo())
        goOperating();
    PiTbufBlock* block = TbufBlockFromPartOfTbuf(buffer, offset, length, TBUF_HERE);
    buffer->deleteMe(TBUF_HERE);
    const u32 code = DobDaspCodeFromBlock(block);
    if (code == DaspCodeNull || code == DaspCodeStatic || !HostIsDaspCode(code)) {
        block->release(TBUF_HERE);
        return true;
    }
    HostDaspState* s = slot(code);
    if (s->distType != DaspDistTypeDigestVerified && s->current() != nullptr && s->current()->equals(block)) {
        block->release(TBUF_HERE);
        return true;
    }
    bool stored = false;
    if (kind_ == DiraTypeSob) {
        // A change of carrier asks for a checkpoint of the source of truth once saved state exists.
        storeDasp(s, block);
        stored = true;
        // A changed user-upload dasp makes a new upload version due.
        if (s->distType == DaspDistTypeUserUpload && staticKnown_) {
            if (static_.dStatic.uuPending == 0) {
                DobStandardDasp record = static_;
                record.dStatic.uuPending = 1;
                storeStandard(DaspCodeStatic, std::move(record));
            }
            startUploadVersionTimer(UploadVersionDelay);
        }
    } else {
        if (s->distType == DaspDistTypeDigestVerified)
            predictionCheck(s, block);
        // A host that serves a sector does not keep a clone's own dasps.
        storeDasp(s, block);
        stored = true;
    }
    if (kind_ == DiraTypeSob || stored)
        distribute(s);
    // Sector connections get a copy (replaceDasp) and a migrate request is tried here once they
    // exist.
    if (code == DaspCodeLocal) {
        noteLocalDasp();
        if (mayHibernate_) {
            if (!hibernating_)
                startHibernateTimer(false);
        } else {
            wakeUp(false, true);
        }
    } else if (s->distType != DaspDistTypeDigestVerified) {
        wakeUp(true, true);
    }
    return true;
}

bool HostManDira::DeveDistributor::takeDeve(u64, PoTbuf* buffer, u32 offset, u32 length)
{
    FidSystemScope system;
    HostManDira* d = dira_;
    HostMan* host = d->host_;
    d->wakeUp(true, true);
    if (d->kind_ == DiraTypeSob) {
        d->callObject([&](PiDira* o) {
            PiDobDeveSink* sink = o->deveSink();
            if (sink == nullptr)
                return;
            PoTbuf* copy = buffer->newPartialCopy(offset, length, TBUF_HERE);
            if (!sink->takeDeve(host->pilotDoid(), copy, 0, copy->length()))
                copy->deleteMe(TBUF_HERE);
        });
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    HostManDira* pilot = host->findDira(host->pilotDoid());
    if (pilot == nullptr) {
        ZLOG(sLog, 3, u"can't find pilot dira, losing deve for doid %llu\n", ULL(d->doid_));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    if (pilot->sectorSource_ == nullptr) {
        ZLOG(sLog, 3, u"pilot dira has no SSoT, losing deve for doid %llu\n", ULL(d->doid_));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    u64 ihost = d->sobHost_;
    if (d->localKnown_ && (d->local_.local.posMode == 2 || d->local_.local.posMode == 3))
        ihost = 0;
    if (d->sectorSource_ == nullptr)
        ZLOG(sLog, 4, u"tag=15f7ee98 no SSoT, so probably losing deve for doid %llu\n", ULL(d->doid_));
    else if (d->sectorConnectionType_ == 3)
        ihost = pilot->sobHost_;
    const bool timing = host->environment() != nullptr &&
                        host->environment()->integerVariable(StringId(u"uiTiming")) != 0;
    PiTbufBlock* payload = TbufBlockFromPartOfTbuf(buffer, offset, length, TBUF_HERE);
    buffer->deleteMe(TBUF_HERE);
    host->envelope().sendHostDobUpdate(d->doid_, host->pilotDoid(), pilot->sobHost_, payload, HostDupDeve, false,
                                       timing, ihost);
    return true;
}

bool HostManDira::DanimDistributor::takeDanim(PoTbuf* buffer, u32 offset, u32 length)
{
    FidSystemScope system;
    HostManDira* d = dira_;
    if (d->state_ == DiraStateWaitingToBeReadyToGo && d->readyToGo())
        d->goOperating();
    d->wakeUp(true, true);
    if (d->kind_ != DiraTypeSob) {
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    PiTbufBlock* block = TbufBlockFromPartOfTbuf(buffer, offset, length, TBUF_HERE);
    buffer->deleteMe(TBUF_HERE);
    d->callObject([&](PiDira* o) {
        PiDobDanimSink* sink = o->danimSink();
        if (sink == nullptr)
            return;
        PoTbuf* copy = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
        if (!sink->takeDanim(copy, 0, copy->length()))
            copy->deleteMe(TBUF_HERE);
    });
    PixDobDupSink* distributor = d->host_->distributor();
    if (distributor == nullptr) {
        block->release(TBUF_HERE);
        return true;
    }
    DobDup dup;
    dup.sourceHostAddress = d->host_->ownHostAddress();
    dup.doid = d->doid_;
    dup.dupType = 3;
    dup.recordCode = DobDaspCodeFromBlock(block);
    const int type = DaspCodeDefaultDistType(dup.recordCode);
    dup.distType = type >= 0 ? static_cast<u32>(type) : 0;
    dup.payload = block;
    distributor->receiveDup(dup);
    return true;
}

void HostManDira::forwardDeve(u64 authDoid, PiTbufBlock* payload, u64 sobHost)
{
    ZLOG(sLog, 5, u"%s-%llu::forwarding deve to %s\n", host_->hostName(), ULL(doid_), HostAddrString(sobHost, true));
    payload->hold();
    host_->envelope().sendHostDobUpdate(doid_, authDoid, sobHost, payload, HostDupDeve, true, false, sobHost);
}

// --- object services ---------------------------------------------------------------------------

bool HostManDira::staticChanged()
{
    if (!staticKnown_)
        return false;
    DobStandardDasp record = static_;
    storeStandard(DaspCodeStatic, std::move(record));
    HostDaspState* s = findSlot(DaspCodeStatic);
    distribute(s);
    giveObjectDasp(s->current());
    return true;
}

bool HostManDira::setVisClass(u32 visClass)
{
    FidSystemScope system;
    if (!staticKnown_)
        return false;
    static_.dStatic.visClass = visClass;
    return staticChanged();
}

bool HostManDira::setProductId(u64 productId)
{
    FidSystemScope system;
    if (!staticKnown_)
        return false;
    static_.dStatic.productId = productId;
    return staticChanged();
}

bool HostManDira::setOwnerDoid(u64 ownerDoid)
{
    FidSystemScope system;
    if (!staticKnown_)
        return false;
    static_.dStatic.ownerDoid = ownerDoid;
    return staticChanged();
}

bool HostManDira::setIsUuDob(bool on)
{
    FidSystemScope system;
    if (!staticKnown_)
        return false;
    static_.dStatic.isUuDob = on ? 1 : 0;
    return staticChanged();
}

bool HostManDira::ownerDoid(u64* owner)
{
    if (!staticKnown_)
        return false;
    *owner = static_.dStatic.ownerDoid;
    return true;
}

bool HostManDira::isServerHost() { return host_->isServerRole(); }

void HostManDira::setHidden(bool hidden)
{
    FidSystemScope system;
    if (!staticKnown_)
        return;
    static_.dStatic.visible = hidden ? 0 : 1;
    DobStandardDasp record = static_;
    storeStandard(DaspCodeStatic, std::move(record));
    if (hidden)
        distribute(findSlot(DaspCodeStatic));
    else
        distributeAll();
}

bool HostManDira::returnToInventory()
{
    FidSystemScope system;
    if (state_ != DiraStateOperating) {
        ZLOG(sLog, 4, u"Trying to returnToInventory() doid %llu which is not operating (state %d)\n", ULL(doid_),
             state_);
        return true;
    }
    u64 owner = 0;
    if (!ownerDoid(&owner) || owner == 0)
        return true;
    // Into the owner's possessions (carried and hidden), through the object's placement edprop,
    // with its custom-transfer edprops taken in before and given out after.
    held_ = true;
    bool placed = false;
    const bool alive = callObject([&](PiDira* object) {
        auto* editable =
            static_cast<PixEditableObject*>(object->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), -1));
        if (editable == nullptr)
            return;
        EdpropPosOrDel where{};
        where.posMode = 3;
        where.posDelegate = owner;
        RecursiveUpdateCustomTransferEdprops(editable, EdpropUpdateDirectionBufferToMember);
        placed = EditorSetEditablePosition(editable, where);
        RecursiveUpdateCustomTransferEdprops(editable, EdpropUpdateDirectionMemberToBuffer);
    });
    held_ = false;
    return alive && placed;
}


void* HostManDira::hostInterface(const StringId&, u64)
{
    // The host gives none of its interfaces this way yet.
    return nullptr;
}

void HostManDira::retrieveDaspChanged()
{
    ZLOG(sLog, 5, u"%s-%llu: retrieveDaspChanged( %llu, %s ) for owner %llu\n", host_->hostName(), ULL(doid_),
         ULL(retrieve_.retrieve.step), retrieve_.retrieve.retain ? u"true" : u"false",
         ULL(staticKnown_ ? static_.dStatic.ownerDoid : 0));
    // A running retrieve negotiation ends here once the skill-reward requests exist.
    retrieveKnown_ = true;
    DobStandardDasp record = retrieve_;
    storeStandard(DaspCodeRetrieve, std::move(record));
    HostDaspState* s = findSlot(DaspCodeRetrieve);
    distribute(s);
    giveObjectDasp(s->current());
}

bool HostManDira::setRetrieveStep(u64 step)
{
    FidSystemScope system;
    retrieve_.retrieve.step = step;
    retrieveDaspChanged();
    return true;
}

bool HostManDira::setRetain(bool retain)
{
    FidSystemScope system;
    retrieve_.retrieve.retain = retain ? 1 : 0;
    retrieveDaspChanged();
    return true;
}

bool HostManDira::setDroppedStep(u64 step)
{
    FidSystemScope system;
    retrieve_.retrieve.droppedStep = step;
    retrieveDaspChanged();
    return true;
}

bool HostManDira::carrierDoid(u64* carrier)
{
    if (!localKnown_ || local_.local.posMode > 3)
        return false;
    const DobStandardDaspLocal& l = local_.local;
    *carrier = l.posMode == 2 ? l.carriedAndOut : l.posMode == 3 ? l.carriedAndHidden : 0;
    return true;
}

int HostManDira::determinePosition(DiraPosition* position)
{
    FidSystemScope system;
    if (!globalKnown_ || !localKnown_)
        return 1;
    const DobStandardDaspLocal& l = local_.local;
    position->layer = global_.global.globalLayer;
    if (l.posMode == 0 || l.posMode == 1) {
        if (l.globalParity != global_.global.globalParity) {
            ZLOG(sLog, 4, u"%s-%lld: determinePosition: parity mismatch\n", host_->hostName(), LL(doid_));
            return 1;
        }
        DobRefFrame frame;
        frame.setDobGlobalPos(global_.global.globalPos);
        if (!frame.isValid()) {
            ZLOG(sLog, 4, u"%s-%lld: determinePosition: refFrame invalid\n", host_->hostName(), LL(doid_));
            return 1;
        }
        const DobLocalPos& p = l.posMode == 0 ? l.outAndAbout.localPos : l.hidden.localPos;
        position->position = frame.toGlobal(Triple(p.localX, p.localY, p.localZ));
        position->delegate = 0;
        return 0;
    }
    const u64 carrier = l.posMode == 2 ? l.carriedAndOut : l.carriedAndHidden;
    HostManDira* holder = host_->findDira(carrier);
    // A chain of carriers is followed at most as deep as the table is large.
    if (holder == nullptr || holder == this || !holder->isOperating() || depth_ > 64) {
        ZLOG(sLog, 4, u"%s-%lld: determinePosition: unable to find the dira %lld that is carrying me\n",
             host_->hostName(), LL(doid_), LL(carrier));
        return 1;
    }
    ++depth_;
    const int result = holder->determinePosition(position);
    --depth_;
    position->delegate = carrier;
    return result;
}

void HostManDira::negotiateRetrieveTime(u64 baseStep, int, int)
{
    // The skill-reward requests that negotiate the time are not reachable from this host.
    setRetrieveStep(baseStep + 946080000ull);
}
