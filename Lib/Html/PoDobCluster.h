// The world cluster's configuration as page builders read it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoDobCluster
{
public:
    virtual const WChar* clusterDomain() = 0;
    virtual const WChar* clusterColor() = 0;
    // The cluster id a login answer names; a cluster that keeps none ignores it.
    virtual void setClusterId(const WChar*) {}

protected:
    ~PoDobCluster() = default;
};
