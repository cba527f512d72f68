// An environment for a worker thread: reads go straight to a parent environment; writes are queued
// and applied to the parent, in the order they were made, on the thread that runs an event queue.
#pragma once

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/Lock.h"

#include <vector>

struct ThreadEnvironmentVarUpdate
{
    int kind;  // 1 pointer, 2 double, 3 integer, 4 string
    StringId name;
    void* pointerValue;
    u64 integerValue;
    double doubleValue;
    StringId stringValue;
    bool override;
};

class ZAMTA_KERNEL_API ThreadEnvironment final : public PixEnvironment, public PiEventHandler
{
public:
    ThreadEnvironment(PiEventQueue* queue, PixEnvironment* parent);
    ~ThreadEnvironment();
    ThreadEnvironment(const ThreadEnvironment&) = delete;
    ThreadEnvironment& operator=(const ThreadEnvironment&) = delete;

    // --- PixEnvironment: setters queue, getters read the parent now ---
    void setVariable(const StringId& name, void* value, bool override = false) override;
    void* variable(const StringId& name, void* defaultValue = nullptr) override;
    u64 integerVariable(const StringId& name, u64 defaultValue = 0) override;
    void setIntegerVariable(const StringId& name, u64 value, bool override = false) override;
    double doubleVariable(const StringId& name, double defaultValue = 0.0) override;
    void setDoubleVariable(const StringId& name, double value, bool override = false) override;
    StringId stringVariable(const StringId& name, const StringId& defaultValue = StringIdNull) override;
    void setStringVariable(const StringId& name, const StringId& value, bool override = false) override;
    // Always unset.
    EnvVarPresence variablePresence(const StringId&) override { return EnvVarUnset; }
    // Watches nothing.
    EnvWatchId watchVariable(const StringId&, PixEnvVariableWatcher*) override { return nullptr; }
    void cancelWatch(EnvWatchId) override {}

    // --- PiEventHandler: applies the queued writes ---
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ThreadEnvironment"); }

private:
    void queue(ThreadEnvironmentVarUpdate update);

    PiEventQueue* queue_;
    PixEnvironment* parent_;
    Lock lock_{u"ThreadEnvironment"};
    unsigned pending_ = EventIdNull;
    std::vector<ThreadEnvironmentVarUpdate> updates_;
};

ZAMTA_KERNEL_API ThreadEnvironment* NewThreadEnvironment(PiEventQueue* queue, PixEnvironment* parent);
