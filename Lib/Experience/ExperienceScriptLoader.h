// The experience script in a script engine: loaded as a script asset (a name below the resource
// root, never a path of its own), its "experienceController" called for the controller, and its
// numeric globals read.
#pragma once

#include "Experience/ExperienceServices.h"
#include "Script/PixScriptEngine.h"

#include <functional>

class PixEnvironment;

class ExperienceScriptLoader final : public PixExperienceScriptLoader, private PixScriptEngineUser
{
public:
    // The engine of the hosting object's domain; it outlives the loader.
    explicit ExperienceScriptLoader(PixScriptEngine* engine) : engine_(engine) {}
    // The engine of the domain the first load runs in, made then through the environment's script
    // factory (the environment asked at that moment; none: the load fails). It lives and ends with
    // that domain.
    explicit ExperienceScriptLoader(std::function<PixEnvironment*()> environment)
        : environment_(std::move(environment))
    {
    }
    ~ExperienceScriptLoader();
    ExperienceScriptLoader(const ExperienceScriptLoader&) = delete;
    ExperienceScriptLoader& operator=(const ExperienceScriptLoader&) = delete;

    void load(const WChar* fileName, PixExperienceScriptLoadUser* user) override;
    PixExperienceController* experienceController() override;
    int numberGlobal(const char* name, double* values, int capacity) override;
    bool textGlobal(const char* name, WChar* out, u32 size) override;
    void release() override;

private:
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

    std::function<PixEnvironment*()> environment_;
    PixScriptEngine* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    PixExperienceScriptLoadUser* user_ = nullptr;
};

