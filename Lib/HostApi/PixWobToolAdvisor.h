// Whether a tool may be used from where its user is (a seat, for instance).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixWobToolAdvisor
{
public:
    virtual bool toolAllowed(void* tool) = 0;

protected:
    ~PixWobToolAdvisor() = default;
};
