// A zone that overrides the weather by name.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiZoneWeatherProvider
{
public:
    virtual u64 doid() = 0;
    virtual StringId weatherName() = 0;

protected:
    ~PiZoneWeatherProvider() = default;
};
