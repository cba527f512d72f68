// In-memory object-property subtrees for tests: nodes with named children in name order and "/"
// paths (a child may stand for a child subtree: listed, without a node), a subtree with users,
// holds and releases, whose update requests apply their writes at once, and a manager whose get
// requests hand out subtrees at once, fail, or wait for the test.
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Keeps object-property trees in memory and serves the requests that open and change them. A
// manager request finds or makes the subtree for an (oid, name) pair and hands it out through the
// caller's pointer. Writes go through an update request into change(), which sets the value,
// raises the node's version and tells the users. Requests delete themselves when they complete,
// fail or are cancelled, so no pointer to one may be used afterwards. Subtrees stay with their
// owner, and hold() and release() merely count.
class FakeOidpropSubtree;

// The children map owns the nodes below, so replacing an entry destroys its whole branch; the
// owner and parent pointers are borrowed.
class FakeOidpropNode final : public PixOidpropNode
{
public:
    FakeOidpropNode() = default;
    FakeOidpropNode(FakeOidpropSubtree* owner, FakeOidpropNode* parent, std::u16string name)
        : owner_(owner), parent_(parent), name_(std::move(name))
    {
    }

    u64 oid() override { return 0; }
    StringId name() override { return name_.empty() ? StringIdNull : GetStringId(name_.c_str()); }
    StringId fullName() override { return GetStringId(relative().c_str()); }
    StringId nameRelativeToSubtree() override { return GetStringId(relative().c_str()); }
    PixOidpropNode* parent() override { return parent_; }
    StringId value() override { return value_; }
    u32 version() override { return version_; }
    u32 numChildren() override { return static_cast<u32>(children.size()); }
    // A true answer does not promise a node: a child subtree is listed with its name and a null
    // node. Either output pointer may be null.
    bool getChild(u32 index, StringId* name, PixOidpropNode** node) override
    {
        if (index >= children.size())
            return false;
        // The index follows the map's name order, not the order of adding, so a new child can
        // shift the indexes of others.
        auto it = std::next(children.begin(), index);
        if (name)
            *name = GetStringId(it->first.c_str());
        if (node)
            *node = it->second.get();
        return true;
    }
    PixOidpropNode* child(const StringId& path) override { return find(path.isNull() ? u"" : path.chars()); }
    PixOidpropSubtree* subtree() override;
    void convertToXml(PoXmlElement*) override {}
    // Sets the value alone: the version stays and no user hears of it. Use the subtree's change()
    // where those matter.
    void setValue(const StringId& value) override { value_ = value; }
    PixOidpropNode* setValueByPath(const StringId& path, const StringId& value) override
    {
        FakeOidpropNode* node = make(path.chars());
        node->value_ = value;
        return node;
    }
    PixOidpropSubtree* newSubtree(const StringId&, u32) override { return nullptr; }

    // The node at a "/" path below this one, or null (also for a child subtree).
    FakeOidpropNode* find(const std::u16string& path)
    {
        if (path.empty())
            return this;
        // Each call resolves one step: "a/b/c" takes child a and asks it for "b/c". Without a
        // slash, substr takes the whole text as the last step.
        const size_t slash = path.find(u'/');
        auto it = children.find(path.substr(0, slash));
        // The second test stops at a child subtree, whose entry exists but holds no node to
        // descend into.
        if (it == children.end() || !it->second)
            return nullptr;
        return slash == std::u16string::npos ? it->second.get() : it->second->find(path.substr(slash + 1));
    }
    // The node at the path, made with its parents when missing.
    FakeOidpropNode* make(const std::u16string& path)
    {
        if (path.empty())
            return this;
        const size_t slash = path.find(u'/');
        const std::u16string head = path.substr(0, slash);
        // The reference is to the map's own slot, which is created empty if the name is new. An
        // entry that stood for a child subtree is empty too, so it becomes an ordinary node here.
        auto& child = children[head];
        if (!child)
            child = std::make_unique<FakeOidpropNode>(owner_, this, head);
        return slash == std::u16string::npos ? child.get() : child->make(path.substr(slash + 1));
    }
    // A child with a value (or none).
    FakeOidpropNode* add(const std::u16string& name, const WChar* value = nullptr)
    {
        // Unlike make(), this replaces an existing child together with everything below it. The
        // name is not split, so a child added as "a/b" cannot be reached by find().
        auto& child = children[name];
        child = std::make_unique<FakeOidpropNode>(owner_, this, name);
        if (value)
            child->value_ = GetStringId(value);
        return child.get();
    }
    // A child that is a subtree of its own.
    void addSubtree(const std::u16string& name) { children[name] = nullptr; }

    std::map<std::u16string, std::unique_ptr<FakeOidpropNode>> children;
    StringId value_;
    u32 version_ = 0;

private:
    std::u16string relative() const
    {
        // The root adds nothing to the path, so node b below a below the root gives "a/b", with no
        // leading slash and without the subtree's name.
        if (parent_ == nullptr)
            return u"";
        const std::u16string above = parent_->relative();
        return above.empty() ? name_ : above + u"/" + name_;
    }

    FakeOidpropSubtree* owner_ = nullptr;
    FakeOidpropNode* parent_ = nullptr;
    std::u16string name_;
};

class FakeOidpropSubtree : public PixOidpropSubtree
{
public:
    explicit FakeOidpropSubtree(std::u16string name = u"/p_test") : name_(std::move(name)) {}
    virtual ~FakeOidpropSubtree() = default;

    void release() override { ++releases; }
    StringId name() override { return GetStringId(name_.c_str()); }
    u32 flags() override { return flags_; }
    bool isLocal() override { return false; }
    PixOidpropNode* rootNode() override { return &root; }
    u32 version() override { return 0; }
    // The id is the user's own pointer, which removeUser casts back. A user added twice has the
    // same id both times, and one removal drops both entries.
    OidpropUserId addUser(PixOidpropSubtreeUser* user) override
    {
        users.push_back(user);
        return user;
    }
    void removeUser(OidpropUserId id) override { std::erase(users, static_cast<PixOidpropSubtreeUser*>(id)); }
    PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) override
    {
        // The updates are copied, so the caller's array need not last until the start. The request
        // is freed by startRequest or cancelRequest, one of which must be called.
        return new UpdateRequest(this, std::vector<OidpropUpdate>(updates, updates + count));
    }
    void setFlags(u32 flags) override { flags_ = flags; }
    void hold() override { ++holds; }

    // Sets (or clears) a value as the server would and tells the users.
    void change(const std::u16string& path, const WChar* value)
    {
        FakeOidpropNode* node = root.make(path);
        node->value_ = value ? GetStringId(value) : StringIdNull;
        // The version goes up on every change, even when the new value equals the old one.
        ++node->version_;
        // Users may add or remove themselves while being told, hence the copy; one removed in
        // mid-loop is still called for this change.
        const std::vector<PixOidpropSubtreeUser*> told = users;
        for (PixOidpropSubtreeUser* user : told)
            user->onNodeValueChanged(this, node);
    }
    // Tells the users that the subtree goes.
    void goAway()
    {
        const std::vector<PixOidpropSubtreeUser*> told = users;
        // The list is emptied before anyone is told, so a removeUser from the callback finds
        // nothing to remove and later changes reach none of these users.
        users.clear();
        for (PixOidpropSubtreeUser* user : told)
            user->onSubtreeReleased(this);
    }

    // The root gets this subtree's address and passes it on to each node made below it, which is
    // how a node can answer subtree().
    FakeOidpropNode root{this, nullptr, u""};
    std::vector<PixOidpropSubtreeUser*> users;
    // Every update applied, as "type path=value" or "type flags".
    std::vector<std::u16string> updates;
    u32 flags_ = 0;
    int releases = 0;
    int holds = 0;

private:
    // Applies the writes when started and completes.
    class UpdateRequest final : public PixTaskRequest
    {
    public:
        UpdateRequest(FakeOidpropSubtree* owner, std::vector<OidpropUpdate> updates)
            : owner_(owner), updates_(std::move(updates))
        {
        }
        void startRequest() override
        {
            for (const OidpropUpdate& u : updates_) {
                // Types 2 and 4 are applied in array order; an update of another type is passed
                // over without a record.
                if (u.type == 2) {
                    // Recorded before the change is made, so a user told of it already finds the
                    // entry. Path "a/b" with value "x" gives "2 a/b=x"; a null value gives "2
                    // a/b=<null>" and clears the node.
                    owner_->updates.push_back(u"2 " + std::u16string(u.path.chars()) + u"=" +
                                              (u.value.isNull() ? u"<null>" : u.value.chars()));
                    owner_->change(u.path.chars(), u.value.isNull() ? nullptr : u.value.chars());
                } else if (u.type == 4) {
                    const std::string flags = std::to_string(u.flags);
                    owner_->updates.push_back(u"4 " + std::u16string(flags.begin(), flags.end()));
                    owner_->flags_ = u.flags;
                }
            }
            // The requester is copied out because the member is gone after delete this. It is told
            // last, when the writes are done and the request no longer exists.
            PixRequester* requester = requester_;
            delete this;
            if (requester)
                requester->onRequestComplete();
        }
        // Drops the updates unapplied and tells no one.
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester_ = r; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", u"FakeUpdateRequest");
            return buffer.text();
        }

    private:
        FakeOidpropSubtree* owner_;
        std::vector<OidpropUpdate> updates_;
        PixRequester* requester_ = nullptr;
    };

    std::u16string name_;
};

// Defined here because hold() needs the complete subtree class. Each call on an owned node adds
// one to holds.
inline PixOidpropSubtree* FakeOidpropNode::subtree()
{
    if (owner_)
        owner_->hold();
    return owner_;
}

// Get requests for (oid, name): they hand out the subtree at once, fail for names in failing, or,
// with manual set, wait for complete() or fail() of the test.
template <class Subtree = FakeOidpropSubtree>
class FakeOidpropManagerOf : public PixOidpropManager
{
public:
    class Request final : public PixTaskRequest
    {
    public:
        Request(FakeOidpropManagerOf* owner, std::pair<u64, std::u16string> key, PixOidpropSubtree** out)
            : owner_(owner), key_(std::move(key)), out_(out)
        {
        }
        void startRequest() override
        {
            // Counted and recorded before the outcome is known, so failed and waiting requests
            // appear in starts and opened too.
            ++owner_->starts;
            owner_->opened.push_back(key_);
            // Manual mode is tested first, so the names in failing have no effect while it is on.
            // Only the latest waiting request is kept in current; a test with several must hold
            // the others itself.
            if (owner_->manual) {
                owner_->current = this;
                return;
            }
            if (owner_->failing.count(key_.second) != 0) {
                fail(1, u"subtree not found");
                return;
            }
            complete(&owner_->subtree(key_.first, key_.second));
        }
        void cancelRequest() override
        {
            ++owner_->cancels;
            // Cleared only if it points to this request, so that the test is not left with a
            // deleted one and another waiting request is not lost.
            if (owner_->current == this)
                owner_->current = nullptr;
            delete this;
        }
        void setRequester(PixRequester* requester) override
        {
            requester_ = requester;
            owner_->lastRequester = requester;
        }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", u"FakeSubtreeRequest");
            return buffer.text();
        }
        void complete(PixOidpropSubtree* subtree)
        {
            if (owner_->current == this)
                owner_->current = nullptr;
            *out_ = subtree;
            // The subtree is already in the caller's pointer when the requester is told. The
            // requester is called without a null test here and in fail(), so setRequester must
            // come first.
            PixRequester* requester = requester_;
            delete this;
            requester->onRequestComplete();
        }
        void fail(int code, const WChar* text)
        {
            if (owner_->current == this)
                owner_->current = nullptr;
            // On failure the caller's output pointer is left as it was.
            PixRequester* requester = requester_;
            delete this;
            requester->onRequestError(code, text);
        }

    private:
        FakeOidpropManagerOf* owner_;
        std::pair<u64, std::u16string> key_;
        PixOidpropSubtree** out_;
        PixRequester* requester_ = nullptr;
    };

    PixTaskRequest* newGetSubtreeRequest(u64 oid, const StringId& name, const StringId&,
                                         PixOidpropSubtree** out) override
    {
        return add(new Request(this, {oid, name.chars()}, out));
    }
    PixTaskRequest* newGetOrMakeSubtreeRequest(u64 oid, const StringId& name, const StringId&,
                                               PixOidpropSubtree** out) override
    {
        // Recorded when the request is made, whereas opened is filled at the start; a request that
        // is never started shows up here alone.
        made.push_back({oid, name.chars()});
        return add(new Request(this, {oid, name.chars()}, out));
    }
    // Makes the subtree on first use, so a test can fill it before the code under test asks for it
    // and both get the same object. The reference survives later insertions because the map holds
    // pointers.
    Subtree& subtree(u64 oid, const std::u16string& name)
    {
        auto it = subtrees.find({oid, name});
        if (it == subtrees.end())
            it = subtrees.emplace(std::pair<u64, std::u16string>{oid, name}, std::make_unique<Subtree>(name)).first;
        return *it->second;
    }
    // Starts over with empty subtrees; the old ones stay alive for the records that hold them.
    void reset()
    {
        // Moving the map keeps the subtrees at their addresses. The clear that follows is needed
        // because a moved-from map is not guaranteed to be empty.
        retired.push_back(std::move(subtrees));
        subtrees.clear();
    }

    std::map<std::pair<u64, std::u16string>, std::unique_ptr<Subtree>> subtrees;
    std::vector<std::map<std::pair<u64, std::u16string>, std::unique_ptr<Subtree>>> retired;
    std::vector<std::pair<u64, std::u16string>> opened;
    // Asked through newGetOrMakeSubtreeRequest.
    std::vector<std::pair<u64, std::u16string>> made;
    std::set<std::u16string> failing;
    bool manual = false;
    Request* current = nullptr;
    // Stays set after the request is gone, so a test can still reach the requester that was given
    // last.
    PixRequester* lastRequester = nullptr;
    int starts = 0;
    int cancels = 0;

private:
    PixTaskRequest* add(Request* r) { return r; }
};

using FakeOidpropManager = FakeOidpropManagerOf<FakeOidpropSubtree>;
