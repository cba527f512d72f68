// The ePob manager: the state machine that follows the pilot and the briefcase, the manifest of
// ePobs with their "/p_gamekit" subtrees, the script loads (three attempts per ePob; a framework
// script that fails waits for the engine's asset reload) and the readers of the tables the scripts
// fill.
#include "Pob/EpobManager.h"

#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Pob/PobBriefcase.h"
#include "Pob/PobDirectory.h"
#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Drives everything from step: it advances a numbered state by at most one transition, then starts
// a script load if none is running. State 1 waits for a nonzero pilot, 2 for a ready briefcase, 3
// for the framework and the manifest's scripts, and 4 is the settled state that watches for a
// pilot change or an invalidated cache. Notifications and the briefcase scan feed the manifest,
// the manifest feeds the loads, and the loaded scripts fill Lua tables that the query methods read
// directly. Callbacks only record results; finished requests are freed, and a whole reset is done,
// from a later step.
LogFacilityHandle sLog(u"Pob");

// Loaded with poid 0, and that zero in loadingPoid_ is how the callbacks tell the framework from
// an ePob script.
const WChar kFrameworkScript[] = u"gamekit/gamekitframework.zs";

inline unsigned long long Ull(u64 v) { return v; }


// The type alone is not enough: a pob that carries PobFlagsIsPart is left out of the manifest.
bool IsEpob(u64 type, u64 flags)
{
    return type == PobTypeGameKitExtension && (flags & PobFlagsIsPart) == 0;
}

// Null and empty text count as a valid 0, while a sign, a space or any other non-digit makes the
// result false and leaves the output alone.
bool DecimalStatus(const StringId& value, u64* out)
{
    if (value.isNull() || *value.chars() == 0) {
        *out = 0;
        return true;
    }
    u64 v = 0;
    for (const WChar* p = value.chars(); *p != 0; ++p) {
        // The limit is tested before multiplying, so v * 10 + 9 cannot wrap. The greatest prefix
        // let through is 1844674407370955160, which makes 18446744073709551609 the largest value
        // accepted.
        if (*p < u'0' || *p > u'9' || v > (~u64(0) - 9) / 10) return false;
        v = v * 10 + static_cast<u64>(*p - u'0');
    }
    *out = v;
    return true;
}

// One ePob of the manifest.
class EpobInfo final : public PixRequester, public PixOidpropSubtreeUser
{
public:
    EpobInfo(u64 poid, std::u16string script) : poid(poid), script(std::move(script)) {}
    ~EpobInfo() { unsubscribe(); }

    // A request still under way is cancelled and replaced, but a subtree already held is kept and
    // nothing new is asked for.
    void subscribe(PixOidpropManager* oidprop)
    {
        if (PixRequest* r = request_) {
            ZLOG(sLog, 4, u"Cancelling stale oidprop subtree request\n");
            request_ = nullptr;
            r->cancelRequest();
        }
        if (subtree_ != nullptr || oidprop == nullptr) return;
        PixTaskRequest* r = oidprop->newGetSubtreeRequest(poid, StringId(u"/p_gamekit"), StringId(), &loading_);
        if (r == nullptr) return;
        // Stored before the start, because the request may finish inside startRequest.
        // onRequestComplete then clears request_, and a later assignment would bring back a
        // finished request.
        request_ = r;
        r->setRequester(this);
        r->startRequest();
    }
    // Ends either stage, the pending fetch or the held subtree. Each member is cleared before the
    // outside call, so a callback during it cannot lead to a second release.
    void unsubscribe()
    {
        if (PixRequest* r = request_) {
            request_ = nullptr;
            r->cancelRequest();
        }
        if (PixOidpropSubtree* s = subtree_) {
            subtree_ = nullptr;
            if (user_ != nullptr) s->removeUser(user_);
            user_ = nullptr;
            s->release();
        }
    }
    // False means not known yet or not a number, which differs from true with 0 for an empty
    // value. The value is read from the tree on each call, so there is no cached copy to go stale.
    bool status(u64* out)
    {
        if (subtree_ == nullptr || subtree_->rootNode() == nullptr) return false;
        return DecimalStatus(subtree_->rootNode()->value(), out);
    }
    // A fetch in progress counts too, which keeps claim from cancelling and restarting it. After a
    // failed fetch both pointers are null, so the next claim tries again.
    bool subscribed() const { return subtree_ != nullptr || request_ != nullptr; }

    // --- PixRequester ---
    void onRequestComplete() override
    {
        request_ = nullptr;
        subtree_ = loading_;
        loading_ = nullptr;
        if (subtree_ != nullptr) user_ = subtree_->addUser(this);
    }
    void onRequestError(int code, const WChar* text) override
    {
        request_ = nullptr;
        ZLOG(sLog, 2, u"PobExtensionPobInfo::onRequestError - error getting epob status for Poid: %llu. Error: %d: %s.\n",
             Ull(poid), code, text != nullptr ? text : u"");
    }

    // --- PixOidpropSubtreeUser ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    // Nothing is stored, since status reads the tree itself; the call only serves to log a value
    // that cannot be read as a number.
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override
    {
        u64 value = 0;
        if (!status(&value))
            ZLOG(sLog, 3, u"PobExtensionPobInfo::onNodeValueChanged - got notified poid %lld changed, but no new data found\n",
                 static_cast<long long>(poid));
    }
    // Only forgets the pointers, as the subtree is going away by itself. Afterwards subscribed is
    // false, so a claim can fetch it again.
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        subtree_ = nullptr;
        user_ = nullptr;
    }

    u64 poid;
    std::u16string script;
    // Together with failures this decides whether a script is still due: it is not once loaded is
    // true or the attempts are used up. putIntoManifest resets both when the script name changes.
    bool loaded = false;
    int failures = 0;

private:
    PixOidpropSubtree* loading_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    PixRequest* request_ = nullptr;
};

class EpobManager final : public PoxEpobManager,
                          public PixEpobManager,
                          public PixPobNotificationSink,
                          public PixScriptEngineUser
{
public:
    // The order matters: first no more notifications can arrive, then the running load is
    // cancelled while the engine that made it still exists, then the entries drop their subtrees,
    // and the engine goes last.
    ~EpobManager() override
    {
        unregister();
        releaseLoad();
        manifest_.clear();
        releaseEngine();
    }

    // --- PoxEpobManager ---
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setPilotDoid(u64 doid) override
    {
        ZLOG(sLog, 4, u"EpobMgr: Pilot changing from %llu to %llu\n", Ull(pilot_), Ull(doid));
        // Compared before pilot_ is overwritten. While the framework is not loaded no ePob script
        // has run in this engine, so a change at that time raises no flag. The reset itself is
        // left to step.
        if (doid != pilot_ && frameworkLoaded_) pilotChanged_ = true;
        pilot_ = doid;
    }
    void step() override;
    int state() override { return state_; }
    PixEpobManager* pixEpobManager() override { return this; }
    PixScriptEngine* scriptEngine() override { return engine_; }

    void startOperating() override
    {
        createEngine();
        setState(1);
    }
    void stopOperating() override
    {
        unregister();
        releaseLoad();
    }

    // --- PixEpobManager ---
    bool isSynced() override { return state_ == 4 && frameworkLoaded_; }
    bool isSyncing() override { return state_ == 3 && frameworkLoaded_; }
    u64 pilotDoid() override { return pilot_; }
    u32 numLayoutEntries(const WChar* layoutId) override
    {
        // A table result also proves that engine_ is set, because entryOf returns nil without an
        // engine. The same holds for pobList, so their callers need no separate null check.
        const ScriptValue list = entryOf("LAYOUT_CLASSES", layoutId);
        return list.isTable() ? static_cast<u32>(engine_->tableLength(list)) : 0;
    }
    bool layoutEntry(const WChar* layoutId, u32 index, PobExtensionDescriptor* out) override
    {
        const ScriptValue list = entryOf("LAYOUT_CLASSES", layoutId);
        if (!list.isTable() || out == nullptr) return false;
        // The interface counts from 0 and Lua from 1, so index 0 reads element 1.
        if (!readDescriptor(engine_->getTableIndex(list, index + 1), out)) return false;
        u64 count = 0;
        // False also means that no counted entry of the piece is available to the pilot. The
        // descriptor has already been filled in by then, so callers must go by the return value,
        // not by the contents of out.
        return ownedCount(out->id.c_str(), &count);
    }
    u32 numPobsOfPieceClass(const WChar* pieceId) override
    {
        const ScriptValue list = pobList(pieceId);
        return list.isTable() ? static_cast<u32>(engine_->tableLength(list)) : 0;
    }
    // Reports the raw entry, without the briefcase check that ownedCount makes. Either output may
    // be null, and neither is written unless both fields are numbers.
    bool nthPobOfPieceClass(const WChar* pieceId, u32 index, u64* poid, u64* count) override
    {
        const ScriptValue list = pobList(pieceId);
        if (!list.isTable()) return false;
        const ScriptValue entry = engine_->getTableIndex(list, index + 1);
        if (!entry.isTable()) return false;
        const ScriptValue p = field(entry, "poid"), c = field(entry, "count");
        if (!p.isNumber() || !c.isNumber()) return false;
        if (poid != nullptr) *poid = p.toUint64();
        if (count != nullptr) *count = c.toUint64();
        return true;
    }
    u32 numKitContents() override
    {
        if (runMode() != RunModeOperating || engine_ == nullptr) return 0;
        const ScriptValue kit = engine_->getGlobal("KIT_CONTENTS");
        return kit.isTable() ? static_cast<u32>(engine_->tableLength(kit)) : 0;
    }
    bool kitContent(u32 index, PobExtensionDescriptor* out) override
    {
        if (engine_ == nullptr || out == nullptr) return false;
        const ScriptValue kit = engine_->getGlobal("KIT_CONTENTS");
        if (!kit.isTable()) return false;
        const ScriptValue entry = engine_->getTableIndex(kit, index + 1);
        if (!entry.isTable()) return false;
        // A kit entry is itself a table whose first element is the piece id; the descriptor then
        // comes from PIECE_CLASSES, so an id unknown there gives false.
        const ScriptValue id = engine_->getTableIndex(entry, 1);
        if (!id.isString()) return false;
        return pieceDescriptor(static_cast<const WChar*>(id), out);
    }
    bool pieceDescriptorForPoid(u64 poid, std::u16string* pieceId, PobExtensionDescriptor* out) override;
    bool ownedCount(const WChar* pieceId, u64* count) override;
    // Answers for poids in the manifest only, and false covers an unknown poid, a fetch not
    // finished and an unreadable value alike.
    bool epobStatus(u64 poid, u64* status) override
    {
        auto found = manifest_.find(poid);
        return found != manifest_.end() && status != nullptr && found->second->status(status);
    }
    u64 lastLoadedPoid() override { return lastLoaded_; }
    // Acts only on a known entry that has neither a subtree nor a fetch in progress, so repeated
    // claims are harmless. The claimant's number is used for the log only.
    void claim(u64 poid, u64 claimant) override
    {
        auto found = manifest_.find(poid);
        if (found == manifest_.end() || found->second->subscribed()) return;
        ZLOG(sLog, 4, u"EpobMgr: Subscribing to oidprops for poid %llu in response to claim(%llu)\n", Ull(poid), Ull(claimant));
        found->second->subscribe(oidprop());
    }
    bool pieceDescriptor(const WChar* pieceId, PobExtensionDescriptor* out) override
    {
        return out != nullptr && readDescriptor(entryOf("PIECE_CLASSES", pieceId), out);
    }

    // --- PixPobNotificationSink ---
    void onPobNotification(PobMessage* message, bool) override
    {
        if (message == nullptr) return;
        if (message->type == PobMessageTypeInvalidateCache) {
            // Only a flag is set here, since dropping the manifest and the engine inside a
            // notification could pull them from under running code. The flag is kept through the
            // other states until step handles it in state 4.
            invalidated_ = true;
            return;
        }
        if (!IsEpob(message->pobType, message->flags)) return;
        // The message may come in any state once the sink is registered. An entry added after the
        // sync is loaded by startNextLoad while the state stays 4.
        if (message->type == PobMessageTypeAdd)
            putIntoManifest(message->poid, message->url);
        else if (message->type == PobMessageTypeRemove && engine_ != nullptr)
            engine_->callFunctionIfDefined("removePoidFromPieceTables", ScriptValue(message->poid));
    }

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue) override
    {
        ZLOG(sLog, 4, u"EpobMgr: onGetAndExecuteScriptComplete file: %s\n", name.chars());
        loaded(name);
    }
    // Treated like a first success. This is the way out for a framework script that failed: its
    // request is still in load_, and the reload lets loaded clear it and mark the framework as
    // ready.
    void onScriptReload(StringId name, void*, ScriptValue) override
    {
        ZLOG(sLog, 4, u"EpobMgr: onScriptReload file: %s\n", name.chars());
        loaded(name);
    }
    void onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text) override;

private:
    PoPobBriefcase* briefcase() { return env_ != nullptr ? GetPobBriefcase(env_) : nullptr; }
    PixOidpropManager* oidprop() { return env_ != nullptr ? GetOidpropManager(env_) : nullptr; }
    void setState(int state)
    {
        ZLOG(sLog, 4, u"EpobMgr: state changed from %d to %d\n", state_, state);
        state_ = state;
    }
    // Replaces the engine with an empty Lua state, so frameworkLoaded_ must fall back to false and
    // the framework is the next thing to load. A running load has to be released beforehand, or
    // load_ would keep startNextLoad from starting it.
    void createEngine()
    {
        ZLOG(sLog, 4, u"EpobMgr: Creating script engine\n");
        releaseEngine();
        engineObject_ = NewScriptLuaEngine1();
        engineObject_->setEventQueue(queue_ != nullptr ? queue_ : DefaultEventQueue());
        engineObject_->setEnvironment(env_);
        engineObject_->setName(StringId(u"EpobManager"));
        engineObject_->setRunMode(RunModeOperating);
        engine_ = engineObject_->myScriptEngine();
        frameworkLoaded_ = false;
    }
    void releaseEngine()
    {
        // Finished requests came from this engine, so they are freed before it is deleted.
        releaseFinished();
        if (PoxScriptLuaEngine1* e = engineObject_) {
            engineObject_ = nullptr;
            engine_ = nullptr;
            e->deleteMe();
        }
    }
    // Cancels the load in progress and also frees those that have reported. load_ is cleared
    // first, so a call coming back during the cancel does not see it.
    void releaseLoad()
    {
        if (PixRequest* r = load_) {
            load_ = nullptr;
            r->cancelRequest();
        }
        releaseFinished();
    }
    // Requests that reported are freed outside their reports.
    void releaseFinished()
    {
        std::vector<PixRequest*> done;
        // Swapping into a local list leaves the member empty, so a request added while these are
        // being freed goes into a fresh list and does not disturb the loop.
        done.swap(finished_);
        for (PixRequest* r : done) r->cancelRequest();
    }
    void unregister()
    {
        if (!registered_) return;
        ZLOG(sLog, 4, u"EpobMgr: UN-registering as pob notification sink.\n");
        // Cleared even when the briefcase or its source can no longer be reached, so state 2 will
        // register again with whatever source it finds.
        registered_ = false;
        if (PoPobBriefcase* b = briefcase())
            if (PixPobNotificationSource* source = b->notificationSource()) source->removePobNotificationSink(this);
    }
    void scanBriefcase(PoPobBriefcase* b)
    {
        const u32 n = b->numPobs();
        ZLOG(sLog, 4, u"EpobMgr: Scanning PobBriefcase for ePobs (%d entries)\n", static_cast<int>(n));
        int found = 0;
        for (u32 i = 0; i < n; ++i) {
            PiPob* pob = b->nthPob(i);
            if (pob == nullptr || !IsEpob(pob->type(), pob->flags())) continue;
            putIntoManifest(pob->poid(), pob->url());
            ++found;
        }
        ZLOG(sLog, 4, u"EpobMgr: found %d relevant ePobs in PobBriefcase\n", found);
    }
    // Safe to call twice for one poid: with the same script the entry, its load state and its
    // subtree all stay. A different script name makes it due again with a full set of attempts but
    // keeps the subscription, which depends on the poid and not on the script.
    void putIntoManifest(u64 poid, const WChar* url)
    {
        const std::u16string script = url != nullptr ? url : u"";
        auto found = manifest_.find(poid);
        if (found != manifest_.end()) {
            if (found->second->script != script) {
                ZLOG(sLog, 4, u"EpobMgr: patching scriptname from pid %s to epob %s\n", found->second->script.c_str(),
                     script.c_str());
                found->second->script = script;
                found->second->loaded = false;
                found->second->failures = 0;
            }
        } else {
            auto info = std::make_unique<EpobInfo>(poid, script);
            // Taken before the move, which leaves info empty.
            EpobInfo* made = info.get();
            manifest_.emplace(poid, std::move(info));
            made->subscribe(oidprop());
        }
        allowNext_ = true;
    }
    // Entries without a script never hold up the sync, and neither do those that have used all
    // their attempts, so one broken script cannot keep the manager in state 3.
    bool pending() const
    {
        for (const auto& [poid, info] : manifest_)
            if (!info->script.empty() && !info->loaded && info->failures < EpobScriptLoadAttempts) return true;
        return false;
    }
    void startNextLoad();
    void loadScript(const std::u16string& name, u64 poid)
    {
        ZLOG(sLog, 4, u"EpobManager::loadScript( '%s' for poid %llu) requesting script load", name.c_str(), Ull(poid));
        // Name and poid are set before the request starts because the callbacks rely on them to
        // know which load has ended, and the request may report before startRequest returns. load_
        // is stored before the start for the same reason.
        loadingName_ = name;
        loadingPoid_ = poid;
        PixTaskRequest* r = engine_->newGetAndExecuteScriptRequest(StringId(name.c_str()), this, nullptr);
        if (r == nullptr) return;
        load_ = r;
        r->startRequest();
    }
    // Must come before the request, as the script runs as part of it. pieceScriptPoid is also read
    // back in finishLoad when the load reports.
    void setLoadGlobals(const std::u16string& name, u64 poid)
    {
        engine_->setGlobal("epobAssetName", ScriptValue(name.c_str()));
        engine_->setGlobal("pieceScriptPoid", ScriptValue(poid));
        engine_->setGlobal("insideGamekit", ScriptValue(1));
        engine_->setGlobal("insideEpobManager", ScriptValue(1));
        engine_->setGlobal("pieceScriptName", ScriptValue(name.c_str()));
    }
    void resetLoadGlobals()
    {
        engine_->setGlobal("epobAssetName", ScriptValue::nil());
        engine_->setGlobal("pieceScriptName", ScriptValue::nil());
        // Zero rather than nil, but with the same effect in finishLoad: it means that no poid is
        // named, so loadingPoid_ is used.
        engine_->setGlobal("pieceScriptPoid", ScriptValue(0));
    }
    // The request that reported is kept for release; the poid is the one the globals name.
    EpobInfo* finishLoad()
    {
        // The request is the one making this call, so it cannot be freed here; the next
        // releaseFinished does it. Clearing load_ and setting allowNext_ lets the next step start
        // another load.
        if (load_ != nullptr) finished_.push_back(load_);
        load_ = nullptr;
        allowNext_ = true;
        // The framework has no manifest entry. Callers must look at loadingPoid_ themselves, as
        // null is also the result for a poid that has left the manifest.
        if (loadingPoid_ == 0) return nullptr;
        const ScriptValue named = engine_ != nullptr ? engine_->getGlobal("pieceScriptPoid") : ScriptValue();
        // With loadingPoid_ 55, a global of 0 or one that is not a number credits entry 55, while
        // a global of 77 credits entry 77.
        const u64 poid = named.isNumber() && named.toUint64() != 0 ? named.toUint64() : loadingPoid_;
        auto found = manifest_.find(poid);
        return found != manifest_.end() ? found->second.get() : nullptr;
    }
    void loaded(const StringId& name)
    {
        const bool framework = loadingPoid_ == 0;
        EpobInfo* info = finishLoad();
        if (framework) {
            frameworkLoaded_ = true;
            return;
        }
        if (info == nullptr) return;
        info->loaded = true;
        info->failures = 0;
        ZLOG(sLog, 4, u"EpobMgr: epob script %s loaded. (assetName: %s)(poid:%llu)\n", info->script.c_str(),
             name.isNull() ? u"" : name.chars(), Ull(info->poid));
        lastLoaded_ = info->poid;
        resetLoadGlobals();
    }
    // Cancels the load before the entries and the engine go. The new engine starts without the
    // framework, and state 1 leads through the whole sequence again with the current pilot. The
    // sink registration survives, which is why state 2 checks registered_.
    void releasePilotData()
    {
        ZLOG(sLog, 4, u"EpobMgr: Releasing current pilot info \n");
        releaseLoad();
        ZLOG(sLog, 4, u"EpobMgr: Purging poid manifest of %d entries \n", static_cast<int>(manifest_.size()));
        manifest_.clear();
        ZLOG(sLog, 4, u"EpobMgr: Purging lua tables \n");
        if (engine_ != nullptr) engine_->callFunctionIfDefined("resetPieceTables");
        createEngine();
        setState(1);
    }
    // Uses engine_ without a check, so the table passed in must have come from the current engine.
    ScriptValue field(const ScriptValue& table, const char* key) { return engine_->getTableValue(table, ScriptValue(key)); }
    // GLOBAL[id] of a table global, or nil.
    ScriptValue entryOf(const char* global, const WChar* id)
    {
        if (engine_ == nullptr || id == nullptr) return ScriptValue();
        const ScriptValue table = engine_->getGlobal(global);
        return table.isTable() ? engine_->getTableValue(table, ScriptValue(id)) : ScriptValue();
    }
    ScriptValue pobList(const WChar* pieceId)
    {
        const ScriptValue piece = entryOf("PIECE_CLASSES", pieceId);
        return piece.isTable() ? field(piece, "pobList") : ScriptValue();
    }
    // All four fields are checked before anything is written, so a failed call leaves out as it
    // was. Its script text is cleared because a piece class has none; pieceDescriptorForPoid fills
    // it from the pob entry.
    bool readDescriptor(const ScriptValue& piece, PobExtensionDescriptor* out)
    {
        if (!piece.isTable()) return false;
        const ScriptValue id = field(piece, "id"), layout = field(piece, "layoutClass"), name = field(piece, "name"),
                          script = field(piece, "scriptName");
        if (!id.isString() || !layout.isString() || !name.isString() || !script.isString()) return false;
        out->id = static_cast<const WChar*>(id);
        out->layoutClass = static_cast<const WChar*>(layout);
        out->name = static_cast<const WChar*>(name);
        out->scriptName = static_cast<const WChar*>(script);
        out->script.clear();
        return true;
    }
    // Tells whether the poid is in the briefcase now; without a briefcase nothing is held.
    bool held(u64 poid)
    {
        PoPobBriefcase* b = briefcase();
        return b != nullptr && b->pob(poid) != nullptr;
    }

    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    u64 pilot_ = 0;
    int state_ = 0;
    bool registered_ = false;
    bool frameworkLoaded_ = false;
    // Cleared when an ePob load starts and set again when it reports or when the manifest is
    // touched. It works beside load_, which alone prevents two loads at once.
    bool allowNext_ = true;
    bool pilotChanged_ = false;
    bool invalidated_ = false;
    PoxScriptLuaEngine1* engineObject_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixRequest* load_ = nullptr;
    // Requests that have reported but are not yet freed, because freeing them inside their own
    // callback would destroy the caller.
    std::vector<PixRequest*> finished_;
    std::u16string loadingName_;
    u64 loadingPoid_ = 0;
    u64 lastLoaded_ = 0;
    std::map<u64, std::unique_ptr<EpobInfo>> manifest_;
    // Names of framework scripts whose failure has been logged. It is not emptied with the engine,
    // so one name is logged once in the manager's lifetime.
    std::set<std::u16string> reported_;
};

void EpobManager::step()
{
    if (runMode() != RunModeOperating) return;
    // Done at the top, outside the callbacks of the requests being freed.
    releaseFinished();
    switch (state_) {
    case 1:
        if (pilot_ != 0) {
            ZLOG(sLog, 4, u"EpobMgr: Saw new pilot logon (avoid %llu)\n", Ull(pilot_));
            setState(2);
        }
        break;
    case 2:
        if (PoPobBriefcase* b = briefcase(); b != nullptr && b->isReady()) {
            ZLOG(sLog, 4, u"EpobMgr: Briefcase is available.\n");
            // Registering before the scan leaves no gap in which an added pob could be missed. A
            // pob seen both ways does no harm, since putIntoManifest merges by poid.
            if (!registered_ && b->notificationSource() != nullptr) {
                ZLOG(sLog, 4, u"EpobMgr: Registering as pob notification sink.\n");
                b->notificationSource()->addPobNotificationSink(this);
                registered_ = true;
            }
            scanBriefcase(b);
            setState(3);
        }
        break;
    case 3:
        // An empty manifest has nothing pending, so a pilot without ePobs is synced as soon as the
        // framework is loaded.
        if (frameworkLoaded_ && !pending()) {
            ZLOG(sLog, 4, u"EpobMgr: Done sync-ing to new pilot's (av: %llu) epobs.\n", Ull(pilot_));
            pilotChanged_ = false;
            setState(4);
        }
        break;
    case 4:
        if (pilotChanged_ || invalidated_) {
            pilotChanged_ = false;
            invalidated_ = false;
            releasePilotData();
        }
        break;
    default:
        break;
    }
    // Runs in every state, so the framework can already load while state 1 waits for a pilot.
    startNextLoad();
}

void EpobManager::startNextLoad()
{
    // One load at a time, because the globals and loadingPoid_ can describe only one.
    if (load_ != nullptr || engine_ == nullptr) return;
    if (!frameworkLoaded_) {
        loadScript(kFrameworkScript, 0);
        return;
    }
    if (!allowNext_) return;
    // The map is ordered by poid and the search begins at the front each time. A script that
    // failed is therefore tried again before those with higher poids, until it loads or uses up
    // its attempts.
    for (auto& [poid, info] : manifest_) {
        if (info->script.empty() || info->loaded || info->failures >= EpobScriptLoadAttempts) continue;
        allowNext_ = false;
        setLoadGlobals(info->script, info->poid);
        ZLOG(sLog, 4, u"EpobMgr: Starting ePob script load: %s (poid %lld)\n", info->script.c_str(),
             static_cast<long long>(info->poid));
        loadScript(info->script, info->poid);
        return;
    }
}

void EpobManager::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    const bool framework = loadingPoid_ == 0;
    // The framework has no attempt limit: its failure is reported once per name, and its request
    // is kept, so that no step asks again; the engine restarts it when the assets are reloaded.
    if (framework && !reported_.insert(loadingName_).second) return;
    ZLOG(sLog, 3, u"EpobMgr: onGetAndExecuteScriptError file: %s error: %s\n", name.isNull() ? u"" : name.chars(),
         text != nullptr ? text : u"");
    if (framework) return;
    // Frees the slot first, so the next step can retry this script or go on to another even when
    // the entry is no longer in the manifest.
    EpobInfo* info = finishLoad();
    if (info == nullptr) return;
    ++info->failures;
    if (info->failures < EpobScriptLoadAttempts)
        ZLOG(sLog, 3, u"EpobMgr: Attempt #%d to load script %s failed for poid %llu\n", info->failures,
             info->script.c_str(), Ull(info->poid));
    else
        ZLOG(sLog, 2, u"tag=c254511c EpobMgr: Unable to load: %s Check asset for defects.\n", info->script.c_str());
    resetLoadGlobals();
}

// Adds up the entries of a piece that count for the pilot; false means there were none. Counts 3
// and 2 give 5, but 3 and 0 give 0, because a count of 0 stands for unlimited and wins over the
// sum. A true result with 0 is thus unlimited, not nothing. When the piece has no list, count is
// not written.
bool EpobManager::ownedCount(const WChar* pieceId, u64* count)
{
    const ScriptValue list = pobList(pieceId);
    if (!list.isTable()) return false;
    const int n = engine_->tableLength(list);
    bool any = false;
    bool unlimited = false;
    u64 sum = 0;
    for (int i = 1; i <= n; ++i) {
        const ScriptValue entry = engine_->getTableIndex(list, static_cast<unsigned>(i));
        if (!entry.isTable()) continue;
        const ScriptValue p = field(entry, "poid"), c = field(entry, "count");
        if (!p.isNumber() || !c.isNumber()) continue;
        const u64 poid = p.toUint64();
        // Entries with poid 0 belong to no pob and count without a check; the others count only
        // while the briefcase holds their pob.
        if (poid != 0 && !held(poid)) continue;
        any = true;
        if (c.toUint64() == 0) unlimited = true;
        sum += c.toUint64();
    }
    if (count != nullptr) *count = unlimited ? 0 : sum;
    return any;
}

// Finds the first piece class that lists this poid. The briefcase is checked first, so an entry
// left in the tables for a pob no longer held gives false.
bool EpobManager::pieceDescriptorForPoid(u64 poid, std::u16string* pieceId, PobExtensionDescriptor* out)
{
    if (engine_ == nullptr || out == nullptr || !held(poid)) return false;
    const ScriptValue pieces = engine_->getGlobal("PIECE_CLASSES");
    if (!pieces.isTable()) return false;
    // Walks the classes; bounded by the table's own size.
    for (ScriptValue key = engine_->nextKey(pieces, ScriptValue()); !key.isNil(); key = engine_->nextKey(pieces, key)) {
        const ScriptValue piece = engine_->getTableValue(pieces, key);
        const ScriptValue list = piece.isTable() ? field(piece, "pobList") : ScriptValue();
        if (!list.isTable()) continue;
        const int n = engine_->tableLength(list);
        for (int i = 1; i <= n; ++i) {
            const ScriptValue entry = engine_->getTableIndex(list, static_cast<unsigned>(i));
            if (!entry.isTable()) continue;
            const ScriptValue p = field(entry, "poid");
            if (!p.isNumber() || p.toUint64() != poid) continue;
            // A key that is not a string still matches, but its piece id is reported as empty.
            const WChar* id = key.isString() ? static_cast<const WChar*>(key) : u"";
            if (!readDescriptor(piece, out)) {
                ZLOG(sLog, 3, u"EpobMgr:: Failed pulling descriptor from poid %llu piece %s\n", Ull(poid), id);
                // The search ends here: a match with an incomplete descriptor is a failure, and
                // later classes are not tried.
                return false;
            }
            const ScriptValue script = field(entry, "script");
            if (script.isString()) out->script = static_cast<const WChar*>(script);
            if (pieceId != nullptr) *pieceId = id;
            return true;
        }
    }
    return false;
}

}  // namespace

PoxEpobManager* NewEpobManager()
{
    // The caller owns the new object and gives it the environment, event queue and pilot through
    // the setters; no engine exists until startOperating.
    return new EpobManager();
}
