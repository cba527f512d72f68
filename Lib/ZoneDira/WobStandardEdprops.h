// The edprops that every placed world object shares (name, position, heading, the static
// record's product, owner and visibility class, and the retrieval record): their descriptors,
// their values read from a store of standard members, and the dira admin's setters that take
// the host-owned ones.
#pragma once

#include "Dira/PixDiraAdmin.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Math/Triple.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/StringId.h"

enum class WobEdprop
{
    ObjectName,
    PosOrDel,
    Heading,
    ProductId,
    OwnerDoid,
    VisClass,
    RetrieveStep,
    RetainOldStep,
    DroppedStep,
};

// Fills desc with the edprop's type and range, its editable id, label and category.
void InitWobEdpropTypeDesc(EdpropTypeDesc* desc, WobEdprop which, const WChar* editableId, const WChar* label,
                           const WChar* category);
// The value passes the edprop's type and range check.
bool CheckWobEdpropValue(WobEdprop which, const EdpropValue& value);
// Hands a product, owner, visibility class or retrieval value to the admin: Ok when it took the
// value, UnusableValue otherwise (also without an admin).
EdpropSetResult SetWobAdminEdprop(PixDiraAdmin* admin, WobEdprop which, const EdpropValue& value);
// A name of fewer than 128 characters.
bool WobNameFits(const StringId& name);
// The default of the standard edprops (the name's is given; the position has none).
bool WobEdpropDefault(WobEdprop which, const WChar* name, u32 visClass, EdpropValue* out);

// The standard edprop's value from a store with the standard members and the object's position.
template <class Store>
bool GetWobEdpropValue(const Store& store, const Triple& position, WobEdprop which, EdpropValue* out)
{
    switch (which) {
    case WobEdprop::ObjectName:
        out->type = EdpropTypeString;
        out->string = store.namePresent != 0 ? store.name.name : StringIdLeaky();
        return true;
    case WobEdprop::PosOrDel:
        out->type = EdpropTypePosOrDel;
        out->posOrDel.posMode = 0;
        out->posOrDel.layer = static_cast<u8>(store.global.globalLayer);
        out->posOrDel.position = position;
        return true;
    case WobEdprop::Heading:
        out->type = EdpropTypeFloatRange;
        out->floatRange = static_cast<float>(store.local.heading);
        return true;
    case WobEdprop::ProductId:
        out->type = EdpropTypeDoid;
        out->doid = store.dStatic.productId;
        return true;
    case WobEdprop::OwnerDoid:
        out->type = EdpropTypeDoid;
        out->doid = store.dStatic.ownerDoid;
        return true;
    case WobEdprop::VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = store.dStatic.visClass;
        return true;
    case WobEdprop::RetrieveStep:
        out->type = EdpropTypeUint64;
        out->uint64 = store.retrieve.step;
        return true;
    case WobEdprop::RetainOldStep:
        out->type = EdpropTypeIntegerRange;
        out->integerRange = static_cast<s32>(store.retrieve.retain);
        return true;
    case WobEdprop::DroppedStep:
        out->type = EdpropTypeUint64;
        out->uint64 = store.retrieve.droppedStep;
        return true;
    }
    return false;
}

// The editor's face of a placed world object: the slots it answers from the object itself (its
// name, doid, faces and run mode), and initialising every edprop at a position.
template <class Owner>
class WobEditable : public PixEditableObject
{
public:
    explicit WobEditable(Owner* owner) : owner_(owner) {}

    WChar* kindText(WChar* buffer) override
    {
        const auto n = owner_->name();
        SnprintfU(buffer, EditableObjectKindTextSize, u"%s", n.text());
        return buffer;
    }
    u64 doid() override { return owner_->doid(); }
    void* getInterface(const StringId& name, int index) override { return owner_->getInterface(name, index); }
    RunMode runMode() override { return static_cast<RunMode>(owner_->runMode()); }
    int editHint() override { return 1; }
    int objectWord() override { return 0; }

protected:
    // Every edprop to its default, then the position edprop (index posOrDel) from position.
    void resetEdprops(u32 count, u32 posOrDel, EdpropPosOrDel* position)
    {
        for (u32 i = 0; i < count; ++i) {
            EdpropValue v;
            if (defaultEdpropValue(i, &v))
                setEdpropValue(i, v);
        }
        if (position != nullptr) {
            EdpropValue v;
            v.type = EdpropTypePosOrDel;
            v.posOrDel = *position;
            setEdpropValue(posOrDel, v);
        }
    }

    Owner* owner_;
};
