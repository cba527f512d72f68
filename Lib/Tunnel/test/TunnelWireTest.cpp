// The tunnel's wire: frames, passwords, the request, the acknowledgement (whole and split) and the
// scout's answer.
#include "Tunnel/TunnelWire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<u8> Bytes(const std::string& s)
{
    return std::vector<u8>(s.begin(), s.end());
}

TunnelPassword Sample()
{
    TunnelPassword p;
    for (size_t i = 0; i < TunnelPasswordSize; ++i)
        p.bytes[i] = static_cast<u8>(0x1F * (i + 1));
    return p;
}

TEST(TunnelWire, PasswordTextFingerprintAndCompare)
{
    const TunnelPassword p = Sample();
    EXPECT_EQ(p.hex(), "1F3E5D7C9BBAD9F81736557493B2D1F0");
    EXPECT_EQ(p.fingerprint(), u"1F3E\u2026");
    TunnelPassword q;
    ASSERT_TRUE(ParseTunnelPassword(p.hex().data(), 32, &q));
    EXPECT_TRUE(q.equals(p));
    q.bytes[15] ^= 1;
    EXPECT_FALSE(q.equals(p));
    q.wipe();
    EXPECT_EQ(q.hex(), std::string(32, '0'));
    for (const char* bad : {"1f3e5d7c9bbad9f81736557493b2d1f0", "1F3E5D7C9BBAD9F81736557493B2D1F", "1F3E5D7C9BBAD9F81736557493B2D1G0"})
        EXPECT_FALSE(ParseTunnelPassword(bad, std::string(bad).size(), &q)) << bad;
}

TEST(TunnelWire, FramesInAnyPieces)
{
    std::vector<u8> wire;
    const std::string a = "hello", b(1472, 'x'), c;
    ASSERT_TRUE(AppendTunnelFrame(wire, reinterpret_cast<const u8*>(a.data()), a.size(), 254));
    ASSERT_TRUE(AppendTunnelFrame(wire, reinterpret_cast<const u8*>(b.data()), b.size(), 255));
    ASSERT_TRUE(AppendTunnelFrame(wire, nullptr, 0, 0));
    EXPECT_FALSE(AppendTunnelFrame(wire, reinterpret_cast<const u8*>(b.data()), 1473, 1));
    ASSERT_EQ(wire.size(), 3 + 5 + 3 + 1472 + 3u);
    EXPECT_EQ(wire[0], 0);
    EXPECT_EQ(wire[1], 5);
    EXPECT_EQ(wire[2], 254);
    for (size_t piece : {1u, 2u, 7u, 1000u}) {
        TunnelFrameReader reader;
        std::vector<std::pair<int, std::string>> got;
        for (size_t i = 0; i < wire.size(); i += piece) {
            reader.append(wire.data() + i, std::min(piece, wire.size() - i));
            u8 seq;
            std::vector<u8> payload;
            while (reader.next(&seq, &payload) == TunnelFrameReader::Result::Frame)
                got.emplace_back(seq, std::string(payload.begin(), payload.end()));
        }
        ASSERT_EQ(got.size(), 3u) << piece;
        EXPECT_EQ(got[0], std::make_pair(254, a));
        EXPECT_EQ(got[1], std::make_pair(255, b));
        EXPECT_EQ(got[2], std::make_pair(0, c));
        EXPECT_EQ(reader.unread(), 0u);
    }
}

TEST(TunnelWire, OversizedHeaderDiscardsTheUnreadData)
{
    TunnelFrameReader reader;
    const u8 bad[] = {0x05, 0xC1, 7, 'a', 'b', 'c'};  // 1473
    reader.append(bad, sizeof bad);
    u8 seq;
    std::vector<u8> payload;
    EXPECT_EQ(reader.next(&seq, &payload), TunnelFrameReader::Result::Bad);
    EXPECT_EQ(reader.unread(), 0u);
    const u8 edge[] = {0x05, 0xC0, 7};  // 1472 announced: waits
    reader.append(edge, sizeof edge);
    EXPECT_EQ(reader.next(&seq, &payload), TunnelFrameReader::Result::NeedMore);
}

TEST(TunnelWire, SequenceOrderAcrossTheWrap)
{
    std::vector<u8> seqs = {1, 255, 0, 254};
    std::sort(seqs.begin(), seqs.end(), TunnelSequenceBefore);
    EXPECT_EQ(seqs, (std::vector<u8>{254, 255, 0, 1}));
    seqs = {100, 3, 63, 64};
    std::sort(seqs.begin(), seqs.end(), TunnelSequenceBefore);
    EXPECT_EQ(seqs, (std::vector<u8>{3, 63, 64, 100}));
}

TEST(TunnelWire, ConnectionOrderOnEachSide)
{
    // Names: s = has a socket, the unread bytes, the last send time.
    struct Case
    {
        TunnelConnRank a, b;
        bool serverBefore, clientBefore;
    };
    const Case cases[] = {
        {{false, 0, 9.0}, {true, 0, 1.0}, true, false},    // without socket first on the server
        {{true, 0, 9.0}, {true, 5, 1.0}, true, false},     // fewer unread bytes first on the server
        {{true, 5, 1.0}, {true, 5, 2.0}, true, true},      // then the oldest last send
        {{true, 5, 2.0}, {true, 5, 1.0}, false, false},
        {{true, 3, 1.0}, {true, 3, 1.0}, false, false},    // equal: neither before
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TunnelConnBefore(c.a, c.b, true), c.serverBefore) << c.a.inputPending << " " << c.a.lastSend;
        EXPECT_EQ(TunnelConnBefore(c.a, c.b, false), c.clientBefore) << c.a.inputPending << " " << c.a.lastSend;
    }
}

TEST(TunnelWire, RequestsReadBackAndMalformedOnesRefused)
{
    const TunnelPassword p = Sample();
    EXPECT_EQ(TunnelNewConnectionRequest(9999, nullptr), "GET /Tunnel/newTunnelConn?dstPort=9999 HTTP/1.0\r\n\r\n");
    const std::string second = TunnelNewConnectionRequest(443, &p);
    EXPECT_EQ(second, "GET /Tunnel/newTunnelConn?dstPort=443&pw=" + p.hex() + " HTTP/1.0\r\n\r\n");

    std::vector<u8> wire = Bytes(second + std::string("\x00\x02\x05hi", 5));
    TunnelRequestReader reader;
    // Byte by byte: pending until the blank line, accepted from then on.
    for (size_t i = 0; i < wire.size(); ++i)
        ASSERT_EQ(reader.feed(&wire[i], 1), i + 1 < second.size() ? TunnelRequestReader::Result::Pending
                                                                  : TunnelRequestReader::Result::Accepted)
            << i;
    EXPECT_EQ(reader.hostPort(), 443);
    ASSERT_NE(reader.password(), nullptr);
    EXPECT_TRUE(reader.password()->equals(p));
    EXPECT_EQ(reader.rest(), (std::vector<u8>{0, 2, 5, 'h', 'i'}));

    const char* bad[] = {
        "GET /Tunnel/newTunnelConn?dstPort= HTTP/1.0\r\n\r\n",
        "GET /Tunnel/newTunnelConn?dstPort=70000 HTTP/1.0\r\n\r\n",
        "GET /Tunnel/newTunnelConn?dstPort=80&pw=abc HTTP/1.0\r\n\r\n",
        "POST /Tunnel/newTunnelConn?dstPort=80 HTTP/1.0\r\n\r\n",
        "GET /Tunnel/newTunnelConn?dstPort=80 HTTP/1.1\r\n\r\n",
    };
    for (const char* text : bad) {
        TunnelRequestReader r;
        const std::vector<u8> b = Bytes(text);
        EXPECT_EQ(r.feed(b.data(), b.size()), TunnelRequestReader::Result::Refused) << text;
    }
    TunnelRequestReader endless;
    const std::vector<u8> junk(5000, 'a');
    EXPECT_EQ(endless.feed(junk.data(), junk.size()), TunnelRequestReader::Result::Refused);
}

TEST(TunnelWire, AcknowledgementJudgedOnAllItsBytes)
{
    const TunnelPassword p = Sample();
    std::vector<u8> ack;
    AppendTunnelAck(ack, p);
    ASSERT_EQ(ack.size(), 36u);
    ack.push_back(0);
    ack.push_back(3);
    ack.push_back(9);  // a frame's start follows in the same read
    struct Case
    {
        size_t split;
    };
    for (size_t split : {36u, 1u, 35u, 20u}) {
        TunnelAckReader reader;
        EXPECT_EQ(reader.feed(ack.data(), split), split < 36 ? TunnelAckReader::Result::Pending
                                                             : TunnelAckReader::Result::Accepted);
        EXPECT_EQ(reader.feed(ack.data() + split, ack.size() - split), TunnelAckReader::Result::Accepted) << split;
        EXPECT_TRUE(reader.password().equals(p));
        EXPECT_EQ(reader.rest(), (std::vector<u8>{0, 3, 9}));
    }
    struct Bad
    {
        std::string bytes;
        TunnelAckReader::Result result;
    };
    const Bad bads[] = {
        {std::string("NO\0", 3) + p.hex() + "x", TunnelAckReader::Result::WrongStart},
        {std::string("OK\0", 3) + "1f3e5d7c9bbad9f81736557493b2d1f0" + "x", TunnelAckReader::Result::BadPassword},
    };
    for (const Bad& b : bads) {
        TunnelAckReader reader;
        EXPECT_EQ(reader.feed(reinterpret_cast<const u8*>(b.bytes.data()), b.bytes.size()), b.result);
    }
    TunnelAckReader cut;
    cut.feed(ack.data(), 20);
    EXPECT_EQ(cut.closed(), TunnelAckReader::Result::Short);
}

TEST(TunnelWire, ScoutAnswers)
{
    struct Case
    {
        std::string answer;
        bool close;
        TunnelScoutAnswerReader::Result result;
        HostAddr address;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\n<Addr>10.1.2.3:9999</Addr>", false, TunnelScoutAnswerReader::Result::Found,
         MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(9999))},
        {"<Addr>127.0.0.1.80</Addr>", false, TunnelScoutAnswerReader::Result::Found,
         MakeHostAddr(InetAddrLoopback, InetPortToNet(80))},
        {"<Addr>10.1.2.3:9999", false, TunnelScoutAnswerReader::Result::Pending, 0},
        {"<Addr>10.1.2.3:9999", true, TunnelScoutAnswerReader::Result::NoEnd, 0},
        {"HTTP/1.0 404 Not Found\r\n\r\nnothing", true, TunnelScoutAnswerReader::Result::NoMarker, 0},
        {"<Addr>10.1.2.3:99999999999999999999</Addr>", false, TunnelScoutAnswerReader::Result::BadAddress, 0},
        {"<Addr>host.example</Addr>", false, TunnelScoutAnswerReader::Result::BadAddress, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TunnelScoutAnswerReader reader;
        TunnelScoutAnswerReader::Result r = TunnelScoutAnswerReader::Result::Pending;
        // Byte by byte: the markers may be split anywhere.
        for (char ch : c.answer)
            r = reader.feed(reinterpret_cast<const u8*>(&ch), 1);
        if (c.close)
            r = reader.closed();
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(reader.address(), c.address);
    }
    TunnelScoutAnswerReader flood;
    const std::string junk(5000, 'z');
    EXPECT_EQ(flood.feed(reinterpret_cast<const u8*>(junk.data()), junk.size()),
              TunnelScoutAnswerReader::Result::NoMarker);
    EXPECT_EQ(TunnelScoutRequest(), "GET /mgmt/primaryAddr HTTP/1.0\r\n\r\n");
}

}  // namespace
