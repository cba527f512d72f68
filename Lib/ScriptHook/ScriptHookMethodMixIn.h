// Method node: a description, declared arguments and an implementation that derived classes
// give in invokeMethod, run on the main thread by the request invoke makes.
#pragma once

#include "ScriptHook/ScriptHookMethodResult.h"
#include "ScriptHook/ScriptHookNodeMixIn.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class ScriptHookMethodInvokeTaskRequest;

class ZAMTA_KERNEL_API ScriptHookMethodMixIn : public ScriptHookNodeMixIn, public PixScriptHookMethod
{
public:
    // PixScriptHookMethod
    const WChar* description() override { return description_; }
    unsigned numArgs() override { return static_cast<unsigned>(args_.size()); }
    ScriptHookMethodArgInfo* nthArg(unsigned n) override { return n < args_.size() ? &args_[n] : nullptr; }
    PixTaskRequest* invoke(ScriptHookMethodResult* result, PixStringMap* args) override;

    // Keeps description (not copied: it must outlive the node) and parses the argument list
    // "name=description&~optional=description..." (null: no arguments). Parsing stops at an
    // item without "=".
    void configure(const WChar* description, const WChar* argumentList);

protected:
    ScriptHookMethodMixIn();
    ~ScriptHookMethodMixIn() override;
    void deleteMe() override;

    // Runs the method; called with every required argument present.
    virtual void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) = 0;

private:
    friend class ScriptHookMethodInvokeTaskRequest;

    const WChar* description_ = nullptr;
    std::vector<ScriptHookMethodArgInfo> args_;
};
