// Chain nodes and the host's chain directory.
#include "Causality/CausalityChainNode.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

namespace {

// Keeps the graph of which causality lies above which, within one host by pointers and across
// hosts by ids. marshal() writes a node's id and its remote parents into a query and lists the
// node in the directory; unmarshal() on the receiving side turns ids of its own host back into
// links and stores the others. addChild() and removeChild() compare the ancestors before and after
// a change, and tell the listeners below only when that set really changed. Links are held in both
// directions, so a node must be detached before it is deleted.
class NoListener final : public CausalityChainListener
{
};

template <class T>
bool Contains(const std::vector<T>& v, const T& x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Removes the first x, the last element taking its place.
template <class T>
bool SwapRemove(std::vector<T>& v, const T& x)
{
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end())
        return false;
    *it = v.back();
    v.pop_back();
    return true;
}

// Reads the decimal ids of a value, each ended by any character that is not a digit. Ids that
// overflow 64 bits are dropped.
template <class F>
void ForEachId(const WChar* text, F&& f)
{
    u64 value = 0;
    bool digits = false;
    bool overflow = false;
    for (const WChar* p = text;; ++p) {
        const WChar c = *p;
        if (c >= u'0' && c <= u'9') {
            const u64 d = static_cast<u64>(c - u'0');
            // Tests before multiplying, so value cannot wrap. With 1844674407370955161 read so
            // far, a 5 still fits and gives the largest 64-bit number, while a 6 sets overflow.
            // The flag stays until the number ends, so no shortened id gets out.
            if (value > (~u64{0} - d) / 10)
                overflow = true;
            else
                value = value * 10 + d;
            digits = true;
        } else {
            // The terminating zero also comes through here, so the last id needs no separator
            // after it. "5,,7" gives 5 and 7, since an empty stretch has no digits.
            if (digits && !overflow)
                f(value);
            value = 0;
            digits = false;
            overflow = false;
        }
        if (c == 0)
            break;
    }
}

// Walks breadth first, with out serving as both result and queue: the parents go in first, then
// the parents of each entry as the index reaches it. Skipping node and what is already in out
// makes the walk end on a cycle and lists a shared ancestor once.
void CollectAncestors(const CausalityChainNode* node, std::vector<CausalityChainNode*>& out)
{
    out.clear();
    for (CausalityChainNode* p : node->parents())
        if (p != node && !Contains(out, p))
            out.push_back(p);
    for (size_t i = 0; i < out.size(); ++i)
        for (CausalityChainNode* p : out[i]->parents())
            if (p != node && !Contains(out, p))
                out.push_back(p);
}

}  // namespace

// One shared object, so listener_ is never null and calls through it need no check.
CausalityChainListener* CausalityChainListener::none()
{
    static NoListener listener;
    return &listener;
}

// --- Directory ---------------------------------------------------------------------------------

CausalityChainDirectory::CausalityChainDirectory(const WChar* hostName)
    : name_(GetStringId(hostName != nullptr ? hostName : u""))
{
}

void CausalityChainDirectory::add(CausalityChainNode* node)
{
    if (!Contains(marshalled_, node))
        marshalled_.push_back(node);
}

void CausalityChainDirectory::remove(CausalityChainNode* node) { SwapRemove(marshalled_, node); }

// Only nodes with an open marshalled fork are listed, so an id whose forks have all completed
// finds nothing.
CausalityChainNode* CausalityChainDirectory::find(u64 id) const
{
    for (CausalityChainNode* node : marshalled_)
        if (node->id() == id)
            return node;
    return nullptr;
}

// --- Node --------------------------------------------------------------------------------------

CausalityChainNode::CausalityChainNode(CausalityChainDirectory* directory)
    : directory_(directory), listener_(CausalityChainListener::none()), host_(directory->name()),
      id_(directory->nextId())
{
}

// A node that is still marshalled leaves the directory, which would otherwise hand out a dead
// pointer. Links to other nodes are not undone here; detach() does that.
CausalityChainNode::~CausalityChainNode()
{
    if (marshalCount_ > 0)
        directory_->remove(this);
}

void CausalityChainNode::setListener(CausalityChainListener* listener)
{
    listener_ = listener != nullptr ? listener : CausalityChainListener::none();
}

bool CausalityChainNode::isMarshalledChild(const CausalityChainNode* child) const
{
    return std::find(marshalledChildren_.begin(), marshalledChildren_.end(), child) != marshalledChildren_.end();
}

bool CausalityChainNode::marshal(PoxHttpQuery* query, bool own)
{
    bool wrote = false;
    WChar number[32];
    if (own) {
        SnprintfU(number, 32, u"%llu", static_cast<unsigned long long>(id_));
        query->setValue(host_.chars(), number, true);
        // The first marshalled fork makes the node findable by its id. Without children it had no
        // dependents until now, so the listener hears of the change; with children nothing changed
        // for it.
        if (marshalCount_++ == 0) {
            directory_->add(this);
            if (children_.empty())
                listener_->onDependentsChanged();
        }
        wrote = true;
    }
    // One value per host, its ids in order, joined by ",".
    std::vector<bool> done(remoteParents_.size(), false);
    // Remote parents A:5, B:7, A:9 give A="5,9" and B="7". The done flags keep the second A from
    // starting a new value, which would replace the first. This host is not among them, as
    // unmarshal() stores only other hosts, so the node's own id stays as written.
    for (size_t i = 0; i < remoteParents_.size(); ++i) {
        if (done[i])
            continue;
        std::u16string value;
        for (size_t j = i; j < remoteParents_.size(); ++j) {
            if (done[j] || !(remoteParents_[j].host == remoteParents_[i].host))
                continue;
            done[j] = true;
            SnprintfU(number, 32, u"%llu", static_cast<unsigned long long>(remoteParents_[j].id));
            if (!value.empty())
                value += u',';
            value += number;
        }
        query->setValue(remoteParents_[i].host.chars(), value.c_str(), true);
        wrote = true;
    }
    return wrote;
}

void CausalityChainNode::unmarshal(const PoxHttpQuery& chain)
{
    bool linked = false;
    // The limits on keys, name length and remote parents bound the work and memory a received
    // chain can cost.
    const u32 keys = std::min(chain.numKeys(), MaxChainKeys);
    for (u32 k = 0; k < keys; ++k) {
        const WChar* key = chain.nthKey(k);
        if (key == nullptr || key[0] == 0)
            continue;
        size_t length = 0;
        // Counting stops one past the limit, enough to tell that a name is too long without
        // reading all of it.
        while (key[length] && length <= MaxHostNameLength)
            ++length;
        if (length > MaxHostNameLength)
            continue;  // no host has a name that long
        const StringId host = GetStringId(key);
        // The value of the k-th pair: a key may repeat, so walk its values in turn.
        const WChar* values[64];
        u32 count = 64;
        if (!chain.multiValues(key, values, &count))
            continue;
        // For keys A, B, A the third pair has one equal key before it, so nth is 1 and the second
        // value of A is read. Without this the first value would be read twice.
        u32 nth = 0;
        for (u32 j = 0; j < k; ++j) {
            const WChar* other = chain.nthKey(j);
            if (other != nullptr && GetStringId(other) == host)
                ++nth;
        }
        if (nth >= count || values[nth] == nullptr)
            continue;
        ForEachId(values[nth], [&](u64 id) {
            if (host == host_) {
                if (CausalityChainNode* parent = directory_->find(id)) {
                    if (parent != this) {
                        // A parent in the directory is marshalled and so has dependents already;
                        // it needs no notice of this link. The node's own listener is told once,
                        // after all pairs are read.
                        parent->addChild(this, true);
                        linked = true;
                    }
                }
            } else if (remoteParents_.size() < MaxRemoteParents) {
                remoteParents_.push_back({host, id});
            }
        });
    }
    if (linked)
        listener_->onChainChanged();
}

// Collects the whole set before telling anyone, so a node reached by two paths, or through a
// cycle, is told once.
void CausalityChainNode::chainChangedBelow()
{
    std::vector<CausalityChainNode*> nodes{this};
    for (size_t i = 0; i < nodes.size(); ++i)
        for (const Child& c : nodes[i]->children_)
            if (!Contains(nodes, c.node))
                nodes.push_back(c.node);
    for (CausalityChainNode* node : nodes)
        node->listener_->onChainChanged();
}

void CausalityChainNode::addChild(CausalityChainNode* child, bool marshalled)
{
    // A repeated link only raises the count: the ancestors stay the same, and it takes as many
    // removeChild() calls to undo.
    for (Child& c : children_) {
        if (c.node == child) {
            ++c.links;
            return;
        }
    }
    std::vector<CausalityChainNode*> before;
    // Must be taken before the link is made, or the new ancestors would already be among them.
    if (!marshalled)
        CollectAncestors(child, before);
    children_.push_back({child, 1});
    child->parents_.push_back(this);
    if (marshalled) {
        marshalledChildren_.push_back(child);
        return;
    }
    // If this node is new above the child, that settles it. If not, it may still bring ancestors
    // the child did not have.
    bool gained = !Contains(before, this);
    if (!gained) {
        std::vector<CausalityChainNode*> mine;
        CollectAncestors(this, mine);
        for (CausalityChainNode* a : mine)
            if (a != child && !Contains(before, a))
                gained = true;
    }
    if (gained)
        child->chainChangedBelow();
    if (marshalCount_ == 0 && children_.size() == 1)
        listener_->onDependentsChanged();
}

void CausalityChainNode::removeChild(CausalityChainNode* child)
{
    auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.node == child; });
    if (it == children_.end())
        return;
    if (--it->links > 0)
        return;
    std::vector<CausalityChainNode*> before;
    CollectAncestors(child, before);
    *it = children_.back();
    children_.pop_back();
    SwapRemove(child->parents_, this);
    SwapRemove(marshalledChildren_, child);
    std::vector<CausalityChainNode*> after;
    CollectAncestors(child, after);
    bool lost = false;
    // An ancestor still reachable by another path is in both lists. If A is above B and C, and
    // both are above D, removing the link from B to D costs D only B.
    for (CausalityChainNode* a : before)
        if (!Contains(after, a))
            lost = true;
    if (lost)
        child->chainChangedBelow();
    if (!hasDependents())
        listener_->onDependentsChanged();
}

void CausalityChainNode::unmarshalOne()
{
    if (marshalCount_ == 0)
        return;
    if (--marshalCount_ > 0)
        return;
    directory_->remove(this);
    std::vector<CausalityChainNode*> marshalled;
    // Taken into a local list because removeChild() changes marshalledChildren_ during the loop.
    // The count is set to 1 first so that a single call drops the link however often it was made.
    marshalled.swap(marshalledChildren_);
    for (CausalityChainNode* child : marshalled) {
        // Marshalled links are single; drop the whole link.
        auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.node == child; });
        if (it != children_.end())
            it->links = 1;
        removeChild(child);
    }
    if (children_.empty())
        listener_->onDependentsChanged();
}

// Clears both directions, so that no other node keeps a pointer to this one. Nodes below are told
// because their ancestors shrink, and parents when this was their last dependent. Setting
// marshalCount_ to 0 keeps the destructor from leaving the directory again.
void CausalityChainNode::detach()
{
    std::vector<CausalityChainNode*> parents;
    parents.swap(parents_);
    for (CausalityChainNode* parent : parents) {
        auto it = std::find_if(parent->children_.begin(), parent->children_.end(),
                               [&](const Child& c) { return c.node == this; });
        if (it != parent->children_.end()) {
            *it = parent->children_.back();
            parent->children_.pop_back();
        }
        SwapRemove(parent->marshalledChildren_, this);
        if (!parent->hasDependents())
            parent->listener_->onDependentsChanged();
    }
    // Children lose this node as a parent.
    std::vector<Child> children;
    children.swap(children_);
    for (const Child& c : children) {
        SwapRemove(c.node->parents_, this);
        c.node->chainChangedBelow();
    }
    marshalledChildren_.clear();
    listener_->onChainChanged();
    if (marshalCount_ > 0) {
        directory_->remove(this);
        marshalCount_ = 0;
    }
}

void CausalityChainNode::ancestors(std::vector<CausalityChainNode*>& out) const { CollectAncestors(this, out); }
