#include "ScriptHook/ScriptHookMethodMixIn.h"

#include "Causality/CausalityScopes.h"
#include "HttpQuery/PixStringMap.h"
#include "ScriptHook/ScriptHookEventRequest.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

namespace {

constexpr size_t MissingMessageCapacity = 2048;

} // namespace

// Runs a method node's implementation on the main thread. It holds a reference on the node
// until it ends, and frees itself once it has reported or been cancelled.
class ScriptHookMethodInvokeTaskRequest final : public ScriptHookEventRequest
{
public:
    using ScriptHookEventRequest::name;

    ScriptHookMethodInvokeTaskRequest(ScriptHookMethodMixIn* node, ScriptHookMethodResult* result, PixStringMap* args)
        : ScriptHookEventRequest(node->eventQueue()), node_(node), result_(result), args_(args)
    {
        node_->acquireScriptHookNodeRef();
    }

    void cancelRequest() override
    {
        if (telling_)
            return;
        finish();
    }

    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ScriptHookMethodInvokeTaskRequest(0x%llx)",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
        return buffer.text();
    }

    void onEvent(unsigned) override
    {
        eventRan();
        // From here on the request ends itself: a cancel made meanwhile does nothing.
        telling_ = true;
        WChar message[MissingMessageCapacity];
        message[0] = 0;
        size_t used = 0;
        bool missing = false;
        for (const ScriptHookMethodArgInfo& arg : node_->args_) {
            if (arg.optional)
                continue;
            const WChar* name = arg.name.chars() != nullptr ? arg.name.chars() : u"";
            if (args_ != nullptr && args_->value(name) != nullptr)
                continue;
            missing = true;
            if (used + 1 < MissingMessageCapacity)
                used += SnprintfU(message + used, MissingMessageCapacity - used, u"Missing required parameter '%s'; ",
                                  name);
        }
        PixRequester* requester = takeRequester();
        if (!missing) {
            {
                SuspendCausalityIf suspend(true);
                node_->invokeMethod(result_, args_);
            }
            requester->onRequestComplete();
        } else {
            requester->onRequestError(ScriptHookErrorMissingArguments, message);
        }
        telling_ = false;
        finish();
    }

protected:
    const WChar* eventName(Name& buffer) override { return name(buffer); }
    void abandon() override { finish(); }

private:
    ~ScriptHookMethodInvokeTaskRequest() override = default;

    void finish()
    {
        removeEvent();
        ScriptHookMethodMixIn* node = node_;
        delete this;
        node->releaseScriptHookNodeRef();
    }

    ScriptHookMethodMixIn* node_;
    ScriptHookMethodResult* result_;
    PixStringMap* args_;
};

ScriptHookMethodMixIn::ScriptHookMethodMixIn() { setScriptHookMethod(this); }

ScriptHookMethodMixIn::~ScriptHookMethodMixIn() = default;

void ScriptHookMethodMixIn::deleteMe()
{
    args_.clear();
    ScriptHookNodeMixIn::deleteMe();
}

PixTaskRequest* ScriptHookMethodMixIn::invoke(ScriptHookMethodResult* result, PixStringMap* args)
{
    if (result != nullptr)
        result->setMethod(this);
    return ZAMTA_NEW_TAG("ScriptHookMethodInvokeTaskRequest", SystemNew, false)
        ScriptHookMethodInvokeTaskRequest(this, result, args);
}

void ScriptHookMethodMixIn::configure(const WChar* description, const WChar* argumentList)
{
    description_ = description;
    args_.clear();
    if (argumentList == nullptr)
        return;
    const WChar* p = argumentList;
    while (*p != 0) {
        const WChar* end = p;
        while (*end != 0 && *end != u'&')
            ++end;
        const WChar* equals = p;
        while (equals < end && *equals != u'=')
            ++equals;
        if (equals == end)
            break;
        ScriptHookMethodArgInfo info;
        const WChar* name = p;
        if (*name == u'~') {
            info.optional = true;
            ++name;
        }
        info.name = GetStringId(name, static_cast<int>(equals - name));
        info.description = GetStringId(equals + 1, static_cast<int>(end - equals - 1));
        args_.push_back(info);
        if (*end == 0)
            break;
        p = end + 1;
    }
}
