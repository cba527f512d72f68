// The local service host: HTTP on loopback for this machine's user, the registry of named services
// and the management service "mgmt".
//
// Who may use it: a connection is served only when the kernel says its peer's socket belongs to
// our own user; the Host header must name loopback; state-changing services refuse requests that
// browsers mark as cross-site; and an unsigned request is nobody (DoidNull) unless it presents the
// host's local key (header "zamta-local-key", the navigation query key "localkey", or the cookie
// the latter sets), which makes it DoidRoot. The key is written, readable only by the user, to the
// file AvManLocalKeyPath names while the host operates.
#pragma once

#include "AvManClient/PoxAvMan.h"

#include <string>

PoxAvMan* NewAvMan();

// The local key file of a host with this name listening on this port (host order).
std::string AvManLocalKeyPath(const WChar* hostName, u16 hostPort);
