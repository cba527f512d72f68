/*
 * Loads one experience script at a time through a script engine and reads results back from that
 * engine's globals. A load drops the previous one, obtains the engine if needed and starts a
 * request whose callbacks are forwarded to the load's user. The controller and global readers
 * query the engine directly, so they give meaningful results only after the user has been told the
 * script loaded.
 */
#include "Experience/ExperienceScriptLoader.h"

#include "Experience/PixExperienceController.h"
#include "LogApi/Log.h"
#include "Script/FidSafeScriptFactory.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Experience");

}  // namespace

ExperienceScriptLoader::~ExperienceScriptLoader()
{
    release();
}

void ExperienceScriptLoader::load(const WChar* fileName, PixExperienceScriptLoadUser* user)
{
    // Cancels any request still running and forgets its user, so the earlier user hears nothing
    // about the new load.
    release();
    user_ = user;
    // The engine is made once and kept: release() leaves it in place, and later loads reuse it.
    if (!engine_ && environment_) {
        PixEnvironment* env = environment_();
        engine_ = env ? MyFidScriptEngine(env, StringId(u"ExperienceFramework1")) : nullptr;
        if (!engine_) {
            user_ = nullptr;
            user->onScriptLoadFailed();
            return;
        }
    }
    if (!engine_ || !fileName)
        return;
    request_ = engine_->newGetAndExecuteScriptRequest(GetStringId(fileName), this, nullptr);
    if (request_)
        request_->startRequest();
}

void ExperienceScriptLoader::release()
{
    // The member is cleared before cancelling, so code reached from the cancel finds no request to
    // cancel again.
    PixTaskRequest* request = request_;
    request_ = nullptr;
    if (request)
        request->cancelRequest();
    user_ = nullptr;
}

void ExperienceScriptLoader::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue)
{
    // The user is kept after success, because reload notices go to it until release() or another
    // load.
    request_ = nullptr;
    if (user_)
        user_->onScriptLoaded();
}

void ExperienceScriptLoader::onGetAndExecuteScriptError(StringId name, void*, int code, const WChar* text)
{
    request_ = nullptr;
    ZLOG(sLog, 3, u"Experience script %s did not load: %d %s\n", name, code, text ? text : u"");
    // Cleared before the call, so the user may start a new load from inside its failure handler
    // without that load's user being wiped afterwards.
    if (PixExperienceScriptLoadUser* user = user_) {
        user_ = nullptr;
        user->onScriptLoadFailed();
    }
}

void ExperienceScriptLoader::onScriptReload(StringId, void*, ScriptValue)
{
    if (user_)
        user_->onScriptReloaded();
}

PixExperienceController* ExperienceScriptLoader::experienceController()
{
    if (!engine_)
        return nullptr;
    const ScriptValue controller = engine_->callGlobal("experienceController");
    // The cast below goes through void* and checks nothing, so this type test is what makes it
    // valid.
    if (!engine_->isUserType(controller, "PixExperienceController")) {
        ZLOG(sLog, 3, u"experienceController gave no PixExperienceController\n");
        return nullptr;
    }
    return static_cast<PixExperienceController*>(static_cast<void*>(controller));
}

int ExperienceScriptLoader::numberGlobal(const char* name, double* values, int capacity)
{
    if (!engine_)
        return 0;
    const ScriptValue value = engine_->getGlobal(name);
    if (value.isNumber()) {
        if (capacity > 0)
            values[0] = static_cast<double>(value);
        return 1;
    }
    if (!value.isTable())
        return 0;
    // Returns the full table length even when it exceeds capacity: three numbers with capacity 2
    // store two and return 3. A non-number item gives 0, though values before it are already
    // written.
    const int length = engine_->tableLength(value);
    for (int i = 0; i < length; ++i) {
        // Script tables count from 1, the output array from 0.
        const ScriptValue item = engine_->getTableIndex(value, static_cast<unsigned>(i + 1));
        if (!item.isNumber())
            return 0;
        if (i < capacity)
            values[i] = static_cast<double>(item);
    }
    return length;
}

bool ExperienceScriptLoader::textGlobal(const char* name, WChar* out, u32 size)
{
    if (!engine_ || size == 0)
        return false;
    const ScriptValue value = engine_->getGlobal(name);
    const char* text = value.isString() ? static_cast<const char*>(value) : nullptr;
    if (!text)
        return false;
    u32 n = 0;
    // Stops one short of size to leave room for the terminator: "abcdef" with size 4 gives "abc".
    // The unsigned cast keeps bytes above 127 from being sign-extended.
    for (; text[n] && n + 1 < size; ++n)
        out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
    return true;
}
