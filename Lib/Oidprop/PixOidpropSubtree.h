// The faces of the object-property database beyond the manager's (ZamtaCore/PixOidpropManager.h):
// error codes, flag bits, and the sink, source and store between the database and the wire.
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaBase/ZamtaBase.h"

// Error codes handed to the requesters of get requests.
constexpr int OidpropErrorUnknown = 3500000;
constexpr int OidpropErrorNoSource = 3500001;
constexpr int OidpropErrorNoSubtree = 3500003;
constexpr int OidpropErrorPermission = 3500004;

// Subtree flag bits (stored and reported, not interpreted).
constexpr u32 OidpropFlagWriteByOwner = 1;
constexpr u32 OidpropFlagWriteByAll = 2;
constexpr u32 OidpropFlagReadByOwner = 4;
constexpr u32 OidpropFlagReadByAll = 8;

// The events a subscription source delivers.
class PixOidpropSink
{
public:
    virtual void oidpropBeginSubscriptionSync(u64 oid, const StringId& subtree, u32 version, u32 flags) = 0;
    virtual void oidpropChildSubtreeAdded(u64 oid, const StringId& fullName) = 0;
    virtual void oidpropSetValue(u64 oid, const StringId& subtree, const StringId& path, const StringId& value,
                                 u32 version) = 0;
    virtual void oidpropSubscriptionSynced(u64 oid, const StringId& subtree, u32 version, u32 flags) = 0;
    virtual void oidpropSubscriptionCancelled(u64 oid, const StringId& subtree, u8 reason) = 0;
    virtual void oidpropChildSubtreeRemoved(u64 oid, const StringId& fullName) = 0;
    virtual void oidpropSetFlags(u64 oid, const StringId& subtree, u32 flags) = 0;

protected:
    ~PixOidpropSink() = default;
};

class PixOidpropSource
{
public:
    virtual void oidpropSubscribe(u64 oid, const StringId& subtree, bool makeIfNecessary) = 0;
    virtual void oidpropUnsubscribe(u64 oid, const StringId& subtree) = 0;

protected:
    ~PixOidpropSource() = default;
};

// Told when a store write is done.
class PixOidpropSinkResult
{
public:
    virtual void onOidpropSinkResult() = 0;

protected:
    ~PixOidpropSinkResult() = default;
};

// Direct writes of the local mode.
class PixOidpropStore
{
public:
    virtual void setValue(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, const StringId& path,
                          const StringId& value, u32 version, bool recursive) = 0;
    virtual void newSubtree(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, u32 version,
                            u32 flags) = 0;
    virtual void setFlags(PixOidpropSinkResult* result, u64 oid, const StringId& subtree, u32 flags) = 0;

protected:
    ~PixOidpropStore() = default;
};
