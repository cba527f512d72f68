// The object host's records: exact bytes of the update header, the timing extension, the load
// report and the echo deve, their texts, and the refused union selector.
#include "Host/HostDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

template <class R, class F>
std::vector<u8> bytesOf(const R& r, F marshal)
{
    std::vector<u8> out(64, 0xEE);
    out.resize(marshal(r, out.data(), 64));
    return out;
}

HostDobUpdateHeader header(bool withAddress)
{
    HostDobUpdateHeader h{};
    h.doid = 0x0102030405060708ull;
    h.dataLength = 0xABC;
    h.type = 2;
    h.forwarded = 1;
    if (withAddress) {
        h.zivozAddrOrNot.zivozAddrPresent = 1;
        h.zivozAddrOrNot.zivozAddr.port = 8080;
        h.zivozAddrOrNot.zivozAddr.inetAddr = 0x0302010Au;  // 10.1.2.3
    }
    return h;
}

unsigned marshalHeader(const HostDobUpdateHeader& r, void* b, unsigned n) { return HostDobUpdateHeaderMarshal(r, b, n); }

}  // namespace

TEST(HostDasp, HeaderByteNinePacksLengthTypeForwardedAndSelector)
{
    struct Case
    {
        u32 dataLength, type, forwarded, present;
        u8 byte8, byte9;
    };
    const Case cases[] = {
        {0xABC, 2, 1, 0, 0xAB, 0xCA}, {0x001, 1, 0, 0, 0x00, 0x14}, {0xFFF, 3, 1, 1, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        HostDobUpdateHeader h{};
        h.dataLength = c.dataLength;
        h.type = c.type;
        h.forwarded = c.forwarded;
        h.zivozAddrOrNot.zivozAddrPresent = c.present;
        const std::vector<u8> b = bytesOf(h, marshalHeader);
        ASSERT_EQ(b.size(), c.present ? 16u : 10u);
        EXPECT_EQ(b[8], c.byte8) << c.dataLength;
        EXPECT_EQ(b[9], c.byte9) << c.dataLength;
    }
}

TEST(HostDasp, HeaderWithAndWithoutAddressRoundTrips)
{
    EXPECT_EQ(bytesOf(header(false), marshalHeader),
              (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 0xAB, 0xCA}));
    const std::vector<u8> withAddress = bytesOf(header(true), marshalHeader);
    EXPECT_EQ(withAddress, (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 0xAB, 0xCB, 0x1F, 0x90, 10, 1, 2, 3}));

    HostDobUpdateHeader back{};
    unsigned consumed = 0;
    ASSERT_EQ(HostDobUpdateHeaderDemarshal(withAddress.data(), 16, &back, &consumed), Ok);
    EXPECT_EQ(consumed, 16u);
    EXPECT_EQ(back.doid, 0x0102030405060708ull);
    EXPECT_EQ(back.dataLength, 0xABCu);
    EXPECT_EQ(back.zivozAddrOrNot.zivozAddr.port, 8080u);
    EXPECT_EQ(back.zivozAddrOrNot.zivozAddr.inetAddr, 0x0302010Au);
    // The address is announced but cut off.
    EXPECT_NE(HostDobUpdateHeaderDemarshal(withAddress.data(), 15, &back, &consumed), Ok);
    EXPECT_NE(HostDobUpdateHeaderDemarshal(withAddress.data(), 9, &back, &consumed), Ok);

    char text[512];
    HostDobUpdateHeader h = header(true);
    HostDobUpdateHeaderPrettyPrintToBuffer(text, sizeof text, &h);
    EXPECT_STREQ(text,
                 "HostDobUpdateHeader={doid=72623859790382856 dataLength=2748 type=2 forwarded=1 "
                 "zivozAddrOrNot={zivozAddrPresent=1 zivozAddr={port=8080 inetAddr=10.1.2.3}}}\n");
    HostDobUpdateHeader parsed{};
    ASSERT_GT(HostDobUpdateHeaderPrettyParse(text, static_cast<unsigned>(strlen(text)), &parsed), 0u);
    EXPECT_EQ(bytesOf(parsed, marshalHeader), withAddress);
}

TEST(HostDasp, DupTimingInfoIsTwentyTwoBytesInMilliseconds)
{
    HostManDupTimingInfo t{};
    t.platformTime = 1.0;
    t.currentStepNumber = 0x0102030405060708ull;
    t.viewHost = 5;
    t.estVisLatency = 0.25;
    t.estVisTime = 2.5;
    u8 out[32];
    ASSERT_EQ(HostManDupTimingInfoMarshal(t, out, sizeof out), 22u);
    const std::vector<u8> expected{0x00, 0x00, 0x00, 0x00, 0xfa, 0x00, 0x40, 0x80, 0xc1, 0x01, 0x41,
                                   0x81, 0xc2, 0x00, 0x01, 0x43, 0xe8, 0x00, 0x00, 0x00, 0x09, 0xc4};
    EXPECT_EQ(std::vector<u8>(out, out + 22), expected);
    HostManDupTimingInfo back{};
    unsigned consumed = 0;
    ASSERT_EQ(HostManDupTimingInfoDemarshal(out, 22, &back, &consumed), Ok);
    EXPECT_DOUBLE_EQ(back.estVisLatency, 0.25);
    EXPECT_DOUBLE_EQ(back.estVisTime, 2.5);
    EXPECT_EQ(back.currentStepNumber, 0x0102030405060708ull);
    EXPECT_NE(HostManDupTimingInfoDemarshal(out, 21, &back, &consumed), Ok);
}

TEST(HostDasp, LoadReportPacksTenBitsOfLoadAndTheOverloadBit)
{
    struct Case
    {
        double load;
        u32 overloaded;
        u8 b0, b1;
    };
    const Case cases[] = {{0.5, 1, 0x7D, 0x20}, {1.023, 0, 0xFF, 0xC0}, {0.001, 0, 0x00, 0x40}, {0.0, 1, 0, 0x20}};
    for (const Case& c : cases) {
        HostManLoadReport r{};
        r.load = c.load;
        r.overloaded = c.overloaded;
        u8 out[4];
        ASSERT_EQ(HostManLoadReportMarshal(r, out, sizeof out), 2u);
        EXPECT_EQ(out[0], c.b0) << c.load;
        EXPECT_EQ(out[1], c.b1) << c.load;
    }
    HostManLoadReport r{};
    r.load = 0.5;
    char text[128];
    HostManLoadReportPrettyPrintToBuffer(text, sizeof text, &r);
    EXPECT_STREQ(text, "HostManLoadReport={load=5.0000000000000000e-01 overloaded=0}\n");
}

TEST(HostDasp, EchoDeveSelectsRequestOrReplyAndRefusesOtherCodes)
{
    for (u32 code : {16u, 17u}) {
        HostManDeve d{};
        d.code = code;
        (code == 16 ? d.echoRequest : d.echoReply).sequenceNumber = 0x01020304;
        u8 out[8];
        ASSERT_EQ(HostManDeveMarshal(d, out, sizeof out), 5u);
        EXPECT_EQ(std::vector<u8>(out, out + 5), (std::vector<u8>{static_cast<u8>(code), 1, 2, 3, 4}));
        char text[128];
        HostManDevePrettyPrintToBuffer(text, sizeof text, &d);
        EXPECT_EQ(std::string(text), std::string("HostManDeve={code=") + std::to_string(code) +
                                         (code == 16 ? " echoRequest=" : " echoReply=") +
                                         "{sequenceNumber=16909060}}\n");
    }
    TestLogCapture log;
    const u8 bad[5] = {18, 1, 2, 3, 4};
    HostManDeve d{};
    unsigned consumed = 0;
    EXPECT_NE(HostManDeveDemarshal(bad, 5, &d, &consumed), Ok);
    bool logged = false;
    for (const auto& line : log.lines)
        logged = logged || line.message.find(u"bad union selector: 18") != std::u16string::npos;
    EXPECT_TRUE(logged);
}
