// An editable object for the tests: edprops from a small table held as values, named children,
// a log of the custom-transfer calls, and switches that make its reads or sets fail or fault.
#pragma once

#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Fatal.h"

#include <new>
#include <string>
#include <vector>

class TestEditable : public PixEditableObject
{
public:
    struct Edprop
    {
        std::u16string id;
        EdpropType type;
        u64 flags;
        EdpropValue value;
        bool readable = true;
    };

    explicit TestEditable(u64 doid = 0) : doid_(doid) {}
    virtual ~TestEditable() = default;

    // Adds an edprop and returns its index.
    // (What it holds is allocated in its own domain, so that it goes with the domain.)
    u32 add(const std::u16string& id, EdpropType type, u64 flags = 0)
    {
        InOwnDomain in(this);
        Edprop e{id, type, flags, EdpropValue{}};
        e.value.type = type;
        edprops_.push_back(e);
        rebuild();
        return static_cast<u32>(edprops_.size() - 1);
    }
    u32 addInteger(const std::u16string& id, s32 v, u64 flags = 0)
    {
        const u32 i = add(id, EdpropTypeIntegerRange, flags);
        edprops_[i].value.integerRange = v;
        return i;
    }
    void addChild(const std::u16string& name, PixEditableObject* child)
    {
        InOwnDomain in(this);
        children_.push_back({name, child});
    }
    Edprop& edprop(u32 i) { return edprops_[i]; }

    bool faultOnSet = false;
    bool faultOnRead = false;
    std::vector<int> transfers;  // directions of updateCustomTransferEdprops, in order
    int sets = 0;

    WChar* kindText(WChar* buffer) override
    {
        buffer[0] = 0;
        return buffer;
    }
    u64 doid() override { return doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override { return u"TestEditable"; }
    u32 numEdprops() override { return static_cast<u32>(edprops_.size()); }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs_.empty() ? nullptr : descs_.data(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        if (faultOnRead)
            RaiseAccessFault();
        if (index >= edprops_.size() || !edprops_[index].readable)
            return false;
        *out = edprops_[index].value;
        return true;
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        ++sets;
        if (faultOnSet)
            RaiseAccessFault();
        if (index >= edprops_.size())
            return EdpropSetResultUnidentifiableEdprop;
        if (value.type != edprops_[index].type)
            return EdpropSetResultUnusableValue;
        edprops_[index].value = value;
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return static_cast<u32>(children_.size()); }
    PixEditableObject* child(u32 index) override { return index < children_.size() ? children_[index].object : nullptr; }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32 index) override
    {
        return index < children_.size() ? children_[index].name.c_str() : nullptr;
    }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32 index, EdpropValue* out) override
    {
        if (index >= edprops_.size())
            return false;
        *out = EdpropValue{};
        out->type = edprops_[index].type;
        return true;
    }
    int objectWord() override { return 0; }
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override
    {
        InOwnDomain in(this);
        transfers.push_back(static_cast<int>(direction));
    }

private:
    class InOwnDomain
    {
    public:
        explicit InOwnDomain(const TestEditable* object) : token_(FidPushEntryInner(object)) {}
        ~InOwnDomain() { FidPopEntry(token_); }
        InOwnDomain(const InOwnDomain&) = delete;
        InOwnDomain& operator=(const InOwnDomain&) = delete;

    private:
        void* token_;
    };
    struct Child
    {
        std::u16string name;
        PixEditableObject* object;
    };

    void rebuild()
    {
        descs_.assign(edprops_.size(), EdpropTypeDesc{});
        for (size_t i = 0; i < edprops_.size(); ++i) {
            descs_[i].type = edprops_[i].type;
            descs_[i].editableId = edprops_[i].id.c_str();
            descs_[i].name = edprops_[i].id.c_str();
            descs_[i].category = u"Standard";
            descs_[i].flags = edprops_[i].flags;
        }
    }

    u64 doid_;
    std::vector<Edprop> edprops_;
    std::vector<EdpropTypeDesc> descs_;
    std::vector<Child> children_;
};

// A test object placed in a fault-isolation domain of its own, so that a fault in its code ends
// that domain only. The object's memory stays with the domain (never freed by the test).
inline TestEditable* NewTestEditableInDomain(unsigned* fidOut = nullptr)
{
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    FidSystemScope system;
    const unsigned id = manager->newFid(0x100);
    manager->setFidName(id, u"TestEditable");
    void* memory = manager->allocateIn(id, sizeof(TestEditable));
    if (fidOut)
        *fidOut = id;
    return new (memory) TestEditable(42);
}

// A root with one child "part" that holds one edprop of each type the script adapters read:
// count 3, speed 1.5, label "hello", owner 1234567 and a colour. Filled after domains are on.
struct ScriptEdpropTree
{
    void fill()
    {
        integer = object.addInteger(u"count", 3);
        real = object.add(u"speed", EdpropTypeFloatRange);
        object.edprop(real).value.floatRange = 1.5f;
        text = object.add(u"label", EdpropTypeString);
        object.edprop(text).value.string = StringIdToStringIdLeaky(GetStringId(u"hello"));
        doid = object.add(u"owner", EdpropTypeDoid);
        object.edprop(doid).value.doid = 1234567;
        colour = object.add(u"colour", EdpropTypeRgb8BitColor);
        root.addChild(u"part", &object);
    }

    TestEditable root;
    TestEditable object;
    u32 integer = 0, real = 0, text = 0, doid = 0, colour = 0;
};
