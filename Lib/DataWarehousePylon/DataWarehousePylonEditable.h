// The data-warehouse pylon as the editor sees it: eighteen edprops (name, position and heading,
// what it records and how often, its shape and sizes, visibility class and retrieval values) and
// no children.
#pragma once

#include "ZoneDira/WobStandardEdprops.h"

class DataWarehousePylon;

constexpr u32 DataWarehousePylonEdpropCount = 18;

// The descriptor table (filled once, on first use).
const EdpropTypeDesc* DataWarehousePylonEdpropTypeDescs();

class DataWarehousePylonEditable final : public WobEditable<DataWarehousePylon>
{
public:
    explicit DataWarehousePylonEditable(DataWarehousePylon* owner) : WobEditable(owner) {}

    const WChar* name() override { return u"DataWarehousePylon"; }
    u32 numEdprops() override { return DataWarehousePylonEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return DataWarehousePylonEdpropTypeDescs(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    // Every edprop to its default, the position from the given one.
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
};
