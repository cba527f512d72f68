/*
 * Counts what the pilot experiences, such as input steps, position repairs, slow requests, freezes
 * and clock changes, and writes the totals into client-health samples. startOperating looks up its
 * sources in the environment and hooks the helper in as listener and XML provider; stopOperating
 * undoes this. Between the two, events add to one Counters block, step() ages unmatched input
 * records, and the health monitor's call of fillSample reads the block. A source given through a
 * setter takes precedence over the one found in the environment. Starting, stopping and changing
 * the pilot all clear the counters.
 */
#include "Client/ClientHealthHelper.h"

#include "Client/ClientHealthInfoGatherer.h"
#include "Client/ClientHealthXml.h"
#include "ClientHealth/ClientHealthTags.h"
#include "World/PixSuiTunnelStatsListener.h"
#include "ClientHealth/PoxClientHealthMonitor.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiInetStack.h"
#include "EventApi/ProfTracker.h"
#include "Inet/InetAddr.h"
#include "Inet/PoxInetStatsHelper.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Perf/PerfKnobManager.h"
#include "Prof/Prof.h"
#include "RemoteTfs/PoAnticipatoryTfs.h"
#include "RemoteTfs/PoxDownloadTfsFileSystem.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/PixSteppableTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"ClientHealth");

constexpr u32 kRingSlots = 20;
constexpr u64 kStepsPerSecond = 30;
// In steps: at 30 steps a second, an input record or an early echo waits one second for its
// partner.
constexpr u64 kEchoWindow = 30;
// 5400 steps at 30 a second are 180 seconds between two notices to the user.
constexpr u64 kQuietSteps = 5400;
constexpr double kSlowWebAppSeconds = 5.0;

struct HelperNames
{
    StringId webAppDomain{u"webAppDomain"};
    StringId inetStack{u"inetStack"};
    StringId routerInetStack{u"win32VisClientRouterInetStack"};
    StringId downloadManagerCtrl{DownloadManagerCtrlEnvName};
};

const HelperNames& Names()
{
    // Built at the first call rather than at static initialisation.
    static const HelperNames names;
    return names;
}

// A network stack's byte totals as the helper counts them.
class InetStackCounter final : public PixClientStackCounter
{
public:
    // Borrowed, not owned. While it is null, or has no statistics, all counts stay at their
    // defaults.
    PiInetStack* stack = nullptr;

    ClientStackCounts stackCounts() override
    {
        ClientStackCounts k;
        PiInetStats* stats = stack != nullptr ? stack->stats() : nullptr;
        if (stats == nullptr)
            return k;
        k.tcpIn = static_cast<u32>(stats->tcpInTotal());
        k.udpIn = static_cast<u32>(stats->udpInTotal());
        k.tcpOut = static_cast<u32>(stats->tcpOutTotal());
        k.udpOut = static_cast<u32>(stats->udpOutTotal());
        // The sum is narrowed to u32 like the single totals, so a total wider than that keeps its
        // low 32 bits.
        k.bytesIn = static_cast<u32>(stats->tcpInTotal() + stats->udpInTotal());
        k.bytesOut = static_cast<u32>(stats->tcpOutTotal() + stats->udpOutTotal());
        return k;
    }
};

// The download file system's status as the helper reads it.
class TfsDownloadStatus final : public PixClientDownloadStatus
{
public:
    // Borrowed; null between stop and start, when both figures read 0.
    PixTfsDownloadStatus* status = nullptr;

    u32 downloadQueue() override { return status != nullptr ? static_cast<u32>(status->queueLength()) : 0u; }
    u64 downloadedBytes() override { return status != nullptr ? status->bytesDownloaded() : 0u; }
};

// The gatherer's fields in a client-health reply.
class GathererProvider final : public PixClientHealthXmlProvider
{
public:
    // Set at start and cleared at stop, so a sample filled after the stop gets nothing from here.
    PoxClientHealthInfoGatherer* gatherer = nullptr;

    void fillSample(PoXmlElement* sample) override
    {
        if (gatherer != nullptr)
            gatherer->healthInfoGatherer()->fillHealthComponents(sample);
    }
};


_dataDrivenSysMesgHandle* ApologyMessage()
{
    // The format and the message are registered together, once, at the first call.
    static _dataDrivenSysMesgHandle* handle = [] {
        _dataDrivenSprintfHandle* format = RegisterDataDrivenSprintfHandle(
            u"System Message: We are experiencing a surge in network traffic.  Your experience should stabilize "
            u"momentarily.  If not, please teleport to a different location by using the Map or a Favorite Place.  "
            u"We apologize for the inconvenience.",
            u"");
        return RegisterDataDrivenSysMesg(u"ClientHealthHelperApology", u"Avatar is experiencing lots of snapping",
                                         PortableDataDrivenSprintfHandle(format));
    }();
    return handle;
}

int BucketOf(double d)
{
    // Takes a squared distance, so the limits are the squares of 0.001, 0.5, 3, 10 and 50. A move
    // of 4 gives 16 and counts as medium. A NaN fails every comparison and ends as the largest
    // bucket.
    if (d < 1e-6)
        return RepairZero;
    if (d < 0.25)
        return RepairXSmall;
    if (d < 9.0)
        return RepairSmall;
    if (d < 100.0)
        return RepairMedium;
    if (d < 2500.0)
        return RepairLarge;
    return RepairXLarge;
}

// Everything here is cleared in one assignment by reset(), so state that must survive a change of
// pilot, such as the sources, belongs in the helper itself.
struct Counters
{
    u32 inputSent = 0, inputOnTime = 0, inputEarly = 0, inputLate = 0;
    ClientRepairCounts pilot, other;
    u32 slowStartups = 0, slowAvMan = 0, slowWebApp = 0, fidExits = 0, freezes = 0, clockChanges = 0;
    double divergence = 0.0;
    // Seconds of finished absences; one still running is added when the pilot returns.
    double withoutPilot = 0.0;
    // The pilot's larger repairs per second, for the last 20 seconds; the slot is the second
    // modulo 20.
    u32 ring[kRingSlots] = {};
    u64 ringSecond = 0;
    // No notice is given for a repair before this step.
    u64 quietStep = 0;
    u32 notices = 0;
    // Highest speed seen in the clock's reports so far, which is why it is kept between samples.
    double maxCpuMhz = 0.0;
};

// One object serves as listener for several services. The listener methods translate their reports
// and pass them to the same counting methods that callers can also use directly, so each count has
// one place where it changes.
class ClientHealthHelper final : public PoxClientHealthHelper,
                                 public PixClientHealthXmlProvider,
                                 public PixWobLocatarUser,
                                 public PixSuiTunnelStatsListener,
                                 public PixProfEventListener
{
public:
    ~ClientHealthHelper() override
    {
        // A gatherer passed to setInfoGatherer stays its owner's. Nothing is unhooked here, so
        // stopOperating must have run before, or the environment would keep pointers to a deleted
        // object.
        if (ownGatherer_ != nullptr)
            ownGatherer_->deleteMe();
    }

    // Needed before startOperating, and to be left unchanged until stopOperating, which withdraws
    // from the environment it finds here.
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    // Takes effect at the next startOperating, which chooses the gatherer.
    void setInfoGatherer(PoxClientHealthInfoGatherer* gatherer) override { givenGatherer_ = gatherer; }
    void setPlatformClock(PiTimeClock* clock) override { clock_ = clock; }
    void setStepSource(PixClientStepSource* steps) override { steps_ = steps; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setTunnelStats(PixClientTunnelStats* stats) override { tunnel_ = stats; }
    void setStackCounters(PixClientStackCounter* tunnel, PixClientStackCounter* router) override
    {
        tunnelStack_ = tunnel, routerStack_ = router;
    }
    void setDownloadStatus(PixClientDownloadStatus* downloads) override { downloads_ = downloads; }
    void setHostStats(PixClientHostStats* stats) override { hostStats_ = stats; }
    void setTransitionState(PixClientTransitionState* state) override { transitions_ = state; }
    void setCpuSpeedFigures(const ClientCpuSpeedFigures& figures) override
    {
        cpu_ = figures;
        // From now on the given figures are reported and the steppable clock is no longer asked.
        cpuGiven_ = true;
    }
    void setSteppableClock(PixSteppableTimeClock* clock) override { steppable_ = clock; }
    // Null unless the helper is operating.
    PoxClientHealthInfoGatherer* infoGatherer() override { return gatherer_; }

    void startOperating() override
    {
        reset();
        webAppDomain_.clear();
        if (environment_ == nullptr)
            return;
        PixEnvironment* env = environment_;
        // When the variable is missing the domain stays empty, and then no web request is counted
        // as slow.
        const StringId domain = env->stringVariable(Names().webAppDomain, StringIdNull);
        if (domain.chars() != nullptr)
            webAppDomain_ = domain.chars();

        // The machine information, published for the other services.
        if (givenGatherer_ == nullptr && ownGatherer_ == nullptr) {
            // Made once and kept over a stop, so a restart uses the same one; the destructor
            // deletes it.
            ownGatherer_ = NewClientHealthInfoGatherer();
            ownGatherer_->setEnvironment(env);
        }
        gatherer_ = givenGatherer_ != nullptr ? givenGatherer_ : ownGatherer_;
        gatherer_->setRunMode(RunModeOperating);
        gathererProvider_.gatherer = gatherer_;

        // The sources.
        wobClock_ = GetWobClock(env);
        envStack_.stack = static_cast<PiInetStack*>(env->variable(Names().inetStack));
        envRouterStack_.stack = nullptr;
        envDownloads_.status = static_cast<PixTfsDownloadStatus*>(env->variable(Names().downloadManagerCtrl));
        envSender_ = GetSysMesgSender(env);
        locatars_ = GetWobLocatarDirectory(env);
        // Registers for the pilot's coming and going, which arrive in onLocatarChanged.
        if (locatars_ != nullptr)
            locatars_->addLocatarUser(this);

        // The cast matters with several base classes: each base has its own address within the
        // object, and a reader of the variable needs that of the listener. stopOperating compares
        // with the same cast.
        env->setVariable(SuiTunnelStatsListenerEnvName, static_cast<PixSuiTunnelStatsListener*>(this));
        SetProfEventListener(env, this);
        monitor_ = static_cast<PixClientHealthMonitor*>(env->variable(ClientHealthMonitorEnvName));
        if (monitor_ != nullptr) {
            // Two providers fill a sample: this one writes the gatherer's machine fields, the
            // helper itself its counters.
            monitor_->addXmlProvider(&gathererProvider_);
            monitor_->addXmlProvider(this);
            // Remembered so that stopOperating removes the same provider that was added.
            knobProvider_ = GetPerfKnobClientHealthXmlProvider(env);
            if (knobProvider_ != nullptr)
                monitor_->addXmlProvider(knobProvider_);
        }
        SetClientInfoProvider(env, gatherer_->clientInfoProvider());
        // The knobs' machine defaults depend on the graphics device now known.
        if (PixPerfKnobManager* knobs = GetPerfKnobManager(env))
            knobs->reloadPerfKnobs();
    }
    void stopOperating() override
    {
        // The counts end with the operation, so a sample wanted from them must be taken before the
        // stop.
        reset();
        if (environment_ == nullptr)
            return;
        PixEnvironment* env = environment_;
        // Withdrawn only if still this object; a listener set by someone else in the meantime is
        // left alone. The tunnel listener and the client info provider are treated alike.
        if (GetProfEventListener(env) == static_cast<PixProfEventListener*>(this))
            SetProfEventListener(env, nullptr);
        if (env->variable(SuiTunnelStatsListenerEnvName) == static_cast<PixSuiTunnelStatsListener*>(this))
            env->setVariable(SuiTunnelStatsListenerEnvName, nullptr);
        if (monitor_ != nullptr) {
            if (knobProvider_ != nullptr)
                monitor_->removeXmlProvider(knobProvider_);
            knobProvider_ = nullptr;
            monitor_->removeXmlProvider(this);
            monitor_->removeXmlProvider(&gathererProvider_);
            monitor_ = nullptr;
        }
        if (locatars_ != nullptr) {
            locatars_->removeLocatarUser(this);
            locatars_ = nullptr;
        }
        if (gatherer_ != nullptr) {
            // Must come before gatherer_ is cleared, as the comparison needs the gatherer's
            // provider.
            if (GetClientInfoProvider(env) == gatherer_->clientInfoProvider())
                SetClientInfoProvider(env, nullptr);
            gatherer_ = nullptr;
            gathererProvider_.gatherer = nullptr;
        }
        // What was found in the environment is forgotten; sources given through setters stay for
        // the next start.
        wobClock_ = nullptr;
        envStack_.stack = envRouterStack_.stack = nullptr;
        envDownloads_.status = nullptr;
        envSender_ = nullptr;
    }

    // --- PixWobLocatarUser: the pilot's presence ---
    void onLocatarChanged(PiWobAvatar* locatar, bool cleared) override
    {
        PiTimeClock* clock = clock_ != nullptr ? clock_ : PlatformDefaultTimeClock();
        // A cleared locatar counts as absent even when the pointer is not null.
        pilotPresent(locatar != nullptr && !cleared, clock != nullptr ? clock->time() : 0.0);
    }

    // --- PixSuiTunnelStatsListener: the pilot's input steps ---
    void onBlocksSent(const SuiTunnelClobStats& stats) override
    {
        ClientInputRecord r;
        // The doid and the interval's last step together are the key by which this record and its
        // later report are matched.
        r.doid = stats.doid, r.step = stats.intervalEndStep, r.sent = stats.stepsSent;
        inputRecordSent(r);
    }
    void onSobReport(const SuiTunnelSobReport& report) override
    {
        ClientInputRecord r;
        r.doid = report.doid, r.step = report.intervalEndStep;
        r.onTime = report.onTime, r.late = report.late, r.early = report.early;
        inputEchoReceived(r);
    }

    // --- PixProfEventListener: a long event is a freeze, a slow request a slow service-host request ---
    void onProfEvent() override {}
    void onSlowRequest() override { avManRequestSlow(); }
    void onLongEvent() override { eventFreeze(); }

    void setPilotDoid(u64 doid) override
    {
        pilot_ = doid;
        // The old counts belong to the former pilot. This also ends the quiet time after a notice
        // and forgets an absence that is still running.
        reset();
    }

    void step() override
    {
        if (steps_ == nullptr && wobClock_ == nullptr)
            return;
        const u64 now = steps_ != nullptr ? steps_->currentStep() : static_cast<u64>(wobClock_->currentStepNumber);
        // The back is the oldest record. One sent for step 100 is given up at step 130 and counted
        // as sent, with nothing received. At most one record leaves per call.
        if (!pending_.empty() && pending_.back().step + kEchoWindow <= now) {
            count(pending_.back().sent, 0, 0, 0);
            pending_.pop_back();
        }
        // An echo whose record has not turned up within the window is dropped without being
        // counted.
        if (held_ && held_->step + kEchoWindow <= now)
            held_.reset();
    }

    void repairReported(const ClientRepairRecord& r) override
    {
        const bool isPilot = r.doid == pilot_;
        ClientRepairCounts& counts = isPilot ? c_.pilot : c_.other;
        // Without significance the positions are not compared; the repair appears in the unknown
        // bucket alone.
        if (!r.hasSignificance) {
            ++counts.buckets[RepairUnknown];
            return;
        }
        // The squared distance between the positions before and after; the square root is never
        // needed, as all limits are squares too.
        double d = 0.0;
        for (int i = 0; i < 3; ++i)
            d += (r.after[i] - r.before[i]) * (r.after[i] - r.before[i]);
        ++counts.buckets[BucketOf(d)];
        if (!isPilot) {
            // For other avatars a repair is significant beyond a distance of 1, for the pilot
            // already beyond 0.1, as 0.01 is its square.
            if (d > 1.0)
                ++counts.significant;
            return;
        }
        if (d > 0.01)
            ++counts.significant;
        // Smaller repairs of the pilot are counted above but do not lead towards a notice.
        if (d <= 1.0)
            return;
        const u64 second = r.step / kStepsPerSecond;
        // Empties the slots of the seconds passed since the last entry, which still hold counts
        // from 20 seconds earlier. From second 10 to 13 these are slots 11, 12 and 13; after a gap
        // of 20 or more, the whole ring.
        if (second > c_.ringSecond) {
            const u64 passed = second - c_.ringSecond;
            for (u64 s = 1; s <= passed && s <= kRingSlots; ++s)
                c_.ring[(c_.ringSecond + s) % kRingSlots] = 0;
        }
        c_.ring[second % kRingSlots] += 1;
        c_.ringSecond = second;
        u32 sum = 0;
        for (u32 v : c_.ring)
            sum += v;
        // The sum times 0.05 is the average per second over 20 seconds. 30 repairs give exactly
        // 1.5 and no notice; 31 give 1.55 and one.
        if (sum * 0.05 > 1.5 && r.step >= c_.quietStep) {
            if (PixSysMesgSender* sender = sender_ != nullptr ? sender_ : envSender_) {
                _dataDrivenSysMesgHandle* message = ApologyMessage();
                sender->sendDataDrivenSysMesg(message, sender->messageBodyFormatter(message), pilot_, 0,
                                              SysMesgMessageTypeInformation);
            }
            ++c_.notices;
            ZLOG(sLog, 3, u"TOO MANY DASP REPAIRS! (user notice delivered %d time(s))", static_cast<int>(c_.notices));
            // With the ring emptied, the same repairs cannot cause a second notice once the quiet
            // time is over.
            for (u32& v : c_.ring)
                v = 0;
            // After a notice at step 9000 the next can come at step 14400.
            c_.quietStep = r.step + kQuietSteps;
        }
    }

    void inputRecordSent(const ClientInputRecord& r) override
    {
        // An interval in which nothing was sent has nothing to match.
        if (r.sent == 0)
            return;
        FidSystemScope system;
        // The echo may have come before this record. If it is for the same doid it is used up
        // here; when its step differs it is discarded and the record waits like any other.
        if (held_ && held_->doid == r.doid) {
            const ClientInputRecord echo = *held_;
            held_.reset();
            if (echo.step == r.step) {
                count(r.sent, echo.onTime, echo.late, echo.early);
                return;
            }
        }
        // Keeps the list in falling order of steps: 120 goes between 130 and 110. step() relies on
        // this when it takes the oldest from the back.
        auto at = pending_.begin();
        while (at != pending_.end() && at->step > r.step)
            ++at;
        at = pending_.insert(at, r);
        // Records far newer than this one are dropped uncounted.
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&](const ClientInputRecord& p) { return p.step > r.step + kEchoWindow; }),
                       pending_.end());
    }
    void inputEchoReceived(const ClientInputRecord& echo) override
    {
        // Matches on doid and step; the record leaves the list once counted, so it cannot be
        // counted again when it ages.
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->doid == echo.doid && it->step == echo.step) {
                count(it->sent, echo.onTime, echo.late, echo.early);
                pending_.erase(it);
                return;
            }
        // There is room for one early echo; a newer one replaces it, and the replaced one is not
        // counted.
        held_ = echo;
    }

    void webAppRequestCompleted(double seconds, const WChar* url) override
    {
        ZLOG(sLog, 4, u"ClientHealthHelper: notified webapps request complete, time = %0.3f, url = %s\n", seconds,
             url != nullptr ? url : u"");
        // Counted when it took more than 5 seconds and its address contains the configured domain;
        // exactly 5.0 does not count.
        if (seconds > kSlowWebAppSeconds && !webAppDomain_.empty() && url != nullptr
            && std::u16string(url).find(webAppDomain_) != std::u16string::npos)
            ++c_.slowWebApp;
    }
    void avManRequestSlow() override { ++c_.slowAvMan; }
    void objectStartupSlow() override { ++c_.slowStartups; }
    void pilotFidExit() override { ++c_.fidExits; }
    void eventFreeze() override
    {
        // Long events are expected during a transition or while loading, so they are left out.
        // Without a transition state every one counts.
        if (transitions_ == nullptr || (!transitions_->inTransition() && !transitions_->loading()))
            ++c_.freezes;
    }
    void clockChanged(double seconds) override
    {
        // Sizes are added without sign: +0.2 and -0.2 give a divergence of 0.4 and two changes. A
        // change of 0.05 adds to the divergence but is not counted as a change.
        c_.divergence += std::fabs(seconds);
        if (std::fabs(seconds) > 0.1)
            ++c_.clockChanges;
    }
    void pilotPresent(bool present, double now) override
    {
        // Repeated reports of the same state change nothing. Absent at 10.0, absent again at 12.0
        // and present at 15.5 adds 5.5 seconds.
        if (!present && !absentSince_) {
            absentSince_ = now;
        } else if (present && absentSince_) {
            c_.withoutPilot += now - *absentSince_;
            absentSince_.reset();
        }
    }

    PixClientHealthXmlProvider* healthXmlProvider() override { return this; }
    ClientRepairCounts pilotRepairs() override { return c_.pilot; }
    ClientRepairCounts otherRepairs() override { return c_.other; }
    u32 inputSent() override { return c_.inputSent; }
    u32 inputReceivedOnTime() override { return c_.inputOnTime; }
    u32 slowWebAppRequests() override { return c_.slowWebApp; }
    u32 noticesGiven() override { return c_.notices; }
    u32 eventFreezes() override { return c_.freezes; }
    u32 clockChanges() override { return c_.clockChanges; }

    // --- PixClientHealthXmlProvider ---
    void fillSample(PoXmlElement* sample) override
    {
        if (sample == nullptr)
            return;
        // Goes through the components the sample already has; one that is missing is not added
        // here.
        for (PoXmlElement* c = sample->firstChild(); c != nullptr; c = c->nextSibling()) {
            if (ClientHealthIs(c, ClientHealthComponentNetworkTag))
                fillNetwork(c);
            else if (ClientHealthIs(c, ClientHealthComponentPhysicsTag))
                fillPhysics(c);
            else if (ClientHealthIs(c, ClientHealthComponentMiscTag))
                fillMisc(c);
        }
    }

private:
    void reset()
    {
        // The pilot's doid, the sources and given processor figures are not touched.
        c_ = Counters();
        pending_.clear();
        held_.reset();
        absentSince_.reset();
    }
    // Called when a record is matched or given up, so the four totals always cover the same
    // records. Note the order of the arguments: late comes before early.
    void count(u32 sent, u32 onTime, u32 late, u32 early)
    {
        c_.inputSent += sent;
        c_.inputOnTime += onTime;
        c_.inputLate += late;
        c_.inputEarly += early;
    }

    void fillNetwork(const PoXmlElement* c)
    {
        // Round-trip times and loss come from the tunnel statistics alone; without them just the
        // local address is filled, from the stack of the environment.
        if (tunnel_ != nullptr) {
            ClientHealthFill(c, ClientHealthDataCurrentRttTag, u"%d", static_cast<int>(tunnel_->currentRttMs()));
            ClientHealthFill(c, ClientHealthDataMinimumRttTag, u"%d", static_cast<int>(tunnel_->minimumRttMs()));
            ClientHealthFill(c, ClientHealthDataRttVarianceTag, u"%d", static_cast<int>(tunnel_->rttVarianceMs()));
            ClientHealthFill(c, ClientHealthDataLossRateTag, u"%0.2f", tunnel_->lossRate());
            const std::u16string address = tunnel_->localAddress();
            ClientHealthFill(c, ClientHealthDataLocalIPAddressTag, u"%s", address.c_str());
        } else if (envStack_.stack != nullptr) {
            ClientHealthFill(c, ClientHealthDataLocalIPAddressTag, u"%s", InetAddrString(envStack_.stack->hostInetAddr()));
        }
        // The vis router's stack is looked up when first needed.
        if (routerStack_ == nullptr && envRouterStack_.stack == nullptr && environment_ != nullptr && gatherer_ != nullptr)
            envRouterStack_.stack = static_cast<PiInetStack*>(environment_->variable(Names().routerInetStack));
        // A counter given through the setter is used before the stack found in the environment;
        // null when there is neither.
        PixClientStackCounter* tunnelStack = tunnelStack_ != nullptr ? tunnelStack_
                                           : envStack_.stack != nullptr ? &envStack_
                                                                        : nullptr;
        PixClientStackCounter* routerStack = routerStack_ != nullptr ? routerStack_
                                           : envRouterStack_.stack != nullptr ? &envRouterStack_
                                                                              : nullptr;
        ClientStackCounts sum;
        // Tunnel and router traffic are reported as one total; a missing counter adds nothing.
        for (PixClientStackCounter* s : {tunnelStack, routerStack}) {
            if (s == nullptr)
                continue;
            const ClientStackCounts k = s->stackCounts();
            sum.bytesIn += k.bytesIn, sum.bytesOut += k.bytesOut;
            sum.udpIn += k.udpIn, sum.tcpIn += k.tcpIn, sum.udpOut += k.udpOut, sum.tcpOut += k.tcpOut;
        }
        ClientHealthFill(c, ClientHealthDataBandwidthUsedInTag, u"%u", sum.bytesIn);
        ClientHealthFill(c, ClientHealthDataBandwidthUsedOutTag, u"%u", sum.bytesOut);
        ClientHealthFill(c, ClientHealthDataNetworkUdpInTag, u"%u", sum.udpIn);
        ClientHealthFill(c, ClientHealthDataNetworkTcpInTag, u"%u", sum.tcpIn);
        ClientHealthFill(c, ClientHealthDataNetworkUdpOutTag, u"%u", sum.udpOut);
        ClientHealthFill(c, ClientHealthDataNetworkTcpOutTag, u"%u", sum.tcpOut);
        PixClientDownloadStatus* downloads = downloads_ != nullptr ? downloads_
                                           : envDownloads_.status != nullptr ? &envDownloads_
                                                                             : nullptr;
        // Without a download source both fields are left as they are, rather than set to 0.
        if (downloads != nullptr) {
            ClientHealthFill(c, ClientHealthDataDownloadQueueTag, u"%u", downloads->downloadQueue());
            ClientHealthFill(c, ClientHealthDataDownloadedBytesTag, u"%llu",
                             static_cast<unsigned long long>(downloads->downloadedBytes()));
        }
        // Records still waiting for their echo are not in these figures yet; they enter when
        // matched or given up.
        ClientHealthFill(c, ClientHealthDataUiSentTag, u"%u", c_.inputSent);
        ClientHealthFill(c, ClientHealthDataUiReceivedOnTimeTag, u"%u", c_.inputOnTime);
        ClientHealthFill(c, ClientHealthDataUiReceivedEarlyTag, u"%u", c_.inputEarly);
        ClientHealthFill(c, ClientHealthDataUiReceivedLateTag, u"%u", c_.inputLate);
    }
    void fillPhysics(const PoXmlElement* c)
    {
        ClientHealthFill(c, ClientHealthDataRovivCountTag, u"%u", hostStats_ != nullptr ? hostStats_->dynamicObjectCount() : 0u);
        const PoXmlElement* repairs = ClientHealthChild(c, ClientHealthDataRovivRepairsTag);
        if (repairs == nullptr)
            return;
        // The order must be that of the repair buckets, as tags[b] names the field for buckets[b].
        const StringId* tags[RepairBucketCount] = {&ClientHealthDataUnknownTag, &ClientHealthDataZeroTag,
                                                   &ClientHealthDataXSmallTag,  &ClientHealthDataSmallTag,
                                                   &ClientHealthDataMediumTag,  &ClientHealthDataLargeTag,
                                                   &ClientHealthDataXLargeTag};
        for (const PoXmlElement* who = repairs->firstChild(); who != nullptr; who = who->nextSibling()) {
            const ClientRepairCounts* counts = ClientHealthIs(who, ClientHealthDataPilotTag) ? &c_.pilot
                                             : ClientHealthIs(who, ClientHealthDataOtherTag) ? &c_.other
                                                                                             : nullptr;
            // Elements for neither the pilot nor the others are passed over.
            if (counts == nullptr)
                continue;
            for (int b = 0; b < RepairBucketCount; ++b)
                ClientHealthFill(who, *tags[b], u"%u", counts->buckets[b]);
            ClientHealthFill(who, ClientHealthDataSignificantTag, u"%u", counts->significant);
        }
    }
    // The clock's report: its jumps and lowest speed, the highest current speed it gave since the
    // counters were cleared.
    ClientCpuSpeedFigures reportedCpuSpeed()
    {
        ClientCpuSpeedFigures f;
        PixSteppableTimeClock* clock = steppable_ != nullptr ? steppable_ : PlatformDefaultSteppableTimeClock();
        if (clock == nullptr)
            return f;
        unsigned jumps = 0;
        double minimum = 0.0, current = 0.0;
        clock->cpuSpeedReport(&jumps, &minimum, &current);
        // The clock gives its present speed, so the maximum is built up here, from one report to
        // the next. Speeds between two samples are not seen, and values that are not finite are
        // ignored.
        if (std::isfinite(current) && current > c_.maxCpuMhz)
            c_.maxCpuMhz = current;
        f.jumps = jumps;
        f.minimum = std::isfinite(minimum) ? WholeMhz(minimum) : 0u;
        // The maximum is raised to the minimum at least, which keeps the unsigned difference below
        // from wrapping: a highest speed of 1800 with a minimum of 2400 is reported as 2400 and a
        // delta of 0.
        f.maximum = WholeMhz(std::max(c_.maxCpuMhz, static_cast<double>(f.minimum)));
        f.delta = f.maximum - f.minimum;
        return f;
    }
    void fillMisc(const PoXmlElement* c)
    {
        ClientHealthFill(c, ClientHealthDataSlowObjectStartupsTag, u"%u", c_.slowStartups);
        ClientHealthFill(c, ClientHealthDataSlowAvmanRequestsTag, u"%u", c_.slowAvMan);
        ClientHealthFill(c, ClientHealthDataSlowDerarevRequestsTag, u"%u", c_.slowWebApp);
        ClientHealthFill(c, ClientHealthDataPilotFidExitsTag, u"%u", c_.fidExits);
        ClientHealthFill(c, ClientHealthDataTimeWithoutPilotTag, u"%0.3f", c_.withoutPilot);
        ClientHealthFill(c, ClientHealthDataEventFreezesTag, u"%u", c_.freezes);
        ClientHealthFill(c, ClientHealthDataClockChangesTag, u"%u", c_.clockChanges);
        // Seconds become whole milliseconds: 0.4 is written as 400.
        ClientHealthFill(c, ClientHealthDataNetClockDivergenceTag, u"%d", static_cast<int>(c_.divergence * 1000.0));
        // Asking the clock also updates the running maximum, so this is done once per sample and
        // the four fields agree.
        const ClientCpuSpeedFigures cpu = cpuGiven_ ? cpu_ : reportedCpuSpeed();
        ClientHealthFill(c, ClientHealthDataCpuSpeedJumpsTag, u"%u", cpu.jumps);
        ClientHealthFill(c, ClientHealthDataMinCpuSpeedTag, u"%u", cpu.minimum);
        ClientHealthFill(c, ClientHealthDataMaxCpuSpeedTag, u"%u", cpu.maximum);
        ClientHealthFill(c, ClientHealthDataCpuSpeedDeltaTag, u"%u", cpu.delta);
    }

    PixEnvironment* environment_ = nullptr;
    PoxClientHealthInfoGatherer* givenGatherer_ = nullptr;
    // Owned, unlike the given one; gatherer_ points to whichever of the two is in use.
    PoxClientHealthInfoGatherer* ownGatherer_ = nullptr;
    PoxClientHealthInfoGatherer* gatherer_ = nullptr;
    GathererProvider gathererProvider_;
    PiTimeClock* clock_ = nullptr;
    // Found in the environment at start.
    WobClock* wobClock_ = nullptr;
    InetStackCounter envStack_, envRouterStack_;
    TfsDownloadStatus envDownloads_;
    PixSysMesgSender* envSender_ = nullptr;
    PixWobLocatarDirectory* locatars_ = nullptr;
    PixClientHealthMonitor* monitor_ = nullptr;
    PixClientHealthXmlProvider* knobProvider_ = nullptr;
    // From here to the steppable clock, except the processor figures, these are borrowed pointers
    // from the setters. Null means that the environment's source, a default or nothing is used.
    PixClientStepSource* steps_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixClientTunnelStats* tunnel_ = nullptr;
    PixClientStackCounter* tunnelStack_ = nullptr;
    PixClientStackCounter* routerStack_ = nullptr;
    PixClientDownloadStatus* downloads_ = nullptr;
    PixClientHostStats* hostStats_ = nullptr;
    PixClientTransitionState* transitions_ = nullptr;
    ClientCpuSpeedFigures cpu_;
    bool cpuGiven_ = false;
    PixSteppableTimeClock* steppable_ = nullptr;
    std::u16string webAppDomain_;
    u64 pilot_ = 0;
    Counters c_;
    // Newest step first.
    std::vector<ClientInputRecord> pending_;
    // An echo that arrived before the record it answers.
    std::optional<ClientInputRecord> held_;
    // The time at which the present absence began; empty while the pilot is there or no absence
    // has been reported since the last reset.
    std::optional<double> absentSince_;
};

} // namespace

PoxClientHealthHelper* NewClientHealthHelper()
{
    // Registers the message when the helper is made, so that it exists before the first notice has
    // to be sent.
    ApologyMessage();
    return ZAMTA_NEW_TAG("ClientHealthHelper", SystemNew, false) ClientHealthHelper();
}
