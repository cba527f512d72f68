// A game kit's framework face for tests of logic units and pieces: it answers from settable tables
// (the copy's kind, pilot and operators; avatars with their names, positions, guns and vehicles;
// pieces with their properties, anchors, positions and objects; the host's faces) and records what
// it is told (block descriptions and redigests, requests and broadcasts, pilot and system messages,
// teleports, uniforms, matches and results, piece indices, placements, detectors and swaps).
// A GameKitLoop joins one source-of-truth kit and client kits: run() carries the requests to the
// source of truth, the broadcasts to every copy and the blocks the source of truth redigests,
// packed and unpacked by the format-string marshaller, to the clients.
#pragma once

#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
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
    enum BlockKind
    {
        ConfigBlock,
        RuntimeBlock,
        HistoryBlock,
    };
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
    struct Move
    {
        u8 parentSlot, node;
        Triple position;
        FastOri orientation;
    };
    struct Detector
    {
        u64 step;
        u8 component;
        u32 detector;
        u8 participant;
        bool operator==(const Detector& o) const
        {
            return step == o.step && component == o.component && detector == o.detector && participant == o.participant;
        }
    };
    struct Added
    {
        std::u16string pieceClass, script;
        u64 poid;
        Triple position;
        FastOri orientation;
        u8 parentSlot, node;
    };
    struct EventResults
    {
        std::u16string matchType;
        std::vector<GameKitResultRecord> results;
        u32 useScore;
    };

    // A kit (its doid) on a copy of that kind (1: the source of truth), flown by that pilot; the
    // pilot is in the zone when there is one.
    explicit RecordingGameKit(u64 kitDoid = 4660, u32 kind = 1, u64 pilotDoid = 0)
        : doid(kitDoid), dira(kind), pilot(pilotDoid), pilotInZoneAnswer(pilotDoid != 0)
    {
    }

    // --- Settings ---
    u64 doid;
    u32 dira;
    u64 pilot;
    bool pilotInZoneAnswer;
    u64 owner = 9;
    std::u16string zoneTitle = u"Plaza";
    PixObstacleDira* hostDiraFace = nullptr;
    PixObstacleSwob* hostSign = nullptr;  // the host's sign (none unless set)
    PixScriptEngine* engine = nullptr;
    PixEnvironment* env = nullptr;
    RecordingSysMesgs sysMesgs;
    PixSysMesgSender* sender = &sysMesgs;
    u32 memberCode = 5;
    void* compass = nullptr;
    PixActivityZone* zone = nullptr;

    std::set<u64> operators;
    bool mayDecorate = true;  // for everyone; operators always may
    std::map<u64, std::u16string> names;
    std::u16string otherName;  // of an avatar not in names (none when empty)
    std::map<u64, Triple> positions;  // avatars by doid
    std::map<u64, PixGameKitWeaponControls*> guns;
    std::map<u64, PixGameKitVehicleControls*> vehicles;  // by vehicle doid
    std::map<u64, PixGameKitVehicleControls*> seats;     // by avatar
    std::set<u64> carrying;
    std::map<u64, s32> ratings;
    std::map<u64, u8> participants;  // by object doid

    u32 slots = 1;
    u32 maxPieces = 111;
    bool noDefault = false;
    std::map<std::pair<u8, std::u16string>, ScriptValue> properties;  // by piece and name
    std::map<std::u16string, std::u16string> textProperties;       // texts every piece has, by name
    std::map<std::pair<u8, std::u16string>, Triple> anchors;
    std::map<u8, Triple> componentPositions;
    std::map<u8, PixGamePiece*> pieceObjects;
    bool swapFlagAnswer = true;
    u32 swapChoices = 0;
    std::vector<std::u16string> labels;
    bool layoutAnswer = true;
    std::u16string layoutClassOfBase;
    u32 lastIndex = 254;

    // --- Records ---
    std::map<u8, Desc> configDescs, runtimeDescs, historyDescs;  // withdrawn descriptions are erased
    std::vector<std::pair<BlockKind, u8>> redigests;             // in the order asked
    std::vector<Sent> deves, danims;
    std::vector<std::u16string> pilotMessages;
    std::vector<Teleport> teleports;
    std::map<u64, u32> uniforms;
    int placementsCancelled = 0;
    int eventGroupRequests = 0;
    int matchesStarting = 0;
    int eventResultClears = 0;
    std::vector<u8> reportedPieces;
    std::vector<EventResults> eventResults;
    std::vector<std::pair<u64, s32>> storedRatings;
    std::map<u64, u64> clubs;  // the club of an avatar (0 when none)
    int participantQueries = 0;
    int swapCountQueries = 0;
    ScriptValue lastProperty;
    std::vector<std::pair<u8, GamePieceSinkResult>> rehashes;
    std::vector<Detector> detectors;
    std::vector<u8> ready, deletes;
    std::vector<Added> added;
    std::vector<Move> moves;
    std::vector<std::pair<u8, u32>> swaps;
    int recounts = 0;
    std::set<u8> held;
    std::vector<u8> released;

    std::map<u8, Desc>& descs(BlockKind kind)
    {
        return kind == ConfigBlock ? configDescs : kind == RuntimeBlock ? runtimeDescs : historyDescs;
    }
    // The record a participant block describes (null when none is registered).
    template <class Record>
    Record* runtimeBlock(u8 id)
    {
        auto it = runtimeDescs.find(id);
        return it == runtimeDescs.end() ? nullptr : static_cast<Record*>(it->second.data);
    }
    // The blocks of that kind asked to be redigested, in order.
    std::vector<u8> redigested(BlockKind kind) const
    {
        std::vector<u8> ids;
        for (const auto& [k, id] : redigests)
            if (k == kind)
                ids.push_back(id);
        return ids;
    }
    bool saw(const std::u16string& text) const
    {
        return std::find(pilotMessages.begin(), pilotMessages.end(), text) != pilotMessages.end();
    }

    // --- PixGameKitFramework ---
    PixObstacleDira* hostDira() override { return hostDiraFace; }
    PixObstacleSwob* hostSwob() override { return hostSign; }
    PixScriptEngine* scriptEngine() override { return engine; }
    PixEnvironment* environment() override { return env; }
    u32 hostHelperInfo() override { return 0; }
    PiGameKitTest* gameKitTest() override { return nullptr; }
    u32 diraType() override { return dira; }
    bool pilotInZone() override { return pilotInZoneAnswer; }
    u64 kitDoid() override { return doid; }
    StringId gameKitType() override { return StringId(); }
    u64 zoneOwnerDoid() override { return 0; }
    u64 ownerDoid() override { return owner; }
    bool playerCanManipulate(u64 who) override { return operators.count(who) != 0; }
    bool playerMayDecorate(u64 who) override { return mayDecorate || operators.count(who) != 0; }
    u64 pilotDoid() override { return pilot; }
    void kitPosition(Triple* out) override { *out = Triple(0, 0, 0); }
    void kitOrientation(FastOri* out) override { out->setIdentity(); }
    void* rovivCompass() override { return compass; }
    void setPieceConfigDesc(u8, const WChar*, void*) override {}
    void setPieceRuntimeDesc(u8, const WChar*, void*) override {}
    void setGluConfigDesc(u8 id, const WChar* format, void* data) override { describe(ConfigBlock, id, format, data); }
    void setGluRuntimeDesc(u8 id, const WChar* format, void* data) override { describe(RuntimeBlock, id, format, data); }
    void setGluHistoryDesc(u8 id, const WChar* format, void* data) override { describe(HistoryBlock, id, format, data); }
    void schedulePieceConfigRedigest(u8) override {}
    void schedulePieceRuntimeRedigest(u8) override {}
    void scheduleGluConfigRedigest(u8 id) override { redigests.push_back({ConfigBlock, id}); }
    void scheduleGluRuntimeRedigest(u8 id) override { redigests.push_back({RuntimeBlock, id}); }
    void scheduleGluHistoryRedigest(u8 id) override { redigests.push_back({HistoryBlock, id}); }
    bool pieceNoDefault(u8) override { return noDefault; }
    u32 slotsUsed() override { return slots; }
    u32 maxPiecesAllowed() override { return maxPieces; }
    u32 pieceIsSwappable(u8, const WChar*, bool* swapFlag) override
    {
        *swapFlag = swapFlagAnswer;
        ++swapCountQueries;
        return swapChoices;
    }
    bool pieceChoiceLabel(u8, const WChar*, u32 entry, GameKitPieceChoice* out) override
    {
        if (entry >= labels.size())
            return false;
        out->label = StringId(labels[entry].c_str());
        return true;
    }
    StringId className(const WChar* pieceClass, bool) override
    {
        return StringId((u"the " + std::u16string(pieceClass)).c_str());
    }
    int pieceAnchorPosOri(u8 id, const WChar* anchor, Triple* position, FastOri* orientation) override
    {
        auto it = anchors.find({id, anchor});
        if (it == anchors.end())
            return 1;  // the piece or its anchor is absent
        if (position != nullptr)
            *position = it->second;
        if (orientation != nullptr)
            orientation->setIdentity();
        return 0;
    }
    void* pieceProperty(u8 id, const StringId& name) override
    {
        const std::u16string key = name.isNull() ? u"" : name.chars();
        auto it = properties.find({id, key});
        if (it != properties.end())
            return &it->second;
        auto text = textProperties.find(key);
        if (text == textProperties.end())
            return nullptr;
        lastProperty = ScriptValue(text->second.c_str());
        return &lastProperty;
    }
    void* pieceObject(u8 id) override
    {
        auto it = pieceObjects.find(id);
        return it == pieceObjects.end() ? nullptr : it->second;
    }
    bool componentPosition(u8 id, Triple* position, FastOri* orientation) override
    {
        if (orientation != nullptr)
            orientation->setIdentity();
        auto it = componentPositions.find(id);
        if (it == componentPositions.end())
            return false;
        if (position != nullptr)
            *position = it->second;
        return true;
    }
    void rehashPieceHeight(u8 component, const GamePieceSinkResult& sunk) override
    {
        rehashes.push_back({component, sunk});
    }
    u8 participantOfObject(u64 object, u64, u32, u32) override
    {
        ++participantQueries;
        auto it = participants.find(object);
        return it == participants.end() ? GameKitNoBlockId : it->second;
    }
    void notifySwapRequest(u8 component, u32 entry) override { swaps.push_back({component, entry}); }
    void requestPickUp(u8 blockId) override { pickUps.push_back(blockId); }
    std::vector<u8> pickUps;  // the pieces the logic asked to pick up
    void reportDetectorTrigger(u64 step, u8 id, u32 detector, u8 trigger) override
    {
        detectors.push_back({step, id, detector, trigger});
    }
    void onComponentReady(u8 id) override { ready.push_back(id); }
    void sendLogicDeve(u8 type, u32 length, const u8* bytes) override
    {
        deves.push_back({type, std::vector<u8>(bytes, bytes + length)});
    }
    void sendLogicDanim(u8 type, u32 length, const u8* bytes) override
    {
        danims.push_back({type, std::vector<u8>(bytes, bytes + length)});
    }
    void showPilotMessage(const WChar* text) override { pilotMessages.push_back(text ? text : u""); }
    void teleportAvatar(u64 avatar, u64 from, u64 until, const Triple& position, const FastOri&, bool) override
    {
        teleports.push_back({avatar, from, until, position});
    }
    void setPilotTeleport(u64, u64, const Triple&, const FastOri&, u64, bool) override {}
    PixAnimatableSkeleton* avatarSkeleton(u64) override { return nullptr; }
    PixGameKitVehicleControls* seatVehicleControls(u64 avatar, u64) override
    {
        auto it = seats.find(avatar);
        return it == seats.end() ? nullptr : it->second;
    }
    PixGameKitVehicleControls* vehicleControls(u64 vehicle) override
    {
        auto it = vehicles.find(vehicle);
        return it == vehicles.end() ? nullptr : it->second;
    }
    PixGameKitWeaponControls* weaponControls(u64 gun) override
    {
        auto it = guns.find(gun);
        return it == guns.end() ? nullptr : it->second;
    }
    bool carriesNonVehicle(u64 avatar) override { return carrying.count(avatar) != 0; }
    void reportPieceValue(u8 id) override { reportedPieces.push_back(id); }
    StringId avatarName(u64 avatar) override
    {
        auto it = names.find(avatar);
        const std::u16string& name = it == names.end() ? otherName : it->second;
        return name.empty() ? StringId() : StringId(name.c_str());
    }
    s32 fetchRating(u64 avatar, const WChar*, bool) override
    {
        auto it = ratings.find(avatar);
        return it == ratings.end() ? 0 : it->second;
    }
    void storeRating(u64 avatar, const WChar*, s32 rating) override { storedRatings.push_back({avatar, rating}); }
    u64 fetchClubId(u64 avatar, const WChar*, bool) override
    {
        auto it = clubs.find(avatar);
        return it == clubs.end() ? 0 : it->second;
    }
    StringId zoneName() override { return zoneTitle.empty() ? StringId() : StringId(zoneTitle.c_str()); }
    StringId zoneLocation() override { return StringId(); }
    PixActivityZone* activityZone() override { return zone; }
    PixActivityZone* positionInActivityZone(const Triple& p) override { return zoneAt ? zoneAt(p) : nullptr; }
    std::function<PixActivityZone*(const Triple&)> zoneAt;  // the activity zone at a position (none unless set)
    void requestActivityZoneRefresh() override { ++activityZoneRefreshes; }
    u32 activityZoneRefreshes = 0;
    void restoreFurnitureToDefault(u64, u64) override {}
    bool avatarPosition(u64 avatar, Triple* position, FastOri*) override
    {
        auto it = positions.find(avatar);
        if (it == positions.end())
            return false;
        if (position != nullptr)
            *position = it->second;
        return true;
    }
    void setTeamUniform(u64 avatar, u32 uniform) override { uniforms[avatar] = uniform; }
    void requestEventGroupIds() override { ++eventGroupRequests; }
    void reportMatchStarting() override { ++matchesStarting; }
    void eventIds(u64* eventId, u64* groupId) override
    {
        *eventId = 0;
        *groupId = 0;
    }
    void eventMatchResults(const WChar* matchType, const GameKitResultRecord* results, u32 count, u32 useScore) override
    {
        eventResults.push_back({matchType ? matchType : u"", std::vector<GameKitResultRecord>(results, results + count),
                                useScore});
    }
    void clearEventResults() override { ++eventResultClears; }
    void cancelPlacement() override { ++placementsCancelled; }
    PixObstacleHelper* hostHelper() override { return nullptr; }
    u32 hostMemberCode() override { return memberCode; }
    u8 allocatePieceIndex() override
    {
        FidSystemScope system;  // the set outlives the domain that asks
        for (u32 i = 156; i <= lastIndex; ++i) {
            if (!held.count(u8(i))) {
                held.insert(u8(i));
                return u8(i);
            }
        }
        return 255;
    }
    void releasePieceIndex(u8 index) override
    {
        FidSystemScope system;
        released.push_back(index);
        held.erase(index);
    }
    void scheduleDeletePiece(u8 id) override { deletes.push_back(id); }
    PixSysMesgSender* sysMesgSender() override { return sender; }
    void addPendingLink(u32, u64) override {}
    void releasePendingLink(u32, u64) override {}
    const GameKitStaticRecord* kitStaticRecord() override { return nullptr; }
    void addPieceAtPose(const WChar* pieceClass, const WChar* script, u64 poid, const Triple& position,
                        const FastOri& orientation, u8 parentSlot, u8 node) override
    {
        added.push_back(
            {pieceClass ? pieceClass : u"", script ? script : u"", poid, position, orientation, parentSlot, node});
    }
    void movePieceToPose(u8 parentSlot, u8 node, const Triple& position, const FastOri& orientation) override
    {
        moves.push_back({parentSlot, node, position, orientation});
    }
    bool pieceLayoutClass(u8, StringId* out) override
    {
        if (!layoutAnswer)
            return false;
        *out = StringId(layoutClassOfBase.c_str());
        return true;
    }
    void requestSlotRecount() override { ++recounts; }
    void requestRehashPass() override {}

private:
    void describe(BlockKind kind, u8 id, const WChar* format, void* data)
    {
        if (data == nullptr)
            descs(kind).erase(id);
        else
            descs(kind)[id] = {format, data};
    }
};

// One source-of-truth kit (kind 1) and its clients, each with its logic unit.
class GameKitLoop
{
public:
    struct Copy
    {
        RecordingGameKit* kit;
        PixGameLogicUnit* unit;
        size_t deves = 0, danims = 0, redigests = 0;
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

    // Drops what the kits have recorded so far (a long run's memory), carried or not.
    void forget()
    {
        for (Copy& copy : copies) {
            copy.kit->deves.clear();
            copy.kit->danims.clear();
            copy.kit->redigests.clear();
            copy.deves = copy.danims = copy.redigests = 0;
        }
    }

    std::vector<Copy> copies;

private:
    static bool Pack(const WChar* format, void* from, void* to)
    {
        if (format == nullptr || from == nullptr || to == nullptr)
            return false;
        PixMarshaller* m = NewFormatStringMarshaller(format);
        std::vector<u8> bytes(4096);
        u32 used = 0, consumed = 0;
        const bool ok = MarshallerMarshal(m, bytes.data(), static_cast<u32>(bytes.size()), from, Triple(0, 0, 0),
                                          &used) == 0 &&
                        MarshallerDemarshal(m, bytes.data(), used, to, Triple(0, 0, 0), &consumed) == 0;
        m->deleteMe();
        return ok;
    }


    static void Deliver(Copy& sob, Copy& to, RecordingGameKit::BlockKind kind, u8 id)
    {
        using Kit = RecordingGameKit;
        if (kind == Kit::HistoryBlock) {
            // As the kit: history blocks are numbered from the first history block id on.
            if (id < GameKitFirstHistoryBlockId)
                return;
            const u32 index = id - GameKitFirstHistoryBlockId;
            if (Pack(sob.unit->historyFormat(index), sob.unit->historyData(index), to.unit->historyData(index)))
                to.unit->onHistoryStateUpdated(index);
            return;
        }
        const bool config = kind == Kit::ConfigBlock;
        if (id == GameKitLogicBlockId) {
            if (config && Pack(sob.unit->configFormat(), sob.unit->configData(), to.unit->configData()))
                to.unit->onComponentConfigStateUpdated(id);
            if (!config && Pack(sob.unit->runtimeFormat(), sob.unit->runtimeData(), to.unit->runtimeData()))
                to.unit->onComponentRuntimeStateUpdated(id);
            return;
        }
        auto from = sob.kit->descs(kind).find(id);
        if (from == sob.kit->descs(kind).end())
            return;
        if (!config && to.kit->runtimeDescs.count(id) == 0)
            to.unit->onParticipantDiscovered(id);
        auto into = to.kit->descs(kind).find(id);
        if (into == to.kit->descs(kind).end() || !Pack(from->second.format.c_str(), from->second.data, into->second.data))
            return;
        if (config)
            to.unit->onComponentConfigStateUpdated(id);
        else
            to.unit->onComponentRuntimeStateUpdated(id);
    }

    bool carryBlocks(Copy& sob)
    {
        const auto& asked = sob.kit->redigests;
        if (sob.redigests >= asked.size())
            return false;
        std::vector<std::pair<RecordingGameKit::BlockKind, u8>> blocks;
        for (size_t i = sob.redigests; i < asked.size(); ++i)
            if (std::find(blocks.begin(), blocks.end(), asked[i]) == blocks.end())
                blocks.push_back(asked[i]);
        sob.redigests = asked.size();
        for (Copy& to : copies)
            if (to.kit != sob.kit)
                for (const auto& [kind, id] : blocks)
                    Deliver(sob, to, kind, id);
        return true;
    }
};
