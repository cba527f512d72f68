/*
 * Maps the editor's numbered edprops onto the pylon's stored record. The descriptor table, the
 * getter, the setter and the defaults share one index order, so an index means the same edprop in
 * each. Each first asks Standard() whether the shared Wob helpers handle the index, then sorts the
 * rest into flags, shape, poll time and lengths. Reads come from owner_->store() or the owner's
 * accessors. Writes go through the owner, or its content's dira for four of the standard edprops,
 * after the value's type and range have been checked here.
 */
#include "DataWarehousePylon/DataWarehousePylonEditable.h"

#include "DataWarehousePylon/DataWarehousePylon.h"
#include "ContentVp/ContentVp1.h"
#include "Fid/Fid.h"
#include "Swob/SwobEdprops.h"
#include "ZoneDira/WobStandardEdprops.h"

namespace {

// The order is a contract: ids and labels below are listed in it, and the range tests need the
// flags (3 to 5), the lengths (8 to 13) and the last four standard edprops (14 to 17) to stay
// contiguous.
enum Index : u32
{
    kObjectName,
    kPosOrDel,
    kHeading,
    kRecordingOn,
    kRecordVehicles,
    kRecordTools,
    kPollTime,
    kShape,
    kSphereRadius,
    kBoxWidth,
    kBoxHeight,
    kBoxLength,
    kConeHeight,
    kConeRadius,
    kVisClass,
    kRetrieveStep,
    kRetainOldStep,
    kDroppedStep,
};

// Indexed by PylonShape value, so the order must follow Sphere 0, Box 1, Cone 2.
const WChar* const ShapeNames[3] = {u"Sphere", u"Box", u"Cone"};

// The standard edprop at index, if it is one.
bool Standard(u32 index, WobEdprop* which)
{
    switch (index) {
    case kObjectName: *which = WobEdprop::ObjectName; return true;
    case kPosOrDel: *which = WobEdprop::PosOrDel; return true;
    case kHeading: *which = WobEdprop::Heading; return true;
    case kVisClass: *which = WobEdprop::VisClass; return true;
    case kRetrieveStep: *which = WobEdprop::RetrieveStep; return true;
    case kRetainOldStep: *which = WobEdprop::RetainOldStep; return true;
    case kDroppedStep: *which = WobEdprop::DroppedStep; return true;
    // which is left as it was, so callers may use it only after true.
    default: return false;
    }
}

// Falls through to PylonRecordTools for any other index; call it only once IsFlag has accepted the
// index.
u32 FlagBit(u32 index)
{
    return index == kRecordingOn ? PylonRecordingOn : index == kRecordVehicles ? PylonRecordVehicles : PylonRecordTools;
}

// Turns the six length indices into 0 to 5: kBoxHeight is 10 and gives 2. PylonLength has to keep
// the same order as Index. Only meaningful for an index that IsLength would accept.
PylonLength LengthOf(u32 index)
{
    return static_cast<PylonLength>(index - kSphereRadius);
}

bool IsFlag(u32 index)
{
    return index >= kRecordingOn && index <= kRecordTools;
}

bool IsLength(u32 index)
{
    return index >= kSphereRadius && index <= kConeRadius;
}

// The type is tested first, so floatRange is read only when the value holds one. Both bounds are
// included, and a NaN fails the comparisons and is refused.
bool FloatIn(const EdpropValue& v, double lo, double hi)
{
    return v.type == EdpropTypeFloatRange && v.floatRange >= lo && v.floatRange <= hi;
}

}  // namespace

const EdpropTypeDesc* DataWarehousePylonEdpropTypeDescs()
{
    static const EdpropTypeDesc* const table = [] {
        // Static as well, so the pointer the lambda returns stays valid after it ends.
        static EdpropTypeDesc t[DataWarehousePylonEdpropCount];
        const WChar* const ids[DataWarehousePylonEdpropCount] = {
            u"objectName", u"posOrDel",   u"heading",   u"recordingOn", u"recordVehicles", u"recordTools",
            u"pollTime",   u"shape",      u"sphereRadius", u"boxWidth",  u"boxHeight",      u"boxLength",
            u"coneHeight", u"coneRadius", u"visClass",  u"retrieveStep", u"retainOldStep", u"droppedStep"};
        const WChar* const labels[DataWarehousePylonEdpropCount] = {
            u"objectName",   u"posOrDel",   u"heading",     u"pylon turned on?", u"record vehicles?", u"record tools?",
            u"poll freq.(s)", u"shape",     u"sphere radius", u"box width",      u"box height",       u"box length",
            u"cone height",  u"cone radius", u"visClass",   u"retrieveStep",     u"retainOldStep",    u"droppedStep"};
        for (u32 i = 0; i < DataWarehousePylonEdpropCount; ++i) {
            EdpropTypeDesc* d = &t[i];
            WobEdprop which{};
            // Only the standard edprops from index 14 on get this category; name, position and
            // heading come earlier and stay uncategorized.
            const WChar* category = i >= kVisClass ? u"Standard" : u"Uncategorized";
            if (Standard(i, &which)) {
                InitWobEdpropTypeDesc(d, which, ids[i], labels[i], category);
                continue;
            }
            d->filename = {};
            if (IsFlag(i)) {
                InitSwobBooleanEdpropTypeDesc(d);
            } else if (i == kPollTime) {
                // setEdpropValue tests against the same 0.5 and 3600; change both together, or the
                // editor will offer values the setter refuses.
                EdpropSetFloatRange(d, 0.5, 3600.0, 0.5);
            } else if (i == kShape) {
                d->type = EdpropTypeEnumeration;
                d->enumeration.count = 3;
                d->enumeration.names = ShapeNames;
            } else {
                // What is left here is the six lengths, whose limits are likewise repeated in
                // setEdpropValue.
                EdpropSetFloatRange(d, 0.2, 1001.0, 0.2);
            }
            d->editableId = ids[i];
            d->name = labels[i];
            d->category = category;
            d->flags = 0;
        }
        return t;
    }();
    return table;
}

bool DataWarehousePylonEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope inside(owner_);
    const DataWarehousePylonDaspStore& s = owner_->store();
    WobEdprop which{};
    if (Standard(index, &which))
        return GetWobEdpropValue(s, owner_->position(), which, out);
    if (IsFlag(index)) {
        out->type = EdpropTypeIntegerRange;
        // Reduces the masked word to 0 or 1, whichever bit the flag occupies.
        out->integerRange = (s.fieldsInUseBits & FlagBit(index)) != 0 ? 1 : 0;
        return true;
    }
    if (index == kShape) {
        out->type = EdpropTypeEnumeration;
        out->enumeration = s.shape;
        return true;
    }
    // Set before the index is known to be valid: an index past the table returns false with the
    // type already written and no value.
    out->type = EdpropTypeFloatRange;
    if (index == kPollTime) {
        out->floatRange = static_cast<float>(s.secondsBetweenPolls);
        return true;
    }
    // Guards LengthOf, which would otherwise cast an index of 18 or more to a length that does not
    // exist.
    if (IsLength(index)) {
        out->floatRange = static_cast<float>(owner_->length(LengthOf(index)));
        return true;
    }
    return false;
}

EdpropSetResult DataWarehousePylonEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope inside(owner_);
    // Needed first, because the last return below takes every index not yet handled for a length.
    if (index >= DataWarehousePylonEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    const auto result = [](bool ok) { return ok ? EdpropSetResultOk : EdpropSetResultUnusableValue; };
    WobEdprop which{};
    if (Standard(index, &which)) {
        // Has to precede the switch, whose cases read string, posOrDel or floatRange without
        // testing the type themselves.
        if (!CheckWobEdpropValue(which, value))
            return EdpropSetResultUnusableValue;
        switch (which) {
        case WobEdprop::ObjectName: return result(owner_->setObjectName(StringId(value.string)));
        case WobEdprop::PosOrDel:
            // Any placement outcome other than Ok reaches the editor as an unusable value.
            return result(owner_->setPosition(value.posOrDel.position, value.posOrDel.layer,
                                              value.posOrDel.posMode != 0) == WobPlaceResult::Ok);
        case WobEdprop::Heading: return result(owner_->setHeading(value.floatRange));
        // Visibility class and the three retrieval steps are set on the content's dira, and that
        // call's own result is passed on unchanged.
        default: return SetWobAdminEdprop(owner_->contentVp()->ownDira(), which, value);
        }
    }
    if (IsFlag(index)) {
        if (!CheckSwobBooleanEdpropValue(value))
            return EdpropSetResultUnusableValue;
        const u32 bits = owner_->store().fieldsInUseBits;
        // setFieldsInUse takes the whole word, so the current bits are read first and only this
        // flag's are changed; the other flags survive.
        owner_->setFieldsInUse(value.integerRange != 0 ? bits | FlagBit(index) : bits & ~FlagBit(index));
        return EdpropSetResultOk;
    }
    // No range test is made here: once the type matches, setShape's answer decides.
    if (index == kShape)
        return result(value.type == EdpropTypeEnumeration && owner_->setShape(value.enumeration));
    if (index == kPollTime)
        return result(FloatIn(value, 0.5, 3600.0) && owner_->setPollTime(value.floatRange));
    return result(FloatIn(value, 0.2, 1001.0) && owner_->setLength(LengthOf(index), value.floatRange));
}

void DataWarehousePylonEditable::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope inside(owner_);
    // The position's index goes along because its value comes from the caller.
    resetEdprops(DataWarehousePylonEdpropCount, kPosOrDel, position);
}

bool DataWarehousePylonEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= DataWarehousePylonEdpropCount)
        return false;
    WobEdprop which{};
    if (Standard(index, &which))
        return WobEdpropDefault(which, u"DataWarehousePylon", SwobVisClassEdpropEnumInternalInvisible, out);
    // All three flags default to on.
    if (IsFlag(index)) {
        out->type = EdpropTypeIntegerRange;
        out->integerRange = 1;
    } else if (index == kShape) {
        out->type = EdpropTypeEnumeration;
        out->enumeration = PylonShapeSphere;
    } else {
        out->type = EdpropTypeFloatRange;
        // The poll default is the shortest interval the setter accepts; the six lengths share 10,
        // well inside 0.2 to 1001.
        out->floatRange = index == kPollTime ? 0.5f : 10.0f;
    }
    return true;
}
