// Container node: named children, either owned (added from outside) or made on demand by the
// container, and the infos (name, type, last known version) of the children it knows.
#pragma once

#include "ScriptHook/ScriptHookNodeMixIn.h"
#include "ZamtaBase/ZamtaBase.h"

class HashTableTemplateHelper;

class ZAMTA_KERNEL_API ScriptHookContainerMixInBase : public ScriptHookNodeMixIn,
                                                      public PixScriptHookContainer,
                                                      public PixScriptHookParent
{
public:
    // PixScriptHookNode, PixScriptHookParent
    PixScriptHookContainer* myScriptHookContainer() override { return this; }

    // PixScriptHookContainer
    PixScriptHookContainedNode* child(const WChar* name) override;
    PixScriptHookContainerIterator* children() override;
    PixScriptHookContainer* myScriptHookModifiableContainer() override { return this; }
    Result addChild(const WChar* name, PixScriptHookContainedNode* node) override;
    Result removeChild(const WChar* name) override;
    // Forgets every child and child info. Owned children are detached and released; children
    // made on demand stay alive as long as their holders keep them.
    void removeAllChildren() override;

    // PixScriptHookParent
    void releaseChildRef(PixScriptHookContainedNode* child) override;

    // One more recorded version of the child of that name.
    void childChanged(const WChar* name);
    // Instantiated children.
    unsigned numChildren() const;

protected:
    ScriptHookContainerMixInBase();
    ~ScriptHookContainerMixInBase() override;

    // Releases the owned children and both tables, then deletes the node.
    void deleteMe() override;

    // A new child of that name with one reference for the caller, or null (the default).
    virtual PixScriptHookContainedNode* newChildNode(const WChar* name);
    // A child made on demand is entered: the first one makes the container hold itself.
    virtual void acquireChildRef();
    // Records a child the container can make on demand. Error for a null, empty or over-long
    // name, or one already recorded.
    Result addChildInfo(const WChar* name, ScriptHookNodeType type);

private:
    friend class ScriptHookNodeInfoTableIterator;

    struct ChildEntry;
    struct InfoEntry;

    ChildEntry* findChild(const WChar* name) const;
    InfoEntry* findInfo(const WChar* name) const;
    ChildEntry* addChildEntry(const WChar* name, PixScriptHookContainedNode* node, bool owned);
    InfoEntry* addInfoEntry(const WChar* name, ScriptHookNodeType type, unsigned version);
    // Empties both tables (deleting them too when asked), then detaches and releases the owned
    // children, so that whatever their waiters do sees the container already empty.
    void dropAllChildren(bool deleteTables);

    HashTableTemplateHelper* childTable_ = nullptr;
    HashTableTemplateHelper* infoTable_ = nullptr;
    // Children made on demand whose parent is this container.
    unsigned childRefs_ = 0;
};

// A plain container: it makes no children on demand.
ZAMTA_KERNEL_API ScriptHookContainerMixInBase* NewScriptHookContainerNode();
