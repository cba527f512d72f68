/*
 * Feeds zone scripts to the physical environment by turning engine callbacks and kept engine
 * values into tables of settings. requestScript wraps the listener in a request object that the
 * engine reports to, and each result goes on as a table read by key and kind. The source owns its
 * request objects until releaseRequest or deleteMe cancels and frees them. scriptValue takes a
 * shorter path: it reads a value the engine already keeps, with no request. The engine is
 * borrowed, and deleteMe cancels through its tasks, so it must outlive the source.
 */
#include "PhysEnv/PhysEnvScriptEngineSource.h"

#include "Script/PixScriptEngine.h"
#include "ZamtaRequestApi/Request.h"

#include <optional>
#include <vector>

namespace {

// A script's table as the environment reads it; entries of another kind count as missing.
class ScriptTable final : public PixPhysEnvScriptTable
{
public:
    explicit ScriptTable(const ScriptValue& value) : value_(value) {}

    bool number(const char* key, double* out) override
    {
        if (!value_.isTable())
            return false;
        const ScriptValue v = value_[key];
        if (!v.isNumber())
            return false;
        *out = static_cast<double>(v);
        return true;
    }
    bool boolean(const char* key, bool* out) override
    {
        if (!value_.isTable())
            return false;
        const ScriptValue v = value_[key];
        // Nil means the key is missing and leaves out untouched, while a present value that is not
        // true yields false with a true return.
        if (v.isNil() || !v.isValid())
            return false;
        *out = v.isTrue();
        return true;
    }
    bool text(const char* key, StringId* out) override
    {
        if (!value_.isTable())
            return false;
        const ScriptValue v = value_[key];
        // The kind is tested before the conversion, so a number under a name key counts as
        // missing.
        const WChar* chars = v.isString() ? static_cast<const WChar*>(v) : nullptr;
        if (!chars)
            return false;
        *out = GetStringId(chars);
        return true;
    }

private:
    ScriptValue value_;
};

class Source;

// One script asked for: told by the engine, tells the environment's listener.
class ScriptRequest final : public PixScriptEngineUser
{
public:
    ScriptRequest(PixPhysEnvScriptLoadListener* listener) : listener_(listener) {}

    void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result) override
    {
        // The table lives on the stack for this call only, so the listener has to read it before
        // returning.
        ScriptTable table(result);
        listener_->scriptLoaded(&table);
    }
    void onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text) override
    {
        // Null pointers become empty strings, so the listener can format both without a check.
        listener_->scriptFailed(name.chars() ? name.chars() : u"", text ? text : u"");
    }
    void onScriptReload(StringId, void*, ScriptValue result) override
    {
        ScriptTable table(result);
        listener_->scriptReloaded(&table);
    }

    PixTaskRequest* task = nullptr;

private:
    PixPhysEnvScriptLoadListener* listener_;
};

class Source final : public PoxPhysEnvScriptSource
{
public:
    explicit Source(PixScriptEngine* engine) : engine_(engine) {}

    void deleteMe() override
    {
        while (!requests_.empty())
            releaseRequest(requests_.back());
        delete this;
    }

    void* requestScript(const WChar* assetName, PixPhysEnvScriptLoadListener* listener) override
    {
        if (!engine_ || !listener || !assetName)
            return nullptr;
        auto* request = new ScriptRequest(listener);
        request->task = engine_->newGetAndExecuteScriptRequest(GetStringId(assetName), request, nullptr);
        // Not yet in requests_, so it is freed here and the caller gets null.
        if (!request->task) {
            delete request;
            return nullptr;
        }
        requests_.push_back(request);
        // The engine may report before the start returns.
        request->task->startRequest();
        return request;
    }

    void releaseRequest(void* handle) override
    {
        for (auto it = requests_.begin(); it != requests_.end(); ++it)
            if (*it == handle) {
                ScriptRequest* request = *it;
                // Only a handle found in the list is touched, so null or an already released one
                // does nothing. The entry leaves the list before the cancel, and the object is
                // deleted after it because the task reports to it.
                requests_.erase(it);
                request->task->cancelRequest();
                delete request;
                return;
            }
    }

    PixPhysEnvScriptTable* scriptValue(u32 a, u32) override
    {
        if (!engine_)
            return nullptr;
        // Replaces the previous value, so a table returned earlier must not be used after the next
        // call.
        value_.emplace(engine_->getRef(static_cast<int>(a)));
        return &*value_;
    }

private:
    PixScriptEngine* engine_;
    // Owned; each entry has a task, which releaseRequest relies on.
    std::vector<ScriptRequest*> requests_;
    std::optional<ScriptTable> value_;
};

} // namespace

PoxPhysEnvScriptSource* NewPhysEnvScriptEngineSource(PixScriptEngine* engine)
{
    return new Source(engine);
}
