// Object-property subtrees for document tests: one subtree per (oid, subtree name) whose root's
// children are made when a value is written, and a manager whose requests hand them out at once
// (or fail for the subtrees named in failing).
#pragma once

#include "FakeOidpropNode.h"

#include <string>

class FakeDocNode final : public FakeOidpropSubtree
{
public:
    using FakeOidpropSubtree::FakeOidpropSubtree;

    // The child's text, "(none)" when it is missing.
    std::u16string text(const std::u16string& name)
    {
        FakeOidpropNode* node = root.find(name);
        if (node == nullptr)
            return u"(none)";
        return node->value_.isNull() ? u"" : node->value_.chars();
    }
    void set(const std::u16string& name, const std::u16string& value)
    {
        root.make(name)->value_ = GetStringId(value.c_str());
    }
};

class FakeDocOidprops final : public FakeOidpropManagerOf<FakeDocNode>
{
public:
    FakeDocNode& node(u64 oid, const std::u16string& name) { return subtree(oid, name); }
};
