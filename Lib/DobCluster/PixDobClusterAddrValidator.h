// Whether a host address belongs to the world's cluster (published in the environment as
// "DobClusterAddrValidator"), and the few cluster settings that its users read or set.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixDobClusterAddrValidator
{
public:
    // 127.0.0.1, or an address inside one of the cluster's subnets.
    virtual bool isInternalToCluster(u32 inetAddr) = 0;
    virtual const char* sectorMapType() = 0;
    virtual void setClusterDomain(const WChar* domain) = 0;
    virtual void setBannerColor(const WChar* color) = 0;
    // The address part of a host address, checked as above.
    virtual bool isClusterHostAddr(u64 hostAddr) = 0;

protected:
    ~PixDobClusterAddrValidator() = default;
};
