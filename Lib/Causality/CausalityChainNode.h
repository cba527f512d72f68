// The chain of a causality: its node numbered by the host's directory, linked to the nodes of
// other causalities of this host, with the ids of other hosts' causalities as remote parents.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class CausalityChainNode;
class PixCausalityHook;
class PixCausalityState;
class PoxHttpQuery;

// Told when a node's chain or its dependents change.
class ZAMTA_KERNEL_API CausalityChainListener
{
public:
    virtual void onChainChanged() {}
    virtual void onDependentsChanged() {}
    // The state kept for the hook by the node's causality, or null.
    virtual PixCausalityState* stateFor(const StringId& /*hookName*/) { return nullptr; }
    // The causality's name, for the report.
    virtual const WChar* causalityName() { return u""; }

    // A listener that does nothing (for nodes of causalities without state).
    static CausalityChainListener* none();

protected:
    ~CausalityChainListener() = default;
};

// Numbers the nodes of one host and finds those whose id travelled in a channel.
class ZAMTA_KERNEL_API CausalityChainDirectory
{
public:
    explicit CausalityChainDirectory(const WChar* hostName);
    CausalityChainDirectory(const CausalityChainDirectory&) = delete;
    CausalityChainDirectory& operator=(const CausalityChainDirectory&) = delete;

    void add(CausalityChainNode* node);
    void remove(CausalityChainNode* node);
    // The marshalled node with that id, or null.
    CausalityChainNode* find(u64 id) const;
    // The counter, then one more.
    u64 nextId() { return counter_++; }
    const StringId& name() const { return name_; }
    unsigned marshalledCount() const { return static_cast<unsigned>(marshalled_.size()); }

private:
    std::vector<CausalityChainNode*> marshalled_;
    StringId name_;
    u64 counter_ = 1;
};

class ZAMTA_KERNEL_API CausalityChainNode
{
public:
    struct Child
    {
        CausalityChainNode* node;
        unsigned links;
    };
    struct RemoteParent
    {
        StringId host;
        u64 id;
    };

    // Bounds on what a "CC" value from another host may make a node hold.
    static constexpr unsigned MaxRemoteParents = 64;
    static constexpr unsigned MaxHostNameLength = 127;
    static constexpr u32 MaxChainKeys = 64;

    explicit CausalityChainNode(CausalityChainDirectory* directory);
    ~CausalityChainNode();
    CausalityChainNode(const CausalityChainNode&) = delete;
    CausalityChainNode& operator=(const CausalityChainNode&) = delete;

    void setListener(CausalityChainListener* listener);
    CausalityChainListener* listener() const { return listener_; }

    // Writes the chain into query under the host names (replacing); with own, this node's id too,
    // counting one more marshalled fork. True when anything was written.
    bool marshal(PoxHttpQuery* query, bool own);
    // Links this new node to the chain read from a "CC" query: its own host's ids to the live
    // marshalled nodes, other hosts' ids as remote parents.
    void unmarshal(const PoxHttpQuery& chain);
    void addChild(CausalityChainNode* child, bool marshalled);
    void removeChild(CausalityChainNode* child);
    // A marshalled fork completed.
    void unmarshalOne();
    // The causality is going away: leaves every parent.
    void detach();
    // Parents, their parents and so on, each once, nearest first.
    void ancestors(std::vector<CausalityChainNode*>& out) const;

    bool hasDependents() const { return marshalCount_ > 0 || !children_.empty(); }
    u64 id() const { return id_; }
    const StringId& host() const { return host_; }
    unsigned marshalCount() const { return marshalCount_; }
    const std::vector<Child>& children() const { return children_; }
    const std::vector<CausalityChainNode*>& parents() const { return parents_; }
    const std::vector<RemoteParent>& remoteParents() const { return remoteParents_; }
    bool isMarshalledChild(const CausalityChainNode* child) const;

private:
    void chainChangedBelow();

    CausalityChainDirectory* directory_;
    CausalityChainListener* listener_;
    std::vector<CausalityChainNode*> parents_;
    std::vector<CausalityChainNode*> marshalledChildren_;
    std::vector<Child> children_;
    StringId host_;
    u64 id_;
    std::vector<RemoteParent> remoteParents_;
    unsigned marshalCount_ = 0;
};
