/*
 * Sorts a movie's URL into remote, service, resource or refused, and decides which movies may
 * reach the local ones. classify() matches the client's own address first, then splits what
 * follows and checks it with isName() or staysBelowRoot(). movieMayBindLocal() reuses classify()
 * to recognise the client's own resources and originOf() to compare other movies with the trusted
 * list. Nothing here keeps state between calls.
 */
#include "UiWin32/FancyMonikerUrl.h"

namespace {

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// text begins at offset with prefix, compared without regard to ASCII case.
bool StartsWithNoCase(const std::u16string& text, size_t offset, const std::u16string& prefix)
{
    // The subtraction is unsigned, so offset must not exceed the size of text.
    if (text.size() - offset < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[offset + i]) != Lower(prefix[i]))
            return false;
    return true;
}

// The length of "http://<host>:<port>/" at the start of url, or 0.
size_t LocalPrefixLength(const std::u16string& url, int port)
{
    std::u16string tail = u":";
    for (char c : std::to_string(port))
        tail.push_back(static_cast<char16_t>(c));
    tail.push_back(u'/');
    for (const std::u16string host : {u"127.0.0.1", u"localhost"}) {
        const std::u16string prefix = u"http://" + host + tail;
        if (StartsWithNoCase(url, 0, prefix))
            return prefix.size();
    }
    return 0;
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Percent-escapes decoded (one pass); a "%" that starts no escape stays.
std::u16string PercentDecoded(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. "%41" becomes 4 * 16 + 1 = 65, "A"; "%252e"
        // becomes "%2e" and is not decoded again.
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char16_t>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace

bool FancyMonikerUrl::isName(const std::u16string& text)
{
    if (text.empty())
        return false;
    for (char16_t c : text)
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

bool FancyMonikerUrl::staysBelowRoot(const std::u16string& path)
{
    // Both the text and its decoded form must pass: the server may decode it once more.
    for (const std::u16string& text : {path, PercentDecoded(path)}) {
        // One leading "/" is skipped; an empty path or a lone "/" has no component left and fails.
        size_t start = !text.empty() && text[0] == u'/' ? 1 : 0;
        if (start >= text.size())
            return false;
        for (;;) {
            const size_t end = text.find(u'/', start);
            const std::u16string part = text.substr(start, end == std::u16string::npos ? end : end - start);
            // A trailing "/" leaves an empty last part and fails as well. The explicit length 2
            // keeps the NUL in the searched set. "a/%2e%2e/b" passes as text but fails once
            // decoded to "a/../b".
            if (part.empty() || part == u"." || part == u".." ||
                part.find_first_of(std::u16string(u"\\\0", 2)) != std::u16string::npos)
                return false;
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
    }
    return true;
}

FancyMonikerUrl FancyMonikerUrl::classify(const std::u16string& url, int port, bool localAllowed)
{
    FancyMonikerUrl result;
    const size_t prefix = port >= 0 ? LocalPrefixLength(url, port) : 0;
    if (prefix == 0)
        return result;
    // From here on every early return means Refused; the kind changes only after all checks have
    // passed. A refused result may already have its other fields filled, so callers must look at
    // kind first.
    result.kind = Kind::Refused;
    if (!localAllowed)
        return result;
    std::u16string local = url.substr(prefix);

    // The command ends at the first "?" (a path without "/" is all service, "?" included).
    auto splitQuery = [&result] {
        const size_t mark = result.command.find(u'?');
        if (mark != std::u16string::npos) {
            // The query is copied before the command is cut. "send?to=7" gives "send" and "to=7";
            // "send?" sets hasQuery with an empty query.
            result.query = result.command.substr(mark + 1);
            result.hasQuery = true;
            result.command.resize(mark);
        }
    };
    if (StartsWithNoCase(local, 0, u"Resources/")) {
        result.path = u"/" + local;
        result.command = result.path;
        result.hasCommand = true;
        splitQuery();
        // Checked after the query is split off, so ".." in a query does not refuse the resource.
        if (!staysBelowRoot(result.command))
            return result;
        result.kind = Kind::Resource;
        return result;
    }
    result.path = local;
    const size_t slash = local.find(u'/');
    if (slash == std::u16string::npos) {
        result.service = local;
    } else {
        result.service = local.substr(0, slash);
        result.command = local.substr(slash + 1);
        result.hasCommand = true;
        splitQuery();
    }
    // "chat" alone passes, but "chat/" has an empty command and is refused, as is "chat/a/b",
    // whose command holds a "/".
    if (!isName(result.service) || (result.hasCommand && !isName(result.command)))
        return result;
    result.hostNamed = result.query.find(u"homedoid") == std::u16string::npos;
    result.kind = Kind::Service;
    return result;
}

std::u16string FancyMonikerUrl::originOf(const std::u16string& url)
{
    const size_t colon = url.find(u"://");
    if (colon == std::u16string::npos || colon == 0)
        return u"";
    for (size_t i = 0; i < colon; ++i) {
        const char16_t c = url[i];
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (i > 0 && c >= u'0' && c <= u'9') ||
              (i > 0 && (c == u'+' || c == u'-' || c == u'.'))))
            return u"";
    }
    const size_t start = colon + 3;
    size_t end = url.find_first_of(u"/?#", start);
    if (end == std::u16string::npos)
        end = url.size();
    std::u16string authority = url.substr(start, end - start);
    // Credentials are no part of the origin; an authority holding them is no trusted origin.
    if (authority.empty() || authority.find(u'@') != std::u16string::npos)
        return u"";
    std::u16string origin = url.substr(0, start) + authority;
    for (char16_t& c : origin)
        c = Lower(c);
    return origin;
}

bool FancyMonikerUrl::movieMayBindLocal(const std::u16string& movieUrl, int port,
                                        const std::vector<std::u16string>& trustedOrigins)
{
    if (movieUrl.empty())
        return false;
    // A path without a scheme, or a file: URL, names a local file.
    const size_t colon = movieUrl.find(u':');
    const size_t slash = movieUrl.find(u'/');
    if (colon == std::u16string::npos || (slash != std::u16string::npos && slash < colon))
        return true;
    if (StartsWithNoCase(movieUrl, 0, u"file:"))
        return true;
    // Passing true asks only about the form of the URL. A service URL does not qualify, only a
    // resource that passes the path checks.
    if (port >= 0 && classify(movieUrl, port, true).kind == Kind::Resource)
        return true;
    const std::u16string origin = originOf(movieUrl);
    // An empty origin must stop here, or it would equal that of a list entry which has no origin
    // either.
    if (origin.empty())
        return false;
    for (const std::u16string& trusted : trustedOrigins)
        if (origin == originOf(trusted + u"/"))
            return true;
    return false;
}
