// The avatar-helper event record: the wire bytes and text of both codes, parsing back, and the
// refusal of other selectors and of short data.
#include "Acc/AccAvatarHelperDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The buffer starts out as 0xEE and is cut to the length the marshaller returns, so a byte it
// counts but does not write shows up as 0xEE in the comparison instead of passing as zero.
std::vector<u8> Pack(const AccAvatarHelperDeve& r)
{
    std::vector<u8> out(256, 0xEE);
    out.resize(AccAvatarHelperDeveMarshal(r, out.data(), 256));
    return out;
}

std::string Print(const AccAvatarHelperDeve& r)
{
    char text[256];
    AccAvatarHelperDevePrettyPrintToBuffer(text, sizeof text, &r);
    return text;
}

TEST(AccAvatarHelperDasp, BytesAndTextOfBothCodes)
{
    struct Case
    {
        u32 code;
        u32 bit;
        std::vector<u8> bytes;
        std::string text;
    };
    // The selector in one byte; code 19 adds a byte holding the bit in its top bit.
    const std::vector<Case> cases = {
        {18, 0, {0x12}, "AccAvatarHelperDeve={code=18}\n"},
        {19, 1, {0x13, 0x80}, "AccAvatarHelperDeve={code=19 fakeDeveCodeToPreventEptyUnion=1}\n"},
        {19, 0, {0x13, 0x00}, "AccAvatarHelperDeve={code=19 fakeDeveCodeToPreventEptyUnion=0}\n"},
    };
    for (const Case& c : cases) {
        AccAvatarHelperDeve r{};
        r.code = c.code;
        r.fakeDeveCodeToPreventEptyUnion = c.bit;
        EXPECT_EQ(Pack(r), c.bytes) << c.code;
        EXPECT_EQ(Print(r), c.text) << c.code;

        // Starts zeroed: code 18 has no second byte on the wire, so its expected bit of 0 does not
        // depend on what was in memory before.
        AccAvatarHelperDeve back{};
        unsigned used = 0;
        ASSERT_EQ(AccAvatarHelperDeveDemarshal(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), &back, &used), Ok);
        EXPECT_EQ(used, c.bytes.size());
        EXPECT_EQ(back.code, c.code);
        EXPECT_EQ(back.fakeDeveCodeToPreventEptyUnion, c.bit);

        AccAvatarHelperDeve parsed{};
        // The parser returns the number of characters taken, so equality with the whole length
        // shows that the final newline was taken too.
        EXPECT_EQ(AccAvatarHelperDevePrettyParse(c.text.data(), static_cast<unsigned>(c.text.size()), &parsed),
                  c.text.size())
            << c.text;
        EXPECT_EQ(Pack(parsed), c.bytes) << c.text;
    }
}

TEST(AccAvatarHelperDasp, OtherSelectorsAndShortDataFail)
{
    TestLogCapture log(u"daspc");
    AccAvatarHelperDeve back{};
    unsigned used = 0;
    // A second byte follows selector 20, as it would after 19, so the refusal comes from the
    // selector and not from missing data.
    const std::vector<u8> other = {20, 0x80};
    EXPECT_NE(AccAvatarHelperDeveDemarshal(other.data(), 2, &back, &used), Ok);
    EXPECT_TRUE(log.contains(u"bad union selector: 20\n"));
    // 0x13 is selector 19, whose bit needs a second byte; the data ends before it.
    const std::vector<u8> cut = {0x13};
    EXPECT_NE(AccAvatarHelperDeveDemarshal(cut.data(), 1, &back, &used), Ok);
    EXPECT_TRUE(log.contains(u"daspc: "));
}

} // namespace
