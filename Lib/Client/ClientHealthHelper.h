// The client-side health counters no one service owns (round trips and traffic, avatar-input echo
// timing, repairs of replicated objects, slow requests, freezes, clock changes), their fields in
// client-health replies, and the notice to the user when the pilot is corrected too often.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiTimeClock;
class PixSteppableTimeClock;
class PixClientHealthXmlProvider;
class PoxClientHealthInfoGatherer;
class PixEnvironment;
class PixSysMesgSender;
class PoXmlElement;

// The world's step counter.
class PixClientStepSource
{
public:
    virtual u64 currentStep() = 0;

protected:
    ~PixClientStepSource() = default;
};

// The tunnel's round trips and loss (the tunnel's statistics; the local address is the tunnel
// stack's when none is set).
class PixClientTunnelStats
{
public:
    virtual u32 currentRttMs() = 0;
    virtual u32 minimumRttMs() = 0;
    virtual u32 rttVarianceMs() = 0;
    // Percent.
    virtual double lossRate() = 0;
    virtual std::u16string localAddress() = 0;

protected:
    ~PixClientTunnelStats() = default;
};

// Byte and packet counts of one network stack.
struct ClientStackCounts
{
    u32 bytesIn = 0, bytesOut = 0;
    u32 udpIn = 0, tcpIn = 0, udpOut = 0, tcpOut = 0;
};

class PixClientStackCounter
{
public:
    virtual ClientStackCounts stackCounts() = 0;

protected:
    ~PixClientStackCounter() = default;
};

class PixClientDownloadStatus
{
public:
    virtual u32 downloadQueue() = 0;
    virtual u64 downloadedBytes() = 0;

protected:
    ~PixClientDownloadStatus() = default;
};

// The number of dynamic physics objects (host statistics).
class PixClientHostStats
{
public:
    virtual u32 dynamicObjectCount() = 0;

protected:
    ~PixClientHostStats() = default;
};

// The external-window transition manager as freezes are judged by it.
class PixClientTransitionState
{
public:
    virtual bool inTransition() = 0;
    virtual bool loading() = 0;

protected:
    ~PixClientTransitionState() = default;
};

// The processor-speed figures: frequency jumps seen, the lowest and the highest speed measured
// (MHz) and their difference.
struct ClientCpuSpeedFigures
{
    u32 jumps = 0, minimum = 0, maximum = 0, delta = 0;
};

// A repair of a replicated object.
struct ClientRepairRecord
{
    u64 doid = 0;
    double before[3] = {0, 0, 0};
    double after[3] = {0, 0, 0};
    bool hasSignificance = true;
    u64 step = 0;
};

// An avatar-input record sent, or its echo.
struct ClientInputRecord
{
    u64 doid = 0;
    u64 step = 0;
    u32 sent = 0;
    u32 onTime = 0, late = 0, early = 0;
};

// Repair histogram buckets.
enum ClientRepairBucket : int
{
    RepairUnknown,
    RepairZero,
    RepairXSmall,
    RepairSmall,
    RepairMedium,
    RepairLarge,
    RepairXLarge,
    RepairBucketCount
};

struct ClientRepairCounts
{
    u32 buckets[RepairBucketCount] = {};
    u32 significant = 0;
};

// Going Operating with an environment, the helper sets its machine-information gatherer Operating
// and publishes it as "ClientInfoProvider"; finds the world clock ("wobClock"), the download
// status ("downloadManagerCtrl"), the tunnel stack ("inetStack"), the vis router's stack (when
// first needed) and the system-message sender; follows the locatar directory for the pilot's
// presence; publishes itself as "suiTunnelStatsListener" and as the profiling listener; gives the
// client health monitor the gatherer's fields, its own and the performance knobs' (when published);
// and has the performance knobs reloaded now that the machine is known. Stopping undoes each.
class PoxClientHealthHelper : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The gatherer to use (kept by the caller); unset, the helper makes its own at its first start.
    virtual void setInfoGatherer(PoxClientHealthInfoGatherer* gatherer) = 0;
    // The gatherer in use while Operating, else null.
    virtual PoxClientHealthInfoGatherer* infoGatherer() = 0;
    // The clock of the time without pilot (the platform's by default).
    virtual void setPlatformClock(PiTimeClock* clock) = 0;
    // The clock whose processor-speed report gives the speed fields (the platform's by default).
    virtual void setSteppableClock(PixSteppableTimeClock* clock) = 0;
    // What the helper reads; each may be null (its fields then stay unfilled or 0). A source set
    // here is used in place of the one found in the environment.
    virtual void setStepSource(PixClientStepSource* steps) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setTunnelStats(PixClientTunnelStats* stats) = 0;
    virtual void setStackCounters(PixClientStackCounter* tunnel, PixClientStackCounter* router) = 0;
    virtual void setDownloadStatus(PixClientDownloadStatus* downloads) = 0;
    virtual void setHostStats(PixClientHostStats* stats) = 0;
    virtual void setTransitionState(PixClientTransitionState* state) = 0;
    // Fixed figures in place of the clock's report.
    virtual void setCpuSpeedFigures(const ClientCpuSpeedFigures& figures) = 0;

    // Keeps the pilot's doid and clears the counters.
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void step() = 0;

    virtual void repairReported(const ClientRepairRecord& repair) = 0;
    virtual void inputRecordSent(const ClientInputRecord& record) = 0;
    virtual void inputEchoReceived(const ClientInputRecord& echo) = 0;
    virtual void webAppRequestCompleted(double seconds, const WChar* url) = 0;
    virtual void avManRequestSlow() = 0;
    virtual void objectStartupSlow() = 0;
    virtual void pilotFidExit() = 0;
    virtual void eventFreeze() = 0;
    virtual void clockChanged(double seconds) = 0;
    virtual void pilotPresent(bool present, double now) = 0;

    virtual PixClientHealthXmlProvider* healthXmlProvider() = 0;

    // Figures for the tests and the performance reporter.
    virtual ClientRepairCounts pilotRepairs() = 0;
    virtual ClientRepairCounts otherRepairs() = 0;
    virtual u32 inputSent() = 0;
    virtual u32 inputReceivedOnTime() = 0;
    virtual u32 slowWebAppRequests() = 0;
    virtual u32 noticesGiven() = 0;
    virtual u32 eventFreezes() = 0;
    virtual u32 clockChanges() = 0;
};

PoxClientHealthHelper* NewClientHealthHelper();
