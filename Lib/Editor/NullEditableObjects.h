// Editable objects without edprops, for code that expects a PixEditableObject where there is
// nothing to edit: the shared null editable object, the shared null dynamic-children object and
// the empty editable object that world objects make for themselves.
#pragma once

#include "Editor/PixEditableObject.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// The shared objects: made on first use, never destroyed.
ZAMTA_NETCLIENT_API PixEditableObject* GetNullEditableObject();
ZAMTA_NETCLIENT_API PixEditableObjectDynamicChildren* GetNullEditableObjectDynamicChildren();

// A real object without edprops (kind and name "EmptyEditableObject"); it starts Frozen and is
// released with deleteMe. Every operation runs inside the object's own domain.
class ZAMTA_NETCLIENT_API PoxEmptyEditableObject final : public PixEditableObject, public RunModeMixIn
{
public:
    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override;
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    u64 edpropWord(u32 index) override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override;
    PixEditableObject* child(u32 index) override;
    const WChar* childDescription(u32 index) override;
    const WChar* childEditableName(u32 index) override;
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int editHint() override;
    bool editCommand(u32 a, u32 b, const void* c, void* d) override;
    int objectWord() override;
    const WChar* category(u32 index) override;
    int categoryWord(u32 index) override;
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override;

private:
    int word_ = 0;
};

// A new empty editable object, or null when allocation fails.
ZAMTA_NETCLIENT_API PoxEmptyEditableObject* NewEmptyEditableObject();
