// Operations of the HTTP client's binding packages that do more than forward to one member.
#pragma once

#include "Http/PoxHttpClientFactory.h"

// Whether a URL names its host by address ("http://a.b.c.d[:port]/..."): such a host is reached
// without the world's name service, so nothing says it is one of the world's own.
ZAMTA_NETCLIENT_API bool HttpUrlNamesHostByAddress(const WChar* url);

// setUrl for scripts: a URL whose host is given by address is an outside request, so the
// client sends it without the session's credentials whatever the script's flag says.
ZAMTA_NETCLIENT_API void HttpScriptSetUrl(PixHttpClient* client, const WChar* url, bool external);
