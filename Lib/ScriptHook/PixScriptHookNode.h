// Script hooks: a tree of named nodes that publish values and callable methods under
// slash-separated paths. A node is a container, a value or a method; every node has a version
// that grows when it changes, and waits end when the version passes the one the waiter saw.
//
// Nodes are reference counted: a new node carries one reference for its maker, the last release
// deletes it. The tree is used on the main thread; requests (waits, invocations) may be made and
// started on any thread and continue on the main thread through its event queue.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixScriptHookContainer;
class PixScriptHookValue;
class PixScriptHookMethod;
class PixScriptHookParent;
class PixScriptHookNode;
class PixStringMap;
class ScriptHookMethodResult;

enum ScriptHookNodeType : unsigned
{
    ScriptHookNodeTypeNull = 0,
    ScriptHookNodeTypeContainer = 1,
    ScriptHookNodeTypeValue = 2,
    ScriptHookNodeTypeMethod = 3,
};

// "Null", "Container", "Value" or "Method"; null for any other value.
ZAMTA_KERNEL_API const WChar* ScriptHookNodeTypeToString(ScriptHookNodeType type);

// Longest child name, in UTF-16 units.
constexpr unsigned ScriptHookNameMax = 64;
// A node version no wait can pass: a node that reports it does not support waiting.
constexpr unsigned ScriptHookVersionUnsupported = 0xFFFFFFFFu;

// Error codes reported to requesters.
constexpr int ScriptHookErrorMissingArguments = 1;
constexpr int ScriptHookErrorWaitNotSupported = 4300000;
constexpr int ScriptHookErrorWaitTerminated = 4300002;

// Filled when a wait ends: the node's version at that moment, and the node (no reference held).
struct ScriptHookWaitInfo
{
    unsigned version = 0;
    PixScriptHookNode* node = nullptr;
};

class PixScriptHookNode
{
public:
    virtual ScriptHookNodeType type() = 0;
    // The node's faces; each is null when the node is not of that kind.
    virtual PixScriptHookContainer* myScriptHookContainer() = 0;
    virtual PixScriptHookValue* myScriptHookValue() = 0;
    virtual PixScriptHookMethod* myScriptHookMethod() = 0;
    virtual PixScriptHookParent* parent() = 0;
    virtual unsigned version() = 0;
    // A request that completes once the node's version is greater than version (info is filled
    // first). It holds a reference on the node until it ends.
    virtual PixTaskRequest* newWaitForChangesRequest(ScriptHookWaitInfo* info, unsigned version) = 0;
    virtual void acquireScriptHookNodeRef() = 0;
    // The last release deletes the node.
    virtual void releaseScriptHookNodeRef() = 0;

protected:
    ~PixScriptHookNode() = default;
};

// A node that may sit in a container.
class PixScriptHookContainedNode : public PixScriptHookNode
{
public:
    // Detaching (null) ends the node's waits with ScriptHookErrorWaitTerminated.
    virtual void setParent(PixScriptHookParent* parent) = 0;
    virtual void setInitialVersion(unsigned version) = 0;

protected:
    virtual ~PixScriptHookContainedNode() = default;
    // Called by the last release.
    virtual void deleteMe() = 0;
};

// What a child needs of its container.
class PixScriptHookParent
{
public:
    // A child the container made on demand is being deleted.
    virtual void releaseChildRef(PixScriptHookContainedNode* child) = 0;
    virtual PixScriptHookContainer* myScriptHookContainer() = 0;

protected:
    ~PixScriptHookParent() = default;
};

// One entry of a container's child infos, as an iterator hands it out.
struct ScriptHookChildInfo
{
    WChar name[ScriptHookNameMax + 1];
    ScriptHookNodeType type;
    // Last version the container knows of the child.
    unsigned version;
};

// Walks a container's child infos. It keeps the container alive until it is deleted.
class PixScriptHookContainerIterator
{
public:
    // Starts over; a non-zero filter passes only children of that type.
    virtual void reset(ScriptHookNodeType typeFilter) = 0;
    // 0 with the next entry (valid until the next call), 1 at the end.
    virtual int next(const ScriptHookChildInfo** info, ScriptHookNodeType* type) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixScriptHookContainerIterator() = default;
};

class PixScriptHookContainer
{
public:
    // The child of that name (only its first 64 units count) with a reference held for the
    // caller, or null.
    virtual PixScriptHookContainedNode* child(const WChar* name) = 0;
    virtual PixScriptHookContainerIterator* children() = 0;
    // This face when the container may be changed from outside, else null.
    virtual PixScriptHookContainer* myScriptHookModifiableContainer() = 0;
    // Takes over the caller's reference on node when it succeeds. Error for a null node, a null,
    // empty or over-long name, or a name already in use.
    virtual Result addChild(const WChar* name, PixScriptHookContainedNode* node) = 0;
    // Error when no child has the name.
    virtual Result removeChild(const WChar* name) = 0;
    virtual void removeAllChildren() = 0;

protected:
    ~PixScriptHookContainer() = default;
};

class PixScriptHookValue
{
public:
    // The text, or null when none was set.
    virtual const WChar* value() = 0;
    // Error when the value is read-only.
    virtual Result setValue(const WChar* text) = 0;

protected:
    ~PixScriptHookValue() = default;
};

struct ScriptHookMethodArgInfo
{
    StringId name;
    StringId description;
    bool optional = false;
};

class PixScriptHookMethod
{
public:
    virtual const WChar* description() = 0;
    virtual unsigned numArgs() = 0;
    // Null when n is out of range.
    virtual ScriptHookMethodArgInfo* nthArg(unsigned n) = 0;
    // A request that runs the method on the main thread with the arguments (name to text) and
    // fills result; it fails with ScriptHookErrorMissingArguments when a required argument is
    // missing. result and args must stay valid until the request reports or is cancelled.
    virtual PixTaskRequest* invoke(ScriptHookMethodResult* result, PixStringMap* args) = 0;

protected:
    ~PixScriptHookMethod() = default;
};
