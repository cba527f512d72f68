// Whether a host address belongs to the world's cluster (published in the environment as
// "DobClusterAddrValidator").
#pragma once

#include "Zamta/ZamtaBase.h"

class PixDobClusterAddrValidator
{
public:
    virtual bool isClusterHostAddr(u64 hostAddr) = 0;

protected:
    ~PixDobClusterAddrValidator() = default;
};
