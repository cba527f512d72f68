// A race kit's framework for tests: the copy kind, pilot and operators, pieces with their
// component names, positions and anchors, vehicles by avatar and by doid, as the test sets them;
// the block registrations, publications, requests, broadcasts, pilot messages and teleports the
// logic makes are recorded. RaceKitLoop carries requests, broadcasts and the source of truth's
// published blocks (packed and unpacked through their format strings) between copies.
#pragma once

#include "GameKit/PixGameKitFramework.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Questions are answered from the maps a test fills, and calls that matter to the logic are only
// noted, with no effect on the maps. The rest return fixed neutral values or do nothing.
class RecordingRaceKit final : public PixGameKitFramework
{
public:
    // Together with a component id, the kind forms the key under which blocks are registered and
    // published.
    enum BlockKind
    {
        ConfigBlock,
        RuntimeBlock,
        HistoryBlock,
    };
    // The format is copied, but data points into the memory of whoever registered the block. It
    // must stay valid until the block is registered again with null, since RaceKitLoop reads and
    // writes through it.
    struct Registration
    {
        std::u16string format;
        void* data = nullptr;
    };
    struct Message
    {
        u8 code;
        std::vector<u8> bytes;
    };
    // The orientation and the final flag of the teleport call aren't kept, so a test can't check
    // them here.
    struct Teleport
    {
        u64 doid, from, until;
        Triple position;
    };

    // A pilot of 0 stands for a copy without one, and pilotInZone() then answers false.
    RecordingRaceKit(u64 doid, u32 kind, u64 pilot = 0) : doid_(doid), kind_(kind), pilot_(pilot) {}

    // Set by the test.
    std::set<u64> operators;
    // slotsUsed() counts the entries of this map, so a piece with an empty set of names still
    // takes a slot.
    std::map<u8, std::set<std::u16string>> pieceNames;
    std::map<u8, Triple> positions;  // pieces and players by component id
    std::map<std::pair<u8, std::u16string>, Triple> anchors;
    // Both vehicle maps hold borrowed pointers; the test keeps the controls alive for as long as
    // the kit is used.
    std::map<u64, PixGameKitVehicleControls*> seats;     // by avatar
    std::map<u64, PixGameKitVehicleControls*> vehicles;  // by vehicle doid

    // Recorded.
    std::map<std::pair<int, u8>, Registration> registrations;
    // Kept in call order with repeats, so a block published twice is listed and delivered twice.
    std::vector<std::pair<int, u8>> published;
    std::vector<Message> requests, broadcasts;
    std::vector<std::u16string> messages;
    std::vector<Teleport> teleports;
    int matchStarts = 0, placementCancels = 0, eventResultClears = 0;

    // The whole text must match; part of a message isn't enough.
    bool saw(const std::u16string& text) const
    {
        for (const auto& m : messages) {
            if (m == text)
                return true;
        }
        return false;
    }

    PixObstacleDira* hostDira() override { return nullptr; }
    PixObstacleSwob* hostSwob() override { return nullptr; }
    PixScriptEngine* scriptEngine() override { return nullptr; }
    PixEnvironment* environment() override { return nullptr; }
    u32 hostHelperInfo() override { return 0; }
    PiGameKitTest* gameKitTest() override { return nullptr; }
    u32 diraType() override { return kind_; }
    bool pilotInZone() override { return pilot_ != 0; }
    u64 kitDoid() override { return doid_; }
    StringId gameKitType() override { return StringId(u"race"); }
    u64 zoneOwnerDoid() override { return 0; }
    u64 ownerDoid() override { return 0; }
    // One set decides both this and playerMayDecorate(), so a test can't grant one right without
    // the other.
    bool playerCanManipulate(u64 doid) override { return operators.count(doid) != 0; }
    bool playerMayDecorate(u64 doid) override { return operators.count(doid) != 0; }
    u64 pilotDoid() override { return pilot_; }
    void kitPosition(Triple* out) override { *out = Triple(0, 0, 0); }
    void kitOrientation(FastOri* out) override { out->setIdentity(); }
    void* rovivCompass() override { return nullptr; }
    void setPieceConfigDesc(u8, const WChar*, void*) override {}
    void setPieceRuntimeDesc(u8, const WChar*, void*) override {}
    // The three block setters share put() and differ only in kind, so the same id can have a
    // config, a runtime and a history block side by side.
    void setGluConfigDesc(u8 id, const WChar* format, void* data) override { put(ConfigBlock, id, format, data); }
    void setGluRuntimeDesc(u8 id, const WChar* format, void* data) override { put(RuntimeBlock, id, format, data); }
    void setGluHistoryDesc(u8 id, const WChar* format, void* data) override { put(HistoryBlock, id, format, data); }
    void schedulePieceConfigRedigest(u8) override {}
    void schedulePieceRuntimeRedigest(u8) override {}
    // Only the key is noted, not the contents. The data is read when RaceKitLoop delivers the
    // block, so changes made between this call and run() are carried too.
    void scheduleGluConfigRedigest(u8 id) override { published.push_back({ConfigBlock, id}); }
    void scheduleGluRuntimeRedigest(u8 id) override { published.push_back({RuntimeBlock, id}); }
    void scheduleGluHistoryRedigest(u8 id) override { published.push_back({HistoryBlock, id}); }
    bool pieceNoDefault(u8) override { return false; }
    u32 slotsUsed() override { return static_cast<u32>(pieceNames.size()); }
    u32 maxPiecesAllowed() override { return 111; }
    u32 pieceIsSwappable(u8, const WChar*, bool*) override { return 0; }
    bool pieceChoiceLabel(u8, const WChar*, u32, GameKitPieceChoice*) override { return false; }
    StringId className(const WChar*, bool) override { return StringId(u""); }
    // An unknown anchor returns 0 and leaves both outputs untouched. A known one gives the
    // position exactly as the test set it, without adding that of the piece.
    int pieceAnchorPosOri(u8 id, const WChar* anchor, Triple* position, FastOri* orientation) override
    {
        const auto it = anchors.find({id, anchor});
        if (it == anchors.end())
            return 0;
        *position = it->second;
        orientation->setIdentity();
        return 1;
    }
    // The result only tells presence from absence: it is the address of the piece's set of names,
    // not an object of the named component.
    void* pieceProperty(u8 id, const StringId& name) override
    {
        const auto it = pieceNames.find(id);
        return it != pieceNames.end() && it->second.count(name.chars()) != 0 ? &it->second : nullptr;
    }
    void* pieceObject(u8) override { return nullptr; }
    bool componentPosition(u8 id, Triple* position, FastOri* orientation) override
    {
        // Written before the search, so the orientation is set even when the position isn't found
        // and the call returns false.
        orientation->setIdentity();
        const auto it = positions.find(id);
        if (it == positions.end())
            return false;
        *position = it->second;
        return true;
    }
    void rehashPieceHeight(u8, int) override {}
    u8 participantOfObject(u64, u64, u32, u32) override { return 255; }
    void notifySwapRequest(u8, u32) override {}
    void requestPickUp(u8) override {}
    void reportDetectorTrigger(u64, u8, u32, u8) override {}
    void onComponentReady(u8) override {}
    void sendLogicDeve(u8 code, u32 length, const u8* bytes) override
    {
        // The bytes are copied because the caller's buffer need not outlive the call, while the
        // message waits until a test or RaceKitLoop takes it.
        requests.push_back({code, std::vector<u8>(bytes, bytes + length)});
    }
    void sendLogicDanim(u8 code, u32 length, const u8* bytes) override
    {
        broadcasts.push_back({code, std::vector<u8>(bytes, bytes + length)});
    }
    void showPilotMessage(const WChar* text) override { messages.push_back(text); }
    void teleportAvatar(u64 doid, u64 from, u64 until, const Triple& position, const FastOri&, bool) override
    {
        // The avatar isn't moved: positions keeps its old value until the test changes it.
        teleports.push_back({doid, from, until, position});
    }
    void setPilotTeleport(u64, u64, const Triple&, const FastOri&, u64, bool) override {}
    PixAnimatableSkeleton* avatarSkeleton(u64) override { return nullptr; }
    // The vehicle is found by the avatar alone, as the second argument is ignored. An avatar
    // without an entry gets null, which means no vehicle.
    PixGameKitVehicleControls* seatVehicleControls(u64 doid, u64) override
    {
        const auto it = seats.find(doid);
        return it != seats.end() ? it->second : nullptr;
    }
    PixGameKitVehicleControls* vehicleControls(u64 doid) override
    {
        const auto it = vehicles.find(doid);
        return it != vehicles.end() ? it->second : nullptr;
    }
    PixGameKitWeaponControls* weaponControls(u64) override { return nullptr; }
    bool carriesNonVehicle(u64) override { return false; }
    void reportPieceValue(u8) override {}
    StringId avatarName(u64) override { return StringId(u"racer"); }
    s32 fetchRating(u64, const WChar*, bool) override { return 0; }
    void storeRating(u64, const WChar*, s32) override {}
    u64 fetchClubId(u64, const WChar*, bool) override { return 0; }
    StringId zoneName() override { return StringId(u"track"); }
    StringId zoneLocation() override { return StringId(u""); }
    PixActivityZone* activityZone() override { return nullptr; }
    PixActivityZone* positionInActivityZone(const Triple&) override { return nullptr; }
    void requestActivityZoneRefresh() override {}
    void restoreFurnitureToDefault(u64, u64) override {}
    bool avatarPosition(u64, Triple*, FastOri*) override { return false; }
    void setTeamUniform(u64, u32) override {}
    void requestEventGroupIds() override {}
    void reportMatchStarting() override { ++matchStarts; }
    void eventIds(u64* eventId, u64* groupId) override { *eventId = *groupId = 0; }
    void eventMatchResults(const WChar*, const GameKitResultRecord*, u32, u32) override {}
    void clearEventResults() override { ++eventResultClears; }
    void cancelPlacement() override { ++placementCancels; }
    PixObstacleHelper* hostHelper() override { return nullptr; }
    u32 hostMemberCode() override { return 0; }
    u8 allocatePieceIndex() override { return 255; }
    void releasePieceIndex(u8) override {}
    void scheduleDeletePiece(u8) override {}
    PixSysMesgSender* sysMesgSender() override { return nullptr; }
    void addPendingLink(u32, u64) override {}
    void releasePendingLink(u32, u64) override {}
    const GameKitStaticRecord* kitStaticRecord() override { return nullptr; }
    void addPieceAtPose(const WChar*, const WChar*, u64, const Triple&, const FastOri&, u8, u8) override {}
    void movePieceToPose(u8, u8, const Triple&, const FastOri&) override {}
    bool pieceLayoutClass(u8, StringId*) override { return false; }
    void requestSlotRecount() override {}
    void requestRehashPass() override {}

private:
    // Null data removes the registration, and removing one that doesn't exist does no harm.
    // Otherwise a new registration replaces the old one under the same key, and the format must
    // not be null.
    void put(int kind, u8 id, const WChar* format, void* data)
    {
        if (data == nullptr)
            registrations.erase({kind, id});
        else
            registrations[{kind, id}] = {format, data};
    }
    u64 doid_;
    u32 kind_;
    u64 pilot_;
};

// Carries the traffic of one source of truth and its clients, as the kit's replication would.
class RaceKitLoop
{
public:
    // Neither pointer is owned; kit and unit must outlive the loop, and the kit should be the one
    // its unit works with, since replies are collected from it.
    struct Copy
    {
        RecordingRaceKit* kit;
        PixGameLogicUnit* unit;
    };
    // The copy added first is the source of truth and all later ones are clients. At least one
    // must be added before run().
    void add(RecordingRaceKit* kit, PixGameLogicUnit* unit) { copies_.push_back({kit, unit}); }

    // Delivers until nothing is left: client requests to the source of truth, its broadcasts to
    // every copy, and its published blocks to every client.
    void run()
    {
        Copy& sob = copies_.front();
        // The limit ends an exchange in which each answer causes another request. After 64 rounds
        // the method returns with whatever is still queued, and gives no sign of it.
        for (int round = 0; round < 64; ++round) {
            bool any = false;
            for (size_t c = 1; c < copies_.size(); ++c) {
                // The queue is moved out before delivery, so that messages sent by a handler land
                // in a fresh queue and don't disturb this iteration. The clear() makes sure the
                // moved-from vector is empty.
                auto requests = std::move(copies_[c].kit->requests);
                copies_[c].kit->requests.clear();
                for (const auto& r : requests) {
                    // The sender is taken to be the pilot of the client's kit. An empty message
                    // arrives as a null pointer with length 0.
                    sob.unit->onLogicDeve(copies_[c].kit->pilotDoid(), r.code, static_cast<u32>(r.bytes.size()),
                                          r.bytes.empty() ? nullptr : r.bytes.data());
                    any = true;
                }
                // What a client publishes or broadcasts is dropped, because only the source of
                // truth may change the other copies.
                copies_[c].kit->published.clear();
                copies_[c].kit->broadcasts.clear();
            }
            // Taken after the requests, so a broadcast that answers one goes out in the same
            // round. Broadcasts sent while these are handled wait for the next.
            auto broadcasts = std::move(sob.kit->broadcasts);
            sob.kit->broadcasts.clear();
            for (const auto& b : broadcasts) {
                // The source of truth receives its own broadcasts too, before the clients do.
                for (Copy& copy : copies_)
                    copy.unit->onLogicDanim(b.code, static_cast<u32>(b.bytes.size()),
                                            b.bytes.empty() ? nullptr : b.bytes.data());
                any = true;
            }
            // Blocks follow the broadcasts, and this list includes what the source of truth
            // published while handling its own. A client therefore sees the message before the
            // state that goes with it.
            auto published = std::move(sob.kit->published);
            sob.kit->published.clear();
            for (const auto& p : published) {
                for (size_t c = 1; c < copies_.size(); ++c)
                    deliver(sob, copies_[c], p);
                any = true;
            }
            // A round that carried nothing ends the loop. With a single request there are at least
            // two rounds, one to deliver it and one to find the queues empty.
            if (!any)
                return;
        }
    }

private:
    // Finds the block's memory in both copies, packs it on one side and unpacks it on the other,
    // then tells the receiving unit. A block that can't be found on either side is passed over
    // silently.
    static void deliver(Copy& from, Copy& to, std::pair<int, u8> block)
    {
        const int kind = block.first;
        const u8 id = block.second;
        void* source = nullptr;
        const WChar* format = nullptr;
        // Config and runtime blocks with id 0 belong to the unit itself and come from its
        // accessors. History blocks come from the unit for every id; other blocks are known only
        // through the kit's registrations.
        if (id == 0 && kind != RecordingRaceKit::HistoryBlock) {
            source = kind == RecordingRaceKit::ConfigBlock ? from.unit->configData() : from.unit->runtimeData();
            format = kind == RecordingRaceKit::ConfigBlock ? from.unit->configFormat() : from.unit->runtimeFormat();
        } else if (kind == RecordingRaceKit::HistoryBlock) {
            source = from.unit->historyData(id);
            format = from.unit->historyFormat(id);
        } else {
            // The block may have been unregistered after it was published, and then there is
            // nothing left to send.
            const auto it = from.kit->registrations.find(block);
            if (it == from.kit->registrations.end())
                return;
            source = it->second.data;
            format = it->second.format.c_str();
        }
        if (source == nullptr)
            return;
        void* target = nullptr;
        if (id == 0 && kind == RecordingRaceKit::ConfigBlock)
            target = to.unit->configData();
        else if (id == 0 && kind == RecordingRaceKit::RuntimeBlock)
            target = to.unit->runtimeData();
        else if (kind == RecordingRaceKit::HistoryBlock)
            target = to.unit->historyData(id);
        else {
            // A runtime block with an id the client hasn't registered is announced first, so that
            // the unit can register memory for it. The search below must come after this call.
            // Config blocks get no such announcement.
            if (kind == RecordingRaceKit::RuntimeBlock && to.kit->registrations.count(block) == 0)
                to.unit->onParticipantDiscovered(id);
            const auto it = to.kit->registrations.find(block);
            if (it == to.kit->registrations.end())
                return;
            target = it->second.data;
        }
        // The sender's format serves both directions, so the client's block must have the same
        // layout in memory.
        PixMarshaller* m = NewFormatStringMarshaller(format);
        // One packed block has to fit into these 1024 bytes.
        std::vector<u8> bytes(1024);
        u32 written = 0, consumed = 0;
        MarshallerMarshal(m, bytes.data(), static_cast<u32>(bytes.size()), source, Triple(0, 0, 0), &written);
        // Only the bytes actually written are unpacked. Fields the format string doesn't cover
        // never reach the client, which a plain memory copy would hide.
        MarshallerDemarshal(m, bytes.data(), written, target, Triple(0, 0, 0), &consumed);
        m->deleteMe();
        // The unit is told only now, when its memory already holds the new values, because its
        // handler may read them at once.
        if (kind == RecordingRaceKit::HistoryBlock)
            to.unit->onHistoryStateUpdated(id);
        else if (kind == RecordingRaceKit::ConfigBlock)
            to.unit->onComponentConfigStateUpdated(id);
        else
            to.unit->onComponentRuntimeStateUpdated(id);
    }
    // The order matters: index 0 is the source of truth, and the loops over clients begin at 1.
    std::vector<Copy> copies_;
};
