// The zone world object as the editor sees it: nine standard edprops (name, position, heading,
// product, owner, visibility class and the retrieval values) and one child, the zone's own
// editable face.
#pragma once

#include "Editor/PixEditableObject.h"

class ZoneDira;

constexpr u32 ZoneDiraEdpropCount = 9;

// The descriptor table (filled once, on first use).
const EdpropTypeDesc* ZoneDiraEdpropTypeDescs();

class ZoneDiraEditable final : public PixEditableObject
{
public:
    explicit ZoneDiraEditable(ZoneDira* owner) : owner_(owner) {}

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"ZoneDira"; }
    u32 numEdprops() override { return ZoneDiraEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return ZoneDiraEdpropTypeDescs(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 1; }
    PixEditableObject* child(u32 index) override;
    const WChar* childDescription(u32 index) override { return index == 0 ? u"Actual Zone" : nullptr; }
    const WChar* childEditableName(u32 index) override { return index == 0 ? u"zone" : nullptr; }
    // Every edprop to its default, the position from the given one; then the zone likewise.
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int editHint() override { return 1; }
    int objectWord() override { return 0; }

private:
    ZoneDira* owner_;
};
