// Test doubles of the object host's and the world objects' faces that the world, its presence
// directory and the bandwidth manager call: diras and steppables that record their steps (and
// fault on request), the host's dira records, a settable host clock, an avatar with its presence,
// a vis client that records its limits, and an input-statistics listener that records its reports.
#pragma once

#include "Dira/PiDira.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixHostManDira.h"
#include "HostApi/PixVisClient.h"
#include "World/PixSuiTunnelStatsListener.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Fatal.h"

#include <map>
#include <string>
#include <vector>

// Shared by the doubles of one test: the order in which they were stepped.
struct StepJournal
{
    std::vector<std::string> steps;
};

class RecordingDira final : public PiDira
{
public:
    RecordingDira(std::string n, StepJournal* j, u64 id = 0) : name_(std::move(n)), journal(j), doid_(id) {}

    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void setDoid(u64 doid) override { doid_ = doid; }
    u64 doid() override { return doid_; }
    void setDiraType(u32) override {}
    void setEnvironment(PixEnvironment* environment) override { this->environment = environment; }
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf*) override
    {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    unsigned daspPrettyParse(PoTbuf*&, const char*, int) override { return 0; }
    PiDobDaspSink* daspSink() override { return nullptr; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override { return true; }
    int step() override
    {
        if (journal != nullptr)
            journal->steps.push_back(name_);
        ++stepped;
        steppedIn = FidActiveFidId();
        if (faultOnStep)
            RaiseAccessFault();
        return active ? 1 : 0;
    }
    Name name() override { return Name(u"RecordingDira"); }

    std::string name_;
    StepJournal* journal;
    u64 doid_;
    int runMode_ = 0;
    int stepped = 0;
    unsigned steppedIn = 0;  // the domain of the last step
    bool active = true;
    bool faultOnStep = false;
    PixEnvironment* environment = nullptr;
};

class RecordingSteppable final : public PixWobSteppable
{
public:
    RecordingSteppable(std::string n, StepJournal* j) : name(std::move(n)), journal(j) {}
    void step() override
    {
        journal->steps.push_back(name);
        steppedIn = FidActiveFidId();
        if (faultOnStep)
            RaiseAccessFault();
    }
    std::string name;
    StepJournal* journal;
    unsigned steppedIn = 0;  // the domain of the last step
    bool faultOnStep = false;
};

// The host's records, one per doid, each counting what the world told it.
class RecordingDiraRecords final : public PixHostManDiraDirectory
{
public:
    struct Record final : PixHostManDira
    {
        void diraActive(bool changed, bool stepped) override { calls.push_back(changed || !stepped ? "active?" : "active"); }
        void diraIdle() override { calls.push_back("idle"); }
        void countStep() override { calls.push_back("count"); }
        std::vector<std::string> calls;
    };
    PixHostManDira* diraRecord(u64 doid) override
    {
        auto it = records.find(doid);
        return it != records.end() ? &it->second : nullptr;
    }
    std::map<u64, Record> records;
};

class SettableRemoteClock final : public PixRemoteClock
{
public:
    double time() override { return seconds; }
    double latency() override { return latencySeconds; }
    double seconds = 0.0;
    double latencySeconds = 0.0;
};

class FakePresence final : public PiWobPresence
{
public:
    Triple presencePosition() override { return position; }
    Triple position{0, 0, 0};
};

class FakeAvatar final : public PiWobAvatar
{
public:
    u64 doid() override { return avatarDoid; }
    PiWobPresence* avatarMainPresence() override
    {
        if (faultOnRead)
            RaiseAccessFault();
        return presence;
    }
    PiWobPresence* presence = nullptr;
    bool faultOnRead = false;
    u64 avatarDoid = 0;
};

class RecordingVisClient final : public PixVisClient
{
public:
    explicit RecordingVisClient(std::u16string n) : name(std::move(n)) {}
    const WChar* visClientName() override { return name.c_str(); }
    void setBandwidthLimit(u32 bytesPerSecond) override { limits.push_back(bytesPerSecond); }
    std::u16string name;
    std::vector<u32> limits;
};

class RecordingSuiTunnelStatsListener final : public PixSuiTunnelStatsListener
{
public:
    void onBlocksSent(const SuiTunnelClobStats& stats) override { sent.push_back(stats); }
    void onSobReport(const SuiTunnelSobReport& report) override { reports.push_back(report); }
    std::vector<SuiTunnelClobStats> sent;
    std::vector<SuiTunnelSobReport> reports;
};
