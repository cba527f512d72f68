// The two reserved doids, shared by object records and service sessions.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// No object; as a session's identity, a request without a verified signature (no rights check
// passes for it).
constexpr u64 DoidNull = 0;
// The cluster's own services.
constexpr u64 DoidRoot = 1;
