// The brain's records: the locomotion state and the sit event and animation, alone and with the
// code under which they travel nested.
#include "Av3/Av3BrainDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the marshalled bytes and printed text of the brain's records with literals, and reads
// literal bytes and text back into fields. The helpers turn a record into a byte vector or a
// string, so one comparison covers both length and content. The last test feeds the two sit
// readers input that they must reject.
template <class R, class F>
std::vector<u8> bytesOf(const R& r, F marshal)
{
    // The 0xEE fill makes a byte that is counted but never written stand out in the comparison;
    // the resize then keeps just the length the marshaller returned.
    std::vector<u8> out(256, 0xEE);
    out.resize(marshal(r, out.data(), 256));
    return out;
}

std::vector<u8> bytesOf(const Av3BrainDasp& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Av3BrainDaspMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const Av3BrainDeve& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Av3BrainDeveMarshal(x, b, n); }); }
std::vector<u8> bytesOf(const Av3BrainDanim& r) { return bytesOf(r, [](auto& x, void* b, unsigned n) { return Av3BrainDanimMarshal(x, b, n); }); }

template <class R, class F>
std::string textOf(const R& r, F print)
{
    char t[512];
    print(t, sizeof t, &r);
    return t;
}

TEST(Av3BrainDasp, LocomotionStateBytesTextAndReadBack)
{
    const Av3BrainDasp state{2, 10, 1.0, -1.0, 0.0};
    // Mode and count take a byte each, and the rates are scaled to 0..255 over their ranges. Over
    // [-1, 1], 1.0 gives 0xFF and -1.0 gives 0x00; over [-10, 10], a turn of 0 gives 127.5, which
    // rounds up to 0x80.
    EXPECT_EQ(bytesOf(state), (std::vector<u8>{0x02, 0x0A, 0xFF, 0x00, 0x80}));
    EXPECT_EQ(textOf(state, Av3BrainDaspPrettyPrintToBuffer),
              "Av3BrainDasp={mode=2 count=10 stepRate=1.0000000000000000e+00 strafeRate=-1.0000000000000000e+00 "
              "turnRate=0.0000000000000000e+00}\n");

    const u8 wire[] = {0x02, 0x0A, 0xFF, 0x00, 0xFF};
    Av3BrainDasp back{};
    unsigned used = 0;
    ASSERT_EQ(Av3BrainDaspDemarshal(wire, sizeof wire, &back, &used), Ok);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(back.mode, 2u);
    EXPECT_EQ(back.count, 10u);
    EXPECT_DOUBLE_EQ(back.stepRate, 1.0);
    EXPECT_DOUBLE_EQ(back.strafeRate, -1.0);
    // The turn byte 0xFF is the top of its range: -10 + 255 x 20 / 255 = 10.
    EXPECT_DOUBLE_EQ(back.turnRate, 10.0);

    // Four bytes are too few.
    TestLogCapture log(u"daspc");
    EXPECT_EQ(Av3BrainDaspDemarshal(wire, 4, &back, &used), Error);
    EXPECT_FALSE(log.lines.empty());

    // The text leaves out count, which keeps its zero, and has an unknown field, other, which is
    // passed over: the parser still consumes the whole text.
    const std::string text = "Av3BrainDasp={mode=0x102 turnRate=10 other=3}";
    Av3BrainDasp parsed{};
    EXPECT_EQ(Av3BrainDaspPrettyParse(text.data(), static_cast<unsigned>(text.size()), &parsed), text.size());
    EXPECT_EQ(parsed.mode, 2u);  // the low 8 bits
    EXPECT_EQ(parsed.count, 0u);
    EXPECT_EQ(parsed.turnRate, 10.0);
}

TEST(Av3BrainDasp, SitEventAndAnimation)
{
    Av3BrainDanim sit{};
    sit.code = 32;
    sit.sit = {4095, 1};
    // After the code byte come 12 bits of step, one bit of sit and three zero bits: 4095 fills
    // 0xFF and the high half of the last byte, and 1 followed by 000 makes its low half 8.
    EXPECT_EQ(bytesOf(sit), (std::vector<u8>{0x20, 0xFF, 0xF8}));
    EXPECT_EQ(textOf(sit, Av3BrainDanimPrettyPrintToBuffer), "Av3BrainDanim={code=32 sit={step=4095 sit=1}}\n");
    // Sent nested in the avatar's animation record under member code 131.
    sit.code = 131 * 256 + 32;
    // The code is now 0x8320, so the outer member's byte 0x83 goes first and the sit part is
    // unchanged.
    EXPECT_EQ(bytesOf(sit), (std::vector<u8>{0x83, 0x20, 0xFF, 0xF8}));

    Av3BrainDeve event{};
    event.code = 16;
    event.sit = {0x1001, 0};  // the low 12 bits of the step
    // 0x1001 loses its top bit and travels as step 1: twelve bits 0x001, then sit 0 and the
    // padding, give 0x00 0x10.
    EXPECT_EQ(bytesOf(event), (std::vector<u8>{0x10, 0x00, 0x10}));

    const u8 wire[] = {0x20, 0xFF, 0xF8};
    Av3BrainDanim back{};
    unsigned used = 0;
    ASSERT_EQ(Av3BrainDanimDemarshal(wire, sizeof wire, &back, &used), Ok);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(back.code, 32u);
    EXPECT_EQ(back.sit.step, 4095u);
    EXPECT_EQ(back.sit.sit, 1u);
}

TEST(Av3BrainDasp, SitReadersRefuseOtherCodesAndShortInput)
{
    struct Case
    {
        const char* name;
        bool event;
        std::vector<u8> bytes;
        const char16_t* log;
    };
    // The sit part needs two bytes after the code, so the short inputs end inside it or before it.
    // Their null log text means that any logged line will do.
    const std::vector<Case> cases = {
        {"animation code in the event", true, {0x20, 0xFF, 0xF8}, u"bad union selector: 32\n"},
        {"event code in the animation", false, {0x10, 0xFF, 0xF8}, u"bad union selector: 16\n"},
        {"short event", true, {0x10, 0xFF}, nullptr},
        {"short animation", false, {0x20}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestLogCapture log(u"daspc");
        unsigned used = 0;
        const unsigned n = static_cast<unsigned>(c.bytes.size());
        Av3BrainDeve e{};
        Av3BrainDanim a{};
        EXPECT_EQ(c.event ? Av3BrainDeveDemarshal(c.bytes.data(), n, &e, &used)
                          : Av3BrainDanimDemarshal(c.bytes.data(), n, &a, &used),
                  Error);
        if (c.log) {
            EXPECT_TRUE(log.has(c.log, 4));
        } else {
            EXPECT_FALSE(log.lines.empty());
        }
    }
}

}  // namespace
