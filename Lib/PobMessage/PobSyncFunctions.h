// Questions to the owned-item, money and give-or-lend services, asked from a fiber that waits for
// the answer. Each returns 0 on success, the wait's own result when the request fails, and 1
// when the answer does not hold what is needed (the reason is posted on the fiber).
#pragma once

#include "FiberApi/PixFiber.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxAvManClientFactory;

// Owner, flags and products pid of a pob; a value missing from the answer reads 0. flags and
// productsPid may be null.
ZAMTA_NETCLIENT_API WaitResult PobSyncGetPoidInfo(PixFiber* fiber, PoxAvManClientFactory* factory, u64 poid,
                                                  u64* owner, u64* flags, u64* productsPid);
ZAMTA_NETCLIENT_API WaitResult PobSyncUpdatePobFlagsAndPid(PixFiber* fiber, PoxAvManClientFactory* factory, u64 poid,
                                                           u64 flags, u64 productsPid);
ZAMTA_NETCLIENT_API WaitResult PobSyncGetZamtabucksAmountForDoid(PixFiber* fiber, PoxAvManClientFactory* factory,
                                                                 u64 avatarDoid, u64* amount);
// Gives the pob (a deed's object, for a deed) without asking the recipient. A fromAvatar of 0
// means the pob's current owner.
ZAMTA_NETCLIENT_API WaitResult PobSyncTransferPoidToAvatar(u64 poid, u64 fromAvatar, u64 toAvatar, u64 transactionId,
                                                           PixFiber* fiber, PoxAvManClientFactory* factory);
