// A gun kit's source of truth on a recording kit with a virtual step clock: a course of spawn pads
// and a goal zone, an operator and players with scripted paint guns.
#pragma once

#include "GunGameLogic/GunGameLogic1.h"
#include "GunGameLogic/GunKitBlocks.h"
#include "GunGameLogic/GunKitPayloads.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "RecordingGameKit.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <memory>

constexpr u64 GunKitDoid = 30100064;  // low five bits 0: scores and zones every step divisible by 32
// The last digit of each id also makes the avatar's name, so 5002 appears as av2 on the
// leaderboard.
constexpr u64 Operator = 5001;
constexpr u64 PlayerA = 5002;
constexpr u64 PlayerB = 5003;
constexpr u64 PlayerC = 5004;
constexpr u64 Unarmed = 5005;

// Keeps the registered facts the unit sends, for tests to look at, and drops the other two kinds.
class RecordingGunFacts final : public PixDataWarehouseFactSender
{
public:
    struct Fact
    {
        const RegisteredFactData* type;
        u64 actor;
        // The text is copied out of the query, so a fact can still be read once the sender's query
        // object is gone.
        std::u16string query;
    };
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 actor, const float*, double, PoxHttpQuery* query) override
    {
        // A missing query and a query without a string are both recorded as an empty text.
        facts.push_back({type, actor, query && query->queryString() ? query->queryString() : u""});
    }
    std::vector<Fact> facts;
};

// Tests drive the unit through the helpers below, which call it and then run the loop until its
// effects can be read from the recording kit. Calling the unit directly leaves running the loop to
// the test.
class GunMatch : public ::testing::Test
{
protected:
    GunMatch() : sob(GunKitDoid, 1)
    {
        FidEnableFidsInThread();
        sob.operators.insert(Operator);
        for (u64 doid : {Operator, PlayerA, PlayerB, PlayerC, Unarmed}) {
            sob.names[doid] = u"av" + std::u16string(1, static_cast<char16_t>(u'0' + doid % 10));
            // Here an avatar's vehicle has the same id as the avatar, and the avatar is its
            // driver.
            vehicles.push_back(std::make_unique<RecordingVehicle>(doid, doid));
            sob.vehicles[doid] = vehicles.back().get();
            // This avatar keeps its vehicle but gets no gun, so gun() must not be called for it.
            if (doid == Unarmed)
                continue;
            guns.push_back(std::make_unique<ScriptedWeapon>(doid + 1000));
            sob.guns[doid] = guns.back().get();
        }
        henv = NewHashingEnvironment();
        // The fact recorder goes into the environment before the unit receives that environment,
        // so the unit never works with one that lacks it.
        SetDataWarehouseFactSender(henv->environment(), &facts);
        unit = NewGunGameLogic1();
        unit->setGameKitFramework(&sob);
        unit->setEnvironment(henv->environment());
        loop.add(&sob, unit);
    }
    ~GunMatch() override
    {
        // A test that deletes the unit itself sets the pointer to null. The environment goes last
        // because the unit was given it and may use it until its own end.
        if (unit != nullptr)
            unit->deleteMe();
        henv->deleteMe();
    }

    ScriptedWeapon& gun(u64 doid) { return *static_cast<ScriptedWeapon*>(sob.guns[doid]); }
    RecordingVehicle& vehicle(u64 doid) { return *static_cast<RecordingVehicle*>(sob.vehicles[doid]); }

    // Spawn pads 16 (any team, four slots), 17 (blue, two) and 18 (green, two); goal zone 19, the box
    // 0..10 on every axis, weight 100.
    void buildCourse()
    {
        const struct
        {
            u8 piece;
            int team;
            int slots;
        } pads[] = {{16, 0, 4}, {17, 1, 2}, {18, 2, 2}};
        // Slot s of pad p lies at (100 * p, 0, s), so the second slot of pad 17 is at (1700, 0,
        // 2). The slot's digit is made from one character, which limits a pad to nine slots.
        for (const auto& p : pads) {
            sob.properties[{p.piece, u"spawnPad"}] = ScriptValue(1);
            sob.properties[{p.piece, u"teamIndex"}] = ScriptValue(p.team);
            for (int s = 1; s <= p.slots; ++s)
                sob.anchors[{p.piece, u"RaceStart" + std::u16string(1, static_cast<char16_t>(u'0' + s))}] =
                    Triple(100.0 * p.piece, 0, s);
        }
        sob.properties[{19, u"goalZone"}] = ScriptValue(1);
        sob.properties[{19, u"goalZonePoints"}] = ScriptValue(100);
        sob.pieceObjects[19] = &zone;
        // The pieces are announced only after their properties, anchors and objects are in place,
        // because the unit may read them as soon as it hears of a piece.
        for (u8 piece : {16, 17, 18, 19}) {
            unit->onPieceCreated(piece);
            unit->onPieceReady(piece);
        }
    }

    // Returns the participant id, or 255 when no id is free.
    u8 enter(u64 doid) { return unit->notifyParticipantEnteredZone(doid, 0); }
    void request(u64 requester, u8 type, const std::vector<u8>& bytes = {})
    {
        unit->onLogicDeve(requester, type, static_cast<u32>(bytes.size()), bytes.data());
        loop.run();
    }
    void join(u64 doid, u8 team = 0) { request(doid, GunRequestJoin, GunEncodeJoin({now, team})); }
    void startAt(u64 start) { request(Operator, GunRequestStart, GunPayloadWriter().u64Of(start).bytes()); }
    // Steps the unit up to and including step.
    void stepTo(u64 step)
    {
        // Steps are never skipped, since the logic acts on exact steps. A target that has already
        // been reached does nothing.
        while (now < step) {
            ++now;
            unit->onStep(now);
            loop.run();
        }
    }
    // A configuration change as the kit receives it (and passes on to the clients).
    template <class Change>
    void configure(Change change)
    {
        // The change is written straight into the unit's block. The unit is then told of the
        // update, and the redigest passes it on.
        auto* received = static_cast<GunKitConfig*>(unit->configData());
        change(*received);
        unit->onComponentConfigStateUpdated(GameKitLogicBlockId);
        sob.scheduleGluConfigRedigest(GameKitLogicBlockId);
    }

    const GunKitConfig& config() { return *static_cast<GunKitConfig*>(unit->configData()); }
    const GunKitRuntime& runtime() { return *static_cast<GunKitRuntime*>(unit->runtimeData()); }
    GunKitRecord& record(u8 recordId) { return *sob.runtimeBlock<GunKitRecord>(recordId); }
    // Record and scores of one participant are neighbouring blocks: participant 146 has its record
    // in block 146 and its scores in 147.
    GunKitScores& scores(u8 recordId) { return *sob.runtimeBlock<GunKitScores>(recordId + 1); }
    std::vector<u32> positions()
    {
        std::vector<u32> out;
        // Empty places are left out and the order is kept, so a comparison shows who is in the
        // match but not where a gap was.
        for (u32 p : runtime().pos)
            if (p != GunKitEmptyPosition)
                out.push_back(p);
        return out;
    }
    std::vector<u8> broadcastsOf(u8 type)
    {
        std::vector<u8> out;
        for (const auto& d : sob.danims)
            if (d.type == type)
                out.push_back(d.type);
        return out;
    }
    const RecordingGameKit::Sent* lastBroadcast(u8 type)
    {
        // Searches from the newest broadcast back. The result points into the kit's list, so use
        // it before anything more is broadcast.
        for (auto it = sob.danims.rbegin(); it != sob.danims.rend(); ++it)
            if (it->type == type)
                return &*it;
        return nullptr;
    }

    // Two players in an operator match that has begun (course mode 4) at step start.
    void playingMatch(u64 start = 1000, u8 teamA = 0, u8 teamB = 0)
    {
        buildCourse();
        enter(Operator);
        ids[0] = enter(PlayerA);
        ids[1] = enter(PlayerB);
        // The joins and the start request happen at step 10, so the start has to be later than
        // that.
        stepTo(10);
        join(PlayerA, teamA);
        join(PlayerB, teamB);
        startAt(start);
        stepTo(start);
        // A fatal assertion in a helper ends only the helper, so the calling test runs on after a
        // failure here.
        ASSERT_EQ(runtime().courseMode, GunCoursePlaying);
    }

    // Blue A and C against green B (numTeams set by the caller's configuration), announced for start.
    void teamMatch(u64 start = 1000)
    {
        buildCourse();
        enter(Operator);
        ids[0] = enter(PlayerA);
        ids[1] = enter(PlayerB);
        ids[2] = enter(PlayerC);
        join(PlayerA, 1);
        join(PlayerB, 2);
        join(PlayerC, 1);
        // No step is taken here: the caller has to step past the start before the match is in
        // play.
        startAt(start);
    }

    RecordingGameKit sob;
    RecordingGunFacts facts;
    PoxHashingEnvironment* henv = nullptr;
    std::vector<std::unique_ptr<ScriptedWeapon>> guns;
    std::vector<std::unique_ptr<RecordingVehicle>> vehicles;
    BoxZonePiece zone{Triple(0, 0, 0), Triple(10, 10, 10)};
    PixGameLogicUnit* unit = nullptr;
    GameKitLoop loop;
    u64 now = 0;
    // Filled by the two match helpers in the order A, B, C. A match of two leaves the last entry
    // at 0.
    u8 ids[3] = {};
};
