// Keeps a chosen subset of environment variables in an XML file: loads the file into the
// environment when it starts operating, watches the tracked variables (optionally mirroring them
// into the owner's own variables) and writes the file again ten seconds after a change.
#pragma once

#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PixEnvTrackedSet
{
public:
    virtual void trackString(const StringId& name, StringId* storage) = 0;
    virtual void trackVariable(const StringId& name, void** storage) = 0;
    virtual void trackInteger(const StringId& name, u64* storage) = 0;
    virtual void trackDouble(const StringId& name, double* storage) = 0;

protected:
    ~PixEnvTrackedSet() = default;
};

class ZAMTA_KERNEL_API PoxEnvSubsetTracker final : public RunModeMixIn,
                                                   public PixEnvVariableWatcher,
                                                   public PiEventHandler,
                                                   public PixEnvTrackedSet
{
public:
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void setUpResources() override { tracked_ = nullptr; }

    virtual void setEnvironment(PixEnvironment* environment);
    // Null or empty: no file. Names longer than 191 characters are cut.
    virtual void setFileName(const WChar* name);
    virtual void setEventQueue(PiEventQueue* queue);
    virtual PixEnvironment* environment() { return environment_; }
    virtual const WChar* fileName() { return fileName_.empty() ? nullptr : fileName_.c_str(); }
    virtual PiEventQueue* eventQueue() { return eventQueue_; }
    virtual PixEnvTrackedSet* trackedSet() { return this; }

    // --- PixEnvTrackedSet ---
    void trackString(const StringId& name, StringId* storage) override;
    void trackVariable(const StringId& name, void** storage) override;
    void trackInteger(const StringId& name, u64* storage) override;
    void trackDouble(const StringId& name, double* storage) override;

    // --- PixEnvVariableWatcher ---
    void onStringVariableChanged(PixEnvironment* env, const StringId& name, const StringId& value) override;
    void onVariableChanged(PixEnvironment* env, const StringId& name, void* value) override;
    void onIntegerVariableChanged(PixEnvironment* env, const StringId& name, u64 value) override;
    void onDoubleVariableChanged(PixEnvironment* env, const StringId& name, double value) override;

    // --- PiEventHandler: the delayed save ---
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"EnvSubsetTracker1"); }

private:
    friend ZAMTA_KERNEL_API PoxEnvSubsetTracker* NewEnvSubsetTracker();
    PoxEnvSubsetTracker() = default;
    ~PoxEnvSubsetTracker() override;

    struct TrackedVar
    {
        TrackedVar* next;
        StringId name;
        int kind;  // 0 not set, else an EnvVarPresence
        void* storage;
        EnvWatchId watch;
    };

    TrackedVar* findOrAdd(const StringId& name);
    void track(const StringId& name, int kind, void* storage);
    void load();
    void save();
    void scheduleSave();
    void freeRecords();

    PixEnvironment* environment_ = nullptr;
    std::u16string fileName_;
    PiEventQueue* eventQueue_ = nullptr;
    unsigned pendingSave_ = 0;
    TrackedVar* tracked_ = nullptr;
};

ZAMTA_KERNEL_API PoxEnvSubsetTracker* NewEnvSubsetTracker();
