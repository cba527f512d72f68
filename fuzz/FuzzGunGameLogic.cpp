// Requests and broadcasts of the gun kit's logic from fuzzed input: each record is a flag byte (bit
// 0: broadcast, bits 1-2: which avatar asks), a type byte, a length byte and that many bytes, as
// they come from the wire. The unit runs as a source of truth on a recording kit with a course,
// an operator and two armed players, beside a client copy whose pilot is one of the players;
// broadcasts reach both, and a few steps follow each record so that what arrived runs.
#include "GunGameLogic/GunGameLogic1.h"

#include "Fid/Fid.h"
#include "RecordingGameKit.h"

#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    FidEnableFidsInThread();
    RecordingGameKit kit(30100064, 1);
    const u64 avatars[] = {5001, 5002, 5003, 5004};
    kit.operators.insert(5001);
    ScriptedWeapon gunA(6002), gunB(6003);
    RecordingVehicle vehicleA(5002, 5002), vehicleB(5003, 5003);
    kit.guns[5002] = &gunA;
    kit.guns[5003] = &gunB;
    kit.vehicles[5002] = &vehicleA;
    kit.vehicles[5003] = &vehicleB;
    kit.positions[5002] = Triple(1, 1, 1);
    kit.positions[5003] = Triple(2, 2, 2);
    BoxZonePiece zone(Triple(0, 0, 0), Triple(10, 10, 10));
    kit.properties[{16, u"spawnPad"}] = ScriptValue(1);
    kit.anchors[{16, u"RaceStart1"}] = Triple(0, 0, 0);
    kit.anchors[{16, u"RaceStart2"}] = Triple(5, 0, 0);
    kit.properties[{17, u"goalZone"}] = ScriptValue(1);
    kit.pieceObjects[17] = &zone;

    PixGameLogicUnit* unit = NewGunGameLogic1();
    unit->setGameKitFramework(&kit);
    for (u8 piece : {16, 17}) {
        unit->onPieceCreated(piece);
        unit->onPieceReady(piece);
    }
    for (u64 doid : avatars)
        unit->notifyParticipantEnteredZone(doid, 0);
    RecordingGameKit clientKit(30100064, 2, 5002);
    clientKit.anchors = kit.anchors;
    clientKit.properties = kit.properties;
    clientKit.pieceObjects = kit.pieceObjects;
    PixGameLogicUnit* client = NewGunGameLogic1();
    client->setGameKitFramework(&clientKit);
    for (u8 piece : {16, 17}) {
        client->onPieceCreated(piece);
        client->onPieceReady(piece);
    }
    GameKitLoop loop;
    loop.add(&kit, unit);
    loop.add(&clientKit, client);
    loop.run();

    u64 step = 1;
    size_t at = 0;
    while (at + 3 <= size) {
        const u8 flags = data[at], type = data[at + 1], length = data[at + 2];
        at += 3;
        const size_t n = std::min<size_t>(length, size - at);
        // An exact copy, so that the sanitizer sees any read past the record.
        const std::vector<u8> record(data + at, data + at + n);
        at += n;
        if (flags & 1) {
            unit->onLogicDanim(type, static_cast<u32>(record.size()), record.data());
            client->onLogicDanim(type, static_cast<u32>(record.size()), record.data());
        } else
            unit->onLogicDeve(avatars[(flags >> 1) & 3], type, static_cast<u32>(record.size()), record.data());
        for (u32 i = 0; i < 1u + (flags >> 3) * 32u; ++i) {
            unit->onStep(step);
            client->onStep(step++);
            loop.run();
        }
        gunA.shoot(step, 5003);
        gunB.shoot(step, 5002);
        loop.run();
    }
    client->deleteMe();
    unit->deleteMe();
    return 0;
}
