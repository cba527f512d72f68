// The faces of the object-property database: the manager that hands out held subtrees, the
// subtree and its nodes, the users told of changes, updates, and the sink, source and store
// between the database and the wire.
//
// The manager, subtree and node faces live in the namespace oidprop while the program's callers
// still use the older node interface of ZamtaCore/PixOidpropManager.h under the same names.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixTaskRequest;
class PoXmlElement;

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

// One write of an update request: 2 sets a node's value, 4 the subtree's flags, 5 creates a child
// subtree. version and done are the request's own.
struct OidpropUpdate
{
    s32 type = 0;
    StringId path;
    StringId value;
    u32 flags = 0;
    u8 recursive = 0;
    u32 version = 0;
    u8 done = 0;
};

using OidpropUserId = void*;

namespace oidprop {

class PixOidpropNode;
class PixOidpropSubtree;

class PixOidpropSubtreeUser
{
public:
    virtual void onSubtreeFlagsChanged(PixOidpropSubtree* subtree) = 0;
    virtual void onChildSubtreeAdded(PixOidpropSubtree* subtree, const StringId& name) = 0;
    virtual void onChildSubtreeRemoved(PixOidpropSubtree* subtree, const StringId& name) = 0;
    virtual void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) = 0;
    virtual void onSubtreeReleased(PixOidpropSubtree* subtree) = 0;

protected:
    ~PixOidpropSubtreeUser() = default;
};

class PixOidpropNode
{
public:
    virtual u64 oid() = 0;
    // The last path element; null for a subtree's root.
    virtual StringId name() = 0;
    virtual StringId fullName() = 0;
    virtual StringId nameRelativeToSubtree() = 0;
    virtual PixOidpropNode* parent() = 0;
    // Null for no value.
    virtual StringId value() = 0;
    virtual u32 version() = 0;
    // Children with content.
    virtual u32 numChildren() = 0;
    // The index-th child with content in name order; node is null for a child subtree. False for
    // an index at or above numChildren.
    virtual bool getChild(u32 index, StringId* name, PixOidpropNode** node) = 0;
    // The node at a relative path; null when missing or a child subtree.
    virtual PixOidpropNode* child(const StringId& path) = 0;
    // The owning subtree, held for the caller.
    virtual PixOidpropSubtree* subtree() = 0;
    virtual void convertToXml(PoXmlElement* element) = 0;
    virtual void setValue(const StringId& value) = 0;
    virtual PixOidpropNode* setValueByPath(const StringId& path, const StringId& value) = 0;
    // A new child subtree, held; null on failure.
    virtual PixOidpropSubtree* newSubtree(const StringId& name, u32 flags) = 0;

protected:
    ~PixOidpropNode() = default;
};

class PixOidpropSubtree
{
public:
    virtual void release() = 0;
    virtual StringId name() = 0;
    virtual u32 flags() = 0;
    virtual bool isLocal() = 0;
    // Not held separately from the subtree.
    virtual PixOidpropNode* rootNode() = 0;
    virtual u32 version() = 0;
    virtual OidpropUserId addUser(PixOidpropSubtreeUser* user) = 0;
    virtual void removeUser(OidpropUserId id) = 0;
    virtual PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) = 0;
    virtual void setFlags(u32 flags) = 0;
    virtual void hold() = 0;

protected:
    ~PixOidpropSubtree() = default;
};

class PixOidpropManager
{
public:
    // Requests that load the subtree and store it, held, through out on success.
    virtual PixTaskRequest* newGetSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                 PixOidpropSubtree** out) = 0;
    virtual PixTaskRequest* newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                       PixOidpropSubtree** out) = 0;

protected:
    ~PixOidpropManager() = default;
};

} // namespace oidprop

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
