// The avatar permissions helper's animation record: bytes, texts and refusals.
#include "Perm/PermAvatarHelperDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Pins the byte and text forms of the record by comparing both with values written out by hand. A
// code selects one of two arms, each holding two 64-bit big-endian fields; the change arm is also
// read back from its bytes and the violation arm from its text. The refusals cover an unknown
// selector and input that ends too early.
std::vector<u8> bytesOf(const PermAvatarHelperDanim& r)
{
    std::vector<u8> out(256, 0xEE);
    out.resize(PermAvatarHelperDanimMarshal(r, out.data(), 256));
    return out;
}

std::string textOf(const PermAvatarHelperDanim& r)
{
    char t[512];
    PermAvatarHelperDanimPrettyPrintToBuffer(t, sizeof t, &r);
    return t;
}

TEST(PermAvatarHelperDanim, BothArms)
{
    PermAvatarHelperDanim change{};
    change.code = 32;
    change.permChange = {0x3D36, 0x2000};
    const std::vector<u8> changeBytes = {32, 0, 0, 0, 0, 0, 0, 0x3D, 0x36, 0, 0, 0, 0, 0, 0, 0x20, 0x00};
    EXPECT_EQ(bytesOf(change), changeBytes);
    EXPECT_EQ(textOf(change), "PermAvatarHelperDanim={code=32 permChange={mask=15670 values=8192}}\n");

    PermAvatarHelperDanim violation{};
    // 132 * 256 + 33 is 0x8421, written as the two bytes 0x84 and 33, so this record takes 18
    // bytes where the change takes 17. Its low byte, 33, selects the violation arm.
    violation.code = 132 * 256 + 33;  // with the avatar's member code before it
    violation.permViolation = {5, 0};
    const std::vector<u8> violationBytes = {0x84, 33, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(violation), violationBytes);

    for (const std::vector<u8>* bytes : {&changeBytes}) {
        PermAvatarHelperDanim back{};
        unsigned used = 0;
        ASSERT_EQ(PermAvatarHelperDanimDemarshal(bytes->data(), static_cast<unsigned>(bytes->size()), &back, &used), Ok);
        EXPECT_EQ(used, 17u);
        EXPECT_EQ(back.permChange.mask, 0x3D36u);
        EXPECT_EQ(back.permChange.values, 0x2000u);
    }
    const std::string text = "PermAvatarHelperDanim={code=33 permViolation={bit=5 productId=0}}";
    PermAvatarHelperDanim parsed{};
    EXPECT_EQ(PermAvatarHelperDanimPrettyParse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
    EXPECT_EQ(parsed.code, 33u);
    EXPECT_EQ(parsed.permViolation.bit, 5u);
}

TEST(PermAvatarHelperDanim, Refusals)
{
    TestLogCapture log(u"daspc");
    // Full length for an arm, 1 + 16 bytes, so the selector is the one thing wrong.
    const u8 wrong[] = {34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PermAvatarHelperDanim r{};
    unsigned used = 0;
    EXPECT_EQ(PermAvatarHelperDanimDemarshal(wrong, sizeof wrong, &r, &used), Error);
    EXPECT_TRUE(log.has(u"bad union selector: 34\n", 4));
    // Ends after the selector and the mask; the eight bytes of values are missing.
    const u8 shortChange[] = {32, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(PermAvatarHelperDanimDemarshal(shortChange, sizeof shortChange, &r, &used), Error);
}

}  // namespace
