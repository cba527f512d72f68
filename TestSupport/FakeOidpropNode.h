// An in-memory object-property node for tests: named children in name order, "/" paths, and
// children marked as subtrees of their own (listed, but without a node here).
#pragma once

#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaCore/StringId.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>

class FakeOidpropNode final : public PixOidpropNode
{
public:
    void release() override {}
    PixOidpropNode* subtreeNode() override { return nullptr; }
    void addWatcher(PixOidpropNodeWatcher*) override {}
    void value(StringId* out) override { *out = value_; }
    PixOidpropNode* descendant(const StringId& path) override
    {
        const std::u16string p(path.chars());
        const size_t slash = p.find(u'/');
        auto it = children.find(p.substr(0, slash));
        if (it == children.end() || !it->second)
            return nullptr;
        return slash == std::u16string::npos ? it->second.get()
                                             : it->second->descendant(GetStringId(p.substr(slash + 1).c_str()));
    }
    void setValue(const StringId& value) override { value_ = value; }
    u32 numChildren() override { return static_cast<u32>(children.size()); }
    PixOidpropNode* nthChild(u32 n, StringId* name) override
    {
        if (n >= children.size())
            return nullptr;
        auto it = std::next(children.begin(), n);
        *name = GetStringId(it->first.c_str());
        return it->second.get();
    }

    FakeOidpropNode* add(const std::u16string& name, const WChar* value = nullptr)
    {
        auto& child = children[name];
        child = std::make_unique<FakeOidpropNode>();
        if (value)
            child->value_ = GetStringId(value);
        return child.get();
    }
    // A child that is a subtree of its own.
    void addSubtree(const std::u16string& name) { children[name] = nullptr; }

    std::map<std::u16string, std::unique_ptr<FakeOidpropNode>> children;
    StringId value_;
};
