// The host's checks of a request's texts, free of any connection: the path split into service and
// command, the Host header, the browser's Fetch Metadata, the cross-site headers of state-changing
// services and the cookie jar.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// "/service/command" (the first character is taken as the slash): the service name up to the next
// slash and the command after it (empty without one).
struct AvManPathParts
{
    std::u16string name;
    std::u16string command;
};
AvManPathParts AvManSplitPath(const std::u16string& path);

// This host's own origin on its listening port (host order).
std::u16string AvManOwnOrigin(bool useSsl, bool localhostName, u16 port);

// While not external: the Host header (null when absent) names loopback, "127.0.0.1" or
// "localhost" in any case, with no port or the listening port (host order).
bool AvManHostHeaderAdmitted(const WChar* host, u16 port);

// For a state-changing service: false when Sec-Fetch-Site says "cross-site" or "same-site", when
// an Origin is not this host's own, or, with neither header, when a Referer names another origin.
// Null stands for an absent header.
bool AvManCrossSiteAdmitted(const WChar* site, const WChar* origin, const WChar* referer, bool useSsl, u16 port);

// For every request: why a browser's Fetch Metadata (null for an absent header) refuses it, or null.
// Only this host's own pages (same-origin) and the user's own navigation (none) may ask, and never
// for something a page embeds without reading it (mode no-cors, destination image).
const WChar* AvManFetchMetadataRefusal(const WChar* site, const WChar* mode, const WChar* dest);

// The value of the first cookie of this name in a "a=1; b=2" header; false when there is none.
bool AvManCookieValue(const WChar* cookies, const std::u16string& name, std::u16string* value);
