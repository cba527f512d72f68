#include "Http/HttpBindingAdapters.h"

#include "Inet/InetAddr.h"

#include <string>

bool HttpUrlNamesHostByAddress(const WChar* url)
{
    if (url == nullptr)
        return false;
    const std::u16string text(url);
    size_t schemeLength = 0;
    if (text.rfind(u"http://", 0) == 0)
        schemeLength = 7;
    else if (text.rfind(u"https://", 0) == 0)
        schemeLength = 8;
    else
        return false;  // a path on the factory's own host
    const size_t slash = text.find(u'/', schemeLength);
    const std::u16string host =
        text.substr(schemeLength, slash == std::u16string::npos ? std::u16string::npos : slash - schemeLength);
    // The client's own reading of a host text: an address, an address with a port, else a name.
    return ParseInetAddr(host.c_str()) != 0 || ParseHostAddr(host.c_str()) != 0;
}

void HttpScriptSetUrl(PixHttpClient* client, const WChar* url, bool external)
{
    client->setUrl(url, external || HttpUrlNamesHostByAddress(url));
}
