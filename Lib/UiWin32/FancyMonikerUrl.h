// Which URLs of a Flash movie the client answers itself.
//
// A URL is local only when it begins with "http://127.0.0.1:<port>/" or "http://localhost:<port>/"
// with the client's own port (scheme and host without regard to case); anywhere else in a URL the
// same text means nothing. The local path that follows names either a resource ("Resources/" in any
// case; the path keeps its leading "/") or a service with an optional command and query:
//
//     http://127.0.0.1:4000/chat/send?to=7      service "chat", command "send", query "to=7"
//     http://localhost:4000/resources/a/b.swf   resource, command "/resources/a/b.swf"
//
// Service and command are names ([A-Za-z0-9_]+); a resource path stays below its root (no empty,
// "." or ".." component, no "\", no NUL, also after percent-decoding). A local URL that breaks
// these rules, or one from a movie not trusted to reach local services, is refused.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class FancyMonikerUrl
{
public:
    enum class Kind
    {
        Remote,    // not the client's: loaded from the network (when the runtime allows it)
        Service,   // a request to a named service of the client
        Resource,  // a resource of the client
        Refused,   // local, but not allowed
    };

    Kind kind = Kind::Remote;
    // The local path: what follows the authority ("/" kept before "Resources/").
    std::u16string path;
    std::u16string service;
    std::u16string command;
    std::u16string query;
    bool hasCommand = false;
    bool hasQuery = false;
    // The request names the host "uhost:srv" (service mode without "homedoid" in its query).
    bool hostNamed = false;

    // port: the client's port, or a negative number when it has none (every URL is then remote).
    // localAllowed: the movie may bind local services and resources.
    static FancyMonikerUrl classify(const std::u16string& url, int port, bool localAllowed);

    // Whether a movie loaded from movieUrl may bind local services and resources (and script its
    // host): movies of the installation's resources (the client's own resource URLs) and local
    // files (a path, or "file:") by default, and those whose origin ("scheme://host[:port]", in
    // lower case) the setting lists in trustedOrigins.
    static bool movieMayBindLocal(const std::u16string& movieUrl, int port,
                                  const std::vector<std::u16string>& trustedOrigins);
    // The origin of a URL in lower case ("scheme://host[:port]"), or empty when it has none.
    static std::u16string originOf(const std::u16string& url);

    // True for a name: one or more of A-Z, a-z, 0-9 and "_".
    static bool isName(const std::u16string& text);
    // True when the path (with or without a leading "/") stays below its root.
    static bool staysBelowRoot(const std::u16string& path);
};
