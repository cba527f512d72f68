// Object-property subtrees for document tests: one flat node per (oid, subtree name), whose
// children are made when a value is set, and a manager whose requests hand them out at once (or
// fail for the subtrees named in failing).
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FakeDocNode final : public PixOidpropNode
{
public:
    void release() override { ++releases; }
    PixOidpropNode* subtreeNode() override { return this; }
    void addWatcher(PixOidpropNodeWatcher*) override {}
    void value(StringId* out) override { *out = value_; }
    PixOidpropNode* descendant(const StringId& path) override
    {
        auto it = children.find(path.chars());
        return it == children.end() ? nullptr : it->second.get();
    }
    void setValue(const StringId& value) override { value_ = value; }
    u32 numChildren() override { return static_cast<u32>(children.size()); }
    PixOidpropNode* nthChild(u32, StringId*) override { return nullptr; }
    void setChildValue(const StringId& name, const StringId& value) override
    {
        auto& child = children[name.chars()];
        if (!child)
            child = std::make_unique<FakeDocNode>();
        child->value_ = value;
    }
    u32 flags() override { return flags_; }
    void setFlags(u32 flags) override { flags_ = flags; }

    // The child's text, "(none)" when it is missing.
    std::u16string text(const std::u16string& name)
    {
        auto it = children.find(name);
        if (it == children.end())
            return u"(none)";
        return it->second->value_.isNull() ? u"" : it->second->value_.chars();
    }
    void set(const std::u16string& name, const std::u16string& value)
    {
        setChildValue(StringId(name.c_str()), StringId(value.c_str()));
    }

    std::map<std::u16string, std::unique_ptr<FakeDocNode>> children;
    StringId value_;
    u32 flags_ = 0;
    int releases = 0;
};

class FakeDocOidprops final : public PixOidpropManager
{
public:
    class Request final : public PixTaskRequest
    {
    public:
        Request(FakeDocOidprops* owner, std::pair<u64, std::u16string> key, PixOidpropNode** out)
            : owner_(owner), key_(std::move(key)), out_(out)
        {
        }
        void startRequest() override
        {
            owner_->opened.push_back(key_);
            PixRequester* requester = requester_;
            if (owner_->failing.count(key_.second) != 0) {
                delete this;
                requester->onRequestError(1, u"subtree not found");
                return;
            }
            *out_ = &owner_->node(key_.first, key_.second);
            delete this;
            requester->onRequestComplete();
        }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* requester) override { requester_ = requester; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"FakeSubtreeRequest");
            return buffer.text();
        }

    private:
        FakeDocOidprops* owner_;
        std::pair<u64, std::u16string> key_;
        PixOidpropNode** out_;
        PixRequester* requester_ = nullptr;
    };

    PixTaskRequest* subtreeRequest(u64 oid, const StringId& name, const StringId&, PixOidpropNode** out) override
    {
        return new Request(this, {oid, name.chars()}, out);
    }
    FakeDocNode& node(u64 oid, const std::u16string& name) { return nodes[{oid, name}]; }
    // Starts over with empty subtrees; the old nodes stay alive for the records that hold them.
    void reset()
    {
        retired.push_back(std::move(nodes));
        nodes.clear();
    }

    std::map<std::pair<u64, std::u16string>, FakeDocNode> nodes;
    std::vector<std::pair<u64, std::u16string>> opened;
    std::set<std::u16string> failing;
    std::list<std::map<std::pair<u64, std::u16string>, FakeDocNode>> retired;
};
