// A game kit's service face for logic-unit tests: it answers from settable tables (operators,
// avatars with their names, positions, guns and vehicles, piece properties, anchors and objects)
// and records what the logic asks of it (block descriptions and redigests, requests and broadcasts,
// pilot and system messages, teleports, uniforms). A GameKitLoop joins one source-of-truth kit and
// client kits: pump() carries the requests to the source of truth, the broadcasts to every copy and
// the blocks the source of truth redigests, packed and unpacked by the format-string marshaller,
// to the clients.
#pragma once

#include "GameKit/PixGameKitFramework.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKit/PixGamePiece.h"
#include "GameKitApi/PixGamePieceIndicators.h"
#include "GameKitApi/PixGamePieceZones.h"
#include "Zamta/InterfaceStringId.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKitApi/PixGameKitWeaponMonitor.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"

#include "TextSysMesgSender.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <typeinfo>

// A paint gun as the logic sees it, scripted by the test: it keeps the monitors registered on it and
// fires and hits through them.
class ScriptedWeapon final : public PixGameKitWeaponControls
{
public:
    explicit ScriptedWeapon(u64 doid) : doid_(doid) {}
    void registerWeaponMonitor(PixGameKitWeaponMonitor* monitor) override
    {
        monitors.push_back(monitor);
        ++registrations;
    }
    void unregisterWeaponMonitor(PixGameKitWeaponMonitor* monitor) override
    {
        monitors.erase(std::remove(monitors.begin(), monitors.end(), monitor), monitors.end());
    }
    u64 doid() override { return doid_; }
    // A shot that hits the object (its doid): fired, then the hit unless a monitor locks the trigger,
    // as the gun does. False when the trigger was locked.
    bool shoot(u64 step, u64 targetDoid)
    {
        for (PixGameKitWeaponMonitor* m : std::vector<PixGameKitWeaponMonitor*>(monitors))
            if (m->isTriggerLocked(this, step))
                return false;
        for (PixGameKitWeaponMonitor* m : std::vector<PixGameKitWeaponMonitor*>(monitors))
            m->notifyWeaponFired(this);
        if (targetDoid == 0)
            return true;
        GameKitWeaponHit hit;
        hit.hitDoid = targetDoid;
        hit.step = step;
        for (PixGameKitWeaponMonitor* m : std::vector<PixGameKitWeaponMonitor*>(monitors))
            m->notifyTargetHit(this, hit, nullptr);
        return true;
    }
    std::vector<PixGameKitWeaponMonitor*> monitors;
    int registrations = 0;

private:
    u64 doid_;
};

// A vehicle (or an avatar standing in for one) that records brakes and keeps a teleport watch.
class RecordingVehicle final : public PixGameKitVehicleControls
{
public:
    explicit RecordingVehicle(u64 doid, u64 driver = 0) : doid_(doid), driver_(driver) {}
    void setVehicleTuning(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32) override {}
    void setVehicleParkingBrakeRange(u64 from, u64 until) override { brakes.push_back({from, until}); }
    void setVehicleStepRange(u64, u64) override {}
    u64 vehicleDriver(u64) override { return driver_; }
    u64 doid() override { return doid_; }
    u64 vehicleOwner(u64) override { return owner; }
    StringId getVehicleClassIndex() override { return StringId(kind.c_str()); }
    u64 lastVehicleTeleportStep() override { return teleportStep; }
    void resetVehicleTeleportWatch() override
    {
        teleportStep = 0;
        ++watchResets;
    }
    void setVehiclePosOri(u64, const Triple&, const FastOri&) override {}
    std::vector<std::pair<u64, u64>> brakes;
    u64 teleportStep = 0;
    int watchResets = 0;
    u64 owner = 0;
    std::u16string kind = u"avatar";

private:
    u64 doid_;
    u64 driver_;
};

// A piece whose zone 0 is an axis-aligned box, with two indicators that keep their states; it
// answers the zones and indicators faces.
class BoxZonePiece final : public PixGamePiece, public PixGamePieceZones, public PixGamePieceIndicators
{
public:
    void setIndicatorState(u32 indicator, const StringId& state) override
    {
        if (indicator < 2)
            states[indicator] = state.isNull() ? u"<none>" : state.chars();
    }
    StringId indicatorState(u32 indicator) override
    {
        return indicator < 2 && states[indicator] != u"<none>" ? StringId(states[indicator].c_str()) : StringId();
    }
    std::u16string states[2] = {u"<unset>", u"<unset>"};
    BoxZonePiece(const Triple& low, const Triple& high) : low_(low), high_(high) {}
    bool isZoneDefined(u32 zone) override { return zone == 0; }
    bool isPointInZone(u32 zone, const Triple& p) override
    {
        return zone == 0 && p.x() >= low_.x() && p.x() <= high_.x() && p.y() >= low_.y() && p.y() <= high_.y() && p.z() >= low_.z() &&
               p.z() <= high_.z();
    }
    void* queryInterface(const StringId& name, s32 component) override
    {
        if (component != -1 || name.isNull())
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixGamePieceZones)))
            return static_cast<PixGamePieceZones*>(this);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixGamePieceIndicators)))
            return static_cast<PixGamePieceIndicators*>(this);
        return nullptr;
    }
    void setDiraType(u32) override {}
    void setHostParentId(u64) override {}
    void setHostDoid(u64) override {}
    void setSuspended(bool) override {}
    void createEffects() override {}
    void destroyEffects() override {}
    void stepPiece() override {}
    void setGameKitFramework(PixGameKitFramework*) override {}
    void setPieceClass(const StringId&) override {}
    void setScriptName(const StringId&) override {}
    void setPoid(u64) override {}
    StringId pieceClass() override { return StringId(); }
    StringId scriptName() override { return StringId(); }
    u64 poid() override { return 0; }
    void setPosOri(const Triple&, const FastOri&) override {}
    int posOri(Triple*, FastOri*) override { return 1; }
    void setOverridePosOri(const Triple&, const FastOri&) override {}
    void clearOverridePosOri() override {}
    void notifyScriptLoaded() override {}
    void applySinkToGround(bool) override {}
    bool presenceId(u8*) override { return false; }
    void setUser(PixSubthobUser*) override {}
    void setDeployerDoid(u64) override {}
    u64 deployerDoid() override { return 0; }
    StringId nodePieceClass(u32) override { return StringId(); }
    void configDesc(const WChar** format, void** data) override
    {
        *format = u"";
        *data = nullptr;
    }
    void deleteMe() override {}

private:
    Triple low_, high_;
};

class RecordingSysMesgs final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int, const WChar* text) override { sent.push_back({target, text ? text : u""}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override
    {
        sendSysMesg(target, type, text);
    }
    std::vector<std::pair<u64, std::u16string>> sent;
};

class RecordingGameKit final : public PixGameKitFramework
{
public:
    struct Sent
    {
        u8 type;
        std::vector<u8> bytes;
    };
    struct Teleport
    {
        u64 doid;
        u64 from, until;
        Triple position;
    };
    struct Desc
    {
        std::u16string format;
        void* data = nullptr;
    };

    RecordingGameKit(u64 doid, u32 diraType, u64 pilot = 0) : doid_(doid), diraType_(diraType), pilot_(pilot) {}

    // --- Settings ---
    std::set<u64> operators;
    std::map<u64, std::u16string> names;
    std::map<u64, Triple> positions;
    std::map<u64, PixGameKitWeaponControls*> guns;
    std::map<u64, PixGameKitVehicleControls*> vehicles;
    std::map<u64, PixGameKitVehicleControls*> seats;
    std::set<u64> carrying;
    std::map<u64, s32> ratings;
    std::map<std::pair<u8, std::u16string>, ScriptValue> properties;
    std::map<std::pair<u8, std::u16string>, Triple> anchors;
    std::map<u8, PixGamePiece*> pieceObjects;
    u32 slots = 1;
    PixActivityZone* zone = nullptr;
    RecordingSysMesgs sysMesgs;

    // --- Records ---
    std::map<u8, Desc> configDescs, runtimeDescs, historyDescs;
    std::vector<u8> configRedigests, runtimeRedigests, historyRedigests;
    std::vector<Sent> deves, danims;
    std::vector<std::u16string> pilotMessages;
    std::vector<Teleport> teleports;
    std::map<u64, u32> uniforms;
    int placementsCancelled = 0;
    int eventGroupRequests = 0;
    int matchesStarting = 0;
    std::vector<u8> reportedPieces;
    struct EventResults
    {
        std::u16string matchType;
        std::vector<GameKitResultRecord> results;
        u32 useScore;
    };
    std::vector<EventResults> eventResults;
    std::vector<std::pair<u64, s32>> storedRatings;

    // The record a participant block describes (null when none is registered).
    template <class Record>
    Record* runtimeBlock(u8 id)
    {
        auto it = runtimeDescs.find(id);
        return it == runtimeDescs.end() ? nullptr : static_cast<Record*>(it->second.data);
    }

    // --- PixGameKitFramework ---
    PixObstacleDira* hostDira() override { return nullptr; }
    PixObstacleSwob* hostSwob() override { return nullptr; }
    PixScriptEngine* scriptEngine() override { return nullptr; }
    PixEnvironment* environment() override { return nullptr; }
    u32 hostHelperInfo() override { return 0; }
    PiGameKitTest* gameKitTest() override { return nullptr; }
    u32 diraType() override { return diraType_; }
    bool pilotInZone() override { return pilot_ != 0; }
    u64 kitDoid() override { return doid_; }
    StringId gameKitType() override { return StringId(u"gun"); }
    u64 zoneOwnerDoid() override { return 0; }
    u64 ownerDoid() override { return 0; }
    bool playerCanManipulate(u64 doid) override { return operators.count(doid) != 0; }
    bool playerMayDecorate(u64 doid) override { return operators.count(doid) != 0; }
    u64 pilotDoid() override { return pilot_; }
    void kitPosition(Triple* out) override { *out = Triple(0, 0, 0); }
    void kitOrientation(FastOri*) override {}
    void* rovivCompass() override { return nullptr; }
    void setPieceConfigDesc(u8, const WChar*, void*) override {}
    void setPieceRuntimeDesc(u8, const WChar*, void*) override {}
    void setGluConfigDesc(u8 id, const WChar* format, void* data) override { configDescs[id] = {format, data}; }
    void setGluRuntimeDesc(u8 id, const WChar* format, void* data) override
    {
        if (data == nullptr)
            runtimeDescs.erase(id);
        else
            runtimeDescs[id] = {format, data};
    }
    void setGluHistoryDesc(u8 id, const WChar* format, void* data) override { historyDescs[id] = {format, data}; }
    void schedulePieceConfigRedigest(u8) override {}
    void schedulePieceRuntimeRedigest(u8) override {}
    void scheduleGluConfigRedigest(u8 id) override { configRedigests.push_back(id); }
    void scheduleGluRuntimeRedigest(u8 id) override { runtimeRedigests.push_back(id); }
    void scheduleGluHistoryRedigest(u8 id) override { historyRedigests.push_back(id); }
    bool pieceNoDefault(u8) override { return false; }
    u32 slotsUsed() override { return slots; }
    u32 maxPiecesAllowed() override { return 111; }
    u32 pieceIsSwappable(u8, const WChar*, bool*) override { return 0; }
    bool pieceChoiceLabel(u8, const WChar*, u32, GameKitPieceChoice*) override { return false; }
    StringId className(const WChar*, bool) override { return StringId(); }
    int pieceAnchorPosOri(u8 id, const WChar* anchor, Triple* position, FastOri*) override
    {
        auto it = anchors.find({id, anchor});
        if (it == anchors.end())
            return 1;
        if (position != nullptr)
            *position = it->second;
        return 0;
    }
    void* pieceProperty(u8 id, const StringId& name) override
    {
        auto it = properties.find({id, name.isNull() ? u"" : name.chars()});
        return it == properties.end() ? nullptr : &it->second;
    }
    void* pieceObject(u8 id) override
    {
        auto it = pieceObjects.find(id);
        return it == pieceObjects.end() ? nullptr : it->second;
    }
    bool componentPosition(u8, Triple*, FastOri*) override { return false; }
    void rehashPieceHeight(u8, int) override {}
    u8 participantOfObject(u64, u64, u32, u32) override { return GameKitNoBlockId; }
    void notifySwapRequest(u8, u32) override {}
    void requestPickUp(u8) override {}
    void reportDetectorTrigger(u64, u8, u32, u8) override {}
    void onComponentReady(u8) override {}
    void sendLogicDeve(u8 type, u32 length, const u8* bytes) override
    {
        deves.push_back({type, std::vector<u8>(bytes, bytes + length)});
    }
    void sendLogicDanim(u8 type, u32 length, const u8* bytes) override
    {
        danims.push_back({type, std::vector<u8>(bytes, bytes + length)});
    }
    void showPilotMessage(const WChar* text) override { pilotMessages.push_back(text ? text : u""); }
    void teleportAvatar(u64 doid, u64 from, u64 until, const Triple& position, const FastOri&, bool) override
    {
        teleports.push_back({doid, from, until, position});
    }
    void setPilotTeleport(u64, u64, const Triple&, const FastOri&, u64, bool) override {}
    PixAnimatableSkeleton* avatarSkeleton(u64) override { return nullptr; }
    PixGameKitVehicleControls* seatVehicleControls(u64 doid, u64) override
    {
        auto it = seats.find(doid);
        return it == seats.end() ? nullptr : it->second;
    }
    PixGameKitVehicleControls* vehicleControls(u64 doid) override
    {
        auto it = vehicles.find(doid);
        return it == vehicles.end() ? nullptr : it->second;
    }
    PixGameKitWeaponControls* weaponControls(u64 doid) override
    {
        auto it = guns.find(doid);
        return it == guns.end() ? nullptr : it->second;
    }
    bool carriesNonVehicle(u64 doid) override { return carrying.count(doid) != 0; }
    void reportPieceValue(u8 id) override { reportedPieces.push_back(id); }
    StringId avatarName(u64 doid) override
    {
        auto it = names.find(doid);
        return it == names.end() ? StringId() : StringId(it->second.c_str());
    }
    s32 fetchRating(u64 doid, const WChar*, bool) override
    {
        auto it = ratings.find(doid);
        return it == ratings.end() ? 0 : it->second;
    }
    void storeRating(u64 doid, const WChar*, s32 rating) override { storedRatings.push_back({doid, rating}); }
    u64 fetchClubId(u64, const WChar*, bool) override { return 0; }
    StringId zoneName() override { return StringId(); }
    StringId zoneLocation() override { return StringId(); }
    PixActivityZone* activityZone() override { return zone; }
    PixActivityZone* positionInActivityZone(const Triple&) override { return nullptr; }
    void requestActivityZoneRefresh() override {}
    void restoreFurnitureToDefault(u64, u64) override {}
    bool avatarPosition(u64 doid, Triple* position, FastOri*) override
    {
        auto it = positions.find(doid);
        if (it == positions.end())
            return false;
        if (position != nullptr)
            *position = it->second;
        return true;
    }
    void setTeamUniform(u64 doid, u32 uniform) override { uniforms[doid] = uniform; }
    void requestEventGroupIds() override { ++eventGroupRequests; }
    void reportMatchStarting() override { ++matchesStarting; }
    void eventIds(u64* eventId, u64* ownerDoid) override
    {
        *eventId = 0;
        *ownerDoid = 0;
    }
    void eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count, u32 useScore) override
    {
        eventResults.push_back({matchType ? matchType : u"", std::vector<GameKitResultRecord>(results, results + count),
                                useScore});
    }
    void clearEventResults() override {}
    void cancelPlacement() override { ++placementsCancelled; }
    PixObstacleHelper* hostHelper() override { return nullptr; }
    u32 hostMemberCode() override { return 0; }
    u8 allocatePieceIndex() override { return 255; }
    void releasePieceIndex(u8) override {}
    void scheduleDeletePiece(u8) override {}
    PixSysMesgSender* sysMesgSender() override { return &sysMesgs; }
    void addPendingLink(u32, u64) override {}
    void releasePendingLink(u32, u64) override {}
    const GameKitStaticRecord* kitStaticRecord() override { return nullptr; }
    void addPieceAtPose(const WChar*, const WChar*, u64, const Triple&, const FastOri&, u8, u8) override {}
    void movePieceToPose(u8, u8, const Triple&, const FastOri&) override {}
    bool pieceLayoutClass(u8, StringId*) override { return false; }
    void requestSlotRecount() override {}
    void requestRehashPass() override {}

private:
    u64 doid_;
    u32 diraType_;
    u64 pilot_;
};

// One source-of-truth kit and its clients, each with its logic unit.
class GameKitLoop
{
public:
    struct Copy
    {
        RecordingGameKit* kit;
        PixGameLogicUnit* unit;
        size_t deves = 0, danims = 0, runtime = 0, config = 0, history = 0;
    };
    void add(RecordingGameKit* kit, PixGameLogicUnit* unit) { copies.push_back({kit, unit}); }

    // Carries every request, broadcast and source-of-truth block sent since the last run, and what
    // they cause, until nothing new is sent.
    void run()
    {
        for (int round = 0; round < 64; ++round) {
            bool moved = false;
            for (size_t c = 0; c < copies.size(); ++c) {
                while (copies[c].deves < copies[c].kit->deves.size()) {
                    const RecordingGameKit::Sent d = copies[c].kit->deves[copies[c].deves++];
                    moved = true;
                    for (Copy& to : copies)
                        if (to.kit->diraType() == 1)
                            to.unit->onLogicDeve(copies[c].kit->pilotDoid(), d.type, static_cast<u32>(d.bytes.size()),
                                                 d.bytes.data());
                }
                while (copies[c].danims < copies[c].kit->danims.size()) {
                    const RecordingGameKit::Sent d = copies[c].kit->danims[copies[c].danims++];
                    moved = true;
                    for (Copy& to : copies)
                        to.unit->onLogicDanim(d.type, static_cast<u32>(d.bytes.size()), d.bytes.data());
                }
                if (copies[c].kit->diraType() == 1)
                    moved = carryBlocks(copies[c]) || moved;
            }
            if (!moved)
                return;
        }
    }

    std::vector<Copy> copies;

private:
    static bool Pack(const std::u16string& format, void* from, void* to)
    {
        PixMarshaller* m = NewFormatStringMarshaller(format.c_str());
        std::vector<u8> bytes(4096);
        u32 used = 0, consumed = 0;
        const bool ok = MarshallerMarshal(m, bytes.data(), static_cast<u32>(bytes.size()), from, Triple(0, 0, 0),
                                          &used) == 0 &&
                        MarshallerDemarshal(m, bytes.data(), used, to, Triple(0, 0, 0), &consumed) == 0;
        m->deleteMe();
        return ok;
    }

    bool carryBlocks(Copy& sob)
    {
        RecordingGameKit& k = *sob.kit;
        std::vector<u8> runtime(k.runtimeRedigests.begin() + sob.runtime, k.runtimeRedigests.end());
        const bool config = sob.config < k.configRedigests.size();
        std::vector<u8> history(k.historyRedigests.begin() + sob.history, k.historyRedigests.end());
        sob.runtime = k.runtimeRedigests.size();
        sob.config = k.configRedigests.size();
        sob.history = k.historyRedigests.size();
        if (runtime.empty() && !config && history.empty())
            return false;
        std::sort(runtime.begin(), runtime.end());
        runtime.erase(std::unique(runtime.begin(), runtime.end()), runtime.end());
        for (Copy& to : copies) {
            if (to.kit == sob.kit)
                continue;
            if (config && Pack(sob.unit->configFormat(), sob.unit->configData(), to.unit->configData()))
                to.unit->onComponentConfigStateUpdated(GameKitLogicBlockId);
            for (u8 id : runtime) {
                if (id == GameKitLogicBlockId) {
                    if (Pack(sob.unit->runtimeFormat(), sob.unit->runtimeData(), to.unit->runtimeData()))
                        to.unit->onComponentRuntimeStateUpdated(id);
                    continue;
                }
                auto from = k.runtimeDescs.find(id);
                if (from == k.runtimeDescs.end())
                    continue;
                if (to.kit->runtimeDescs.find(id) == to.kit->runtimeDescs.end())
                    to.unit->onParticipantDiscovered(id);
                auto into = to.kit->runtimeDescs.find(id);
                if (into != to.kit->runtimeDescs.end() && Pack(from->second.format, from->second.data, into->second.data))
                    to.unit->onComponentRuntimeStateUpdated(id);
            }
            for (u8 id : history) {
                const u32 index = id - GameKitFirstHistoryBlockId;
                if (index < 2 &&
                    Pack(sob.unit->historyFormat(index), sob.unit->historyData(index), to.unit->historyData(index)))
                    to.unit->onHistoryStateUpdated(index);
            }
        }
        return true;
    }
};
