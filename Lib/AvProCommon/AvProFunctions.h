// Avatar names and doids looked up from a fiber through the service "AvPro", and lists of object
// ids written as delimited text.
#pragma once

#include "FiberApi/PixFiber.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaCore/VectorTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxAvManClientFactory;

using ToidVector = VectorTemplate<u64>;

// 0 on success; the wait's own result when the wait fails; 1 (an error posted) when the answer
// does not hold the value.
ZAMTA_NETCLIENT_API WaitResult AvProSyncGetAvatarName(PixFiber* fiber, PoxAvManClientFactory* factory, u64 avatarDoid,
                                                      StringId* name);
ZAMTA_NETCLIENT_API WaitResult AvProSyncGetAvatarDoid(PixFiber* fiber, PoxAvManClientFactory* factory,
                                                      const StringId& name, u64* doid);

// Appends the ids of "12, 34 ,56" (decimal, not 0, one delimiter between them, spaces around).
// Ids read before a failure stay appended; an empty text fails.
ZAMTA_NETCLIENT_API Result DelimitedStringToToidVector(ToidVector& toids, const WChar* text, WChar delimiter);
// "1,2": *text is allocated with opnew (free it with opdelete); an empty vector gives null and
// Error.
ZAMTA_NETCLIENT_API Result ToidVectorToDelimitedString(const ToidVector& toids, WChar** text, WChar delimiter);
