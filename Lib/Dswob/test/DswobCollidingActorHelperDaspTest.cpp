// The colliding-actor records: exact bytes of one collision, the sizes with 0 and 12 collisions,
// the coordinate grid's ends and rounding, the refusal of 13 to 15 collisions and of other arms.
#include "Dswob/DswobCollidingActorHelperDasp.h"

#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills the buffer with 0xEE before marshalling, so a bit the marshaller leaves unwritten shows up
// as a wrong byte instead of passing for zero. The vector is then cut to the returned length,
// which lets callers compare size and content at once.
std::vector<u8> Pack(const DswobCollidingActorHelperDeve& r)
{
    std::vector<u8> out(1024, 0xEE);
    out.resize(DswobCollidingActorHelperDeveMarshal(r, out.data(), 1024));
    return out;
}

// Gives each field a value that is easy to find in the packed bytes: the collider's eight bytes
// all differ, which exposes a wrong byte order, and the two vectors sit at opposite ends of the
// coordinate range.
DswobCollidingActorHelperCollision Collision()
{
    DswobCollidingActorHelperCollision c{};
    c.collider = 0x0102030405060708ull;
    c.response = 6;
    c.colliderStep = 0x123;
    c.detector = 2;
    c.posResult = {-8388608.0, -8388608.0, -8388608.0};
    c.velResult = {8388607.984375, 8388607.984375, 8388607.984375};
    c.velDiffMagnitude = 0xA5;
    return c;
}

TEST(DswobCollidingActorHelperDasp, OneCollisionBytes)
{
    DswobCollidingActorHelperDeve r{};
    r.code = 32;
    r.collision.detectStep = 1;
    r.collision.numCollisions = 1;
    r.collision.collisions[0] = Collision();
    // Step 1 and count 1; the doid; response 6 and step 0x123; detector 2, 90 zero bits (the
    // lowest coordinates), 90 one bits (the highest), the magnitude.
    std::vector<u8> want = {0x20, 0x00, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x61, 0x23, 0x20};
    // Each coordinate takes 30 bits, so a vector takes 90. The low half of 0x20 holds the first 4
    // zero bits, these ten bytes 80 more, and the top of 0x03 the last 6. Its low two bits start
    // the ones, and eleven 0xFF bytes supply the other 88.
    want.insert(want.end(), 10, 0x00);
    want.push_back(0x03);
    want.insert(want.end(), 11, 0xFF);
    want.push_back(0xA5);
    ASSERT_EQ(want.size(), 1u + 2u + 34u);
    EXPECT_EQ(Pack(r), want);

    DswobCollidingActorHelperDeve back{};
    unsigned used = 0;
    ASSERT_EQ(DswobCollidingActorHelperDeveDemarshal(want.data(), static_cast<unsigned>(want.size()), &back, &used), Ok);
    EXPECT_EQ(used, want.size());
    const DswobCollidingActorHelperCollision& c = back.collision.collisions[0];
    EXPECT_EQ(c.collider, 0x0102030405060708ull);
    EXPECT_EQ(c.response, 6u);
    EXPECT_EQ(c.colliderStep, 0x123u);
    EXPECT_EQ(c.detector, 2u);
    EXPECT_EQ(c.posResult.yPos, -8388608.0);
    EXPECT_EQ(c.velResult.zPos, 8388607.984375);
    EXPECT_EQ(c.velDiffMagnitude, 0xA5u);

    char text[2048];
    DswobCollidingActorHelperDevePrettyPrintToBuffer(text, sizeof text, &back);
    const std::string printed = text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(printed.rfind("DswobCollidingActorHelperDeve={code=32 collision={detectStep=1 numCollisions=1 "
                            "collisions=[",
                            0),
              0u)
        << printed;
    DswobCollidingActorHelperDeve parsed{};
    // The parser returns the number of characters it consumed, so equality means the whole text
    // was read. Packing the parsed record again then compares every transmitted field at once.
    EXPECT_EQ(DswobCollidingActorHelperDevePrettyParse(text, static_cast<unsigned>(printed.size()), &parsed),
              printed.size());
    EXPECT_EQ(Pack(parsed), want);
}

TEST(DswobCollidingActorHelperDasp, SizesWithNoneAndTwelveCollisions)
{
    DswobCollidingActorHelperDeve none{};
    none.code = 32;
    none.collision.detectStep = 0xABC;
    // Step and count share two bytes, 12 bits and 4 bits: 0xABC with count 0 gives AB C0.
    EXPECT_EQ(Pack(none), (std::vector<u8>{0x20, 0xAB, 0xC0}));

    // Twelve collisions behind a four-byte owner code: 4 + 2 + 408 bytes, in one new buffer.
    DswobCollidingActorHelperDanim full{};
    full.code = 0x12345620;
    full.collision.actionStep = 7;
    full.collision.numCollisions = 12;
    for (auto& c : full.collision.collisions)
        c = Collision();
    std::vector<u8> out(1024);
    EXPECT_EQ(DswobCollidingActorHelperDanimMarshal(full, out.data(), 1024), 4u + 2u + 408u);
    DswobCollidingActorHelperDanim back{};
    unsigned used = 0;
    // The code is written high byte first, and its low byte 0x20 alone selects the arm. Reading
    // therefore starts at the fourth byte, leaving 1 + 2 + 408 bytes.
    ASSERT_EQ(DswobCollidingActorHelperDanimDemarshal(out.data() + 3, 1 + 2 + 408, &back, &used), Ok);
    EXPECT_EQ(back.collision.numCollisions, 12u);
    EXPECT_EQ(back.collision.collisions[11].collider, 0x0102030405060708ull);
    // This overload returns a buffer that the caller must release with deleteMe.
    PoTbuf* tbuf = DswobCollidingActorHelperDanimMarshal(full);
    ASSERT_NE(tbuf, nullptr);
    tbuf->deleteMe(__FILE__, __LINE__);
}

TEST(DswobCollidingActorHelperDasp, CoordinateGrid)
{
    struct Case
    {
        double value;
        double back;
    };
    // One grid step is 1/64 = 0.015625. Multiples of it are exact in a double, so the results can
    // be compared with plain equality; 1.5 is 96 steps and comes back unchanged.
    const Case cases[] = {
        {-8388608.0, -8388608.0},
        {8388607.984375, 8388607.984375},
        {0.0078125, 0.015625},      // half a grid step rounds upward
        {0.0078124, 0.0},           // just under half rounds down
        {1.5, 1.5},
    };
    for (const Case& c : cases) {
        DswobCollidingActorHelperDeve r{};
        r.code = 32;
        r.collision.numCollisions = 1;
        r.collision.collisions[0].posResult.xPos = c.value;
        const std::vector<u8> bytes = Pack(r);
        DswobCollidingActorHelperDeve back{};
        unsigned used = 0;
        ASSERT_EQ(DswobCollidingActorHelperDeveDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &back, &used),
                  Ok);
        EXPECT_EQ(back.collision.collisions[0].posResult.xPos, c.back) << c.value;
    }
}

TEST(DswobCollidingActorHelperDasp, RefusesThirteenCollisionsOtherArmsAndShortData)
{
    TestLogCapture log(u"daspc");
    // Each fails with the runtime's line for an array count beyond the record's room.
    struct TooMany
    {
        u8 count;
        const char16_t* line;
    };
    const TooMany tooMany[] = {{13, u"daspc: 13 > 12\n"}, {14, u"daspc: 14 > 12\n"}, {15, u"daspc: 15 > 12\n"}};
    for (const TooMany& c : tooMany) {
        // There is room for 15 full collisions, so the refusal can come only from the count, not
        // from data running out. The four-bit count can express 13 to 15 although the array holds
        // 12.
        std::vector<u8> bytes(1 + 2 + 34 * 15, 0);
        bytes[0] = 0x20;
        // The low half of this byte is the count; the step bits stay zero.
        bytes[2] = c.count;
        DswobCollidingActorHelperDeve r{};
        unsigned used = 0;
        EXPECT_NE(DswobCollidingActorHelperDeveDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &r, &used),
                  Ok)
            << int(c.count);
        EXPECT_TRUE(log.has(c.line, 4)) << int(c.count);
    }
    const u8 arm33[3] = {0x21, 0, 0};
    DswobCollidingActorHelperDanim d{};
    unsigned used = 0;
    EXPECT_EQ(DswobCollidingActorHelperDanimDemarshal(arm33, 3, &d, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 33\n"));
    // One collision announced, 33 of its 34 bytes present.
    std::vector<u8> cut(1 + 2 + 33, 0);
    cut[0] = 0x20;
    cut[2] = 1;
    EXPECT_NE(DswobCollidingActorHelperDanimDemarshal(cut.data(), static_cast<unsigned>(cut.size()), &d, &used), Ok);

    PoTbuf* none = nullptr;
    const char bad[] = "DswobCollidingActorHelperDeve={code=32 collision={";
    // The length leaves out the terminating null. The text breaks off inside the collision, and a
    // return of 0 means nothing was consumed.
    EXPECT_EQ(DswobCollidingActorHelperDeve::daspPrettyParse(&none, bad, sizeof bad - 1), 0u);
    EXPECT_TRUE(log.contains(std::string("DswobCollidingActorHelperDeve::daspPrettyParse: cannot parse my state: ")));
}

}  // namespace
