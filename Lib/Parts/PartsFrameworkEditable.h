// The parts framework's editable properties: its 130 replicated items (the parts script, the
// previous owner, each installed part's poid, pid, class and damage, each default part's pid and
// class, each boost), read, checked, set and reset by index.
#pragma once

#include "Editor/PixEditableObject.h"
#include "ZamtaBase/ZamtaBase.h"

class PartsFramework;

class PartsFrameworkEditable final : public PixEditableObject
{
public:
    explicit PartsFrameworkEditable(PartsFramework* framework) : framework_(framework) {}

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override;
    const WChar* name() override { return u"PartsFramework"; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    // Every property to its default.
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    PartsFramework* framework_;
};
