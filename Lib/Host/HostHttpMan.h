// The object host's admin service "zivoz": one session per request, whose command is the path
// after the service name. Answers are HTML (or small XML fragments) inside one "<answer>" element.
// Commands that change the host need a verified root identity or an in-process caller; the pages
// that show session keys or domain memory need the root identity from any caller.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class HostMan;
class PoxAvMan;
class PoxEarthCoordSystem;
class PoxAvManClientFactory;

// Base64 text that decodes (strictly) to exactly 16 bytes; the key is written only then.
ZAMTA_NETCLIENT_API bool DecodeSessionKey(const WChar* text, u8 key[16]);

// Whether the command names a page only the administrator (the root identity) may read, wherever
// the request comes from.
ZAMTA_NETCLIENT_API bool HostHttpCommandIsAdminPage(const std::u16string& command);
// Whether the command (with its query) changes the host's state.
ZAMTA_NETCLIENT_API bool HostHttpCommandChangesState(const std::u16string& command, PixStringMap* query);

class ZAMTA_NETCLIENT_API HostHttpMan final : public PixAvManSessionFactory
{
public:
    HostHttpMan() = default;
    // Given a mode different from the stored one, toggles between 1 and 3; the old mode.
    int setRunMode(int mode);
    void setName(const WChar* name);
    const std::u16string& name() const { return name_; }
    void setHost(HostMan* host) { host_ = host; }
    HostMan* host() const { return host_; }
    // The terrain's coordinate system, for "coordPoly".
    void setEarthCoordSystem(PoxEarthCoordSystem* earth) { earth_ = earth; }
    PoxEarthCoordSystem* earthCoordSystem() const { return earth_; }
    // The maker of the requests "putAwayDob" sends to the repository service; may stay null.
    void setClientFactory(PoxAvManClientFactory* factory) { clients_ = factory; }
    PoxAvManClientFactory* clientFactory() const { return clients_; }

    void registerWithHost(PixAvManServiceHost* serviceHost) override;
    PixAvManSession* newAvManSession() override;
    const WChar* description() override { return u"Simulation host management service"; }

private:
    int runMode_ = 1;
    std::u16string name_;
    HostMan* host_ = nullptr;
    PoxAvManClientFactory* clients_ = nullptr;
    PoxEarthCoordSystem* earth_ = nullptr;
};

ZAMTA_NETCLIENT_API HostHttpMan* NewHostHttpMan();

// A new admin service of host named "<appName>.hmHttp", registered with the local service host as
// "zivoz" and open to requests without an identity: pages answer anyone the service host admits,
// and its commands that change state and its admin pages still need the root identity. The caller deletes it after
// the service host is gone.
ZAMTA_NETCLIENT_API HostHttpMan* RegisterHostHttpMan(PoxAvMan* serviceHost, HostMan* host, const WChar* appName);
