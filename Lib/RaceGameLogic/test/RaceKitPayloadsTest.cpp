// Requests and broadcasts of the race kit: the encoders give the bytes an independent packer
// computed, the decoders read them back, and a payload of the wrong size or with an index out of
// range does not decode.
#include "RaceGameLogic/RaceKitPayloads.h"

#include "RaceKitExpected.h"

namespace {

TEST(RaceKitPayloads, EncodedAsTheModelSays)
{
    EXPECT_EQ(RaceEncodeStep(1000750), RaceKitExpectedBytes("startRequest"));
    EXPECT_EQ(RaceEncodeLeagueReport(false), RaceKitExpectedBytes("leagueOff"));
    EXPECT_EQ(RaceEncodeFullCourse({{16, 18, 17, 16}}), RaceKitExpectedBytes("fullCourse"));
    EXPECT_EQ(RaceEncodeAnnouncement({1000750, 30100003, 1}), RaceKitExpectedBytes("announced"));
    EXPECT_EQ(RaceEncodeJoined({30100004, 999999}), RaceKitExpectedBytes("joined"));
    EXPECT_EQ(RaceEncodeLeft(30100004), RaceKitExpectedBytes("left"));
    // The racer with id 146 leaves: 148 moves up from the third place to the second, and 255 fills
    // the free places in both lists.
    RacePositionsChange p{{144, 146, 148, 255, 255, 255, 255, 255}, {144, 148, 255, 255, 255, 255, 255, 255}, 2};
    EXPECT_EQ(RaceEncodePositions(p), RaceKitExpectedBytes("positions"));
    EXPECT_EQ(RaceEncodeRecord({3, 1, 2, 1, 412}), RaceKitExpectedBytes("recordNotice"));
    EXPECT_EQ(RaceEncodeDisqualified(54), RaceKitExpectedBytes("disqualified"));
}

// Decoding starts from the model's bytes, not from the encoders' output, so a mistake made alike
// in an encoder and its decoder cannot cancel out.
TEST(RaceKitPayloads, DecodedFromTheModelsBytes)
{
    auto bytes = RaceKitExpectedBytes("startRequest");
    EXPECT_EQ(RaceDecodeStep(bytes.data(), 8), std::optional<u64>(1000750));
    bytes = RaceKitExpectedBytes("fullCourse");
    auto course = RaceDecodeFullCourse(bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(course);
    EXPECT_EQ(course->gates, (std::vector<u8>{16, 18, 17, 16}));
    bytes = RaceKitExpectedBytes("announced");
    auto a = RaceDecodeAnnouncement(bytes.data(), 24);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->startStep, 1000750u);
    EXPECT_EQ(a->requester, 30100003u);
    EXPECT_EQ(a->racerStarted, 1u);
    bytes = RaceKitExpectedBytes("joined");
    auto j = RaceDecodeJoined(bytes.data(), 16);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->doid, 30100004u);
    EXPECT_EQ(j->step, 999999u);
    bytes = RaceKitExpectedBytes("positions");
    auto p = RaceDecodePositions(bytes.data(), 20);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->before[2], 148);
    EXPECT_EQ(p->after[1], 148);
    EXPECT_EQ(p->after[2], 255);
    EXPECT_EQ(p->reason, 2u);
    bytes = RaceKitExpectedBytes("recordNotice");
    auto r = RaceDecodeRecord(bytes.data(), 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->slot, 3);
    EXPECT_EQ(r->place, 1);
    EXPECT_EQ(r->lap, 2);
    EXPECT_EQ(r->kind, 1);
    EXPECT_EQ(r->steps, 412u);
    const u8 one = 1, zero = 0;
    EXPECT_EQ(RaceDecodeDisqualified(&one, 1), std::optional<u8>(1));
    const u8 on[4] = {1, 0, 0, 0};
    EXPECT_EQ(RaceDecodeLeagueReport(on, 4), std::optional<bool>(true));
    // An empty payload is recognised by its size of 0, with a null pointer allowed; one byte is
    // refused even when that byte is zero.
    EXPECT_TRUE(RaceDecodeEmpty(nullptr, 0));
    EXPECT_FALSE(RaceDecodeEmpty(&zero, 1));
}

TEST(RaceKitPayloads, WrongSizesDoNotDecode)
{
    // The buffer is longer than every size passed below, so a decoder that wrongly accepts a size
    // still reads within it and fails the expectation instead of crashing.
    const std::vector<u8> big(200, 0);
    // A step and a leaving racer's id take exactly 8 bytes; 7 and 9 sit on either side, and 16
    // shows that a whole multiple is refused too.
    for (u32 size : {0u, 7u, 9u, 16u}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(RaceDecodeStep(big.data(), size));
        EXPECT_FALSE(RaceDecodeLeft(big.data(), size));
    }
    // The size is right here, so the null pointer alone must stop the decoder before it reads.
    EXPECT_FALSE(RaceDecodeStep(nullptr, 8));
    EXPECT_FALSE(RaceDecodeLeagueReport(big.data(), 3));
    EXPECT_FALSE(RaceDecodeFullCourse(big.data(), 127));
    EXPECT_FALSE(RaceDecodeFullCourse(big.data(), 129));
    EXPECT_FALSE(RaceDecodeAnnouncement(big.data(), 20));
    EXPECT_FALSE(RaceDecodeJoined(big.data(), 15));
    EXPECT_FALSE(RaceDecodePositions(big.data(), 16));
    EXPECT_FALSE(RaceDecodeRecord(big.data(), 7));
    EXPECT_FALSE(RaceDecodeDisqualified(big.data(), 0));
    EXPECT_FALSE(RaceDecodeDisqualified(big.data(), 2));
}

TEST(RaceKitPayloads, IndexesOutOfRangeDoNotDecode)
{
    // A racer slot past the 55 that carry blocks.
    const u8 slot55 = 55;
    EXPECT_FALSE(RaceDecodeDisqualified(&slot55, 1));
    // The first row holds the highest slot, place and kind that still decode: 54, 9 and 2. Each
    // other row breaks a single limit, with kind refused at both 0 and 3.
    const struct
    {
        u8 slot, place, kind;
        bool ok;
    } notices[] = {{54, 9, 2, true}, {55, 0, 1, false}, {0, 10, 1, false}, {0, 0, 0, false}, {0, 0, 3, false}};
    for (const auto& c : notices) {
        // The bytes are slot, place, lap and kind, then the steps as four bytes with the lowest
        // first, here 10.
        const u8 bytes[8] = {c.slot, c.place, 1, c.kind, 10, 0, 0, 0};
        EXPECT_EQ(RaceDecodeRecord(bytes, 8).has_value(), c.ok)
            << int(c.slot) << " " << int(c.place) << " " << int(c.kind);
    }
    // Pole positions hold 255 or an even player id; the reason is 1 or 2.
    auto positions = [](u8 entry, u32 reason) {
        // Only the first entry of the after list and the reason vary. The encoder must write bad
        // values unchanged, since the refusal being tested is the decoder's.
        RacePositionsChange p{
            {255, 255, 255, 255, 255, 255, 255, 255}, {entry, 255, 255, 255, 255, 255, 255, 255}, reason};
        auto bytes = RaceEncodePositions(p);
        return RaceDecodePositions(bytes.data(), static_cast<u32>(bytes.size())).has_value();
    };
    EXPECT_TRUE(positions(252, 1));
    // 254 is even but would belong to slot 55, which has no blocks. Of the entries below, 145 is a
    // target gate, 143 lies under the first player id and 16 is a course piece.
    EXPECT_FALSE(positions(254, 1));
    EXPECT_FALSE(positions(145, 1));
    EXPECT_FALSE(positions(143, 1));
    EXPECT_FALSE(positions(16, 1));
    EXPECT_FALSE(positions(144, 0));
    EXPECT_FALSE(positions(144, 3));
    // A course list names pieces 16..126 or 255, at most 126 gates and the start gate again.
    std::vector<u8> course(128, 0);
    // The first byte counts the gates that follow. With a count of 3 the zeros after the third
    // gate are not checked, which is why the list with 255 in it decodes below although 0 is no
    // valid piece.
    course[0] = 3;
    course[1] = 16;
    course[2] = 127;
    course[3] = 16;
    EXPECT_FALSE(RaceDecodeFullCourse(course.data(), 128));
    course[2] = 255;
    EXPECT_TRUE(RaceDecodeFullCourse(course.data(), 128));
    // 128 gates cannot fit in the 127 bytes left after the count, so accepting this count would
    // read past the payload.
    course[0] = 128;
    EXPECT_FALSE(RaceDecodeFullCourse(course.data(), 128));
    // Every byte is now a valid piece, so a count of 127 uses the payload to its last byte.
    course.assign(128, 20);
    course[0] = 127;
    auto longest = RaceDecodeFullCourse(course.data(), 128);
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->gates.size(), 127u);
    // A flag other than 0 or 1 and a racer-started flag other than 0 or 1.
    const u8 two[4] = {2, 0, 0, 0};
    EXPECT_FALSE(RaceDecodeLeagueReport(two, 4));
    auto announced = RaceEncodeAnnouncement({5, 6, 1});
    // Byte 16 is the racer-started flag, behind the two 8-byte values. Changing it in an otherwise
    // valid payload leaves the flag as the only ground for refusal.
    announced[16] = 2;
    EXPECT_FALSE(RaceDecodeAnnouncement(announced.data(), 24));
}

TEST(RaceKitPayloads, LongCourseListsAreCut)
{
    RaceCourseList list;
    // Of 200 gates the first byte reports 127, the number that fits, so the count agrees with the
    // fixed 128-byte payload and does not promise gates that were cut.
    list.gates.assign(200, 20);
    const auto bytes = RaceEncodeFullCourse(list);
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(bytes[0], 127);
}

TEST(RaceKitPayloads, StartStepsAreBounded)
{
    // A start step must lie after now and at most 54000 steps ahead: 154000 passes and 154001 does
    // not. Step 5 is behind now, where an unsigned difference would wrap to a huge number instead
    // of going negative, and the largest u64 must fail as well.
    const u64 now = 100000;
    EXPECT_EQ(RaceAcceptedStartStep(now + 750, now), std::optional<u64>(now + 750));
    EXPECT_EQ(RaceAcceptedStartStep(now + 54000, now), std::optional<u64>(now + 54000));
    EXPECT_FALSE(RaceAcceptedStartStep(now + 54001, now));
    EXPECT_FALSE(RaceAcceptedStartStep(now, now));
    EXPECT_FALSE(RaceAcceptedStartStep(5, now));
    EXPECT_FALSE(RaceAcceptedStartStep(~0ull, now));
}

}  // namespace
