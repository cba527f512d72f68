// The local service host's reading of a request: the path split into service and command, the
// query the host takes keys from and logs redacted, and the access checks over the Host, Origin,
// Sec-Fetch-Site, Referer, Cookie, Sec-Fetch-Mode and Sec-Fetch-Dest headers.
//
// Input: byte 0 holds flags (1: the service changes state, 2: TLS, 4: the rest is UTF-16LE pairs,
// not bytes widened one to one); bytes 1-2 the listening port; byte 3 which of the seven headers are
// present (bit n for the nth: Host, Origin, Sec-Fetch-Site, Referer, Cookie, Sec-Fetch-Mode,
// Sec-Fetch-Dest). The rest holds the path, the query string and the seven header values,
// separated by line feeds.
//
// The checks must keep: a Host that names anything but loopback on our port is never admitted; a
// state-changing request that a browser marks as cross-site or same-site, or whose Origin or
// Referer is another origin, is never admitted; no request a browser marks as from another site or
// origin, as no-cors or as an image is admitted; a request without these headers always is; the
// split keeps every character; no secret value survives the log's redaction; and removing a key
// the query holds always removes a pair, so the host's loops over repeated keys end.
#include "AvManHost/AvManAccessPolicy.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

Text AsciiLower(Text text)
{
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return text;
}

Text Decimal(unsigned value)
{
    const std::string digits = std::to_string(value);
    return Text(digits.begin(), digits.end());
}

bool StartsWith(const Text& text, const Text& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// What the Host check must admit and refuse, read independently of it.
void CheckHost(const Text* host, u16 port)
{
    const bool admitted = AvManHostHeaderAdmitted(host ? host->c_str() : nullptr, port);
    if (!host) {
        Require(admitted);
        return;
    }
    Text value = AsciiLower(*host);
    const size_t first = value.find_first_not_of(u' ');
    value = first == Text::npos ? Text() : value.substr(first, value.find_last_not_of(u' ') - first + 1);
    const size_t colon = value.find(u':');
    const Text name = value.substr(0, colon);
    const Text given = colon == Text::npos ? Text() : value.substr(colon + 1);
    const bool loopbackName = name == u"127.0.0.1" || name == u"localhost";
    if (admitted)
        Require(loopbackName && (given.empty() || given == Decimal(port)));
    if (loopbackName && (colon == Text::npos || given == Decimal(port)))
        Require(admitted);
}

void CheckCrossSite(const Text* origin, const Text* site, const Text* referer, bool useSsl, u16 port)
{
    const bool admitted = AvManCrossSiteAdmitted(site ? site->c_str() : nullptr, origin ? origin->c_str() : nullptr,
                                                 referer ? referer->c_str() : nullptr, useSsl, port);
    const Text scheme = useSsl ? u"https://" : u"http://";
    const Text mine[] = {scheme + u"127.0.0.1:" + Decimal(port), scheme + u"localhost:" + Decimal(port)};
    Require(AvManOwnOrigin(useSsl, false, port) == mine[0] && AvManOwnOrigin(useSsl, true, port) == mine[1]);
    auto own = [&](const Text& text) {
        const Text lower = AsciiLower(text);
        return lower == mine[0] || lower == mine[1];
    };
    if (site) {
        const Text s = AsciiLower(*site);
        if (s == u"cross-site" || s == u"same-site")
            Require(!admitted);
    }
    if (origin && !own(*origin))
        Require(!admitted);
    if (!site && !origin && referer) {
        const Text r = AsciiLower(*referer);
        const bool ownReferer = own(r) || StartsWith(r, mine[0] + u"/") || StartsWith(r, mine[1] + u"/");
        Require(admitted == ownReferer);
    }
    if (!site && !origin && !referer)
        Require(admitted);
    if (origin && own(*origin) && (!site || AsciiLower(*site) == u"same-origin" || AsciiLower(*site) == u"none"))
        Require(admitted);
}

// Fetch Metadata: refused unless the site is same-origin or none (or absent), and never no-cors or
// an image.
void CheckFetchMetadata(const Text* site, const Text* mode, const Text* dest)
{
    const WChar* why = AvManFetchMetadataRefusal(site ? site->c_str() : nullptr, mode ? mode->c_str() : nullptr,
                                                 dest ? dest->c_str() : nullptr);
    const bool siteOk = !site || AsciiLower(*site) == u"same-origin" || AsciiLower(*site) == u"none";
    const bool modeOk = !mode || AsciiLower(*mode) != u"no-cors";
    const bool destOk = !dest || AsciiLower(*dest) != u"image";
    Require((why == nullptr) == (siteOk && modeOk && destOk));
}

void CheckPath(const Text& path)
{
    const AvManPathParts parts = AvManSplitPath(path);
    Require(parts.name.find(u'/') == Text::npos);
    const Text rest = path.empty() ? Text() : path.substr(1);
    const bool slash = rest.size() > parts.name.size();
    Require((slash ? parts.name + u"/" + parts.command : parts.name) == rest);
    Require(slash || parts.command.empty());
}

void CheckCookie(const Text* cookies, u16 port)
{
    const Text name = u"zamtalocal" + Decimal(port);
    Text value = u"untouched";
    const bool found = AvManCookieValue(cookies ? cookies->c_str() : nullptr, name, &value);
    if (!found) {
        Require(value == u"untouched");
        // No pair of the jar, blanks before it aside, carries the name.
        if (cookies)
            for (size_t at = 0; at <= cookies->size();) {
                size_t end = cookies->find(u';', at);
                if (end == Text::npos)
                    end = cookies->size();
                const size_t start = cookies->find_first_not_of(u' ', at);
                Require(start >= end || !StartsWith(cookies->substr(start, end - start), name + u"="));
                at = end + 1;
            }
        return;
    }
    Require(cookies && value.find(u';') == Text::npos);
    Require(cookies->find(name + u"=" + value) != Text::npos);
}

bool SecretKey(const Text& key)
{
    const Text lower = AsciiLower(key);
    for (const char16_t* word : {u"password", u"localkey", u"sessionkey", u"ticket"})
        if (lower.find(word) != Text::npos)
            return true;
    return false;
}

void CheckQuery(const Text& text)
{
    PoxHttpQuery query;
    query.setQueryString(text.c_str());
    query.boolValue(u"contread");
    // The log line's text: no secret keeps its value.
    PoxHttpQuery shown;
    shown.setQueryString(UrlRedactSecrets(query.queryString()).c_str());
    for (auto* pair = shown.firstPair(); pair; pair = PoxHttpQuery::nextPair(pair)) {
        const Text value = PoxHttpQuery::pairValue(pair);
        if (SecretKey(PoxHttpQuery::pairKey(pair)))
            Require(value.empty() || value == u"*");
    }
    // The host takes "localkey" out and reads "homeaddr" until none is left.
    PoxHttpQuery copy;
    copy = query;
    Require(Text(copy.queryString()) == Text(query.queryString()));
    for (const char16_t* key : {u"localkey", u"homeaddr"}) {
        u32 guard = copy.numKeys() + 1;
        while (copy.value(key)) {
            const u32 before = copy.numKeys();
            copy.unSetValue(key);
            Require(copy.numKeys() + 1 == before);
            Require(guard-- > 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 8192)
        return 0;
    const bool stateChanging = data[0] & 1;
    const bool useSsl = data[0] & 2;
    const u16 port = static_cast<u16>(data[1] | data[2] << 8);
    const unsigned present = data[3];
    Text rest;
    if (data[0] & 4) {
        for (size_t i = 4; i + 1 < size; i += 2)
            rest += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    } else {
        rest.assign(data + 4, data + size);
    }
    // Path, query, then the headers; texts end at a NUL as the host's do.
    std::vector<Text> fields;
    size_t at = 0;
    while (fields.size() < 9) {
        const size_t end = rest.find(u'\n', at);
        const Text field = rest.substr(at, end == Text::npos ? Text::npos : end - at);
        fields.push_back(Text(field.c_str()));
        if (end == Text::npos)
            break;
        at = end + 1;
    }
    fields.resize(9);
    const Text* header[7];
    for (int i = 0; i < 7; ++i)
        header[i] = (present >> i) & 1 ? &fields[2 + i] : nullptr;

    CheckPath(fields[0]);
    CheckQuery(fields[1]);
    CheckHost(header[0], port);
    if (stateChanging)
        CheckCrossSite(header[1], header[2], header[3], useSsl, port);
    CheckCookie(header[4], port);
    CheckFetchMetadata(header[2], header[5], header[6]);
    return 0;
}
