/*
 * Shows the paintgun and its ammunition helper to an editor as indexed edprops. Reads of the gun
 * come from the standard cache and the owner's placement. Writes pass a range and type check and
 * then part ways: the name goes to the cache, the placement to the owner, the rest to the host
 * record. A reset runs through that same setter, then through the children, and ends with a resync
 * of the gun. The ammunition's part hands its edprop calls on to the helper.
 */
#include "Paintgun/Paintgun4Editable.h"

#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/EditableObjectFunctions.h"
#include "Fid/Fid.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PaintgunEdprops.h"
#include "Roviv/RovivPosOrDel.h"
#include "Swob/SwobEdprops.h"

#include <string>

namespace {

// These are indices into Paintgun4StandardEdpropTable, counted from 0, so their order must match
// the table's. A mismatch would make setEdpropValue() compare a value with the type of another
// edprop.
enum : u32
{
    ObjectName,
    PosOrDel,
    ProductId,
    OwnerDoid,
    VisClass,
    RetrieveStep,
    RetainOldStep,
    DroppedStep,
};

constexpr u32 DefaultVisClass = 3;
// Must agree with numChildren() in the header, which returns its own literal 3, and with the
// indices editedChild() takes.
constexpr u32 ChildCount = 3;

// Copies the terminating zero as well (n + 1). The buffer's size is not known here, so the caller
// must bring enough room: "PaintgunAmmoHelper" takes 19 characters, 18 and the zero.
WChar* CopyKind(WChar* buffer, const WChar* kind)
{
    const size_t n = std::char_traits<WChar>::length(kind);
    std::char_traits<WChar>::copy(buffer, kind, n + 1);
    return buffer;
}

// The type also picks the member written: doid for EdpropTypeDoid, uint64 for whatever else is
// passed.
void Number(EdpropValue* out, EdpropType type, u64 v)
{
    out->type = type;
    if (type == EdpropTypeDoid)
        out->doid = v;
    else
        out->uint64 = v;
}

void Integer(EdpropValue* out, s32 v)
{
    out->type = EdpropTypeIntegerRange;
    out->integerRange = v;
}

// Sets a child's text edprop by its path, when the path names one.
void SetChildText(PixEditableObject* root, const WChar* path, const WChar* text)
{
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    // A path that does not resolve, or an index past the owner's edprops, is passed over in
    // silence, so a reset goes on when a child is absent.
    if (ResolveEdpropPathRecursive(path, root, &owner, &index) != Ok || owner == nullptr ||
        index >= owner->numEdprops())
        return;
    EdpropValue v;
    // The type comes from the target's own table. The text is then stored as a file name or as a
    // string to suit it, and a target of another type is left as it was.
    v.type = owner->edpropTypeDescs()[index].type;
    const StringIdLeaky id = StringIdToStringIdLeaky(GetStringId(text));
    if (v.type == EdpropTypeFilename)
        v.filename = id;
    else if (v.type == EdpropTypeString)
        v.string = id;
    else
        return;
    owner->setEdpropValue(index, v);
}

}  // namespace

WChar* Paintgun4Editable::kindText(WChar* buffer) { return CopyKind(buffer, u"Paintgun4"); }

void* Paintgun4Editable::getInterface(const StringId& name, int index)
{
    return InterfaceQueryMatches<PixEditableObject>(name, index) ? static_cast<PixEditableObject*>(this) : nullptr;
}

u32 Paintgun4Editable::numEdprops() { return Paintgun4StandardEdpropCount; }

const EdpropTypeDesc* Paintgun4Editable::edpropTypeDescs()
{
    // Initialised before the table is handed out. setEdpropValue() reads types through this method
    // and so gets the same guarantee.
    InitPaintgun4StandardEdprops();
    return Paintgun4StandardEdpropTable;
}

bool Paintgun4Editable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(owner_);
    const Paintgun4DaspStandardCache& cache = owner_->editedStandardCache();
    switch (index) {
    case ObjectName:
        return GetPaintgun4ObjectNameEdprop(cache, out);
    case PosOrDel:
        // The type is written before the owner is asked, so on a false return the type is set but
        // the placement must not be used.
        out->type = EdpropTypePosOrDel;
        return owner_->editedPlacement(&out->posOrDel);
    case ProductId:
        Number(out, EdpropTypeDoid, cache.dStatic.productId);
        return true;
    case OwnerDoid:
        Number(out, EdpropTypeDoid, cache.dStatic.ownerDoid);
        return true;
    case VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = cache.dStatic.visClass;
        return true;
    case RetrieveStep:
        Number(out, EdpropTypeUint64, cache.retrieve.step);
        return true;
    case RetainOldStep:
        // The flag travels as an integer; setEdpropValue() turns it back into a bool with != 0.
        Integer(out, static_cast<s32>(cache.retrieve.retain));
        return true;
    case DroppedStep:
        Number(out, EdpropTypeUint64, cache.retrieve.droppedStep);
        return true;
    default:
        return false;
    }
}

EdpropSetResult Paintgun4Editable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(owner_);
    // Has to come before the type check, which indexes the table: an index equal to the count
    // would read past its end.
    if (index >= Paintgun4StandardEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    if (value.type != edpropTypeDescs()[index].type)
        return EdpropSetResultUnusableValue;
    // The first pass finishes the name and the placement, which need no host record, so a gun
    // without one can still be renamed or moved. Visibility class and retain flag are only checked
    // here and set in the second switch.
    switch (index) {
    case ObjectName:
        return SetPaintgun4ObjectNameEdprop(owner_->editedStandardCache(), owner_->editedCacheUser(), value);
    case PosOrDel:
        return CheckRovivPosOrDelEdpropValue(value) && owner_->setEditedPlacement(value.posOrDel)
                   ? EdpropSetResultOk
                   : EdpropSetResultUnusableValue;
    case VisClass:
        if (!CheckSwobVisClassEdpropValue(value))
            return EdpropSetResultUnusableValue;
        break;
    case RetainOldStep:
        if (!CheckSwobBooleanEdpropValue(value))
            return EdpropSetResultUnusableValue;
        break;
    default:
        break;
    }
    PixDiraAdmin* host = owner_->editedHostRecord();
    if (host == nullptr)
        return EdpropSetResultUnusableValue;
    bool accepted = false;
    switch (index) {
    case ProductId:
        accepted = host->setProductId(value.doid);
        break;
    case OwnerDoid:
        accepted = host->setOwnerDoid(value.doid);
        break;
    case VisClass:
        accepted = host->setVisClass(value.enumeration);
        break;
    case RetrieveStep:
        accepted = host->setRetrieveStep(value.uint64);
        break;
    case RetainOldStep:
        accepted = host->setRetain(value.integerRange != 0);
        break;
    // Only DroppedStep gets here: name and placement have returned and indices past the table were
    // refused. A new edprop needs its own case, or its value would be set as the dropped step.
    default:
        accepted = host->setDroppedStep(value.uint64);
        break;
    }
    return accepted ? EdpropSetResultOk : EdpropSetResultUnusableValue;
}

PixEditableObject* Paintgun4Editable::child(u32 index)
{
    FidInnerScope inside(owner_);
    // Null for an index past the last child; the owner may also answer null, which
    // resetToDefaults() allows for.
    return index < ChildCount ? owner_->editedChild(index) : nullptr;
}

const WChar* Paintgun4Editable::childDescription(u32 index)
{
    static const WChar* const names[ChildCount] = {u"Default Ammo", u"Art Files", u"Grab Helper"};
    return index < ChildCount ? names[index] : nullptr;
}

const WChar* Paintgun4Editable::childEditableName(u32 index)
{
    // The paths in resetToDefaults() begin with two of these names, so change them together.
    static const WChar* const names[ChildCount] = {u"ammoHelper", u"artHelper", u"grabHelper"};
    return index < ChildCount ? names[index] : nullptr;
}

// Reads nothing from the gun. False means there is no default, and resetToDefaults() then leaves
// that edprop alone.
bool Paintgun4Editable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    switch (index) {
    case ObjectName:
        out->type = EdpropTypeString;
        out->string = StringIdToStringIdLeaky(GetStringId(u"Paintgun"));
        return true;
    case ProductId:
    case OwnerDoid:
        Number(out, EdpropTypeDoid, 0);
        return true;
    case VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = DefaultVisClass;
        return true;
    case RetrieveStep:
    case DroppedStep:
        Number(out, EdpropTypeUint64, 0);
        return true;
    case RetainOldStep:
        Integer(out, 0);
        return true;
    // The placement has no default; nor has an index past the table.
    default:
        return false;
    }
}

void Paintgun4Editable::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(owner_);
    for (u32 i = 0; i < Paintgun4StandardEdpropCount; ++i) {
        EdpropValue v;
        if (i == PosOrDel) {
            // Without a given position the gun stays where it is.
            if (position == nullptr)
                continue;
            v.type = EdpropTypePosOrDel;
            v.posOrDel = *position;
        } else if (!defaultEdpropValue(i, &v)) {
            continue;
        }
        // The result is not looked at, so one refused default does not stop the others. With no
        // host record, for example, the visibility class keeps its value while the name is still
        // reset.
        setEdpropValue(i, v);
    }
    for (u32 i = 0; i < ChildCount; ++i)
        if (PixEditableObject* c = child(i))
            c->resetToDefaults(position);
    // Written after the children's own resets, which could otherwise replace the model and icon
    // chosen for this gun.
    SetChildText(this, u"artHelper/modelName", u"Paintgun/paintgun2.model");
    SetChildText(this, u"grabHelper/icon", u"Icon/ico_paintgun.png");
    // Comes last so that the owner resyncs with the values just set.
    owner_->resyncAfterEdit();
}

WChar* PaintgunAmmoHelperEditable::kindText(WChar* buffer) { return CopyKind(buffer, u"PaintgunAmmoHelper"); }

void* PaintgunAmmoHelperEditable::getInterface(const StringId& name, int index)
{
    return InterfaceQueryMatches<PixEditableObject>(name, index) ? static_cast<PixEditableObject*>(this) : nullptr;
}

u32 PaintgunAmmoHelperEditable::numEdprops() { return PaintgunAmmoHelperEdpropCount; }

const EdpropTypeDesc* PaintgunAmmoHelperEditable::edpropTypeDescs()
{
    InitPaintgunAmmoHelperEdprops();
    return PaintgunAmmoHelperEdpropTable;
}

bool PaintgunAmmoHelperEditable::getEdpropValue(u32 index, EdpropValue* out) { return helper_->getEdprop(index, out); }

EdpropSetResult PaintgunAmmoHelperEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    return helper_->setEdprop(index, value);
}

// The position is not used; resetEdprops() takes none.
void PaintgunAmmoHelperEditable::resetToDefaults(EdpropPosOrDel*) { helper_->resetEdprops(); }

bool PaintgunAmmoHelperEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    return helper_->defaultEdprop(index, out);
}
