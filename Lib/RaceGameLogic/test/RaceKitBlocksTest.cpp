// The race kit's blocks as the kit's warehouses pack them: each filled record through the
// format-string marshaller gives the bytes an independent packer computed, and reads back to the
// same record; the component numbering and the values in force.
#include "RaceGameLogic/RaceKitBlocks.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"
#include "RaceKitExpected.h"

#include <cstring>

namespace {

// Marshals the record, compares the bytes with the stored case, then reads them back and marshals
// the result again. The round trip is judged on the second set of bytes rather than by comparing
// structs, so padding and the record's types need no equality operator. The name is both the
// failure trace and the key looked up in the data file.
template <class Record>
void ExpectPacked(const WChar* format, const Record& record, const std::string& name, size_t size)
{
    SCOPED_TRACE(name);
    PixMarshaller* m = NewFormatStringMarshaller(format);
    ASSERT_NE(m, nullptr);
    // The marshaller works on the record through a plain pointer, so the size it derives from the
    // format must equal the C++ struct's; the literal size then pins both, and a field added to
    // only one side shows here.
    EXPECT_EQ(MarshallerStructSize(m), sizeof(Record));
    EXPECT_EQ(sizeof(Record), size);
    // 512 bytes is only working room; the count in written cuts the buffer to the packed length
    // before the comparison.
    std::vector<u8> out(512, 0);
    u32 written = 0;
    Record copy = record;
    ASSERT_EQ(MarshallerMarshal(m, out.data(), static_cast<u32>(out.size()), &copy, Triple(0, 0, 0), &written), 0);
    out.resize(written);
    EXPECT_EQ(out, RaceKitExpectedBytes(name));
    Record back;
    // Filling with 0xEE first means a field the demarshaller skips keeps a wrong value and cannot
    // pass as a zero or a default.
    std::memset(&back, 0xEE, sizeof back);
    u32 consumed = 0;
    ASSERT_EQ(MarshallerDemarshal(m, out.data(), written, &back, Triple(0, 0, 0), &consumed), 0);
    EXPECT_EQ(consumed, written);
    std::vector<u8> again(512, 0);
    ASSERT_EQ(MarshallerMarshal(m, again.data(), static_cast<u32>(again.size()), &back, Triple(0, 0, 0), &written), 0);
    again.resize(written);
    EXPECT_EQ(again, out);
    m->deleteMe();
}

TEST(RaceKitBlocks, ConfigurationDefaultsAndBounds)
{
    ExpectPacked(RaceKitConfigFormat, RaceKitConfig{}, "configDefaults", 64);
    RaceKitConfig c;
    // 63 laps, 31 racers and a course length of 32767 are the upper bounds of their fields in the
    // configuration format, so a field packed too narrow would lose bits here.
    c.mode = 2;
    c.attModeNumLaps = 63;
    c.attModeMaxRacers = 12;
    c.opModeNumLaps = 5;
    c.opModeMaxRacers = 31;
    c.racerSortMethod = 3;
    c.racerSortReverse = 1;
    c.pickupObjects = 0;
    c.courseLength = 32767;
    // Neighbouring entries differ, so two vehicle entries packed in the wrong order change the
    // bytes. The memcpy relies on vehiclesAllowed holding 32-bit elements.
    const u32 allowed[6] = {6, 2, 7, 0, 5, 1};
    std::memcpy(c.vehiclesAllowed, allowed, sizeof allowed);
    ExpectPacked(RaceKitConfigFormat, c, "config", 64);
}

TEST(RaceKitBlocks, RuntimePieceAndTargetGate)
{
    ExpectPacked(RaceKitRuntimeFormat, RaceKitRuntime{}, "runtimeDefaults", 64);
    RaceKitRuntime r;
    r.courseMode = RaceRacing;
    r.lastGate = 17;
    r.pos[0] = 146;
    r.pos[1] = 144;
    // 254 fits the field's 0 to 255 range although it is no racer's player id; packing checks the
    // range only, while RaceDecodePositions refuses such an entry.
    r.pos[2] = 254;
    // This step needs 41 bits, so cutting it to 32 anywhere on the way would change the bytes.
    r.raceStartStep = 0x0123456789ABull;
    r.raceOverStep = 987654321;
    ExpectPacked(RaceKitRuntimeFormat, r, "runtime", 64);
    ExpectPacked(RaceKitPieceFormat, RaceKitPieceBlock{18}, "piece", 8);
    ExpectPacked(RaceKitPieceFormat, RaceKitPieceBlock{}, "pieceNone", 8);
    ExpectPacked(RaceKitTargetGateFormat, RaceKitTargetGate{16}, "targetGate", 8);
}

TEST(RaceKitBlocks, PlayerBlock)
{
    RaceKitPlayer p;
    p.doid = 30100003;
    p.vehicleDoid = 301000004;
    p.lapStartStep = 123456;
    // 70000 steps are stored as 65535, and the rating of 9000.5 below as 8191; the caps are
    // applied before the record is packed.
    p.totalRaceSteps = RaceStoredSteps(70000);
    p.lapNum = 4;
    p.rating = RaceStoredRating(9000.5);
    p.disqualified = 1;
    p.joinStep = 120000;
    ExpectPacked(RaceKitPlayerFormat, p, "player", 48);
}

TEST(RaceKitBlocks, Histories)
{
    RaceKitResults results;
    results.entries[0] = {30100003, 5400};
    results.entries[1] = {30100004, 65535};
    results.entries[2] = {30100005, 7};
    results.raceid = 0xFEDCBA9876ull;
    ExpectPacked(RaceKitHistoryFormat(0), results, "results", 136);
    RaceKitTopTenList laps;
    laps.entries[0] = {30100003, 300};
    laps.entries[1] = {30100004, 301};
    laps.entries[2] = {30100005, 65535};
    ExpectPacked(RaceKitHistoryFormat(1), laps, "fastestLaps", 160);
    // Wrapping both sides in u16string compares the text, not the pointers. History 2 shares the
    // top-ten format with history 1, and an index past the last history gives an empty string, not
    // null.
    EXPECT_EQ(std::u16string(RaceKitHistoryFormat(2)), std::u16string(RaceKitTopTenFormat));
    EXPECT_EQ(std::u16string(RaceKitHistoryFormat(3)), std::u16string());
}

TEST(RaceKitBlocks, LapsAndRacersInForce)
{
    // The two modes carry different laps and racers in the first three rows, so reading the other
    // mode's fields gives a wrong number: with 5, 3, 7, 2, mode 1 must give 7 laps and 2 racers.
    const struct
    {
        u32 mode, attLaps, attRacers, opLaps, opRacers, laps, racers;
    } cases[] = {
        {0, 5, 3, 7, 2, 1, 8},    // no mode: one lap, eight racers whatever the fields say
        {1, 5, 3, 7, 2, 7, 2},    // operator mode
        {2, 5, 3, 7, 2, 5, 3},    // arcade mode
        {2, 4, 31, 4, 31, 4, 8},  // more than eight racers still admits eight
        {1, 4, 31, 4, 12, 4, 8},
    };
    for (const auto& c : cases) {
        RaceKitConfig config;
        config.mode = c.mode;
        config.attModeNumLaps = c.attLaps;
        config.attModeMaxRacers = c.attRacers;
        config.opModeNumLaps = c.opLaps;
        config.opModeMaxRacers = c.opRacers;
        EXPECT_EQ(RaceLapsInForce(config), c.laps) << c.mode;
        EXPECT_EQ(RaceRacersInForce(config), c.racers) << c.mode;
    }
}

TEST(RaceKitBlocks, ComponentNumberingOfRacerSlots)
{
    // Slot n has its player block at 144 + 2n and its target gate at 145 + 2n, so slot 54 gives
    // 252 and 253.
    EXPECT_EQ(RacePlayerId(0), 144);
    EXPECT_EQ(RaceTargetGateId(0), 145);
    EXPECT_EQ(RacePlayerId(54), 252);
    EXPECT_EQ(RaceTargetGateId(54), 253);
    // Slot 55 would put its target gate at 255, which names no component.
    EXPECT_EQ(RacePlayerId(55), RaceKitNone);
    EXPECT_EQ(RaceTargetGateId(55), RaceKitNone);
    // Slot 110 would come to 364, which is 108 once cut to eight bits; the slot has to be checked
    // before any narrowing.
    EXPECT_EQ(RacePlayerId(110), RaceKitNone);
    // Both ids of a pair lead back to one slot: 200 is 56 past 144, and half of that is 28. Ids
    // below 144 and the none value 255 give -1.
    EXPECT_EQ(RaceSlotOfId(144), 0);
    EXPECT_EQ(RaceSlotOfId(145), 0);
    EXPECT_EQ(RaceSlotOfId(200), 28);
    EXPECT_EQ(RaceSlotOfId(143), -1);
    EXPECT_EQ(RaceSlotOfId(255), -1);
    EXPECT_EQ(RaceSlotOfId(16), -1);
}

TEST(RaceKitBlocks, StoredStepsAndRatingsAreCapped)
{
    EXPECT_EQ(RaceStoredSteps(65535), 65535u);
    EXPECT_EQ(RaceStoredSteps(65536), 65535u);
    EXPECT_EQ(RaceStoredSteps(5400), 5400u);
    EXPECT_EQ(RaceStoredRating(8191), 8191u);
    EXPECT_EQ(RaceStoredRating(8192), 8191u);
    // Ratings are cut to whole numbers, not rounded, and negative ones become 0; converting a
    // negative double straight to an unsigned type would be undefined.
    EXPECT_EQ(RaceStoredRating(1500.7), 1500u);
    EXPECT_EQ(RaceStoredRating(-2), 0u);
}

}  // namespace
