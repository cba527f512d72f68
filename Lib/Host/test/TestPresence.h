// Presences for the host's tests, made apart from the host's headers (see HostPresenceFace.h).
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

// A presence of doid at a position, or one that cannot say where it is (a zero vector).
void* NewTestPresence(u64 doid, const Triple& at, bool knowsPosition = true);
void DeleteTestPresence(void* presence);
