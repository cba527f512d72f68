#include "AvManHost/AvManAccessPolicy.h"

#include "UnicodeApi/StdlibU.h"

#include <initializer_list>

namespace {

using Text = std::u16string;

Text Lower(Text text)
{
    for (auto& c : text)
        c = towlowerU(c);
    return text;
}

Text Decimal(unsigned value)
{
    Text digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace

AvManPathParts AvManSplitPath(const std::u16string& path)
{
    AvManPathParts parts;
    const Text rest = path.empty() ? Text() : path.substr(1);
    const size_t slash = rest.find(u'/');
    if (slash == Text::npos) {
        parts.name = rest;
    } else {
        parts.name = rest.substr(0, slash);
        parts.command = rest.substr(slash + 1);
    }
    return parts;
}

std::u16string AvManOwnOrigin(bool useSsl, bool localhostName, u16 port)
{
    return Text(useSsl ? u"https" : u"http") + u"://" + (localhostName ? u"localhost" : u"127.0.0.1") + u":" +
           Decimal(port);
}

bool AvManHostHeaderAdmitted(const WChar* value, u16 port)
{
    if (!value)
        return true;
    Text host = Lower(value);
    while (!host.empty() && host.back() == u' ')
        host.pop_back();
    while (!host.empty() && host.front() == u' ')
        host.erase(0, 1);
    Text given;
    if (const size_t colon = host.find(u':'); colon != Text::npos) {
        given = host.substr(colon + 1);
        host.resize(colon);
    }
    if (host != u"127.0.0.1" && host != u"localhost")
        return false;
    return given.empty() || given == Decimal(port);
}

bool AvManCrossSiteAdmitted(const WChar* site, const WChar* origin, const WChar* referer, bool useSsl, u16 port)
{
    if (site) {
        const Text s = Lower(site);
        if (s == u"cross-site" || s == u"same-site")
            return false;
    }
    const Text own = AvManOwnOrigin(useSsl, false, port);
    const Text ownName = AvManOwnOrigin(useSsl, true, port);
    if (origin) {
        const Text o = Lower(origin);
        return o == own || o == ownName;
    }
    if (!site && referer) {
        const Text r = Lower(referer);
        for (const Text& mine : {own, ownName})
            if (r == mine || r.compare(0, mine.size() + 1, mine + u"/") == 0)
                return true;
        return false;
    }
    return true;
}

const WChar* AvManFetchMetadataRefusal(const WChar* site, const WChar* mode, const WChar* dest)
{
    if (site) {
        const Text s = Lower(site);
        if (s != u"same-origin" && s != u"none")
            return u"cross-site request refused";
    }
    if (mode && Lower(mode) == u"no-cors")
        return u"no-cors request refused";
    if (dest && Lower(dest) == u"image")
        return u"image request refused";
    return nullptr;
}

bool AvManCookieValue(const WChar* cookies, const std::u16string& name, std::u16string* value)
{
    if (!cookies)
        return false;
    const Text all = cookies;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find(u';', at);
        if (end == Text::npos)
            end = all.size();
        Text pair = all.substr(at, end - at);
        while (!pair.empty() && pair.front() == u' ')
            pair.erase(0, 1);
        const size_t eq = pair.find(u'=');
        if (eq != Text::npos && pair.substr(0, eq) == name) {
            if (value)
                *value = pair.substr(eq + 1);
            return true;
        }
        at = end + 1;
    }
    return false;
}
