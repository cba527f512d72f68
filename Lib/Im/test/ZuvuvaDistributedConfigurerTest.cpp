// The messenger's start options and login settings.
#include "AppApi/PixAppConfig.h"
#include "Im/ZuvuvaDistributedConfigurer.h"

#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const WChar* text)
{
    return NarrowText(text);
}

TEST(ZuvuvaOptions, AddressFallsBackToSNumberAndTextAreOptional)
{
    struct Case
    {
        const char* line;
        const char16_t* host;  // null: no address
        u64 value;
        const char* text;
    };
    // The first address wins when both can be parsed, and the one after -s is used when the other
    // is bad or absent. A number followed by a letter is refused as a whole: "4x" gives 0, not 4.
    // In "-d -l" neither option has a usable value.
    const Case cases[] = {
        {"-a 10.0.0.1:5000 -d 42 -l text", u"10.0.0.1:5000", 42, "text"},
        {"-a 10.0.0.1:5000 -s 10.0.0.2:6000", u"10.0.0.1:5000", 0, ""},
        {"-a bad -s 10.0.0.2:6000", u"10.0.0.2:6000", 0, ""},
        {"-s 10.0.0.2", u"10.0.0.2", 0, ""},
        {"-d 4x", nullptr, 0, ""},
        {"-d -l", nullptr, 0, ""},
        {"", nullptr, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PixAppConfig* config = NewAppConfig();
        config->parseCommandLine(c.line);
        ZuvuvaOptions options;
        // Both fields start at 99 so that one left untouched would show up, even where the
        // expected result is 0.
        options.hostAddr = 99;
        options.value = 99;
        ReadZuvuvaOptions(config, &options);
        EXPECT_EQ(options.hostAddr, c.host != nullptr ? ParseHostAddr(c.host) : 0u);
        EXPECT_EQ(options.value, c.value);
        EXPECT_EQ(Narrow(options.text.text()), c.text);
        config->deleteMe();
    }
}

TEST(ZuvuvaDistributedConfigurer, HoldsTheLoginSettings)
{
    const HostAddr host = ParseHostAddr(u"10.0.0.1:5000");
    ImLoginSettings* settings = NewZuvuvaDistributedConfigurer(0, 42, u"", host, u"http://disc/");
    EXPECT_EQ(settings->hostAddr(), host);
    EXPECT_EQ(Narrow(settings->addressDiscoveryText()), "http://disc/");
    // The setter takes the address as a plain number, without parsing.
    settings->setHostAddr(7);
    EXPECT_EQ(settings->hostAddr(), 7u);
    // Null takes the text away, and the getter then returns null rather than an empty string.
    settings->setAddressDiscoveryText(nullptr);
    EXPECT_EQ(settings->addressDiscoveryText(), nullptr);
    settings->setAddressDiscoveryText(u"x");
    EXPECT_EQ(Narrow(settings->addressDiscoveryText()), "x");
    // Until the resolver's settings can be read the DNS server settings are empty.
    EXPECT_EQ(settings->dnsServerSettings().text[0], 0);
    EXPECT_EQ(settings->dnsServerSettings().address, 0u);
    EXPECT_EQ(settings->dnsServerSettings().port, 0u);
    delete settings;
}

TEST(ZuvuvaDistributedConfigurer, WithoutTheLOptionTheDiscoveryTextIsNone)
{
    ImLoginSettings* settings = NewZuvuvaDistributedConfigurer(0, 0, u"", 0, nullptr);
    EXPECT_EQ(settings->addressDiscoveryText(), nullptr);
    // An empty text given to the factory counts as none, just like null, so a caller has one case
    // to test for.
    ImLoginSettings* empty = NewZuvuvaDistributedConfigurer(0, 0, u"", 0, u"");
    EXPECT_EQ(empty->addressDiscoveryText(), nullptr);
    delete settings;
    delete empty;
}

TEST(ZuvuvaDistributedConfigurer, DnsServerTextIsCutTo192Units)
{
    ImLoginSettings* settings = NewZuvuvaDistributedConfigurer(0, 0, u"", 0, nullptr);
    ImDnsServerSettings dns;
    // Fills every unit but the last, giving the longest text that fits with its terminator. The
    // repeating alphabet would reveal a shifted or shortened copy.
    for (size_t i = 0; i + 1 < ImDnsServerTextUnits; ++i)
        dns.text[i] = u'a' + static_cast<WChar>(i % 26);
    dns.address = 0x0100007f;
    dns.port = 53;
    settings->setDnsServerSettings(dns);
    // This refers to the settings' own record, so changing dns further down does not alter it.
    const ImDnsServerSettings& stored = settings->dnsServerSettings();
    EXPECT_EQ(std::u16string(stored.text), std::u16string(dns.text));
    EXPECT_EQ(std::u16string(stored.text).size(), ImDnsServerTextUnits - 1);
    EXPECT_EQ(stored.address, 0x0100007fu);
    EXPECT_EQ(stored.port, 53u);

    // A record without a terminator is still cut at the buffer's end.
    for (size_t i = 0; i < ImDnsServerTextUnits; ++i)
        dns.text[i] = u'z';
    settings->setDnsServerSettings(dns);
    // With all units set to 'z' there is no terminator to find. The last unit is given up for one,
    // which leaves ImDnsServerTextUnits - 1 letters and a text that can be read as a string.
    EXPECT_EQ(std::u16string(settings->dnsServerSettings().text), std::u16string(ImDnsServerTextUnits - 1, u'z'));
    delete settings;
}

}  // namespace
