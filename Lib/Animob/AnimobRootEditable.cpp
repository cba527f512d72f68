/*
 * Presents an animated object's root to an editor as a table of indexed properties and three child
 * objects. Reads gather values from the root, its replicated state and its placement. Writes pass
 * a type and limit check, then go to whoever holds the value: the root for lock, name and
 * configuration file, the placement setter, or the host record for the rest. A reset reuses this
 * write path with the default values, then resets the children and lastly the root.
 */
#include "Animob/AnimobRootEditable.h"

#include "Animob/AnimobRoot.h"
#include "Animob/AnimobRootEdprops.h"
#include "Dira/PixDiraAdmin.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/NullEditableObjects.h"
#include "Fid/Fid.h"
#include "Swob/SwobEdprops.h"

#include <cstring>
#include <string>

namespace {

// These are positions in the table that InitAnimalRootEdpropTypeDescs builds, so both orders must
// change together. setEdpropValue also relies on the first three being the lowest values when it
// tests index <= ObjectName.
enum : u32
{
    DoesUnlock,
    IsLocked,
    ObjectName,
    PosOrDel,
    Aconf,
    ProductId,
    OwnerDoid,
    VisClass,
    RetrieveStep,
    RetainOldStep,
    DroppedStep,
};

constexpr u32 ObjectNameMax = 128;
constexpr double PlacementMaxDistance = 3000000.0;
constexpr u32 DefaultVisClass = 2;

u32 TextLength(const WChar* text)
{
    return text != nullptr ? static_cast<u32>(std::char_traits<WChar>::length(text)) : 0;
}

void Integer(EdpropValue* out, s32 v)
{
    out->type = EdpropTypeIntegerRange;
    out->integerRange = v;
}

// A type other than EdpropTypeString fills the filename member. The text goes through c_str(), so
// it is cut at an embedded null character.
void Text(EdpropValue* out, EdpropType type, const std::u16string& text)
{
    out->type = type;
    const StringIdLeaky id = StringIdToStringIdLeaky(StringId(text.c_str()));
    if (type == EdpropTypeString)
        out->string = id;
    else
        out->filename = id;
}

void Number(EdpropValue* out, EdpropType type, u64 v)
{
    out->type = type;
    if (type == EdpropTypeDoid)
        out->doid = v;
    else
        out->uint64 = v;
}

// Modes above 1 skip the distance check and are left to setPlacement to judge. For the others
// squares are compared, which saves a square root; a NaN coordinate makes the comparison false and
// is refused.
bool PlacementAcceptable(const EdpropPosOrDel& p)
{
    if (p.posMode > 1)
        return true;
    return p.position.lengthSquared() <= PlacementMaxDistance * PlacementMaxDistance;
}

// The value passes the entry's limits.
bool WithinLimits(u32 index, const EdpropValue& v)
{
    // The name and placement cases read their member without testing v.type, so the caller must
    // have matched the type already. A name of exactly 128 characters passes; product, owner and
    // the two step entries have no limit here.
    switch (index)
    {
    case DoesUnlock:
    case IsLocked:
    case RetainOldStep: return CheckAnimobBooleanEdpropValue(v);
    case ObjectName: return TextLength(v.string.chars()) <= ObjectNameMax;
    case PosOrDel: return PlacementAcceptable(v.posOrDel);
    case Aconf: return CheckAnimobAconfFilenameEdpropValue(v);
    case VisClass: return CheckSwobVisClassEdpropValue(v);
    default: return true;
    }
}

} // namespace

AnimobRootEditable::AnimobRootEditable(PixAnimobEditableRoot* root) : root_(root) {}

// Only the placeholder made by empty() is owned; the root and the children it hands out are
// borrowed.
AnimobRootEditable::~AnimobRootEditable()
{
    if (empty_)
        static_cast<PoxEmptyEditableObject*>(empty_)->deleteMe();
}

// One placeholder is made on first need and shared by the missing children. If making it fails,
// the global null object is returned but not stored, so the destructor leaves it alone and the
// next call tries again.
PixEditableObject* AnimobRootEditable::empty()
{
    if (!empty_)
        empty_ = NewEmptyEditableObject();
    return empty_ ? empty_ : GetNullEditableObject();
}

WChar* AnimobRootEditable::kindText(WChar* buffer)
{
    // 11 is the ten letters plus the terminating null, so the buffer must hold at least 11
    // characters.
    std::char_traits<WChar>::copy(buffer, u"AnimalRoot", 11);
    return buffer;
}

u64 AnimobRootEditable::doid()
{
    return root_->editedDoid();
}

void* AnimobRootEditable::getInterface(const StringId& name, int index)
{
    return InterfaceQueryMatches<PixEditableObject>(name, index) ? static_cast<PixEditableObject*>(this) : nullptr;
}

RunMode AnimobRootEditable::runMode()
{
    return root_->editedRunMode();
}

u32 AnimobRootEditable::numEdprops()
{
    FidInnerScope inside(root_);
    return AnimalRootEdpropCount;
}

const EdpropTypeDesc* AnimobRootEditable::edpropTypeDescs()
{
    FidInnerScope inside(root_);
    return InitAnimalRootEdpropTypeDescs();
}

bool AnimobRootEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(root_);
    AnimalRoot* r = root_->editedRoot();
    const AnimalRootDaspStore& s = r->state();
    switch (index)
    {
    case DoesUnlock: Integer(out, static_cast<s32>(s.lock.doesUnlock)); return true;
    case IsLocked: Integer(out, static_cast<s32>(s.lock.isLocked)); return true;
    case ObjectName: Text(out, EdpropTypeString, r->displayName()); return true;
    case PosOrDel:
        out->type = EdpropTypePosOrDel;
        return root_->placement(&out->posOrDel);
    case Aconf: Text(out, EdpropTypeFilename, r->aconfFileName()); return true;
    case ProductId: Number(out, EdpropTypeDoid, s.dStatic.productId); return true;
    case OwnerDoid: Number(out, EdpropTypeDoid, s.dStatic.ownerDoid); return true;
    case VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = s.dStatic.visClass;
        return true;
    case RetrieveStep: Number(out, EdpropTypeUint64, s.retrieve.step); return true;
    case RetainOldStep: Integer(out, static_cast<s32>(s.retrieve.retain)); return true;
    case DroppedStep: Number(out, EdpropTypeUint64, s.retrieve.droppedStep); return true;
    default: return false;
    }
}

EdpropSetResult AnimobRootEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(root_);
    // The order matters: the index is bounded before it selects a table entry, and the type is
    // matched before WithinLimits reads the member.
    if (index >= AnimalRootEdpropCount || value.type != InitAnimalRootEdpropTypeDescs()[index].type
        || !WithinLimits(index, value))
        return EdpropSetResultUnusableValue;
    AnimalRoot* r = root_->editedRoot();
    // editLock takes both lock fields at once, so the half not being edited is passed back from
    // this copy. With isLocked 1 and doesUnlock 0, setting DoesUnlock to 1 calls editLock(1, 1).
    const AnimalRootDaspLock lock = r->state().lock;
    if (index <= ObjectName || index == Aconf)
    {
        switch (index)
        {
        case DoesUnlock: r->editLock(lock.isLocked, static_cast<u32>(value.integerRange)); break;
        case IsLocked: r->editLock(static_cast<u32>(value.integerRange), lock.doesUnlock); break;
        case ObjectName:
        {
            const WChar* text = value.string.chars();
            r->editDisplayName(text != nullptr ? text : u"");
            break;
        }
        // Only Aconf gets here. The length check has passed, but the root can still refuse the
        // name, and then nothing changes.
        default:
        {
            const WChar* text = value.filename.chars();
            if (!r->editAconfFileName(text != nullptr ? text : u""))
                return EdpropSetResultUnusableValue;
            break;
        }
        }
        return EdpropSetResultOk;
    }
    if (index == PosOrDel)
        return root_->setPlacement(value.posOrDel) ? EdpropSetResultOk : EdpropSetResultUnusableValue;
    // The remaining entries are read from the replicated state but written through the host
    // record, so without a record they can be read and not edited.
    PixDiraAdmin* host = root_->hostRecord();
    if (!host)
        return EdpropSetResultUnusableValue;
    bool accepted = false;
    switch (index)
    {
    case ProductId: accepted = host->setProductId(value.doid); break;
    case OwnerDoid: accepted = host->setOwnerDoid(value.doid); break;
    case VisClass: accepted = host->setVisClass(value.enumeration); break;
    case RetrieveStep: accepted = host->setRetrieveStep(value.uint64); break;
    case RetainOldStep: accepted = host->setRetain(value.integerRange != 0); break;
    default: accepted = host->setDroppedStep(value.uint64); break;
    }
    return accepted ? EdpropSetResultOk : EdpropSetResultUnusableValue;
}

PixEditableObject* AnimobRootEditable::child(u32 index)
{
    FidInnerScope inside(root_);
    PixEditableObject* c = nullptr;
    switch (index)
    {
    case 0: c = root_->grabHelperEditable(); break;
    case 1: c = root_->simulatorStateEditable(); break;
    case 2: c = root_->brainOnlyStateEditable(); break;
    default: return nullptr;
    }
    return c ? c : empty();
}

const WChar* AnimobRootEditable::childDescription(u32 index)
{
    static const WChar* const names[] = {u"Grab Helper", u"Persistent simulator state", u"Persistent brain-only state"};
    return index < 3 ? names[index] : nullptr;
}

const WChar* AnimobRootEditable::childEditableName(u32 index)
{
    // Same order as the switch in child(): index 2, for example, is the brain-only state.
    static const WChar* const names[] = {u"grabHelper", u"persistentSimulatorState", u"serverSecret"};
    return index < 3 ? names[index] : nullptr;
}

bool AnimobRootEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(root_);
    switch (index)
    {
    case DoesUnlock:
    case IsLocked:
    case RetainOldStep: Integer(out, 0); return true;
    case ObjectName: Text(out, EdpropTypeString, u""); return true;
    case Aconf:
    {
        const char16_t* name = root_->editedRoot()->defaultAconfName();
        Text(out, EdpropTypeFilename, name != nullptr ? name : u"");
        return true;
    }
    case ProductId:
    case OwnerDoid: Number(out, EdpropTypeDoid, 0); return true;
    case VisClass:
        out->type = EdpropTypeEnumeration;
        out->enumeration = DefaultVisClass;
        return true;
    case RetrieveStep:
    case DroppedStep: Number(out, EdpropTypeUint64, 0); return true;
    // The placement has no default; so has no index past the table.
    default: return false;
    }
}

void AnimobRootEditable::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(root_);
    // Without a position, a value-initialized placement is used for the object and passed to the
    // children as well.
    EdpropPosOrDel at{};
    if (position)
        at = *position;
    for (u32 i = 0; i < AnimalRootEdpropCount; ++i)
    {
        EdpropValue v;
        if (i == PosOrDel)
        {
            v.type = EdpropTypePosOrDel;
            v.posOrDel = at;
        }
        else if (!defaultEdpropValue(i, &v))
            continue;
        // The result is ignored: a refused entry, such as the owner when there is no host record,
        // does not stop the loop.
        setEdpropValue(i, v);
    }
    for (u32 i = 0; i < numChildren(); ++i)
        if (PixEditableObject* c = child(i))
            c->resetToDefaults(&at);
    root_->resetAtCurrentStep(at);
}

int AnimobRootEditable::objectWord()
{
    return root_->editedModeWord();
}
