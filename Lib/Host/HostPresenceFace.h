// A world object's presence as the host's inspector nodes read it.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// The interface name objects answer their presences under.
ZAMTA_NETCLIENT_API StringId HostPresenceInterfaceName();
// Called inside the presence's fault guard.
ZAMTA_NETCLIENT_API u64 HostPresenceDoid(void* presence);
ZAMTA_NETCLIENT_API Triple HostPresencePosition(void* presence);
