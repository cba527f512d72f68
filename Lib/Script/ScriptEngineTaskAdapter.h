// Reading and executing a script file as a task request.
#pragma once

#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

// Wraps an engine's script request in the task request form: started, it makes the engine's
// request for the script and starts it; the engine's report (complete or error) goes to the
// requester, after which the adapter deletes itself. Cancelled, it cancels the engine's request
// (if one was made) and deletes itself without a report.
class ZAMTA_KERNEL_API ScriptEngineTaskAdapter final : public PixTaskRequest, public PixScriptEngineUser
{
public:
    // `result` (may be null) receives the script's result on completion.
    ScriptEngineTaskAdapter(PixScriptEngine* engine, const StringId& name, ScriptValue* result);

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override;
    const WChar* name(Name& buffer) override;

    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

private:
    ~ScriptEngineTaskAdapter() = default;
    // Cancels the engine's request and deletes the adapter.
    void finish();

    PixScriptEngine* engine_;
    StringId name_;
    PixTaskRequest* request_ = nullptr;
    PixRequester* requester_;
    ScriptValue* result_;
};

// A new ScriptEngineTaskAdapter that reads and executes the script `name` with the engine; the
// script's result goes to `result` when it is not null.
ZAMTA_KERNEL_API PixTaskRequest* ScriptEngineReadRequest(PixScriptEngine* engine, const StringId& name,
                                                         ScriptValue* result);
