// The kit's scripts: its own script, which defines the class tables, and the scripts that owned
// items give their pieces. One load runs at a time through the kit's script engine; a script gets
// four attempts.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "ZamtaCore/Heap.h"
#include "GameKit/GameKitExtensionPobInfo.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "Pob/EpobManager.h"
#include "Pob/PobBriefcase.h"
#include "PobMessage/PobMessageFunctions.h"
#include "PobMessage/Pob.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaRequestApi/Request.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

// Compared with the failures counted before the current one: 0, 1 and 2 lead to a retry, 3 ends
// it, which makes four attempts.
constexpr u32 kFailuresBeforeGivingUp = 2;
// Stands in for the count when no record matches the failed script; being above the limit, it
// rules out a retry.
constexpr u32 kMissingRecordAttempts = 100;
constexpr size_t kAssetNameUnits = 64;

// Script names from records and owned items are asset names below the resource root.
bool IsAssetName(const std::u16string& name)
{
    return LocalPathNameStaysBelow(name.c_str(), name.size());
}

}  // namespace

// The engine's answers to the kit's script requests, handed to the kit's script-load face inside
// the kit's domain.
class GameKitScriptLoader final : public PixScriptEngineUser
{
public:
    explicit GameKitScriptLoader(GameKitFramework1* kit) : kit_(kit) {}
    void onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue) override
    {
        kit_->pendingScriptLoad_ = nullptr;
        kit_->onScriptLoaded(name.chars());
    }
    void onGetAndExecuteScriptError(StringId name, void*, int, const WChar*) override
    {
        // Cleared before the handler runs, because the handler may retry from inside this call and
        // startScriptLoad returns at once while a load is pending.
        kit_->pendingScriptLoad_ = nullptr;
        kit_->onScriptLoadFailed(name.chars());
    }
    void onScriptReload(StringId name, void*, ScriptValue) override { kit_->onScriptReloaded(name.chars()); }

private:
    GameKitFramework1* kit_;
};

void GameKitFramework1::startScriptLoad(const WChar* name)
{
    // A call made while a load runs is dropped, not queued. Piece scripts are picked up again from
    // epobScripts_ by startNextEpobScriptLoad.
    if (pendingScriptLoad_ || !name || !*name || !scriptEngine_)
        return;
    const std::u16string script(name);
    const bool kitScript = script == GameKitText(kitScriptName());
    if (!IsAssetName(script)) {
        ZLOG(sLog, 2, u"%llu refused to load script '%s': not an asset name below the resource root\n",
             GameKitUll(doid_), name);
        return;
    }
    if (kitScript)
        kitScriptLoading_ = true;
    if (!scriptLoader_)
        scriptLoader_ = ZAMTA_NEW(GameKitScriptLoader)(this);
    loadingScript_ = script;
    PixTaskRequest* request = scriptEngine_->newGetAndExecuteScriptRequest(GetStringId(name), scriptLoader_, nullptr);
    if (!request)
        return;
    // Set before the start, so that an answer arriving inside startRequest can clear it; set
    // afterwards it would name a finished request and block further loads.
    pendingScriptLoad_ = request;
    request->startRequest();
}

void GameKitFramework1::cancelScriptLoad()
{
    if (PixTaskRequest* request = pendingScriptLoad_) {
        pendingScriptLoad_ = nullptr;
        request->cancelRequest();
    }
    kitScriptLoading_ = false;
}

void GameKitFramework1::releaseScriptLoader()
{
    // A request in flight still refers to this loader as its user, so cancelScriptLoad has to come
    // first. The next startScriptLoad makes a new one.
    delete scriptLoader_;
    scriptLoader_ = nullptr;
}

void GameKitFramework1::onScriptLoaded(const WChar* name)
{
    FidObjectScope inKit(this);
    // The controller goes in before completeScriptLoad marks the kit script loaded and reads the
    // kit's options.
    if (name && GameKitText(kitScriptName()) == name)
        installScriptController();
    completeScriptLoad(name);
}

void GameKitFramework1::onScriptReloaded(const WChar* name)
{
    FidObjectScope inKit(this);
    if (name && GameKitText(kitScriptName()) == name) {
        // Dropped first, so a reloaded script that yields no controller leaves the kit without one
        // instead of with the old one.
        controller_ = nullptr;
        installScriptController();
    }
    completeScriptLoad(name);
}

void GameKitFramework1::installScriptController()
{
    if (!scriptEngine_)
        return;
    const std::u16string script = GameKitText(kitScriptName());
    const ScriptValue function = scriptEngine_->getGlobal("gamekitController");
    if (!function.isFunction()) {
        ZLOG(sLog, 3, u"%llu: kit script %s defines no gamekitController; the kit runs without a script controller\n",
             GameKitUll(doid_), script.c_str());
        return;
    }
    // A script error is logged by the engine and answers nil.
    const ScriptValue made = scriptEngine_->callValue(function);
    // The cast below goes through void* and checks nothing, so this test is what ensures the value
    // really is a controller; nil from a failed call is stopped here too.
    if (!scriptEngine_->isUserType(made, "PixGameKitController")) {
        ZLOG(sLog, 2,
             u"%llu: gamekitController of kit script %s failed or answered no PixGameKitController; the kit runs "
             u"without a script controller\n",
             GameKitUll(doid_), script.c_str());
        return;
    }
    setController(static_cast<PixGameKitController*>(static_cast<void*>(made)));
}

void GameKitFramework1::onScriptLoadFailed(const WChar* name)
{
    FidObjectScope inKit(this);
    pendingScriptLoad_ = nullptr;
    if (name && GameKitText(kitScriptName()) == name)
        controller_ = nullptr;
    retryFailedScriptLoad(name);
}

// Ends a successful load or reload. The kit's own script opens the way for piece scripts by
// setting kitScriptLoaded_; another script is matched to its entry in epobScripts_, and the pieces
// that use it are told.
void GameKitFramework1::completeScriptLoad(const WChar* name)
{
    const std::u16string script = name ? name : u"";
    if (script == GameKitText(kitScriptName())) {
        kitScriptLoading_ = false;
        kitScriptAttempts_ = 0;
        kitScriptLoaded_ = true;
        readKitOptions();
    } else {
        const std::u16string asset = GameKitText(scriptGlobal("epobAssetName"));
        if (asset.size() > kAssetNameUnits)
            ZLOG(sLog, 2, u"tag=86ab5e5d %llu EpobAssetName too long: %s", GameKitUll(doid_), asset.c_str());
        // The item's poid comes back from the global that startNextEpobScriptLoad set, as the
        // engine's answer is passed on with the name alone. Zero or a non-number means no
        // particular item.
        const ScriptValue poidValue = scriptGlobal("pieceScriptPoid");
        const u64 poid = poidValue.isNumber() ? poidValue.toUint64() : 0;
        // Entries already loaded or given up are passed over, so with two items sharing a script
        // and no poid, the first one still waiting is taken.
        int found = findEpobRecord(script.c_str(), poid, true);
        if (found < 0)
            found = findEpobRecord(asset.c_str(), poid, true);
        if (found >= 0) {
            GameKitEpobScript& record = epobScripts_[static_cast<size_t>(found)];
            record.attempts = 0;
            record.loaded = true;
            ZLOG(sLog, 4,
                 u"%llu epob script %s loaded. (assetName: %s)(poid:%llu) (postponing ownership/sanity checks)\n",
                 GameKitUll(doid_), script.c_str(), asset.c_str(), GameKitUll(poid));
            sanityCheckStep_ = currentStep();
            for (u32 s = 0; s < GameKitPieceSlots; ++s) {
                PixGamePiece* piece = pieces_[s];
                if (!piece)
                    continue;
                const std::u16string own = GameKitText(piece->scriptName());
                // With poid 7 only a piece of item 7 is told, even if another piece uses the same
                // script; with poid 0 the name alone decides.
                if ((own != script && own != asset) || (poid != 0 && piece->poid() != poid))
                    continue;
                ZLOG(sLog, 5, u"%llu Notifying component %d that script %s is loaded (poid:%llu)\n", GameKitUll(doid_),
                     static_cast<int>(s + GameKitFirstPieceBlockId), script.c_str(), GameKitUll(poid));
                piece->notifyScriptLoaded();
            }
        }
    }
    if (scriptEngine_) {
        // Cleared so that the next answer is not matched to this item; a poid of 0 matches any.
        scriptEngine_->setGlobal("epobAssetName", ScriptValue::nil());
        scriptEngine_->setGlobal("pieceScriptName", ScriptValue::nil());
        scriptEngine_->setGlobal("pieceScriptPoid", ScriptValue(0));
    }
    swapChoicesStale_ = true;
}

void GameKitFramework1::retryFailedScriptLoad(const WChar* name)
{
    const std::u16string script = name ? name : u"";
    const bool kitScript = script == GameKitText(kitScriptName());
    u32 failures = kMissingRecordAttempts;
    if (kitScript) {
        failures = kitScriptAttempts_++;
        kitScriptLoading_ = false;
    } else {
        const ScriptValue poidValue = scriptGlobal("pieceScriptPoid");
        const int found = findEpobRecord(script.c_str(), poidValue.isNumber() ? poidValue.toUint64() : 0, true);
        if (found >= 0)
            failures = epobScripts_[static_cast<size_t>(found)].attempts++;
    }
    // For a piece script the fourth failure finds no record, since findEpobRecord skips those with
    // attempts above 2, so failures stays 100 and ends the retries; the kit script ends with
    // failures at 3.
    if (failures <= kFailuresBeforeGivingUp) {
        ZLOG(sLog, 3, u"%llu %d attempt to load script %s failed\n", GameKitUll(doid_), static_cast<int>(failures),
             script.c_str());
        // For a piece script the globals still hold the item's name and poid from the first
        // attempt, so they need not be set again.
        startScriptLoad(script.c_str());
        return;
    }
    ZLOG(sLog, 2, u"tag=984aa4fd %llu unable to load asset: %s", GameKitUll(doid_), script.c_str());
    if (kitScript && diraType_ == GameKitSob) {
        ZLOG(sLog, 1, u"tag=9f6f4627 %llu SOB is suiciding since it was unable to load its primary script file - %s",
             GameKitUll(doid_), script.c_str());
        restartKitFid();
    }
}

void GameKitFramework1::restartKitFid()
{
    FidRestart();
}

// Only notes which script an item needs; startNextEpobScriptLoad loads it later. A poid of 0 is
// refused because the lookups read it as any item.
void GameKitFramework1::requestEpobScript(u64 poid, const WChar* script)
{
    const std::u16string name = script ? script : u"";
    if (poid == 0 || name.empty() || name == GameKitText(kitScriptName()))
        return;
    if (!IsAssetName(name)) {
        ZLOG(sLog, 2, u"%llu refused the script '%s' of poid %llu: not an asset name below the resource root\n",
             GameKitUll(doid_), name.c_str(), GameKitUll(poid));
        return;
    }
    bool known = false;
    for (GameKitEpobScript& record : epobScripts_) {
        if (record.poid != poid)
            continue;
        known = true;
        // An item that changed its script counts as not loaded again; a repeat with the same name
        // leaves the entry alone, so requesting twice does not load twice.
        if (record.script != name) {
            record.script = name;
            record.loaded = false;
        }
    }
    if (!known)
        epobScripts_.push_back({poid, name, 0, false});
    const bool pilotHere = thisPlaceZoneIsKitZone() && pilotCanManipulate();
    if (!epobRecord(poid)) {
        GameKitExtensionPobInfo* record = makeEpobRecord(poid);
        if (diraType_ == GameKitSob || pilotHere)
            record->hookUpOidprop(oidpropManager());
    }
    // Comes after the block above because a known item may still lack its extension record, while
    // the claim is made only for a new one.
    if (known)
        return;
    if (PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr)
        if (pilotHere)
            epob->claim(poid, kitDoid());
}

void GameKitFramework1::startNextEpobScriptLoad()
{
    if (pendingScriptLoad_ || !kitScriptLoaded_ || !scriptEngine_)
        return;
    // Tells stepEpobScripts whether to keep calling at the faster pace; it drops once no entry is
    // left to load.
    epobLoadsWaiting_ = false;
    for (const GameKitEpobScript& record : epobScripts_) {
        if (record.script.empty() || record.loaded || record.attempts >= 3)
            continue;
        epobLoadsWaiting_ = true;
        // Set before the load, so they are in place while the script runs and when
        // completeScriptLoad or retryFailedScriptLoad reads them back.
        scriptEngine_->setGlobal("epobAssetName", ScriptValue(record.script.c_str()));
        scriptEngine_->setGlobal("pieceScriptPoid", ScriptValue(record.poid));
        scriptEngine_->setGlobal("insideGamekit", ScriptValue(1));
        scriptEngine_->setGlobal("pieceScriptName", ScriptValue(record.script.c_str()));
        ZLOG(sLog, 4, u"%s %llu Starting ePob script load: %s (poid %lld)\n", roleText(), GameKitUll(doid_),
             record.script.c_str(), static_cast<long long>(record.poid));
        startScriptLoad(record.script.c_str());
        return;
    }
}

// Returns the index of the first match or -1. A null name counts as empty, and poid 0 matches on
// the name alone.
int GameKitFramework1::findEpobRecord(const WChar* name, u64 poid, bool notLoadedOnly) const
{
    const std::u16string script = name ? name : u"";
    for (size_t i = 0; i < epobScripts_.size(); ++i) {
        const GameKitEpobScript& record = epobScripts_[i];
        if (record.script != script || (poid != 0 && record.poid != poid))
            continue;
        if (notLoadedOnly && (record.loaded || record.attempts > kFailuresBeforeGivingUp))
            continue;
        return static_cast<int>(i);
    }
    return -1;
}

bool GameKitFramework1::isScriptLoaded(const WChar* name, u64 poid) const
{
    const std::u16string script = name ? name : u"";
    if (script.empty() || script == GameKitText(kitScriptName()))
        return kitScriptLoaded_;
    for (const GameKitEpobScript& record : epobScripts_)
        if (record.loaded && record.script == script && (poid == 0 || record.poid == poid))
            return true;
    return false;
}

void GameKitFramework1::stepEpobScripts()
{
    const u64 step = static_cast<u64>(currentStep());
    // The low five bits of the step must equal those of the doid, so kits with different low bits
    // spread their full passes over 32 steps: doid 37 gives 5, hence steps 5, 37 and 69. In
    // between, waiting loads are started on steps divisible by 4.
    if (((step ^ doid_) & 31) != 0) {
        if (epobLoadsWaiting_ && step % 4 == 0)
            startNextEpobScriptLoad();
        return;
    }
    startNextEpobScriptLoad();
    if (diraType_ == GameKitClob)
        scanPilotItems();
}

void GameKitFramework1::scanPilotItems()
{
    const u64 pilot = pilotDoid();
    const bool inZone = thisPlaceZoneIsKitZone();
    const bool may = playerCanManipulate(pilot);
    PoPobBriefcase* briefcase = environment_ ? GetPobBriefcase(environment_) : nullptr;
    // Leaves before the scanned state is updated, so the scan is tried again at the next pass.
    if (!briefcase || !briefcase->isReady() || kitSuspended_ || !activityZone_ || !kitScriptLoaded_ || logic_)
        return;
    PixActivityZone* placeZone = nullptr;
    if (PixThisPlaceManager* places = GetThisPlaceManager(environment_))
        placeZone = places->zoneOfPilot();
    const u64 zoneDoid = activityZone_->doid();
    if (!rescanOwnedItems_ && scannedPilot_ == pilot && scannedZoneDoid_ == zoneDoid &&
        scannedActivityZone_ == activityZone_ && scannedPlaceZone_ == placeZone && scannedMay_ == may)
        return;
    scannedPilot_ = pilot;
    scannedZoneDoid_ = zoneDoid;
    scannedActivityZone_ = activityZone_;
    scannedPlaceZone_ = placeZone;
    scannedMay_ = may;
    // A pilot come to decorate here finds the saved layouts listed.
    if (!rescanOwnedItems_ && may && inZone)
        scanLayoutDirectory();
    // Done before the return below, so a pilot who may no longer decorate causes no more
    // notifications, and before the new registration, so the kit is not registered twice.
    stopListeningToBriefcase();
    if (!may || !inZone)
        return;
    releaseAllEpobRecords();
    const u32 entries = briefcase->numPobs();
    ZLOG(sLog, 4, u"%llu Scanning PobBriefcase for ePobs (%d entries)\n", GameKitUll(doid_), static_cast<int>(entries));
    int relevant = 0;
    for (u32 i = 0; i < entries; ++i)
        if (PiPob* pob = briefcase->nthPob(i))
            if (pob->type() == PobTypeGameKitExtension)
                ++relevant;
    ZLOG(sLog, 4, u"%llu Found %d relevant ePobs in PobBriefcase\n", GameKitUll(doid_), relevant);
    ZLOG(sLog, 4, u"%llu Adding scripts for epobs dropped by people other than ourselves.\n", GameKitUll(doid_));
    int found = 0;
    for (u32 s = 0; s < GameKitPieceSlots; ++s) {
        const GamePieceStandardConfig& r = pieceRecords_.pieces[s];
        if (!pieces_[s] || r.piecePoid == 0)
            continue;
        requestEpobScript(r.piecePoid, GameKitText(r.pieceScriptId).c_str());
        ++found;
    }
    ZLOG(sLog, 4, u"%llu Found %d relevant ePobs\n", GameKitUll(doid_), found);
    swapChoicesStale_ = true;
    // Lowered only after a full scan, so a request made while the pilot may not decorate stays
    // open.
    rescanOwnedItems_ = false;
    if (PixPobNotificationSource* source = briefcase->notificationSource()) {
        source->addPobNotificationSink(this);
        listenedBriefcase_ = source;
    }
}

void GameKitFramework1::stopListeningToBriefcase()
{
    if (PixPobNotificationSource* source = listenedBriefcase_) {
        listenedBriefcase_ = nullptr;
        source->removePobNotificationSink(this);
    }
}

void GameKitFramework1::onPobNotification(PobMessage* message, bool)
{
    if (!message)
        return;
    const bool kitItemChanged = message->type >= PobMessageTypeAdd && message->type <= PobMessageTypeChange &&
                                message->pobType == PobTypeGameKitExtension && message->flags == 0;
    // Only a mark is set; the scan follows at a later full pass of stepEpobScripts, so a burst of
    // messages costs one scan. An invalidated cache counts whatever the item type.
    if (kitItemChanged || message->type == PobMessageTypeInvalidateCache)
        rescanOwnedItems_ = true;
}

