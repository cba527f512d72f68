// The script engine over the changed Lua 4.0 core, its system state and its script requests.
#include "Script/PoxScriptLuaEngine1.h"

#include "Broadcast/PoxBroadcaster1.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Script/LuaTramp.h"
#include "Script/ScriptCaller.h"
#include "Script/ScriptCollector.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "FiberApi/PixFiber.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Lua/LuaLib.h"
#include "Lua/LuaHost.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/ScriptAsset.h"
#include "Script/ScriptExtensionMan.h"
#include "Script/ScriptGlobalPath.h"
#include "Tolua/Tolua.h"
#include "Tolua/ToluaCollector.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"LuaEngine1");

constexpr int kStackSize = 128;
// Compiled asset chunks an engine keeps.
constexpr size_t kKeptChunks = 256;
constexpr double kFirstPollDelay = 0.1;
const char kImmutableError[] = "Attempt to modify immutable shared structure";
const char kSuspendedError[] = "Script state is suspended on another fiber";

// Values taken from the top of a state's stack.
struct StackValue : ScriptValue
{
    explicit StackValue(lua_State* L) : ScriptValue(L) {}
};

// A uniform fraction of a second in [0, 1).
double RandomFraction() { return static_cast<double>(std::rand()) / (static_cast<double>(RAND_MAX) + 1.0); }

// Made once under the system scope and not deleted, so it outlives the engines that use it.
// buildSystemState holds it from before the state is published until the freeze is done.
Lock* SystemStateLock()
{
    static Lock* lock = [] {
        FidSystemScope system;
        return new Lock(u"LuaEngine1::initializeSystemLuaEngine");
    }();
    return lock;
}

// UTF-8 copy of a wide text, cut to the buffer.
void ToUtf8(const WChar* text, char* out, size_t size)
{
    // The terminator is written first, so a null text leaves an empty string and not an unset
    // buffer.
    out[0] = 0;
    if (text != nullptr) WcharsToUtf8(out, size, text);
}

// Serials of engines for path keys' memos, never used twice in a run.
u64 NextEngineSerial()
{
    static std::atomic<u64> next{1};
    // Counting starts at 1. Relaxed order is enough because callers need distinct numbers and
    // nothing else is published along with them.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// lua_runprotected takes a plain function and a pointer, so the callable travels by address
// through a lambda that captures nothing. It is used during the call and not kept by this wrapper,
// which lets callers pass a local lambda.
template <class F>
int RunProtected(lua_State* L, F& f)
{
    return lua_runprotected(
        L, [](lua_State*, void* ud) { (*static_cast<F*>(ud))(); }, &f);
}

}  // namespace

// The environment key under which buildSystemState publishes the system state and startOperating
// looks for it. The name is allocated once and not destroyed, so it can still be used while
// engines stop late in the program.
const StringId& SystemLuaStateStructEnvName()
{
    static const StringId* name = [] {
        FidSystemScope system;
        return new StringId(u"_SystemLuaStateStruct");
    }();
    return *name;
}

namespace {

class LuaEngine1;

// The request made by newGetAndExecuteScriptRequest: polls the script asset manager for its script
// and has the engine run it once it and every script it requires are loaded.
class ScriptEngineUserNotifyData final : public PixTaskRequest, public PiEventHandler
{
public:
    ScriptEngineUserNotifyData(LuaEngine1* engine, StringId name, PixScriptEngineUser* user, void* userData,
                               PiEventQueue* queue, PixScriptAssetManager* assets)
        : user_(user), userData_(userData), name_(name), engine_(engine), queue_(queue), assets_(assets)
    {
    }
    ~ScriptEngineUserNotifyData() { releaseCausality(); }
    ScriptEngineUserNotifyData(const ScriptEngineUserNotifyData&) = delete;
    ScriptEngineUserNotifyData& operator=(const ScriptEngineUserNotifyData&) = delete;

    // The member is cleared before the release, so a second call does nothing. That matters
    // because cancelRequest calls this and the destructor calls it again.
    void releaseCausality()
    {
        if (causality_ == nullptr) return;
        PixCausalityRef* c = causality_;
        causality_ = nullptr;
        c->release();
    }

    // PixTaskRequest
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"ScriptEngineUserNotifyData");
        return buffer.text();
    }

    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"ScriptEngineUserNotifyData"); }

    void poll();
    // True when polling is over (the request may have been deleted).
    bool check();
    void schedule(bool asNewEvent);
    void removeEvent();
    void releaseAsset();

    // Links of the engine's request list, written by addRequest and removeRequest. Both are null
    // while the request is not in the list.
    ScriptEngineUserNotifyData* prev_ = nullptr;
    ScriptEngineUserNotifyData* next_ = nullptr;
    PixScriptEngineUser* user_;
    void* userData_;
    StringId name_;
    // Set by LuaEngine1::notify at the first successful run. From then on a success is reported as
    // a reload, and poll no longer asks for the asset itself; reloadAssets supplies it.
    bool notified_ = false;
    // Works with inCallback_: a cancel that arrives while check is calling the engine sets this
    // flag and leaves the deletion to check, which still has the object on its call stack.
    bool cancelled_ = false;
    bool inCallback_ = false;
    LuaEngine1* engine_;
    ScriptAsset* asset_ = nullptr;
    // Grows with each poll that has to be repeated and returns to the first value when polling
    // ends, when the request is cancelled or when assets are reloaded.
    double delay_ = kFirstPollDelay;
    unsigned eventId_ = EventIdNull;
    // True while poll runs from the request's own event, which lets schedule reuse that event
    // instead of adding another.
    bool inEvent_ = false;
    PiEventQueue* queue_;
    PixScriptAssetManager* assets_;
    PixRequester* requester_ = nullptr;
    // The causality the user is notified under (taken for requests started in the system fid).
    PixCausalityRef* causality_ = nullptr;
};

// Runs scripts in one lua_State, which exists from startOperating to stopOperating; L_ is null
// outside that span. The first engine of an environment builds the system state and freezes it,
// and later ones derive theirs from it. Values go in through pushRaw, most Lua work runs inside
// protect, and results are taken from the stack afterwards. A script request travels from poll
// through onScriptAssetLoaded to executeAsset, runChunk and notify; a script that lacks another
// one ends with try-again and is run anew by a later poll.
class LuaEngine1 final : public PoxScriptLuaEngine1,
                         public PixScriptEngine,
                         public PixBroadcastListener,
                         public PixScriptAssetListener
{
public:
    LuaEngine1() { lastErrorSource_[0] = 0; }
    ~LuaEngine1() override = default;

    // --- RunModeMixIn -----------------------------------------------------------------------
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // --- PoxScriptLuaEngine1 ----------------------------------------------------------------
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setScriptAssetManager(PixScriptAssetManager* manager) override { assets_ = manager; }
    void setName(StringId name) override { name_ = name; }
    void setMemoryLimit(unsigned kilobytes) override { memoryLimit_ = kilobytes; }
    void setStatementBudget(unsigned statements) override;
    PixScriptEngine* myScriptEngine() override { return this; }
    ScriptValue callFunction(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2,
                             const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                             const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8,
                             const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11,
                             const ScriptValue& a12, const ScriptValue& a13) override
    {
        FidInnerScope scope(this);
        const ScriptValue* args[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13};
        return call(function, args, nullptr);
    }
    lua_State* luaState() override { return L_; }
    unsigned assetChunksCompiled() override { return chunksCompiled_; }

    // --- PixScriptEngine --------------------------------------------------------------------
    PixEnvironment* environment() override { return env_; }
    void setGlobal(const char* name, const ScriptValue& value) override;
    void setGlobalUserType(const char* name, void* object, const char* typeName) override;
    ScriptValue getGlobalWithDefault(const char* name, const ScriptValue& fallback) override;
    ScriptValue getGlobal(const char* name) override;
    void push(const ScriptValue& value) override;
    ScriptValue transferToScript(const ScriptValue& value) override;
    void letCollectorGo(const ScriptValue& value);
    ScriptValue pop() override;
    ScriptValue callValue(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2,
                          const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6,
                          const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10,
                          const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) override;
    ScriptValue callValueArgs(const ScriptValue& function, const ScriptValue* const* args, int count) override;
    ScriptValue callMethodArgs(const ScriptValue& table, const ScriptValue& key, const ScriptValue* const* args,
                               int count, bool* found) override;
    bool isUserType(const ScriptValue& value, const char* typeName) override;
    ScriptValue callGlobal(const char* name, const ScriptValue& a1, const ScriptValue& a2, const ScriptValue& a3,
                           const ScriptValue& a4, const ScriptValue& a5, const ScriptValue& a6, const ScriptValue& a7,
                           const ScriptValue& a8, const ScriptValue& a9, const ScriptValue& a10,
                           const ScriptValue& a11, const ScriptValue& a12, const ScriptValue& a13) override;
    ScriptValue callFunctionIfDefined(const char* name, const ScriptValue& a1, const ScriptValue& a2,
                                      const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                                      const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8,
                                      const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11,
                                      const ScriptValue& a12, const ScriptValue& a13) override;
    int callOnFiber(PixFiber* fiber, const ScriptValue& function, ScriptValue* result, const ScriptValue& a1,
                    const ScriptValue& a2, const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                    const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9,
                    const ScriptValue& a10, const ScriptValue& a11, const ScriptValue& a12,
                    const ScriptValue& a13) override;
    int runFile(StringId directory, StringId name) override;
    int runWideBuffer(const WChar* text, int length, const char* chunkName) override;
    int runBuffer(const char* text, int length, const char* chunkName) override;
    int runWideBufferWithResult(ScriptValue* result, const WChar* text, int length, const char* chunkName) override;
    int runBufferWithResult(ScriptValue* result, const char* text, int length, const char* chunkName) override;
    PixTaskRequest* newGetAndExecuteScriptRequest(StringId name, PixScriptEngineUser* user, void* userData) override;
    PixTaskRequest* newGetAndExecuteScriptRequest(StringId name) override
    {
        return newGetAndExecuteScriptRequest(name, nullptr, nullptr);
    }
    void clearStack() override;
    ScriptValue makeUserTypeValue(void* object, const char* typeName) override;
    void unref(int ref) override;
    ScriptValue getRef(int ref) override;
    int duplicateRef(int ref) override;
    ScriptValue newTable() override;
    ScriptValue getTableValue(const ScriptValue& table, const ScriptValue& key) override;
    void getTableValues(const ScriptValue& table, const char* const* keys, unsigned count, ScriptValue* out) override;
    // ScriptGetGlobalPath and ScriptGetGlobalPathText for this engine.
    template <class Key>
    ScriptValue getGlobalPath(const Key* keys, unsigned count, unsigned* tables);
    template <class Key>
    bool getGlobalPathText(const Key* keys, unsigned count, std::string* text, unsigned* tables);
    ScriptValue getTableIndex(const ScriptValue& table, unsigned index) override;
    void setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value) override;
    void setTableIndex(const ScriptValue& table, unsigned index, const ScriptValue& value) override;
    int tableLength(const ScriptValue& table) override;
    ScriptValue nextKey(const ScriptValue& table, const ScriptValue& key) override;
    bool hasStackValues() override;
    void reloadAssets() override;
    PixFiber* currentFiber() override { return currentFiber_; }
    void reserved() override {}
    void requestGarbageCollection() override;

    // --- PixBroadcastListener ---------------------------------------------------------------
    void onBroadcastMessage(u32 a, u32 b) override;

    // --- PixScriptAssetListener -------------------------------------------------------------
    void onScriptAssetLoaded(ScriptAsset* asset) override;
    void onScriptAssetError(ScriptAsset* asset, int detail) override;

    // --- Natives and requests ---------------------------------------------------------------
    static LuaEngine1* Of(lua_State* L) { return static_cast<LuaEngine1*>(ScriptEngineOfState(L)); }
    static int Alert(lua_State* L);
    static int Require(lua_State* L);
    static int BeginRequireSet(lua_State* L);
    static int EndRequireSet(lua_State* L);
    static int IndexMethod(lua_State* L);
    static int GlobalFallback(lua_State* L);
    static int GlobalAssign(lua_State* L);
    static void PushSharedGlobal(lua_State* L, int key);
    static int ImmutableRefusal(lua_State* L);
    static void LuaLineHookImpl(lua_State* L, lua_Debug* ar);

    int internalRequireImpl(const StringId& name, ScriptValue* result);
    int executeAsset(ScriptAsset* asset, ScriptEngineUserNotifyData* request, ScriptValue* result);
    void notify(ScriptEngineUserNotifyData* request, int status, int code, const ScriptValue& result);
    void addRequest(ScriptEngineUserNotifyData* request);
    void removeRequest(ScriptEngineUserNotifyData* request);
    bool holdsRequest(ScriptEngineUserNotifyData* request) const;
    PiEventQueue* eventQueue() { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }

private:
    using Args = const ScriptValue* const*;

    void buildSystemState();
    void deriveState(SystemLuaStateInfo* system);
    void freeze();
    // Runs f protected; the status (the stack is back where it was on failure). Refused while the
    // state is suspended on a fiber.
    template <class F>
    int protect(F&& f);
    // Adjusts the collector's threshold to the memory at hand. It can raise a Lua error when the
    // limit is passed, so it has to be called inside a protected run.
    void memoryCheck();
    // Calls with the arguments before the first invalid one among the first `limit`.
    ScriptValue call(const ScriptValue& function, Args args, const char* forName, int limit = 13);
    ScriptValue callNamed(const char* name, Args args, int missingPriority, const WChar* missingFormat);
    // Runs a text chunk; with keep, an asset's chunk compiled before from the same text runs again.
    int runChunk(ScriptValue* result, const char* text, int length, const char* chunkName, bool keep = false);
    // Pushes the kept function of the asset's chunk, compiling and keeping it first when the name
    // has none for this text; the compiler's status.
    int pushKeptChunk(const char* text, size_t length, const char* chunkName);
    // The text of a status: the last error message when it is a string.
    void statusText(int status, Name& out);
    void pushRaw(const ScriptValue& value);

    PixEnvironment* env_ = nullptr;
    StringId name_;
    PiEventQueue* queue_ = nullptr;
    lua_State* L_ = nullptr;
    PoxBroadcaster1* broadcaster_ = nullptr;
    ListenerInfoNode* broadcastRegistration_ = nullptr;
    // Line hook calls counted since the last yield; LuaLineHookImpl compares this with budget_ and
    // sets it back to 0 before it yields.
    u32 statements_ = 0;
    u32 budget_ = 0;
    u32 memoryLimit_ = 0;
    // The asset whose chunk is running. Require attaches the scripts it needs to this asset as
    // children; executeAsset sets it and puts the previous one back, so nested scripts each
    // collect their own children.
    ScriptAsset* currentAsset_ = nullptr;
    // While set, Require runs files at once through runFile instead of asking the asset manager.
    // runFileDepth_ counts the nested runs so that the outermost one clears the flag.
    bool inRunFile_ = false;
    int runFileDepth_ = 0;
    // Number of require sets open in the running chunk. executeAsset saves it, starts the chunk at
    // 0 and restores it afterwards.
    int requireStack_ = 0;
    int deferredInSet_ = 0;  // Requires deferred inside the open set
    StringId currentDirectory_;
    // The fiber whose call is running, or null. LuaLineHookImpl yields only when this is set.
    PixFiber* currentFiber_ = nullptr;
    char lastErrorSource_[LUA_IDSIZE];
    // Text of the last script error: Alert stores it, statusText reads it, and the outermost
    // protect clears it before a new run.
    ScriptValue lastErrorMessage_;
    int lastErrorLine_ = -1;
    SystemLuaStateInfo* system_ = nullptr;
    ScriptEngineUserNotifyData* requests_ = nullptr;
    int requestCount_ = 0;
    PixScriptAssetManager* assets_ = nullptr;
    // Tells the engine that built the system state from those that derived theirs. It decides
    // whether stopOperating deletes system_ or merely forgets it.
    bool ownsSystemState_ = false;
    // This state's own reference to the shared globals table. buildSystemState takes it from the
    // table directly; deriveState makes it from the value that lua_transplantref brings over.
    int sharedGlobalsRef_ = LUA_NOREF;
    // True while the line hook has yielded in the middle of a call. The stack then belongs to that
    // unfinished call, so protect and callOnFiber turn other work away.
    bool suspended_ = false;
    // Nesting depth of protect. The change from 0 marks a fresh run and the return to 0 ends the
    // life of the byte pointers given to bindings.
    int entryDepth_ = 0;
    // Compiled asset chunks by chunk name, with the text each was compiled from; the oldest goes
    // first when the table is full.
    struct KeptChunk
    {
        std::string text;
        ScriptValue function;
    };
    std::map<std::string, KeptChunk> keptChunks_;
    std::deque<std::string> keptOrder_;
    unsigned chunksCompiled_ = 0;
    // The strings of recent path keys by the key's address, checked byte for byte before use, so
    // that a key asked for again is pushed without being interned again.
    // A ScriptPathKey's memo names a place and the generation of the string put there, which no
    // later string in any place shares.
    struct KeyText
    {
        const char* address = nullptr;
        const char* text = nullptr;  // the kept string's bytes, alive while `value` holds it
        u64 generation = 0;          // 0 while empty
        ScriptValue value;
    };
    // Thirty-two places in groups of four make eight groups; pushKey picks the group from the
    // key's address.
    static constexpr unsigned kKeyTexts = 32;
    static constexpr unsigned kKeyWays = 4;
    KeyText keyTexts_[kKeyTexts];
    unsigned keyTurn_ = 0;
    // Raised before it is stored, so the first kept string gets generation 1 and 0 stays free to
    // mean an empty place. It is not reset when the engine stops.
    u64 keyGeneration_ = 0;
    const u64 serial_ = NextEngineSerial();
    // Pushes the string `key` (not null) as lua_pushstring does; gives the place that keeps it.
    unsigned pushKey(const char* key);
    // Pushes the string of a path key, through its memo when that still holds.
    void pushPathKey(const ScriptPathKey& key);
    void pushAnyKey(const char* key) { pushKey(key); }
    void pushAnyKey(const ScriptPathKey* key) { pushPathKey(*key); }
    void clearKeyTexts();
    // Walks a path of ScriptGetGlobalPath; true with the value at its end pushed.
    template <class Key>
    bool walkGlobalPath(const Key* keys, unsigned count, unsigned* tables);
};

// --- Protected execution --------------------------------------------------------------------

template <class F>
int LuaEngine1::protect(F&& f)
{
    // Without a state there is nothing to run, so callers get an error status between the life of
    // one state and the next. They must then not take a result from the stack.
    if (L_ == nullptr) return ScriptStatusRuntimeError;
    if (suspended_) {
        ZLOG(sLog, 3, u"LuaEngine1[%p]: %a\n", static_cast<const void*>(this), kSuspendedError);
        lastErrorMessage_ = ScriptValue(kSuspendedError);
        return ScriptStatusRuntimeError;
    }
    // An earlier run's error text is dropped at the outermost entry, so that statusText cannot
    // report it for this run. A nested entry leaves the text alone, since it may belong to the run
    // still in progress.
    if (entryDepth_ == 0 && !lastErrorMessage_.isNil()) lastErrorMessage_ = ScriptValue::nil();
    ++entryDepth_;
    const int status = RunProtected(L_, f);
    // Byte pointers that bindings handed out are good only within the outermost call.
    if (--entryDepth_ == 0) tolua_dropbytes(L_);
    return status;
}

// Alert has usually stored the message by the time a run fails. When the stored value is not a
// string, as after the outermost entry cleared it and nothing replaced it, the general text of the
// status is used.
void LuaEngine1::statusText(int status, Name& out)
{
    const char* text = lastErrorMessage_.isString() ? static_cast<const char*>(lastErrorMessage_) : nullptr;
    out.sprintf(u"%a", text != nullptr ? text : ScriptStatusText(status));
}

// --- Start and stop ---------------------------------------------------------------------------

void LuaEngine1::startOperating()
{
    // Whether the environment already holds a system state decides the kind of engine: without one
    // this engine builds it, otherwise it derives from it. The steps after that are common to
    // both, and the run mode is set once the state can be used.
    FidInnerScope scope(this);
    SystemLuaStateInfo* system =
        env_ != nullptr ? static_cast<SystemLuaStateInfo*>(env_->variable(SystemLuaStateStructEnvName())) : nullptr;
    if (system == nullptr) {
        L_ = lua_open(lua_OpenArgs{kStackSize, 1, nullptr});
        if (L_ == nullptr) ZAMTA_FATAL("LuaEngine1: cannot open the system script state");
        SetScriptEngineOfState(L_, this);
        buildSystemState();
    }
    else {
        // A derived state is opened on the system state's string table, so strings can be shared
        // between the two. The system state must therefore be open first and stay open as long as
        // states derived from it.
        L_ = lua_open(lua_OpenArgs{kStackSize, 0, lua_sharedstrings(system->state)});
        if (L_ == nullptr) ZAMTA_FATAL("LuaEngine1: cannot open a script state");
        SetScriptEngineOfState(L_, this);
        deriveState(system);
    }
    if (env_ != nullptr) {
        // The environment holds the broadcaster object and the script asset manager's face.
        broadcaster_ = static_cast<PoxBroadcaster1*>(env_->variable(BroadcasterEnvName));
        if (broadcaster_ != nullptr) broadcastRegistration_ = broadcaster_->addListener(this);
        // A manager given through setScriptAssetManager wins; the environment is asked only when
        // none was given.
        if (assets_ == nullptr) assets_ = static_cast<PixScriptAssetManager*>(env_->variable(ScriptAssetManagerEnvName));
    }
    if (!name_.isNull()) setGlobal("ScriptEngineLabel", ScriptValue(name_.chars()));
    // Gives the state a table of its own for the objects it is to delete. stopOperating walks this
    // same table to release what is still listed in it.
    if (lua_getref(L_, lua_privateref(L_)) != 0 && lua_istable(L_, -1)) {
        lua_pushstring(L_, "tolua_tbl_clone");
        lua_newtable(L_);
        lua_rawset(L_, -3);
    }
    lua_settop(L_, 0);
    setRunMode(RunModeOperating);
    // Has to follow setRunMode, because setStatementBudget installs the line hook only in an
    // Operating engine. A budget set earlier was merely stored.
    if (budget_ != 0) setStatementBudget(budget_);
}

// Works in three steps: open the libraries and make the tags, run the preload script while the
// globals can still be written, then freeze what is reachable and put an empty globals table in
// front. Globals made in the first two steps become the shared ones that derived states read.
void LuaEngine1::buildSystemState()
{
    Lock* lock = SystemStateLock();
    lock->hold();
    system_ = new SystemLuaStateInfo;
    system_->state = L_;
    ownsSystemState_ = true;
    ScriptCallerSetSystemState(L_);
    if (env_ != nullptr) env_->setVariable(SystemLuaStateStructEnvName(), system_, true);
    auto open = [this] {
        lua_baselibopen(L_);
        lua_strlibopen(L_);
        lua_mathlibopen(L_);
        lua_ioerrorlibopen(L_);
        lua_register(L_, LUA_ALERT, Alert);
        lua_register(L_, "Require", Require);
        lua_register(L_, "BeginRequireSet", BeginRequireSet);
        lua_register(L_, "EndRequireSet", EndRequireSet);
        DefaultExtensionMan()->run(L_, ScriptExtensionMan::kAllOpenLevels);
        lua_getregistry(L_);
        system_->registry = StackValue(L_);
        lua_getglobals(L_);
        // The tag has to be read while the globals table is on top of the stack, since the next
        // statement takes the table off it.
        const int globalsTag = lua_tag(L_, -1);
        system_->globals = StackValue(L_);
        // This tag goes on the globals table of a state, not on the shared table. It starts with
        // the methods of the globals' present tag and differs in "index", so that a name missing
        // from the state's own table is looked up in the shared one.
        system_->indexTag = lua_copytagmethods(L_, lua_newtag(L_), globalsTag);
        lua_pushcfunction(L_, IndexMethod);
        lua_settagmethod(L_, system_->indexTag, "index");
        // Created here but put on tables only by freeze, so the preload script can still change
        // them. A write to a table with this tag then ends in ImmutableRefusal.
        system_->immutableTag = lua_copytagmethods(L_, lua_newtag(L_), globalsTag);
        lua_pushcfunction(L_, ImmutableRefusal);
        lua_settagmethod(L_, system_->immutableTag, "settable");
        if (env_ != nullptr) lua_pushusertag(L_, env_, tolua_tag(L_, "PixEnvironment")), lua_setglobal(L_, "environment");
    };
    // A failure in this step is logged and the start goes on, whereas a failure to freeze further
    // down ends the program.
    int status = protect(open);
    if (status != 0) {
        Name text;
        statusText(status, text);
        ZLOG(sLog, 1, u"LuaEngine1::initializeSystemLuaEngine failed [%d:%s]\n", status, text.text());
    }
    sharedGlobalsRef_ = system_->globals.ref();

    WChar directory[256];
    WChar root[193];
    const WChar* rootPath = ZamtaRootPath();
    // The root is cut to 192 characters so that the folder name always fits behind it: 192 plus
    // the 11 of "/resources/" and the terminator make 204, within the 256 of the directory buffer.
    SnprintfU(root, 193, u"%s", rootPath != nullptr ? rootPath : u".");
    SnprintfU(directory, 256, u"%s/resources/", root);
    // The scripts' `dofile' finds its files below the same folder.
    char directory8[LocalPathMax];
    if (LocalPathToUtf8(directory, WcslenU(directory), directory8, sizeof directory8))
        LuaSetResourceRoot(directory8);
    ZLOG(sLog, 4, u":initializeSystemLuaEngine() preloading script %s", directory);
    // Must come before the freeze, because what this script defines is meant for the shared
    // globals. Since it goes through runFile, a Require inside it is carried out at once.
    runFile(StringId(directory), StringId(u"script/preload.zs"));

    auto lockDown = [this] {
        // The freeze comes first, while the globals are still the table to be shared. The empty
        // table set next holds nothing of its own, so the alert function is registered in it
        // again.
        freeze();
        lua_newtable(L_);
        lua_settag(L_, system_->indexTag);
        lua_setglobals(L_);
        lua_register(L_, LUA_ALERT, Alert);
        lua_pushcfunction(L_, GlobalFallback);
        lua_settagmethod(L_, LUA_TNIL, "getglobal");
        lua_pushcfunction(L_, GlobalAssign);
        lua_settagmethod(L_, LUA_TNIL, "setglobal");
    };
    status = protect(lockDown);
    if (status != 0) ZAMTA_FATAL("LuaEngine1: freezing the system script state failed");
    // Comes after the last change to the state; deriveState relies on the tag methods staying as
    // they are from here on.
    lua_lockshared(L_);
    lock->release();
}

// Makes every table reachable from the registry and the globals immutable: plain tables get the
// immutable tag, tables of other tags have their tag's "settable" method replaced. Each table is
// visited once, so tables that refer to themselves (or to each other) end the walk.
void LuaEngine1::freeze()
{
    // The walk keeps two tables on the stack: visited has the tables met so far as its keys, and
    // work is a list of those still to be handled, with pending as its length. Working from a list
    // instead of recursing keeps the depth of the stack independent of how deeply tables are
    // nested.
    lua_State* L = L_;
    lua_newtable(L);
    const int visited = lua_gettop(L);
    lua_newtable(L);
    const int work = lua_gettop(L);
    int pending = 0;
    // The index must count from the bottom of the stack. The function pushes values before it
    // reads the index again, so a negative one would by then mean another value; callers pass
    // results of lua_gettop.
    auto enqueue = [&](int index) {
        lua_pushvalue(L, index);
        lua_rawget(L, visited);
        const bool seen = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (seen) return;
        lua_pushvalue(L, index);
        lua_pushnumber(L, 1);
        lua_rawset(L, visited);
        lua_pushvalue(L, index);
        lua_rawseti(L, work, ++pending);
    };
    lua_getregistry(L);
    enqueue(lua_gettop(L));
    lua_pop(L, 1);
    lua_getglobals(L);
    enqueue(lua_gettop(L));
    lua_pop(L, 1);
    while (pending > 0) {
        // Takes the last table from the list and clears its slot. The order of handling does not
        // matter, since each table ends up with the same treatment whenever it comes up.
        lua_rawgeti(L, work, pending);
        lua_pushnil(L);
        lua_rawseti(L, work, pending);
        --pending;
        const int t = lua_gettop(L);
        // A nil key starts lua_next at the first entry. Popping one value per round drops the
        // entry's value and leaves its key for the next step; the table itself is not changed
        // during the walk, only visited and work are.
        lua_pushnil(L);
        while (lua_next(L, t) != 0) {
            if (lua_istable(L, -1)) enqueue(lua_gettop(L));
            // Tables can also serve as keys, and one that is reachable only that way has to be
            // frozen too. The key lies one place below the value.
            if (lua_istable(L, -2)) enqueue(lua_gettop(L) - 1);
            lua_pop(L, 1);
        }
        // A method belongs to the tag, not to one table, so replacing "settable" for a tag covers
        // other tables that carry it too. A table that already has the immutable tag needs nothing
        // more.
        const int tag = lua_tag(L, t);
        if (tag == LUA_TTABLE) {
            lua_settag(L, system_->immutableTag);
        }
        else if (tag != system_->immutableTag && tolua_isarraytag(L, tag) == 0) {
            // An array field's accessor tables keep their setter: assigning an element writes the
            // object, not the table.
            lua_gettagmethod(L, system_->immutableTag, "settable");
            lua_settagmethod(L, tag, "settable");
        }
        lua_settop(L, t - 1);
    }
    lua_settop(L, visited - 1);
}

// Prepares a state that reads the frozen globals through its own empty table: it borrows the tag
// methods, takes a reference to the shared globals, and marks its own globals so that missing
// names go to IndexMethod.
void LuaEngine1::deriveState(SystemLuaStateInfo* system)
{
    system_ = system;
    lua_State* S = system->state;
    // The frozen system state never grows its tag-method table again, so the borrower needs no
    // link in the owner's list: a link would dangle once this state's domain ended without closing
    // it, and the owner's close would write through it.
    lua_borrowfrozen(L_, S);
    // Puts the shared globals table on this state's stack. A reference number of the system state
    // means nothing here, so lua_ref makes one that belongs to this state.
    lua_transplantref(L_, S, system->globals.ref());
    sharedGlobalsRef_ = lua_ref(L_, 1);
    lua_getglobals(L_);
    lua_settag(L_, system->indexTag);
    lua_pop(L_, 1);
    // Checks that the borrowed tag methods include the fallback set after the freeze. Without it a
    // script reading a shared global by name would get nil, so the start is not allowed to go on.
    lua_gettagmethod(L_, LUA_TNIL, "getglobal");
    const bool fallback = lua_tocfunction(L_, -1) == GlobalFallback;
    lua_pop(L_, 1);
    if (!fallback) ZAMTA_FATAL("LuaEngine1: the shared state has no global fallback");
}

// The order follows from what still needs the state. Values and requests that hold references go
// first, then the release methods of script objects run, then borrowed parts are given back, and
// the state is closed after that. A second call returns at once because L_ is null.
void LuaEngine1::stopOperating()
{
    FidInnerScope scope(this);
    if (L_ == nullptr) return;
    lastErrorMessage_ = ScriptValue::nil();
    // In Lua 4.0 a threshold below the memory in use starts a collection, so this collects what
    // can go already.
    lua_setgcthreshold(L_, 0);
    // The kept chunks and key strings hold references into the state and have to be dropped while
    // it is open.
    keptChunks_.clear();
    keptOrder_.clear();
    clearKeyTexts();
    // Requests and the current asset go first: their values may hold references into the state.
    if (currentAsset_ != nullptr) currentAsset_ = nullptr;
    // Takes the head until the list is empty, as removeRequest moves it on. The event is removed
    // before the deletion so that the queue cannot call a deleted request. Users are not notified,
    // and a pointer to such a request is no longer valid afterwards.
    while (requests_ != nullptr) {
        ScriptEngineUserNotifyData* r = requests_;
        removeRequest(r);
        r->removeEvent();
        r->releaseAsset();
        delete r;
    }
    if (ownsSystemState_) {
        DefaultExtensionMan()->run(L_, ScriptExtensionMan::kCloseLevel);
        // The system engine stops after the program objects: its trampolines go now, inert or not.
        LuaTramp::deleteAllOf(L_);
        // The registration is withdrawn only when it still names this state; the environment
        // variable below is treated the same way, so the entry of another system state is left in
        // place.
        if (ScriptCallerIsSystem(L_)) ScriptCallerSetSystemState(nullptr);
        if (env_ != nullptr &&
            env_->variable(SystemLuaStateStructEnvName()) == static_cast<void*>(system_))
            env_->setVariable(SystemLuaStateStructEnvName(), nullptr, true);
        delete system_;
        ownsSystemState_ = false;
    }
    else {
        // Objects the script was given to delete: the collector of a state that no longer borrows
        // the shared tag methods would not call their release, so call it here.
        if (lua_getref(L_, lua_privateref(L_)) != 0 && lua_istable(L_, -1)) {
            lua_pushstring(L_, "tolua_tbl_clone");
            lua_rawget(L_, -2);
            if (lua_istable(L_, -1)) {
                const int clones = lua_gettop(L_);
                // The entries, an object pointer with the tag number of its type, are copied out
                // first. The release methods called afterwards could change the table, which must
                // not happen while lua_next is walking it.
                std::vector<std::pair<void*, int>> owned;
                lua_pushnil(L_);
                while (lua_next(L_, clones) != 0) {
                    if (lua_type(L_, -2) == LUA_TUSERDATA && lua_type(L_, -1) == LUA_TNUMBER)
                        owned.emplace_back(lua_touserdata(L_, -2), static_cast<int>(lua_tonumber(L_, -1)));
                    lua_pop(L_, 1);
                }
                for (const auto& entry : owned) {
                    void* const object = entry.first;
                    const int tag = entry.second;
                    // Each object gets a protected run of its own, so one release that raises an
                    // error does not keep the others from theirs. An object whose tag has no "gc"
                    // function is passed over.
                    auto collect = [&] {
                        lua_gettagmethod(L_, tag, "gc");
                        if (lua_isfunction(L_, -1)) {
                            lua_pushusertag(L_, object, tag);
                            lua_rawcall(L_, 1, 0);
                        }
                        else lua_pop(L_, 1);
                    };
                    protect(collect);
                }
            }
        }
        // Trampolines made in this state: their collection method would not run either.
        LuaTramp::deleteAllOf(L_);
        // The protected runs above may have stored a new message since the one cleared at the top,
        // and a string from the state must not outlive it.
        lastErrorMessage_ = ScriptValue::nil();
        lua_settop(L_, 0);
        // Follows the last call that needs a shared tag method and comes before the state is
        // closed.
        lua_releaseshared(L_);
    }
    system_ = nullptr;
    lua_close(L_);
    L_ = nullptr;
    sharedGlobalsRef_ = LUA_NOREF;
    if (broadcaster_ != nullptr && broadcastRegistration_ != nullptr) broadcaster_->removeListener(broadcastRegistration_);
    broadcastRegistration_ = nullptr;
    broadcaster_ = nullptr;
}

// Returns the settings and the bookkeeping of runs to their first values. The Lua state, the
// requests and the kept chunks are not touched here, since stopOperating has dealt with them.
void LuaEngine1::clearConfiguredState()
{
    env_ = nullptr;
    name_ = StringIdNull;
    queue_ = nullptr;
    statements_ = 0;
    budget_ = 0;
    memoryLimit_ = 0;
    currentAsset_ = nullptr;
    inRunFile_ = false;
    runFileDepth_ = 0;
    requireStack_ = 0;
    deferredInSet_ = 0;
    currentDirectory_ = StringIdNull;
    currentFiber_ = nullptr;
    lastErrorSource_[0] = 0;
    lastErrorLine_ = -1;
    assets_ = nullptr;
}

// The number is stored in any run mode, and the start applies it again. A budget of 0 removes the
// hook, so lines are then not counted and calls on fibers run without yielding.
void LuaEngine1::setStatementBudget(unsigned statements)
{
    budget_ = statements;
    if (runMode() == RunModeOperating && L_ != nullptr) lua_setlinehook(L_, statements != 0 ? LuaLineHookImpl : nullptr);
}

// --- Natives --------------------------------------------------------------------------------

int LuaEngine1::Alert(lua_State* L)
{
    // Installed as Lua's alert function, which receives the text of an error. It keeps the text
    // and position in the engine, where statusText finds the text once the protected run has
    // returned its status.
    LuaEngine1* e = Of(L);
    lua_settop(L, 1);
    lua_Debug ar;
    // Level 0 is this function itself, so level 2 lies two calls further out. When there is no
    // such level the source and line keep their former values.
    if (lua_getstack(L, 2, &ar) != 0 && lua_getinfo(L, "Sl", &ar) != 0) {
        std::snprintf(e->lastErrorSource_, sizeof e->lastErrorSource_, "%s", ar.short_src);
        e->lastErrorLine_ = ar.currentline;
    }
    e->lastErrorMessage_ = StackValue(L);
    const char* text = e->lastErrorMessage_.isString() ? static_cast<const char*>(e->lastErrorMessage_) : "";
    ZLOG(sLog, 2, u"tag=f2c4b769 Lua runtime error in LuaEngine %p (lua_State %p):\n", static_cast<const void*>(e),
         static_cast<const void*>(L));
    ZLOG(sLog, 2, u"tag=bcdcb4dd %a\n", text != nullptr ? text : "");
    return 0;
}

// Pushes the shared global named by the value at `key`; a bound variable (tolua_globalvar) is read
// through its getter, as in the state that made it.
void LuaEngine1::PushSharedGlobal(lua_State* L, int key)
{
    // The result ends on top with the tables used for the lookup still below it. That suits
    // natives that return one value, as Lua takes just the top. The key's index must count from
    // the bottom, since the shared table is pushed before the key is read.
    LuaEngine1* e = Of(L);
    lua_getref(L, e->sharedGlobalsRef_);
    lua_pushvalue(L, key);
    lua_rawget(L, -2);
    // A bound variable is stored as a table with a special tag, and its ".get" entry is the
    // getter. The getter's result takes the place of the table, so scripts do not see the table
    // itself; without a getter they get nil.
    if (lua_istable(L, -1) && lua_tag(L, -1) == tolua_globalvartag(L)) {
        lua_pushstring(L, ".get");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1)) lua_call(L, 0, 1);
        else lua_pushnil(L);
    }
}

// Lua calls an "index" method with the table and the missing key, so the name is the second
// argument.
int LuaEngine1::IndexMethod(lua_State* L)
{
    PushSharedGlobal(L, 2);
    return 1;
}

// Lua 4.0 passes a "getglobal" method the name and the value found. A value other than nil is
// handed back unchanged; for nil the shared globals are asked.
int LuaEngine1::GlobalFallback(lua_State* L)
{
    if (!lua_isnil(L, 2)) {
        lua_pushvalue(L, 2);
        return 1;
    }
    PushSharedGlobal(L, 1);
    return 1;
}

// Assignment of a global the state does not hold yet (name, nil, value): a bound variable of the
// shared globals keeps its own rules; anything else becomes the state's own global.
int LuaEngine1::GlobalAssign(lua_State* L)
{
    LuaEngine1* e = Of(L);
    lua_getref(L, e->sharedGlobalsRef_);
    lua_pushvalue(L, 1);
    lua_rawget(L, -2);
    if (lua_istable(L, -1) && lua_tag(L, -1) == tolua_globalvartag(L)) {
        lua_pushstring(L, ".set");
        lua_rawget(L, -2);
        if (!lua_isfunction(L, -1)) lua_error(L, "value of const variable cannot be changed");
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    // Writes with lua_rawset straight into the state's own table. Going through lua_setglobal
    // would find the name still nil and call this method again.
    lua_getglobals(L);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_rawset(L, -3);
    return 0;
}

// Called in place of a write to a frozen table, with the table, the key and the new value. The
// field is logged only when the key is a string already, because lua_tostring would also convert a
// number. lua_error does not come back, so there is no return value.
int LuaEngine1::ImmutableRefusal(lua_State* L)
{
    ZLOG(sLog, 3, u"Lua Runtime Error: attempt to modify immutable shared structure\n");
    if (lua_type(L, 2) == LUA_TSTRING) ZLOG(sLog, 3, u" during lookup of field: %a\n", lua_tostring(L, 2));
    lua_error(L, kImmutableError);
}

int LuaEngine1::Require(lua_State* L)
{
    LuaEngine1* e = Of(L);
    const char* text = lua_tostring(L, 1);
    if (text == nullptr) lua_error(L, "Require expects the name of a script");
    // Two places beyond the limit leave room for one excess character and the terminator. A name
    // that is too long therefore still measures as too long after the conversion has cut it.
    WChar wide[ScriptRequireNameMax + 2];
    Utf8ToWchars(wide, ZAMTA_ARRAY_COUNT(wide), text);
    ScriptValue result;
    int status;
    // A 16-bit unit takes at most three bytes in UTF-8, and a four-byte sequence makes two units.
    // More than three times the limit in bytes can therefore not fit, and the byte test settles
    // that without relying on the cut copy.
    if (std::strlen(text) > static_cast<size_t>(ScriptRequireNameMax) * 3 ||
        std::char_traits<WChar>::length(wide) > static_cast<size_t>(ScriptRequireNameMax)) {
        ZLOG(sLog, 3, u"Require: script name longer than %d characters refused: %.64a...\n", ScriptRequireNameMax,
             text);
        status = ScriptStatusFileError;
    }
    else if (std::strlen(text) != lua_strlen(L, 1)) {
        // A NUL would cut the name short: the rest is never dropped silently.
        ZLOG(sLog, 3, u"Require: script name refused: %a\n", text);
        status = ScriptStatusFileError;
    }
    else status = e->internalRequireImpl(StringId(wide), &result);
    if (status == ScriptStatusOk) {
        e->pushRaw(result);
        return 1;
    }
    // Outside a set the chunk is given up at once and run again later. Inside one the script gets
    // nil and carries on, so code in a set must not count on the value until a run in which
    // nothing was deferred.
    if (status == ScriptStatusTryAgain) {
        if (e->requireStack_ == 0) lua_tryagain(L, nullptr);
        ++e->deferredInSet_;
        lua_pushnil(L);
        return 1;
    }
    lua_error(L, "requireImpl propagating error - look higher in the log for details");
}

int LuaEngine1::BeginRequireSet(lua_State* L)
{
    LuaEngine1* e = Of(L);
    ZLOG(sLog, 4, u"BeginRequireSet called from lua_State %p, requireStack_ is %d\n", static_cast<const void*>(L),
         e->requireStack_);
    // Sets can be nested, and only the outermost one resets the count of deferrals. With Begin,
    // Begin, End, End a deferral in the inner set is kept until the last End decides.
    if (e->requireStack_++ == 0) e->deferredInSet_ = 0;
    return 0;
}

// Inside a set, a Require whose script is still loading gives nil and only counts the deferral, so
// that every script of the set is asked for in one run. Closing the outermost set raises try-again
// when something was deferred: the request then runs the whole chunk again once all those scripts
// (children of the running script by now) have loaded, and that run closes the set without raising.
// Raising on every close instead would run a chunk holding a set again without end.
int LuaEngine1::EndRequireSet(lua_State* L)
{
    LuaEngine1* e = Of(L);
    ZLOG(sLog, 4, u"EndRequireSet called from lua_State %p, requireStack_ is %d\n", static_cast<const void*>(L),
         e->requireStack_);
    // An End without a Begin is ignored, since the depth does not go below 0. An inner End lowers
    // the depth and raises nothing.
    if (e->requireStack_ > 0 && --e->requireStack_ == 0 && e->deferredInSet_ > 0) {
        e->deferredInSet_ = 0;
        lua_tryagain(L, nullptr);
    }
    return 0;
}

// Called by Lua for new lines while a budget is set; this is what shares time between scripts that
// run on fibers.
void LuaEngine1::LuaLineHookImpl(lua_State* L, lua_Debug*)
{
    LuaEngine1* e = Of(L);
    ++e->statements_;
    // Yields at the first line above the budget, so a budget of 100 yields at the 101st. Code that
    // runs outside callOnFiber has no fiber and goes on however high the count is.
    if (e->currentFiber_ == nullptr || e->statements_ <= e->budget_) return;
    PixFiber* fiber = e->currentFiber_;
    ZLOG(sLog, 5, u"LuaLineHookImpl running on fiber %p decided to yield after %u statements\n",
         static_cast<const void*>(fiber), e->statements_);
    e->statements_ = 0;
    // The flag is up exactly while the fiber is away. Other code on the thread may then use this
    // engine, and protect refuses it, because it would push values into the frame of the waiting
    // call.
    e->suspended_ = true;
    fiber->yield();
    e->suspended_ = false;
    ZLOG(sLog, 5, u"LuaLineHookImpl fiber %p waking up from yield, will yield again after %u statements\n",
         static_cast<const void*>(fiber), e->budget_);
}

// --- Values ---------------------------------------------------------------------------------

void LuaEngine1::pushRaw(const ScriptValue& value)
{
    // Converts by the value's type, so that Lua code sees the same kind of thing the C++ side
    // holds. References are pushed as the object they stand for. Callers in this engine mostly run
    // it under protect, because one kind of string raises an error instead of being pushed.
    lua_State* L = L_;
    switch (value.type()) {
    case ScriptValueUserData: lua_pushusertag(L, static_cast<void*>(value), value.tag()); break;
    case ScriptValueNil: lua_pushnil(L); break;
    case ScriptValueNumber:
        // Lua 4.0 has no boolean type and treats the number 0 as true, so a false value has to
        // become nil to count as false in a script. A true one goes in as its number.
        if (value.mode() == ScriptValue::ModeBool && static_cast<double>(value) == 0) lua_pushnil(L);
        else lua_pushnumber(L, static_cast<double>(value));
        break;
    case ScriptValueString:
        // Such a string stands for an error that the C++ side wants to raise in the script: its
        // text becomes the message and the push does not return.
        if (value.isExplodingError()) {
            const char* text = static_cast<const char*>(value);
            lua_error(L, text != nullptr ? text : "");
        }
        // A text of this state is pushed by the reference that keeps it (no new interning).
        if (value.mode() == ScriptValue::ModeScriptText && value.keptRef() != LUA_NOREF &&
            value.engine() == static_cast<PixScriptEngine*>(this))
            lua_getref(L, value.keptRef());
        else
            lua_pushstring(L, static_cast<const char*>(value));
        break;
    case ScriptValueCFunction:
        // A closure of this state goes back whole, with its upvalues.
        if (value.mode() == ScriptValue::ModeScriptClosure && value.keptRef() != LUA_NOREF &&
            value.engine() == static_cast<PixScriptEngine*>(this))
            lua_getref(L, value.keptRef());
        else
            lua_pushcclosure(L, static_cast<lua_CFunction>(value), 0);
        break;
    case ScriptValueLuaFunction:
    case ScriptValueTable:
        if (!value.isValid()) break;
        if (value.engine() != nullptr && value.engine() != static_cast<PixScriptEngine*>(this)) {
            // A reference of another state means another object here.
            ZLOG(sLog, 3, u"LuaEngine1[%p]::push of a reference from another engine gives nil\n",
                 static_cast<const void*>(this));
            lua_pushnil(L);
            break;
        }
        lua_getref(L, value.ref());
        break;
    }
}

void LuaEngine1::push(const ScriptValue& value)
{
    FidInnerScope scope(this);
    if (L_ != nullptr) pushRaw(value);
}

// An empty stack gives a default value, so popping more often than pushing does not reach below
// the stack.
ScriptValue LuaEngine1::pop()
{
    FidInnerScope scope(this);
    if (L_ == nullptr || lua_gettop(L_) <= 0) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// Runs protected because the assignment can call GlobalAssign, which raises an error for a bound
// variable that has no setter. The status is not passed on: after a failure the global simply
// keeps its former value.
void LuaEngine1::setGlobal(const char* name, const ScriptValue& value)
{
    FidInnerScope scope(this);
    auto f = [&] {
        pushRaw(value);
        lua_setglobal(L_, name);
    };
    protect(f);
}

void LuaEngine1::setGlobalUserType(const char* name, void* object, const char* typeName)
{
    FidInnerScope scope(this);
    auto f = [&] {
        lua_pushusertag(L_, object, tolua_tag(L_, typeName));
        lua_setglobal(L_, name);
    };
    protect(f);
}

// Protected, since reading a name can run a bound variable's getter. On failure the stack has been
// restored and holds no result, so nothing may be taken from it.
ScriptValue LuaEngine1::getGlobal(const char* name)
{
    FidInnerScope scope(this);
    auto f = [&] { lua_getglobal(L_, name); };
    if (protect(f) != 0) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// The test is for nil, so a global that a script has set to nil counts as undefined as well.
ScriptValue LuaEngine1::getGlobalWithDefault(const char* name, const ScriptValue& fallback)
{
    ScriptValue v = getGlobal(name);
    return v.isNil() ? fallback : v;
}

// Pushes the value and, for an object, registers it through tolua_doclone with the tag it has on
// the stack. letCollectorGo takes that registration back. Values of other types pass through
// unchanged.
ScriptValue LuaEngine1::transferToScript(const ScriptValue& value)
{
    FidInnerScope scope(this);
    ScriptValue out;
    auto f = [&] {
        pushRaw(value);
        if (lua_type(L_, -1) == LUA_TUSERDATA) tolua_doclone(L_, lua_touserdata(L_, -1), lua_tag(L_, -1));
    };
    if (protect(f) != 0) return out;
    out = StackValue(L_);
    return out;
}

// The counterpart of transferToScript, reached from outside through ScriptCollectorLetGo. A value
// without an object pointer, or an engine that is stopped, is ignored.
void LuaEngine1::letCollectorGo(const ScriptValue& value)
{
    FidInnerScope scope(this);
    void* object = static_cast<void*>(value);
    if (L_ == nullptr || object == nullptr) return;
    protect([&] { tolua_undoclone(L_, object); });
}

void LuaEngine1::clearStack()
{
    FidInnerScope scope(this);
    if (L_ != nullptr) lua_settop(L_, 0);
}

ScriptValue LuaEngine1::makeUserTypeValue(void* object, const char* typeName)
{
    FidInnerScope scope(this);
    return ScriptValue(object, L_ != nullptr ? tolua_tag(L_, typeName) : 0);
}

// Values can outlive the state they came from. Their references ended with it, so with no state
// there is nothing to give back.
void LuaEngine1::unref(int ref)
{
    FidInnerScope scope(this);
    if (L_ != nullptr) lua_unref(L_, ref);
}

// lua_getref gives 0 when the reference no longer leads to an object and then pushes nothing, so
// the stack must be left alone in that case.
ScriptValue LuaEngine1::getRef(int ref)
{
    FidInnerScope scope(this);
    if (L_ == nullptr || lua_getref(L_, ref) == 0) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// Makes a second, independent reference to the same object; each of the two has to be given up by
// its own unref. A dead reference gives LUA_NOREF.
int LuaEngine1::duplicateRef(int ref)
{
    FidInnerScope scope(this);
    if (L_ == nullptr || lua_getref(L_, ref) == 0) return LUA_NOREF;
    return lua_ref(L_, 1);
}

ScriptValue LuaEngine1::newTable()
{
    FidInnerScope scope(this);
    if (L_ == nullptr) return ScriptValue();
    lua_newtable(L_);
    return ScriptValue::takeTop(L_);
}

// Uses lua_gettable, so tag methods such as "index" take part in the lookup and may raise an
// error. Removing the table from below the result leaves a single value to take, which keeps the
// stack balanced.
ScriptValue LuaEngine1::getTableValue(const ScriptValue& table, const ScriptValue& key)
{
    FidInnerScope scope(this);
    auto f = [&] {
        pushRaw(table);
        pushRaw(key);
        lua_gettable(L_, -2);
        lua_remove(L_, -2);
    };
    if (protect(f) != 0) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// One protected run for all the keys; a lookup that fails gives nil and the run goes on after it.
void LuaEngine1::getTableValues(const ScriptValue& table, const char* const* keys, unsigned count, ScriptValue* out)
{
    FidInnerScope scope(this);
    unsigned next = 0;
    while (next < count) {
        // The position lives outside the lambda and so survives an error. With keys a, b, c and a
        // lookup of b that raises one, the first run stores a and stops at 1, the code below fills
        // that place and moves to 2, and the second run pushes the table again and fetches c.
        auto f = [&] {
            pushRaw(table);
            for (; next < count; ++next) {
                lua_pushstring(L_, keys[next]);
                lua_gettable(L_, -2);
                // Moved into place: an assignment would take a second reference for the copy.
                ScriptValue value = ScriptValue::takeTop(L_);
                out[next].~ScriptValue();
                new (&out[next]) ScriptValue(std::move(value));
            }
            lua_pop(L_, 1);
        };
        // Each failed run still advances by one key, which is what guarantees that the loop ends,
        // even when pushing the table itself fails.
        if (protect(f) != 0) out[next++] = ScriptValue();
    }
}

unsigned LuaEngine1::pushKey(const char* key)
{
    // Four places for each address, the next of them taken in turn.
    const unsigned set = static_cast<unsigned>((reinterpret_cast<uintptr_t>(key) * 0x9E3779B97F4A7C15ull) >> 59) %
                         (kKeyTexts / kKeyWays);
    // The shift by 59 leaves five bits, 0 to 31, and the remainder by 32 / 4 = 8 picks the group.
    // Group 3, for example, covers places 12 to 15.
    const unsigned first = set * kKeyWays;
    for (unsigned w = 0; w < kKeyWays; ++w) {
        // The address alone is not enough, because a buffer can hold another text by the next
        // call. An empty place has a null address and cannot match. The last condition also does
        // the work: on success lua_getref has pushed the string already.
        KeyText& kept = keyTexts_[first + w];
        // The kept bytes hold no zero byte, so equal texts are equal to their ends.
        if (kept.address == key && std::strcmp(key, kept.text) == 0 && lua_getref(L_, kept.value.keptRef()) != 0)
            return first + w;
    }
    // One counter serves the eight groups, so the place is taken in turn and not by age of use.
    // With the counter at 6 the third place of the group is replaced.
    const unsigned place = first + keyTurn_++ % kKeyWays;
    KeyText& kept = keyTexts_[place];
    lua_pushlstring(L_, key, std::strlen(key));
    // The string is doubled because takeTop removes one copy for the cache; the other stays on the
    // stack as the result.
    lua_pushvalue(L_, -1);
    ScriptValue value = ScriptValue::takeTop(L_);
    kept.value.~ScriptValue();
    new (&kept.value) ScriptValue(std::move(value));
    kept.address = key;
    // Read from the value after it has reached its final place, as this pointer is good only while
    // that value holds the string.
    kept.text = static_cast<const char*>(kept.value);
    // A fresh number makes path key memos that point at the string replaced here fail their check.
    kept.generation = ++keyGeneration_;
    return place;
}

// On a hit the memo leads straight to the kept string, without hashing the address or comparing
// bytes. On a miss pushKey does the full work and the memo is filled for the next call.
void LuaEngine1::pushPathKey(const ScriptPathKey& key)
{
    ScriptPathKey::Memo& memo = key.memo();
    // The serial tells engines apart even when a new one lies at the address of a deleted one. The
    // range check comes before the place is used as an index, and the generation then shows
    // whether that place still holds the same string.
    if (memo.engine == serial_ && memo.generation != 0 && memo.place < kKeyTexts) {
        const KeyText& kept = keyTexts_[memo.place];
        if (kept.generation == memo.generation && lua_getref(L_, kept.value.keptRef()) != 0) return;
    }
    const unsigned place = pushKey(key.text());
    memo.engine = serial_;
    memo.generation = keyTexts_[place].generation;
    memo.place = place;
}

// Needed before the state closes, since the values refer to strings in it. The generation counter
// is left as it is, so memos from before a restart of the same engine cannot match strings kept
// afterwards.
void LuaEngine1::clearKeyTexts()
{
    for (KeyText& kept : keyTexts_) {
        kept.address = nullptr;
        kept.text = nullptr;
        kept.generation = 0;
        kept.value = ScriptValue::nil();
    }
}

// One protected run for the whole path, which leaves the value at its end on the stack.
template <class Key>
bool LuaEngine1::walkGlobalPath(const Key* keys, unsigned count, unsigned* tables)
{
    // Both results live outside the lambda, because an error can end the run at any point. An
    // unreached path and a failed run both give false, and then no value is left on the stack for
    // the caller.
    unsigned walked = 0;
    bool reached = false;
    auto f = [&] {
        if (keys[0] == nullptr) return;
        // Pushes from the last key down to the second, so that the global's name ends on top: for
        // three keys the order is keys[2], keys[1], keys[0]. A null key other than the first goes
        // in as nil.
        for (unsigned i = count; i-- > 1;) {
            if (keys[i] != nullptr) pushAnyKey(keys[i]);
            else lua_pushnil(L_);
        }
        pushAnyKey(keys[0]);
        reached = lua_getglobalpath(L_, static_cast<int>(count), &walked) != 0;
    };
    const int status = protect(f);
    // Filled in even when the walk fails, so the caller can see how many tables were passed before
    // it ended.
    if (tables != nullptr) *tables = walked;
    return status == 0 && reached;
}

template <class Key>
ScriptValue LuaEngine1::getGlobalPath(const Key* keys, unsigned count, unsigned* tables)
{
    FidInnerScope scope(this);
    if (!walkGlobalPath(keys, count, tables)) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// Gives the text without making a ScriptValue for it. The output is emptied first, so it does not
// keep an old text when the result is false.
template <class Key>
bool LuaEngine1::getGlobalPathText(const Key* keys, unsigned count, std::string* text, unsigned* tables)
{
    FidInnerScope scope(this);
    text->clear();
    if (!walkGlobalPath(keys, count, tables)) return false;
    // A number is not accepted as text. The type has to be tested first, because lua_tostring
    // would turn a number into a string.
    const bool isText = lua_type(L_, -1) == LUA_TSTRING;
    if (isText) {
        // Copying can run out of memory and throw. The value is popped before the exception goes
        // on, so the stack stays balanced on that path too.
        try {
            text->assign(lua_tostring(L_, -1));
        } catch (...) {
            lua_pop(L_, 1);
            throw;
        }
    }
    lua_pop(L_, 1);
    return isText;
}

// Reads raw, so tag methods are not called. A value that is no table is turned into a Lua error,
// which protect catches, and the caller gets a default value.
ScriptValue LuaEngine1::getTableIndex(const ScriptValue& table, unsigned index)
{
    FidInnerScope scope(this);
    auto f = [&] {
        pushRaw(table);
        if (!lua_istable(L_, -1)) lua_error(L_, "getTableIndex of a value that is not a table");
        lua_rawgeti(L_, -1, static_cast<int>(index));
        lua_remove(L_, -2);
    };
    if (protect(f) != 0) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

// The assignment respects tag methods, so a write to a frozen table ends in ImmutableRefusal. The
// caller gets no status; the failure shows up in the log alone.
void LuaEngine1::setTableValue(const ScriptValue& table, const ScriptValue& key, const ScriptValue& value)
{
    FidInnerScope scope(this);
    auto f = [&] {
        pushRaw(table);
        pushRaw(key);
        pushRaw(value);
        lua_settable(L_, -3);
        lua_pop(L_, 1);
    };
    const int status = protect(f);
    if (status != 0) {
        Name text;
        statusText(status, text);
        ZLOG(sLog, 3, u"LuaEngine1::setTableValue failed [%d:%s]\n", status, text.text());
    }
}

// Stores raw at an integer index, unlike setTableValue, and a failure is not logged here.
void LuaEngine1::setTableIndex(const ScriptValue& table, unsigned index, const ScriptValue& value)
{
    FidInnerScope scope(this);
    auto f = [&] {
        pushRaw(table);
        if (!lua_istable(L_, -1)) lua_error(L_, "setTableIndex of a value that is not a table");
        pushRaw(value);
        lua_rawseti(L_, -2, static_cast<int>(index));
        lua_pop(L_, 1);
    };
    protect(f);
}

// In Lua 4.0 lua_getn takes a numeric field "n" when there is one and otherwise the largest
// numeric index. The result is thus not a count of entries. A value that is no table, or a failed
// run, gives 0.
int LuaEngine1::tableLength(const ScriptValue& table)
{
    FidInnerScope scope(this);
    int n = 0;
    auto f = [&] {
        pushRaw(table);
        n = lua_istable(L_, -1) ? lua_getn(L_, -1) : 0;
        lua_pop(L_, 1);
    };
    protect(f);
    return n;
}

// Walks a table from outside: a nil key gives the first key, and passing back each result gives
// the next. The end of the table and a failure both give a default value and cannot be told apart.
ScriptValue LuaEngine1::nextKey(const ScriptValue& table, const ScriptValue& key)
{
    FidInnerScope scope(this);
    bool found = false;
    auto f = [&] {
        pushRaw(table);
        if (!lua_istable(L_, -1)) lua_error(L_, "nextKey of a value that is not a table");
        pushRaw(key);
        // lua_next takes the key and pushes the next key and value, of which the key alone is
        // kept. At the end it pushes nothing, so just the table is left to remove.
        found = lua_next(L_, -2) != 0;
        if (found) {
            lua_pop(L_, 1);
            lua_remove(L_, -2);
        }
        else lua_pop(L_, 1);
    };
    if (protect(f) != 0 || !found) return ScriptValue();
    return ScriptValue::takeTop(L_);
}

bool LuaEngine1::hasStackValues()
{
    FidInnerScope scope(this);
    return L_ != nullptr && lua_gettop(L_) > 0;
}

// --- Calls ----------------------------------------------------------------------------------

void LuaEngine1::memoryCheck()
{
    lua_State* L = L_;
    // Lua reports both figures in kilobytes while the fid manager below counts bytes, hence the
    // factors of 1024.
    const unsigned used = static_cast<unsigned>(lua_getgccount(L));
    const unsigned threshold = static_cast<unsigned>(lua_getgcthreshold(L));
    const unsigned fid = FidActiveFidId();
    // The system fid is measured against the engine's own limit alone. Above it the threshold goes
    // to 0 to force a collection, and no error is raised; otherwise the threshold is merely kept
    // from lying beyond the limit.
    if (fid == FidIdSystem || DefaultFidManager_ == nullptr) {
        if (memoryLimit_ != 0) {
            if (used > memoryLimit_) lua_setgcthreshold(L, 0);
            else if (threshold > memoryLimit_) lua_setgcthreshold(L, static_cast<int>(memoryLimit_));
        }
        return;
    }
    const long long size = DefaultFidManager_->fidReservedBytes(fid);
    const long long usage = size - static_cast<long long>(DefaultFidManager_->fidFreeBytes(fid));
    const long long nonScript = usage - static_cast<long long>(used) * 1024;
    // The cap lies halfway between what is used and what is reserved. With 8 MB reserved, 4 MB
    // used and 1 MB of that in Lua, the rest takes 3 MB and the cap is 6 MB, so a threshold above
    // 3072 KB is lowered to 3072. The threshold is not raised here.
    const long long cap = (size + usage) / 2;
    if (nonScript + static_cast<long long>(threshold) * 1024 > cap) {
        const long long newThreshold = (cap - nonScript) / 1024;
        lua_setgcthreshold(L, static_cast<int>(newThreshold > 0 ? newThreshold : 0));
    }
    if (used > 64) {
        ZLOG(sLog, 4, u"fid %d, lua_State %p notable mem usage %d kb, new threshold=%d kb\n", static_cast<int>(fid),
             static_cast<const void*>(L), static_cast<int>(used), lua_getgcthreshold(L));
        ZLOG(sLog, 4, u"  fid %d usage %lld bytes, fid size %lld bytes, non-lua fid usage %lld bytes\n",
             static_cast<int>(fid), usage, size, nonScript);
    }
    // Outside the system fid, passing the limit ends the run with a Lua error. It is tested after
    // the threshold was lowered, using the amount measured on entry.
    if (memoryLimit_ != 0 && used > memoryLimit_) lua_error(L, "memory limit exceeded");
}

// Callers have a fixed list of thirteen parameters, and the first invalid one marks the end: with
// two values given and the rest left at their defaults, the function gets two arguments. A nil
// that is to be passed must therefore be a valid value. The call asks for one result, so there is
// one to take even when the function returns nothing.
ScriptValue LuaEngine1::call(const ScriptValue& function, Args args, const char* forName, int limit)
{
    (void)forName;
    int count = 0;
    while (count < limit && args[count]->isValid()) ++count;
    auto f = [&] {
        memoryCheck();
        pushRaw(function);
        for (int i = 0; i < count; ++i) pushRaw(*args[i]);
        lua_rawcall(L_, count, 1);
    };
    const int status = protect(f);
    if (status != 0) {
        Name text;
        statusText(status, text);
        ZLOG(sLog, 3, u"Error calling Lua function [%d:%s]\n", status, text.text());
        return ScriptValue();
    }
    return ScriptValue::takeTop(L_);
}

// A string is taken as the name of a global function and looked up in a protected run of its own
// before the call.
ScriptValue LuaEngine1::callValue(const ScriptValue& function, const ScriptValue& a1, const ScriptValue& a2,
                                  const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                                  const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8,
                                  const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11,
                                  const ScriptValue& a12, const ScriptValue& a13)
{
    FidInnerScope scope(this);
    const ScriptValue* args[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13};
    if (function.isString()) return call(getGlobal(static_cast<const char*>(function)), args, nullptr);
    return call(function, args, nullptr);
}

// The count is passed on as the limit, because this array may be shorter than thirteen and call
// must not read beyond it. Counting still stops early at an invalid argument.
ScriptValue LuaEngine1::callValueArgs(const ScriptValue& function, const ScriptValue* const* args, int count)
{
    FidInnerScope scope(this);
    if (count < 0 || count > 13 || (count > 0 && args == nullptr)) {
        ZLOG(sLog, 2, u"callValueArgs: %d arguments refused\n", count);
        return ScriptValue();
    }
    if (function.isString()) return call(getGlobal(static_cast<const char*>(function)), args, nullptr, count);
    return call(function, args, nullptr, count);
}

// Calls table[key] with the table as first argument, as a script does with a colon. That argument
// takes one of the thirteen places, which leaves twelve for the caller. found becomes false only
// when the lookup worked and gave something other than a function; refused arguments and errors
// leave it true.
ScriptValue LuaEngine1::callMethodArgs(const ScriptValue& table, const ScriptValue& key, Args args, int count,
                                       bool* found)
{
    FidInnerScope scope(this);
    if (found != nullptr) *found = true;
    if (count < 0 || count > 12 || (count > 0 && args == nullptr)) {
        ZLOG(sLog, 2, u"callMethodArgs: %d arguments refused\n", count);
        return ScriptValue();
    }
    int n = 0;
    while (n < count && args[n]->isValid()) ++n;
    bool isFunction = true;
    // Lookup and call in one protected run: a failing tag method ends the run as the call would.
    auto f = [&] {
        memoryCheck();
        if (table.isValid()) pushRaw(table);
        else lua_pushnil(L_);  // the lookup fails
        pushRaw(key);
        lua_gettable(L_, -2);
        if (!lua_isfunction(L_, -1)) {
            isFunction = false;
            // An index of -3 drops two values, the table and the thing found in it. The nil pushed
            // next gives takeTop something to take, so this case returns normally with status 0.
            lua_settop(L_, -3);
            lua_pushnil(L_);
            return;
        }
        // The stack holds the table and then the function. Moving the function below the table
        // makes the table the first argument, which is why the call counts n + 1.
        lua_insert(L_, -2);
        for (int i = 0; i < n; ++i) pushRaw(*args[i]);
        lua_rawcall(L_, n + 1, 1);
    };
    const int status = protect(f);
    if (found != nullptr) *found = isFunction;
    if (status != 0) {
        Name text;
        statusText(status, text);
        const char* name = key.isString() ? static_cast<const char*>(key) : nullptr;
        ZLOG(sLog, 3, u"Error calling Lua function %a [%d:%s]\n", name != nullptr ? name : "?", status, text.text());
        return ScriptValue();
    }
    return ScriptValue::takeTop(L_);
}

// Looks up and calls in separate protected runs. The priority and text of the message come from
// the caller, as a missing function is worth more notice in some calls than in others.
ScriptValue LuaEngine1::callNamed(const char* name, Args args, int missingPriority, const WChar* missingFormat)
{
    ScriptValue function = getGlobal(name);
    if (!function.isFunction()) {
        if (sLog.enabled(missingPriority)) LogWrite(sLog, missingPriority, missingFormat, name != nullptr ? name : "");
        return ScriptValue();
    }
    return call(function, args, name);
}

ScriptValue LuaEngine1::callGlobal(const char* name, const ScriptValue& a1, const ScriptValue& a2,
                                   const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                                   const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8,
                                   const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11,
                                   const ScriptValue& a12, const ScriptValue& a13)
{
    FidInnerScope scope(this);
    const ScriptValue* args[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13};
    return callNamed(name, args, 3, u"Attempt to call Lua function on non-function value: %a\n");
}

// Differs from callGlobal in how a missing function is logged: here its absence is expected, so
// the message has a lower priority.
ScriptValue LuaEngine1::callFunctionIfDefined(const char* name, const ScriptValue& a1, const ScriptValue& a2,
                                              const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                                              const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8,
                                              const ScriptValue& a9, const ScriptValue& a10, const ScriptValue& a11,
                                              const ScriptValue& a12, const ScriptValue& a13)
{
    FidInnerScope scope(this);
    const ScriptValue* args[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13};
    return callNamed(name, args, 4, u"callFunctionIfDefined() called for non-function value (named %a)\n");
}

// Runs the function on behalf of a fiber, so that the line hook may suspend it and resume it
// later. An error goes to the fiber through postError, and the return value is the fiber's status,
// not Lua's.
int LuaEngine1::callOnFiber(PixFiber* fiber, const ScriptValue& function, ScriptValue* result, const ScriptValue& a1,
                            const ScriptValue& a2, const ScriptValue& a3, const ScriptValue& a4, const ScriptValue& a5,
                            const ScriptValue& a6, const ScriptValue& a7, const ScriptValue& a8, const ScriptValue& a9,
                            const ScriptValue& a10, const ScriptValue& a11, const ScriptValue& a12,
                            const ScriptValue& a13)
{
    FidInnerScope scope(this);
    const ScriptValue* args[] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9, &a10, &a11, &a12, &a13};
    ScriptValue out;
    if (suspended_) {
        // Another task's call is waiting inside this state; entering it now would interleave two
        // calls on one script stack.
        ZLOG(sLog, 3, u"LuaEngine1[%p]::callOnFiber refused: %a\n", static_cast<const void*>(this), kSuspendedError);
        Name text;
        text.sprintf(u"%a", kSuspendedError);
        fiber->postError(text.text(), -1);
        if (result != nullptr) *result = out;
        return fiber->status();
    }
    const char* name = function.isString() ? static_cast<const char*>(function) : nullptr;
    ScriptValue target = name != nullptr ? getGlobal(name) : function;
    int count = 0;
    while (count < 13 && args[count]->isValid()) ++count;
    // Saved and put back so that a call made from within another fiber's call does not leave the
    // outer one without its fiber.
    PixFiber* previous = currentFiber_;
    currentFiber_ = fiber;
    auto f = [&] {
        memoryCheck();
        pushRaw(target);
        for (int i = 0; i < count; ++i) pushRaw(*args[i]);
        lua_rawcall(L_, count, 1);
    };
    const int status = protect(f);
    // The fiber may have received an error of its own while the script ran. That one is kept and
    // the script's result is dropped; it has to be popped only after a successful run, since a
    // failed one leaves nothing on the stack.
    if (fiber->status() != 0) {
        if (status == 0) lua_pop(L_, 1);
    }
    else if (status != 0) {
        Name statusTextBuffer;
        statusText(status, statusTextBuffer);
        Name text;
        text.sprintf(u"Error while calling lua function '%a': %s", name != nullptr ? name : "", statusTextBuffer.text());
        ZLOG(sLog, 3, u"Error calling Lua function [%d:%s]\n", status, text.text());
        fiber->postError(text.text(), -1);
    }
    else out = StackValue(L_);
    currentFiber_ = previous;
    if (result != nullptr) *result = out;
    return fiber->status();
}

// --- Chunks ---------------------------------------------------------------------------------

int LuaEngine1::runChunk(ScriptValue* result, const char* text, int length, const char* chunkName, bool keep)
{
    // The common end of the text runs. It brings the stack back to its former height whatever
    // happens, and returns the status instead of raising an error.
    if (L_ == nullptr) return ScriptStatusRuntimeError;
    if (text == nullptr) {
        ZLOG(sLog, 3, u"LuaEngine1::runBuffer without text\n");
        return ScriptStatusRuntimeError;
    }
    const int top = lua_gettop(L_);
    // Two statuses are in play: this one comes from compiling or calling the chunk, the other from
    // protect. A failure of the protected run takes precedence.
    int status = 0;
    auto f = [&] {
        if (keep && length > 0) {
            status = pushKeptChunk(text, static_cast<size_t>(length), chunkName);
            if (status == 0) status = lua_call(L_, 0, LUA_MULTRET);
        } else {
            // Without a positive length the text is taken as ending at its zero byte, and the
            // chunk name is not used.
            status = length <= 0 ? lua_dostring(L_, text) : lua_dobuffer(L_, text, static_cast<size_t>(length), chunkName);
        }
    };
    const int outer = protect(f);
    if (outer != 0) status = outer;
    if (result != nullptr) *result = ScriptValue();
    if (status == 0 && lua_gettop(L_) > top && result != nullptr) {
        // Keeps the first result and cuts the rest. If the stack had 2 values before and the chunk
        // returned 3, it now has 5; this cuts it to 3, and taking the result leaves the original
        // 2.
        lua_settop(L_, top + 1);
        *result = StackValue(L_);
    }
    // Further results are not kept: the stack would otherwise grow with every run.
    if (lua_gettop(L_) > top) lua_settop(L_, top);
    return status;
}

int LuaEngine1::pushKeptChunk(const char* text, size_t length, const char* chunkName)
{
    const std::string name = chunkName != nullptr ? chunkName : "?";
    auto it = keptChunks_.find(name);
    // The name alone does not decide, since a reloaded asset keeps its name while its text may
    // differ. Length and bytes must match for the old function to be used again; otherwise the new
    // text is compiled and replaces the entry.
    if (it != keptChunks_.end() && it->second.text.size() == length &&
        std::memcmp(it->second.text.data(), text, length) == 0) {
        pushRaw(it->second.function);
        return 0;
    }
    const int status = lua_compilebuffer(L_, text, length, chunkName);
    // A text that does not compile is not kept and does not disturb the entry of an earlier
    // version.
    if (status != 0) return status;
    ++chunksCompiled_;
    // Kept in the engine's own heap whatever domain runs the asset.
    FidInnerScope scope(this);
    // One copy of the function is taken into the table of kept chunks and the other stays on the
    // stack for runChunk to call.
    lua_pushvalue(L_, -1);
    ScriptValue function = StackValue(L_);
    if (it == keptChunks_.end()) {
        // At 256 entries the name that was added first leaves, however recently it was used. Both
        // containers must hold the same names, so they are changed together. A new text for a
        // known name keeps its place in the order.
        if (keptChunks_.size() >= kKeptChunks) {
            keptChunks_.erase(keptOrder_.front());
            keptOrder_.pop_front();
        }
        keptOrder_.push_back(name);
        it = keptChunks_.emplace(name, KeptChunk()).first;
    }
    it->second.text.assign(text, length);
    it->second.function = function;
    return 0;
}

int LuaEngine1::runBuffer(const char* text, int length, const char* chunkName)
{
    FidInnerScope scope(this);
    return runChunk(nullptr, text, length, chunkName);
}

int LuaEngine1::runBufferWithResult(ScriptValue* result, const char* text, int length, const char* chunkName)
{
    FidInnerScope scope(this);
    return runChunk(result, text, length, chunkName);
}

int LuaEngine1::runWideBuffer(const WChar* text, int length, const char* chunkName)
{
    return runWideBufferWithResult(nullptr, text, length, chunkName);
}

// A positive length counts 16-bit units; otherwise the text runs to its zero. The text is copied
// either way, so that the conversion gets a terminated string even from a slice of a longer
// buffer.
int LuaEngine1::runWideBufferWithResult(ScriptValue* result, const WChar* text, int length, const char* chunkName)
{
    FidInnerScope scope(this);
    if (text == nullptr) return runChunk(result, nullptr, 0, chunkName);
    std::u16string wide = length > 0 ? std::u16string(text, static_cast<size_t>(length)) : std::u16string(text);
    const size_t bytes = WcharsToUtf8NumBytes(wide.c_str());
    std::vector<char> utf8(bytes + 1);
    WcharsToUtf8(utf8.data(), utf8.size(), wide.c_str());
    return runChunk(result, utf8.data(), length > 0 ? static_cast<int>(std::strlen(utf8.data())) : 0, chunkName);
}

// Runs a file at once and drops its results. While it runs, Require loads its scripts the same
// way, with this directory as their root. The previous directory is restored at the end, so a
// nested run does not change where the outer one looks.
int LuaEngine1::runFile(StringId directory, StringId name)
{
    FidInnerScope scope(this);
    if (L_ == nullptr) return ScriptStatusRuntimeError;
    // If preload.zs requires a second file, the depth goes to 2 and back to 1, and the flag is
    // cleared when the outer run brings it to 0.
    if (inRunFile_) ++runFileDepth_;
    else {
        inRunFile_ = true;
        runFileDepth_ = 1;
    }
    const StringId previousDirectory = currentDirectory_;
    currentDirectory_ = directory;
    std::u16string wide;
    if (!directory.isNull()) wide = directory.chars();
    if (!name.isNull()) wide += name.chars();
    char path[ScriptPathMaxBytes + 1];
    int status;
    if (!LocalPathToUtf8(wide.c_str(), wide.size(), path, sizeof path)) {
        ZLOG(sLog, 3, u"Lua: file path longer than %d bytes refused: %.96s...\n", ScriptPathMaxBytes, wide.c_str());
        lastErrorMessage_ = ScriptValue("file path too long");
        status = ScriptStatusFileError;
    }
    else {
        // The directory is the root the name stays below (the one rule for names below a root,
        // case looked up). Without one, a relative name (a Require inside such a run) stays below
        // the current folder, and an absolute name is the path the program chose: its folder is
        // the root.
        std::string root;
        std::string below;
        if (!directory.isNull()) {
            char base[ScriptPathMaxBytes + 1];
            LocalPathToUtf8(directory.chars(), std::char_traits<WChar>::length(directory.chars()), base, sizeof base);
            root = base;
            // The path is the directory followed by the name, so skipping the directory's length
            // in bytes leaves the name. The length must be that of the converted text, as
            // characters beyond ASCII take several bytes.
            below = path + root.size();
        } else if (path[0] == '/') {
            const std::string whole = path;
            // Splits at the last slash: "/a/b.zs" gives the root "/a" and the name "b.zs". For
            // "/b.zs" the part before the slash would be empty, so the root is "/" itself.
            const size_t slash = whole.rfind('/');
            root = slash == 0 ? "/" : whole.substr(0, slash);
            below = whole.substr(slash + 1);
        } else {
            below = path;
        }
        const int top = lua_gettop(L_);
        auto f = [&] { status = lua_dofilebelow(L_, root.c_str(), below.c_str()); };
        const int outer = protect(f);
        if (outer != 0) status = outer;
        if (lua_gettop(L_) > top) lua_settop(L_, top);
    }
    currentDirectory_ = previousDirectory;
    if (--runFileDepth_ <= 0) {
        inRunFile_ = false;
        runFileDepth_ = 0;
    }
    if (status != 0) {
        Name text;
        statusText(status, text);
        ZLOG(sLog, 3, u"Lua: file %s: %s\n", wide.c_str(), text.text());
    }
    return status;
}

// A value that is no object, a null pointer or a missing type name gives false without entering
// Lua; a failed run counts as no match too.
bool LuaEngine1::isUserType(const ScriptValue& value, const char* typeName)
{
    FidInnerScope scope(this);
    if (!value.isUserData() || static_cast<void*>(value) == nullptr || typeName == nullptr) return false;
    bool matches = false;
    auto f = [&] {
        pushRaw(value);
        matches = tolua_isusertype(L_, -1, typeName) != 0;
        lua_pop(L_, 1);
    };
    return protect(f) == 0 && matches;
}

void LuaEngine1::requestGarbageCollection()
{
    FidInnerScope scope(this);
    ZLOG(sLog, 4, u"LuaEngine1[%p]::requestGarbageCollection()", static_cast<const void*>(this));
    // Wrapped in protect because memoryCheck raises an error when the limit is passed. The
    // collection is requested afterwards all the same, which is when it is needed most.
    auto f = [&] { memoryCheck(); };
    protect(f);
    // While a call is suspended the threshold is left alone, since a collection would start inside
    // that unfinished call.
    if (L_ != nullptr && !suspended_) lua_setgcthreshold(L_, 0);
}

// --- Require ----------------------------------------------------------------------------------

int LuaEngine1::internalRequireImpl(const StringId& name, ScriptValue* result)
{
    // Serves Require in two ways. Inside runFile the script is run at once from disk; otherwise it
    // becomes a child of the running asset, and is run when loaded or answered with try-again when
    // not.
    const WChar* chars = name.isNull() ? u"" : name.chars();
    const size_t length = std::char_traits<WChar>::length(chars);
    if (length == 0 || !LocalPathNameStaysBelow(chars, length)) {
        ZLOG(sLog, 3, u"Require: script name refused: %s\n", chars);
        return ScriptStatusFileError;
    }
    if (inRunFile_) {
        // Lowers the letters A to Z by adding 32 and leaves other characters alone, so
        // "Script/Init.zs" is run as "script/init.zs".
        std::u16string lower(chars);
        for (WChar& c : lower)
            if (c >= u'A' && c <= u'Z') c = static_cast<WChar>(c + 32);
        ZLOG(sLog, 4, u"Executing script %s synchronously.\n", lower.c_str());
        if (runFile(currentDirectory_, StringId(lower.c_str())) != 0) {
            ZLOG(sLog, 3, u"Error executing script %s.\n", lower.c_str());
            return ScriptStatusFileError;
        }
        // runFile yields no value, so the result keeps what the caller put there.
        return ScriptStatusOk;
    }
    if (currentAsset_ == nullptr || assets_ == nullptr) {
        ZLOG(sLog, 3, u"Require of %s outside a script request and outside runFile\n", chars);
        return ScriptStatusFileError;
    }
    // A chunk that was given up with try-again starts again from the top and requires the same
    // scripts. The child added by the earlier run is found here, so it is not added twice.
    ScriptAsset* child = currentAsset_->findChild(name);
    if (child == nullptr) {
        currentAsset_->addChildFrom(assets_, name);
        child = currentAsset_->findChild(name);
        if (child == nullptr) return ScriptStatusFileError;
    }
    if (child->isLoaded()) {
        memoryCheck();
        // The child's chunk runs at each Require of it, though it is compiled once as long as it
        // stays kept. With no request given, nobody is notified and the status goes back to
        // Require.
        return executeAsset(child, nullptr, result);
    }
    ZLOG(sLog, 5, u"internalRequireImpl returning LUA_EAGAIN for script %s\n", chars);
    return ScriptStatusTryAgain;
}

// Runs an asset's text with that asset as the current one, so that scripts it requires are
// attached to it. The chunk name is the asset's name in UTF-8, cut to 255 bytes, and is also the
// key for the kept chunk.
int LuaEngine1::executeAsset(ScriptAsset* asset, ScriptEngineUserNotifyData* request, ScriptValue* result)
{
    char chunkName[256];
    ToUtf8(asset->name().chars(), chunkName, sizeof chunkName);
    ScriptAsset* previous = currentAsset_;
    currentAsset_ = asset;
    // Require sets are scoped to the chunk: one that fails inside a set leaves no set open.
    const int requireStack = requireStack_;
    const int deferred = deferredInSet_;
    requireStack_ = 0;
    deferredInSet_ = 0;
    ScriptValue value;
    const int status = runChunk(&value, asset->text() != nullptr ? asset->text() : "", static_cast<int>(asset->size()),
                                chunkName, true);
    requireStack_ = requireStack;
    deferredInSet_ = deferred;
    currentAsset_ = previous;
    // Some required script is still loading. The request keeps its asset and its user hears
    // nothing, so a later poll can run the chunk again from the start.
    if (status == ScriptStatusTryAgain) {
        ZLOG(sLog, 5, u"Received LUA_EAGAIN while executing script %a\n", chunkName);
        return status;
    }
    if (status != 0) {
        Name text;
        statusText(status, text);
        ZLOG(sLog, 3, u"Error while executing script %a\n", chunkName);
        ZLOG(sLog, 3, u"Type of error: %s\n", text.text());
    }
    else ZLOG(sLog, 4, u"Successfully executed script %a\n", chunkName);
    // The asset is released before the user is told. check sees the empty asset afterwards and
    // ends the polling, and a reload started from the user's code finds the request ready for a
    // new asset.
    if (request != nullptr) {
        request->releaseAsset();
        notify(request, status, 0, value);
    }
    if (result != nullptr) *result = value;
    return status;
}

// Reports a finished run to the user in one of three ways: status 0 for the first success, -1 for
// a later one, which is a reload, and a positive status for an error. The request is marked even
// when there is no user, because poll depends on that mark.
void LuaEngine1::notify(ScriptEngineUserNotifyData* request, int status, int code, const ScriptValue& result)
{
    if (status == ScriptStatusTryAgain) return;
    PixScriptEngineUser* user = request->user_;
    if (status == 0 && !request->notified_) request->notified_ = true;
    else if (status == 0) status = -1;  // a run after the first: a reload
    if (user == nullptr) return;
    Name text;
    // The text is fetched before the user's code runs, since a script started from there would
    // clear the stored message.
    if (status > 0) statusText(status, text);
    // Copied out of the request ahead of the callback, which is free to cancel it.
    const StringId name = request->name_;
    void* userData = request->userData_;
    ResumeCausality causality(request->causality_);
    lockMe();
    FidGuardedCall(user, [&] {
        if (status == 0) user->onGetAndExecuteScriptComplete(name, userData, result);
        else if (status == -1) user->onScriptReload(name, userData, result);
        else user->onGetAndExecuteScriptError(name, userData, code, text.text());
    });
    unlockMe();
}

// --- Requests -----------------------------------------------------------------------------------

void LuaEngine1::addRequest(ScriptEngineUserNotifyData* request)
{
    // Puts the request at the head of the list. A walk already under way therefore does not meet
    // requests that are added during it.
    request->prev_ = nullptr;
    request->next_ = requests_;
    if (requests_ != nullptr) requests_->prev_ = request;
    requests_ = request;
    ++requestCount_;
}

// A request that was made but not started is not in the list, and cancelRequest calls this for it
// as well; the check keeps its null links from being taken for those of the head.
void LuaEngine1::removeRequest(ScriptEngineUserNotifyData* request)
{
    if (!holdsRequest(request)) return;
    if (request->prev_ != nullptr) request->prev_->next_ = request->next_;
    else requests_ = request->next_;
    if (request->next_ != nullptr) request->next_->prev_ = request->prev_;
    request->prev_ = request->next_ = nullptr;
    --requestCount_;
}

// Compares addresses and does not look into the request asked about, so it can be used for one
// that may have been deleted meanwhile.
bool LuaEngine1::holdsRequest(ScriptEngineUserNotifyData* request) const
{
    for (ScriptEngineUserNotifyData* r = requests_; r != nullptr; r = r->next_)
        if (r == request) return true;
    return false;
}

// The request does nothing until startRequest puts it in the list. It belongs to no list before
// that, so the engine cannot clean it up when it stops; cancelRequest deletes it.
PixTaskRequest* LuaEngine1::newGetAndExecuteScriptRequest(StringId name, PixScriptEngineUser* user, void* userData)
{
    FidInnerScope scope(this);
    ZLOG(sLog, 5, u"Created read request for script %s\n", name.chars());
    return new ScriptEngineUserNotifyData(this, name, user, userData, eventQueue(), assets_);
}

// Runs the requests whose assets are loaded, whichever asset the call is about: that one serves
// just for the name in the log. The name is copied first because the asset may be released during
// the runs.
void LuaEngine1::onScriptAssetLoaded(ScriptAsset* asset)
{
    FidInnerScope scope(this);
    lockMe();
    Name assetName;
    assetName.sprintf(u"%s", asset->name().chars());
    ZLOG(sLog, 5, u"LuaEngine1::onScriptAssetLoaded( %s ) numUsers: %d, this: %p", assetName.text(), requestCount_,
         static_cast<const void*>(this));
    // The candidates are gathered beforehand, since running a script or notifying its user can add
    // and remove requests and so change the links under a walk.
    std::vector<ScriptEngineUserNotifyData*> ready;
    for (ScriptEngineUserNotifyData* r = requests_; r != nullptr; r = r->next_)
        if (r->asset_ != nullptr && r->asset_->isLoaded()) ready.push_back(r);
    for (ScriptEngineUserNotifyData* r : ready) {
        // Checked before each run, because the script or user before it may have deleted or
        // stopped the engine. The lock taken above keeps the object itself in existence for this
        // test.
        if (deleted() || L_ == nullptr) break;
        if (!holdsRequest(r) || r->asset_ == nullptr) continue;  // cancelled or run meanwhile
        ZLOG(sLog, 5, u"LuaEngine1::onScriptAssetLoaded( %s ) this %p notifying for %s", assetName.text(),
             static_cast<const void*>(this), r->name_.chars());
        lockMe();
        executeAsset(r->asset_, r, nullptr);
        unlockMe();
    }
    unlockMe();
}

// Tells the users of requests that hold exactly this asset. As with a load, the requests are
// gathered first and looked up again before use, because a user may cancel others.
void LuaEngine1::onScriptAssetError(ScriptAsset* asset, int detail)
{
    FidInnerScope scope(this);
    std::vector<ScriptEngineUserNotifyData*> holding;
    for (ScriptEngineUserNotifyData* r = requests_; r != nullptr; r = r->next_)
        if (r->asset_ == asset) holding.push_back(r);
    for (ScriptEngineUserNotifyData* r : holding) {
        if (!holdsRequest(r)) continue;
        r->releaseAsset();
        // Without this, statusText would report the message of some earlier script error; with it
        // the user gets the general text for a file error.
        lastErrorMessage_ = ScriptValue::nil();
        notify(r, ScriptStatusFileError, detail, ScriptValue());
    }
}

// Fetches the scripts of the listed requests anew. Finished requests stay in the list until they
// are cancelled, so they are run again too, and as they are marked as notified their users hear of
// a reload.
void LuaEngine1::reloadAssets()
{
    FidInnerScope scope(this);
    if (assets_ == nullptr) return;
    assets_->purgeNonReferencedCache();
    for (ScriptEngineUserNotifyData* r = requests_; r != nullptr; r = r->next_) {
        r->removeEvent();
        r->releaseAsset();
        r->delay_ = kFirstPollDelay;
        // Purged again now that this request has let go of its asset: a text that was still
        // referenced at the first purge can be dropped here, so that the next line does not get
        // the old one back.
        assets_->purgeNonReferencedCache();
        r->asset_ = assets_->getAsset(r->name_);
        // Asks for a new event because the old one was removed just above, and this may run
        // outside the request's own event.
        r->schedule(true);
    }
}

void LuaEngine1::onBroadcastMessage(u32 a, u32 b)
{
    (void)b;
    static const u32 kReloadAssets = BroadcastTextWord(u"reloadAssets");
    if (a == kReloadAssets) reloadAssets();
}

// --- ScriptEngineUserNotifyData ---------------------------------------------------------------

void ScriptEngineUserNotifyData::startRequest()
{
    // Has to be read before the scope below changes the active fid. Without a user there is nobody
    // to notify, so nothing is taken.
    if (causality_ == nullptr && user_ != nullptr && FidActiveFidId() == FidIdSystem)
        causality_ = GetGlobalCausalityRef(u"ScriptEngineUserNotifyData::startRequest");
    FidInnerScope scope(this);
    // The list comes before the poll: an asset that is loaded already is run straight from here,
    // and onScriptAssetLoaded finds requests through the list.
    engine_->addRequest(this);
    poll();
}

void ScriptEngineUserNotifyData::onEvent(unsigned)
{
    FidInnerScope scope(this);
    inEvent_ = true;
    poll();
}

// Gets the asset if there is none yet, lets check act on its state, and plans another round unless
// check says that polling is over. After that answer no member may be touched, as the object may
// have been deleted.
void ScriptEngineUserNotifyData::poll()
{
    if (asset_ == nullptr && !notified_ && assets_ != nullptr) asset_ = assets_->getAsset(name_);
    if (asset_ != nullptr || notified_) {
        // The flag is lowered while check runs scripts and user code, and put back only when
        // polling goes on. The former value is kept in a local because the object may not survive
        // the call.
        const bool wasInEvent = inEvent_;
        inEvent_ = false;
        if (check()) {
            // Polling is over; the request may be gone.
            return;
        }
        inEvent_ = wasInEvent;
    }
    // Adds between 0 and 1 to the wait, so the gaps widen: from 0.1 they reach about 5 after ten
    // rounds. The random part also keeps requests started together from polling in step.
    delay_ += RandomFraction();
    schedule(false);
    inEvent_ = false;
}

// Sorts out four cases: no asset means the work is done, a loaded asset is run, a failed one is
// reported, and one still loading gives false so that polling goes on.
bool ScriptEngineUserNotifyData::check()
{
    if (asset_ == nullptr) {
        eventId_ = EventIdNull;
        delay_ = kFirstPollDelay;
        return true;
    }
    if (asset_->isLoaded()) {
        // Raised around the call because the user may cancel the request from inside it.
        // cancelRequest then leaves the object alone, and it is deleted here once the engine has
        // returned.
        inCallback_ = true;
        engine_->onScriptAssetLoaded(asset_);
        if (cancelled_) {
            delete this;
            return true;
        }
        inCallback_ = false;
        // A completed run has released the asset. If it is still held, the script asked for
        // another one that is not loaded, so polling goes on and the chunk will be run again.
        if (asset_ != nullptr) return false;
        eventId_ = EventIdNull;
        delay_ = kFirstPollDelay;
        return true;
    }
    if (!asset_->isFailed()) return false;
    ZLOG(sLog, 4,
         u"Script asset %s (or one of its children) was purged, not enough memory in ScriptAssetManager pool\n",
         name_.chars());
    inCallback_ = true;
    engine_->onScriptAssetError(asset_, asset_->failureDetail());
    if (cancelled_) {
        delete this;
        return true;
    }
    inCallback_ = false;
    // The user has heard of the failure: the request stops until reloadAssets restarts it.
    releaseAsset();
    eventId_ = EventIdNull;
    delay_ = kFirstPollDelay;
    return true;
}

// Reuses the event being handled when called from it, and otherwise adds a new one. Without a
// queue no event is planned, and the request then moves on only when another request's load or a
// reload touches it.
void ScriptEngineUserNotifyData::schedule(bool asNewEvent)
{
    if (queue_ == nullptr) return;
    if (!asNewEvent && inEvent_) eventId_ = queue_->addRescheduledCurrentEventAtInterval(delay_);
    else eventId_ = queue_->addEventWithDelay(this, delay_);
}

// Clearing the id makes a second call harmless and marks that no event is pending.
void ScriptEngineUserNotifyData::removeEvent()
{
    if (eventId_ != EventIdNull && queue_ != nullptr) queue_->removeEvent(eventId_);
    eventId_ = EventIdNull;
}

void ScriptEngineUserNotifyData::releaseAsset()
{
    if (asset_ != nullptr) asset_->release();
    asset_ = nullptr;
}

// Ends the request and gives up the object: callers must not use it afterwards. It can come before
// the start, between polls or from within the user's callback, so each step copes with having
// nothing to undo.
void ScriptEngineUserNotifyData::cancelRequest()
{
    FidInnerScope scope(this);
    releaseCausality();
    removeEvent();
    releaseAsset();
    delay_ = kFirstPollDelay;
    cancelled_ = true;
    engine_->removeRequest(this);
    // Deletes at once unless check is waiting for the engine to return; in that case check sees
    // cancelled_ and does it.
    if (!inCallback_) delete this;
}

}  // namespace

// The engine has no script state until it is set Operating; before that, calls return default
// values or an error status.
PoxScriptLuaEngine1* NewScriptLuaEngine1() { return new LuaEngine1; }

namespace {

// This pair of overloads lets the templates below take plain strings and path keys alike. A null
// key stays null in both.
const char* TextOfKey(const char* key) { return key; }
const char* TextOfKey(const ScriptPathKey* key) { return key != nullptr ? key->text() : nullptr; }

template <class Key>
ScriptValue GetGlobalPath(PixScriptEngine* engine, const Key* keys, unsigned count, unsigned* tables)
{
    if (tables != nullptr) *tables = 0;
    if (engine == nullptr || count == 0) return ScriptValue();
    // The class is final, so comparing the exact type is enough to allow the static cast and the
    // walk in one protected run.
    if (typeid(*engine) == typeid(LuaEngine1))
        return static_cast<LuaEngine1*>(engine)->getGlobalPath(keys, count, tables);
    // Another engine: step by step through its face.
    ScriptValue value = engine->getGlobal(TextOfKey(keys[0]));
    // For the keys a, b, c the global a must be a table, which counts 1, then a.b must be one,
    // which counts 2, and a.b.c is the result. Something other than a table on the way ends the
    // walk with a default value, while the count shows how far it came.
    for (unsigned i = 1; i < count; ++i) {
        if (!value.isTable()) return ScriptValue();
        if (tables != nullptr) ++*tables;
        value = engine->getTableValue(value, ScriptValue(TextOfKey(keys[i])));
    }
    return value;
}

// The same walk with the result as text. The output is emptied first and stays empty whenever
// false is returned, whichever way the value is reached.
template <class Key>
bool GetGlobalPathText(PixScriptEngine* engine, const Key* keys, unsigned count, std::string* text,
                       unsigned* tables)
{
    if (tables != nullptr) *tables = 0;
    text->clear();
    if (engine == nullptr || count == 0) return false;
    if (typeid(*engine) == typeid(LuaEngine1))
        return static_cast<LuaEngine1*>(engine)->getGlobalPathText(keys, count, text, tables);
    const ScriptValue value = GetGlobalPath(engine, keys, count, tables);
    const char* chars = value.isString() ? static_cast<const char*>(value) : nullptr;
    if (chars == nullptr) return false;
    text->assign(chars);
    return true;
}

}  // namespace

ScriptValue ScriptGetGlobalPath(PixScriptEngine* engine, const char* const* keys, unsigned count, unsigned* tables)
{
    return GetGlobalPath(engine, keys, count, tables);
}

ScriptValue ScriptGetGlobalPath(PixScriptEngine* engine, const ScriptPathKey* const* keys, unsigned count,
                                unsigned* tables)
{
    return GetGlobalPath(engine, keys, count, tables);
}

bool ScriptGetGlobalPathText(PixScriptEngine* engine, const char* const* keys, unsigned count, std::string* text,
                             unsigned* tables)
{
    return GetGlobalPathText(engine, keys, count, text, tables);
}

bool ScriptGetGlobalPathText(PixScriptEngine* engine, const ScriptPathKey* const* keys, unsigned count,
                             std::string* text, unsigned* tables)
{
    return GetGlobalPathText(engine, keys, count, text, tables);
}

// Engines of another class, and a null pointer, give null from the cast and are ignored.
void ScriptCollectorLetGo(PixScriptEngine* engine, const ScriptValue& value)
{
    if (auto* e = dynamic_cast<LuaEngine1*>(engine)) e->letCollectorGo(value);
}
