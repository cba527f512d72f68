// Request and broadcast payloads of the race kit from fuzzed input: the first byte picks the
// decoder, the rest is the payload as it comes from the wire. What decodes must encode to the same
// bytes (the unused tail of an announcement aside) and lie inside its ranges.
#include "RaceGameLogic/RaceKitBlocks.h"
#include "RaceGameLogic/RaceKitPayloads.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the payload.
    const std::vector<u8> payload(data + 1, data + size);
    const u8* bytes = payload.empty() ? nullptr : payload.data();
    const u32 n = static_cast<u32>(payload.size());
    switch (data[0] % 10) {
    case 0:
        if (auto step = RaceDecodeStep(bytes, n))
            Check(RaceEncodeStep(*step) == payload);
        break;
    case 1:
        if (auto on = RaceDecodeLeagueReport(bytes, n))
            Check(RaceEncodeLeagueReport(*on) == payload);
        break;
    case 2:
        if (auto course = RaceDecodeFullCourse(bytes, n)) {
            Check(course->gates.size() <= RaceKitMaxCourseGates + 1);
            for (u8 gate : course->gates)
                Check(RaceGateIdInRange(gate));
            const auto again = RaceEncodeFullCourse(*course);
            Check(std::vector<u8>(again.begin(), again.begin() + 1 + course->gates.size()) ==
                  std::vector<u8>(payload.begin(), payload.begin() + 1 + course->gates.size()));
        }
        break;
    case 3:
        if (auto a = RaceDecodeAnnouncement(bytes, n)) {
            Check(a->racerStarted <= 1);
            const auto again = RaceEncodeAnnouncement(*a);
            Check(std::vector<u8>(again.begin(), again.begin() + 20) ==
                  std::vector<u8>(payload.begin(), payload.begin() + 20));
        }
        break;
    case 4:
        if (auto j = RaceDecodeJoined(bytes, n))
            Check(RaceEncodeJoined(*j) == payload);
        break;
    case 5:
        if (auto doid = RaceDecodeLeft(bytes, n))
            Check(RaceEncodeLeft(*doid) == payload);
        break;
    case 6:
        if (auto p = RaceDecodePositions(bytes, n)) {
            for (u32 i = 0; i < 8; ++i)
                Check(RacePositionInRange(p->before[i]) && RacePositionInRange(p->after[i]));
            Check(RaceEncodePositions(*p) == payload);
        }
        break;
    case 7:
        if (auto r = RaceDecodeRecord(bytes, n)) {
            Check(r->slot < RaceKitBlockSlots && r->place < RaceKitTopTen);
            Check(RaceEncodeRecord(*r) == payload);
        }
        break;
    case 8:
        if (auto slot = RaceDecodeDisqualified(bytes, n))
            Check(*slot < RaceKitBlockSlots && RaceEncodeDisqualified(*slot) == payload);
        break;
    default: Check(RaceDecodeEmpty(bytes, n) == payload.empty()); break;
    }
    return 0;
}
