#include "Editor/EdpropFunctions.h"

#include "Editor/EdpropXmlText.h"
#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <cstring>

namespace {

constexpr WChar kLetters[EdpropTypeCount][2] = {u"I", u"F", u"U", u"P", u"C", u"O",
                                                 u"8", u"S", u"N", u"D", u"A", u"6"};

bool ValidType(EdpropType type) { return static_cast<u32>(type) < EdpropTypeCount; }

bool TextEquals(const WChar* a, const WChar* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

StringIdLeaky Intern(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text ? text : u"")); }

const WChar* OrEmpty(const StringIdLeaky& id) { return id.isNull() ? u"" : id.chars(); }

WChar gKeyBuffer[256];

// Children with interned tags, in the number forms of the kernel's XML helpers.
// A null text adds nothing.
void AddText(PoXmlElement* parent, const StringId& tag, const WChar* text)
{
    if (text == nullptr)
        return;
    PoXmlElement* e = NewXmlElement();
    e->setTag(tag);
    e->setStringValue(text);
    parent->appendChild(e);
}
void AddInt(PoXmlElement* parent, const StringId& tag, int value) { NewXmlElement(parent, tag, u"%ld", value); }
void AddReal(PoXmlElement* parent, const StringId& tag, double value) { NewXmlElement(parent, tag, u"%f", value); }
void AddTriple(PoXmlElement* parent, const StringId& tag, const Triple& t)
{
    NewXmlElement(parent, tag, u"%.3lf,%.3lf,%.3lf", t.x(), t.y(), t.z());
}
void AddSigned64(PoXmlElement* parent, const StringId& tag, u64 value)
{
    NewXmlElement(parent, tag, u"%lld", static_cast<long long>(value));
}
void AddUnsigned64(PoXmlElement* parent, const StringId& tag, u64 value)
{
    NewXmlElement(parent, tag, u"%llu", static_cast<unsigned long long>(value));
}

}  // namespace

const WChar* const EdpropTypeNames[EdpropTypeCount] = {
    u"EdpropTypeIntegerRange", u"EdpropTypeFloatRange", u"EdpropTypeEnumeration", u"EdpropTypePosOrDel",
    u"EdpropTypeCartesianPos", u"EdpropTypeCartesianOri", u"EdpropTypeRgb8BitColor", u"EdpropTypeString",
    u"EdpropTypeFilename",     u"EdpropTypeDoid",         u"EdpropTypeNamedAttribute", u"EdpropTypeUint64",
};

EdpropType EdpropTypeFromString(const WChar* text)
{
    if (text == nullptr)
        return EdpropTypeCount;
    if (text[0] == u'E') {
        for (u32 i = 0; i < EdpropTypeCount; ++i)
            if (TextEquals(text, EdpropTypeNames[i]))
                return static_cast<EdpropType>(i);
        return EdpropTypeCount;
    }
    for (u32 i = 0; i < EdpropTypeCount; ++i)
        if (text[0] == kLetters[i][0])
            return static_cast<EdpropType>(i);
    return EdpropTypeCount;
}

const WChar* EdpropStringFromType(EdpropType type) { return ValidType(type) ? kLetters[type] : u""; }

const WChar* EdpropSetResultToString(EdpropSetResult result)
{
    switch (result) {
    case EdpropSetResultUnidentifiableEdprop: return u"EdpropSetResultUnidentifiableEdprop";
    case EdpropSetResultUnusableValue: return u"EdpropSetResultUnusableValue";
    case EdpropSetResultDeniedByUserRequest: return u"EdpropSetResultDeniedByUserRequest";
    case EdpropSetResultOk: return u"EdpropSetResultOk";
    }
    return u"unknown";
}

void CopyEdprop(EdpropValue* to, const EdpropValue& from)
{
    to->type = from.type;
    if (ValidType(from.type))
        std::memcpy(to->raw, from.raw, sizeof to->raw);
}

bool EdpropValuesEqual(const EdpropValue& a, const EdpropValue& b)
{
    if (a.type != b.type || !ValidType(a.type))
        return false;
    switch (a.type) {
    case EdpropTypeFloatRange: return a.floatRange == b.floatRange;
    case EdpropTypePosOrDel: {
        const EdpropPosOrDel& p = a.posOrDel;
        const EdpropPosOrDel& q = b.posOrDel;
        if (p.layer != q.layer || p.posMode != q.posMode)
            return false;
        if (p.posMode <= 1)
            return p.position.x() == q.position.x() && p.position.y() == q.position.y() &&
                   p.position.z() == q.position.z();
        return p.posDelegate == q.posDelegate;
    }
    case EdpropTypeCartesianPos:
        return a.cartesianPos.x() == b.cartesianPos.x() && a.cartesianPos.y() == b.cartesianPos.y() &&
               a.cartesianPos.z() == b.cartesianPos.z();
    case EdpropTypeCartesianOri:
        return a.cartesianOri.heading == b.cartesianOri.heading && a.cartesianOri.pitch == b.cartesianOri.pitch &&
               a.cartesianOri.roll == b.cartesianOri.roll;
    case EdpropTypeRgb8BitColor:
        return a.rgb8BitColor.red == b.rgb8BitColor.red && a.rgb8BitColor.green == b.rgb8BitColor.green &&
               a.rgb8BitColor.blue == b.rgb8BitColor.blue;
    case EdpropTypeDoid:
    case EdpropTypeUint64: return a.uint64 == b.uint64;
    case EdpropTypeNamedAttribute:
        return a.namedAttribute.type == b.namedAttribute.type && a.namedAttribute.name == b.namedAttribute.name &&
               a.namedAttribute.value == b.namedAttribute.value;
    case EdpropTypeString:
    case EdpropTypeFilename: return a.string == b.string;  // the whole 64-bit handle
    default: return a.enumeration == b.enumeration;        // IntegerRange, Enumeration: the 32-bit word
    }
}

const WChar* EdpropValueToString(const EdpropValue& value)
{
    switch (value.type) {
    case EdpropTypeIntegerRange:
    case EdpropTypeEnumeration: return StaticBufPrintfU(u"%d", value.integerRange);
    case EdpropTypeFloatRange: return StaticBufPrintfU(u"%f", static_cast<double>(value.floatRange));
    case EdpropTypePosOrDel: return StaticBufPrintfU(u"%d", static_cast<int>(value.posOrDel.posMode));
    case EdpropTypeCartesianPos:
        return StaticBufPrintfU(u"( %f, %f, %f )", value.cartesianPos.x(), value.cartesianPos.y(),
                                value.cartesianPos.z());
    case EdpropTypeCartesianOri:
        return StaticBufPrintfU(u"( %f, %f, %f )", value.cartesianOri.heading, value.cartesianOri.pitch,
                                value.cartesianOri.roll);
    case EdpropTypeRgb8BitColor:
        return StaticBufPrintfU(u"( %f, %f, %f )", static_cast<double>(value.rgb8BitColor.red),
                                static_cast<double>(value.rgb8BitColor.green),
                                static_cast<double>(value.rgb8BitColor.blue));
    case EdpropTypeString:
    case EdpropTypeFilename: return StaticBufPrintfU(u"%s", OrEmpty(value.string));
    case EdpropTypeDoid:
    case EdpropTypeUint64: return StaticBufPrintfU(u"%llu", static_cast<unsigned long long>(value.uint64));
    case EdpropTypeNamedAttribute: return StaticBufPrintfU(u"'Namedattribute'");
    default: return StaticBufPrintfU(u"unknown");
    }
}

void SetEdpropValueFromOri(EdpropValue* value, const FastOri& ori)
{
    ori.hpr(&value->cartesianOri.heading, &value->cartesianOri.pitch, &value->cartesianOri.roll);
}

void SetOriFromEdpropValue(FastOri* ori, const EdpropValue& value)
{
    ori->setHpr(value.cartesianOri.heading, value.cartesianOri.pitch, value.cartesianOri.roll);
}

void SetEdpropValueFromRgb8BitColor(EdpropValue* value, u32 rgb)
{
    value->rgb8BitColor.red = static_cast<u8>(rgb >> 16);
    value->rgb8BitColor.green = static_cast<u8>(rgb >> 8);
    value->rgb8BitColor.blue = static_cast<u8>(rgb);
}

void SetRgb8BitColorFromEdpropValue(u32* rgb, const EdpropValue& value)
{
    *rgb = static_cast<u32>(value.rgb8BitColor.red) << 16 | static_cast<u32>(value.rgb8BitColor.green) << 8 |
           value.rgb8BitColor.blue;
}

void EditorCopyNamedAttribute(EdpropNamedAttribute* to, const EdpropNamedAttribute& from)
{
    to->type = from.type;
    to->name = from.name;
    to->value = from.value;
}

Result EdpropTypeAndBufferToValue(const EdpropType& type, const s32* member, EdpropValue* value)
{
    if (type != EdpropTypeIntegerRange || member == nullptr)
        return Error;
    value->integerRange = *member;
    return Ok;
}

Result EdpropTypeAndBufferToValue(const EdpropType& type, const double* member, EdpropValue* value)
{
    if (type != EdpropTypeFloatRange || member == nullptr)
        return Error;
    value->floatRange = static_cast<float>(*member);
    return Ok;
}

Result EdpropTypeAndBufferToValue(const EdpropType& type, const Triple* member, EdpropValue* value)
{
    if (type != EdpropTypeCartesianPos || member == nullptr)
        return Error;
    value->cartesianPos = *member;
    return Ok;
}

Result EdpropTypeAndBufferToValue(const EdpropType& type, const WChar* member, EdpropValue* value)
{
    if (type != EdpropTypeString || member == nullptr)
        return Error;
    value->string = Intern(member);
    return Ok;
}

Result EdpropTypeAndBufferToValue(const EdpropType& type, const u64* member, EdpropValue* value)
{
    if (type != EdpropTypeDoid || member == nullptr)
        return Error;
    value->doid = *member;
    return Ok;
}

bool EdpropRealToInteger(double real, u64* out)
{
    // [-2^63, 2^64): every such real truncates to a value one of the 64-bit types holds.
    if (!std::isfinite(real) || real < -9223372036854775808.0 || real >= 18446744073709551616.0)
        return false;
    const double whole = std::trunc(real);
    *out = whole < 0 ? static_cast<u64>(static_cast<s64>(whole)) : static_cast<u64>(whole);
    return true;
}

// --- XML ---------------------------------------------------------------------------------------

void WriteEdpropValueIntoXmlElement(PoXmlElement* wavp, const EdpropValue& value)
{
    FidSystemScope system;
    const EdpropXmlTags& T = EdpropTags();
    AddText(wavp, T.wat, EdpropStringFromType(value.type));
    switch (value.type) {
    case EdpropTypeIntegerRange:
    case EdpropTypeEnumeration: AddInt(wavp, T.wv, value.integerRange); break;
    case EdpropTypeFloatRange: AddReal(wavp, T.wv, value.floatRange); break;
    case EdpropTypePosOrDel:
        AddInt(wavp, T.wv, value.posOrDel.posMode);
        if (value.posOrDel.posMode <= 1)
            AddTriple(wavp, T.wv0, value.posOrDel.position);
        else
            AddSigned64(wavp, T.wv0, value.posOrDel.posDelegate);
        AddInt(wavp, T.wv1, value.posOrDel.layer);
        break;
    case EdpropTypeCartesianPos: AddTriple(wavp, T.wv, value.cartesianPos); break;
    case EdpropTypeCartesianOri:
        AddTriple(wavp, T.wv,
                            Triple(value.cartesianOri.heading, value.cartesianOri.pitch, value.cartesianOri.roll));
        break;
    case EdpropTypeRgb8BitColor:
        AddTriple(wavp, T.wv,
                            Triple(value.rgb8BitColor.red, value.rgb8BitColor.green, value.rgb8BitColor.blue));
        break;
    case EdpropTypeString:
    case EdpropTypeFilename: AddText(wavp, T.wv, OrEmpty(value.string)); break;
    case EdpropTypeDoid:
    case EdpropTypeUint64: AddSigned64(wavp, T.wv, value.uint64); break;
    case EdpropTypeNamedAttribute: {
        const EdpropNamedAttribute& a = value.namedAttribute;
        AddInt(wavp, T.wv, a.type);
        AddText(wavp, T.wv0, a.type == 0 ? u"" : OrEmpty(a.name));
        AddText(wavp, T.wv1, a.type == 0 ? u"" : OrEmpty(a.value));
        break;
    }
    default: break;
    }
}

void WriteAttributeValuePairAsChildOfXmlElement(PoXmlElement* parent, const WChar* path, const EdpropValue& value,
                                                u64 flags)
{
    const EdpropXmlTags& T = EdpropTags();
    FidSystemScope system;
    PoXmlElement* wavp = NewXmlElement();
    wavp->setTag(T.wavp);
    parent->appendChild(wavp);
    AddText(wavp, T.wa, path);
    if (flags != 0)
        AddUnsigned64(wavp, T.edpflags, flags);
    WriteEdpropValueIntoXmlElement(wavp, value);
}

bool ReadEdpropValueFromXmlElement(const PoXmlElement* wavp, EdpropValue* out, u64* flagsOut)
{
    if (wavp == nullptr || out == nullptr)
        return false;
    const EdpropXmlTags& T = EdpropTags();
    if (flagsOut != nullptr) {
        *flagsOut = 0;
        u64 flags = 0;
        if (EdpropXmlChildUint64(wavp, T.edpflags, &flags))
            *flagsOut = flags;
    }
    const WChar* typeText = EdpropXmlChildText(wavp, T.wat);
    if (typeText == nullptr)
        return false;
    out->type = EdpropTypeFromString(typeText);
    u64 n = 0;
    Triple t;
    switch (out->type) {
    case EdpropTypeIntegerRange:
    case EdpropTypeEnumeration:
        if (!EdpropXmlChildUint64(wavp, T.wv, &n))
            return false;
        out->enumeration = static_cast<u32>(n);
        return true;
    case EdpropTypeFloatRange: {
        double d = 0;
        if (!EdpropXmlChildReal(wavp, T.wv, &d))
            return false;
        out->floatRange = static_cast<float>(d);
        return true;
    }
    case EdpropTypePosOrDel: {
        EdpropPosOrDel p{};
        if (!EdpropXmlChildUint64(wavp, T.wv, &n))
            return false;
        p.posMode = static_cast<u8>(n);
        if (EdpropXmlChildUint64(wavp, T.wv1, &n))
            p.layer = static_cast<u8>(n);
        if (p.posMode <= 1) {
            if (!EdpropXmlChildTriple(wavp, T.wv0, &t))
                return false;
            p.position = t;
        } else {
            if (!EdpropXmlChildUint64(wavp, T.wv0, &n))
                return false;
            p.posDelegate = n;
        }
        out->posOrDel = p;
        return true;
    }
    case EdpropTypeCartesianPos:
        if (!EdpropXmlChildTriple(wavp, T.wv, &t))
            return false;
        out->cartesianPos = t;
        return true;
    case EdpropTypeCartesianOri:
        if (!EdpropXmlChildTriple(wavp, T.wv, &t))
            return false;
        out->cartesianOri = EdpropOri{t.x(), t.y(), t.z()};
        return true;
    case EdpropTypeRgb8BitColor: {
        u64 r = 0, g = 0, b = 0;
        if (!EdpropXmlChildTriple(wavp, T.wv, &t) || !EdpropRealToInteger(t.x(), &r) ||
            !EdpropRealToInteger(t.y(), &g) || !EdpropRealToInteger(t.z(), &b))
            return false;
        out->rgb8BitColor = EdpropRgb8BitColor{static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
        return true;
    }
    case EdpropTypeString:
    case EdpropTypeFilename: {
        const WChar* text = EdpropXmlChildText(wavp, T.wv);
        if (text == nullptr)
            return false;
        out->string = Intern(text);
        return true;
    }
    case EdpropTypeDoid:
    case EdpropTypeUint64:
        if (!EdpropXmlChildUint64(wavp, T.wv, &n))
            return false;
        out->uint64 = n;
        return true;
    case EdpropTypeNamedAttribute: {
        EdpropNamedAttribute a{};
        if (!EdpropXmlChildUint64(wavp, T.wv, &n))
            return false;
        a.type = static_cast<s32>(static_cast<u32>(n));
        const WChar* name = EdpropXmlChildText(wavp, T.wv0);
        const WChar* text = EdpropXmlChildText(wavp, T.wv1);
        if (name == nullptr || text == nullptr)
            return false;
        a.name = Intern(name);
        a.value = Intern(text);
        out->namedAttribute = a;
        return true;
    }
    default: return false;
    }
}

void GetEdpropXmlElementFromComponents(PoXmlElement* element, const WChar* path, const WChar* typeText,
                                       const WChar* valueText, u64 flags)
{
    FidSystemScope system;
    const EdpropXmlTags& T = EdpropTags();
    element->setTag(T.wavp);
    AddText(element, T.wa, path);
    AddText(element, T.wat, typeText);
    AddText(element, T.wv, valueText);
    if (flags != 0)
        AddUnsigned64(element, T.edpflags, flags);
}

void EditorCreateAugmentedValueTag(WChar* buffer, int n)
{
    SnprintfU(buffer, EditorAugmentedValueTagSize, u"%s_%d", u"WV", n);
}

// --- Query keys ----------------------------------------------------------------------------------

const WChar* EditorModifyEdpropPathNthKey(u32 n)
{
    SnprintfU(gKeyBuffer, ZAMTA_ARRAY_COUNT(gKeyBuffer), u"EdpropPath%u", n);
    return gKeyBuffer;
}

const WChar* EditorModifyEdpropValueNthKey(u32 n)
{
    SnprintfU(gKeyBuffer, ZAMTA_ARRAY_COUNT(gKeyBuffer), u"EdpropValue%u", n);
    return gKeyBuffer;
}

const WChar* EditorModifyEdpropValueNthKeyComponent(u32 n, u32 k)
{
    SnprintfU(gKeyBuffer, ZAMTA_ARRAY_COUNT(gKeyBuffer), u"EdpropValue%u_%u", n, k);
    return gKeyBuffer;
}

// --- Paths ---------------------------------------------------------------------------------------

bool EdpropPathNameMatch(const WChar* a, const WChar* b)
{
    if (a == nullptr || b == nullptr)
        return false;
    if (*a == u'/')
        ++a;
    if (*b == u'/')
        ++b;
    return TextEquals(a, b);
}

bool GetEditableIdPathStringToken(const WChar* text, WChar* token, const WChar** rest, bool* tokenTooLong)
{
    if (tokenTooLong != nullptr)
        *tokenTooLong = false;
    while (*text == u'/')
        ++text;
    if (*text == 0) {
        token[0] = 0;
        *rest = text;
        return false;
    }
    size_t n = 0;
    for (; *text != 0 && *text != u'/'; ++text) {
        if (n < EdpropPathTokenMaxLength)
            token[n++] = *text;
        else if (tokenTooLong != nullptr)
            *tokenTooLong = true;
    }
    token[n] = 0;
    *rest = text;
    return true;
}

void EditorConvertBackslashes(WChar* text, size_t maxCharacters)
{
    for (size_t i = 0; i < maxCharacters && text[i] != 0; ++i)
        if (text[i] == u'\\')
            text[i] = u'/';
}

void EditorAssertNoBackslashes(const WChar*) {}
