// The log service: facilities in a search tree and a name-ordered list, the sink list and the
// fan-out sink through which every line passes.
#pragma once

#include "LogApi/Log.h"
#include "ZamtaCore/Lock.h"

#include <atomic>

// The one facility implementation. Never freed.
class LogFacilityPrivate final : public PixLogFacility
{
public:
    LogFacilityPrivate(const WChar* name, PixLogSink* sink, const int* levels);

    const WChar* name() override { return name_; }
    int level(int priority) override;
    void setLevel(int priority, int level) override;

    PixLogSink* sink() const { return sink_; }
    const std::atomic<u32>* mask() const { return &mask_; }
    // Recomputes the enabled bits (after a level change or a capture change).
    void refreshMask();

    LogFacilityPrivate* left = nullptr;
    LogFacilityPrivate* right = nullptr;
    LogFacilityPrivate* next = nullptr;

private:
    WChar* name_;
    PixLogSink* sink_;
    std::atomic<int> levels_[LogPriorityCount];
    std::atomic<u32> mask_{0};
};

class LogMan final : public PixLogService, public PixLogSink
{
public:
    static constexpr int MaxSinks = 10;

    LogMan();

    // PixLogService
    void setEnvironment(PixEnvironment* environment) override;
    void setCausalityFactory(PixCausalityFactory* factory) override;
    PixEnvironment* environment() override;
    int defaultLevel(int priority) override;
    void addSink(PixLogSink* sink) override;
    int sinkCount() override;
    PixLogSink* sink(int index) override;
    PixLogFacility* lookupFacility(const WChar* name) override;
    PixLogFacility* firstFacility() override;
    PixLogFacility* nextFacility(PixLogFacility* facility) override;
    void saveConfig() override;
    void setLogTags(const WChar* tags) override;
    PixLogFacility* facility(const WChar* name) override;

    // PixLogSink: the fan-out sink.
    void write(PixLogFacility* facility, int priority, const WChar* line) override;
    const WChar* name() override { return u"LogMan"; }

    // The existing facility of exactly that name, or null.
    LogFacilityPrivate* findFacility(const WChar* name);
    // Recomputes every facility's enabled bits.
    void refreshMasks();
    PixCausalityFactory* causalityFactory() const { return causalityFactory_.load(); }

    static LogMan* instance();

private:
    LogFacilityPrivate* makeFacility(const WChar* name);
    void insertInList(LogFacilityPrivate* facility);

    Lock facilitiesLock_{u"LogFacilities"};
    PixLogSink* sinks_[MaxSinks] = {};
    std::atomic<int> sinkCount_{0};
    LogFacilityPrivate* root_ = nullptr;
    LogFacilityPrivate* first_ = nullptr;
    std::atomic<PixEnvironment*> environment_{nullptr};
    std::atomic<PixCausalityFactory*> causalityFactory_{nullptr};
};

// Configuration: the first line of "logservice.cfg" whose first word equals name (8-bit) sets
// the levels; false when the file or the line is missing.
bool LogReadFacilityConfig(const char* fileName, const char* name, PixLogFacility* facility, const int* defaults);
