// The in-process service "Resources": the dispenser's statistics pages.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "Resource/PixResourceDispenser.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxResourceService : public PixAvManSessionFactory
{
public:
    virtual void deleteMe() = 0;

protected:
    ~PoxResourceService() = default;
};

// Calls with a non-empty query value "Name" get that type's page, others the summary. Release
// with deleteMe once the host no longer calls it.
ZAMTA_KERNEL_API PoxResourceService* NewResourceService(PixResourceReport* report);
