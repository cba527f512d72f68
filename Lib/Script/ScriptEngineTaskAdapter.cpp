#include "Script/ScriptEngineTaskAdapter.h"

#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

ScriptEngineTaskAdapter::ScriptEngineTaskAdapter(PixScriptEngine* engine, const StringId& name, ScriptValue* result)
    : engine_(engine), name_(name), requester_(PixRequester::null()), result_(result)
{
}

void ScriptEngineTaskAdapter::startRequest()
{
    request_ = engine_->newGetAndExecuteScriptRequest(name_, this, nullptr);
    // The engine may report before its start returns; the adapter is gone then.
    request_->startRequest();
}

void ScriptEngineTaskAdapter::cancelRequest()
{
    if (request_ != nullptr) request_->cancelRequest();
    request_ = nullptr;
    delete this;
}

void ScriptEngineTaskAdapter::setRequester(PixRequester* requester)
{
    requester_ = requester != nullptr ? requester : PixRequester::null();
}

const WChar* ScriptEngineTaskAdapter::name(Name& buffer)
{
    buffer.sprintf(u"%s", name_.chars());
    return buffer.text();
}

void ScriptEngineTaskAdapter::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result)
{
    if (result_ != nullptr) *result_ = result;
    requester_->onRequestComplete();
    finish();
}

void ScriptEngineTaskAdapter::onGetAndExecuteScriptError(StringId name, void*, int code, const WChar* text)
{
    // Room for a long script name and engine message; a Name would cut the message short.
    WChar message[1024];
    SnprintfU(message, sizeof message / sizeof message[0],
              u"ScriptEngineTaskAdapter::onGetAndExecuteScriptError for file %s, error %s\n", name.chars(), text);
    requester_->onRequestError(code, message);
    finish();
}

void ScriptEngineTaskAdapter::onScriptReload(StringId, void*, ScriptValue) {}

void ScriptEngineTaskAdapter::finish()
{
    if (request_ != nullptr) request_->cancelRequest();
    request_ = nullptr;
    delete this;
}

PixTaskRequest* ScriptEngineReadRequest(PixScriptEngine* engine, const StringId& name, ScriptValue* result)
{
    return ZAMTA_NEW(ScriptEngineTaskAdapter)(engine, name, result);
}
