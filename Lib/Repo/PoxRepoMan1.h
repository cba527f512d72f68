// The client's side of recalling an object: a reposition request asks the service "reposervice"
// (command "repositionobject") to take one of the requester's objects back into their possession
// or to its home. Requests are refused until the manager is Operating, and every pending request
// fails when it leaves Operating.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxAvManClientFactory;

enum RepoPositionType : int
{
    RepoPositionAvatar = 1,
    RepoPositionHome = 2,
};

class PixRepoManRequester
{
public:
    virtual void onRepoManSuccess(PixRequest* request) = 0;
    virtual void onRepoManError(PixRequest* request, const WChar* text) = 0;

protected:
    ~PixRepoManRequester() = default;
};

class PoxRepoMan1
{
public:
    virtual void setClientFactory(PoxAvManClientFactory* factory) = 0;
    // A value the owner keeps with the manager; requests do not read it.
    virtual void setOwnerValue(u64 value) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    // Pending requests fail first, as when leaving Operating.
    virtual void deleteMe() = 0;

    // A request the caller starts (null while not Operating). It reports once and frees itself;
    // cancelling it frees it without a report.
    virtual PixRequest* newRepositionRequest(u64 requesterDoid, u64 doidToReposition, int positionType,
                                             PixRepoManRequester* requester) = 0;

protected:
    ~PoxRepoMan1() = default;
};

ZAMTA_NETCLIENT_API PoxRepoMan1* NewRepoMan1();
