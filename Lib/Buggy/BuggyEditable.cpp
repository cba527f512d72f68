// The buggy's editor face: its 77 edprops read from and written into the state record, their
// defaults, the reset to defaults at a placement, and its editable children.
#include "Buggy/Buggy.h"
#include "Buggy/BuggyEdprops.h"

#include "Dira/PixDiraAdmin.h"
#include "Editor/EditableObjectFunctions.h"
#include "Editor/NullEditableObjects.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Parts/PartsFramework.h"
#include "Roviv/RovivPosOrDel.h"

namespace {

// The edprops handled here by name. These numbers are positions in BuggyEdpropTable, and together
// with the tuning rows in BuggyEdprops.cpp they cover 0 to 76 without overlap, so a new edprop
// must be added to one side or the other.
enum : u32
{
    ObjectName = 0,
    Script = 1,
    Chassis = 42,
    PosOrDel = 66,
    ResetPos = 69,
    ProductId = 71,
    OwnerDoid = 72,
    VisClass = 73,
    RetrieveStep = 74,
    RetainOldStep = 75,
    DroppedStep = 76,
};

// The fixed children come first in the numbering and the model's follow, so child 4 is the model's
// child 1. Changing this number shifts all of the model's children.
constexpr u32 FixedChildren = 3;
constexpr u32 LargeRecordsChild = 0;
constexpr u32 GrabHelperChild = 1;
constexpr u32 PartsChild = 2;
constexpr u32 DefaultVisClass = 2;
const Triple DefaultResetPos(-256101.67, 6620.57, 5996345.2);

// Both arrays are indexed by the child constants above and must stay in their order.
const WChar* const ChildLabels[FixedChildren] = {u"Override Data", u"Grab Helper", u"Parts Framework"};
const WChar* const ChildIds[FixedChildren] = {u"largeDaspMan", u"grabHelper", u"parts"};

EdpropValue Text(EdpropType type, StringIdLeaky id)
{
    EdpropValue v{};
    v.type = type;
    // A filename and a string are kept in different members, so a reader has to look at the type
    // first.
    if (type == EdpropTypeFilename)
        v.filename = id;
    else
        v.string = id;
    return v;
}

EdpropValue Text(EdpropType type, const WChar* text)
{
    return Text(type, StringIdToStringIdLeaky(GetStringId(text)));
}

EdpropValue Number(EdpropType type, u64 n)
{
    EdpropValue v{};
    v.type = type;
    // Enumerations and integer ranges are cut to 32 bits; kinds without a case keep all 64, as the
    // step values need.
    switch (type) {
    case EdpropTypeDoid:
        v.doid = n;
        break;
    case EdpropTypeEnumeration:
        v.enumeration = static_cast<u32>(n);
        break;
    case EdpropTypeIntegerRange:
        v.integerRange = static_cast<s32>(n);
        break;
    default:
        v.uint64 = n;
        break;
    }
    return v;
}

EdpropType KindOf(u32 index)
{
    return BuggyEdpropTable()[index].type;
}

// Sets a child's text edprop by its path, when the path names one.
void SetChildText(PixEditableObject* root, const WChar* path, const WChar* text)
{
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    // A path that does not resolve, or an index beyond the owner's edprops, ends quietly: the
    // caller is not told.
    if (ResolveEdpropPathRecursive(path, root, &owner, &index) != Ok || owner == nullptr ||
        index >= owner->numEdprops())
        return;
    const EdpropType type = owner->edpropTypeDescs()[index].type;
    if (type == EdpropTypeFilename || type == EdpropTypeString)
        owner->setEdpropValue(index, Text(type, text));
}

}  // namespace

WChar* Buggy::Editable::kindText(WChar* buffer)
{
    FidInnerScope inside(buggy_);
    const WChar* n = buggy_->cache_.namePresent && buggy_->cache_.name.name.chars() != nullptr
                         ? buggy_->cache_.name.name.chars()
                         : u"";
    size_t i = 0;
    // Stops one short of EditableObjectKindTextSize to leave room for the closing zero, so a
    // longer name is cut. The caller's buffer must hold that many characters.
    for (; n[i] != 0 && i + 1 < EditableObjectKindTextSize; ++i)
        buffer[i] = n[i];
    buffer[i] = 0;
    return buffer;
}

u32 Buggy::Editable::numEdprops() { return BuggyEdpropTableCount; }

const EdpropTypeDesc* Buggy::Editable::edpropTypeDescs()
{
    FidInnerScope inside(buggy_);
    return BuggyEdpropTable();
}

bool Buggy::Editable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(buggy_);
    if (index >= BuggyEdpropTableCount)
        return false;
    const BuggyDaspCache& c = buggy_->cache_;
    // Tuning edprops are answered first, which is why the switch below has cases only for the
    // rest.
    if (BuggyIsTuningEdprop(index))
        return BuggyGetTuningEdprop(buggy_->memberTuning(), index, out);
    switch (index) {
    case ObjectName:
        *out = Text(KindOf(index), c.name.name);
        return true;
    case Script:
        *out = Text(KindOf(index), c.script.filename);
        return true;
    case Chassis:
        *out = Text(KindOf(index), c.res.chassis);
        return true;
    case PosOrDel:
        *out = EdpropValue{};
        out->type = EdpropTypePosOrDel;
        out->posOrDel = buggy_->edpropPosOrDel();
        return true;
    case ResetPos: {
        // The reset position is stored with the tuning but is no tuning edprop: it is three
        // doubles, and the tuning rows each hold one number.
        const BuggyDaspResetPos& p = buggy_->memberTuning().physProps.resetPos;
        *out = EdpropValue{};
        out->type = EdpropTypeCartesianPos;
        out->cartesianPos = Triple(p.xPos, p.yPos, p.zPos);
        return true;
    }
    case ProductId:
        *out = Number(KindOf(index), c.dStatic.productId);
        return true;
    case OwnerDoid:
        *out = Number(KindOf(index), c.dStatic.ownerDoid);
        return true;
    case VisClass:
        *out = Number(KindOf(index), c.dStatic.visClass);
        return true;
    case RetrieveStep:
        *out = Number(KindOf(index), c.retrieve.step);
        return true;
    case RetainOldStep:
        *out = Number(KindOf(index), c.retrieve.retain);
        return true;
    case DroppedStep:
        *out = Number(KindOf(index), c.retrieve.droppedStep);
        return true;
    default:
        return false;
    }
}

EdpropSetResult Buggy::Editable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(buggy_);
    if (index >= BuggyEdpropTableCount)
        return EdpropSetResultUnidentifiableEdprop;
    // Checked before the paths split, so the code after it may read the member of value that
    // belongs to the edprop's type.
    if (value.type != KindOf(index))
        return EdpropSetResultUnusableValue;
    if (BuggyIsTuningEdprop(index)) {
        // Written into a copy of the tuning, which then re-tunes the buggy through its members.
        BuggyTuning tuning = buggy_->memberTuning();
        u32 changed = 0;
        // On a refusal the copy is simply dropped and the buggy keeps its old tuning. On success,
        // changed names the tuning members that scriptTuned has to deal with.
        if (BuggySetTuningEdprop(&tuning, index, value, &changed) != BuggyEdpropStored)
            return EdpropSetResultUnusableValue;
        buggy_->scriptTuned(tuning, changed);
        return EdpropSetResultOk;
    }
    return setOwn(index, value);
}

EdpropSetResult Buggy::Editable::setOwn(u32 index, const EdpropValue& value)
{
    BuggyDaspCache& c = buggy_->cache_;
    // The reset position skips the table's check; its type has already been matched by
    // setEdpropValue.
    if (index != ResetPos && !BuggyEdpropTableCheck(index, value))
        return EdpropSetResultUnusableValue;
    switch (index) {
    case ObjectName:
        // Written to the same cache field that getEdpropValue reads, then posted. The script and
        // the chassis below follow the same pattern.
        c.name.name = value.string;
        c.postName(&buggy_->stateUser_, 1);
        return EdpropSetResultOk;
    case Script:
        c.script.filename = value.filename;
        c.postScript(&buggy_->stateUser_, 1);
        return EdpropSetResultOk;
    case Chassis:
        c.res.chassis = value.filename;
        c.postRes(&buggy_->stateUser_, 1);
        return EdpropSetResultOk;
    case PosOrDel:
        // The placement is tried only if its value passes the check, and a failure of either gives
        // the same answer.
        return CheckRovivPosOrDelEdpropValue(value) && buggy_->setEdpropPosOrDel(value.posOrDel)
                   ? EdpropSetResultOk
                   : EdpropSetResultUnusableValue;
    case ResetPos: {
        BuggyTuning tuning = buggy_->memberTuning();
        tuning.physProps.resetPos = BuggyDaspResetPos{value.cartesianPos.x(), value.cartesianPos.y(), value.cartesianPos.z()};
        // Only the physProps bit is passed, since the rest of the tuning is an unchanged copy.
        buggy_->scriptTuned(tuning, BuggyTuningPhysProps);
        return EdpropSetResultOk;
    }
    default:
        break;
    }
    // The product, owner, visibility class and retrieval values belong to the host's record.
    PixDiraAdmin* host = hostRecord();
    if (host == nullptr)
        return EdpropSetResultUnusableValue;
    // The host decides whether these are taken. This method does not touch the cache, although
    // getEdpropValue reads the same values from there.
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
        // Any number but zero means retain, so 2 counts the same as 1.
        accepted = host->setRetain(value.integerRange != 0);
        break;
    case DroppedStep:
        accepted = host->setDroppedStep(value.uint64);
        break;
    default:
        return EdpropSetResultUnidentifiableEdprop;
    }
    return accepted ? EdpropSetResultOk : EdpropSetResultUnusableValue;
}

bool Buggy::Editable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(buggy_);
    if (index >= BuggyEdpropTableCount)
        return false;
    // A false answer means there is no default, and resetToDefaults then leaves that edprop as it
    // is.
    if (BuggyIsTuningEdprop(index))
        return BuggyTuningEdpropDefault(index, out);
    switch (index) {
    case ObjectName:
        *out = Text(KindOf(index), BuggyTypeName);
        return true;
    case Script:
        *out = Text(KindOf(index), BuggyDefaultScript);
        return true;
    case Chassis:
        *out = Text(KindOf(index), BuggyDefaultChassis);
        return true;
    case ResetPos:
        *out = EdpropValue{};
        out->type = EdpropTypeCartesianPos;
        out->cartesianPos = DefaultResetPos;
        return true;
    case ProductId:
    case OwnerDoid:
    case RetrieveStep:
    case RetainOldStep:
    case DroppedStep:
        *out = Number(KindOf(index), 0);
        return true;
    case VisClass:
        *out = Number(KindOf(index), DefaultVisClass);
        return true;
    // The placement has no default.
    default:
        return false;
    }
}

void Buggy::Editable::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(buggy_);
    // Each value goes through setEdpropValue, with the same checks and posts as an edit from
    // outside, so every tuning edprop re-tunes the buggy separately.
    for (u32 i = 0; i < BuggyEdpropTableCount; ++i) {
        EdpropValue v{};
        if (i == PosOrDel) {
            // Without a position the current placement is kept.
            if (position == nullptr)
                continue;
            v.type = EdpropTypePosOrDel;
            v.posOrDel = *position;
        } else if (!defaultEdpropValue(i, &v)) {
            continue;
        }
        // The result is not looked at, so one refused value does not stop the others from being
        // reset.
        setEdpropValue(i, v);
    }
    const u32 n = numChildren();
    for (u32 i = 0; i < n; ++i)
        if (PixEditableObject* c = child(i))
            c->resetToDefaults(position);
    // Comes after the children's own reset, which could otherwise overwrite the icon.
    SetChildText(this, u"grabHelper/icon", u"Icon/ico_buggy.png");
}

u32 Buggy::Editable::numChildren()
{
    FidInnerScope inside(buggy_);
    return FixedChildren + model()->numChildren();
}

PixEditableObject* Buggy::Editable::child(u32 index)
{
    FidInnerScope inside(buggy_);
    switch (index) {
    // The buggy keeps no large records and no grab helper: the editor is given the null object.
    case LargeRecordsChild:
    case GrabHelperChild:
        return GetNullEditableObject();
    case PartsChild:
        // The framework is made on demand, and only when parts are in use, so looking through the
        // children does not create one needlessly.
        return buggy_->partsInUse() ? buggy_->makePartsFramework()->editableObject() : GetNullEditableObject();
    default:
        // Takes off the three fixed children to get the model's own numbering: index 5 becomes 2.
        return model()->child(index - FixedChildren);
    }
}

const WChar* Buggy::Editable::childDescription(u32 index)
{
    FidInnerScope inside(buggy_);
    return index < FixedChildren ? ChildLabels[index] : model()->childDescription(index - FixedChildren);
}

const WChar* Buggy::Editable::childEditableName(u32 index)
{
    FidInnerScope inside(buggy_);
    return index < FixedChildren ? ChildIds[index] : model()->childEditableName(index - FixedChildren);
}

int Buggy::Editable::objectWord()
{
    FidInnerScope inside(buggy_);
    u32 version = buggy_->edpropChanges_;
    // The model's word is added above the low 16 bits, so a change in either part shows in the
    // sum: 5 edprop changes and a model word of 2 give 131077. Without a chassis model only the
    // buggy's own count is used.
    if (buggy_->chassis_.model() != nullptr)
        version += static_cast<u32>(model()->objectWord()) << 16;
    return static_cast<int>(version);
}

const WChar* Buggy::Editable::category(u32 index)
{
    FidInnerScope inside(buggy_);
    // The index is passed on as it is, unlike in child, where the fixed children are taken off
    // first.
    return model()->category(index);
}

int Buggy::Editable::categoryWord(u32 index)
{
    FidInnerScope inside(buggy_);
    return model()->categoryWord(index);
}

PixEditableObject* Buggy::Editable::model() { return GetNullEditableObject(); }

PixDiraAdmin* Buggy::Editable::hostRecord()
{
    // Null without an environment, a host manager or a record for this doid, and setOwn then
    // refuses the value. The cast is unchecked: the variable named hostMan must really hold a
    // PixHostMan.
    PixEnvironment* env = buggy_->environment_;
    auto* host = env != nullptr ? static_cast<PixHostMan*>(env->variable(GetStringId(u"hostMan"), nullptr)) : nullptr;
    return host != nullptr ? host->findDiraAdmin(buggy_->doid_) : nullptr;
}
