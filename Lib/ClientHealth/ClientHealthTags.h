// The interned names of the health channels ("sys", "perf", "vr", "knob", "std"), of the update
// message's wrapper and of the elements of the channels' samples. Several share a text.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#define CLIENT_HEALTH_TAG(C, text) extern ZAMTA_NETCLIENT_API const StringId C;
#include "ClientHealth/ClientHealthTags.def"
