// The world cluster's configuration as page builders read it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoDobCluster
{
public:
    virtual const WChar* clusterDomain() = 0;
    virtual const WChar* clusterColor() = 0;

protected:
    ~PoDobCluster() = default;
};
