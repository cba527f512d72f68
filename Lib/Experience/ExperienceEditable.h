// The experience's editable face: three edprops in the category "Experience" (the script file
// name and the two flags), no children.
#pragma once

#include "Editor/PixEditableObject.h"

class ExperienceFramework1;

constexpr u32 ExperienceEdpropCount = 3;
// The longest script file name the state record carries.
constexpr u32 ExperienceScriptNameMax = 255;

class ExperienceEditable final : public PixEditableObject
{
public:
    explicit ExperienceEditable(ExperienceFramework1* framework);

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"ExperienceFramework1"; }
    u32 numEdprops() override { return ExperienceEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return descs_; }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    ExperienceFramework1* framework_;
    EdpropTypeDesc descs_[ExperienceEdpropCount];
};
