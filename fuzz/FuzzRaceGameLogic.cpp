// Requests and broadcasts of the race kit's logic from fuzzed input: each record is a flag byte
// (bit 0: broadcast, bits 1-2: which avatar asks, bits 3-7: steps to run after it), a code byte, a
// length byte and that many bytes, as they come from the wire. The unit runs as a source of truth
// on a recording kit with a recorded loop course, an operator and two racers in cars.
#include "RaceGameLogic/RaceGameLogic1.h"

#include "Fid/Fid.h"
#include "RecordingGameKit.h"
#include "ScriptedVehicleControls.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    FidEnableFidsInThread();
    RecordingGameKit kit(30100064, 1);
    const u64 avatars[] = {5001, 5002, 5003, 5004};
    kit.operators.insert(5001);
    ScriptedVehicleControls carA(7002, u"buggy_stock", 5002), carB(7003, u"buggy_stock", 5003);
    kit.seats[5002] = &carA;
    kit.seats[5003] = &carB;
    kit.vehicles[7002] = &carA;
    kit.vehicles[7003] = &carB;
    kit.properties[{16, u"raceStart"}] = ScriptValue(1);
    kit.properties[{17, u"raceGate"}] = ScriptValue(1);
    kit.properties[{18, u"raceFinish"}] = ScriptValue(1);
    kit.slots = 3;
    kit.otherName = u"racer";
    kit.componentPositions[16] = Triple(0, 0, 0);
    kit.componentPositions[17] = Triple(20, 0, 0);
    kit.componentPositions[18] = Triple(20, 0, 20);

    PixGameLogicUnit* unit = NewRaceGameLogic1();
    unit->setGameKitFramework(&kit);
    for (u8 piece : {16, 17, 18}) {
        unit->onPieceCreated(piece);
        unit->onPieceReady(piece);
    }
    for (u64 doid : avatars)
        unit->notifyParticipantEnteredZone(doid, 0);
    GameKitLoop loop;
    loop.add(&kit, unit);

    u64 step = 1;
    size_t at = 0;
    while (at + 3 <= size) {
        const u8 flags = data[at], code = data[at + 1], length = data[at + 2];
        at += 3;
        const size_t n = std::min<size_t>(length, size - at);
        // An exact copy, so that the sanitizer sees any read past the record.
        const std::vector<u8> record(data + at, data + at + n);
        at += n;
        if (flags & 1)
            unit->onLogicDanim(code, static_cast<u32>(record.size()), record.empty() ? nullptr : record.data());
        else
            unit->onLogicDeve(avatars[(flags >> 1) & 3], code, static_cast<u32>(record.size()),
                              record.empty() ? nullptr : record.data());
        loop.run();
        for (u32 i = 0; i < 1u + (flags >> 3) * 40u; ++i) {
            unit->onStep(step++);
            loop.run();
        }
        for (u8 gate : {16, 17, 18}) {
            unit->onDetectorTriggered(step, gate, 0, unit->participantOfObject(7002, step));
            unit->onDetectorTriggered(step, gate, 0, unit->participantOfObject(7003, step));
        }
        loop.run();
    }
    unit->deleteMe();
    return 0;
}
