// A script engine whose every operation fails the running test; test engines override the
// operations they serve.
#pragma once

#include <gtest/gtest.h>

#include "Script/PixScriptEngine.h"

class UnusedScriptEngine : public PixScriptEngine
{
public:
    PixEnvironment* environment() override { return unused<PixEnvironment*>("environment"); }
    void setGlobal(const char*, const ScriptValue&) override { unused<int>("setGlobal"); }
    void setGlobalUserType(const char*, void*, const char*) override { unused<int>("setGlobalUserType"); }
    ScriptValue getGlobalWithDefault(const char*, const ScriptValue&) override { return unused<ScriptValue>("getGlobalWithDefault"); }
    ScriptValue getGlobal(const char*) override { return unused<ScriptValue>("getGlobal"); }
    void push(const ScriptValue&) override { unused<int>("push"); }
    ScriptValue transferToScript(const ScriptValue&) override { return unused<ScriptValue>("transferToScript"); }
    ScriptValue pop() override { return unused<ScriptValue>("pop"); }
    ScriptValue callValue(const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&) override { return unused<ScriptValue>("callValue"); }
    ScriptValue callGlobal(const char*, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&) override { return unused<ScriptValue>("callGlobal"); }
    ScriptValue callFunctionIfDefined(const char*, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&) override { return unused<ScriptValue>("callFunctionIfDefined"); }
    int callOnFiber(PixFiber*, const ScriptValue&, ScriptValue*, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&, const ScriptValue&) override { return unused<int>("callOnFiber"); }
    int runFile(StringId, StringId) override { return unused<int>("runFile"); }
    int runWideBuffer(const WChar*, int, const char*) override { return unused<int>("runWideBuffer"); }
    int runBuffer(const char*, int, const char*) override { return unused<int>("runBuffer"); }
    int runWideBufferWithResult(ScriptValue*, const WChar*, int, const char*) override { return unused<int>("runWideBufferWithResult"); }
    int runBufferWithResult(ScriptValue*, const char*, int, const char*) override { return unused<int>("runBufferWithResult"); }
    PixTaskRequest* newGetAndExecuteScriptRequest(StringId, PixScriptEngineUser*, void*) override { return unused<PixTaskRequest*>("newGetAndExecuteScriptRequest"); }
    PixTaskRequest* newGetAndExecuteScriptRequest(StringId) override { return unused<PixTaskRequest*>("newGetAndExecuteScriptRequest"); }
    bool isUserType(const ScriptValue&, const char*) override { return unused<bool>("isUserType"); }
    void clearStack() override { unused<int>("clearStack"); }
    ScriptValue makeUserTypeValue(void*, const char*) override { return unused<ScriptValue>("makeUserTypeValue"); }
    void unref(int) override { unused<int>("unref"); }
    ScriptValue getRef(int) override { return unused<ScriptValue>("getRef"); }
    int duplicateRef(int) override { return unused<int>("duplicateRef"); }
    ScriptValue newTable() override { return unused<ScriptValue>("newTable"); }
    ScriptValue getTableValue(const ScriptValue&, const ScriptValue&) override { return unused<ScriptValue>("getTableValue"); }
    ScriptValue getTableIndex(const ScriptValue&, unsigned) override { return unused<ScriptValue>("getTableIndex"); }
    void setTableValue(const ScriptValue&, const ScriptValue&, const ScriptValue&) override { unused<int>("setTableValue"); }
    void setTableIndex(const ScriptValue&, unsigned, const ScriptValue&) override { unused<int>("setTableIndex"); }
    int tableLength(const ScriptValue&) override { return unused<int>("tableLength"); }
    ScriptValue nextKey(const ScriptValue&, const ScriptValue&) override { return unused<ScriptValue>("nextKey"); }
    bool hasStackValues() override { return unused<bool>("hasStackValues"); }
    void reloadAssets() override { unused<int>("reloadAssets"); }
    PixFiber* currentFiber() override { return unused<PixFiber*>("currentFiber"); }
    void reserved() override {}
    void requestGarbageCollection() override { unused<int>("requestGarbageCollection"); }

protected:
    template <class T>
    static T unused(const char* operation)
    {
        ADD_FAILURE() << "unexpected engine operation " << operation;
        return T();
    }
};
