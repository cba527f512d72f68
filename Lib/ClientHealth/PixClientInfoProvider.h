// Facts about the machine the client runs on, by interned key (published as "ClientInfoProvider").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PixClientInfoProvider
{
public:
    // Each returns 0 and sets value for its keys, 1 for any other key.
    virtual int getStringIdValue(const StringId& key, StringId& value) = 0;
    virtual int getIntegerValue(const StringId& key, s64& value) = 0;
    virtual int getDoubleValue(const StringId& key, double& value) = 0;
    virtual int getBooleanValue(const StringId& key, bool& value) = 0;

protected:
    ~PixClientInfoProvider() = default;
};
