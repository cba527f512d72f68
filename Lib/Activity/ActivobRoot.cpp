/*
 * Runs one activity zone by joining its parts: properties, groups, entry decisions, participants,
 * conversation and vouching work through one root object, which supplies the services, timers and
 * subscriptions they use. Outside callers reach it through nested faces that forward to the root.
 * Configuration is digested into the parts and schedules a group retry that step carries out.
 * Host-connected copies write vouchers for avatars found inside; the source of truth reads them
 * through one sector per live host and makes participants from them. The environment has to be set
 * before connectServices, and much of the work asked for by timers and answers waits for the next
 * step.
 */
#include "Activity/ActivobRoot.h"

#include "Activity/ActivobConversation.h"
#include "Activity/ActivobEntryArea.h"
#include "Activity/ActivobEntryDecisions.h"
#include "Activity/ActivobGroups.h"
#include "Activity/ActivobParticipants.h"
#include "Activity/ActivobPermissionAdvice.h"
#include "Activity/ActivobRootProperties.h"
#include "Activity/ActivobTexts.h"
#include "Activity/ActivobVouching.h"
#include "AppApi/PixClientAboutProductAssistant.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "ContentVp/ContentVp1.h"
#include "Dira/PiDobDaspSink.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixActivityParticipant.h"
#include "HostApi/PixTeleportService.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "ObstacleApi/PixActivobServiceProvider.h"
#include "Perm/PixPermAvatarHelper.h"
#include "Perm/PixPermChecker.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PoTbuf.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZone.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZoneApi/PixZoneMan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <set>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Activity");

// Marks a timer slot without a queued event; startTimer only fills slots that hold it.
constexpr unsigned NoEvent = ~0u;
constexpr u32 DiraNull = 0;
constexpr u32 DiraSob = 1;
constexpr u32 DiraClob = 2;
// With this base subthobQuery treats no index as an entry area.
constexpr u8 NoInteractionBase = 255;
// A zone without a capacity of its own limits nobody beyond the largest user capacity.
constexpr u32 kNoZoneCapacity = 100;

unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

// A record's bytes in a new buffer for a sink; a sink that refuses it leaves it to the caller.
PoTbuf* TbufOf(const u8* bytes, unsigned length)
{
    // The buffer belongs to whoever calls this until a sink takes it, so each sender below deletes
    // it when the sink says no.
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(length, TBUF_HERE), bytes, length);
    return t;
}

const WChar* DiraTypeName(u32 type)
{
    return type == DiraSob ? u"Sob" : type == DiraClob ? u"Clob" : u"Null";
}

// The values index both timers_ and kTimerNames, so a new timer needs a name at the same position;
// TimerCount has to stay last.
enum Timer : u32
{
    TimerStartupGrace,
    TimerEventParticipantPoll,
    TimerVoucherCheck,
    TimerConversationSync,
    TimerSectorSweep,
    TimerVoucherWrite,
    TimerResubscribe,
    TimerCount,
};

const char* const kTimerNames[TimerCount] = {"startupGrace",     "eventParticipantPoll", "voucherCheck",
                                             "conversationSync", "sectorSweep",          "voucherWrite",
                                             "resubscribe"};
// Delays in seconds. The poll, check, sync and sweep events are queued again by their own handlers
// in onEvent, while the grace, write and resubscribe events fire once per request.
constexpr double kStartupGraceSeconds = 20.0;
constexpr double kEventPollSeconds = 2.0;
constexpr double kVoucherCheckSeconds = 8.0;
constexpr double kConversationSyncSeconds = 15.0;
constexpr double kSectorSweepSeconds = 30.0;
constexpr double kVoucherWriteSeconds = 10.0;
constexpr double kResubscribeMaxSeconds = 300.0;

// The vouchers' oidprop paths under the zone object.
constexpr const WChar* kParticipantsPath = u"/n_activob/n_participants";
constexpr const WChar* kLiveSectorsPath = u"/n_activob/n_liveSectors";

std::u16string Text(const StringId& id)
{
    // A null id and an empty text both come out empty; callers that must tell them apart test
    // isNull first.
    return id.isNull() ? std::u16string() : std::u16string(id.chars());
}

// "<path>/n_<host>"; the host's text is empty for a host without an identifier.
StringId HostPath(const WChar* path, u32 host)
{
    WChar buffer[128];
    SnprintfU(buffer, 128, u"%s/n_%s", path, Text(HostIdentifier(host)).c_str());
    return GetStringId(buffer);
}

// The host a child of the live sectors stands for ("n_zivoz12"); 0 for any other name.
u32 HostOfChild(const StringId& name)
{
    // The name may come with its path: "n_activob/n_liveSectors/n_zivoz12" is cut to "n_zivoz12",
    // and "zivoz12" is then parsed as the host.
    std::u16string text = Text(name);
    const size_t slash = text.rfind(u'/');
    if (slash != std::u16string::npos)
        text.erase(0, slash + 1);
    // At least one character has to follow the prefix, so a bare "n_" stands for no host.
    if (text.size() < 3 || text.compare(0, 2, u"n_") != 0)
        return 0;
    return ParseHostId(text.c_str() + 2);
}

// The time source of the root's parts: the event queue's clock once there is one, else 0. It is
// only read.
class QueueClock final : public PiTimeClock
{
public:
    // Time stands at 0 until an environment with a queue is set, and the parts that were given
    // this clock follow the new queue without being told.
    double time() override
    {
        PiTimeClock* c = queueClock();
        return c != nullptr ? c->time() : 0.0;
    }
    void setTime(double) override {}
    void sleep(double) override {}
    bool virtualClock() override
    {
        PiTimeClock* c = queueClock();
        return c == nullptr || c->virtualClock();
    }
    PiEventQueue* queue = nullptr;

private:
    // A queue may have no clock of its own.
    PiTimeClock* queueClock() const { return queue != nullptr ? queue->timeClock() : nullptr; }
};

// The object behind the nested faces. The private bases are callbacks for its own parts, services
// and the event queue. The faces, subtree users and requesters hold a plain pointer back, so the
// root has to outlive their use; most of them open a FidInnerScope on the root before touching its
// members.
class ActivobRoot final : public PoxActivobRoot,
                          private PixActivobGroupEvents,
                          private PixActivobEntryOutlet,
                          private PixActivobParticipantOutlet,
                          private PixActivobCallServer,
                          private PixAvManClientXmlUser,
                          private PiEventHandler
{
public:
    // The parts receive pointers to each other and to the root while the members are still being
    // built. Constructors of the parts may therefore store these pointers but must not call
    // through them: the voucher store and the local avatars handed to vouching_ are built after
    // it.
    ActivobRoot()
        : groups_(this, this), decisions_(0, &clock_, &groups_, this), participants_(&decisions_, &clock_, this),
          conversation_(0, this, &clock_), vouching_(&decisions_, &voucherStore_, &localAvatars_)
    {
        // Registered first, so the conversation hears of the participants from the very first one
        // on.
        participants_.addListener(&conversationListener_);
        // Nothing of the source of truth's until the dira type says so.
        conversation_.setSob(false);
        // The zone is named as its editable object is.
        decisions_.setZoneName(u"Activob");
        conversation_.setZoneName(u"Activob");
        // The array starts out as zeros, which could be real event ids, so the slots are marked
        // empty before a timer is used.
        timers_.fill(NoEvent);
        // The properties call back per changed member, and digest passes the new value on to the
        // part concerned.
        props_.setDigest([this](ActivobRootProperties::Member m) { digest(m); });
        props_.setStateChanged([this] {
            if (cvp_ != nullptr)
                cvp_->ownDiraOperation(true, true);
        });
        decisions_.setCodeBase(0);
        // The decisions ask for privileges through this hook and get the answer later through
        // privilegesKnown or privilegesFailed.
        decisions_.setPrivilegeLookup([this](u64 doid) { lookUpPrivileges(doid); });
    }
    // Ends what could still call back before the members go: the presence nodes, the zone's
    // client, the sectors, subscriptions, voucher writes, timers and service calls. Each step
    // needs members that are still alive here.
    ~ActivobRoot()
    {
        unregisterTriggers();
        detachZone();
        destroySectors();
        unsubscribeAll();
        cancelVoucherUpdates();
        // destroySectors only moves the sectors to this list. Clearing it cancels their requests
        // and releases their subtrees.
        endedSectors_.clear();
        cancelAllTimers();
        // cancel takes the call out of the map before it returns, which lets the loop end.
        while (!calls_.empty())
            cancel(calls_.begin()->second.id);
        lookups_.clear();
        endedLookups_.clear();
    }
    ActivobRoot(const ActivobRoot&) = delete;
    ActivobRoot& operator=(const ActivobRoot&) = delete;

    // --- PoxActivobRoot --------------------------------------------------------------------------

    void setRunMode(int mode) override
    {
        // Worked out before runMode_ is overwritten: only the change into operating subscribes,
        // and subscribing needs the new mode already in place.
        const bool starts = mode == RunModeOperating && runMode_ != RunModeOperating;
        runMode_ = mode;
        props_.setOperating(mode == RunModeOperating);
        if (starts)
            subscribeToNecessaryOidprops();
    }
    int runMode() override { return runMode_; }
    void deleteMe() override { delete this; }

    void connectServices() override
    {
        // Without an environment there is nothing to look up. The request factory, fact sender and
        // zone manager are taken earlier, in subthobSetEnvironment.
        if (env_ == nullptr)
            return;
        FidInnerScope inside(this);
        groups_.setManager(GetGroupManager(env_));
        sysMesg_ = GetSysMesgSender(env_);
        decisions_.setEventController(static_cast<PixActivobEventParticipantController*>(
            env_->variable(StringId(u"ttdEventParticipantController"))));
        oidprops_ = GetOidpropManager(env_);
        // An earlier attempt may have stopped for want of the oidprop manager, so it is repeated
        // now that the manager is known.
        subscribeToNecessaryOidprops();
    }
    PixSubthob* subthob() override { return &subthobFace_; }
    PixEditableObject* editableObject() override { return &editFace_; }
    // Null until usable geometry has been computed, so callers must not take the zone for granted
    // right after creation; the teleport destination below follows the same rule.
    PixActivityZone* activityZone() override { return areasReady_ ? &zoneFace_ : nullptr; }
    PixTeleportServiceTeleportDestProvider* teleportDestProvider() override
    {
        return areasReady_ ? &destFace_ : nullptr;
    }
    PixPermChecker* permissionAdvice() override { return &adviceFace_; }
    void addPermissionAdvisor(PixPermChecker* advisor) override
    {
        FidInnerScope inside(this);
        advice_.addAdvisor(advisor);
    }
    void removePermissionAdvisor(PixPermChecker* advisor) override
    {
        FidInnerScope inside(this);
        advice_.removeAdvisor(advisor);
    }

    void setWob(ContentVp1* cvp) override
    {
        cvp_ = cvp;
        // Having an own dira object is what counts as host-connected. The host id from it names
        // this host's voucher and liveness subtrees.
        PixDiraAdmin* admin = cvp != nullptr ? cvp->ownDira() : nullptr;
        hostConnected_ = admin != nullptr;
        hostId_ = admin != nullptr ? admin->sectorHostId() : 0;
    }
    void setInteractionBase(u8 base) override { interactionBase_ = base; }
    void resetPropertiesToDefaults(EdpropPosOrDel*) override
    {
        // Copies do not reset themselves, because the state is decided at the source of truth.
        if (diraType_ == DiraSob)
            props_.resetToDefaults();
    }
    void setPlacement(const Triple& position, u32 layer, const Triple& front, const Triple& up) override
    {
        FidInnerScope inside(this);
        position_ = position;
        layer_ = layer;
        front_ = front;
        up_ = up;
        placed_ = true;
        recompute();
    }
    void setSkeleton(ActivobNodeLookup nodes) override
    {
        // Explicit positions win over a skeleton that arrives later. An empty lookup is still let
        // through, which drops the stored one and computes again.
        FidInnerScope inside(this);
        if (nodes && explicitPositions_)
            return;
        nodes_ = std::move(nodes);
        recompute();
    }
    void setExplicitPositions(const ActivobPoints& points) override
    {
        FidInnerScope inside(this);
        points_ = points;
        explicitPositions_ = true;
        // The stored skeleton is dropped, so from here on recompute works from the points alone.
        nodes_ = nullptr;
        recompute();
    }
    void setEnabled(bool enabled) override
    {
        FidInnerScope inside(this);
        ZLOG(sLog, 4, u"ActivobRoot %llu: enabled=%d\n", Ull(doid_), enabled ? 1 : 0);
        // Compared before the new value is stored. When the zone is being disabled,
        // scheduleGroupRetry finds enabled_ false and cancels a planned retry instead of setting
        // one.
        const bool changed = enabled != enabled_;
        enabled_ = enabled;
        if (changed)
            scheduleGroupRetry(false);
        if (enabled) {
            subscribeToNecessaryOidprops();
        } else {
            destroySectors();
            unsubscribeAll();
        }
    }
    void setExitOptionAllowed(u32 allowed) override { exitOptionAllowed_ = allowed; }
    void setInfoOptionAllowed(u32 allowed) override { infoOptionAllowed_ = allowed; }
    void setOwnerDoid(u64 doid) override
    {
        FidInnerScope inside(this);
        // Repeating the same owner must not restart the group retry.
        if (doid == owner_)
            return;
        ZLOG(sLog, 4, u"ActivobRoot %llu: ownerDoid set to %llu\n", Ull(doid_), Ull(doid));
        owner_ = doid;
        decisions_.setOwnerDoid(doid);
        // The groups of the previous owner are let go when the retry runs, since
        // retrieveNecessaryGroups releases changed groups before it asks for new ones.
        if (runMode_ == RunModeOperating)
            scheduleGroupRetry(false);
    }
    void setHostId64(u64 id) override { hostId64_ = id; }
    void setCodeBase(u32 componentNumber) override
    {
        // Component 3 gives the base 768 for outgoing property records; the decisions get the
        // plain number.
        codeBase_ = componentNumber << 8;
        decisions_.setCodeBase(componentNumber);
    }

    void warehouseDasp(const ActivobRootDasp& dasp) override
    {
        FidInnerScope inside(this);
        props_.warehouse(dasp);
    }
    void receiveDeve(u64 sender, const ActivobRootDeve& deve) override
    {
        FidInnerScope inside(this);
        if (diraType_ != DiraSob)
            return;
        // Refreshes capacity and entry attributes first, so the request is judged by what the zone
        // says now.
        readZone();
        decisions_.receiveDeve(sender, deve);
    }
    void receiveDanim(const ActivobRootDanim& danim) override
    {
        if (!hostConnected_)
            return;
        FidInnerScope inside(this);
        // Gathers what this host knows of its own pilot before judging: privileges from the avatar
        // and, with a participant face, whether it is inside. Without a participant the insideZone
        // member keeps its default.
        ActivobLocalPilot pilot;
        pilot.doid = cvp_ != nullptr ? cvp_->pilotDoid() : 0;
        PixActivityParticipant* participant = localParticipant(pilot.doid);
        pilot.privileges = pilotPrivileges(pilot.doid, participant);
        if (participant != nullptr) {
            bool localPilot = false;
            bool insideZone = false;
            FidGuardedCall(participant, [&] {
                localPilot = participant->isLocalPilot();
                insideZone = participant->isInsideActivityZone(&zoneFace_);
            });
            // An avatar that is not piloted from this host is left to the host that does.
            if (!localPilot)
                return;
            pilot.insideZone = insideZone;
        }
        readZone();
        // Set only while the decision runs, so ejectPilot can reach the avatar directly. It has to
        // be cleared again because the participant may go away afterwards.
        pilotParticipant_ = participant;
        decisions_.receiveDanim(danim, pilot);
        pilotParticipant_ = nullptr;
    }

    bool enabled() override { return enabled_; }
    u32 diraType() override { return diraType_; }
    bool hostConnected() override { return hostConnected_; }
    u32 hostId() override { return hostId_; }
    s64 groupRetryStep() override { return retryStep_; }
    s64 groupRetryDelay() override { return retryDelay_; }
    const ActivobRootDasp& state() override { return props_.state(); }
    size_t participantCount() override { return participants_.participantCount(); }
    bool inGracePeriod() override { return decisions_.inGrace(); }
    bool timerScheduled(const char* name) override
    {
        for (u32 t = 0; t < TimerCount; ++t)
            if (std::strcmp(kTimerNames[t], name) == 0)
                return timers_[t] != NoEvent;
        // An unknown name counts as not scheduled.
        return false;
    }

private:
    // --- the sub-object --------------------------------------------------------------------------

    void subthobSetDoid(u64 doid)
    {
        // The decisions and the conversation keep the id themselves, so a change has to go through
        // here to reach them.
        doid_ = doid;
        decisions_.setZoneDoid(doid);
        conversation_.setZoneDoid(doid);
    }

    void subthobSetUser(PixSubthobUser* user)
    {
        // Done while provider_ still names the old carrier, which detachZone asks whether its zone
        // still exists.
        detachZone();
        provider_ = user != nullptr ? static_cast<PixActivobServiceProvider*>(
                                          user->queryInterface(InterfaceStringId<PixActivobServiceProvider>(), 0))
                                    : nullptr;
        // The owner is taken over before the zone is attached. Without a provider the previous
        // owner stays in place.
        if (provider_ != nullptr)
            setOwnerDoid(provider_->activobOwnerDoid());
        attachZone();
    }

    // --- the carrier's zone ----------------------------------------------------------------------

    // The root is the zone's client: told of the zone now and whenever its club id changes. The
    // zone's permission checks ask the root's advice first.
    void attachZone()
    {
        PixZone* zone = provider_ != nullptr ? provider_->activobZone() : nullptr;
        if (zone == nullptr)
            return;
        // Stored before the zone gets its client, because a call to zoneChanged from inside
        // setZoneClient is ignored unless zone_ matches.
        zone_ = zone;
        FidGuardedCall(zone, [&] {
            zone->setZoneClient(&zoneClient_);
            zone->setPermissionChecker(&adviceFace_);
        });
    }
    // Only while the carrier still gives that zone: a carrier that ended its zone gives none.
    void detachZone()
    {
        PixZone* zone = zone_;
        zone_ = nullptr;
        // The pointer is only compared here, not used, until the carrier has confirmed it.
        if (zone == nullptr || provider_ == nullptr || provider_->activobZone() != zone)
            return;
        FidGuardedCall(zone, [&] {
            zone->clearZoneClient();
            zone->setPermissionChecker(nullptr);
        });
    }
    void zoneChanged(PixZone* zone)
    {
        // Reports from a zone that has been detached in the meantime are dropped.
        if (zone != zone_)
            return;
        lookupClub(true);
    }
    u64 zoneClubId()
    {
        u64 id = 0;
        if (PixZone* zone = zone_)
            FidGuardedCall(zone, [&] { id = zone->zoneClubId(); });
        return id;
    }
    void lookupClub(bool refresh) { conversation_.lookupClub(zoneClubId(), refresh); }
    // What the entry decisions read of the zone: its capacity (0: none set, the zone's own
    // limit does not apply) and the entry-privilege attributes.
    void readZone()
    {
        PixZone* zone = zone_;
        if (zone == nullptr)
            return;
        // The values are preset, so a fault in the guarded call leaves a capacity of 0, which
        // becomes the general limit of 100, and privileges that were not read count as absent.
        int capacity = 0;
        ActivobEntryPrivilegeProperty privilege;
        FidGuardedCall(zone, [&] {
            capacity = zone->maxCapacity();
            int value = 0;
            privilege.hasPrivilege = zone->integerAttribute(StringId(u"EntryPrivilege"), &value);
            // The attribute's value is taken only when the zone has it; otherwise 0 is stored next
            // to a false flag.
            privilege.privilege = privilege.hasPrivilege ? value : 0;
            value = 0;
            privilege.hasValue = zone->integerAttribute(StringId(u"EntryPrivilegeValue"), &value);
            privilege.value = privilege.hasValue ? value : 0;
        });
        decisions_.setZoneCapacity(capacity > 0 ? static_cast<u32>(capacity) : kNoZoneCapacity);
        decisions_.setEntryPrivilege(privilege);
    }

    class ZoneClient final : public PixZoneClient
    {
    public:
        explicit ZoneClient(ActivobRoot* r) : r_(r) {}
        void onZone(PixZone* zone) override
        {
            FidInnerScope inside(r_);
            r_->zoneChanged(zone);
        }

    private:
        ActivobRoot* r_;
    };

    void subthobSetEnvironment(PixEnvironment* env)
    {
        // The event ids belong to the old queue, so they are removed before queue_ is replaced.
        cancelAllTimers();
        env_ = env;
        queue_ = env != nullptr ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr;
        // The clock follows at once, and with it the decisions, participants and conversation that
        // hold its address.
        clock_.queue = queue_;
        requests_ = env != nullptr ? GetAvManClientFactory(env) : nullptr;
        facts_ = env != nullptr ? GetDataWarehouseFactSender(env) : nullptr;
        zoneMan_ = env != nullptr ? GetZoneMan(env) : nullptr;
    }

    void* subthobQuery(const StringId& name, s32 index)
    {
        // Indices from the base upwards select entry areas: with a base of 10, index 12 asks area
        // 2. An area that is not registered offers nothing. The zone's own interfaces further down
        // answer to index 0 or a negative one.
        if (interactionBase_ != NoInteractionBase && index >= interactionBase_ &&
            index < interactionBase_ + static_cast<s32>(ActivobEntryDecisions::AreaCount)) {
            ActivobEntryArea& area = areas_[static_cast<size_t>(index - interactionBase_)];
            return geometry_.areas[area.index()].registered ? area.presenceQueryInterface(name, 0) : nullptr;
        }
        if (index <= 0 && name == InterfaceStringId<PixTeleportServiceTeleportDestProvider>())
            return static_cast<PixTeleportServiceTeleportDestProvider*>(&destFace_);
        if (index <= 0 && name == InterfaceStringId<PixActivityZone>())
            return activityZone();
        if (index <= 0 && name == InterfaceStringId<PixEditableObject>())
            return static_cast<PixEditableObject*>(&editFace_);
        return nullptr;
    }

    // Switches between source of truth and copy. The new type is stored before the rest runs,
    // because subscribing, making sectors and digesting the conversation id read it. Repeating the
    // current type is allowed: it schedules the groups again and restarts the poll and sweep
    // timers.
    void setDiraType(u32 type)
    {
        const u32 previous = diraType_;
        if (previous != DiraNull && previous != type)
            ZLOG(sLog, 4, u"ActivobRoot %llu: setDiraType: changing from %s to %s\n", Ull(doid_),
                 DiraTypeName(previous), DiraTypeName(type));
        else
            ZLOG(sLog, 4, u"ActivobRoot %llu: setDiraType: being set to %s value (%s)\n", Ull(doid_),
                 previous == type ? u"its current" : u"an initial", DiraTypeName(type));
        diraType_ = type;
        const bool sob = type == DiraSob;
        conversation_.setSob(sob);
        scheduleGroupRetry(false);
        // Both timers belong to the source of truth and are started again below if the object is
        // still that.
        stopTimer(TimerEventParticipantPoll);
        stopTimer(TimerSectorSweep);
        if (hostConnected_) {
            // A grace period already running is not prolonged; otherwise a change of type opens a
            // new one, in which avatars already inside are taken in without notices.
            if (timers_[TimerStartupGrace] == NoEvent) {
                decisions_.startGracePeriod();
                conversation_.setGraceOver(false);
                startTimer(TimerStartupGrace, kStartupGraceSeconds);
            }
            // The first check runs as soon as the queue gets to it, and later ones follow at the
            // regular interval. A check already queued keeps its time.
            startTimer(TimerVoucherCheck, 0.0);
        }
        if (sob) {
            startTimer(TimerConversationSync, kConversationSyncSeconds);
            participants_.scheduleReevaluation(0.0);
            startTimer(TimerSectorSweep, kSectorSweepSeconds);
            if (eventType())
                startTimer(TimerEventParticipantPoll, kEventPollSeconds);
        } else {
            stopTimer(TimerConversationSync);
            // Walks a copied list, as each removal changes the participants. They go as not
            // leaving, so the decisions keep them allowed for a while when the source of truth
            // moves elsewhere.
            for (u64 doid : participantDoids())
                participants_.removeParticipant(doid, false);
            destroySectors();
        }
        if (runMode_ == RunModeOperating)
            subscribeToNecessaryOidprops();
        if (previous != type) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::setDiraType - diraType changed, redigesting conversation\n", Ull(doid_));
            // The same id means different things to the two roles: a copy forgets its
            // conversation, the source of truth adopts the one named there.
            digest(ActivobRootProperties::MemberConversationId);
        }
    }

    // One world step. Ended requesters are freed first, then changed properties are digested, so
    // that a due group retry already works with the new ids. Participants step before the
    // conversation, which therefore sees entries and exits in the same step. Pending property
    // records go out last. Returns 0 while disabled, else 1.
    int step()
    {
        // The notifications that moved objects to these lists have returned by now, so they can be
        // freed.
        endedLookups_.clear();
        endedVoucherUpdates_.clear();
        endedSectors_.clear();
        if (!enabled_) {
            // While disabled, changes to the properties are still sent, but nothing else moves.
            sendPending();
            return 0;
        }
        props_.digestPending();
        const s64 now = currentStep();
        if (retryStep_ != 0 && now >= retryStep_) {
            ZLOG(sLog, 4, u"ActivobRoot %llu: retryGroupsStep of %llu reached (delta=%d); calling retrieveNecessaryGroups\n",
                 Ull(doid_), Ull(static_cast<u64>(retryStep_)), static_cast<int>(now - retryStep_));
            // Cleared and doubled before the attempt, so a failure reported from within can plan
            // the next one with the longer delay. Nothing is planned when no one asks for it.
            retryStep_ = 0;
            retryDelay_ = std::min(retryDelay_ * 2, GroupRetryMaxSteps);
            retrieveNecessaryGroups();
        }
        participants_.step(now);
        conversation_.step();
        // The flag gathers requests from the timer, the end of the grace period and an arriving
        // group into one synchronisation per step.
        if (conversationSync_) {
            conversationSync_ = false;
            conversation_.syncConversation();
        }
        if (vouchersDirty_)
            writeVouchers();
        // Only the source of truth publishes the state while the zone is enabled.
        if (diraType_ == DiraSob)
            sendPending();
        return 1;
    }

    // --- configuration ---------------------------------------------------------------------------

    bool eventType() const
    {
        const u32 type = props_.state().config.entryPermissionType;
        // Until a configuration is present the type in the state says nothing, so the zone does
        // not count as an event zone.
        return props_.present(ActivobRootProperties::MemberConfig) &&
               (type == ActivobUserSettableCutoff || type == ActivobEvent);
    }

    // Hands a changed member to the part that uses it. Changes that affect groups first let go of
    // those that no longer fit and then schedule a retry with the shortest delay; the requests
    // themselves wait for that step.
    void digest(ActivobRootProperties::Member member)
    {
        const ActivobRootDasp& s = props_.state();
        switch (member) {
        case ActivobRootProperties::MemberUseZoneMegaphone:
            participants_.setUsesConversation(s.useZoneMegaphone != 0);
            conversation_.setUseConversation(s.useZoneMegaphone != 0);
            break;
        case ActivobRootProperties::MemberConversationId:
            digestConversationId();
            break;
        case ActivobRootProperties::MemberEntryGroupId:
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::warehouseDigestEntryGroupId - entryGroupId: %llu, entryPermissionType: %d.\n",
                 Ull(doid_), Ull(s.entryGroupId), static_cast<int>(s.config.entryPermissionType));
            releaseChangedGroups();
            scheduleGroupRetry(false);
            break;
        case ActivobRootProperties::MemberUserCapacity:
            decisions_.setUserCapacity(s.userCapacity);
            break;
        case ActivobRootProperties::MemberConfig:
            ZLOG(sLog, 4, u"ActivobRoot::warehouseDigestConfig - entryGroupId: %llu, entryPermissionType: %d.\n",
                 Ull(s.entryGroupId), static_cast<int>(s.config.entryPermissionType));
            decisions_.setPermissionType(s.config.entryPermissionType);
            releaseChangedGroups();
            // Stopped whatever the new type is, since the poll only makes sense for event zones;
            // it is started again below.
            stopTimer(TimerEventParticipantPoll);
            scheduleGroupRetry(false);
            if (diraType_ == DiraSob && eventType()) {
                // The rules may have changed under the avatars inside, so each is looked up again.
                for (u64 doid : participantDoids())
                    decisions_.lookUpAgain(doid);
                startTimer(TimerEventParticipantPoll, kEventPollSeconds);
            }
            break;
        case ActivobRootProperties::MemberManipulateGroupId:
            releaseChangedGroups();
            scheduleGroupRetry(false);
            break;
        default:
            break;
        }
    }

    void sendPending()
    {
        props_.sendPending(codeBase_, [this](const u8* bytes, unsigned length) {
            PiDobDaspSink* out = cvp_ != nullptr ? cvp_->daspSender() : nullptr;
            // Without a sink the bytes are not copied into a buffer at all.
            if (out == nullptr)
                return;
            PoTbuf* t = TbufOf(bytes, length);
            if (!out->takeDasp(t, 0, length))
                t->deleteMe(TBUF_HERE);
        });
    }

    // --- groups ----------------------------------------------------------------------------------

    s64 currentStep() { return cvp_ != nullptr ? cvp_->currentStepNumber() : 0; }

    // Plans the next group retrieval. A fresh cause passes false and starts from the shortest
    // delay; a failure passes true, so the delay doubled in step stays in force and repeated
    // failures space out.
    void scheduleGroupRetry(bool keepDelay)
    {
        if (!enabled_) {
            retryStep_ = 0;
            return;
        }
        if (!keepDelay)
            retryDelay_ = GroupRetryMinSteps;
        const s64 now = currentStep();
        // A retry that comes early enough is kept. At step 100 with a delay of 20 one planned for
        // 110 stays, while one planned for 150 is brought forward to 120.
        if (retryStep_ != 0 && retryStep_ >= now && retryStep_ <= now + retryDelay_)
            return;
        ZLOG(sLog, 4, u"ActivobRoot %llu: updating retryGroupsStep from %llu to %llu (now=%llu)\n", Ull(doid_),
             Ull(static_cast<u64>(retryStep_)), Ull(static_cast<u64>(now + retryDelay_)), Ull(static_cast<u64>(now)));
        retryStep_ = now + retryDelay_;
    }

    ActivobGroupWants groupWants() const
    {
        const ActivobRootDasp& s = props_.state();
        ActivobGroupWants w;
        w.hostConnected = hostConnected_;
        w.owner = owner_;
        w.permissionType = s.config.entryPermissionType;
        w.entryGroupId = s.entryGroupId;
        w.manipulateGroupId = s.manipulateGroupId;
        // The club members group is known from the club lookup, not from the replicated state.
        w.clubMembersGroupId = conversation_.clubMembersGroup();
        return w;
    }

    void releaseChangedGroups()
    {
        if (groups_.releaseChanged(groupWants()))
            conversation_.clearClubMembersGroup();
    }

    void retrieveNecessaryGroups()
    {
        // Changed groups go first, because one held for an old id would otherwise still count as
        // held and not be asked for again.
        releaseChangedGroups();
        if (hostConnected_)
            groups_.retrieve(groupWants());
        // Conversation and teleport positions concern the source of truth alone. Positions are
        // sent only when new ones are wanted and no request is under way.
        if (diraType_ == DiraSob) {
            conversation_.createConversation();
            requestConversationGroup();
            if (positionsWanted_ && positionsCall_ == 0)
                sendPositionsRequest();
        }
    }

    // The zone service learns the points avatars are sent to.
    void sendPositionsRequest()
    {
        // Nothing useful can be sent yet, so the attempt is repeated with the delay kept, in case
        // a later geometry brings the points.
        if (!geometry_.positionsKnown) {
            ZLOG(sLog, 3, u"tag=a4213610 Activob %llu: Arrival or Entry point not found in skeleton\n", Ull(doid_));
            scheduleGroupRetry(true);
            return;
        }
        // At most one request is open; an answer to an older one is recognised by its id and
        // ignored.
        cancelPositionsRequest();
        ZLOG(sLog, 4, u"Activob-%llu::sendPositionsRequest\n", Ull(doid_));
        Query query;
        for (const auto& [key, value] : ActivobPositionsQuery(doid_, geometry_))
            query.push_back({key, value});
        positionsCall_ = send(u"Zone", u"SetPositions", doid_, query);
        // An id of 0 means the request could not be sent at all, so no answer will come to trigger
        // the retry.
        if (positionsCall_ == 0)
            scheduleGroupRetry(true);
    }
    void cancelPositionsRequest()
    {
        if (positionsCall_ != 0)
            cancel(positionsCall_);
        positionsCall_ = 0;
    }
    void positionsAnswered(ActivobPositionsAnswer answer)
    {
        // Forgotten before the answer is judged, so that a retry finds no request in its way.
        positionsCall_ = 0;
        switch (answer) {
        case ActivobPositionsAnswer::Done:
            positionsWanted_ = false;
            // Success also ends the slow-down that earlier failures built up.
            retryDelay_ = GroupRetryMinSteps;
            break;
        case ActivobPositionsAnswer::Retry:
            ZLOG(sLog, 3, u"Activob-%llu::setPositionsRequest failed, retrying.\n", Ull(doid_));
            positionsWanted_ = true;
            scheduleGroupRetry(true);
            break;
        case ActivobPositionsAnswer::Stop:
            ZLOG(sLog, 3, u"Zone %lld NOT retrying position update", static_cast<long long>(doid_));
            // The wish is dropped; the next usable geometry sets it again.
            positionsWanted_ = false;
            break;
        }
    }

    // The conversation group of the conversation the source of truth holds, once it has an id.
    void requestConversationGroup()
    {
        if (diraType_ == DiraSob && hostConnected_ && conversation_.groupId() != 0)
            groups_.requestById(ActivobGroupRole::Conversation, conversation_.groupId());
    }

    // The replicated conversation group id: a copy forgets any; the source of truth ends a
    // conversation it holds under another id, or takes the id and asks for its group.
    void digestConversationId()
    {
        if (!hostConnected_)
            return;
        const u64 id = props_.state().conversationId;
        if (diraType_ != DiraSob) {
            conversation_.forgetConversation();
            groups_.release(ActivobGroupRole::Conversation);
            return;
        }
        scheduleGroupRetry(false);
        // The usual case after the root stored the id itself: conversation and property agree
        // already.
        if (conversation_.groupId() == id)
            return;
        // A group request still under way was made for the old id.
        if (groups_.pending(ActivobGroupRole::Conversation))
            groups_.release(ActivobGroupRole::Conversation);
        if (conversation_.groupId() != 0) {
            // An id changed from elsewhere ends the running conversation at the service, and the
            // answer to that request clears the property. When the root clears the property
            // itself, the conversation has ended already and is merely forgotten.
            if (!clearingConversation_) {
                conversation_.endConversation(true);
                return;
            }
            conversation_.forgetConversation();
            groups_.release(ActivobGroupRole::Conversation);
            return;
        }
        conversation_.adoptGroupId(id);
        groups_.requestById(ActivobGroupRole::Conversation, id);
    }

    // --- PixActivobGroupEvents -------------------------------------------------------------------

    void groupRetrieved(ActivobGroupRole role) override
    {
        if (role == ActivobGroupRole::Conversation) {
            // The members are read whole on arrival; from then on single additions and removals
            // are followed through the events below.
            std::set<u64> members;
            if (PixGroup* g = groups_.group(role))
                for (u32 i = 0; i < g->memberCount(); ++i)
                    members.insert(g->nthMember(i));
            conversation_.setGroupMembers(std::move(members));
            // Left to the next step, outside the group manager's notification.
            conversationSync_ = true;
        }
        retryDelay_ = GroupRetryMinSteps;
    }
    void groupFailed(ActivobGroupRole role) override
    {
        // Without its group the conversation's members cannot be followed, so the conversation is
        // ended and a new one made at a later retry.
        if (role == ActivobGroupRole::Conversation)
            conversation_.endConversation(true);
        scheduleGroupRetry(true);
    }
    void groupLost(ActivobGroupRole role, bool deleted) override
    {
        if (role == ActivobGroupRole::Conversation) {
            conversation_.groupLost();
            // A group deleted by the service needs no end request and no retry from here. One that
            // merely stopped does.
            if (deleted)
                return;
            conversation_.endConversation(true);
        }
        scheduleGroupRetry(false);
    }
    void groupMemberAdded(ActivobGroupRole role, u64 doid) override
    {
        // Changes count only while the group is held, since the complete member set is taken over
        // when it arrives.
        if (role == ActivobGroupRole::Conversation && groups_.held(role))
            conversation_.memberAdded(doid);
    }
    void groupMemberRemoved(ActivobGroupRole role, u64 doid) override
    {
        if (role == ActivobGroupRole::Conversation && groups_.held(role))
            conversation_.memberRemoved(doid);
    }
    void groupRequestCompleted() override { retryDelay_ = GroupRetryMinSteps; }

    // The conversation follows the participants.
    class ConversationListener final : public PixActivityParticipantUser
    {
    public:
        explicit ConversationListener(ActivobRoot* r) : r_(r) {}
        void participantEntered(u64 doid) override { r_->conversation_.participantAdded(doid); }
        void participantExited(u64 doid) override { r_->conversation_.participantRemoved(doid); }

    private:
        ActivobRoot* r_;
    };

    // --- privileges ------------------------------------------------------------------------------

    // One avatar's privileges from the service "AvPriv"; every request waiting for them is judged
    // once they are known, and dropped when they cannot be had.
    class PrivilegeLookup final : public PixRequester
    {
    public:
        PrivilegeLookup(ActivobRoot* root, PoxAvManClientFactory* requests, u64 doid)
            : root_(root), doid_(doid), wait_(requests, doid)
        {
            wait_.setRequester(this);
        }
        void start() { wait_.startRequest(); }
        void onRequestComplete() override
        {
            FidInnerScope inside(root_);
            const AvPrivBits& bits = wait_.bits();
            // The two 32-bit words become one number, the first word in the low half: words 5 and
            // 1 give 0x100000005.
            root_->privilegesAnswered(doid_, true, u64{bits.words[0]} | (u64{bits.words[1]} << 32));
        }
        void onRequestError(int code, const WChar* text) override
        {
            FidInnerScope inside(root_);
            ZLOG(sLog, 3, u"ActivobRoot[%llu]: no privileges for %llu (%d: %s)\n", Ull(root_->doid_), Ull(doid_), code,
                 text != nullptr ? text : u"");
            root_->privilegesAnswered(doid_, false, 0);
        }

    private:
        ActivobRoot* root_;
        u64 doid_;
        AvPrivWait wait_;
    };

    void lookUpPrivileges(u64 doid)
    {
        // One lookup per avatar is enough, as its answer covers the requests waiting for the same
        // privileges.
        if (lookups_.count(doid) != 0)
            return;
        // Failing at once keeps the waiting requests from hanging when there is no request
        // factory.
        if (requests_ == nullptr) {
            decisions_.privilegesFailed(doid);
            return;
        }
        auto& lookup = lookups_[doid];
        lookup = std::make_unique<PrivilegeLookup>(this, requests_, doid);
        // The entry stands in the map before the start, so an answer that comes from within start
        // finds it. The reference must not be used after this call, since the answer removes the
        // entry.
        lookup->start();
    }

    // The lookup that answered ends at the next step, not inside its own notification.
    void privilegesAnswered(u64 doid, bool known, u64 privileges)
    {
        auto it = lookups_.find(doid);
        if (it == lookups_.end())
            return;
        // The object is still running its callback here; moving it keeps it alive until step
        // clears the list.
        endedLookups_.push_back(std::move(it->second));
        lookups_.erase(it);
        readZone();
        if (known)
            decisions_.privilegesKnown(doid, privileges);
        else
            decisions_.privilegesFailed(doid);
    }

    // --- geometry --------------------------------------------------------------------------------

    void recompute()
    {
        // Needs a placement and one source of points. Calls that come too early return, and the
        // later one that completes the set does the work.
        if (!placed_ || (!explicitPositions_ && !nodes_))
            return;
        // Starts from empty geometry, so no area or point of the previous computation survives.
        geometry_ = ActivobGeometry{};
        if (explicitPositions_)
            ActivobGeometryFromPoints(points_, &geometry_);
        else
            ActivobGeometryFromSkeleton(nodes_, front_, up_, &geometry_);
        areasReady_ = geometry_.evaluated;
        decisions_.setEntryAreasReady(areasReady_);
        if (areasReady_) {
            // Positions under way are out of date. The new ones are sent at the next group retry
            // of the source of truth, not from here.
            cancelPositionsRequest();
            positionsWanted_ = true;
            scheduleGroupRetry(false);
        }
        // The decisions judge requests by their own copy of these positions, which is why each
        // area is passed on, the unregistered ones too.
        for (u32 i = 0; i < ActivobEntryDecisions::AreaCount; ++i) {
            const ActivobEntryAreaGeometry& a = geometry_.areas[i];
            decisions_.setAreaRegistered(i, a.registered);
            decisions_.setAreaPositions(i, {a.entry, a.entryHeading, a.exit, a.exitHeading});
        }
        decisions_.setRejectPosition(geometry_.reject, geometry_.rejectHeading);
        vouching_.setPositions(geometry_.reject, geometry_.rejectHeading, geometry_.arrival, geometry_.arrivalHeading);
        // Comes last, as the presence nodes take centre and radius from the new geometry.
        registerTriggers();
    }

    // The registered areas stand in the host link's presence directory as spheres of their
    // trigger radius at their doors, so that avatars there find their interactions.
    void registerTriggers()
    {
        // Called again on each new geometry, so the earlier nodes are taken out first to avoid
        // duplicates.
        unregisterTriggers();
        PixWobPresenceDirectory* directory = cvp_ != nullptr ? cvp_->wobPresenceDirectory() : nullptr;
        // The directory is remembered because removal has to go to the one that made the nodes,
        // even if the host link has changed since.
        triggerDirectory_ = directory;
        if (directory == nullptr)
            return;
        for (u32 i = 0; i < ActivobEntryDecisions::AreaCount; ++i) {
            const ActivobEntryAreaGeometry& a = geometry_.areas[i];
            if (!a.registered)
                continue;
            WobPresenceNode* node = directory->addPresence(&areas_[i]);
            if (node != nullptr)
                directory->updatePresence(node, a.centre, a.radius);
            triggers_[i] = node;
        }
    }
    void unregisterTriggers()
    {
        for (WobPresenceNode*& node : triggers_) {
            if (node != nullptr && triggerDirectory_ != nullptr)
                triggerDirectory_->removePresence(node);
            node = nullptr;
        }
    }

    // --- outlets ---------------------------------------------------------------------------------

    void sendDanim(const u8* bytes, unsigned length) override
    {
        PiDobDanimSink* out = cvp_ != nullptr ? cvp_->danimSender() : nullptr;
        if (out == nullptr)
            return;
        PoTbuf* t = TbufOf(bytes, length);
        if (!out->takeDanim(t, 0, length))
            t->deleteMe(TBUF_HERE);
    }
    void notifyOwnerRejected(u64 doid) override { notifyOwner(doid, false); }

    // A call of 0 marks a free slot, which works because send hands out ids from 1 upwards.
    struct NameLookup
    {
        u64 call = 0;
        u64 doid = 0;
        bool entered = false;
    };
    // The owner hears who entered or was turned away, by name: the name is looked up in one of
    // ten slots (none free: the owner is not told).
    void notifyOwner(u64 doid, bool entered)
    {
        // The owner's own coming and going is not reported, and neither is any when the owner is 0
        // or 1.
        if (doid == owner_ || owner_ == 0 || owner_ == 1)
            return;
        // Those on the owner's ignore list are turned away silently; if one does get in, the owner
        // is still told.
        if (!entered && groups_.contains(ActivobGroupRole::Ignores, doid))
            return;
        NameLookup* free = nullptr;
        for (NameLookup& n : nameLookups_)
            if (n.call == 0) {
                free = &n;
                break;
            }
        if (free == nullptr)
            return;
        WChar number[32];
        SnprintfU(number, 32, u"%llu", Ull(doid));
        const u64 call = send(u"AvPro", u"doidtoname", doid, {{u"AvatarDoid", number}});
        // A request that could not be sent leaves the slot free.
        if (call == 0)
            return;
        *free = {call, doid, entered};
    }
    NameLookup* nameLookup(u64 call)
    {
        for (NameLookup& n : nameLookups_)
            if (n.call != 0 && n.call == call)
                return &n;
        return nullptr;
    }
    void nameAnswered(u64 call, PoXmlElement* answer)
    {
        NameLookup* n = nameLookup(call);
        if (n == nullptr)
            return;
        // Copied and freed before the answer is looked at, so a malformed answer cannot block one
        // of the ten slots.
        const NameLookup slot = *n;
        *n = NameLookup{};
        u64 doid = 0;
        PiXmlValue* name = answer != nullptr ? GetXmlValueAtPath(answer, u"AvatarName") : nullptr;
        // The answer has to name the avatar that was asked for; otherwise the owner would read a
        // wrong name.
        if (!Number(answer, u"AvatarDoid", &doid) || doid != slot.doid || name == nullptr ||
            name->stringValue() == nullptr)
            return;
        const std::u16string text =
            ActivobFormatText(slot.entered ? ActivobText::OwnerEntered : ActivobText::OwnerRejected,
                              decisions_.zoneName(), name->stringValue());
        if (sysMesg_ == nullptr) {
            ZLOG(sLog, 3, u"ActivobRoot[%llu]: no system messages, the owner misses: %s\n", Ull(doid_), text.c_str());
            return;
        }
        sysMesg_->sendSysMesg(owner_, static_cast<int>(SysMesgMessageTypeInformationForZoneOwner), text.c_str());
    }
    // The world's teleport service moves the local pilot; nobody waits for its answer.
    void teleportPilot(const Triple& position, double heading) override
    {
        const u64 pilot = cvp_ != nullptr ? cvp_->pilotDoid() : 0;
        if (pilot == 0)
            return;
        if (requests_ == nullptr) {
            ZLOG(sLog, 3, u"ActivobRoot[%llu]: no service requests, %llu is not teleported\n", Ull(doid_), Ull(pilot));
            return;
        }
        PixAvManClient* client = requests_->newAvManClient(__FILE__, __LINE__);
        client->setService(u"teleport");
        client->setCommand(u"gotoDestination");
        client->setAvManDoid(pilot);
        PoxHttpQuery* q = client->httpQuery();
        q->setNumericValue(u"doid", pilot, true);
        WChar destination[128];
        // Five decimals regardless of size, for instance "(12.50000,0.00000,-3.25000)".
        SnprintfU(destination, 128, u"(%.5f,%.5f,%.5f)", position.x(), position.y(), position.z());
        q->setValue(u"destination", destination, true);
        q->setDoubleNumericValue(u"heading", heading, true);
        q->setNumericValue(u"layer", layer_, true);
        // The answer goes to a user that ignores it. The request is not entered in calls_ either,
        // so cancel and the destructor do not reach it.
        client->setXmlUser(NewNullAvManClientXmlUser());
        client->avManClientRequest()->startRequest();
    }
    // Out to the reject point, with the text the pilot reads: the avatar moves itself.
    void ejectPilot(const Triple& position, double heading, const std::u16string& text) override
    {
        // The direct way when a participant is at hand: it gets text and target in one call.
        // Otherwise message and teleport are sent separately.
        if (PixActivityParticipant* participant = pilotParticipant_) {
            FidGuardedCall(participant, [&] { participant->ejectParticipant(text.c_str(), position, heading); });
            return;
        }
        const u64 pilot = cvp_ != nullptr ? cvp_->pilotDoid() : 0;
        sendSystemMessage(pilot, text, ActivobMessageType::Information);
        teleportPilot(position, heading);
    }
    void sendSystemMessage(u64 doid, const std::u16string& text, ActivobMessageType type) override
    {
        if (sysMesg_ == nullptr) {
            ZLOG(sLog, 3, u"ActivobRoot[%llu]: no system messages, %llu misses: %s\n", Ull(doid_), Ull(doid),
                 text.c_str());
            return;
        }
        sysMesg_->sendSysMesg(doid, static_cast<int>(SysMesgTypeOf(type)), text.c_str());
    }
    static SysMesgMessageType SysMesgTypeOf(ActivobMessageType type)
    {
        return type == ActivobMessageType::InformationWithAcknowledgement
                   ? SysMesgMessageTypeInformationWithAcknowledgement
                   : SysMesgMessageTypeInformation;
    }

    // The avatar's participant face on this host; null when it is not here or offers none.
    PixActivityParticipant* localParticipant(u64 doid)
    {
        if (cvp_ == nullptr || doid == 0)
            return nullptr;
        return static_cast<PixActivityParticipant*>(
            cvp_->interfaceOfDoid(doid, InterfaceStringId<PixActivityParticipant>(), 0));
    }
    // The local pilot's privileges from its avatar on this host, through its participant face
    // when it has one (none when it is not here).
    u64 pilotPrivileges(u64 pilot, PixActivityParticipant* participant)
    {
        if (cvp_ == nullptr || pilot == 0)
            return 0;
        PiWobAvatar* avatar = nullptr;
        // Asked through the participant when there is one, and from the host link otherwise. Each
        // call into a foreign object is guarded, so a fault leaves the avatar null and the
        // privileges 0.
        if (participant != nullptr)
            FidGuardedCall(participant, [&] {
                avatar = static_cast<PiWobAvatar*>(
                    participant->participantInterface(InterfaceStringId<PiWobAvatar>(), 0));
            });
        else
            avatar = static_cast<PiWobAvatar*>(cvp_->interfaceOfDoid(pilot, InterfaceStringId<PiWobAvatar>(), 0));
        if (avatar == nullptr)
            return 0;
        u32 words[2] = {0, 0};
        FidGuardedCall(avatar, [&] { avatar->privileges(words); });
        return u64{words[0]} | (u64{words[1]} << 32);
    }
    // Facts of participants coming and going, at the zone's position, with the zone's doid.
    void sendParticipantFact(u32 fact, u64 doid) override
    {
        if (facts_ == nullptr) {
            ZLOG(sLog, 5, u"ActivobRoot[%llu]: no fact sender, fact %u for %llu dropped\n", Ull(doid_), fact, Ull(doid));
            return;
        }
        const float at[3] = {static_cast<float>(position_.x()), static_cast<float>(position_.y()),
                             static_cast<float>(position_.z())};
        PoxHttpQuery query;
        query.setNumericValue(u"zoneid", doid_, true);
        facts_->sendDataWarehouseFact(fact, doid, at, PlatformDefaultTimeClock()->time(), &query);
    }
    // The time an avatar spent in its club's house, while the club is the zone's and its leader
    // known; else the club is looked up again.
    void participantStayed(u64 doid, double minutes) override
    {
        const u64 club = conversation_.clubId();
        // The stay is reported only if the club looked up earlier is still the zone's own.
        // Otherwise this stay goes unreported and the lookup prepares for later ones.
        if (club == 0 || club != zoneClubId() || conversation_.clubLeader() == 0) {
            lookupClub(false);
            return;
        }
        if (facts_ == nullptr) {
            ZLOG(sLog, 5, u"ActivobRoot[%llu]: no fact sender, club house time of %llu dropped\n", Ull(doid_),
                 Ull(doid));
            return;
        }
        const float at[3] = {static_cast<float>(position_.x()), static_cast<float>(position_.y()),
                             static_cast<float>(position_.z())};
        PoxHttpQuery query;
        query.setNumericValue(u"avatarId", doid, true);
        query.setNumericValue(u"clubLeader", conversation_.clubLeader(), true);
        query.setDoubleNumericValue(u"durationInMinutes", minutes, true);
        facts_->sendDataWarehouseFact(ClubHouseDurationFactHandle->factCode, doid, at,
                                      PlatformDefaultTimeClock()->time(), &query);
    }
    void welcome(u64 doid, const std::u16string& text) override
    {
        sendSystemMessage(doid, text, ActivobMessageType::Information);
    }
    void notifyOwnerEntered(u64 doid) override { notifyOwner(doid, true); }

    // PixActivobCallServer: service requests of the conversation and the club lookup, answered
    // through the XML user below.
    u64 send(const std::u16string& service, const std::u16string& command, u64 addressedTo,
             const Query& query) override
    {
        // Returns 0 when nothing was sent; callers use that to plan a retry themselves.
        if (requests_ == nullptr) {
            ZLOG(sLog, 3, u"ActivobRoot[%llu]: no service requests for %s/%s\n", Ull(doid_), service.c_str(),
                 command.c_str());
            return 0;
        }
        PixAvManClient* client = requests_->newAvManClient(__FILE__, __LINE__);
        client->setService(service.c_str());
        client->setCommand(command.c_str());
        client->setAvManDoid(addressedTo);
        if (service == u"Club")
            client->setAuthDoid(1);
        for (const auto& [key, value] : query)
            client->httpQuery()->setValue(key.c_str(), value.c_str(), true);
        client->setXmlUser(this);
        PixRequest* request = client->avManClientRequest();
        const u64 id = nextCall_++;
        // Entered before the start, so that an answer given from within startRequest is recognised
        // as one of ours.
        calls_[request] = {id, command};
        request->startRequest();
        return id;
    }
    void cancel(u64 id) override
    {
        for (auto it = calls_.begin(); it != calls_.end(); ++it) {
            if (it->second.id != id)
                continue;
            PixRequest* request = it->first;
            // Taken out first: should the cancelled request still report, takeCall finds nothing
            // and the report has no effect.
            calls_.erase(it);
            request->cancelRequest();
            return;
        }
    }
    // The call the request was sent as; an empty command (and forgotten) when it is not one of ours.
    struct Call
    {
        u64 id;
        std::u16string command;
    };
    Call takeCall(PixRequest* request)
    {
        auto it = calls_.find(request);
        if (it == calls_.end())
            return {0, {}};
        // Copied and removed, so each call is answered at most once.
        Call call = it->second;
        calls_.erase(it);
        return call;
    }
    static bool Number(PoXmlElement* root, const WChar* path, u64* out)
    {
        PiXmlValue* v = root != nullptr ? GetXmlValueAtPath(root, path) : nullptr;
        // On failure the output is left alone, and the caller's preset 0 stays.
        if (v == nullptr)
            return false;
        *out = v->uint64Value();
        return true;
    }
    // Sorts the answers by the command they were sent with. A request that is no longer known
    // yields an empty command, which matches no branch, so late answers fall through without
    // effect.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override
    {
        FidInnerScope inside(this);
        const Call call = takeCall(request);
        const std::u16string& command = call.command;
        if (command == u"doidtoname") {
            nameAnswered(call.id, root);
            return;
        }
        u64 result = 0;
        const bool hasResult = Number(root, u"Result", &result);
        // A missing result counts as failure, just like a result of 0.
        const bool success = hasResult && result != 0;
        if (command == u"SetPositions") {
            // An answer to positions that have been replaced says nothing about the current ones.
            if (call.id != positionsCall_)
                return;
            u64 error = 0;
            const bool hasError = Number(root, u"ErrorCode", &error);
            positionsAnswered(ActivobJudgePositionsAnswer(hasResult, static_cast<s64>(result), hasError,
                                                          static_cast<s64>(error)));
        } else if (command == u"createnewconversation") {
            u64 group = 0;
            const bool hasGroup = Number(root, u"groupid", &group);
            conversation_.onCreateAnswer(success, hasGroup, group);
            // The id is published only if the conversation really took over the group from this
            // answer. Otherwise the next retry makes another attempt.
            if (conversation_.groupId() != 0 && conversation_.groupId() == group) {
                // The copies learn the conversation through the configuration.
                EdpropValue id;
                id.type = EdpropTypeDoid;
                id.doid = group;
                props_.set(ActivobRootProperties::ConversationId, id);
                retryDelay_ = GroupRetryMinSteps;
                requestConversationGroup();
            } else {
                scheduleGroupRetry(true);
            }
        } else if (command == u"removeconversation") {
            // The conversation and its group are given up before the property is cleared, and the
            // flag around the change keeps the digest from sending a second end request.
            conversation_.onEndAnswer();
            groups_.release(ActivobGroupRole::Conversation);
            // Cleared by the root itself: the digest only forgets the old group.
            EdpropValue none;
            none.type = EdpropTypeDoid;
            none.doid = 0;
            clearingConversation_ = true;
            props_.set(ActivobRootProperties::ConversationId, none);
            clearingConversation_ = false;
        } else if (command == u"invitetoconversation" || command == u"removefromconversation") {
            // Success needs no action here: the group's own member events report the change.
            if (!success)
                conversation_.onInviteOrRemoveFailed();
        } else if (command == u"setcallprops") {
            conversation_.onCallPropertiesAnswer();
        } else if (command == u"getClub") {
            u64 leader = 0;
            u64 members = 0;
            const bool hasLeader = Number(root, u"LeaderDoid", &leader);
            const bool hasMembers = Number(root, u"MembersGroupId", &members);
            conversation_.onClubAnswer(hasLeader, leader, hasMembers, members);
        }
    }
    // The same sorting for requests that failed as a whole. Each branch undoes the waiting state
    // its request left behind, and those with a retry keep the grown delay.
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override
    {
        FidInnerScope inside(this);
        const Call call = takeCall(request);
        const std::u16string& command = call.command;
        if (command == u"doidtoname") {
            // Frees the slot; the owner is not told about this avatar.
            if (NameLookup* n = nameLookup(call.id))
                *n = NameLookup{};
        } else if (command == u"SetPositions") {
            // A failed transfer says nothing about the positions themselves, so they are sent
            // again.
            if (call.id == positionsCall_)
                positionsAnswered(ActivobPositionsAnswer::Retry);
        } else if (command == u"createnewconversation") {
            conversation_.onCreateFailed();
            scheduleGroupRetry(true);
        } else if (command == u"removeconversation") {
            conversation_.onEndFailed();
        } else if (command == u"invitetoconversation" || command == u"removefromconversation" ||
                   command == u"setcallprops") {
            conversation_.onInviteOrRemoveFailed();
        } else if (command == u"getClub") {
            conversation_.onClubFailed(text != nullptr ? text : u"");
        }
    }

    std::vector<u64> participantDoids() const { return participants_.doids(); }

    // --- timers ----------------------------------------------------------------------------------

    void startTimer(u32 timer, double seconds)
    {
        // A running timer keeps its time: a second start neither restarts nor shortens it. Callers
        // that want a new delay stop it first.
        if (queue_ == nullptr || timers_[timer] != NoEvent)
            return;
        timers_[timer] = queue_->addEventWithDelay(this, seconds);
    }
    void stopTimer(Timer timer)
    {
        if (timers_[timer] == NoEvent)
            return;
        if (queue_ != nullptr)
            queue_->removeEvent(timers_[timer]);
        // Marked empty even without a queue, so a later start is not held back by an old id.
        timers_[timer] = NoEvent;
    }
    void cancelAllTimers()
    {
        for (u32 t = 0; t < TimerCount; ++t)
            stopTimer(static_cast<Timer>(t));
    }

    void onEvent(unsigned id) override
    {
        FidInnerScope inside(this);
        u32 timer = TimerCount;
        for (u32 t = 0; t < TimerCount; ++t)
            if (timers_[t] == id)
                timer = t;
        // An event that belongs to no slot is ignored.
        if (timer == TimerCount)
            return;
        // Emptied before the handler runs, because the repeating timers start themselves again
        // below and startTimer refuses a filled slot.
        timers_[timer] = NoEvent;
        switch (timer) {
        case TimerStartupGrace:
            // Only now may the conversation act on the participants gathered during the grace
            // period; the synchronisation follows at the next step.
            conversation_.setGraceOver(true);
            conversationSync_ = true;
            break;
        case TimerEventParticipantPoll:
            // Checked again when the event fires, as type and role may have changed since; then
            // the poll simply ends.
            if (diraType_ == DiraSob && eventType()) {
                participants_.pollEventParticipants();
                startTimer(TimerEventParticipantPoll, kEventPollSeconds);
            }
            break;
        case TimerVoucherCheck:
            vouching_.checkVouchers();
            startTimer(TimerVoucherCheck, kVoucherCheckSeconds);
            break;
        case TimerVoucherWrite:
            // Written in the next step, outside the event.
            vouchersDirty_ = true;
            break;
        case TimerResubscribe:
            subscribeToNecessaryOidprops();
            break;
        case TimerConversationSync:
            conversationSync_ = true;
            startTimer(TimerConversationSync, kConversationSyncSeconds);
            break;
        case TimerSectorSweep:
            // Catches hosts in the live list for which no sector was made so far, before the stale
            // ones are cleared away.
            makeSectors();
            // The participants have already dropped their half of these sectors and scheduled a
            // re-evaluation, so only the reading side is left to erase.
            for (u32 host : participants_.sweep(currentStep()))
                sectors_.erase(host);
            startTimer(TimerSectorSweep, kSectorSweepSeconds);
            break;
        default:
            break;
        }
    }
    Name name() override { return Name(u"ActivobRoot"); }

    // --- faces -----------------------------------------------------------------------------------

    class SubthobFace final : public PixSubthob
    {
    public:
        explicit SubthobFace(ActivobRoot* r) : r_(r) {}
        void setRunMode(int mode) override
        {
            FidInnerScope inside(r_);
            r_->setRunMode(mode);
        }
        int runMode() override
        {
            FidInnerScope inside(r_);
            return r_->runMode_;
        }
        // Opens no scope on the root: the face is a member of it, and both are gone when this
        // returns. The caller must not use the face afterwards.
        void releaseSubthob() override { r_->deleteMe(); }
        void* queryInterface(const StringId& name, s32 index) override
        {
            FidInnerScope inside(r_);
            return r_->subthobQuery(name, index);
        }
        void setUser(PixSubthobUser* user) override
        {
            FidInnerScope inside(r_);
            r_->subthobSetUser(user);
        }
        void setEnvironment(PixEnvironment* env) override
        {
            FidInnerScope inside(r_);
            r_->subthobSetEnvironment(env);
        }
        void setDoid(u64 doid) override
        {
            FidInnerScope inside(r_);
            r_->subthobSetDoid(doid);
        }
        void setDiraType(u32 type) override
        {
            FidInnerScope inside(r_);
            r_->setDiraType(type);
        }
        bool readyToGoOperating() override
        {
            FidInnerScope inside(r_);
            // A capacity of 0 means the state has not been filled in yet.
            return r_->props_.state().userCapacity != 0;
        }
        int step() override
        {
            FidInnerScope inside(r_);
            return r_->step();
        }

    private:
        ActivobRoot* r_;
    };

    class EditFace final : public PixEditableObject
    {
    public:
        explicit EditFace(ActivobRoot* r) : r_(r) {}
        WChar* kindText(WChar* buffer) override
        {
            // The buffer has to hold at least eight characters: seven letters and the closing
            // zero.
            const std::u16string_view kind = u"Activob";
            std::copy(kind.begin(), kind.end(), buffer);
            buffer[kind.size()] = 0;
            return buffer;
        }
        u64 doid() override
        {
            FidInnerScope inside(r_);
            return r_->doid_;
        }
        void* getInterface(const StringId& name, int index) override
        {
            FidInnerScope inside(r_);
            // The same lookup as for the sub-object, so both faces offer the same interfaces under
            // the same index rules.
            return r_->subthobQuery(name, index);
        }
        RunMode runMode() override { return static_cast<RunMode>(r_->runMode_); }
        const WChar* name() override { return u"ActivobRoot"; }
        u32 numEdprops() override { return ActivobRootProperties::Count; }
        const EdpropTypeDesc* edpropTypeDescs() override { return ActivobRootProperties::table(); }
        bool getEdpropValue(u32 index, EdpropValue* out) override
        {
            FidInnerScope inside(r_);
            return r_->props_.get(index, out);
        }
        EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
        {
            FidInnerScope inside(r_);
            return r_->props_.set(index, value);
        }
        u32 numChildren() override { return 0; }
        PixEditableObject* child(u32) override { return nullptr; }
        const WChar* childDescription(u32) override { return nullptr; }
        const WChar* childEditableName(u32) override { return nullptr; }
        void resetToDefaults(EdpropPosOrDel*) override
        {
            FidInnerScope inside(r_);
            r_->props_.resetToDefaults();
        }
        bool defaultEdpropValue(u32 index, EdpropValue* out) override
        {
            FidInnerScope inside(r_);
            return r_->props_.defaultValue(index, out);
        }
        int objectWord() override { return 0; }

    private:
        ActivobRoot* r_;
    };

    class ZoneFace final : public PixActivityZone
    {
    public:
        explicit ZoneFace(ActivobRoot* r) : r_(r) {}
        u64 doid() override
        {
            FidInnerScope inside(r_);
            return r_->doid_;
        }
        u64 ownerDoid() override
        {
            FidInnerScope inside(r_);
            return r_->owner_;
        }
        bool canManipulate(u64 doid) override
        {
            FidInnerScope inside(r_);
            // The test for 0 matters: with no owner set owner_ is 0, and an unknown avatar with
            // doid 0 would otherwise pass as the owner.
            return DoidIsAdministrator(doid) || (doid != 0 && doid == r_->owner_) ||
                   r_->groups_.contains(ActivobGroupRole::Manipulate, doid);
        }
        int name(WChar* buffer, u32 size) override
        {
            FidInnerScope inside(r_);
            if (buffer == nullptr || size == 0)
                return 0;
            const std::u16string_view text = u"Activob";
            // One place is kept for the closing zero: a buffer of four characters receives "Act"
            // and the result is 3.
            const u32 n = std::min<u32>(static_cast<u32>(text.size()), size - 1);
            std::copy_n(text.begin(), n, buffer);
            buffer[n] = 0;
            return static_cast<int>(n);
        }
        void registerParticipantUser(PixActivityParticipantUser* user) override
        {
            FidInnerScope inside(r_);
            if (user != nullptr)
                r_->participants_.addListener(user);
        }
        void unregisterParticipantUser(PixActivityParticipantUser* user) override
        {
            FidInnerScope inside(r_);
            r_->participants_.removeListener(user);
        }
        // The carrier's zone decides: between its heights and inside its polygon.
        bool containsPoint(const Triple& position) override
        {
            FidInnerScope inside(r_);
            PixZone* zone = r_->zone_;
            bool contained = false;
            if (zone != nullptr)
                FidGuardedCall(zone, [&] { contained = zone->contains(position); });
            return contained;
        }
        void participantInside(PixActivityParticipant* participant) override
        {
            FidInnerScope inside(r_);
            // Only a host-connected copy vouches, because its voucher path needs the host's id.
            if (participant == nullptr || !r_->hostConnected_)
                return;
            u64 doid = 0;
            FidGuardedCall(participant, [&] { doid = participant->participantDoid(); });
            if (doid != 0)
                r_->vouching_.participantInside(doid);
        }
        u32 diraType() override
        {
            FidInnerScope inside(r_);
            return r_->diraType_;
        }
        PixZone* zone() override
        {
            FidInnerScope inside(r_);
            return r_->zone_;
        }
        bool canEnter(u64 doid) override
        {
            FidInnerScope inside(r_);
            return r_->decisions_.canEnter(doid);
        }
        bool isClubMember(u64 doid) override
        {
            FidInnerScope inside(r_);
            // Follows the same pattern as canManipulate, with the club's members in place of the
            // manipulate group.
            return DoidIsAdministrator(doid) || (doid != 0 && doid == r_->owner_) ||
                   r_->groups_.contains(ActivobGroupRole::ClubMembers, doid);
        }
        u32 entryPermissionType() override
        {
            FidInnerScope inside(r_);
            return r_->props_.state().config.entryPermissionType;
        }
        void requestExit() override
        {
            FidInnerScope inside(r_);
            // Goes the same way as an exit at a door: an event on the pilot's behalf, with 0 as
            // the area. Without a pilot nothing is sent.
            if (const u64 pilot = r_->pilotDoid())
                r_->sendAreaRequest(false, pilot, 0);
        }
        void requestSummon(u64 summonee) override
        {
            FidInnerScope inside(r_);
            const u64 pilot = r_->pilotDoid();
            if (pilot == 0 || summonee == 0)
                return;
            u8 bytes[64];
            // The packed length is passed straight on; sendDeve drops a request that came out
            // empty.
            r_->sendDeve(pilot, bytes, r_->decisions_.packSummonRequest(pilot, summonee, bytes, sizeof bytes));
        }
        bool objectIsInside(u64 doid) override
        {
            FidInnerScope inside(r_);
            return r_->objectIsInside(doid);
        }
        // Forwarded without a scope here, since the root's own method opens one.
        void addPermissionAdvisor(PixPermChecker* advisor) override { r_->addPermissionAdvisor(advisor); }
        void removePermissionAdvisor(PixPermChecker* advisor) override { r_->removePermissionAdvisor(advisor); }
        bool showExitOption() override
        {
            FidInnerScope inside(r_);
            // Two switches have to agree: the one set on the root from outside and the one in the
            // replicated configuration.
            return r_->exitOptionAllowed_ != 0 && r_->props_.state().config.hideMenuOptionExit == 0;
        }
        bool showInfoOption() override
        {
            FidInnerScope inside(r_);
            return r_->infoOptionAllowed_ != 0 && r_->props_.state().config.hideMenuOptionInfo == 0;
        }
        u32 layer() override
        {
            FidInnerScope inside(r_);
            return r_->layer_;
        }
        // The carrier's zone type.
        int zoneType() override
        {
            FidInnerScope inside(r_);
            PixActivobServiceProvider* provider = r_->provider_;
            int type = 0;
            if (provider != nullptr)
                FidGuardedCall(provider, [&] { type = provider->activobZoneType(); });
            return type;
        }
        // The menu's view: the details page the info option opens (its kind: 2 for a portable
        // zone's), and leaving as an exit request.
        bool offersInformation() override { return showInfoOption(); }
        int informationKind() override
        {
            // The same member serves as switch and as kind of page, so 0 both hides the option and
            // names no page.
            return showInfoOption() ? static_cast<int>(r_->infoOptionAllowed_) : 0;
        }
        bool canBeLeft() override { return showExitOption(); }
        void leave() override { requestExit(); }

    private:
        ActivobRoot* r_;
    };

    // Handed to the zone in attachZone and to others by permissionAdvice, so both get the combined
    // answer of the same advisors.
    class AdviceFace final : public PixPermChecker
    {
    public:
        explicit AdviceFace(ActivobRoot* r) : r_(r) {}
        ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                              const PermissionBinding* bindings) override
        {
            FidInnerScope inside(r_);
            return r_->advice_.advise(action, position, bindingCount, bindings);
        }

    private:
        ActivobRoot* r_;
    };

    class DestFace final : public PixTeleportServiceTeleportDestProvider
    {
    public:
        explicit DestFace(ActivobRoot* r) : r_(r) {}
        int teleportDestination(u64, u64, Triple* position, int* layer, double* heading) override
        {
            FidInnerScope inside(r_);
            // Returns 1 when there is no arrival point yet and 0 on success. Outputs passed as
            // null are skipped, so a caller can ask for just a part.
            if (!r_->areasReady_)
                return 1;
            if (position != nullptr)
                *position = r_->geometry_.arrival;
            if (layer != nullptr)
                *layer = static_cast<int>(r_->layer_);
            if (heading != nullptr)
                *heading = r_->geometry_.arrivalHeading;
            return 0;
        }

    private:
        ActivobRoot* r_;
    };


    // --- vouchers --------------------------------------------------------------------------------

    // The three subtrees every host-connected copy holds: this host's vouchers, this host's
    // liveness, and (the source of truth only) every live host.
    enum Subscription : u32
    {
        // These values index held_; subscriptionPath turns them into paths.
        SubVouching,
        SubLiveness,
        SubAllLiveSectors,
        SubCount,
    };
    // One subscription. It is pending while its request runs, then holds the subtree that arrived.
    // A user is registered only for subtrees the root listens to, so the liveness subtree is held
    // without one.
    struct Held
    {
        PixOidpropSubtree* subtree = nullptr;
        // Written by the get request when it completes.
        PixOidpropSubtree* arriving = nullptr;
        bool pending = false;
        OidpropUserId user = nullptr;
    };

    StringId subscriptionPath(u32 which) const
    {
        switch (which) {
        case SubVouching:
            return HostPath(kParticipantsPath, hostId_);
        case SubLiveness:
            return HostPath(kLiveSectorsPath, hostId_);
        // The parent of the liveness paths: its children are the live hosts.
        default:
            return GetStringId(kLiveSectorsPath);
        }
    }

    // Brings the subscriptions in line with the current role. It can be called at any time and is
    // called from many places, since it returns when a condition is missing and skips subtrees
    // already held. Missing ones are fetched together in one parallel task.
    void subscribeToNecessaryOidprops()
    {
        if (!hostConnected_)
            return;
        const unsigned long long zone = Ull(doid_);
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::subscribeToNecessaryOidprops - Subscribing\n", zone);
        if (!enabled_ || runMode_ != RunModeOperating || oidprops_ == nullptr)
            return;
        // A running task is given up first. Subtrees it has already delivered are kept, and the
        // others are requested anew.
        cancelSubscription();
        PixTaskRequestAdapter* adapter = env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(env_) : nullptr;
        PixMultiTask* task = NewParallelTask();
        bool any = false;
        auto subscribe = [&](u32 which, const WChar* words) {
            Held& h = held_[which];
            if (h.subtree != nullptr || h.pending)
                return;
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::subscribeToNecessaryOidprops - %s\n", zone, words);
            // The request writes to h.arriving when it completes. held_ is a member array, so the
            // address stays valid while the task runs.
            PixTaskRequest* r =
                oidprops_->newGetOrMakeSubtreeRequest(doid_, subscriptionPath(which), StringIdNull, &h.arriving);
            if (r == nullptr)
                return;
            if (adapter != nullptr)
                r = adapter->adaptTaskRequest(r);
            // Set only once there is a request, so a subtree whose request could not be made is
            // tried again next time.
            h.pending = true;
            task->addTask(r);
            any = true;
        };
        subscribe(SubVouching, u"subscribing to vouching");
        subscribe(SubLiveness, u"subscribing to liveness");
        if (diraType_ != DiraSob) {
            // A copy has no use for the list of live hosts; it may still hold it from its time as
            // source of truth.
            if (held_[SubAllLiveSectors].subtree != nullptr) {
                ZLOG(sLog, 4, u"ActivobRoot[%llu]::subscribeToNecessaryOidprops - %s\n", zone,
                     u"unsubscribing from allLiveSectors");
                releaseHeld(SubAllLiveSectors);
            }
        } else {
            subscribe(SubAllLiveSectors, u"subscribing to allLiveSectors");
        }
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::subscribeToNecessaryOidprops - End Subscribing\n", zone);
        if (!any) {
            // An empty task would have nothing to report, so it is disposed of without being
            // started.
            task->cancelRequest();
            return;
        }
        // The task may end inside its start.
        subscription_ = task;
        task->setRequester(&subscriptionRequester_);
        task->startRequest();
    }

    // The subtrees that arrived are held whatever became of the others.
    void takeArrived()
    {
        for (Held& h : held_) {
            if (h.arriving != nullptr) {
                // If the place is already taken, the additional subtree is released at once, so
                // that one reference per place remains.
                if (h.subtree == nullptr)
                    h.subtree = h.arriving;
                else
                    h.arriving->release();
            }
            h.arriving = nullptr;
            // Cleared for all three, also for those that brought nothing, which makes them
            // eligible for the next attempt.
            h.pending = false;
        }
    }
    void cancelSubscription()
    {
        PixMultiTask* task = subscription_;
        // Forgotten before the cancel, so nothing run from within it sees the task as still
        // active.
        subscription_ = nullptr;
        if (task != nullptr)
            task->cancelRequest();
        takeArrived();
    }
    void releaseHeld(u32 which)
    {
        Held& h = held_[which];
        PixOidpropSubtree* subtree = h.subtree;
        // Emptied before the release: if that is reported back, subtreeReleased finds no match and
        // does not subscribe again.
        h.subtree = nullptr;
        if (subtree == nullptr)
            return;
        if (h.user != nullptr)
            subtree->removeUser(h.user);
        h.user = nullptr;
        subtree->release();
    }
    void unsubscribeAll()
    {
        // First the running task, whose arrived subtrees end up in held_, so that the loop
        // releases them as well.
        cancelSubscription();
        stopTimer(TimerResubscribe);
        for (u32 which = 0; which < SubCount; ++which)
            releaseHeld(which);
    }

    void subscriptionComplete()
    {
        subscription_ = nullptr;
        takeArrived();
        ZLOG(sLog, 4, u"ActivobRoot[%llu]::onRequestComplete - Adding users\n", Ull(doid_));
        Held& vouching = held_[SubVouching];
        // The user is added once per subtree. The voucher write that follows brings the nodes in
        // line with the table, which may have changed while no subtree was held.
        if (vouching.subtree != nullptr && vouching.user == nullptr) {
            vouching.user = vouching.subtree->addUser(&subtreeUser_);
            scheduleVoucherWrite();
        }
        Held& all = held_[SubAllLiveSectors];
        if (all.subtree != nullptr && all.user == nullptr)
            all.user = all.subtree->addUser(&subtreeUser_);
        // Success ends the back-off, and the next failure waits one second again.
        subscribeDelay_ = 1.0;
        // Hosts already in the list when it arrived are picked up here; later ones come through
        // childSubtreeAdded.
        makeSectors();
    }
    void subscriptionFailed(int code, const WChar* text)
    {
        subscription_ = nullptr;
        // Some subtrees may have arrived before the failure, and these are kept.
        takeArrived();
        ZLOG(sLog, 3, u"ActivobRoot[%llu]::onRequestError - %u:%s\n", Ull(doid_), static_cast<unsigned>(code),
             text != nullptr ? text : u"");
        // Waits 1, 2, 4 and so on up to 256 seconds, then 300 each time. The delay grows only when
        // a new wait begins.
        if (timers_[TimerResubscribe] == NoEvent) {
            startTimer(TimerResubscribe, subscribeDelay_);
            subscribeDelay_ = std::min(subscribeDelay_ * 2.0, kResubscribeMaxSeconds);
        }
    }

    class SubscriptionRequester final : public PixRequester
    {
    public:
        explicit SubscriptionRequester(ActivobRoot* r) : r_(r) {}
        void onRequestComplete() override
        {
            FidInnerScope inside(r_);
            r_->subscriptionComplete();
        }
        void onRequestError(int code, const WChar* text) override
        {
            FidInnerScope inside(r_);
            r_->subscriptionFailed(code, text);
        }

    private:
        ActivobRoot* r_;
    };

    // The root hears of the live hosts and of its own host's voucher subtree.
    class RootSubtreeUser final : public PixOidpropSubtreeUser
    {
    public:
        explicit RootSubtreeUser(ActivobRoot* r) : r_(r) {}
        void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
        void onChildSubtreeAdded(PixOidpropSubtree* subtree, const StringId& name) override
        {
            FidInnerScope inside(r_);
            r_->childSubtreeAdded(subtree, name);
        }
        void onChildSubtreeRemoved(PixOidpropSubtree* subtree, const StringId& name) override
        {
            FidInnerScope inside(r_);
            r_->childSubtreeRemoved(subtree, name);
        }
        // Voucher values are not followed here; the source of truth reads them through its
        // sectors.
        void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override {}
        void onSubtreeReleased(PixOidpropSubtree* subtree) override
        {
            FidInnerScope inside(r_);
            r_->subtreeReleased(subtree);
        }

    private:
        ActivobRoot* r_;
    };

    void childSubtreeAdded(PixOidpropSubtree* subtree, const StringId& name)
    {
        // Additions below this host's own voucher subtree are the root's own writes and need no
        // reaction.
        if (subtree == nullptr || subtree != held_[SubAllLiveSectors].subtree)
            return;
        const u32 host = HostOfChild(name);
        if (host == 0 || diraType_ != DiraSob)
            return;
        Sector* sector = makeSector(host);
        // A sector that already has its subtree belongs to a host that came back and is made
        // current again. A new one gets there by itself when its subtree arrives.
        if (sector != nullptr && sector->subtree != nullptr) {
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::onChildSubtreeAdded - host 0x%08lx going current\n", Ull(doid_),
                 static_cast<unsigned long long>(host));
            sector->goCurrent();
        }
    }
    void childSubtreeRemoved(PixOidpropSubtree* subtree, const StringId& name)
    {
        if (subtree == nullptr)
            return;
        if (subtree == held_[SubAllLiveSectors].subtree) {
            const u32 host = HostOfChild(name);
            // The sector is kept and only starts to age, so the host may return within the stale
            // period.
            if (host != 0 && sectors_.count(host) != 0)
                participants_.sectorGoneOld(host, currentStep());
        } else if (subtree == held_[SubVouching].subtree) {
            // A voucher of this host vanished, so the set is written again to restore it if it is
            // still due.
            scheduleVoucherWrite();
        }
    }
    // The subtree goes without a release of ours; it is subscribed to again.
    void subtreeReleased(PixOidpropSubtree* subtree)
    {
        for (Held& h : held_)
            if (h.subtree != nullptr && h.subtree == subtree) {
                // Only forgotten, not released: the reference has ended already.
                h.subtree = nullptr;
                h.user = nullptr;
            }
        // Subtrees that are still held are skipped there, so this asks for the lost one alone.
        subscribeToNecessaryOidprops();
    }

    // This host's voucher nodes, written through the held subtree; without it the table alone
    // changes and the write pass mends the nodes once the subtree is held.
    class VoucherStore final : public PixActivobVoucherStore
    {
    public:
        explicit VoucherStore(ActivobRoot* r) : r_(r) {}
        void setNode(const std::u16string& name, const std::u16string& value) override
        {
            r_->updateVoucher(name, GetStringId(value.c_str()));
        }
        void removeNode(const std::u16string& name) override { r_->updateVoucher(name, StringIdNull); }
        std::map<std::u16string, std::optional<std::u16string>> nodes() override
        {
            std::map<std::u16string, std::optional<std::u16string>> out;
            PixOidpropSubtree* subtree = r_->held_[SubVouching].subtree;
            PixOidpropNode* root = subtree != nullptr ? subtree->rootNode() : nullptr;
            if (root == nullptr)
                return out;
            const u32 n = root->numChildren();
            for (u32 i = 0; i < n; ++i) {
                StringId name;
                PixOidpropNode* node = nullptr;
                // A child that cannot be read is left out of the result.
                if (!root->getChild(i, &name, &node) || node == nullptr)
                    continue;
                const StringId value = node->value();
                // A node without a value stays in the result as an empty optional, so the caller
                // can tell it from a node that is absent.
                out[Text(name)] = value.isNull() ? std::optional<std::u16string>() : Text(value);
            }
            return out;
        }

    private:
        ActivobRoot* r_;
    };

    // One voucher's write; a failure writes the whole set again later.
    class VoucherUpdate final : public PixRequester
    {
    public:
        VoucherUpdate(ActivobRoot* r, u64 doid) : r_(r), doid_(doid) {}
        void onRequestComplete() override
        {
            FidInnerScope inside(r_);
            r_->voucherUpdateEnded(this);
        }
        void onRequestError(int code, const WChar* text) override
        {
            FidInnerScope inside(r_);
            ZLOG(sLog, 3, u"UpdateOidpropRequest<Voucher>::onRequestError Doid: %llu, Errorcode: %u, Message: %s.\n",
                 Ull(doid_), static_cast<unsigned>(code), text != nullptr ? text : u"");
            // Does not write at once: the shared timer gathers failures of several vouchers into
            // one pass.
            r_->scheduleVoucherWrite();
            r_->voucherUpdateEnded(this);
        }
        PixTaskRequest* request = nullptr;

    private:
        ActivobRoot* r_;
        u64 doid_;
    };

    void updateVoucher(const std::u16string& name, const StringId& value)
    {
        PixOidpropSubtree* subtree = held_[SubVouching].subtree;
        if (subtree == nullptr)
            return;
        OidpropUpdate update;
        update.type = 2;
        // The name is relative to the held subtree, so only this host's vouchers can be reached. A
        // null value stands for removal.
        update.path = GetStringId(name.c_str());
        update.value = value;
        PixTaskRequest* request = subtree->newUpdateRequest(&update, 1);
        if (request == nullptr)
            return;
        voucherUpdates_.push_back(std::make_unique<VoucherUpdate>(this, ActivobNodeNumber(name)));
        // Taken before the start, because a report from within may move the entry to the ended
        // list and make back() invalid.
        VoucherUpdate* requester = voucherUpdates_.back().get();
        requester->request = request;
        request->setRequester(requester);
        request->startRequest();
    }
    // The requester is freed at the next step, not inside its own report.
    void voucherUpdateEnded(VoucherUpdate* update)
    {
        for (auto it = voucherUpdates_.begin(); it != voucherUpdates_.end(); ++it)
            if (it->get() == update) {
                // A finished request must not be cancelled later.
                update->request = nullptr;
                endedVoucherUpdates_.push_back(std::move(*it));
                voucherUpdates_.erase(it);
                return;
            }
    }
    void cancelVoucherUpdates()
    {
        while (!voucherUpdates_.empty()) {
            // Taken out of the list first and kept alive until the cancel returns, so a report
            // from within finds no entry to move but still has a valid object.
            std::unique_ptr<VoucherUpdate> update = std::move(voucherUpdates_.back());
            voucherUpdates_.pop_back();
            if (update->request != nullptr)
                update->request->cancelRequest();
        }
        endedVoucherUpdates_.clear();
    }

    // The first request sets the time; later ones within the ten seconds join it without pushing
    // it back.
    void scheduleVoucherWrite() { startTimer(TimerVoucherWrite, kVoucherWriteSeconds); }
    void writeVouchers()
    {
        vouchersDirty_ = false;
        // This pass covers what a waiting timer would have asked for.
        stopTimer(TimerVoucherWrite);
        // Without the subtree nothing is lost: its arrival schedules a write.
        if (held_[SubVouching].subtree != nullptr)
            vouching_.writeVouchers();
    }

    // The avatars on this host, through their participant faces.
    class LocalAvatars final : public PixActivobLocalAvatars
    {
    public:
        explicit LocalAvatars(ActivobRoot* r) : r_(r) {}
        bool find(u64 doid, ActivobAvatarFacts* out) override
        {
            PixActivityParticipant* participant = r_->localParticipant(doid);
            if (participant == nullptr)
                return false;
            // The same way as for the pilot, although the avatar may be any on this host.
            out->privileges = r_->pilotPrivileges(doid, participant);
            bool inside = false;
            FidGuardedCall(participant, [&] { inside = participant->isInsideActivityZone(&r_->zoneFace_); });
            out->insideThisZone = inside;
            return true;
        }
        void eject(u64 doid, const Triple& rejectPosition, double rejectHeading, const Triple& arrivalPosition,
                   double arrivalHeading, const std::u16string& text) override
        {
            PixActivityParticipant* participant = r_->localParticipant(doid);
            if (participant == nullptr)
                return;
            // The avatar's permission helper hears that it was refused entry.
            PixPermAvatarHelper* helper = nullptr;
            FidGuardedCall(participant, [&] {
                helper = static_cast<PixPermAvatarHelper*>(
                    participant->participantInterface(StringId(PermAvatarHelperInterfaceName), 0));
            });
            // A missing helper does not stop the ejection, and neither does a fault inside it,
            // since both calls are guarded separately.
            if (helper != nullptr)
                FidGuardedCall(helper, [&] { helper->reportPermissionViolation(u"canEnterZone"); });
            FidGuardedCall(participant, [&] {
                participant->ejectFromZone(text.c_str(), rejectPosition, rejectHeading, arrivalPosition, arrivalHeading);
            });
        }

    private:
        ActivobRoot* r_;
    };

    // --- sectors (the source of truth) -----------------------------------------------------------

    // One live host's vouchers, read from that host's participants subtree.
    class Sector final : public PixOidpropSubtreeUser, public PixRequester
    {
    public:
        Sector(ActivobRoot* r, u32 host) : r_(r), host_(host) {}
        // Cancels an open request and gives the subtree back. The members are emptied before the
        // release, so a report from within it does not meet a half-freed subtree.
        ~Sector()
        {
            if (request != nullptr)
                request->cancelRequest();
            request = nullptr;
            PixOidpropSubtree* held = subtree;
            subtree = nullptr;
            if (held != nullptr) {
                if (user != nullptr)
                    held->removeUser(user);
                held->release();
            }
        }
        Sector(const Sector&) = delete;
        Sector& operator=(const Sector&) = delete;

        void subscribe()
        {
            PixOidpropManager* oidprops = r_->oidprops_;
            // Without the manager the sector exists but reads nothing.
            if (oidprops == nullptr)
                return;
            // Only gets the subtree, unlike the root's own subscriptions, which make it when
            // missing: another host's vouchers are not created from here.
            PixTaskRequest* r =
                oidprops->newGetSubtreeRequest(r_->doid_, HostPath(kParticipantsPath, host_), StringIdNull, &arriving);
            if (r == nullptr)
                return;
            PixTaskRequestAdapter* adapter =
                r_->env_ != nullptr ? GetAutoCausalityTaskRequestAdapter(r_->env_) : nullptr;
            if (adapter != nullptr)
                r = adapter->adaptTaskRequest(r);
            // Stored after the adapter had its turn, as the adapted request is the one to cancel.
            request = r;
            r->setRequester(this);
            r->startRequest();
        }
        // Every node of the host's subtree, then the sector vouches.
        void goCurrent()
        {
            // Passes the nodes on before the sector is declared current. For a new sector they are
            // just collected and then processed in one initial pass. For a host that came back the
            // sector is still current, so each node is judged as it is passed.
            PixOidpropNode* root = subtree != nullptr ? subtree->rootNode() : nullptr;
            if (root != nullptr) {
                const u32 n = root->numChildren();
                for (u32 i = 0; i < n; ++i) {
                    StringId name;
                    PixOidpropNode* node = nullptr;
                    if (root->getChild(i, &name, &node) && node != nullptr)
                        r_->participants_.nodeChanged(host_, Text(name), ValueOf(node), r_->currentStep());
                }
            }
            r_->participants_.sectorCurrent(host_, r_->currentStep());
        }

        void onRequestComplete() override
        {
            FidInnerScope inside(r_);
            // The request is finished, so the destructor must not cancel it.
            request = nullptr;
            subtree = arriving;
            arriving = nullptr;
            if (subtree == nullptr)
                return;
            // Listens before reading, so a change made in between is not missed.
            user = subtree->addUser(this);
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::onRequestCompleted - Sector %s going current\n", Ull(r_->doid_),
                 Text(HostIdentifier(host_)).c_str());
            goCurrent();
        }
        void onRequestError(int code, const WChar* text) override
        {
            FidInnerScope inside(r_);
            request = nullptr;
            ZLOG(sLog, 3, u"SectorOidpropRequest::onRequestError Doid: %llu, Sector: %s, Errorcode: %u, Message: %s.\n",
                 Ull(r_->doid_), Text(HostIdentifier(host_)).c_str(), static_cast<unsigned>(code),
                 text != nullptr ? text : u"");
        }

        void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
        void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
        void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
        void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
        {
            FidInnerScope inside(r_);
            // The subtree's own root has no parent and is not a voucher.
            if (node == nullptr || node->parent() == nullptr)
                return;
            r_->participants_.nodeChanged(host_, Text(node->name()), ValueOf(node), r_->currentStep());
        }
        void onSubtreeReleased(PixOidpropSubtree*) override
        {
            FidInnerScope inside(r_);
            ZLOG(sLog, 4, u"ActivobRoot[%llu]::onSubtreeReleased - Sector %s released\n", Ull(r_->doid_),
                 Text(HostIdentifier(host_)).c_str());
            // Gone without a release of ours.
            subtree = nullptr;
            user = nullptr;
            // The subtree is forgotten above, so the destructor does not release it a second time.
            // The sector itself lives on until the next step, which makes it fine to return from
            // here.
            r_->destroySector(host_);
        }

        PixTaskRequest* request = nullptr;
        PixOidpropSubtree* arriving = nullptr;
        PixOidpropSubtree* subtree = nullptr;
        OidpropUserId user = nullptr;

    private:
        static std::optional<std::u16string> ValueOf(PixOidpropNode* node)
        {
            const StringId value = node->value();
            return value.isNull() ? std::optional<std::u16string>() : Text(value);
        }

        ActivobRoot* r_;
        u32 host_;
    };

    Sector* makeSector(u32 host)
    {
        auto it = sectors_.find(host);
        if (it != sectors_.end())
            return it->second.get();
        // In the map before it subscribes, because an answer from within looks for it there.
        sectors_.emplace(host, std::make_unique<Sector>(this, host));
        sectors_.at(host)->subscribe();
        // The subscription may end inside; the sector stays either way.
        auto again = sectors_.find(host);
        // Looked up again, as the sector may have been destroyed while subscribing.
        return again != sectors_.end() ? again->second.get() : nullptr;
    }
    // A sector for every host under the live sectors that has none yet.
    void makeSectors()
    {
        PixOidpropSubtree* all = held_[SubAllLiveSectors].subtree;
        PixOidpropNode* root = all != nullptr ? all->rootNode() : nullptr;
        if (diraType_ != DiraSob || root == nullptr)
            return;
        // The hosts are collected before sectors are made, since making one can run callbacks that
        // change the tree being read.
        std::vector<u32> hosts;
        const u32 n = root->numChildren();
        for (u32 i = 0; i < n; ++i) {
            StringId name;
            if (root->getChild(i, &name, nullptr))
                if (const u32 host = HostOfChild(name))
                    hosts.push_back(host);
        }
        for (u32 host : hosts)
            makeSector(host);
    }
    // Its vouchers go with it at the next re-evaluation (within 1 s).
    void destroySector(u32 host)
    {
        auto it = sectors_.find(host);
        if (it == sectors_.end())
            return;
        // Freed at the next step: the sector may be reporting.
        endedSectors_.push_back(std::move(it->second));
        sectors_.erase(it);
        // Unlike a host that merely went away, its vouchers stop counting at once.
        participants_.removeSector(host);
    }
    void destroySectors()
    {
        // Starts from the beginning each time, because destroySector removes the entry and would
        // invalidate a running iterator.
        while (!sectors_.empty())
            destroySector(sectors_.begin()->first);
    }

    // --- entry areas -----------------------------------------------------------------------------

    // Inside: the zone the zone manager finds at the object's position is this one.
    bool objectIsInside(u64 doid)
    {
        PixZoneMan* zones = zoneMan_;
        if (zones == nullptr || cvp_ == nullptr || doid == 0)
            return false;
        auto* presence =
            static_cast<PiWobPresence*>(cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1));
        if (presence == nullptr)
            return false;
        Triple position(0, 0, 0);
        // A fault gives no position, so the object counts as outside.
        if (!FidGuardedCall(presence, [&] { position = presence->presencePosition(); }))
            return false;
        void* zone = nullptr;
        FidGuardedCall(zones, [&] { zone = zones->interfaceAt(position, "PixActivityZone"); });
        // Compared as the same base type the zone manager hands out; the address of the whole face
        // could differ from it.
        return zone != nullptr && zone == static_cast<PixActivityZone*>(&zoneFace_);
    }

    // The avatar's own request goes to the source of truth as an event on the avatar's behalf.
    void sendAreaRequest(bool entry, u64 requester, u32 area)
    {
        u8 bytes[64];
        // Returns 0 when the request could not be packed, and sendDeve then sends nothing. Both
        // requests fit the same small buffer.
        const unsigned length = entry ? decisions_.packEntryRequest(requester, area, bytes, sizeof bytes)
                                      : decisions_.packExitRequest(requester, area, bytes, sizeof bytes);
        sendDeve(requester, bytes, length);
    }
    u64 pilotDoid() { return cvp_ != nullptr ? cvp_->pilotDoid() : 0; }
    void sendDeve(u64 requester, const u8* bytes, unsigned length)
    {
        PiDobDeveSink* out = cvp_ != nullptr ? cvp_->deveSender() : nullptr;
        // Checked before a buffer is made, so there is nothing to free on this path.
        if (length == 0 || out == nullptr)
            return;
        PoTbuf* t = TbufOf(bytes, length);
        if (!out->takeDeve(requester, t, 0, length))
            t->deleteMe(TBUF_HERE);
    }

    void showAboutPage(u64 doid)
    {
        PixClientAboutProductAssistant* about = env_ != nullptr ? GetClientAboutProductAssistant(env_) : nullptr;
        if (about != nullptr)
            FidGuardedCall(about, [&] { about->displayInfoAboutDoid(doid); });
    }

    FastOri zoneOrientation() const
    {
        // Builds a right-handed frame from the placement: backward is the reversed front, and
        // right is up crossed with backward. With the default front (0,0,1) and up (0,1,0)
        // backward is (0,0,-1) and right (-1,0,0).
        Triple back = front_;
        back.negate();
        back.normalize();
        Triple up = up_;
        up.normalize();
        FastOri o = FastOri::identity();
        o.setRightUpBackward(TripleCross(up, back), up, back);
        return o;
    }

    class AreaOwner final : public PixActivobEntryAreaOwner
    {
    public:
        explicit AreaOwner(ActivobRoot* r) : r_(r) {}
        u64 zoneDoid() override { return r_->doid_; }
        // Refers to the current geometry, which recompute overwrites, so the areas see new values
        // without being told. The index must be below AreaCount.
        const ActivobEntryAreaGeometry& areaGeometry(u32 index) override { return r_->geometry_.areas[index]; }
        FastOri zoneOrientation() override { return r_->zoneOrientation(); }
        bool objectIsInside(u64 doid) override
        {
            FidInnerScope inside(r_);
            return r_->objectIsInside(doid);
        }
        void sendAreaRequest(bool entry, u64 requester, u32 area) override
        {
            FidInnerScope inside(r_);
            r_->sendAreaRequest(entry, requester, area);
        }
        void showAboutPage(u64 doid) override
        {
            FidInnerScope inside(r_);
            r_->showAboutPage(doid);
        }
        StringId zoneName() override { return GetStringId(u"Activob"); }

    private:
        ActivobRoot* r_;
    };

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The clock, groups and decisions come before the parts that are given their
    // addresses.
    QueueClock clock_;
    ActivobRootProperties props_;
    ActivobGroups groups_;
    ActivobEntryDecisions decisions_;
    ActivobParticipants participants_;
    ActivobConversation conversation_;
    ActivobVouching vouching_;
    SubthobFace subthobFace_{this};
    EditFace editFace_{this};
    ZoneFace zoneFace_{this};
    VoucherStore voucherStore_{this};
    LocalAvatars localAvatars_{this};
    SubscriptionRequester subscriptionRequester_{this};
    RootSubtreeUser subtreeUser_{this};
    DestFace destFace_{this};
    ActivobPermissionAdvice advice_;
    AdviceFace adviceFace_{this};
    ConversationListener conversationListener_{this};
    ZoneClient zoneClient_{this};
    AreaOwner areaOwner_{this};
    PixWobPresenceDirectory* triggerDirectory_ = nullptr;
    // One node per entry area; null where the area is not registered or the directory gave none.
    std::array<WobPresenceNode*, ActivobEntryDecisions::AreaCount> triggers_{};
    std::array<ActivobEntryArea, ActivobEntryDecisions::AreaCount> areas_{
        ActivobEntryArea(&areaOwner_, 0), ActivobEntryArea(&areaOwner_, 1), ActivobEntryArea(&areaOwner_, 2),
        ActivobEntryArea(&areaOwner_, 3)};
    PixZone* zone_ = nullptr;
    // The pilot's participant face while a decision for it is carried out.
    PixActivityParticipant* pilotParticipant_ = nullptr;

    int runMode_ = RunModeFrozen;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PoxAvManClientFactory* requests_ = nullptr;
    PixSysMesgSender* sysMesg_ = nullptr;
    PixDataWarehouseFactSender* facts_ = nullptr;
    PixZoneMan* zoneMan_ = nullptr;
    bool clearingConversation_ = false;
    // One running lookup per avatar.
    std::map<u64, std::unique_ptr<PrivilegeLookup>> lookups_;
    // Keyed by the request, which is what an answer carries; cancel searches for the id instead.
    std::map<PixRequest*, Call> calls_;
    std::array<NameLookup, 10> nameLookups_{};
    // Begins at 1 because 0 stands for no call throughout this class.
    u64 nextCall_ = 1;
    std::vector<std::unique_ptr<PrivilegeLookup>> endedLookups_;
    ContentVp1* cvp_ = nullptr;
    PixActivobServiceProvider* provider_ = nullptr;
    u64 doid_ = 0;
    // Null until the role has been set, so an object without one does not act as the source of
    // truth.
    u32 diraType_ = DiraNull;
    bool hostConnected_ = false;
    u32 hostId_ = 0;
    u32 codeBase_ = 0;
    u64 owner_ = 0;
    u64 hostId64_ = 0;
    u8 interactionBase_ = NoInteractionBase;
    u32 infoOptionAllowed_ = 1;
    u32 exitOptionAllowed_ = 1;
    bool enabled_ = true;
    // The step of the next group retrieval; 0 means none is planned.
    s64 retryStep_ = 0;
    s64 retryDelay_ = GroupRetryMinSteps;
    bool conversationSync_ = false;

    PixOidpropManager* oidprops_ = nullptr;
    std::array<Held, SubCount> held_{};
    PixMultiTask* subscription_ = nullptr;
    double subscribeDelay_ = 1.0;
    bool vouchersDirty_ = false;
    // Requesters of writes under way. They are held by pointer, so their addresses stay the same
    // when the vector grows.
    std::vector<std::unique_ptr<VoucherUpdate>> voucherUpdates_;
    std::vector<std::unique_ptr<VoucherUpdate>> endedVoucherUpdates_;
    // The reading half of each sector; the vouchers themselves are kept in participants_ under the
    // same host.
    std::map<u32, std::unique_ptr<Sector>> sectors_;
    std::vector<std::unique_ptr<Sector>> endedSectors_;

    Triple position_{0, 0, 0};
    Triple front_{0, 0, 1};
    Triple up_{0, 1, 0};
    u32 layer_ = 0;
    bool placed_ = false;
    // Once set it stays, so skeletons that come later are ignored.
    bool explicitPositions_ = false;
    ActivobPoints points_{};
    ActivobNodeLookup nodes_;
    ActivobGeometry geometry_{};
    bool areasReady_ = false;
    // Positions wait to be sent; stays true until the service accepts or finally refuses them.
    bool positionsWanted_ = false;
    u64 positionsCall_ = 0;

    std::array<unsigned, TimerCount> timers_{};
};

}  // namespace

PoxActivobRoot* NewActivobRoot()
{
    // Null when memory runs out, which callers have to check. The object is ended through deleteMe
    // or through releaseSubthob of its sub-object, not both.
    return new (std::nothrow) ActivobRoot();
}
