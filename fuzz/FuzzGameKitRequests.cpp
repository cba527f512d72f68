// Users' requests walked through a kit's source of truth: drops, swaps, pick-ups, placements and
// the one-shot requests, as a fuzzed sequence of records from the wire. Each record is one byte
// choosing the requester (odd: the zone's owner, who may decorate; even: anyone), one byte of
// length and the record; a few steps follow each. The kit has its script and pieces, and the
// placer stands in front of them, so the machines run past their refusals.
#include "GameKitFuzzKit.h"

#include <vector>

std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 2048)
        return 0;
    static GameKitFuzzWorld world;
    TestActivityZone zone;  // outlives the kit
    TestWobClock clock;
    GameKitTestHost host(&clock);
    GameKitFramework1* kit = MakeFuzzKit(world, host, clock, zone);
    size_t at = 0;
    while (at + 2 <= size) {
        const u64 requester = (data[at] & 1) ? kFuzzKitOwner : data[at];
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        // An exact copy, so that the sanitizer sees any read past the record.
        const std::vector<u8> record(data + at + 2, data + at + 2 + n);
        at += 2 + n;
        kit->receiveDeve(requester, record.data(), static_cast<u32>(record.size()));
        for (int i = 0; i < 4; ++i) {
            clock.advance();
            kit->step();
        }
    }
    kit->clearConfiguredState();
    return 0;
}
