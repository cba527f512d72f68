#include "Dns/DnsMessage.h"
#include "Dns/DnsNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::u16string Repeat(WChar c, int n) { return std::u16string(static_cast<size_t>(n), c); }

TEST(DnsNames, LengthCheck)
{
    EXPECT_TRUE(DnsNameLengthCheck(u""));
    EXPECT_TRUE(DnsNameLengthCheck((Repeat(u'a', 63) + u".b").c_str()));
    EXPECT_FALSE(DnsNameLengthCheck((Repeat(u'a', 64) + u".b").c_str()));
    EXPECT_FALSE(DnsNameLengthCheck((u"b." + Repeat(u'a', 64)).c_str()));
    std::u16string name;
    while (name.size() < 255)
        name += name.empty() ? u"abc" : u".abc";
    name.resize(255);
    ASSERT_NE(name.back(), u'.');
    EXPECT_TRUE(DnsNameLengthCheck(name.c_str()));
    EXPECT_FALSE(DnsNameLengthCheck((name + u"x").c_str()));
}

std::vector<u8> Encode(const char* name, size_t room = 300)
{
    std::vector<u8> out(room, 0xEE);
    u8* cursor = out.data();
    if (EncodeDnsDomainName(cursor, out.data() + out.size(), name) != Ok) {
        EXPECT_EQ(cursor, out.data());
        return {};
    }
    out.resize(static_cast<size_t>(cursor - out.data()));
    return out;
}

TEST(DnsNames, EncodesLabels)
{
    EXPECT_EQ(Encode("a.bc"), (std::vector<u8>{1, 'a', 2, 'b', 'c', 0}));
    for (const char* bad : {"", ".", "a.", ".a", "a..b"})
        EXPECT_TRUE(Encode(bad).empty()) << bad;
    const std::string label63(63, 'x');
    EXPECT_EQ(Encode(label63.c_str()).size(), 65u);
    // A length byte above 63 would read as a compression pointer.
    EXPECT_TRUE(Encode(std::string(64, 'x').c_str()).empty());
    EXPECT_TRUE(Encode(std::string(200, 'x').c_str()).empty());
    // Too little room.
    EXPECT_TRUE(Encode("abc.de", 7).empty());
    EXPECT_EQ(Encode("abc.de", 8).size(), 8u);
}

TEST(DnsNames, PostfixQualifier)
{
    const struct {
        const WChar* postfix;
        const WChar* cluster;
        const WChar* zone;
    } cases[] = {
        {u"_blue.zone.example", u"_blue", u"zone.example"},
        {u".zone.example", u"-", u".zone.example"},
        {u"_blue", u"_blue", u"-"},
        {u".", u"-", u"."},
    };
    for (const auto& c : cases) {
        WChar cluster[16] = u"-";
        WChar zone[32] = u"-";
        SplitPostfixQualifierIntoClusterQualifierAndZone(c.postfix, cluster, 16, zone, 32);
        EXPECT_EQ(std::u16string(cluster), c.cluster);
        EXPECT_EQ(std::u16string(zone), c.zone);
    }
    WChar cluster[4];
    WChar zone[32];
    SplitPostfixQualifierIntoClusterQualifierAndZone(u"_purple.z", cluster, 4, zone, 32);
    EXPECT_EQ(std::u16string(cluster), u"_pu");
    EXPECT_EQ(std::u16string(zone), u"z");
}

TEST(DnsNames, FullRequestNames)
{
    const struct {
        const WChar* zone;
        const WChar* cluster;
        const WChar* request;
        const WChar* full;
    } cases[] = {
        {u"Z", u"_blue", u"123.23.oh", u"123_blue.23.oh.Z"},
        {u"Z", u"_blue", u"avman", u"avman_blue.Z"},
        {u".zone.example", u"", u"avman12:srv", u"avman12:srv.zone.example"},
        {u".", u"", u"avman", u"avman"},
        {u".", nullptr, u"a.b", u"a.b"},
    };
    for (const auto& c : cases) {
        WChar out[64];
        CombineZoneAndClusterQualifierAndRequestString(c.zone, c.cluster, c.request, out, 64);
        EXPECT_EQ(std::u16string(out), c.full);
    }
    WChar out[6];
    CombineZoneAndClusterQualifierAndRequestString(u".zone", u"", u"avman", out, 6);
    EXPECT_EQ(std::u16string(out), u"avman");
}

TEST(DnsNames, SystemServerFromResolverConfiguration)
{
    const std::string path = ::testing::TempDir() + "resolv.conf";
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("# comment\nsearch example\nnameserver ::1\nnameserver 10.1.2.3\nnameserver 10.9.9.9\n", file);
    std::fclose(file);
    DnsUdpResolverInfo info{};
    ASSERT_EQ(GetDnsServerAddrFromFile(path.c_str(), &info), Ok);
    EXPECT_EQ(info.serverAddr, MakeInetAddr(10, 1, 2, 3));
    EXPECT_EQ(info.serverPort, 53);
    EXPECT_EQ(std::u16string(info.postfixQualifier), u".");

    file = std::fopen(path.c_str(), "w");
    std::fputs("nameserver fe80::1\n", file);
    std::fclose(file);
    EXPECT_EQ(GetDnsServerAddrFromFile(path.c_str(), &info), Error);
    EXPECT_EQ(GetDnsServerAddrFromFile((path + ".missing").c_str(), &info), Error);
    std::remove(path.c_str());
}

TEST(DnsNames, RecordTypeNames)
{
    EXPECT_EQ(std::u16string(DnsRecordTypeName(33)), u"SRV");
    EXPECT_EQ(std::u16string(DnsRecordTypeName(5)), u"CNAME");
    EXPECT_EQ(std::u16string(DnsRecordTypeName(28)), u"UNKNOWN");
    EXPECT_EQ(std::u16string(PrintRaw(2, reinterpret_cast<const u8*>("\x01\xAB"), 2)), u"::PrintRaw - done");
}

} // namespace
