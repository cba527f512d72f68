// The zone world object as the editor sees it: nine standard edprops (name, position, heading,
// product, owner, visibility class and the retrieval values) and one child, the zone's own
// editable face.
#pragma once

#include "ZoneDira/WobStandardEdprops.h"

class ZoneDira;

constexpr u32 ZoneDiraEdpropCount = 9;

// The descriptor table (filled once, on first use).
const EdpropTypeDesc* ZoneDiraEdpropTypeDescs();

class ZoneDiraEditable final : public WobEditable<ZoneDira>
{
public:
    explicit ZoneDiraEditable(ZoneDira* owner) : WobEditable(owner) {}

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
};
