// A host obstacle double for game-kit tests: it configures a kit as the obstacle does, gives it a
// dira base (doid, clock, record sinks that keep the bytes of every record), its world-object face
// with a settable activity zone, a presence map of recording vehicles and scripted faces, a level
// ground, and an environment. Two
// hosts join a source of truth and a clone over a TwoCopyHost loopback.
#pragma once

#include "GameKit/GameKitFramework1.h"
#include "Daspc/Daspc.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaText/Name.h"

#include "TwoCopyHost.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// A sink that hands each record's bytes to a callback and keeps them.
class GameKitBytesSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        std::vector<u8> bytes(tbuf->length());
        tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
        tbuf->deleteMe(TBUF_HERE);
        records.push_back(bytes);
        if (onRecord)
            onRecord(bytes);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"GameKitBytesSink"); }
    std::vector<std::vector<u8>> records;
    std::function<void(const std::vector<u8>&)> onRecord;
};

// An activity zone that keeps its participant users and answers from settable values.
class TestActivityZone final : public PixActivityZone
{
public:
    u64 doid() override { return zoneDoid; }
    u64 ownerDoid() override { return owner; }
    bool canManipulate(u64 doid) override { return doid == owner; }
    int name(WChar* buffer, u32 size) override
    {
        u32 n = 0;
        for (const WChar* c = u"Test Zone"; *c && n + 1 < size; ++c)
            buffer[n++] = *c;
        buffer[n] = 0;
        return static_cast<int>(n);
    }
    void registerParticipantUser(PixActivityParticipantUser* user) override { users.push_back(user); }
    void unregisterParticipantUser(PixActivityParticipantUser* user) override
    {
        std::erase(users, user);
        ++unregistrations;
    }
    bool containsPoint(const Triple& p) override { return p.x() >= 0 && p.x() <= 100 && p.y() >= 0 && p.y() <= 100; }
    int zoneType() override { return type; }
    PixZone* zone() override { return area; }
    u32 layer() override { return layerValue; }
    bool floorHeight(double* height) override
    {
        if (!hasFloor)
            return false;
        *height = floor;
        return true;
    }

    int type = 0;
    PixZone* area = nullptr;
    u32 layerValue = 0;
    bool hasFloor = false;
    double floor = 0.0;
    u64 zoneDoid = 5000;
    u64 owner = 77;
    std::vector<PixActivityParticipantUser*> users;
    int unregistrations = 0;
};

// A vehicle that records where it was placed.
class RecordingVehicle final : public PixGameKitVehicleControls
{
public:
    void setVehicleTuning(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32) override {}
    void setVehicleParkingBrakeRange(u64, u64) override {}
    void setVehicleStepRange(u64, u64) override {}
    u64 vehicleDriver(u64) override { return 0; }
    u64 doid() override { return vehicleDoid; }
    u64 vehicleOwner(u64) override { return 0; }
    StringId getVehicleClassIndex() override { return StringIdNull; }
    u64 lastVehicleTeleportStep() override { return 0; }
    void resetVehicleTeleportWatch() override {}
    void setVehiclePosOri(u64 step, const Triple& position, const FastOri&) override
    {
        moves.push_back({step, position});
    }
    struct Move
    {
        u64 step;
        Triple position;
    };
    u64 vehicleDoid = 0;
    std::vector<Move> moves;
};

class GameKitTestHost final : public PixObstacleDiraBase,
                              public PixObstacleHostWob,
                              public PixObstacleDira,
                              public PixObstaclePresenceMap,
                              public PixObstacleTeleportEffect
{
public:
    explicit GameKitTestHost(TestWobClock* clock, u64 doid = 4660) : clock_(clock), doid_(doid)
    {
        environmentStore_ = NewHashingEnvironment();
        env = environmentStore_->environment();
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(clock));
    }
    ~GameKitTestHost()
    {
        if (kit)
            kit->deleteMe();
        // Experiences of the kit's pieces make their script engines through the environment's factory.
        DeleteDefaultScriptFactory(env);
        environmentStore_->deleteMe();
    }
    GameKitTestHost(const GameKitTestHost&) = delete;
    GameKitTestHost& operator=(const GameKitTestHost&) = delete;

    // Makes and configures the kit in the obstacle's order, then drives it as a subthob.
    GameKitFramework1* makeKit(u32 diraType, GameKitFramework1* made = nullptr)
    {
        kit = made ? made : NewGameKitFramework1();
        kit->setHostMemberCode(134);
        kit->setHostDoid(doid_);
        kit->setHostDira(this);
        kit->setHostSwob(nullptr);
        kit->setHostWob(this);
        kit->setHostDiraBase(this);
        kit->setHostHelper(nullptr);
        kit->setHostCodeByte(156);
        kit->setHostParentId(0x0001000000020000ull);
        kit->setAllowLayoutLoading(true);
        PixSubthob* part = kit->subthob();
        part->setEnvironment(env);
        part->setDoid(doid_);
        part->setDiraType(diraType);
        return kit;
    }

    // The kit's record in the host's wire form: the host's member code byte comes first.
    static std::vector<u8> KitPart(const std::vector<u8>& bytes)
    {
        return bytes.empty() || bytes[0] != 134 ? std::vector<u8>{} : std::vector<u8>(bytes.begin() + 1, bytes.end());
    }

    // PixObstacleDiraBase.
    u64 hostDoid() override { return doid_; }
    bool pilotInZone() override { return pilotIn; }
    WobClock* wobClock() override { return clock_; }
    PixObstaclePresenceMap* presenceMap() override { return this; }
    s64 currentStepNumber() override { return clock_->currentStepNumber; }
    PixObstacleTeleportEffect* teleportEffect() override { return this; }
    PiTbufSink* stateSink() override { return &state; }
    PiTbufSink* eventSink() override { return &events; }
    PiTbufSink* broadcastSink() override { return &broadcasts; }
    void redigest() override { ++redigests; }
    // The records this copy sent and received, the latest of each code, handed to the kit again
    // (codes 0 and 10 to 13 excepted).
    void replayStates(u32 mask, u32 value) override
    {
        replays.push_back({mask, value});
        std::map<u32, std::vector<u8>> kept;
        for (const std::vector<std::vector<u8>>* list : {&state.records, &received})
            for (const std::vector<u8>& bytes : *list) {
                u32 code = 0, size = 0;
                if (DaspCodeDemarshal(bytes.data(), static_cast<u32>(bytes.size()), &code, &size) == Ok)
                    kept[code] = bytes;
            }
        for (const auto& [code, bytes] : kept) {
            if (code == 0 || (code >= 10 && code <= 13) || (mask != 0 && (code & mask) != value))
                continue;
            const std::vector<u8> part = KitPart(bytes);
            if (kit && !part.empty())
                kit->receiveDasp(part.data(), static_cast<u32>(part.size()));
        }
    }
    void addLink(u32 link, u64 doid) override { addedLinks.push_back({link, doid}); }
    void dropLink(u32 link, u64 doid) override { droppedLinks.push_back({link, doid}); }
    // PixObstacleHostWob.
    PixActivityZone* activityZone() override
    {
        ++zoneQueries;
        return zone;
    }
    PiZoneEntryHelper* zoneEntryHelper() override { return entryHelper; }
    // PixObstacleDira.
    u64 ownerDoid() override { return hostOwner; }
    PixObstacletteManager* obstacletteManager() override { return obstaclettes; }
    // PixObstaclePresenceMap.
    bool presencePosOri(u64 doid, s64, Triple* position, FastOri* orientation) override
    {
        const auto it = positions.find(doid);
        if (it == positions.end())
            return false;
        if (position)
            *position = it->second;
        if (orientation) {
            const auto o = orientations.find(doid);
            *orientation = o == orientations.end() ? FastOri::identity() : o->second;
        }
        return true;
    }
    void* presenceInterface(u64 doid, const WChar* name) override
    {
        const auto face = faces.find({doid, std::u16string(name)});
        if (face != faces.end())
            return face->second;
        const auto it = vehicles.find(doid);
        return it != vehicles.end() && std::u16string(name) == u"PixGameKitVehicleControls"
                   ? static_cast<PixGameKitVehicleControls*>(it->second)
                   : nullptr;
    }
    bool groundBelow(const Triple& position, s64, Triple* ground, Triple* up) override
    {
        if (!hasGround)
            return false;
        *ground = Triple(position.x(), groundHeight, position.z());
        *up = Triple(0, 1, 0);
        return true;
    }
    // PixObstacleTeleportEffect.
    void start(double fadeIn, double fadeOut, double seconds, const Triple&) override
    {
        effects.push_back({fadeIn, fadeOut, seconds});
    }

    GameKitFramework1* kit = nullptr;
    PixEnvironment* env = nullptr;
    GameKitBytesSink state;
    GameKitBytesSink events;
    GameKitBytesSink broadcasts;
    PixActivityZone* zone = nullptr;
    PiZoneEntryHelper* entryHelper = nullptr;
    bool pilotIn = false;
    u64 hostOwner = 99;
    int redigests = 0;
    std::vector<std::pair<u32, u32>> replays;  // (mask, value) of each replay asked for
    std::vector<std::vector<u8>> received;     // state records that reached this copy, host code first
    PixObstacletteManager* obstaclettes = nullptr;
    int zoneQueries = 0;
    std::vector<std::pair<u32, u64>> addedLinks;
    std::vector<std::pair<u32, u64>> droppedLinks;
    std::map<u64, Triple> positions;
    std::map<u64, FastOri> orientations;  // identity when absent
    std::map<std::pair<u64, std::u16string>, void*> faces;  // further faces of presences by interface name
    bool hasGround = false;  // the ground lies at groundHeight, up y
    double groundHeight = 0.0;
    std::map<u64, RecordingVehicle*> vehicles;
    struct Effect
    {
        double fadeIn, fadeOut, seconds;
    };
    std::vector<Effect> effects;

private:
    TestWobClock* clock_;
    u64 doid_;
    PoxHashingEnvironment* environmentStore_ = nullptr;
};

// A source of truth and a clone of one kit over a loopback: the SOB's state records and
// broadcasts reach the clone, the clone's requests reach the SOB with the pilot as requester, and
// each broadcast also reaches its own copy at once.
class TwoGameKits
{
public:
    explicit TwoGameKits(s64 latency = 0, u64 pilot = 42) : loop(latency), sob(&loop.clock()), clone(&loop.clock())
    {
        sob.makeKit(GameKitSob);
        clone.makeKit(GameKitClob);
        clone.env->setIntegerVariable(GetStringId(u"pilotDoid"), pilot);
        sob.state.onRecord = [this](const std::vector<u8>& b) {
            loop.send(TwoCopyRecordKind::Dasp, loop.clock().currentStepNumber, GameKitTestHost::KitPart(b));
        };
        sob.broadcasts.onRecord = [this](const std::vector<u8>& b) {
            const std::vector<u8> part = GameKitTestHost::KitPart(b);
            sob.kit->receiveDanim(part.data(), static_cast<u32>(part.size()));
            loop.send(TwoCopyRecordKind::Danim, loop.clock().currentStepNumber, part);
        };
        clone.broadcasts.onRecord = [this](const std::vector<u8>& b) {
            const std::vector<u8> part = GameKitTestHost::KitPart(b);
            clone.kit->receiveDanim(part.data(), static_cast<u32>(part.size()));
        };
        clone.events.onRecord = [this, pilot](const std::vector<u8>& b) {
            loop.sendToSob(TwoCopyRecordKind::Deve, pilot, loop.clock().currentStepNumber, GameKitTestHost::KitPart(b));
        };
        loop.setSob([this](s64) { sob.kit->step(); });
        loop.setSobReceiver([this](const TwoCopyRecord& r) {
            sob.kit->receiveDeve(r.requester, r.bytes.data(), static_cast<u32>(r.bytes.size()));
        });
        loop.setClone([this](s64) { clone.kit->step(); },
                      [this](const TwoCopyRecord& r) {
                          if (r.kind == TwoCopyRecordKind::Dasp) {
                              std::vector<u8> kept{134};
                              kept.insert(kept.end(), r.bytes.begin(), r.bytes.end());
                              clone.received.push_back(std::move(kept));
                              clone.kit->receiveDasp(r.bytes.data(), static_cast<u32>(r.bytes.size()));
                          }
                          else
                              clone.kit->receiveDanim(r.bytes.data(), static_cast<u32>(r.bytes.size()));
                      });
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            loop.step();
    }

    TwoCopyHost loop;
    GameKitTestHost sob;
    GameKitTestHost clone;
};
