// Address and host-address texts: any text parses without reading outside it; what parses prints
// back to a text that parses to the same value; every text the system's own parser accepts
// gives the system's value.
#include "Inet/InetAddr.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size > 64)
        return 0;
    std::u16string text;
    std::string narrow;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(static_cast<char16_t>(data[i]));
        narrow.push_back(static_cast<char>(data[i]));
    }
    if (text.find(u'\0') != std::u16string::npos)
        return 0;

    const InetAddr address = ParseInetAddr(text.c_str());
    if (address != 0 && ParseInetAddr(InetAddrString(address)) != address)
        std::abort();

    const HostAddr host = ParseHostAddr(text.c_str());
    if (host >> 48 != 0)
        std::abort();
    if (host != 0) {
        const std::u16string colon = HostAddrString(host, true);
        const std::u16string dot = HostAddrString(host, false);
        if (ParseHostAddr(colon.c_str()) != host || ParseHostAddr(dot.c_str()) != host)
            std::abort();
    }

    in_addr system{};
    if (inet_pton(AF_INET, narrow.c_str(), &system) == 1) {
        if (address != system.s_addr && system.s_addr != 0)
            std::abort();
        if (HostAddrInetAddr(host) != system.s_addr)
            std::abort();
    }
    return 0;
}
