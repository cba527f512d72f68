// The download queue's rate control over the fact sender: each rate message goes as a one-way
// fact to the home host of the target doid.
#pragma once

#include "RemoteTfs/PoxDownloadTfsFileSystem.h"

class PixFactSender;

class ZAMTA_NETCLIENT_API PoxFactTfsRateControl
{
public:
    virtual void deleteMe() = 0;
    // Facts are dropped while no sender is set.
    virtual void setFactSender(PixFactSender* sender) = 0;
    virtual PixTfsRateControl* rateControl() = 0;

protected:
    virtual ~PoxFactTfsRateControl() = default;
};

ZAMTA_NETCLIENT_API PoxFactTfsRateControl* NewFactTfsRateControl();
