// The client's object-property (oidprop) manager, as the kernel and the libraries call it: held
// subtrees of named string values below an oid, their nodes, the users told of changes, and the
// updates that write them. The client program implements it and publishes it in the environment
// (GetOidpropManager).
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixTaskRequest;
class PoXmlElement;
class PixOidpropNode;
class PixOidpropSubtree;

// One write of an update request: 2 sets a node's value (path relative to the subtree, a null
// value clears it), 4 the subtree's flags, 5 creates a child subtree (path: its name). version
// and done are the request's own.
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

// Told of the changes of a subtree it was added to as a user.
class PixOidpropSubtreeUser
{
public:
    virtual void onSubtreeFlagsChanged(PixOidpropSubtree* subtree) = 0;
    virtual void onChildSubtreeAdded(PixOidpropSubtree* subtree, const StringId& name) = 0;
    virtual void onChildSubtreeRemoved(PixOidpropSubtree* subtree, const StringId& name) = 0;
    virtual void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) = 0;
    // The subtree goes; the user hears nothing more of it.
    virtual void onSubtreeReleased(PixOidpropSubtree* subtree) = 0;

protected:
    ~PixOidpropSubtreeUser() = default;
};

// One node of a subtree's tree.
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
    // Children with content (a value, children with content, or a child subtree).
    virtual u32 numChildren() = 0;
    // The index-th child with content in name order; node is null for a child subtree. False for
    // an index at or above numChildren.
    virtual bool getChild(u32 index, StringId* name, PixOidpropNode** node) = 0;
    // The node at a "/"-separated relative path; null when missing or a child subtree.
    virtual PixOidpropNode* child(const StringId& path) = 0;
    // The owning subtree, held for the caller.
    virtual PixOidpropSubtree* subtree() = 0;
    virtual void convertToXml(PoXmlElement* element) = 0;
    // Direct writes of a database with a local store; elsewhere writes go through update
    // requests of the subtree.
    virtual void setValue(const StringId& value) = 0;
    virtual PixOidpropNode* setValueByPath(const StringId& path, const StringId& value) = 0;
    // A new child subtree, held; null on failure.
    virtual PixOidpropSubtree* newSubtree(const StringId& name, u32 flags) = 0;

protected:
    ~PixOidpropNode() = default;
};

// A held subtree: the caller releases it when done.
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
    // A request that sends the updates (copied) and completes when the subtree shows them.
    virtual PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) = 0;
    virtual void setFlags(u32 flags) = 0;
    // One more reference.
    virtual void hold() = 0;

protected:
    ~PixOidpropSubtree() = default;
};

class PixOidpropManager
{
public:
    // Requests that load the subtree and, on success, store it held through out; the second
    // asks the server to create a missing subtree. extra describes the caller (may be null).
    virtual PixTaskRequest* newGetSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                 PixOidpropSubtree** out) = 0;
    virtual PixTaskRequest* newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId& extra,
                                                       PixOidpropSubtree** out) = 0;

protected:
    ~PixOidpropManager() = default;
};
