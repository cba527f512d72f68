// Asks the profiles service to recalculate a named profile value of an avatar.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoxAvManClientFactory;

// Sends the request and returns at once; a failure is only logged.
ZAMTA_NETCLIENT_API void ProfilesInvalidateFireAndForget(PoxAvManClientFactory* factory, u64 avatarDoid,
                                                         const WChar* calcName);
