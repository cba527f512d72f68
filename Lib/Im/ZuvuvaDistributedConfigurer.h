// The messenger's start options and its login settings: where the session signs on.
#pragma once

#include "Inet/InetAddr.h"
#include "Unicode/UniString.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAppConfig;

// Units of the DNS server settings' text, terminator included.
constexpr size_t ImDnsServerTextUnits = 192;

// The DNS server settings as the system's resolver reports them: a postfix qualifier, the
// server's address and its port.
struct ImDnsServerSettings
{
    WChar text[ImDnsServerTextUnits] = {};
    u32 address = 0;
    u32 port = 0;
};

// The messenger's start options.
struct ZuvuvaOptions
{
    HostAddr hostAddr = 0;  // option "a", else "s"
    u64 value = 0;          // option "d"; 0 when absent or not a number
    UniString text;         // option "l"; empty when absent or empty
};

// Reads the start options through the configuration's option getters. Always succeeds.
void ReadZuvuvaOptions(PixAppConfig* config, ZuvuvaOptions* options);

// The login settings that the messenger application keeps and its session reads.
class ImLoginSettings
{
public:
    virtual void setHostAddr(HostAddr host) = 0;
    // The default address of the local service host.
    virtual HostAddr hostAddr() = 0;
    // Null empties the text.
    virtual void setAddressDiscoveryText(const WChar* text) = 0;
    // Null when empty.
    virtual const WChar* addressDiscoveryText() = 0;
    virtual const ImDnsServerSettings& dnsServerSettings() = 0;
    // Does nothing.
    virtual void idle() = 0;
    virtual ~ImLoginSettings() = default;
    // Copies the text (at most ImDnsServerTextUnits - 1 units) and the two values.
    virtual void setDnsServerSettings(const ImDnsServerSettings& settings) = 0;
};

// The login settings made from the start options. The DNS server settings stay empty until the
// system's resolver settings can be read.
ImLoginSettings* NewZuvuvaDistributedConfigurer(u32 value, u64 optionValue, const WChar* text, HostAddr host,
                                                const WChar* addressDiscoveryText);
