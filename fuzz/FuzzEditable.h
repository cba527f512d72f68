// An editable object for the edprop fuzz targets: one edprop of every type, values kept, and an
// optional child of the same kind.
#pragma once

#include "Editor/PixEditableObject.h"

// Backs edprop readers and writers with an in-memory object. descs_ and values_ are parallel
// arrays indexed by type number, so what setEdpropValue stores at an index is what getEdpropValue
// copies out there, where reading is allowed. The constructor types every value, so a read before
// any write already matches its description. childObject is borrowed: whoever links two objects
// must keep the child alive while the tree is in use.
class FuzzEditable final : public PixEditableObject
{
public:
    FuzzEditable()
    {
        for (u32 t = 0; t < EdpropTypeCount; ++t) {
            descs_[t].type = static_cast<EdpropType>(t);
            descs_[t].editableId = EdpropTypeNames[t];
            descs_[t].flags = t;
            values_[t].type = static_cast<EdpropType>(t);
        }
    }

    FuzzEditable* childObject = nullptr;

    WChar* kindText(WChar* buffer) override
    {
        buffer[0] = 0;
        return buffer;
    }
    u64 doid() override { return 1; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override { return u"FuzzEditable"; }
    u32 numEdprops() override { return EdpropTypeCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs_; }
    bool getEdpropValue(u32 index, EdpropValue* out) override
    {
        // Index 4 and every fifth one after it fail with out untouched, although numEdprops counts
        // them and setEdpropValue still accepts them.
        if (index >= EdpropTypeCount || index % 5 == 4)  // some edprops do not read
            return false;
        *out = values_[index];
        return true;
    }
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override
    {
        if (index >= EdpropTypeCount)
            return EdpropSetResultUnidentifiableEdprop;
        // Refusing other types keeps values_[index].type equal to descs_[index].type.
        if (value.type != descs_[index].type)
            return EdpropSetResultUnusableValue;
        values_[index] = value;
        return EdpropSetResultOk;
    }
    u32 numChildren() override { return childObject != nullptr ? 1 : 0; }
    PixEditableObject* child(u32) override { return childObject; }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32) override { return u"child"; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }

private:
    EdpropTypeDesc descs_[EdpropTypeCount];
    EdpropValue values_[EdpropTypeCount];
};
