/*
 * Describes the ball's edprops and turns each one set into a change of the part store or a call on
 * the owner. The descriptor table is built once and serves three uses: its types gate every value
 * set, its integer ranges bound the small integers, and the defaults take their type from it. A
 * set value passes the index and type checks first, then a switch on the index picks its
 * destination. Values kept in the store travel as one part through setLocal, whose answer becomes
 * the send hint for the caller.
 */
#include "Store/ZamtaBallEdprops.h"

#include "LogApi/Log.h"
#include "Store/ZamtaBallPhysics.h"

#include <array>

static LogFacilityHandle sLog(u"ZamtaBall");

namespace {

EdpropTypeDesc Desc(const WChar* id, const WChar* category, EdpropType type, u64 flags = 0)
{
    EdpropTypeDesc d;
    d.type = type;
    d.editableId = id;
    d.name = id;
    d.category = category;
    d.flags = flags;
    return d;
}

// The limits are narrowed from double to float here, for the descriptor only; a float being set is
// judged by ZamtaBallCheckFloatEdprop instead.
EdpropTypeDesc FloatDesc(const ZamtaBallFloatEdprop& e)
{
    EdpropTypeDesc d = Desc(e.name, u"Uncategorized", EdpropTypeFloatRange);
    d.floatRange = {static_cast<float>(e.minimum), static_cast<float>(e.maximum), static_cast<float>(e.step), {0, 0}};
    return d;
}

// A row's position is its edprop index, so the order must match the enum: the five float rows fill
// indices 4 to 8, between color (3) and productId (9). A row moved or inserted would shift the
// type check and default type of those after it.
std::array<EdpropTypeDesc, ZamtaBallEdpropCount> MakeTable()
{
    const ZamtaBallFloatEdprop* f = ZamtaBallFloatEdprops();
    std::array<EdpropTypeDesc, ZamtaBallEdpropCount> t = {
        Desc(u"objectName", u"Standard", EdpropTypeString),
        Desc(u"posOrDel", u"Standard", EdpropTypePosOrDel, 1),
        Desc(u"addBall", u"Uncategorized", EdpropTypeIntegerRange),
        Desc(u"color", u"Uncategorized", EdpropTypeRgb8BitColor),
        FloatDesc(f[0]),
        FloatDesc(f[1]),
        FloatDesc(f[2]),
        FloatDesc(f[3]),
        FloatDesc(f[4]),
        Desc(u"productId", u"Product", EdpropTypeDoid),
        Desc(u"ownerDoid", u"Owner", EdpropTypeDoid, 4),
        Desc(u"visClass", u"Standard", EdpropTypeIntegerRange),
        Desc(u"retrieveStep", u"Standard", EdpropTypeUint64),
        Desc(u"retainOldStep", u"Standard", EdpropTypeIntegerRange),
        Desc(u"droppedStep", u"Standard", EdpropTypeUint64),
    };
    t[ZamtaBallEdpropObjectName].string.maxLength = 128;
    t[ZamtaBallEdpropAddBall].integerRange = {0, 1, 1, {0, 0}};
    t[ZamtaBallEdpropVisClass].integerRange = {0, 127, 1, {0, 0}};
    t[ZamtaBallEdpropRetainOldStep].integerRange = {0, 1, 1, {0, 0}};
    return t;
}

EdpropSetResult Refused()
{
    return EdpropSetResultUnusableValue;
}

// Turns the owner's yes or no into a result; visClass and retainOldStep skip this, since the owner
// already answers those with a result of its own.
EdpropSetResult Answer(bool yes)
{
    return yes ? EdpropSetResultOk : EdpropSetResultUnusableValue;
}

// Both ends are included, and the step is not looked at, which loses nothing while the integer
// ranges have a step of 1.
bool InRange(const EdpropTypeDesc& d, s32 v)
{
    return v >= d.integerRange.minimum && v <= d.integerRange.maximum;
}

}  // namespace

const EdpropTypeDesc* ZamtaBallEdpropTable()
{
    // Built on the first call, so the float edprops are not read during static initialisation, and
    // the returned pointer stays good from then on.
    static const std::array<EdpropTypeDesc, ZamtaBallEdpropCount> table = MakeTable();
    return table.data();
}

EdpropValue ZamtaBallEdpropDefault(u32 index)
{
    EdpropValue v;
    // An index past the table gives back a plain EdpropValue with its type never assigned.
    if (index >= ZamtaBallEdpropCount)
        return v;
    v.type = ZamtaBallEdpropTable()[index].type;
    switch (index) {
    case ZamtaBallEdpropObjectName:
        v.string = StringIdToStringIdLeaky(GetStringId(u"ZamtaBall"));
        break;
    case ZamtaBallEdpropColor:
        SetEdpropValueFromRgb8BitColor(&v, 0xFFFFFF);
        break;
    case ZamtaBallEdpropVisClass:
        v.integerRange = 2;
        break;
    default:
        // Finds the float edprop by its own index field, not by its position; an index that
        // matches none, such as addBall, keeps what EdpropValue was constructed with.
        for (int i = 0; i < ZamtaBallFloatEdpropCount; ++i)
            if (ZamtaBallFloatEdprops()[i].index == static_cast<int>(index))
                v.floatRange = static_cast<float>(ZamtaBallFloatEdprops()[i].defaultValue);
        break;
    }
    return v;
}

EdpropSetResult ZamtaBallSetEdprop(u32 index, const EdpropValue& value, ZamtaBallPartStore* store, bool operating,
                                   PixZamtaBallPartHandler* handler, PixZamtaBallEdpropOwner* owner, u64 doid,
                                   bool* sendSoon)
{
    if (index >= ZamtaBallEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    const EdpropTypeDesc& desc = ZamtaBallEdpropTable()[index];
    if (value.type != desc.type)
        return Refused();
    ZamtaBallDasp part{};
    bool soon = false;
    switch (index) {
    case ZamtaBallEdpropObjectName:
        part.code = ZamtaBallPartName;
        part.name.name = value.string;
        soon = store->setLocal(part, operating, handler);
        break;
    case ZamtaBallEdpropPosOrDel: {
        EdpropPosOrDel placement = value.posOrDel;
        // Works on a copy because the mode may change: 2 is logged and goes on as 3, while 4 is
        // refused before the layer or the owner is touched.
        if (placement.posMode == 2) {
            ZLOG(sLog, 4, u"ZamtaBall does not support being carriedAndOut. It is assuming carriedAndHidden.");
            placement.posMode = 3;
        } else if (placement.posMode > 3) {
            ZLOG(sLog, 4, u"ZamtaBall::setEdpropPosOrDel: doid %llu, bad posMode %d\n",
                 static_cast<unsigned long long>(doid), static_cast<int>(placement.posMode));
            return Refused();
        }
        store->setGlobalLayer(placement.layer);
        // Without an owner the layer is still stored and the result is Ok, unlike the owner's
        // other edprops, which are refused then.
        if (owner != nullptr)
            owner->placeBall(placement);
        break;
    }
    case ZamtaBallEdpropAddBall:
        if (!InRange(desc, value.integerRange))
            return Refused();
        part.code = ZamtaBallPartHackBall;
        part.hackBall = static_cast<u32>(value.integerRange);
        soon = store->setLocal(part, operating, handler);
        break;
    case ZamtaBallEdpropColor:
        part.code = ZamtaBallPartColor;
        SetRgb8BitColorFromEdpropValue(&part.color.color, value);
        // Keeps the low 24 bits, so 0xFF123456 is stored as 0x123456.
        part.color.color &= 0xFFFFFF;
        soon = store->setLocal(part, operating, handler);
        break;
    case ZamtaBallEdpropProductId:
        return owner != nullptr ? Answer(owner->setProductId(value.doid)) : Refused();
    case ZamtaBallEdpropOwnerDoid:
        return owner != nullptr ? Answer(owner->setOwnerDoid(value.doid)) : Refused();
    case ZamtaBallEdpropVisClass:
        if (!InRange(desc, value.integerRange))
            return Refused();
        return owner != nullptr ? owner->setVisClass(static_cast<u32>(value.integerRange)) : Refused();
    case ZamtaBallEdpropRetrieveStep:
        return owner != nullptr ? Answer(owner->setRetrieveStep(value.uint64)) : Refused();
    case ZamtaBallEdpropRetainOldStep:
        if (!InRange(desc, value.integerRange))
            return Refused();
        return owner != nullptr ? owner->setRetainOldStep(value.integerRange) : Refused();
    case ZamtaBallEdpropDroppedStep:
        return owner != nullptr ? Answer(owner->setDroppedStep(value.uint64)) : Refused();
    // Indices 4 to 8 arrive here, the others having cases of their own.
    default: {
        double stored = 0.0;
        if (!ZamtaBallCheckFloatEdprop(static_cast<int>(index), value.floatRange, &stored))
            return Refused();
        // The physical part carries all five values together, so one edprop is changed on top of
        // the current ones. The copy replaces the whole record, code included, which is why the
        // code is set after it.
        part = store->values();
        part.code = ZamtaBallPartPhys;
        // With no physical part held yet, the other four values start from their defaults: setting
        // only the mass also stores the default radius, restitution and frictions. The initialiser
        // takes f[4] before f[3], so the part's field order differs from the table's.
        if (!store->held(ZamtaBallPartPhys)) {
            const ZamtaBallFloatEdprop* f = ZamtaBallFloatEdprops();
            part.phys = {f[0].defaultValue, f[1].defaultValue, f[2].defaultValue, f[4].defaultValue, f[3].defaultValue};
        }
        double* field = index == ZamtaBallEdpropRadius          ? &part.phys.radius
                        : index == ZamtaBallEdpropMass          ? &part.phys.mass
                        : index == ZamtaBallEdpropRestitution   ? &part.phys.restitution
                        : index == ZamtaBallEdpropStaticFriction ? &part.phys.staticSurfaceFriction
                                                                 : &part.phys.dynamicSurfaceFriction;
        *field = stored;
        soon = store->setLocal(part, operating, handler);
        break;
    }
    }
    // Reached by the placement, which reports false, and by values that went through setLocal. The
    // early returns, refusals and owner answers alike, leave *sendSoon as the caller had it, so it
    // needs a value beforehand.
    if (sendSoon != nullptr)
        *sendSoon = soon;
    return EdpropSetResultOk;
}
