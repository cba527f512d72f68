// The client's object-property (oidprop) manager, as the kernel calls it. The client program
// implements it and publishes it in the environment (GetOidpropManager).
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixOidpropNode;
class PixTaskRequest;

// Told of changes of a node it was registered on.
class PixOidpropNodeWatcher
{
public:
    virtual void onNodeValueChanged(PixOidpropNode* node, const StringId& name, const StringId& value) = 0;
    virtual void onChildAdded(PixOidpropNode* node, const StringId& name) = 0;
    virtual void onChildRemoved(PixOidpropNode* node, const StringId& name) = 0;
    virtual void onNodeDeleted(PixOidpropNode* node) = 0;
    virtual void onNodeGoingAway(PixOidpropNode* node) = 0;

protected:
    ~PixOidpropNodeWatcher() = default;
};

// One node of an object's property tree.
class PixOidpropNode
{
public:
    // Gives the node back to its manager.
    virtual void release() = 0;
    // The root node of the subtree this node stands for; null when absent.
    virtual PixOidpropNode* subtreeNode() = 0;
    virtual void addWatcher(PixOidpropNodeWatcher* watcher) = 0;
    // The node's value; the null StringId when it has none.
    virtual void value(StringId* out) = 0;
    // The node at a "/"-separated path below this one ("load/depreciation"); null when missing or
    // marked deleted.
    virtual PixOidpropNode* descendant(const StringId& path) = 0;
    // Sets the node's value (the null StringId clears it).
    virtual void setValue(const StringId& value) = 0;
    virtual u32 numChildren() = 0;
    // The n-th child's name through name; its node, or null when that child is a subtree of its
    // own (held elsewhere) or n is out of range.
    virtual PixOidpropNode* nthChild(u32 n, StringId* name) = 0;
    // Sets the value of the named child, making the child when it is missing. The default can
    // only set a child that exists.
    virtual void setChildValue(const StringId& name, const StringId& value)
    {
        if (PixOidpropNode* child = descendant(name))
            child->setValue(value);
    }
    // The subtree's flag bits (kept by the manager; 0 where a node keeps none).
    virtual u32 flags() { return 0; }
    virtual void setFlags(u32) {}

protected:
    ~PixOidpropNode() = default;
};

class PixOidpropManager
{
public:
    // A request that, when started, loads the named property subtree of the object, stores its
    // node through out and reports completion, or an error (code, text) when the subtree cannot be
    // loaded. second is StringIdNull for a plain load.
    virtual PixTaskRequest* subtreeRequest(u64 oid, const StringId& subtreeName, const StringId& second,
                                           PixOidpropNode** out) = 0;

protected:
    ~PixOidpropManager() = default;
};
