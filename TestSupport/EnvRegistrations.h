// Records, in order, the names of watched environment variables as they are set: into order, or,
// when given, into a sink with a prefix. Clearing a pointer counts as a setting unless cleared
// settings are skipped (always so with a sink).
#pragma once

#include "Env/PixEnvironment.h"
#include "NarrowText.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

class EnvRegistrations final : public PixEnvVariableWatcher
{
public:
    EnvRegistrations(PixEnvironment* env, const std::vector<const char16_t*>& names, bool skipCleared = false)
        : EnvRegistrations(env, names, nullptr, "", skipCleared)
    {
    }
    EnvRegistrations(PixEnvironment* env, const std::vector<const char16_t*>& names, std::vector<std::string>* sink,
                     std::string prefix)
        : EnvRegistrations(env, names, sink, std::move(prefix), true)
    {
    }
    ~EnvRegistrations()
    {
        for (EnvWatchId id : watches_)
            env_->cancelWatch(id);
    }
    EnvRegistrations(const EnvRegistrations&) = delete;
    EnvRegistrations& operator=(const EnvRegistrations&) = delete;

    void onStringVariableChanged(PixEnvironment*, const StringId& name, const StringId&) override { add(name); }
    void onVariableChanged(PixEnvironment*, const StringId& name, void* value) override
    {
        if (value != nullptr || !skipCleared_)
            add(name);
    }
    void onIntegerVariableChanged(PixEnvironment*, const StringId& name, u64) override { add(name); }
    void onDoubleVariableChanged(PixEnvironment*, const StringId& name, double) override { add(name); }
    std::vector<std::string> order;

private:
    EnvRegistrations(PixEnvironment* env, const std::vector<const char16_t*>& names, std::vector<std::string>* sink,
                     std::string prefix, bool skipCleared)
        : env_(env), sink_(sink != nullptr ? sink : &order), prefix_(std::move(prefix)), skipCleared_(skipCleared)
    {
        for (const char16_t* n : names)
            watches_.push_back(env->watchVariable(StringId(n), this));
    }
    void add(const StringId& name) { sink_->push_back(prefix_ + NarrowText(name.chars())); }

    PixEnvironment* env_;
    std::vector<std::string>* sink_;
    std::string prefix_;
    bool skipCleared_;
    std::vector<EnvWatchId> watches_;
};
