/*
 * Maps the standard edprops of a placed world object to their descriptors, checks, defaults and
 * admin setters, one switch per job over WobEdprop. An editor fills a descriptor, checks a value
 * against the same edprop, then stores it. SetWobAdminEdprop takes the host-owned values; name,
 * position and heading are refused there and belong to the object's own store.
 */
#include "ZoneDira/WobStandardEdprops.h"

#include "Roviv/RovivPosOrDel.h"
#include "Swob/SwobEdprops.h"

#include <string>

void InitWobEdpropTypeDesc(EdpropTypeDesc* desc, WobEdprop which, const WChar* editableId, const WChar* label,
                           const WChar* category)
{
    // Cleared before the switch so that the cluster flag set for the owner survives.
    desc->filename = {};
    desc->flags = 0;
    switch (which) {
    case WobEdprop::ObjectName: InitSwobNameEdpropTypeDesc(desc); break;
    case WobEdprop::PosOrDel: InitRovivPosOrDelEdpropTypeDesc(desc); break;
    case WobEdprop::Heading: InitSwobHeadingEdpropTypeDesc(desc); break;
    case WobEdprop::ProductId: InitSwobDoidEdpropTypeDesc(desc); break;
    case WobEdprop::OwnerDoid:
        InitSwobDoidEdpropTypeDesc(desc);
        desc->flags = EdpropFlagClusterSpecific;
        break;
    case WobEdprop::VisClass: InitSwobVisClassEdpropTypeDesc(desc); break;
    case WobEdprop::RetainOldStep: InitSwobBooleanEdpropTypeDesc(desc); break;
    case WobEdprop::RetrieveStep:
    case WobEdprop::DroppedStep: InitSwobUint64EdpropTypeDesc(desc); break;
    }
    // Set after the switch, so the caller's texts stand whatever the type's filler wrote.
    desc->editableId = editableId;
    desc->name = label;
    desc->category = category;
}

bool CheckWobEdpropValue(WobEdprop which, const EdpropValue& value)
{
    // The type tells which member of the value is filled. Doids and 64-bit steps have no range, so
    // a matching type is enough for them.
    switch (which) {
    case WobEdprop::ObjectName: return CheckSwobNameEdpropValue(value);
    case WobEdprop::PosOrDel: return CheckRovivPosOrDelEdpropValue(value);
    case WobEdprop::Heading: return value.type == EdpropTypeFloatRange && CheckSwobHeadingEdpropValue(value);
    case WobEdprop::ProductId:
    case WobEdprop::OwnerDoid: return value.type == EdpropTypeDoid;
    case WobEdprop::VisClass: return CheckSwobVisClassEdpropValue(value);
    case WobEdprop::RetainOldStep: return CheckSwobBooleanEdpropValue(value);
    case WobEdprop::RetrieveStep:
    case WobEdprop::DroppedStep: return value.type == EdpropTypeUint64;
    }
    return false;
}

// Does not look at value.type, so the value must already have passed CheckWobEdpropValue for the
// same edprop.
EdpropSetResult SetWobAdminEdprop(PixDiraAdmin* admin, WobEdprop which, const EdpropValue& value)
{
    if (admin == nullptr)
        return EdpropSetResultUnusableValue;
    bool ok = false;
    switch (which) {
    case WobEdprop::ProductId: ok = admin->setProductId(value.doid); break;
    case WobEdprop::OwnerDoid: ok = admin->setOwnerDoid(value.doid); break;
    case WobEdprop::VisClass: ok = admin->setVisClass(value.enumeration); break;
    case WobEdprop::RetrieveStep: ok = admin->setRetrieveStep(value.uint64); break;
    // Nonzero counts as true: 0 clears the retain setting, 1 or 2 sets it.
    case WobEdprop::RetainOldStep: ok = admin->setRetain(value.integerRange != 0); break;
    case WobEdprop::DroppedStep: ok = admin->setDroppedStep(value.uint64); break;
    default: break;
    }
    return ok ? EdpropSetResultOk : EdpropSetResultUnusableValue;
}

// A null text counts as length 0 and fits; 127 characters fit, 128 do not.
bool WobNameFits(const StringId& name)
{
    const WChar* chars = name.chars();
    return (chars != nullptr ? std::char_traits<WChar>::length(chars) : 0) < 128;
}

bool WobEdpropDefault(WobEdprop which, const WChar* name, u32 visClass, EdpropValue* out)
{
    switch (which) {
    case WobEdprop::ObjectName:
        out->type = EdpropTypeString;
        out->string = StringIdToStringIdLeaky(GetStringId(name));
        return true;
    // Leaves out untouched. WobEditable::resetEdprops skips an edprop without a default and sets
    // the position from its own argument.
    case WobEdprop::PosOrDel: return false;
    case WobEdprop::Heading:
        out->type = EdpropTypeFloatRange;
        // The low end of the heading grid, not 0.
        out->floatRange = -181.0f;
        return true;
    case WobEdprop::ProductId:
    case WobEdprop::OwnerDoid:
        out->type = EdpropTypeDoid;
        out->doid = 0;
        return true;
    case WobEdprop::VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = visClass;
        return true;
    case WobEdprop::RetainOldStep:
        out->type = EdpropTypeIntegerRange;
        out->integerRange = 0;
        return true;
    case WobEdprop::RetrieveStep:
    case WobEdprop::DroppedStep:
        out->type = EdpropTypeUint64;
        out->uint64 = 0;
        return true;
    }
    return false;
}
