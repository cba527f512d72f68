/*
 * Gives an editor indexed access to the zone object's edprops. An index is checked against
 * ZoneDiraEdpropCount and turned into a WobEdprop through one order table, which the descriptors,
 * reads, writes and defaults share. Name, position and heading are written through the owner's own
 * setters, while the others go to the dira of its content view provider. Reads come from the
 * owner's store and position.
 */
#include "ZoneDira/ZoneDiraEditable.h"

#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Swob/SwobEdprops.h"
#include "Zone/Zone.h"
#include "ZoneDira/WobStandardEdprops.h"
#include "ZoneDira/ZoneDira.h"

namespace {

// An edprop's index is its place here. The ids and categories below are separate lists in the same
// order, so a reorder must touch all three: index 4 is OwnerDoid, "ownerDoid" and "Owner".
constexpr WobEdprop Order[ZoneDiraEdpropCount] = {
    WobEdprop::ObjectName,   WobEdprop::PosOrDel,      WobEdprop::Heading,
    WobEdprop::ProductId,    WobEdprop::OwnerDoid,     WobEdprop::VisClass,
    WobEdprop::RetrieveStep, WobEdprop::RetainOldStep, WobEdprop::DroppedStep,
};

}  // namespace

const EdpropTypeDesc* ZoneDiraEdpropTypeDescs()
{
    // The static initialiser runs the lambda once, and t is static too, so the returned pointer
    // stays valid for the whole run.
    static const EdpropTypeDesc* const table = [] {
        static EdpropTypeDesc t[ZoneDiraEdpropCount];
        const WChar* const ids[ZoneDiraEdpropCount] = {u"objectName",   u"posOrDel",      u"heading",
                                                       u"productId",    u"ownerDoid",     u"visClass",
                                                       u"retrieveStep", u"retainOldStep", u"droppedStep"};
        const WChar* const categories[ZoneDiraEdpropCount] = {u"Uncategorized", u"Uncategorized", u"Uncategorized",
                                                              u"Product",       u"Owner",         u"Standard",
                                                              u"Standard",      u"Standard",      u"Standard"};
        for (u32 i = 0; i < ZoneDiraEdpropCount; ++i)
            InitWobEdpropTypeDesc(&t[i], Order[i], ids[i], ids[i], categories[i]);
        return t;
    }();
    return table;
}

bool ZoneDiraEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(owner_);
    if (index >= ZoneDiraEdpropCount)
        return false;
    return GetWobEdpropValue(owner_->store(), owner_->position(), Order[index], out);
}

EdpropSetResult ZoneDiraEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(owner_);
    if (index >= ZoneDiraEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    const WobEdprop which = Order[index];
    // Checked before the switch, so a value tagged with another type is refused before its member
    // is read.
    if (!CheckWobEdpropValue(which, value))
        return EdpropSetResultUnusableValue;
    switch (which) {
    case WobEdprop::ObjectName:
        return owner_->setObjectName(StringId(value.string)) ? EdpropSetResultOk : EdpropSetResultUnusableValue;
    case WobEdprop::PosOrDel:
        // A non-zero posMode asks for a delete. setPosition refuses it but keeps the layer, so an
        // unusable result can still have changed the store.
        return owner_->setPosition(value.posOrDel.position, value.posOrDel.layer, value.posOrDel.posMode != 0) ==
                       WobPlaceResult::Ok
                   ? EdpropSetResultOk
                   : EdpropSetResultUnusableValue;
    case WobEdprop::Heading:
        return owner_->setHeading(value.floatRange) ? EdpropSetResultOk : EdpropSetResultUnusableValue;
    default:
        return SetWobAdminEdprop(owner_->contentVp()->ownDira(), which, value);
    }
}

PixEditableObject* ZoneDiraEditable::child(u32 index)
{
    Zone* zone = owner_->zone();
    // Null without a zone, although numChildren still answers 1.
    return index == 0 && zone != nullptr ? zone->editableObject() : nullptr;
}

void ZoneDiraEditable::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(owner_);
    // The 1 is the index of PosOrDel in Order, the edprop without a default of its own.
    resetEdprops(ZoneDiraEdpropCount, 1, position);
    if (PixEditableObject* zone = child(0))
        zone->resetToDefaults(position);
}

bool ZoneDiraEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= ZoneDiraEdpropCount)
        return false;
    return WobEdpropDefault(Order[index], u"Zone", SwobVisClassEdpropEnumInternalUnlimited, out);
}
