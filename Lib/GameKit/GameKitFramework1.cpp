#include "GameKit/GameKitFramework1.h"

#include "GameKit/GameKitEditable.h"

#include "Dob/DobFunctions.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKit/GameKitLog.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/WobClock.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u32 kPieceStdConfigCode = 144;
constexpr s64 kZoneLookupInterval = 60;
constexpr s64 kOwnershipScanDelay = 10800;
constexpr u64 kControllerStepMask = 31;
constexpr u64 kReevaluateMask = 1023;
constexpr u8 kFirstAllocatedIndex = 156;
constexpr u32 kDefaultMaxPieces = 64;
constexpr u32 kKitScriptRetries = 3;

// Environment names of the kit, interned once and kept for the process.
const StringId& PilotDoidName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"pilotDoid"));
    return *n;
}
const StringId& DecoratorModeName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"decoratorMode"));
    return *n;
}
const StringId& HighlighterName()
{
    static const StringId* const n = ZAMTA_NEW_LEAKY(StringId)(GetStringId(u"labelObjectHighlights"));
    return *n;
}

bool IsPieceBlock(u32 id)
{
    return id >= GameKitFirstPieceBlockId && id <= GameKitLastPieceBlockId;
}
bool IsPlayerBlock(u32 id)
{
    return id >= GameKitFirstPlayerBlockId && id <= GameKitLastPlayerBlockId;
}
bool IsHistoryBlock(u32 id)
{
    return id >= GameKitFirstHistoryBlockId && id < GameKitFirstHistoryBlockId + GameKitHistoryBlocks;
}

std::u16string Text(const StringIdLeaky& s)
{
    return s.isNull() ? std::u16string() : std::u16string(s.chars());
}

void SendTbuf(PiTbufSink* sink, PoTbuf* tbuf)
{
    if (!tbuf)
        return;
    if (!sink || !sink->doTbuf(tbuf))
        tbuf->deleteMe(TBUF_HERE);
}

}  // namespace

GameKitFramework1* NewGameKitFramework1()
{
    return ZAMTA_NEW(GameKitFramework1);
}

GameKitFramework1::GameKitFramework1()
{
    setAllowRefCountedDelete(true);
    zoneWatch_.setContext(&zoneWatchContext_);
    helpers_[GameKitWarehousePieceConfig] =
        ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(GameKitWarehousePieceConfig, u"pieceConfigWarehouseHelper_");
    helpers_[GameKitWarehousePieceRuntime] =
        ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(GameKitWarehousePieceRuntime, u"pieceRuntimeWarehouseHelper_");
    helpers_[GameKitWarehouseGluPieceConfig] = ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(
        GameKitWarehouseGluPieceConfig, u"gluPieceConfigWarehouseHelper_");
    helpers_[GameKitWarehouseGluPieceRuntime] = ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(
        GameKitWarehouseGluPieceRuntime, u"gluPieceRuntimeWarehouseHelper_");
    helpers_[GameKitWarehouseGluConfig] =
        ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(GameKitWarehouseGluConfig, u"gluConfigWarehouseHelper_");
    helpers_[GameKitWarehouseGluRuntime] =
        ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(GameKitWarehouseGluRuntime, u"gluRuntimeWarehouseHelper_");
    helpers_[GameKitWarehouseGluPlayerRuntime] = ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(
        GameKitWarehouseGluPlayerRuntime, u"gluPlayerRuntimeWarehouseHelper_");
    helpers_[GameKitWarehouseGluHistory] =
        ZAMTA_NEW(GameKitOpaqueDataWarehouseHelper)(GameKitWarehouseGluHistory, u"gluHistoryWarehouseHelper_");
    editable_ = ZAMTA_NEW(GameKitEditable)(this);
    setUpResources();
    clearConfiguredState();
}

PixEditableObject* GameKitFramework1::editableObject()
{
    return editable_;
}

GameKitFramework1::~GameKitFramework1()
{
    zoneWatch_.watch(nullptr);
    closeEditBoxDialogs();
    cancelScriptLoad();
    releaseScriptLoader();
    stopListeningToBriefcase();
    if (layoutDocument_)
        layoutDocument_->release();
    releaseAvatarAndClubInfo();
    cancelEventRequests();
    destroyAllPieces();
    resetEpobRecords();
    if (logic_) {
        PixGameLogicUnit* logic = logic_;
        logic_ = nullptr;
        FidGuardedCall(logic, [logic] { logic->deleteMe(); });
    }
    for (GameKitOpaqueDataWarehouseHelper*& h : helpers_) {
        delete h;
        h = nullptr;
    }
    delete editable_;
}

void GameKitFramework1::deleteMe()
{
    FidObjectScope inKit(this);
    RunModeMixIn::deleteMe();
}

void GameKitFramework1::setUpResources()
{
    static constexpr u32 kElements[GameKitWarehouseKinds] = {111, 111, 111, 111, 1, 1, 111, 4};
    for (u32 k = 0; k < GameKitWarehouseKinds; ++k)
        helpers_[k]->bind(this, kElements[k]);
}

void GameKitFramework1::setScriptEngine(PixScriptEngine* engine)
{
    if (engine != scriptEngine_)
        lastPieceProperty_ = ScriptValue();
    scriptEngine_ = engine;
}

void GameKitFramework1::clearConfiguredState()
{
    releaseOverrideWork();
    lastPieceProperty_ = ScriptValue();
    destroyAllPieces();
    hostDira_ = nullptr;
    hostWob_ = nullptr;
    hostSwob_ = nullptr;
    hostDiraBase_ = nullptr;
    hostHelper_ = nullptr;
    scriptEngine_ = nullptr;
    skeleton_ = nullptr;
    environment_ = nullptr;
    zoneManager_ = nullptr;
    wobClock_ = nullptr;
    highlighter_ = nullptr;
    diraType_ = 0;
    kitScriptLoaded_ = kitScriptLoading_ = hostHeld_ = kitMoved_ = kitPositionKnown_ = false;
    highlighterRegistered_ = decoratorMode_ = false;
    allowLayoutLoading_ = true;
    layoutNotYetPlaced_ = true;
    kitSuspended_ = true;
    kitOrientation_.setIdentity();
    std::memset(pendingDelete_, 0, sizeof pendingDelete_);
    freePieceIndexes_.clear();
    firstStep_ = 0;
    ownershipScanArmed_ = ownershipScanRunning_ = ownershipScanRequested_ = false;
    rememberedScript_.clear();
    rememberedType_.clear();
    destroyAllHuds();
    eventResults_ = EventResults{};
    loadPieceLayoutState_ = 0;
    layoutXml_ = nullptr;
    layoutXmlRead_ = false;
    disableDecorateMenu_ = disableLayoutMenu_ = disableGearMenu_ = false;
    std::memset(slotFlags_, 0, sizeof slotFlags_);
    layoutNodes_ = nullptr;
    layoutLoaded_ = false;
    rehashCursor_ = 255;
    rehashRequested_ = false;
    sanityCheckPending_ = false;
    sanityCheckStep_ = 0;
    cancelScriptLoad();
    kitScriptAttempts_ = 0;
    nextPieceIndex_ = 0;
    resetEpobRecords();
    stopListeningToBriefcase();
    rescanOwnedItems_ = false;
    scannedPilot_ = scannedZoneDoid_ = 0;
    scannedActivityZone_ = scannedPlaceZone_ = nullptr;
    scannedMay_ = false;
}

void GameKitFramework1::startOperating()
{
    FidObjectScope inKit(this);
    rememberedScript_.clear();
    rememberedType_.clear();
    if (PixThisPlaceManager* places = environment_ ? GetThisPlaceManager(environment_) : nullptr) {
        if (!thisPlaceRegistered_)
            FidGuardedCall(places, [&] { places->addThisPlaceUser(this, 5, activityZone_); });
        thisPlaceRegistered_ = true;
    }
    if (diraType_ == GameKitSob) {
        if (placeState_ != 0) {
            removePiece(records_.placement.component);
            placeState_ = 0;
        }
        records_.placement = GameKitPlacement{};
        records_.placement.component = 255;
        records_.flagPlacement(true, this);
        for (u32 b = 0; b < 4; ++b) {
            if (records_.flags.valid[b])
                continue;
            GameKitServerSecretConfig& block = records_.serverSecretConfig[b];
            block = GameKitServerSecretConfig{};
            block.numPieces = 32;
            for (u32 i = 0; i < 32; ++i)
                block.restingPieceIndex[i] = 127;
            records_.flagServerSecretConfig(b, true, this);
        }
    }
    controllerMan_.startOperating();
}

void GameKitFramework1::stopOperating()
{
    FidObjectScope inKit(this);
    maybeUnregisterForActivityParticipants();
    unregisterHighlighter();
    if (thisPlaceRegistered_) {
        thisPlaceRegistered_ = false;
        if (PixThisPlaceManager* places = environment_ ? GetThisPlaceManager(environment_) : nullptr)
            FidGuardedCall(places, [&] { places->removeThisPlaceUser(this); });
    }
    destroyAllHuds();
    releaseAvatarAndClubInfo();
    cancelEventRequests();
    vehicleMoves_.clear();
    releasePendingLinks();
    cancelServiceRequests();
    endMagicPlacementHelper();
    releaseOverrideWork();
    controllerMan_.stopOperating();
    controller_ = nullptr;
}

void GameKitFramework1::setEnvironment(PixEnvironment* environment)
{
    FidObjectScope inKit(this);
    environment_ = environment;
    if (!environment)
        return;
    zoneManager_ = GetZoneMan(environment);
    wobClock_ = GetWobClock(environment);
}

void GameKitFramework1::setDiraType(u32 type)
{
    FidObjectScope inKit(this);
    const u32 previous = diraType_;
    diraType_ = type;
    for (PixGamePiece* p : pieces_)
        if (p)
            p->setDiraType(type);
    if (previous == GameKitClob && type == GameKitSob)
        reclaimEpobs();
}

void* GameKitFramework1::queryInterface(const StringId& name, s32 componentId)
{
    FidObjectScope inKit(this);
    for (PixGamePiece* p : pieces_)
        if (p)
            if (void* face = p->queryInterface(name, componentId))
                return face;
    if (componentId > 0)
        return nullptr;
    if (name == InterfaceStringId<PiWobInteractable>())
        return static_cast<PiWobInteractable*>(this);
    if (name == InterfaceStringId<PiGameKitTest>())
        return static_cast<PiGameKitTest*>(this);
    if (name == InterfaceStringId<PixGameKitFramework>())
        return static_cast<PixGameKitFramework*>(this);
    if (name == InterfaceStringId<PixEditableObject>())
        return editable_;
    return nullptr;
}

void GameKitFramework1::setController(PixGameKitController* controller)
{
    controller_ = controller;
    if (!controller)
        return;
    FidGuardedCall(controller, [this, controller] {
        controller->setControls(this);
        controller->onActionKitLoaded(doid_, kitPosition_.x(), kitPosition_.y(), kitPosition_.z());
    });
}

void GameKitFramework1::setKitSuspended(bool suspended)
{
    FidObjectScope inKit(this);
    if (suspended == kitSuspended_)
        return;
    kitSuspended_ = suspended;
    if (suspended) {
        unregisterHighlighter();
        for (PixGamePiece* p : pieces_)
            if (p)
                p->destroyEffects();
        releasePendingLinks();
    } else {
        ownershipScanArmed_ = true;
        registerHighlighterIfDue();
    }
}

void GameKitFramework1::setKitPosition(const Triple& position)
{
    FidObjectScope inKit(this);
    kitPosition_ = position;
    kitMoved_ = true;
    kitPositionKnown_ = true;
    registerHighlighterIfDue();
}

void GameKitFramework1::setKitOrientation(const FastOri& orientation)
{
    kitOrientation_ = orientation;
    kitMoved_ = true;
}

void GameKitFramework1::setHostMemberCode(u8 memberCode)
{
    hostMemberCode_ = static_cast<u32>(memberCode) * 256;
}

void GameKitFramework1::setSkeleton(PixAnimatableSkeleton* skeleton)
{
    FidObjectScope inKit(this);
    PixAnimatableSkeleton* previous = skeleton_;
    skeleton_ = skeleton;
    if (previous && skeleton && skeleton != previous && diraType_ == GameKitSob)
        onSkeletonChanged();
}

void GameKitFramework1::setUseGameKit(bool use)
{
    FidObjectScope inKit(this);
    useGameKit_ = use;
    if (use)
        return;
    if (logic_) {
        PixGameLogicUnit* logic = logic_;
        logic_ = nullptr;
        editable_->forgetLogicBlocks();
        FidGuardedCall(logic, [logic] { logic->deleteMe(); });
    }
    destroyAllPieces();
    slotsUsed_ = 0;
}


void GameKitFramework1::setHostParentId(u64 id)
{
    hostParentId_ = id;
    for (PixGamePiece* p : pieces_)
        if (p)
            p->setHostParentId(id);
}

void GameKitFramework1::setHostDiraBase(PixObstacleDiraBase* base)
{
    hostDiraBase_ = base;
    for (PixGamePiece* p : pieces_)
        if (p)
            p->setKitDira(base);
}

void GameKitFramework1::setHostDoid(u64 doid)
{
    hostDoid_ = doid;
    for (PixGamePiece* p : pieces_)
        if (p)
            p->setHostDoid(doid);
}

void GameKitFramework1::setHostCodeByte(u8 code)
{
    nextPieceIndex_ = code;
}

void GameKitFramework1::setHostHeld(bool held)
{
    FidObjectScope inKit(this);
    const bool was = hostHeld_;
    hostHeld_ = held;
    if (held && !was) {
        for (PixGamePiece* p : pieces_)
            if (p)
                p->destroyEffects();
        releasePendingLinks();
    }
}

void GameKitFramework1::notifyPilotGuiId(u32 id)
{
    if (diraType_ != GameKitClob || !controller_)
        return;
    PixGameKitController* c = controller_;
    const u64 pilot = pilotDoid();
    FidGuardedCall(c, [c, pilot, id] { c->onPilotGuiId(pilot, id + 1001); });
}

// Records.

void GameKitFramework1::receiveDasp(const u8* bytes, u32 length)
{
    FidObjectScope inKit(this);
    GameKitFrameworkDasp record{};
    unsigned used = 0;
    if (GameKitFrameworkDaspDemarshal(bytes, length, &record, &used) != Ok) {
        ZLOG(sLog, 3, u"%llu %s dropped an unreadable kit record (%d bytes)\n", GameKitUll(doid_), roleText(),
             static_cast<int>(length));
        return;
    }
    switch (record.code) {
    case 128:
        helpers_[GameKitWarehouseGluConfig]->receiveDataDasp(0, record.gluConfig.data.data.bytes,
                                                             record.gluConfig.data.data.count);
        return;
    case 129:
        helpers_[GameKitWarehouseGluRuntime]->receiveDataDasp(0, record.gluRuntime.data.data.bytes,
                                                              record.gluRuntime.data.data.count);
        return;
    case 130:
        if (IsPlayerBlock(record.exp.code))
            receiveExperienceDasp(record.exp.code - GameKitFirstPlayerBlockId, record.exp.data);
        return;
    case kPieceStdConfigCode:
        pieceRecords_.storeReceived(record.pieceStdConfig);
        return;
    case 145:
    case 146:
    case 147:
    case 148: {
        const GameKitPieceDataBlockDasp& block = record.code == 145   ? record.pieceConfig
                                                 : record.code == 146 ? record.pieceGluConfig
                                                 : record.code == 147 ? record.pieceRuntime
                                                                      : record.pieceGluRuntime;
        const GameKitWarehouseKind kind = record.code == 145   ? GameKitWarehousePieceConfig
                                          : record.code == 146 ? GameKitWarehouseGluPieceConfig
                                          : record.code == 147 ? GameKitWarehousePieceRuntime
                                                               : GameKitWarehouseGluPieceRuntime;
        helpers_[kind]->receiveDataDasp(block.code, block.data.data.bytes, block.data.data.count);
        return;
    }
    case 149:
        helpers_[GameKitWarehouseGluPlayerRuntime]->receiveDataDasp(
            record.playerRuntime.code, record.playerRuntime.data.data.bytes, record.playerRuntime.data.data.count);
        return;
    case 150:
        helpers_[GameKitWarehouseGluHistory]->receiveDataDasp(record.gluHistory.code, record.gluHistory.data.data.bytes,
                                                              record.gluHistory.data.data.count);
        return;
    default:
        records_.storeReceived(record);
        return;
    }
}

u32 GameKitFramework1::dispatchDeve(u64 requester, const GameKitFrameworkDeve& record, u32* detail)
{
    *detail = 0;
    switch (record.code) {
    case 16: onSwapRequest(requester, record); return 0;
    case 17: onDropRequest(requester, record); return 0;
    case 18: onPickUpRequest(requester, record); return 0;
    case 23: onDecorateRequest(requester, record); return 0;
    case 22: handlePlace(requester, record); return 0;
    case 20: onTryOnRequest(requester, record); return 0;
    case 27: onSecureActionRequest(requester, record); return 0;
    case 29: onTipRequest(requester, record); return 0;
    case 21: handleClearLayout(requester, record); return 0;
    case 25: handleFreezeLayout(requester, record); return 0;
    case 24: handlePutAwayCrap(requester, record); return 0;
    case 26: handleSetEntryPoint(requester, record); return 0;
    case 19: {
        const GameKitLogicData& d = record.logicData;
        if (!logic_)
            return 0;
        if (d.blockLen > sizeof d.blockData / sizeof d.blockData[0]) {
            ZLOG(sLog, 3, u"%llu dropped a logic request of %d bytes\n", GameKitUll(doid_), static_cast<int>(d.blockLen));
            return 0;
        }
        u8 bytes[sizeof d.blockData / sizeof d.blockData[0]];
        for (u32 i = 0; i < d.blockLen; ++i)
            bytes[i] = static_cast<u8>(d.blockData[i]);
        PixGameLogicUnit* logic = logic_;
        const u8 id = static_cast<u8>(d.blockId);
        const u32 len = d.blockLen;
        FidGuardedCall(logic, [&] { logic->onLogicDeve(requester, id, len, bytes); });
        return 0;
    }
    case 28:
        if (diraType_ == GameKitSob && controller_) {
            PixGameKitController* c = controller_;
            const GameKitActionData& v = record.actionData;
            FidGuardedCall(c, [&] {
                c->onDeve(requester, v.to, v.code, v.num1, v.num2, v.num3, v.num4, v.num5, v.num6, v.num7);
            });
        }
        return 0;
    case 30:
        if (requester == record.empty.avoid)
            emptyTipjar(requester, record);
        else
            ZLOG(sLog, 4, u"%llu Ignoring request from authdoid %llu to empty tipjar.\n", GameKitUll(doid_), GameKitUll(requester));
        return 0;
    case 130: {
        const u32 code = record.experience.code;
        if (!IsPlayerBlock(code)) {
            ZLOG(sLog, 3, u"%llu experience request for component %d ignored\n", GameKitUll(doid_), static_cast<int>(code));
            return 0;
        }
        receiveExperienceDeve(code - GameKitFirstPlayerBlockId, requester, record.experience.data);
        return 0;
    }
    default:
        *detail = record.code - 16;
        return 130;
    }
}

void GameKitFramework1::receiveDeve(u64 requester, const u8* bytes, u32 length)
{
    FidObjectScope inKit(this);
    GameKitFrameworkDeve record{};
    unsigned used = 0;
    if (GameKitFrameworkDeveDemarshal(bytes, length, &record, &used) != Ok) {
        ZLOG(sLog, 3, u"%llu %s dropped an unreadable kit request from %llu (%d bytes)\n", GameKitUll(doid_), roleText(), GameKitUll(requester),
             static_cast<int>(length));
        return;
    }
    u32 detail = 0;
    if (dispatchDeve(requester, record, &detail) != 0)
        ZLOG(sLog, 3, u"%llu kit request code %d from %llu not handled: result 130, %d\n", GameKitUll(doid_),
             static_cast<int>(record.code), GameKitUll(requester), static_cast<int>(detail));
}

void GameKitFramework1::receiveExperienceDasp(u32 slot, const GameKitExperienceRecord& record)
{
    PixGamePiece* p = slot < GameKitPieceSlots ? pieces_[slot] : nullptr;
    if (!p) {
        ZLOG(sLog, 4, u"%llu experience record for empty slot %d dropped\n", GameKitUll(doid_), static_cast<int>(slot));
        return;
    }
    FidGuardedCall(p, [&] { p->receiveExperienceState(record.bytes, record.length); });
}

void GameKitFramework1::receiveExperienceDeve(u32 slot, u64 requester, const GameKitExperienceRecord& record)
{
    PixGamePiece* p = slot < GameKitPieceSlots ? pieces_[slot] : nullptr;
    if (!p) {
        ZLOG(sLog, 4, u"%llu experience request from %llu for empty slot %d dropped\n", GameKitUll(doid_),
             GameKitUll(requester), static_cast<int>(slot));
        return;
    }
    FidGuardedCall(p, [&] { p->receiveExperienceDeve(requester, record.bytes, record.length); });
}

void GameKitFramework1::receiveDanim(const u8* bytes, u32 length)
{
    FidObjectScope inKit(this);
    GameKitFrameworkDanim record{};
    unsigned used = 0;
    if (GameKitFrameworkDanimDemarshal(bytes, length, &record, &used) != Ok) {
        ZLOG(sLog, 3, u"%llu %s dropped an unreadable kit broadcast (%d bytes)\n", GameKitUll(doid_), roleText(),
             static_cast<int>(length));
        return;
    }
    if (record.code == 32) {
        receiveDetectorDanim(record);
    } else if (record.code == 33) {
        const GameKitLogicData& d = record.logicData;
        if (!logic_ || d.blockLen > sizeof d.blockData / sizeof d.blockData[0])
            return;
        ZLOG(sLog, 5, u"%llu %s received game logic danim blockid %d\n", GameKitUll(doid_), roleText(),
             static_cast<int>(d.blockId));
        u8 data[sizeof d.blockData / sizeof d.blockData[0]];
        for (u32 i = 0; i < d.blockLen; ++i)
            data[i] = static_cast<u8>(d.blockData[i]);
        PixGameLogicUnit* logic = logic_;
        FidGuardedCall(logic, [&] { logic->onLogicDanim(static_cast<u8>(d.blockId), d.blockLen, data); });
    } else if (record.code == 34) {
        if (diraType_ == GameKitClob && controller_ && pilotInKitZone()) {
            PixGameKitController* c = controller_;
            const GameKitActionData& v = record.actionData;
            FidGuardedCall(c, [&] {
                c->onDanim(v.to, v.code, v.num1, v.num2, v.num3, v.num4, v.num5, v.num6, v.num7, v.num8);
            });
        }
    }
}

void GameKitFramework1::receiveDetectorDanim(const GameKitFrameworkDanim& record)
{
    if (!logic_)
        return;
    const GameKitDetector& d = record.detector;
    const u64 step = DobExpandStepNumber(d.step, static_cast<u64>(currentStep()));
    PixGameLogicUnit* logic = logic_;
    FidGuardedCall(logic, [&] {
        logic->onDetectorTriggered(step, static_cast<u8>(d.component), d.detector, static_cast<u8>(d.trigger));
    });
}

void GameKitFramework1::stdChanged()
{
    const GameKitStd& s = records_.std;
    kitScriptLoaded_ = false;
    kitScriptLoading_ = false;
    const bool previousUseLayout = useLayout_;
    useLayout_ = s.useLayout != 0;
    freezeLayout_ = s.freezeLayout != 0;
    piecePointLimit_ = s.piecePointLimit;
    maxPiecesAllowed_ = s.maxPiecesAllowed == 0 ? kDefaultMaxPieces : s.maxPiecesAllowed;
    const std::u16string type = Text(s.gameKitType.gameKitType);
    const std::u16string script = Text(s.gameKitScript.filename);
    if (type.empty() && !useLayout_)
        ZLOG(sLog, 4,
             u"tag=0a8122ea %llu got useLayout = 0 with null KitType. (prev useLayout=%d) (script '%s').  Could be "
             u"important!\n",
             GameKitUll(doid_), previousUseLayout ? 1 : 0, script.c_str());
    if (stdSeen_ && (script != rememberedScript_ || type != rememberedType_ || useLayout_ != previousUseLayout))
        onSkeletonChanged();
    if (script != rememberedScript_)
        kitScriptAttempts_ = 0;
    rememberedScript_ = script;
    rememberedType_ = type;
    stdSeen_ = true;
    ensureGameLogic();
}

void GameKitFramework1::pieceStdConfigChanged(u32 component)
{
    if (component >= GameKitPieceSlots)
        return;
    slotRecountRequested_ = true;
    const GamePieceStandardConfig& r = pieceRecords_.pieces[component];
    const std::u16string pieceClass = Text(r.pieceClass);
    if (pieceClass.empty()) {
        if (pieces_[component] && logic_) {
            PixGameLogicUnit* logic = logic_;
            FidGuardedCall(logic, [&] { logic->onPieceDestroyed(static_cast<u8>(GameKitFirstPieceBlockId + component)); });
        }
        removePiece(component);
        return;
    }
    if (!pieces_[component])
        addNewPiece(component, pieceClass.c_str(), 0);
    applyComponentRecord(component);
    notifyControllersOfSlot(component);
}

// Kit type and logic.

void GameKitFramework1::setGameKitType(const WChar* type)
{
    FidObjectScope inKit(this);
    records_.std.gameKitType.gameKitType = StringIdToStringIdLeaky(GetStringId(type ? type : u""));
    if (RunModeMixIn::runMode() == RunModeOperating)
        records_.flagStd(true, this);
    else
        ensureGameLogic();
}

void GameKitFramework1::setGameKitScript(const WChar* name)
{
    FidObjectScope inKit(this);
    records_.std.gameKitScript.filename = StringIdToStringIdLeaky(GetStringId(name ? name : u""));
    records_.flagStd(true, this);
}

void GameKitFramework1::ensureGameLogic()
{
    if (!logic_) {
        const std::u16string type = Text(records_.std.gameKitType.gameKitType);
        logic_ = NewGameLogicUnit(type.c_str());
        if (logic_) {
            logicPiecesAnnounced_ = false;
            PixGameLogicUnit* logic = logic_;
            FidGuardedCall(logic, [&] {
                logic->setGameKitFramework(this);
                logic->setEnvironment(environment_);
            });
            announceToLogic(GameKitLogicBlockId);
        }
    }
    maybeRegisterForActivityParticipants();
}

void GameKitFramework1::announceToLogic(u8 blockId)
{
    if (!logic_)
        return;
    PixGameLogicUnit* logic = logic_;
    if (IsPieceBlock(blockId)) {
        FidGuardedCall(logic, [&] { logic->onPieceReady(blockId); });
        return;
    }
    if (blockId != GameKitLogicBlockId)
        return;
    const WChar* configFormat = nullptr;
    void* configData = nullptr;
    const WChar* runtimeFormat = nullptr;
    void* runtimeData = nullptr;
    const WChar* historyFormats[GameKitHistoryBlocks] = {};
    void* historyData[GameKitHistoryBlocks] = {};
    FidGuardedCall(logic, [&] {
        configFormat = logic->configFormat();
        configData = logic->configData();
        runtimeFormat = logic->runtimeFormat();
        runtimeData = logic->runtimeData();
        for (u32 h = 0; h < GameKitHistoryBlocks; ++h) {
            historyFormats[h] = logic->historyFormat(h);
            historyData[h] = logic->historyData(h);
        }
    });
    setGluConfigDesc(GameKitLogicBlockId, configFormat, configData);
    setGluRuntimeDesc(GameKitLogicBlockId, runtimeFormat, runtimeData);
    for (u32 h = 0; h < GameKitHistoryBlocks; ++h)
        setGluHistoryDesc(static_cast<u8>(GameKitFirstHistoryBlockId + h), historyFormats[h], historyData[h]);
}

bool GameKitFramework1::maybeRegisterForActivityParticipants()
{
    if (diraType_ != GameKitSob || !activityZone_ || participantsRegistered_)
        return false;
    registeredActivObDoid_ = activityZone_->doid();
    participantsRegistered_ = true;
    ZLOG(sLog, 4, u"%llu maybeRegisterForActivityParticipants registering with activOb %llu\n", GameKitUll(doid_),
         GameKitUll(registeredActivObDoid_));
    activityZone_->registerParticipantUser(this);
    return true;
}

bool GameKitFramework1::maybeUnregisterForActivityParticipants()
{
    if (!activityZone_ || !participantsRegistered_)
        return false;
    ZLOG(sLog, 4, u"%llu maybeUnregisterForActivityParticipants un-registering from activOb %llu\n", GameKitUll(doid_),
         GameKitUll(registeredActivObDoid_));
    activityZone_->unregisterParticipantUser(this);
    registeredActivObDoid_ = 0;
    participantsRegistered_ = false;
    return true;
}

// Teleports and vehicle moves.

void GameKitFramework1::teleportAvatar(u64 doid, u64 startStep, u64 endStep, const Triple& position,
                                       const FastOri& orientation, bool flag)
{
    if (doid == 0)
        return;
    const u64 moveStep = startStep + (endStep - startStep) / 4;
    if (diraType_ == GameKitSob)
        queueVehicleMove(doid, moveStep, position, orientation, flag);
    else if (doid == pilotDoid())
        setPilotTeleport(startStep, endStep, position, orientation, moveStep, flag);
}

void GameKitFramework1::setPilotTeleport(u64 startStep, u64 endStep, const Triple& position,
                                         const FastOri& orientation, u64 moveStep, bool flag)
{
    teleportEffectPending_ = true;
    teleportStart_ = startStep;
    teleportMoveStep_ = moveStep;
    teleportSeconds_ = static_cast<double>(endStep - startStep) / 30.0 - 1.0;
    teleportPosition_ = position;
    teleportOrientation_ = orientation;
    teleportFlag_ = flag;
}

void GameKitFramework1::stepVehicles(u64 now)
{
    if (teleportEffectPending_ && now >= teleportStart_) {
        if (hostDiraBase_)
            if (PixObstacleTeleportEffect* effect = hostDiraBase_->teleportEffect())
                effect->start(0.5, 0.5, teleportSeconds_, teleportPosition_);
        GameKitVehicleMove move;
        move.doid = pilotDoid();
        move.step = teleportMoveStep_;
        move.position = teleportPosition_;
        move.position.add(teleportOrientation_.up());
        move.orientation = teleportOrientation_;
        move.bySeat = teleportFlag_;
        vehicleMoves_.emplace(move.doid, move);
        teleportEffectPending_ = false;
    }
    if (vehicleMoves_.empty())
        return;
    const s64 low = static_cast<s64>(now) + (wobClock_ ? wobClock_->stateWindowLow : -20);
    const s64 high = static_cast<s64>(now) + (wobClock_ ? wobClock_->stateWindowHigh : 19);
    for (auto it = vehicleMoves_.begin(); it != vehicleMoves_.end();) {
        const GameKitVehicleMove move = it->second;
        const s64 step = static_cast<s64>(move.step);
        if (step < low || step > high) {
            ++it;
            continue;
        }
        it = vehicleMoves_.erase(it);
        PixGameKitVehicleControls* vehicle = move.bySeat ? seatVehicleControls(move.doid, move.step) : nullptr;
        if (!vehicle)
            vehicle = vehicleControls(move.doid);
        if (!vehicle)
            continue;
        if (!FidGuardedCall(vehicle, [&] { vehicle->setVehiclePosOri(move.step, move.position, move.orientation); }))
            ZLOG(sLog, 3, u"%llu calling setVehiclePosOri() on vehicle %llu faulted\n", GameKitUll(doid_), GameKitUll(move.doid));
    }
}

// The step.

s64 GameKitFramework1::currentStep()
{
    if (wobClock_)
        return wobClock_->currentStepNumber;
    return hostDiraBase_ ? hostDiraBase_->currentStepNumber() : 0;
}

int GameKitFramework1::step()
{
    FidObjectScope inKit(this);
    if (!useGameKit_)
        return 0;
    const s64 now = currentStep();
    stepRecordNotices();
    stepDigests();
    stepPublish();
    stepCheckRedigests(now);
    stepPieceControllerMan();
    const bool zoneChanged = stepActivityZone(now);
    stepThisPlaceMenu(zoneChanged);
    stepReplacePieces();
    stepLogic(now);
    stepRequestMachines();
    stepMagicPlacement();
    stepLayout();
    stepFirstStep(now);
    stepSanityAndOwnership(now);
    stepDecoratorMode();
    stepHighlighter();
    stepPendingDeletes();
    stepReevaluateControllers(now);
    stepPieces();
    stepSwapChoices();
    stepKitScript();
    stepPobRequests();
    stepOverrideWindows();
    return 0;
}

void GameKitFramework1::stepRecordNotices()
{
    records_.deliverChanges(this);
}

void GameKitFramework1::stepDigests()
{
    if (!kitScriptLoaded_)
        return;
    if (slotRecountRequested_) {
        slotRecountRequested_ = false;
        recountSlotsUsed();
    }
    pieceRecords_.deliverChanges(this);
    helpers_[GameKitWarehousePieceConfig]->digestReceived();
    helpers_[GameKitWarehousePieceRuntime]->digestReceived();
    if (logic_ && logicPiecesAnnounced_) {
        static constexpr GameKitWarehouseKind kLogicKinds[] = {
            GameKitWarehouseGluConfig,      GameKitWarehouseGluPieceConfig,   GameKitWarehouseGluRuntime,
            GameKitWarehouseGluPieceRuntime, GameKitWarehouseGluPlayerRuntime, GameKitWarehouseGluHistory};
        for (GameKitWarehouseKind k : kLogicKinds)
            helpers_[k]->digestReceived();
    }
}

void GameKitFramework1::stepPublish()
{
    if (diraType_ != GameKitSob)
        return;
    PiTbufSink* sink = hostDiraBase_ ? hostDiraBase_->stateSink() : nullptr;
    if (sink) {
        records_.sendPending(sink, this, hostMemberCode_);
        pieceRecords_.sendPending(sink, this, (hostMemberCode_ + kPieceStdConfigCode) * 256);
    }
    for (GameKitOpaqueDataWarehouseHelper* h : helpers_)
        h->sendDasps();
    if (rehashCursor_ != 255) {
        stepRehashPass();
    } else if (rehashRequested_ && kitScriptLoaded_) {
        rehashRequested_ = false;
        if (!freezeLayout_)
            startRehashPass();
    }
}

void GameKitFramework1::stepCheckRedigests(s64 now)
{
    if (diraType_ != GameKitClob)
        return;
    helpers_[GameKitWarehousePieceRuntime]->checkRedigests(now);
    helpers_[GameKitWarehouseGluRuntime]->checkRedigests(now);
    helpers_[GameKitWarehouseGluPieceRuntime]->checkRedigests(now);
    helpers_[GameKitWarehouseGluPlayerRuntime]->checkRedigests(now);
}

void GameKitFramework1::stepPieceControllerMan()
{
    controllerMan_.stepControllers();
}

void GameKitFramework1::ZoneWatchContext::onWatchedFidTerminated()
{
    // The zone's memory is gone: nothing may call it again, not even to unregister.
    ZLOG(sLog, 2, u"%llu, ActivityZone safe pointer died, restarting fid\n", GameKitUll(kit->doid_));
    kit->activityZone_ = nullptr;
    kit->participantsRegistered_ = false;
    kit->registeredActivObDoid_ = 0;
    kit->zoneDied_ = true;
}

void GameKitFramework1::watchActivityZone()
{
    if (zoneWatch_.watched() != activityZone_)
        zoneWatch_.watch(activityZone_);
}

void GameKitFramework1::setDoid(u64 doid)
{
    doid_ = doid;
    const unsigned fid = FidManagerFidIdFromAddress(this);
    if (fid == FidIdLazy || fid == FidIdSystem || !DefaultFidManager_)
        return;
    Name name;
    name.sprintf(u"GameKit:%lld", static_cast<long long>(doid));
    FidSystemScope system;
    DefaultFidManager_->setFidName(fid, name.text());
}

bool GameKitFramework1::stepActivityZone(s64 now)
{
    if (zoneDied_) {
        // Restarted from the kit's own step rather than from inside the termination notice.
        zoneDied_ = false;
        restartKitFid();
        return false;
    }
    if (!kitPositionKnown_ || (activityZone_ && !zoneRelookup_))
        return false;
    if (zoneLookedUp_ && now - lastZoneLookupStep_ <= kZoneLookupInterval && now >= lastZoneLookupStep_)
        return false;
    PixActivityZone* before = activityZone_;
    zoneLookedUp_ = true;
    lastZoneLookupStep_ = now;
    PixActivityZone* found = hostWob_ ? hostWob_->activityZone() : nullptr;
    if (found) {
        if (participantsRegistered_ && registeredActivObDoid_ != found->doid()) {
            ZLOG(sLog, 4, u"%llu  no longer in activOb %llu, unregistering for notifications\n", GameKitUll(doid_),
                 GameKitUll(registeredActivObDoid_));
            maybeUnregisterForActivityParticipants();
        }
        activityZone_ = found;
        ZLOG(sLog, 4, u"%llu My parent obstacle IS my activity zone - 0x%d", GameKitUll(doid_), 1);
    }
    if (!activityZone_ && zoneManager_)
        activityZone_ = static_cast<PixActivityZone*>(zoneManager_->interfaceAt(kitPosition_, "PixActivityZone"));
    watchActivityZone();
    maybeRegisterForActivityParticipants();
    fetchZoneInfo();
    if (activityZone_)
        zoneRelookup_ = false;
    return activityZone_ != before;
}

void GameKitFramework1::stepThisPlaceMenu(bool zoneChanged)
{
    if (zoneChanged && pilotInZone())
        rebuildThisPlaceMenu();
}

void GameKitFramework1::stepReplacePieces()
{
    if (!kitMoved_)
        return;
    reapplyAllComponentRecords();
    kitMoved_ = false;
}

void GameKitFramework1::stepLogic(s64 now)
{
    if (!logic_)
        return;
    PixGameLogicUnit* logic = logic_;
    if (!logicPiecesAnnounced_) {
        for (u32 i = 0; i < GameKitPieceSlots; ++i)
            if (pieces_[i])
                FidGuardedCall(logic, [&] { logic->onPieceCreated(static_cast<u8>(GameKitFirstPieceBlockId + i)); });
        logicPiecesAnnounced_ = true;
        return;
    }
    FidGuardedCall(logic, [&] { logic->onStep(static_cast<u64>(now)); });
    stepVehicles(static_cast<u64>(now));
    if (controller_ && ((static_cast<u64>(now) ^ doid_) & kControllerStepMask) == 0) {
        PixGameKitController* c = controller_;
        const double t = seconds();
        FidGuardedCall(c, [&] { c->onStep(t); });
    }
}

void GameKitFramework1::stepRequestMachines()
{
    stepEpobScripts();
    stepDropRequest();
    stepPlaceRequest();
    stepSwapRequest();
}

void GameKitFramework1::stepMagicPlacement()
{
    if (diraType_ == GameKitClob && pilotInZone() && pilotDoid() != 0)
        stepMagicPlacementHelper();
}

void GameKitFramework1::stepLayout()
{
    if (diraType_ == GameKitSob && kitScriptLoaded_ && useLayout_ && layoutNodes_ && layoutNotYetPlaced_ &&
        !layoutLoaded_)
        loadLayout();
    else if (diraType_ == GameKitClob && kitScriptLoaded_ && layoutNodes_)
        loadPieceLayout();
}

void GameKitFramework1::stepFirstStep(s64 now)
{
    if (firstStep_ != 0)
        return;
    firstStep_ = now;
    ownershipScanArmed_ = true;
    sanityCheckStep_ = now;
    sanityCheckPending_ = true;
}

void GameKitFramework1::stepSanityAndOwnership(s64 now)
{
    if (diraType_ != GameKitSob || RunModeMixIn::runMode() != RunModeOperating)
        return;
    if (!logic_ && kitScriptLoaded_ && useLayout_ && layoutNodes_)
        furnitureSanityCheck();
    if (ownershipScanArmed_ && kitScriptLoaded_ && !ownershipScanRunning_ && !ownershipScanRequested_ &&
        !kitSuspended_ && activityZone_ && firstStep_ != 0 && now > firstStep_ + kOwnershipScanDelay) {
        ownershipScanArmed_ = false;
        ownershipScanRunning_ = true;
        startOwnershipScan();
    }
}

void GameKitFramework1::stepDecoratorMode()
{
    decoratorMode_ = environment_ && environment_->integerVariable(DecoratorModeName()) == doid_;
}

void GameKitFramework1::stepHighlighter()
{
    if (refreshDropLimitDisplay_) {
        refreshDropLimitDisplay_ = false;
        refreshDropLimitDisplay();
    }
    registerHighlighterIfDue();
}

void GameKitFramework1::stepPendingDeletes()
{
    if (diraType_ != GameKitSob)
        return;
    for (u32 i = 0; i < GameKitPieceSlots; ++i) {
        if (!pendingDelete_[i])
            continue;
        if (pieces_[i])
            pickUpComponent(i + GameKitFirstPieceBlockId);
        pendingDelete_[i] = false;
    }
}

void GameKitFramework1::reevaluateControllers()
{
    controllerMan_.reevaluateActiveControllers();
}

void GameKitFramework1::stepReevaluateControllers(s64 now)
{
    if (((static_cast<u64>(now) ^ doid_) & kReevaluateMask) == 0)
        reevaluateControllers();
}

void GameKitFramework1::stepPieces()
{
    for (PixGamePiece* p : pieces_) {
        if (!p)
            continue;
        if (hostHeld_) {
            p->destroyEffects();
            continue;
        }
        if (placeState_ == 0) {
            p->setSuspended(false);
            p->createEffects();
        }
        p->stepPiece();
    }
}

void GameKitFramework1::stepSwapChoices()
{
    if (swapChoicesStale_ && !kitSuspended_ && pilotInZone()) {
        swapChoicesStale_ = false;
        updateFurnitureSwapChoices();
    }
}

void GameKitFramework1::stepKitScript()
{
    const std::u16string script = Text(records_.std.gameKitScript.filename);
    // A script that failed all its attempts is not asked for again until the record names another.
    if (kitScriptLoaded_ || kitScriptLoading_ || script.empty() || kitScriptAttempts_ > kKitScriptRetries)
        return;
    // So is a name that is no asset below the resource root, refused once without a restart.
    if (!LocalPathNameStaysBelow(script.c_str(), script.size())) {
        ZLOG(sLog, 2, u"%llu refused to load script '%s': not an asset name below the resource root\n",
             GameKitUll(doid_), script.c_str());
        kitScriptAttempts_ = kKitScriptRetries + 1;
        return;
    }
    startScriptLoad(script.c_str());
}

void GameKitFramework1::stepOverrideWindows()
{
    if (!hostDiraBase_ || !hostDiraBase_->presenceMap())
        return;
    Triple position(0, 0, 0);
    if (!hostDiraBase_->presenceMap()->presencePosOri(pilotDoid(), currentStep(), &position, nullptr))
        return;
    if (!isPilotAtPosition(position))
        closeOverrideWindows();
}

// Highlighter and links.

void GameKitFramework1::registerHighlighterIfDue()
{
    if (highlighterRegistered_ || !kitPositionKnown_ || kitSuspended_ || !environment_)
        return;
    auto* highlighter = static_cast<PixObjectHighlighter*>(environment_->variable(HighlighterName()));
    if (!highlighter)
        return;
    highlighter->registerInteractable(static_cast<PiWobInteractable*>(this), doid_);
    highlighter_ = highlighter;
    highlighterRegistered_ = true;
}

void GameKitFramework1::unregisterHighlighter()
{
    if (!highlighterRegistered_)
        return;
    if (highlighter_)
        highlighter_->unregisterInteractable(static_cast<PiWobInteractable*>(this));
    highlighter_ = nullptr;
    highlighterRegistered_ = false;
}

void GameKitFramework1::addPendingLink(u32 link, u64 doid)
{
    for (GameKitPendingLink& entry : pendingLinks_) {
        if (entry.link == link && entry.doid == doid) {
            ++entry.count;
            return;
        }
    }
    if (hostDiraBase_)
        hostDiraBase_->addLink(link, doid);
    pendingLinks_.push_back({link, doid, 1});
}

void GameKitFramework1::releasePendingLink(u32 link, u64 doid)
{
    for (auto it = pendingLinks_.begin(); it != pendingLinks_.end(); ++it) {
        if (it->link != link || it->doid != doid)
            continue;
        if (--it->count == 0) {
            pendingLinks_.erase(it);
            if (hostDiraBase_)
                hostDiraBase_->dropLink(link, doid);
        }
        return;
    }
    ZLOG(sLog, 2, u"tag=e1ddb87f removed links past ref count of 0 for doid %lld", static_cast<long long>(doid));
}

void GameKitFramework1::releasePendingLinks()
{
    for (const GameKitPendingLink& entry : pendingLinks_)
        if (hostDiraBase_)
            hostDiraBase_->dropLink(entry.link, entry.doid);
    pendingLinks_.clear();
}

void GameKitFramework1::diraActive(bool, bool)
{
    warehouseRedigestHost();
}

// Service face.

u32 GameKitFramework1::hostHelperInfo()
{
    if (!hostHelper_)
        return 0;
    u32 values[15] = {};
    hostHelper_->helperInfo(values);
    return values[9];
}

bool GameKitFramework1::pilotInZone()
{
    return hostDiraBase_ && hostDiraBase_->pilotInZone();
}

bool GameKitFramework1::pilotInKitZone()
{
    return pilotInZone();
}

u64 GameKitFramework1::kitDoid()
{
    return hostDiraBase_ ? hostDiraBase_->hostDoid() : 0;
}

StringId GameKitFramework1::gameKitType()
{
    return StringId(records_.std.gameKitType.gameKitType);
}

u64 GameKitFramework1::zoneOwnerDoid()
{
    if (activityZone_)
        return activityZone_->ownerDoid();
    return hostDira_ ? hostDira_->ownerDoid() : 0;
}

bool GameKitFramework1::playerCanManipulate(u64 doid)
{
    if (doid == 0 || !activityZone_)
        return false;
    return activityZone_->canManipulate(doid);
}

bool GameKitFramework1::playerMayDecorate(u64 doid)
{
    return playerCanManipulate(doid) || !decoratorMode_;
}

u64 GameKitFramework1::pilotDoid()
{
    return environment_ ? environment_->integerVariable(PilotDoidName()) : 0;
}

void* GameKitFramework1::rovivCompass()
{
    return environment_ ? environment_->variable(RovivCompassEnvName) : nullptr;
}

void GameKitFramework1::setPieceConfigDesc(u8 blockId, const WChar* format, void* data)
{
    if (!IsPieceBlock(blockId)) {
        ZLOG(sLog, 3, u"%llu setPieceConfigDesc: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
        return;
    }
    helpers_[GameKitWarehousePieceConfig]->setWarehouseDesc(blockId - GameKitFirstPieceBlockId, format, data);
    editable_->describeBlock(1, blockId - GameKitFirstPieceBlockId, format, data);
}

void GameKitFramework1::setPieceRuntimeDesc(u8 blockId, const WChar* format, void* data)
{
    if (!IsPieceBlock(blockId)) {
        ZLOG(sLog, 3, u"%llu setPieceRuntimeDesc: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
        return;
    }
    helpers_[GameKitWarehousePieceRuntime]->setWarehouseDesc(blockId - GameKitFirstPieceBlockId, format, data);
}

void GameKitFramework1::setGluConfigDesc(u8 blockId, const WChar* format, void* data)
{
    if (blockId < GameKitFirstPieceBlockId) {
        helpers_[GameKitWarehouseGluConfig]->setWarehouseDesc(0, format, data);
        editable_->describeBlock(2, 0, format, data);
    } else if (IsPieceBlock(blockId)) {
        helpers_[GameKitWarehouseGluPieceConfig]->setWarehouseDesc(blockId - GameKitFirstPieceBlockId, format, data);
        editable_->describeBlock(2, blockId - GameKitFirstPieceBlockId + 1, format, data);
    } else
        ZLOG(sLog, 3, u"%llu setGluConfigDesc: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::setGluRuntimeDesc(u8 blockId, const WChar* format, void* data)
{
    if (blockId < GameKitFirstPieceBlockId) {
        helpers_[GameKitWarehouseGluRuntime]->setWarehouseDesc(0, format, data);
        editable_->describeBlock(3, 0, format, data);
    } else if (IsPieceBlock(blockId)) {
        helpers_[GameKitWarehouseGluPieceRuntime]->setWarehouseDesc(blockId - GameKitFirstPieceBlockId, format, data);
        editable_->describeBlock(3, blockId - GameKitFirstPieceBlockId + 1, format, data);
    } else if (IsPlayerBlock(blockId)) {
        helpers_[GameKitWarehouseGluPlayerRuntime]->setWarehouseDesc(blockId - GameKitFirstPlayerBlockId, format,
                                                                     data);
        editable_->describeBlock(4, blockId - GameKitFirstPlayerBlockId, format, data);
    } else
        ZLOG(sLog, 3, u"%llu setGluRuntimeDesc: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::setGluHistoryDesc(u8 blockId, const WChar* format, void* data)
{
    if (!IsHistoryBlock(blockId)) {
        ZLOG(sLog, 3, u"%llu setGluHistoryDesc: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
        return;
    }
    helpers_[GameKitWarehouseGluHistory]->setWarehouseDesc(blockId - GameKitFirstHistoryBlockId, format, data);
    editable_->describeBlock(5, blockId - GameKitFirstHistoryBlockId, format, data);
}

void GameKitFramework1::schedulePieceConfigRedigest(u8 blockId)
{
    if (IsPieceBlock(blockId))
        helpers_[GameKitWarehousePieceConfig]->warehouseScheduleRedigest(blockId - GameKitFirstPieceBlockId);
    else
        ZLOG(sLog, 3, u"%llu schedulePieceConfigRedigest: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::schedulePieceRuntimeRedigest(u8 blockId)
{
    if (IsPieceBlock(blockId))
        helpers_[GameKitWarehousePieceRuntime]->warehouseScheduleRedigest(blockId - GameKitFirstPieceBlockId);
    else
        ZLOG(sLog, 3, u"%llu schedulePieceRuntimeRedigest: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::scheduleGluConfigRedigest(u8 blockId)
{
    if (blockId < GameKitFirstPieceBlockId)
        helpers_[GameKitWarehouseGluConfig]->warehouseScheduleRedigest(0);
    else if (IsPieceBlock(blockId))
        helpers_[GameKitWarehouseGluPieceConfig]->warehouseScheduleRedigest(blockId - GameKitFirstPieceBlockId);
    else
        ZLOG(sLog, 3, u"%llu scheduleGluConfigRedigest: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::scheduleGluRuntimeRedigest(u8 blockId)
{
    if (blockId < GameKitFirstPieceBlockId)
        helpers_[GameKitWarehouseGluRuntime]->warehouseScheduleRedigest(0);
    else if (IsPieceBlock(blockId))
        helpers_[GameKitWarehouseGluPieceRuntime]->warehouseScheduleRedigest(blockId - GameKitFirstPieceBlockId);
    else if (IsPlayerBlock(blockId))
        helpers_[GameKitWarehouseGluPlayerRuntime]->warehouseScheduleRedigest(blockId - GameKitFirstPlayerBlockId);
    else
        ZLOG(sLog, 3, u"%llu scheduleGluRuntimeRedigest: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

void GameKitFramework1::scheduleGluHistoryRedigest(u8 blockId)
{
    if (IsHistoryBlock(blockId))
        helpers_[GameKitWarehouseGluHistory]->warehouseScheduleRedigest(blockId - GameKitFirstHistoryBlockId);
    else
        ZLOG(sLog, 3, u"%llu scheduleGluHistoryRedigest: block %d out of range\n", GameKitUll(doid_), static_cast<int>(blockId));
}

u32 GameKitFramework1::maxPiecesAllowed()
{
    return records_.std.maxPiecesAllowed == 0 ? kDefaultMaxPieces : records_.std.maxPiecesAllowed;
}

void* GameKitFramework1::pieceObject(u8 blockId)
{
    return IsPieceBlock(blockId) ? pieces_[blockId - GameKitFirstPieceBlockId] : nullptr;
}

u8 GameKitFramework1::participantOfObject(u64 doid, u64 step, u32, u32)
{
    if (!logic_)
        return GameKitNoBlockId;
    PixGameLogicUnit* logic = logic_;
    u8 answer = GameKitNoBlockId;
    FidGuardedCall(logic, [&] { answer = logic->participantOfObject(doid, step); });
    return answer;
}

void GameKitFramework1::reportDetectorTrigger(u64 step, u8 blockId, u32 detector, u8 trigger)
{
    GameKitFrameworkDanim record{};
    record.code = hostMemberCode_ + 32;
    record.detector.step = static_cast<u32>(step & 0xFFF);
    record.detector.component = blockId;
    record.detector.trigger = trigger;
    record.detector.detector = detector & 31;
    sendBroadcast(record);
}

void GameKitFramework1::sendLogicDeve(u8 blockId, u32 length, const u8* bytes)
{
    GameKitFrameworkDeve record{};
    record.code = hostMemberCode_ + 19;
    record.logicData.blockId = blockId;
    const u32 n = length > 252 ? 252 : length;
    record.logicData.blockLen = n;
    for (u32 i = 0; i < n; ++i)
        record.logicData.blockData[i] = bytes[i];
    sendEvent(record);
}

void GameKitFramework1::sendLogicDanim(u8 blockId, u32 length, const u8* bytes)
{
    GameKitFrameworkDanim record{};
    record.code = hostMemberCode_ + 33;
    record.logicData.blockId = blockId;
    const u32 n = length > 252 ? 252 : length;
    record.logicData.blockLen = n;
    for (u32 i = 0; i < n; ++i)
        record.logicData.blockData[i] = bytes[i];
    sendBroadcast(record);
}

void GameKitFramework1::sendEvent(const GameKitFrameworkDeve& record)
{
    SendTbuf(hostDiraBase_ ? hostDiraBase_->eventSink() : nullptr, GameKitFrameworkDeveMarshal(record));
}

void GameKitFramework1::sendBroadcast(const GameKitFrameworkDanim& record)
{
    SendTbuf(hostDiraBase_ ? hostDiraBase_->broadcastSink() : nullptr, GameKitFrameworkDanimMarshal(record));
}

// The skeleton tells the vehicle it rides now; the step names no other answer.
PixGameKitVehicleControls* GameKitFramework1::seatVehicleControls(u64 doid, u64)
{
    PixAnimatableSkeleton* skeleton = avatarSkeleton(doid);
    if (!skeleton)
        return nullptr;
    u64 vehicle = 0;
    FidGuardedCall(skeleton, [&] { vehicle = skeleton->vehicleDoid(); });
    return vehicle != 0 ? vehicleControls(vehicle) : nullptr;
}

bool GameKitFramework1::carriesNonVehicle(u64 doid)
{
    PixAnimatableSkeleton* skeleton = avatarSkeleton(doid);
    if (!skeleton)
        return false;
    u64 held = 0;
    FidGuardedCall(skeleton, [&] { held = skeleton->heldObjectDoid(0); });
    return held != 0 && vehicleControls(held) == nullptr;
}

PixGameKitVehicleControls* GameKitFramework1::vehicleControls(u64 doid)
{
    if (!hostDiraBase_ || !hostDiraBase_->presenceMap())
        return nullptr;
    return static_cast<PixGameKitVehicleControls*>(
        hostDiraBase_->presenceMap()->presenceInterface(doid, u"PixGameKitVehicleControls"));
}

PixGameKitWeaponControls* GameKitFramework1::weaponControls(u64 doid)
{
    if (!hostDiraBase_ || !hostDiraBase_->presenceMap())
        return nullptr;
    return static_cast<PixGameKitWeaponControls*>(
        hostDiraBase_->presenceMap()->presenceInterface(doid, u"PixGameKitWeaponControls"));
}

void GameKitFramework1::reportPieceValue(u8 blockId)
{
    if (!hostSwob_)
        return;
    // A piece's value is the presence id of its model; anything else reports 0.
    u8 presence = 0;
    PixGamePiece* piece = IsPieceBlock(blockId) ? pieces_[blockId - GameKitFirstPieceBlockId] : nullptr;
    if (piece && !FidGuardedCall(piece, [&] {
            if (!piece->presenceId(&presence))
                presence = 0;
        }))
        presence = 0;
    hostSwob_->reportPieceValue(presence);
}

StringId GameKitFramework1::zoneName()
{
    if (!activityZone_)
        return StringIdNull;
    WChar buffer[128] = {};
    activityZone_->name(buffer, 128);
    return GetStringId(buffer);
}

PixActivityZone* GameKitFramework1::positionInActivityZone(const Triple& position)
{
    return zoneManager_ ? static_cast<PixActivityZone*>(zoneManager_->interfaceAt(position, "PixActivityZone")) : nullptr;
}

bool GameKitFramework1::avatarPosition(u64 doid, Triple* position, FastOri* orientation)
{
    if (!hostDiraBase_ || !hostDiraBase_->presenceMap())
        return false;
    return hostDiraBase_->presenceMap()->presencePosOri(doid, currentStep(), position, orientation);
}


u8 GameKitFramework1::allocatePieceIndex()
{
    if (!freePieceIndexes_.empty()) {
        const u8 index = freePieceIndexes_.back();
        freePieceIndexes_.pop_back();
        return index;
    }
    if (nextPieceIndex_ == 0)
        nextPieceIndex_ = kFirstAllocatedIndex;
    if (nextPieceIndex_ == 255)
        return 255;
    return nextPieceIndex_++;
}

void GameKitFramework1::releasePieceIndex(u8 index)
{
    if (index == 255)
        return;
    if (nextPieceIndex_ != 0 && index == nextPieceIndex_ - 1) {
        nextPieceIndex_ = index;
        for (auto it = std::find(freePieceIndexes_.begin(), freePieceIndexes_.end(), nextPieceIndex_ - 1);
             nextPieceIndex_ != 0 && it != freePieceIndexes_.end();
             it = std::find(freePieceIndexes_.begin(), freePieceIndexes_.end(), nextPieceIndex_ - 1)) {
            freePieceIndexes_.erase(it);
            --nextPieceIndex_;
        }
        return;
    }
    freePieceIndexes_.push_back(index);
}

bool GameKitFramework1::pieceLayoutClass(u8 slot, StringId* out)
{
    if (slot >= GameKitPieceSlots)
        return false;
    const u32 parent = pieceRecords_.pieces[slot].parentComponent;
    if (parent == 255 || parent == 0) {
        *out = StringIdNull;
        return true;
    }
    if (parent < GameKitFirstPieceBlockId || parent > GameKitLastPieceBlockId)
        return false;
    const StringIdLeaky& c = pieceRecords_.pieces[parent - GameKitFirstPieceBlockId].pieceClass;
    if (c.isNull() || *c.chars() == 0)
        return false;
    *out = StringId(c);
    return true;
}

void GameKitFramework1::requestRehashPass()
{
    if (!freezeLayout_)
        rehashRequested_ = true;
}

u32 GameKitFramework1::droppedPieceCount()
{
    return countDroppedPieces();
}

bool GameKitFramework1::isPilotAtPosition(const Triple& position)
{
    return activityZone_ && activityZone_->containsPoint(position);
}

// Controls.

Triple* GameKitFramework1::playerPos(u64 doid)
{
    Triple p = playerPos_;
    if (!avatarPosition(doid, &p, nullptr)) {
        ZLOG(sLog, 4, u"%llu Unable to get PosOri of doid %llu", GameKitUll(doid_), GameKitUll(doid));
        return &playerPos_;
    }
    playerPos_ = p;
    return &playerPos_;
}

bool GameKitFramework1::playerInZone(u64 doid)
{
    Triple p(0, 0, 0);
    return avatarPosition(doid, &p, nullptr) && activityZone_ && activityZone_->containsPoint(p);
}

double GameKitFramework1::seconds()
{
    return PlatformDefaultTimeClock()->time();
}

void GameKitFramework1::sendDanim(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                                  u64 num7, u64 num8)
{
    GameKitFrameworkDanim record{};
    record.code = hostMemberCode_ + 34;
    record.actionData = {to, code, num1, num2, num3, num4, num5, num6, num7, num8};
    sendBroadcast(record);
}

void GameKitFramework1::sendDeve(u64 to, u64 code, u64 num1, u64 num2, u64 num3, u64 num4, u64 num5, u64 num6,
                                 u64 num7)
{
    GameKitFrameworkDeve record{};
    record.code = hostMemberCode_ + 28;
    record.actionData = {to, code, num1, num2, num3, num4, num5, num6, num7, 0};
    sendEvent(record);
}

unsigned GameKitFramework1::numPiecesOfClass(const WChar* pieceClass)
{
    unsigned n = 0;
    for (u32 i = 0; i < GameKitPieceSlots; ++i)
        if (pieces_[i] && (!pieceClass || !*pieceClass || Text(pieceRecords_.pieces[i].pieceClass) == pieceClass))
            ++n;
    return n;
}

unsigned GameKitFramework1::nthPieceOfClass(int n, const WChar* pieceClass)
{
    for (u32 i = 0; i < GameKitPieceSlots; ++i) {
        if (!pieces_[i] || (pieceClass && *pieceClass && Text(pieceRecords_.pieces[i].pieceClass) != pieceClass))
            continue;
        if (n-- == 0)
            return i;
    }
    return static_cast<unsigned>(-1);
}

Triple* GameKitFramework1::piecePos(int component, double x, double y, double z)
{
    piecePos_ = Triple(0, 0, 0);
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    PixGamePiece* p = component >= 0 ? piece(static_cast<u32>(component)) : nullptr;
    if (p && p->posOri(&position, &orientation) == 0) {
        FastOri::apply(Triple(x, y, z), orientation, &piecePos_);
        piecePos_.add(position);
    }
    return &piecePos_;
}

void GameKitFramework1::playSFX(const WChar* name)
{
    if (name && *name && diraType_ == GameKitClob && pilotInZone())
        playDropSound(name);
}

s64 GameKitFramework1::avoidInSlot(int component, int slot)
{
    PixGamePiece* p = component >= 0 ? piece(static_cast<u32>(component)) : nullptr;
    if (!p || slot < 0)
        return 0;
    u64 avatar = 0;
    if (!FidGuardedCall(p, [&] { avatar = p->avatarInSlot(static_cast<u32>(slot)); }))
        return 0;
    return static_cast<s64>(avatar);
}

void GameKitFramework1::teleportAvatar(u64 avatar, u64 object, double x, double y, double z, double heading)
{
    if (diraType_ == GameKitSob)
        sendTeleportRequest(avatar, object, Triple(x, y, z), heading, -1);
}

// Warehouse user.

s64 GameKitFramework1::warehouseStep()
{
    return currentStep();
}

void GameKitFramework1::warehouseRedigestHost()
{
    if (hostDiraBase_)
        hostDiraBase_->redigest();
}

void GameKitFramework1::warehouseSendBlock(u32 memberCode, u32 wireIndex, const u8* bytes, u32 length)
{
    GameKitFrameworkDasp record{};
    record.code = hostMemberCode_ + memberCode;
    GameKitDataBlock* block = nullptr;
    switch (memberCode) {
    case 128: record.gluConfig.code = 0; block = &record.gluConfig.data; break;
    case 129: record.gluRuntime.code = 0; block = &record.gluRuntime.data; break;
    case 145: record.pieceConfig.code = wireIndex; block = &record.pieceConfig.data; break;
    case 146: record.pieceGluConfig.code = wireIndex; block = &record.pieceGluConfig.data; break;
    case 147: record.pieceRuntime.code = wireIndex; block = &record.pieceRuntime.data; break;
    case 148: record.pieceGluRuntime.code = wireIndex; block = &record.pieceGluRuntime.data; break;
    case 149: record.playerRuntime.code = wireIndex; block = &record.playerRuntime.data; break;
    case 150: record.gluHistory.code = wireIndex; block = &record.gluHistory.data; break;
    default: return;
    }
    const u32 n = length > GameKitMaxDataBlockSize ? GameKitMaxDataBlockSize : length;
    block->data.count = n;
    std::memcpy(block->data.bytes, bytes, n);
    SendTbuf(hostDiraBase_ ? hostDiraBase_->stateSink() : nullptr, GameKitFrameworkDaspMarshal(record));
}

void GameKitFramework1::warehouseDigested(GameKitWarehouseKind kind, u32 index)
{
    PixGameLogicUnit* logic = logic_;
    if (kind == GameKitWarehousePieceConfig || kind == GameKitWarehousePieceRuntime || !logic)
        return;  // pieces are told by their own feature
    FidGuardedCall(logic, [&] {
        switch (kind) {
        case GameKitWarehouseGluPieceConfig:
            logic->onComponentConfigStateUpdated(static_cast<u8>(GameKitFirstPieceBlockId + index));
            break;
        case GameKitWarehouseGluPieceRuntime:
            logic->onComponentRuntimeStateUpdated(static_cast<u8>(GameKitFirstPieceBlockId + index));
            break;
        case GameKitWarehouseGluConfig: logic->onComponentConfigStateUpdated(0); break;
        case GameKitWarehouseGluRuntime: logic->onComponentRuntimeStateUpdated(0); break;
        case GameKitWarehouseGluPlayerRuntime:
            logic->onComponentRuntimeStateUpdated(static_cast<u8>(GameKitFirstPlayerBlockId + index));
            break;
        case GameKitWarehouseGluHistory: logic->onHistoryStateUpdated(index); break;
        default: break;
        }
    });
}

u32 GameKitFramework1::warehouseLogicTag()
{
    return static_cast<u32>(reinterpret_cast<uintptr_t>(logic_));
}

void GameKitFramework1::warehouseParticipantDiscovered(u32 index)
{
    PixGameLogicUnit* logic = logic_;
    if (logic)
        FidGuardedCall(logic, [&] { logic->onParticipantDiscovered(static_cast<u8>(GameKitFirstPlayerBlockId + index)); });
}

void GameKitFramework1::warehouseParticipantForgotten(u32 index)
{
    PixGameLogicUnit* logic = logic_;
    if (logic)
        FidGuardedCall(logic, [&] { logic->onParticipantForgotten(static_cast<u8>(GameKitFirstPlayerBlockId + index)); });
}
