// A zone that names an environment-control script.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiZoneEnvironmentProvider
{
public:
    virtual u64 doid() = 0;
    virtual StringId envControlScriptName() = 0;

protected:
    ~PiZoneEnvironmentProvider() = default;
};
