// The local "sysstat" service: an index page, the system page, the process page and a reset of
// the recorded values.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxSysStatServiceFactory : public PixAvManSessionFactory
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoxSysStatServiceFactory() = default;
};

// A new factory (type name "SysStatServiceFactory"); release through deleteMe. Its sessions
// read the process-wide statistics object.
ZAMTA_KERNEL_API PoxSysStatServiceFactory* NewSysStatServiceFactory();
