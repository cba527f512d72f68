// The local service host: HTTP on loopback for this machine's user, the registry of named services
// and the management service "mgmt".
//
// Who may use it: a connection is kept only when the kernel says its peer's socket belongs to our
// own user, checked as it is accepted and before a byte of it is read (an external host takes
// other users and machines too, but leaves our user one slot of each port). Before any page, a
// request must name loopback in its Host line and must not be marked by a browser as coming from
// another site or origin, as a no-cors request or as an image; state-changing services also check
// Origin and Referer. A host that is not external answers no request, whatever the page or service,
// without its local key (header "zamta-local-key", the navigation query key "localkey", or the
// cookie the latter sets, SameSite=Strict and HttpOnly, named after the port); the key makes an
// unsigned request DoidRoot, and a verified signature keeps its own doid. An external host takes
// no key: its unsigned requests are nobody (DoidNull). The key is written, readable only by the
// user, to the file AvManLocalKeyPath names for each port the host listens on, once it is bound,
// and removed when the host stops.
#pragma once

#include "AvManClient/PoxAvMan.h"

#include <string>

PoxAvMan* NewAvMan();

// The local key file of a host with this name listening on this port (host order).
std::string AvManLocalKeyPath(const WChar* hostName, u16 hostPort);
