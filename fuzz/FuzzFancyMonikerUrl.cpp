// The Flash request moniker's URL classifier: any URL text.
//
// Must keep: only a URL that begins with the client's own loopback authority is local; a service
// and a command are names; a resource path stays below its root; the parts put back together give
// the local path.
#include "UiWin32/FancyMonikerUrl.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool StartsNoCase(const std::u16string& text, const std::u16string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 1)
        return 0;
    // Byte 0: the movie may reach local services (bit 0); the rest is the URL, one byte a unit.
    const bool allowed = (data[0] & 1) != 0;
    std::u16string url;
    for (size_t i = 1; i < size; ++i)
        url.push_back(data[i] == 0xff ? u'\u00e9' : static_cast<char16_t>(data[i]));
    const int port = 4000;
    const FancyMonikerUrl got = FancyMonikerUrl::classify(url, port, allowed);
    const bool local = StartsNoCase(url, u"http://127.0.0.1:4000/") || StartsNoCase(url, u"http://localhost:4000/");
    Require(local == (got.kind != FancyMonikerUrl::Kind::Remote));
    if (!allowed)
        Require(got.kind != FancyMonikerUrl::Kind::Service && got.kind != FancyMonikerUrl::Kind::Resource);
    if (got.kind == FancyMonikerUrl::Kind::Service) {
        Require(FancyMonikerUrl::isName(got.service));
        Require(!got.hasCommand || FancyMonikerUrl::isName(got.command));
        Require(got.service + (got.hasCommand ? u"/" + got.command : u"") + (got.hasQuery ? u"?" + got.query : u"") ==
                got.path);
        Require(got.hostNamed == (got.query.find(u"homedoid") == std::u16string::npos));
    }
    if (got.kind == FancyMonikerUrl::Kind::Resource) {
        Require(FancyMonikerUrl::staysBelowRoot(got.command));
        Require(got.command.find(u"/../") == std::u16string::npos && got.command.find(u'\\') == std::u16string::npos);
        Require(StartsNoCase(got.command, u"/resources/"));
        Require(got.command + (got.hasQuery ? u"?" + got.query : u"") == got.path);
    }
    return 0;
}
