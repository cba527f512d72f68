#include "Tns/TnsHostId.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Text(const StringId& id) { return id.isNull() ? std::u16string(u"<null>") : std::u16string(id.chars()); }

TEST(TnsHostId, PacksRoleAndIndexAsAnAddress)
{
    EXPECT_EQ(ZivozHostId(5), MakeInetAddr(1, 0, 0, 5));
    EXPECT_EQ(AvmanHostId(300), MakeInetAddr(3, 0, 1, 44));
    EXPECT_EQ(ViewServerHostId(0x123456), MakeInetAddr(2, 0x12, 0x34, 0x56));
    EXPECT_EQ(HostIdHostIndex(AvmanHostId(300)), 300u);
    EXPECT_EQ(HostIdHostType(AvmanHostId(300)), RoleTypeAvman);
    // Only 24 bits of the index are kept.
    EXPECT_EQ(ZivozHostId(0x1000005), ZivozHostId(5));
    EXPECT_EQ(HostIdHostIndex(ZivozHostId(0xFFFFFF)), 0xFFFFFFu);
}

TEST(TnsHostId, HostTypeAndIndexAcceptsOnlyHostsOfTheWorld)
{
    RoleType role = RoleTypeNone;
    u32 index = 0;
    ASSERT_EQ(HostTypeAndIndex(ViewServerHostId(65535), &role, &index), Ok);
    EXPECT_EQ(role, RoleTypeVis);
    EXPECT_EQ(index, 65535u);

    const HostId refused[] = {0, ZivozHostId(0), ZivozHostId(65536), MakeHostId(RoleTypeCluman, 1),
                              MakeHostId(RoleTypeBillingssl, 1), MakeHostId(RoleTypeNone, 7), MakeHostId(RoleType(21), 1)};
    for (HostId id : refused) {
        EXPECT_EQ(HostTypeAndIndex(id, &role, &index), Error) << std::hex << id;
        EXPECT_TRUE(HostIdentifier(id).isNull()) << std::hex << id;
    }
}

TEST(TnsHostId, Texts)
{
    EXPECT_EQ(Text(HostIdentifier(ZivozHostId(12))), u"zivoz12");
    EXPECT_EQ(Text(HostIdentifier(AvmanHostId(65535))), u"avman65535");
    WChar text[RoleIdStringSize];
    RoleIdToString(ViewServerHostId(7), text);
    EXPECT_EQ(std::u16string(text), u"vis7");
    // Cut to 14 characters.
    RoleIdToString(MakeHostId(RoleTypeBillingssl, 0xFFFFFF), text);
    EXPECT_EQ(std::u16string(text), u"billingssl1677");
    EXPECT_EQ(Text(RoleIdToStringId(MakeHostId(RoleTypeDns, 3))), u"dns3");
    EXPECT_EQ(Text(HostTypePrefix(RoleTypeVis)), u"vis");
    EXPECT_TRUE(HostTypePrefix(RoleTypeNone).isNull());
    EXPECT_EQ(std::u16string(RoleTypeToName(RoleTypeSiebelmail)), u"siebelmail");
    EXPECT_EQ(Text(RoleTypeToStringId(RoleTypeRizurizev)), u"rizurizev");
}

TEST(TnsHostId, RoleNames)
{
    const struct {
        const WChar* name;
        RoleType role;
    } names[] = {{u"zivoz", RoleTypeZivoz}, {u"vis", RoleTypeVis},         {u"avman", RoleTypeAvman},
                 {u"dns", RoleTypeDns},     {u"forumsdb", RoleTypeForumsdb}, {u"billingssl", RoleTypeBillingssl}};
    for (const auto& entry : names) {
        RoleType role = RoleTypeNone;
        EXPECT_TRUE(RoleNameToType(entry.name, &role));
        EXPECT_EQ(role, entry.role);
        EXPECT_EQ(std::u16string(RoleTypeToName(entry.role)), entry.name);
    }
    RoleType role = RoleTypeNone;
    for (const WChar* name : {u"", u"Zivoz", u"zivo", u"zivozz", u"ihost", u"billingss"})
        EXPECT_FALSE(RoleNameToType(name, &role)) << std::string(name, name + std::u16string(name).size());
}

TEST(TnsHostId, RoleIdFromString)
{
    const struct {
        const WChar* text;
        HostId id;
    } cases[] = {
        {u"avman300", AvmanHostId(300)},
        {u"dns3", MakeHostId(RoleTypeDns, 3)},
        {u"zivoz12", ZivozHostId(12)},
        {u"billingssl1234", MakeHostId(RoleTypeBillingssl, 1234)},
        {u"vis007", ViewServerHostId(7)},
        {u"ihost", 0},
        {u"12", 0},
        {u"zivoz0", 0},
        {u"Zivoz5", 0},
        {u"xyz1", 0},
        {u"zivoz", 0},
        {u"v1", 0},
        {u"5", 0},
        {u"", 0},
        {u"billingssl12345", 0},
        {u"zivoz1234567890", 0},
        {u"zivoz12a", 0},
        {u"zi1voz", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoleIdFromString(c.text), c.id) << std::string(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(ParseHostId(c.text), c.id);
    }
    EXPECT_EQ(RoleIdFromString(nullptr), 0u);
}

TEST(TnsHostId, ReverseRoleString)
{
    WChar text[ReverseRoleStringSize];
    HostAddrToReverseRoleString(MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(9000)), text);
    EXPECT_EQ(std::u16string(text), u"3_2_1_10_9000.3.role");
    HostAddrToReverseRoleString(MakeHostAddr(MakeInetAddr(192, 168, 0, 7), InetPortToNet(80)), text);
    EXPECT_EQ(std::u16string(text), u"7_0_168_192_80.7.role");
    // The longest form fits.
    HostAddrToReverseRoleString(MakeHostAddr(MakeInetAddr(255, 255, 255, 249), InetPortToNet(65535)), text);
    EXPECT_EQ(std::u16string(text), u"249_255_255_255_65535.9.role");
}

TEST(TnsHostId, ServerNumbers)
{
    EXPECT_EQ(TnsConvertInetAddrToServerNumber(MakeInetAddr(10, 0, 1, 44)), 300);
    EXPECT_EQ(TnsConvertServerNumberToInetAddr(300), MakeInetAddr(0, 0, 1, 44));
    EXPECT_EQ(TnsConvertServerNumberToInetAddr(65535), MakeInetAddr(0, 0, 255, 255));
}

std::u16string Encode(const std::u16string& source, int capacity = 256)
{
    std::u16string out(static_cast<size_t>(capacity), u'#');
    const int n = TnsAlphanumericEncode(out.data(), capacity, source.c_str(), 0);
    EXPECT_EQ(out[static_cast<size_t>(n)], 0);
    return out.substr(0, static_cast<size_t>(n));
}

std::u16string Decode(const std::u16string& encoded, int length = 0, int capacity = 256)
{
    std::u16string out(static_cast<size_t>(capacity) + 1, u'#');
    const int n = TnsAlphanumericDecode(out.data(), capacity, encoded.c_str(), length);
    EXPECT_EQ(out[static_cast<size_t>(n)], 0);
    return out.substr(0, static_cast<size_t>(n));
}

TEST(TnsAlphanumeric, EncodesAndDecodes)
{
    const struct {
        const WChar* text;
        const WChar* encoded;
    } cases[] = {
        {u"A_b0/c.d+e", u"A-cb-e-dc-bd-fe"},
        {u"@", u"-a"},
        {u" ", u"020"},
        {u"~", u"07e"},
        {u"a-b", u"a--b"},
        {u"Zz19", u"Zz19"},
        {u"x\x7f\xff", u"x07f0ff"},
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.text), c.encoded);
        EXPECT_EQ(Decode(c.encoded), c.text);
        EXPECT_EQ(TnsAlphanumericEncode(nullptr, 0, c.text, 0), static_cast<int>(std::u16string(c.encoded).size()));
    }
    // Above 0xFF only the low eight bits are written.
    EXPECT_EQ(Encode(u"\x263a"), u"03a");
}

TEST(TnsAlphanumeric, RoundTripsEveryByte)
{
    std::u16string all;
    for (int c = 1; c < 256; ++c)
        all += static_cast<WChar>(c);
    const std::u16string encoded = Encode(all, 1024);
    for (WChar c : encoded)
        EXPECT_TRUE((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-');
    EXPECT_EQ(Decode(encoded, 0, 1024), all);
}

TEST(TnsAlphanumeric, EncodingCapacity)
{
    // Capacity 4: "ab" fits; the two-character escape would need written + 2 < 3.
    EXPECT_EQ(Encode(u"ab_c", 4), u"ab");
    EXPECT_EQ(Encode(u"abcdef", 4), u"abc");
    EXPECT_EQ(Encode(u"a_", 4), u"a");
    EXPECT_EQ(Encode(u"_b", 4), u"-cb");
    EXPECT_EQ(Encode(u"__", 4), u"-c");
    EXPECT_EQ(Encode(u" b", 4), u"");
    EXPECT_EQ(Encode(u" b", 5), u"020b");
    EXPECT_EQ(Encode(u"  ", 7), u"020");
    EXPECT_EQ(Encode(u"x", 1), u"");
    // The source length ends the text, and so does its terminator.
    WChar out[16];
    EXPECT_EQ(TnsAlphanumericEncode(out, 16, u"a.b.c", 3), 4);
    EXPECT_EQ(std::u16string(out), u"a-bb");
    EXPECT_EQ(TnsAlphanumericEncode(out, 16, u"ab\0cd", 5), 2);
}

TEST(TnsAlphanumeric, DecodingLimits)
{
    // Unknown escape letters decode to 0; bad hex digits count as 0.
    WChar out[8];
    EXPECT_EQ(TnsAlphanumericDecode(out, 7, u"a-zb", 0), 3);
    EXPECT_EQ(out[0], u'a');
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], u'b');
    EXPECT_EQ(Decode(u"0g1"), std::u16string(1, WChar(1)));
    EXPECT_EQ(Decode(u"04A"), u"J");
    // Escapes cut short by the length or the terminator end decoding.
    EXPECT_EQ(Decode(u"ab-"), u"ab");
    EXPECT_EQ(Decode(u"ab02"), u"ab");
    EXPECT_EQ(Decode(u"ab020", 4), u"ab");
    EXPECT_EQ(Decode(u"ab020", 5), u"ab ");
    EXPECT_EQ(Decode(u"abc", 2), u"ab");
    // Capacity: at most that many characters, then the terminator.
    EXPECT_EQ(Decode(u"abcdef", 0, 3), u"abc");
    EXPECT_EQ(Decode(u"abcdef", 0, 0), u"");
    EXPECT_EQ(TnsAlphanumericDecode(nullptr, 0, u"a-b020", 0), 3);
}

TEST(TnsHostIdDeathTest, RoleAccessorsRefuseRolesOutsideTheTable)
{
    EXPECT_DEATH(RoleTypeToName(RoleTypeNone), "");
    EXPECT_DEATH(RoleTypeToName(RoleTypeCount), "");
    EXPECT_DEATH(HostIdHostType(0), "");
    WChar text[RoleIdStringSize];
    EXPECT_DEATH(RoleIdToString(MakeHostId(RoleTypeVis, 0), text), "");
}

} // namespace
