/*
 * Keeps edprop values by key, moves them between an object's member variables and that store, and
 * lets scripts read and set single edprops by path. A typed set packs its argument into an
 * EdpropValue and goes through the generic set; a typed get unpacks what the generic get finds in
 * the store or in the object's defaults. The update template builds on both, with small overloads
 * per member type for zero tests, comparison, storing and the step after a load. The script
 * functions bypass the store: they resolve the path to an owner and index, then call that owner
 * inside its domain.
 */
#include "Editor/EdpropsBuffer.h"

#include "Editor/EditableObjectFunctions.h"
#include "Fid/Fid.h"
#include "Script/ScriptValue.h"

#include <cmath>

namespace {

// A null id and the empty text count alike, so both are zero for a NonZero member.
bool IsNullOrEmpty(const StringIdLeaky& id) { return id.isNull() || id.chars()[0] == 0; }

// How each member kind is stored, read back and compared.
template <class T>
struct MemberKind;

// The value is stored through doid and read back through uint64, so the round trip needs both
// names to cover the same storage.
template <>
struct MemberKind<u64>
{
    static bool zero(const u64& v) { return v == 0; }
    static u64 fromValue(const EdpropValue& v) { return v.uint64; }
};

template <>
struct MemberKind<double>
{
    static bool zero(const double& v) { return v == 0.0; }
    static double fromValue(const EdpropValue& v) { return v.floatRange; }
};

template <>
struct MemberKind<float>
{
    static bool zero(const float& v) { return v == 0.0f; }
    static float fromValue(const EdpropValue& v) { return v.floatRange; }
};

template <>
struct MemberKind<StringIdLeaky>
{
    static bool zero(const StringIdLeaky& v) { return IsNullOrEmpty(v); }
    static StringIdLeaky fromValue(const EdpropValue& v) { return v.string; }
};

template <>
struct MemberKind<u32>
{
    static bool zero(const u32& v) { return v == 0; }
    static u32 fromValue(const EdpropValue& v) { return v.enumeration; }
};

template <>
struct MemberKind<EdpropLocalPos>
{
    static bool zero(const EdpropLocalPos& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
    static EdpropLocalPos fromValue(const EdpropValue& v)
    {
        return EdpropLocalPos{v.cartesianPos.x(), v.cartesianPos.y(), v.cartesianPos.z()};
    }
};

bool Differs(const u64& a, const u64& b) { return a != b; }
bool Differs(const double& a, const double& b) { return a != b; }
bool Differs(const float& a, const float& b) { return a != b; }
bool Differs(const StringIdLeaky& a, const StringIdLeaky& b) { return !(a == b); }
bool Differs(const u32& a, const u32& b) { return a != b; }
bool Differs(const EdpropLocalPos& a, const EdpropLocalPos& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// For an EdpropLocalPos this plain function wins over the template below, so the finite check
// applies to positions alone.
bool Loadable(const EdpropLocalPos& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
template <class T>
bool Loadable(const T&)
{
    return true;
}

}  // namespace

// Maps the range onto grid indices 0 to 2097151 and gives the nearest point; neighbours lie about
// 0.000977 apart. For 0 the scaled value is 1048575.5 + 0.5, so the index is 1048576 and the
// result about 0.000488: zero itself is not a grid point. value is a copy, so out may point at the
// variable it came from.
bool QuantizeDobLocalPosCoordinate(double value, double* out)
{
    // This has to come first: a NaN would pass both clamps below, and converting it to an integer
    // is undefined.
    if (!std::isfinite(value))
        return false;
    constexpr double steps = static_cast<double>((1 << DobLocalPosBits) - 1);
    constexpr double range = DobLocalPosMax - DobLocalPosMin;
    // The added 0.5 turns the truncating cast below into rounding to the nearest index.
    double t = (value - DobLocalPosMin) * steps / range + 0.5;
    if (t < 0)
        t = 0;
    if (t > steps)
        t = steps;
    const s64 index = static_cast<s64>(t);
    *out = DobLocalPosMin + static_cast<double>(index) * (range / steps);
    return true;
}

// The pointer leads into entries_, so it must not be kept across an append or a remove.
EdpropsBuffer::Entry* EdpropsBuffer::find(u32 key)
{
    for (Entry& e : entries_)
        if (e.key == key)
            return &e;
    return nullptr;
}

bool EdpropsBuffer::getEdpropValue(u32 key, EdpropValue* out)
{
    if (const Entry* e = find(key)) {
        *out = e->value;
        return true;
    }
    // A default is passed on without being stored, so the object is asked again at each call until
    // the key is set.
    if (object_ == nullptr)
        return false;
    FidObjectScope scope(object_);
    return object_->defaultEdpropValue(key, out);
}

// Inside the macro, &v selects the EdpropValue overload, so the typed gets share the fallback to
// the default. On failure out stays untouched.
#define ZAMTA_EDPROPS_BUFFER_GETTER(T, expression)          \
    bool EdpropsBuffer::getEdpropValue(u32 key, T* out)     \
    {                                                       \
        EdpropValue v;                                      \
        if (!getEdpropValue(key, &v))                       \
            return false;                                   \
        *out = expression;                                  \
        return true;                                        \
    }

ZAMTA_EDPROPS_BUFFER_GETTER(u64, v.uint64)
ZAMTA_EDPROPS_BUFFER_GETTER(double, v.floatRange)
ZAMTA_EDPROPS_BUFFER_GETTER(EdpropNamedAttribute, v.namedAttribute)
ZAMTA_EDPROPS_BUFFER_GETTER(StringIdLeaky, v.string)
ZAMTA_EDPROPS_BUFFER_GETTER(u32, v.enumeration)
ZAMTA_EDPROPS_BUFFER_GETTER(int, v.integerRange)
ZAMTA_EDPROPS_BUFFER_GETTER(float, v.floatRange)
ZAMTA_EDPROPS_BUFFER_GETTER(Triple, v.cartesianPos)
#undef ZAMTA_EDPROPS_BUFFER_GETTER

EdpropSetResult EdpropsBuffer::setEdpropValue(u32 key, const EdpropValue& value)
{
    if (Entry* e = find(key))
        e->value = value;
    else
        entries_.append(Entry{key, value});
    return EdpropSetResultOk;
}

// The closing call passes an EdpropValue and so reaches the generic overload. A double is narrowed
// to the float payload on the way, so 0.1 reads back as about 0.1000000015.
#define ZAMTA_EDPROPS_BUFFER_SETTER(T, typeCode, member, expression) \
    EdpropSetResult EdpropsBuffer::setEdpropValue(u32 key, T v)      \
    {                                                                \
        EdpropValue value;                                           \
        value.type = typeCode;                                       \
        value.member = expression;                                   \
        return setEdpropValue(key, value);                           \
    }

ZAMTA_EDPROPS_BUFFER_SETTER(u64, EdpropTypeDoid, doid, v)
ZAMTA_EDPROPS_BUFFER_SETTER(double, EdpropTypeFloatRange, floatRange, static_cast<float>(v))
ZAMTA_EDPROPS_BUFFER_SETTER(const EdpropNamedAttribute&, EdpropTypeNamedAttribute, namedAttribute, v)
ZAMTA_EDPROPS_BUFFER_SETTER(const StringIdLeaky&, EdpropTypeString, string, v)
ZAMTA_EDPROPS_BUFFER_SETTER(int, EdpropTypeIntegerRange, integerRange, v)
ZAMTA_EDPROPS_BUFFER_SETTER(unsigned, EdpropTypeIntegerRange, enumeration, v)
ZAMTA_EDPROPS_BUFFER_SETTER(const Triple&, EdpropTypeCartesianPos, cartesianPos, v)
#undef ZAMTA_EDPROPS_BUFFER_SETTER

void EdpropsBuffer::resetEdpropValue(u32 key)
{
    Entry* e = find(key);
    if (e == nullptr)
        return;
    // An entry was found, so the count is at least 1 and last cannot wrap. If that entry is the
    // last one, it is copied onto itself and then removed.
    const unsigned last = entries_.count() - 1;
    *e = entries_[last];
    entries_.remove(last);
}

namespace {

void Store(EdpropsBuffer& b, u32 key, const u64& v) { b.setEdpropValue(key, v); }
void Store(EdpropsBuffer& b, u32 key, const double& v) { b.setEdpropValue(key, v); }
// setEdpropValue has no float overload; widening here and narrowing again in the setter gives back
// the same number.
void Store(EdpropsBuffer& b, u32 key, const float& v) { b.setEdpropValue(key, static_cast<double>(v)); }
void Store(EdpropsBuffer& b, u32 key, const StringIdLeaky& v) { b.setEdpropValue(key, v); }
void Store(EdpropsBuffer& b, u32 key, const u32& v) { b.setEdpropValue(key, static_cast<unsigned>(v)); }
void Store(EdpropsBuffer& b, u32 key, const EdpropLocalPos& v) { b.setEdpropValue(key, Triple(v.x, v.y, v.z)); }

// Only positions need work after a load. These overloads must stay above the update template,
// because a call with a pointer to a built-in type finds only functions declared before the
// template.
void AfterLoad(u64*) {}
void AfterLoad(double*) {}
void AfterLoad(float*) {}
void AfterLoad(StringIdLeaky*) {}
void AfterLoad(u32*) {}
void AfterLoad(EdpropLocalPos* p)
{
    // A non-finite coordinate is left as it is, since the function then returns without writing.
    QuantizeDobLocalPosCoordinate(p->x, &p->x);
    QuantizeDobLocalPosCoordinate(p->y, &p->y);
    QuantizeDobLocalPosCoordinate(p->z, &p->z);
}

}  // namespace

// Exchanges one member in the given direction. On a store, a member that does not count or does
// not participate loses its entry. On a load, a participating member without a found value is set
// to T{}, while one that does not participate is kept. For instance, a u32 member of 7 that meets
// a buffered 0 under NonZero becomes 0 with participate and stays 7 without it.
template <class T>
bool EdpropsBuffer::update(u32 key, bool participate, T* member, EdpropUpdateRelevance relevance,
                           EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut)
{
    if (direction == EdpropUpdateDirectionMemberToBuffer) {
        // Under Always the member counts even without participate: relevanceOut then reports
        // Always although the entry is removed below.
        const bool counts = relevance != EdpropUpdateRelevanceNone &&
                            (relevance != EdpropUpdateRelevanceNonZero || (participate && !MemberKind<T>::zero(*member)));
        if (relevanceOut != nullptr)
            *relevanceOut = counts ? EdpropUpdateRelevanceAlways : EdpropUpdateRelevanceNone;
        if (counts && participate)
            Store(*this, key, *member);
        else
            resetEdpropValue(key);
        return false;
    }

    EdpropValue value;
    // With None the lookup is skipped, so neither a buffered value nor the object's default can be
    // found.
    bool found = relevance != EdpropUpdateRelevanceNone && getEdpropValue(key, &value);
    T candidate{};
    if (found) {
        candidate = MemberKind<T>::fromValue(value);
        if (relevance == EdpropUpdateRelevanceNonZero && MemberKind<T>::zero(candidate)) {
            found = false;
            // A value can count as zero without being the same as T{}, such as -0.0, so the
            // candidate is replaced.
            candidate = T{};
        }
    }
    if (relevanceOut != nullptr)
        *relevanceOut = found ? EdpropUpdateRelevanceAlways : EdpropUpdateRelevanceNone;
    bool changed = false;
    // A position with a non-finite coordinate stops at Loadable and the member keeps its value,
    // although relevanceOut has already reported the value as found.
    if ((participate || found) && Loadable(candidate) && Differs(candidate, *member)) {
        *member = candidate;
        changed = true;
    }
    // This runs even when nothing was copied, and a change made by the rounding is not part of the
    // returned flag.
    AfterLoad(member);
    return changed;
}

// The template is defined in this source file, so other files reach it through these wrappers. A
// new member type needs its own MemberKind, Differs, Store and AfterLoad, a line below and a
// declaration in the class.
#define ZAMTA_EDPROPS_BUFFER_UPDATE(T)                                                                    \
    bool EdpropsBuffer::updateEdpropValue(u32 key, bool participate, T* member, EdpropUpdateRelevance relevance, \
                                          EdpropUpdateDirection direction, EdpropUpdateRelevance* relevanceOut) \
    {                                                                                                     \
        return update(key, participate, member, relevance, direction, relevanceOut);                      \
    }

ZAMTA_EDPROPS_BUFFER_UPDATE(u64)
ZAMTA_EDPROPS_BUFFER_UPDATE(double)
ZAMTA_EDPROPS_BUFFER_UPDATE(float)
ZAMTA_EDPROPS_BUFFER_UPDATE(StringIdLeaky)
ZAMTA_EDPROPS_BUFFER_UPDATE(u32)
ZAMTA_EDPROPS_BUFFER_UPDATE(EdpropLocalPos)
#undef ZAMTA_EDPROPS_BUFFER_UPDATE

// --- Script adapters -----------------------------------------------------------------------------

namespace {

// The edprop's owner, index and type; false when the path does not name an edprop.
bool ResolveEdprop(PixEditableObject* object, const WChar* path, PixEditableObject** owner, u32* index,
                   EdpropType* type)
{
    const u32 none = 0xFFFFFFFF;
    *index = none;
    // A result of Ok is not enough by itself: the index must also have moved off the marker set
    // above.
    if (ResolveEdpropPathRecursive(path, object, owner, index) != Ok || *index == none)
        return false;
    FidObjectScope scope(*owner);
    *type = (*owner)->edpropTypeDescs()[*index].type;
    return true;
}

// A script number as an integer through the checked conversion; false when not finite or out
// of range. A value that is not a number reads as 0.
bool ScriptInteger(const ScriptValue& value, u64* out)
{
    return EdpropRealToInteger(value.isNumber() ? static_cast<double>(value) : 0.0, out);
}

}  // namespace

ScriptValue EditorEdpropValueAsScriptValue(PixEditableObject* object, const WChar* path)
{
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    EdpropType type = EdpropTypeCount;
    if (!ResolveEdprop(object, path, &owner, &index, &type))
        return ScriptValue();
    EdpropValue value;
    {
        // The scope covers just the read; the script value is built after it has closed.
        FidObjectScope scope(owner);
        owner->getEdpropValue(index, &value);
    }
    switch (type) {
    case EdpropTypeIntegerRange: return ScriptValue(static_cast<int>(value.integerRange));
    case EdpropTypeFloatRange: return ScriptValue(value.floatRange);
    case EdpropTypeString:
    case EdpropTypeFilename: return ScriptValue(value.string.isNull() ? u"" : value.string.chars());
    case EdpropTypeDoid: return ScriptValue(value.doid);
    default: return ScriptValue();
    }
}

// Converts the script value to the edprop's own type before calling the owner's set, so a failed
// integer conversion returns with nothing changed.
void EditorSetEdpropValueAsScriptValue(PixEditableObject* object, const WChar* path, const ScriptValue& script)
{
    PixEditableObject* owner = nullptr;
    u32 index = 0;
    EdpropType type = EdpropTypeCount;
    if (!ResolveEdprop(object, path, &owner, &index, &type))
        return;
    EdpropValue value;
    value.type = type;
    u64 n = 0;
    switch (type) {
    case EdpropTypeIntegerRange:
        if (!ScriptInteger(script, &n))
            return;
        value.enumeration = static_cast<u32>(n);
        break;
    case EdpropTypeFloatRange: value.floatRange = static_cast<float>(script); break;
    case EdpropTypeRgb8BitColor: {
        u64 r = 0, g = 0, b = 0;
        if (!script.isTable())
            return;  // only a table holds the components (and has an engine to read them through)
        // The three components are converted before the colour is built, so one that fails leaves
        // the whole colour unset.
        if (!ScriptInteger(script["r"], &r) || !ScriptInteger(script["g"], &g) || !ScriptInteger(script["b"], &b))
            return;
        value.rgb8BitColor = EdpropRgb8BitColor{static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
        break;
    }
    case EdpropTypeString:
    case EdpropTypeFilename:
        value.string = StringIdToStringIdLeaky(GetStringId(static_cast<const WChar*>(script)));
        break;
    case EdpropTypeDoid:
        if (!ScriptInteger(script, &n))
            return;
        value.doid = n;
        break;
    default: break;
    }
    FidObjectScope scope(owner);
    owner->setEdpropValue(index, value);
}
