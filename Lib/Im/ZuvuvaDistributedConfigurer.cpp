/*
 * Turns the messenger's start options into a plain record and keeps the login settings that the
 * session later reads. The reader asks the configuration for one option at a time and leaves a
 * default where an option is absent; the factory then builds the settings object from values its
 * caller picks out of that record. The object is a store without side effects: its setters replace
 * the fields that its getters hand out.
 */
#include "Im/ZuvuvaDistributedConfigurer.h"

#include "AppApi/PixAppConfig.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"Zuvuva");

void ReadZuvuvaOptions(PixAppConfig* config, ZuvuvaOptions* options)
{
    options->hostAddr = 0;
    options->value = 0;
    HostAddr host = 0;
    // The second lookup runs only when "a" gave no address, so "a" wins when both are present.
    if (config->hostAddrOption(u"a", &host) == AppOptionRead || config->hostAddrOption(u"s", &host) == AppOptionRead)
        options->hostAddr = host;
    u64 value = 0;
    if (config->uint64Option(u"d", &value) == AppOptionRead)
        options->value = value;
    UniString text;
    if (config->stringOption(u"l", &text) == AppOptionRead)
        options->text = text;
    ZLOG(sLog, 4, u"ReadZuvuvaOptions: host %s, d %llu\n", HostAddrString(options->hostAddr, true),
         static_cast<unsigned long long>(options->value));
}

namespace {

class ZuvuvaDistributedConfigurer final : public ImLoginSettings
{
public:
    ZuvuvaDistributedConfigurer(u32 value, const WChar* text, HostAddr host, const WChar* addressDiscoveryText)
        : text_(text != nullptr ? text : u""), host_(host)
    {
        value_ = value;
        setAddressDiscoveryText(addressDiscoveryText);
        // The system's resolver settings come with the DNS client; until then the settings hold
        // an empty text and zeros, as when no DNS server is configured.
    }

    void setHostAddr(HostAddr host) override { host_ = host; }
    HostAddr hostAddr() override { return host_; }
    void setAddressDiscoveryText(const WChar* text) override
    {
        discovery_ = UniString(text != nullptr ? text : u"");
    }
    const WChar* addressDiscoveryText() override
    {
        // The setter stores null as an empty text, and an empty text comes back as null, so
        // callers test for one case only.
        const WChar* t = discovery_.text();
        return t != nullptr && t[0] != 0 ? t : nullptr;
    }
    const ImDnsServerSettings& dnsServerSettings() override { return dns_; }
    void idle() override {}
    void setDnsServerSettings(const ImDnsServerSettings& settings) override
    {
        // The copy ends after at most 191 units, so a text without a terminator is still read
        // within its array: n stops at 191 and text[191] becomes 0. The local buffer also lets a
        // caller pass back the reference from dnsServerSettings(), since the print below then
        // never reads from its own target.
        WChar text[ImDnsServerTextUnits];
        size_t n = 0;
        for (; n + 1 < ImDnsServerTextUnits && settings.text[n] != 0; ++n)
            text[n] = settings.text[n];
        text[n] = 0;
        // The text is an argument and not the format, so a percent sign in it is copied as it
        // stands.
        SnprintfU(dns_.text, ImDnsServerTextUnits, u"%s", text);
        dns_.address = settings.address;
        dns_.port = settings.port;
    }

private:
    u32 value_ = 0xffff;
    UniString text_;
    HostAddr host_;
    UniString discovery_;
    ImDnsServerSettings dns_;
};

}  // namespace

// The option value is taken for the callers' sake; no login setting depends on it.
ImLoginSettings* NewZuvuvaDistributedConfigurer(u32 value, u64 /*optionValue*/, const WChar* text, HostAddr host,
                                                const WChar* addressDiscoveryText)
{
    return ZAMTA_NEW_TAG("ZuvuvaDistributedConfigurer", SystemNew, false)
        ZuvuvaDistributedConfigurer(value, text, host, addressDiscoveryText);
}
