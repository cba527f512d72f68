// The five blocks as the kit's warehouses pack them: each filled record through the format-string
// marshaller gives the bytes an independent Python packer computed (data/GunKitBlocks.txt), and
// reads back to the same record.
#include "GunGameLogic/GunKitBlocks.h"

#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Math/Triple.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Looks up a case by name in a file of whitespace-separated name and hex pairs. A name without its
// hex would shift the pairs after it. For an unknown name the test is marked failed and an empty
// vector returned, so the caller's comparison runs on and fails as well.
std::vector<u8> Expected(const std::string& name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/GunKitBlocks.txt");
    std::string key, hex;
    while (in >> key >> hex) {
        if (key != name)
            continue;
        std::vector<u8> bytes;
        // Two digits make a byte: "0aff" gives 10 and 255. The i + 1 bound keeps an odd last digit
        // from being read as a byte.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    ADD_FAILURE() << "no case " << name;
    return {};
}

// Packs the record, compares the bytes with the stored case, unpacks them and packs the result
// again. The second packing stands in for comparing records directly, since padding bytes inside a
// struct need not match.
template <class Record>
void ExpectPacked(const WChar* format, const Record& record, const std::string& name)
{
    SCOPED_TRACE(name);
    PixMarshaller* m = NewFormatStringMarshaller(format);
    ASSERT_NE(m, nullptr);
    // The format string describes the struct's memory layout, so a field added to the record
    // without a matching format entry can show up here, before its bytes are compared.
    EXPECT_EQ(MarshallerStructSize(m), sizeof(Record));
    std::vector<u8> out(512, 0);
    u32 written = 0;
    Record copy = record;
    ASSERT_EQ(MarshallerMarshal(m, out.data(), static_cast<u32>(out.size()), &copy, Triple(0, 0, 0), &written), 0);
    out.resize(written);
    EXPECT_EQ(out, Expected(name));
    Record back;
    // Overwrites the values the constructor set. A field that unpacking misses then holds 0xEE
    // bytes, not a plausible default, and the second packing differs.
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

// Both yes-or-no fields at the end get opposite values, so swapping them would change the bytes.
// The second case packs an untouched record, which ties the default values to the stored bytes
// too.
TEST(GunKitBlocks, ConfigurationPacksAsTheModelSays)
{
    GunKitConfig c;
    c.mode = 2;
    c.numTeams = 2;
    c.startingHP = 200;
    c.pointsPerHit = 3;
    c.pointsPerKill = 17;
    c.penaltyPerFrag = 5;
    c.survivorPoints = 4;
    c.winBonus = 250;
    c.zoneCaptureBonus = 60;
    c.debugFlags = 0x5A;
    c.ruleIndex = 7;
    c.fragAllowed = 1;
    c.zoneEnding = 0;
    ExpectPacked(GunKitConfigFormat, c, "config");
    ExpectPacked(GunKitConfigFormat, GunKitConfig{}, "configDefaults");
}

// Three positions are filled and the others keep 255, which marks an empty one; 0 would look like
// a real entry.
TEST(GunKitBlocks, RuntimeKeepsEmptyPositionsAt255)
{
    GunKitRuntime r;
    r.courseMode = GunCoursePlaying;
    r.pos[0] = 144;
    r.pos[1] = 146;
    r.pos[2] = 150;
    // Wider than 32 bits, so a step cut to 32 bits on the way would be noticed.
    r.gameStartStep = 0x0123456789ABull;
    r.gameOverStep = 987654321;
    ExpectPacked(GunKitRuntimeFormat, r, "runtime");
    EXPECT_EQ(GunKitRuntime{}.pos[9], 255u);
}

// Scores from -10000 to 55535 are 65536 different values, exactly what 16 bits hold. Both ends are
// packed, with ordinary scores of either sign beside them.
TEST(GunKitBlocks, HistoryScoresAtTheirBounds)
{
    GunKitHistory h;
    h.entries[0] = {30100003, 1234};
    h.entries[1] = {30100004, -10000};
    h.entries[2] = {30100005, 55535};
    h.entries[3] = {30100006, -250};
    ExpectPacked(GunKitHistoryFormat, h, "history");
}

TEST(GunKitBlocks, ParticipantRecordAndScores)
{
    GunKitRecord r;
    r.doid = 30100003;
    r.weaponDoid = 301000004;
    r.joinStep = 123456;
    r.numShotsFired = 40;
    r.numPlayersHit = 12;
    r.numTimesHit = 7;
    r.numFrags = 1;
    r.numKills = 3;
    r.numDeaths = 2;
    r.numSurvivals = 5;
    // 8191 is the largest rating the clamp below lets through, and 65535 further down is the
    // largest 16-bit value.
    r.rating = 8191;
    r.disqualified = 1;
    r.teamIndex = 2;
    r.numZoneCaptures = 4;
    r.isWinner = 1;
    r.zoneCapPts = 65535;
    ExpectPacked(GunKitRecordFormat, r, "record");
    ExpectPacked(GunKitScoresFormat, GunKitScores{9000, 10, 1}, "scores");
    ExpectPacked(GunKitScoresFormat, GunKitScores{0, 0, 0}, "scoresLowest");
    ExpectPacked(GunKitScoresFormat, GunKitScores{65535, 255, 1}, "scoresHighest");
}

// A stored score is the match score plus 10000, clamped to 0 through 65535: -9999 is stored as 1,
// 55534 as 65534, and 90000 as 65535. GunMatchScore takes the 10000 off again, so clamped scores
// do not come back as they were.
TEST(GunKitBlocks, StoredScoresAndRatingsAreClamped)
{
    const struct
    {
        s64 score;
        u32 stored;
    } scores[] = {{-20000, 0}, {-10000, 0}, {-9999, 1}, {0, 10000}, {55534, 65534}, {55535, 65535}, {90000, 65535}};
    for (const auto& c : scores)
        EXPECT_EQ(GunStoredScore(c.score), c.stored) << c.score;
    EXPECT_EQ(GunMatchScore(0), -10000);
    EXPECT_EQ(GunMatchScore(10000), 0);
    // Ratings are clamped to 0 through 8191 and lose their fraction without rounding: 1500.7 is
    // stored as 1500.
    const struct
    {
        double rating;
        u32 stored;
    } ratings[] = {{9000.5, 8191}, {8191, 8191}, {1500.7, 1500}, {0, 0}, {-3, 0}};
    for (const auto& c : ratings)
        EXPECT_EQ(GunStoredRating(c.rating), c.stored) << c.rating;
}

}  // namespace
