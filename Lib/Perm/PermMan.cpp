// The permission manager: the zone's own checker first, then the checker or script the zone
// configures (or the default script), each script in its own engine, loaded on first use.
#include "Perm/PermMan.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Math/Triple.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"

#include <memory>
#include <string>
#include <unordered_map>

// Answers a permission check by trying sources in a fixed order: the checker of the first zone at
// the position, then whatever the zone attribute named after the action configures, then the
// default script. Script records sit in one table keyed by name. A check that names a new script
// creates its record, starts an engine and returns the caller's fallback; the load callbacks later
// mark that record loaded or failed through the pointer given to the request. An engine takes the
// environment and queue when its load starts, so later setter calls do not reach engines already
// made. Stopping, clearing the configuration and destruction release engines through one shared
// path.
const WChar PermDefaultScriptName[] = u"Perm/autoConfigPerm.zs";

namespace {

LogFacilityHandle sLog(u"PermMan");

constexpr size_t ScriptTableBuckets = 64;

// One record per script name. The table holds it by unique_ptr, so its address stays the same when
// the table rehashes; the load request carries that address as its user data.
struct PermScript
{
    std::u16string name;
    PoxScriptLuaEngine1* engine = nullptr;
    // Obtained from `engine` and dropped together with it, so it must not be used once `engine`
    // has been released.
    PixScriptEngine* face = nullptr;
    PixTaskRequest* request = nullptr;
    // While this and `failed` are both false the load is still under way, and checks naming the
    // script answer their fallback.
    bool loaded = false;
    bool failed = false;
    // Queue time of the last failure report. It is meaningful while `failed` is set, and releasing
    // the engine leaves it alone so that the waiting time is kept.
    double failedAt = 0.0;
};

// Keeps the low byte of each character, which is exact for ASCII text such as the names of the key
// globals.
std::string Narrow(const WChar* text)
{
    std::string out;
    for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
    return out;
}

class PermMan final : public PoxPermMan, public PixPermMan, public PixScriptEngineUser
{
public:
    PermMan() { scripts_.rehash(ScriptTableBuckets); }
    ~PermMan() override { clearScripts(); }

    // --- PoxPermMan ---
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setZoneMan(PixZoneMan* zoneMan) override { zoneMan_ = zoneMan; }
    PixPermMan* pixPermMan() override { return this; }
    int scriptCount() override { return static_cast<int>(scripts_.size()); }

    void startOperating() override
    {
        // A manager already published under the name is left in place. The cast matters because
        // the class has several bases: readers of the variable expect the address of the
        // PixPermMan part.
        if (env_ != nullptr && env_->variable(PermManEnvName) == nullptr)
            env_->setVariable(PermManEnvName, static_cast<PixPermMan*>(this));
    }
    void stopOperating() override
    {
        // Withdraws the variable if it still holds this manager, so one published by somebody else
        // survives. The comparison uses the same cast as the publication, or the addresses could
        // differ.
        if (env_ != nullptr && env_->variable(PermManEnvName) == static_cast<PixPermMan*>(this))
            env_->setVariable(PermManEnvName, nullptr, true);
        FidInnerScope scope(this);
        clearScripts();
    }
    void clearConfiguredState() override
    {
        env_ = nullptr;
        FidInnerScope scope(this);
        clearScripts();
        // Clearing the map need not keep its bucket count, so the minimum of 64 is asked for
        // again.
        scripts_.rehash(ScriptTableBuckets);
    }

    // --- PixPermMan ---
    ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                          const PermissionBinding* bindings, const ScriptValue& fallback, bool verbose) override;

    // --- PixScriptEngineUser: the script table's load user ---
    void onGetAndExecuteScriptComplete(StringId, void* userData, ScriptValue) override
    {
        static_cast<PermScript*>(userData)->loaded = true;
    }
    void onScriptReload(StringId, void* userData, ScriptValue) override
    {
        static_cast<PermScript*>(userData)->loaded = true;
    }
    void onGetAndExecuteScriptError(StringId, void* userData, int code, const WChar* text) override
    {
        // The engine is still running this report: it is released at the next check of the name.
        auto* script = static_cast<PermScript*>(userData);
        ZLOG(sLog, 2, u"PermMan: permission script %s failed to load (%d: %s); trying again in %d s\n",
             script->name.c_str(), code, text != nullptr ? text : u"", static_cast<int>(PermScriptRetrySeconds));
        script->loaded = false;
        script->failed = true;
        // The wait is counted from this report, not from the start of the load or from the check
        // that asked for it.
        script->failedAt = now();
    }

private:
    PiEventQueue* queue() { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }
    // Reads 0.0 when there is no queue or the queue has no clock.
    double now()
    {
        PiEventQueue* q = queue();
        return q != nullptr && q->timeClock() != nullptr ? q->timeClock()->time() : 0.0;
    }
    // The manager set explicitly wins. The environment is asked anew on each call, so a zone
    // manager published or withdrawn later takes effect at the next check.
    PixZoneMan* zoneMan()
    {
        if (zoneMan_ != nullptr) return zoneMan_;
        return env_ != nullptr ? GetZoneMan(env_) : nullptr;
    }

    // The highest-priority zone at the position, or null.
    static PixZone* zoneAt(PixZoneMan* zones, const Triple& position)
    {
        PixZoneIterator* it = zones->zonesAt(position);
        PixZone* zone = it != nullptr ? it->next() : nullptr;
        // The iterator is released on this one path whether or not it gave a zone; the zone
        // pointer is used after that without being released.
        if (it != nullptr) it->release();
        return zone;
    }

    // The static_cast adjusts nothing if the interface comes back as an untyped pointer, so a zone
    // has to register the address of its PixPermChecker part.
    static PixPermChecker* checkerOf(PixZone* zone)
    {
        return static_cast<PixPermChecker*>(zone->getInterface("PixPermChecker", 0));
    }

    // The checker's answer inside a guard of its domain; nil when it faulted.
    static ScriptValue ask(PixPermChecker* checker, const WChar* action, const Triple& position, int count,
                           const PermissionBinding* bindings)
    {
        ScriptValue answer;
        // A fault may strike after `answer` was partly written, so a fresh nil is returned instead
        // of that variable.
        if (!FidGuardedCall(checker, [&] { answer = checker->checkPerm(action, position, count, bindings); }))
            return ScriptValue();
        return answer;
    }
    ScriptValue scriptAnswer(const std::u16string& name, const WChar* action, int count,
                             const PermissionBinding* bindings, const ScriptValue& fallback, bool verbose);
    void startLoading(PermScript* script);
    void releaseEngine(PermScript* script)
    {
        // Members are cleared before the calls that use the old pointers, so a call that comes
        // back to this record finds nothing to release a second time. The request is cancelled
        // before its engine is deleted, because it was made by that engine and reports into this
        // record.
        if (script->request != nullptr) {
            PixTaskRequest* request = script->request;
            script->request = nullptr;
            request->cancelRequest();
        }
        if (script->engine != nullptr) {
            PoxScriptLuaEngine1* engine = script->engine;
            script->engine = nullptr;
            script->face = nullptr;
            engine->deleteMe();
        }
        // `failed` and `failedAt` stay as they are: a failed record loses its engine at the next
        // check but still has to wait out its retry time.
        script->loaded = false;
    }
    void clearScripts()
    {
        // Engines go before the records, since their pending requests hold raw pointers to those
        // records.
        for (auto& [name, script] : scripts_) releaseEngine(script.get());
        scripts_.clear();
    }

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixZoneMan* zoneMan_ = nullptr;
    std::unordered_map<std::u16string, std::unique_ptr<PermScript>> scripts_;
};

ScriptValue PermMan::checkPerm(const WChar* action, const Triple& position, int bindingCount,
                               const PermissionBinding* bindings, const ScriptValue& fallback, bool verbose)
{
    if (action == nullptr) action = u"";
    // With the limit at 16, counts 0 to 16 pass while 17 and -1 are refused. A null array is
    // accepted when the count is 0.
    if (bindingCount < 0 || bindingCount > MaxPermissionBindings || (bindingCount > 0 && bindings == nullptr)) {
        ZLOG(sLog, 2, u"PermMan::checkPerm() - %d bindings for %s refused (at most %d)\n", bindingCount, action,
             MaxPermissionBindings);
        return fallback;
    }
    FidInnerScope scope(this);
    PixZoneMan* zones = zoneMan();

    // The configuration at the position: the first zone there, in priority order, whose named
    // attribute of the action's name gives a checker name.
    PixZone* zone = zones != nullptr ? zoneAt(zones, position) : nullptr;
    const bool inZone = zone != nullptr;
    PixZone* configuring = nullptr;
    std::u16string name;
    if (zone != nullptr) {
        EdpropValue value;
        configuring = zones->zoneWithAttributeAt(StringId(action), &value, position);
        // Type 2 is the string-valued attribute. A different type or a missing text counts as no
        // configuration, which leads to the default script further down.
        if (configuring != nullptr && value.namedAttribute.type == 2 && value.namedAttribute.value.chars() != nullptr)
            name = value.namedAttribute.value.chars();
        else
            configuring = nullptr;
    }

    // The zone's own checker decides unless it has no opinion.
    PixZone* own = zones != nullptr ? zoneAt(zones, position) : nullptr;
    // Asked before the configured name is used, so a zone's own decision overrides its script.
    if (own != nullptr) {
        if (PixPermChecker* checker = checkerOf(own)) {
            const ScriptValue answer = ask(checker, action, position, bindingCount, bindings);
            // Deny (0), Allow (1) and even Invalid (-1) end the check here. DontCare (2), a text
            // such as "1" and the nil left by a fault fall through to the configured name.
            if (answer.isNumber() && static_cast<double>(answer) != static_cast<double>(PermResultDontCare)) {
                if (verbose)
                    ZLOG(sLog, 2, u"PermMan::checkPerm() - Zone[%llu] has permissionChecker, using value [%u]\n",
                         static_cast<unsigned long long>(own->doid()), static_cast<unsigned>(static_cast<int>(answer)));
                return answer;
            }
        }
    }

    if (name.empty()) {
        if (!inZone) {
            if (verbose)
                ZLOG(sLog, 2, u"PermMan::checkPerm() - Not in a zone: returning default result[%u].\n",
                     static_cast<unsigned>(static_cast<int>(fallback)));
            return fallback;
        }
        // Reached inside a zone when no name, or an empty one, is configured.
        name = PermDefaultScriptName;
    }

    if (WcsicmpU(name.c_str(), u"checker") == 0) {
        if (verbose)
            ZLOG(sLog, 2, u"PermMan::checkPerm() - Zone[%llu] says to use permission checker.\n",
                 static_cast<unsigned long long>(configuring != nullptr ? configuring->doid() : 0));
        PixPermChecker* checker = configuring != nullptr ? checkerOf(configuring) : nullptr;
        if (checker == nullptr) return fallback;
        // This answer goes back as the checker gave it: DontCare is not replaced by the fallback,
        // and a fault gives nil.
        return ask(checker, action, position, bindingCount, bindings);
    }
    return scriptAnswer(name, action, bindingCount, bindings, fallback, verbose);
}

ScriptValue PermMan::scriptAnswer(const std::u16string& name, const WChar* action, int count,
                                  const PermissionBinding* bindings, const ScriptValue& fallback, bool verbose)
{
    // Refused before the table is touched, so an overlong name leaves no record: 254 characters
    // pass and 255 do not.
    if (name.size() > static_cast<size_t>(PermScriptNameMax)) {
        ZLOG(sLog, 2, u"PermMan::checkPerm() - permission script name of %d characters refused\n",
             static_cast<int>(name.size()));
        return fallback;
    }
    auto found = scripts_.find(name);
    if (found == scripts_.end()) {
        auto made = std::make_unique<PermScript>();
        made->name = name;
        PermScript* script = made.get();
        // The record enters the table before the load starts, so the pointer passed to the request
        // already has its owner.
        scripts_.emplace(name, std::move(made));
        startLoading(script);
        return fallback;
    }
    PermScript* script = found->second.get();
    if (script->failed) {
        // Runs on each check of a failed script but has work to do at the first one. By then the
        // engine's error report has returned, so deleting it is possible.
        releaseEngine(script);
        // For a failure at 10.0 s, a check at 69.9 s gives the fallback and one at 70.0 s starts a
        // new engine. That check still answers the fallback, as the load has just begun.
        if (now() - script->failedAt < PermScriptRetrySeconds) return fallback;
        startLoading(script);
        return fallback;
    }
    if (!script->loaded || script->face == nullptr) return fallback;

    PixScriptEngine* engine = script->face;
    // Bindings become globals before the call because the script's function takes the action as
    // its sole argument. Entries without a name are skipped.
    for (int i = 0; i < count; ++i)
        if (bindings[i].name != nullptr) engine->setGlobal(bindings[i].name, bindings[i].binding);
    PixZoneMan* zones = zoneMan();
    if (zones != nullptr) zones->setLogAttributeLookups(verbose);
    ScriptValue result = engine->callGlobal("evaluatePermission", ScriptValue(action));
    // Switched off after the call whatever `verbose` was, so attribute lookups made outside the
    // script are not logged on its account.
    if (zones != nullptr) zones->setLogAttributeLookups(false);
    return result;
}

void PermMan::startLoading(PermScript* script)
{
    script->failed = false;
    script->loaded = false;
    PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
    // Queue, environment, name and run mode are given before the engine is used for globals and
    // for the load.
    engine->setEventQueue(queue());
    engine->setEnvironment(env_);
    engine->setName(StringId(script->name.c_str()));
    engine->setRunMode(RunModeOperating);
    script->engine = engine;
    script->face = engine->myScriptEngine();
    // The key globals, where the engine's packages have not given them already (read-only).
    for (int i = 0; i < NumPermKeys; ++i) {
        // Index i means the same key in both tables: 0 gives the global PermKeyCanUseGun the text
        // canUseGun. The globals are in place before the request starts, so the script's top-level
        // code can read them too.
        const std::string name = Narrow(PermKeyGlobalName(i));
        if (script->face->getGlobal(name.c_str()).isNil())
            script->face->setGlobal(name.c_str(), ScriptValue(PermTable()[i].key.chars()));
    }
    // The asset manager keeps the name below the script root.
    script->request = script->face->newGetAndExecuteScriptRequest(StringId(script->name.c_str()), this, script);
    if (script->request != nullptr) script->request->startRequest();
}

}  // namespace

PoxPermMan* NewPermMan()
{
    return new PermMan();
}

// The first match wins. At most 16 entries are looked at even for a larger count, a count of zero
// or less finds nothing, and names are compared by content rather than by pointer.
void* FindScriptHookArgAv(const PermissionBinding* bindings, int count)
{
    if (bindings == nullptr) return nullptr;
    for (int i = 0; i < count && i < MaxPermissionBindings; ++i)
        if (bindings[i].name != nullptr && std::string(bindings[i].name) == "av")
            return static_cast<void*>(bindings[i].binding);
    return nullptr;
}
