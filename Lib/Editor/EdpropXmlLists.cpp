#include "Editor/EdpropXmlLists.h"

#include "Editor/EditableObjectFunctions.h"
#include "Editor/EdpropXmlText.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <zlib.h>

static LogFacilityHandle sLog(u"Editor");

namespace {

bool IsWavp(const PoXmlElement* element) { return IsWavpElement(element); }

const WChar* PathOf(const PoXmlElement* wavp) { return EdpropXmlChildText(wavp, EdpropTags().wa); }

PoXmlElement* CopyOf(const PoXmlElement* source)
{
    PoXmlElement* copy = NewXmlElement();
    copy->copyElement(__FILE__, __LINE__, source);
    return copy;
}

// The path without one leading "/", the form paths are indexed by.
std::u16string IndexKey(const WChar* path) { return std::u16string(path[0] == u'/' ? path + 1 : path); }

const WChar* RowText(const PoXmlElement* row, u32 n)
{
    const PoXmlElement* c = row->nthTagElement(u"c", n);
    if (c == nullptr)
        return nullptr;
    const PiXmlValue* value = c->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? text : u"";
}

PoTbufChain* PrintList(const PoXmlElement* edprops) { return edprops->tbufChain(__FILE__, __LINE__, true, true, false); }

const WChar* CreateFromRows(const PoXmlElement* result, const double* heading, const WChar* serviceName,
                            PoTbufChain** out)
{
    if (out != nullptr)
        *out = nullptr;
    const PoXmlElement* answer = result != nullptr ? result->nthTagElement(u"answer", 0) : nullptr;
    if (answer == nullptr)
        return u"Improperly formatted result from Sql service";
    FidSystemScope system;
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    u32 rows = 0;
    for (const PoXmlElement* row = answer->firstChild(); row != nullptr; row = row->nextSibling()) {
        const WChar* tag = row->tag();
        if (tag == nullptr || tag[0] != u'r' || tag[1] != 0)
            continue;
        ++rows;
        PoXmlElement* wavp = NewXmlElement();
        EdpropValue value;
        if (std::u16string_view(GetEdpropValueFromDatabaseXmlElement(row, wavp, &value, serviceName)) ==
            EdpropStatusSuccess)
            edprops->appendChild(wavp);
        else
            wavp->deleteMe();
    }
    if (heading != nullptr) {
        WChar text[64];
        SnprintfU(text, ZAMTA_ARRAY_COUNT(text), u"%0.5f", *heading);
        PoXmlElement* angle = NewXmlElement();
        GetEdpropXmlElementFromComponents(angle, u"/angle", u"EdpropTypeFloatRange", text, 0);
        const bool added = AddOrReplaceEdpropAttribute(edprops, angle);
        angle->deleteMe();
        if (!added) {
            edprops->deleteMe();
            return u"Could not replace/add the angle edprop";
        }
    }
    if (rows > 0 && out != nullptr)
        *out = PrintList(edprops);
    edprops->deleteMe();
    return EdpropStatusSuccess;
}

bool QueryUint64(const PoxHttpQuery* query, const WChar* key, u64* out) { return query->numericValue(key, out); }

bool QueryReal(const PoxHttpQuery* query, const WChar* key, double* out) { return query->doubleNumericValue(key, out); }

bool QueryComponentUint64(const PoxHttpQuery* query, u32 pair, u32 k, u64* out)
{
    return QueryUint64(query, EditorModifyEdpropValueNthKeyComponent(pair, k), out);
}

bool QueryComponentReal(const PoxHttpQuery* query, u32 pair, u32 k, double* out)
{
    return QueryReal(query, EditorModifyEdpropValueNthKeyComponent(pair, k), out);
}

bool QueryTriple(const PoxHttpQuery* query, u32 pair, u32 first, Triple* out)
{
    double x = 0, y = 0, z = 0;
    if (!QueryComponentReal(query, pair, first, &x) || !QueryComponentReal(query, pair, first + 1, &y) ||
        !QueryComponentReal(query, pair, first + 2, &z))
        return false;
    out->set(x, y, z);
    return true;
}

}  // namespace

// The first "WAVP" with the path among child and its later siblings, or null.
static const PoXmlElement* NextWithPath(const PoXmlElement* child, const WChar* path)
{
    for (; child != nullptr; child = child->nextSibling()) {
        const WChar* wa = IsWavp(child) ? PathOf(child) : nullptr;
        if (wa != nullptr && EdpropPathNameMatch(wa, path))
            return child;
    }
    return nullptr;
}

bool SingleNamedEdpropFromXmlEncoding(const PoXmlElement* edprops, const WChar* path, EdpropValue* out)
{
    if (edprops == nullptr || out == nullptr)
        return false;
    for (const PoXmlElement* c = NextWithPath(edprops->firstChild(), path); c != nullptr;
         c = NextWithPath(c->nextSibling(), path))
        if (ReadEdpropValueFromXmlElement(c, out, nullptr))
            return true;
    return false;
}

Result ExtractEdpropFromEdprops(const PoXmlElement* edprops, const WChar* path, EdpropValue* out)
{
    if (edprops == nullptr || out == nullptr)
        return Error;
    const PoXmlElement* c = NextWithPath(edprops->firstChild(), path);
    return c != nullptr && ReadEdpropValueFromXmlElement(c, out, nullptr) ? Ok : Error;
}

bool ExtractPosOrDelFromEdprops(const PoXmlElement* element, EdpropPosOrDel* out)
{
    if (element == nullptr || out == nullptr)
        return false;
    const PoXmlElement* wavp = nullptr;
    if (IsWavp(element) && EdpropPathNameMatch(PathOf(element), u"posOrDel")) {
        wavp = element;
    } else {
        wavp = NextWithPath(element->firstChild(), u"posOrDel");
    }
    EdpropValue value;
    if (wavp == nullptr || !ReadEdpropValueFromXmlElement(wavp, &value, nullptr))
        return false;
    *out = value.posOrDel;
    return true;
}

bool AddOrReplaceEdpropAttribute(PoXmlElement* edprops, const PoXmlElement* wavp)
{
    const WChar* path = wavp != nullptr ? PathOf(wavp) : nullptr;
    if (edprops == nullptr || path == nullptr)
        return false;
    FidSystemScope system;
    u32 position = 0;
    for (PoXmlElement* child = edprops->firstChild(); child != nullptr; child = child->nextSibling(), ++position) {
        const WChar* wa = PathOf(child);
        if (wa != nullptr && EdpropPathNameMatch(wa, path)) {
            PoXmlElement* copy = CopyOf(wavp);
            edprops->removeChild(child, true);
            edprops->insert(copy, position);
            return true;
        }
    }
    edprops->appendChild(CopyOf(wavp));
    return true;
}

bool RemoveEdpropAttribute(PoXmlElement* edprops, const WChar* path)
{
    if (edprops == nullptr || path == nullptr)
        return false;
    bool removed = false;
    for (PoXmlElement* child = edprops->firstChild(); child != nullptr;) {
        PoXmlElement* next = child->nextSibling();
        const WChar* wa = PathOf(child);
        if (wa != nullptr && EdpropPathNameMatch(wa, path)) {
            edprops->removeChild(child, true);
            removed = true;
        }
        child = next;
    }
    return removed;
}

u32 RemoveMatchingEdprops(PoXmlElement* edprops, bool (*predicate)(const WChar* path))
{
    if (edprops == nullptr || predicate == nullptr)
        return 0;
    u32 removed = 0;
    for (PoXmlElement* child = edprops->firstChild(); child != nullptr;) {
        PoXmlElement* next = child->nextSibling();
        const WChar* wa = PathOf(child);
        if (wa != nullptr && predicate(wa)) {
            edprops->removeChild(child, true);
            ++removed;
        }
        child = next;
    }
    return removed;
}

bool ReplaceEdpropsInXmlElement(PoXmlElement* target, const PoXmlElement* source)
{
    if (target == nullptr || source == nullptr)
        return false;
    if (IsWavp(source))
        return AddOrReplaceEdpropAttribute(target, source);
    FidSystemScope system;
    std::unordered_map<std::u16string, PoXmlElement*> index;
    index.rehash(2048);
    for (PoXmlElement* child = target->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (!IsWavp(child))
            continue;
        const WChar* wa = PathOf(child);
        if (wa == nullptr) {
            ZLOG(sLog, 4, u"Ignoring invalid edprop XML element: %X\n", child);
            continue;
        }
        index.emplace(IndexKey(wa), child);
    }
    for (const PoXmlElement* child = source->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (!IsWavp(child)) {
            ZLOG(sLog, 4, u"ReplaceEdpropsInXmlElement: expected %s to be %s, skipping\n",
                 child->tag() != nullptr ? child->tag() : u"", u"WAVP");
            continue;
        }
        const WChar* wa = PathOf(child);
        if (wa == nullptr)
            return false;
        std::u16string key = IndexKey(wa);
        const auto found = index.find(key);
        if (found != index.end()) {
            found->second->removeAllChildren();
            found->second->copyElement(__FILE__, __LINE__, child);
        } else {
            PoXmlElement* copy = CopyOf(child);
            target->appendChild(copy);
            index.emplace(std::move(key), copy);
        }
    }
    return true;
}

bool ReplaceEdpropsInXmlElement(PoXmlElement* target, const WChar* source)
{
    if (target == nullptr || source == nullptr)
        return false;
    FidSystemScope system;
    PoPrintableTbufChain text(__FILE__, __LINE__);
    text.appendString(source);
    PoTbufChain* chain = text.getTbufChain();
    if (chain == nullptr)
        return false;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    const bool parsed = document->readFromTbufChain(chain);
    PoXmlElement* root = document->rootElement();
    const bool result = parsed && root != nullptr && ReplaceEdpropsInXmlElement(target, root);
    document->release();
    return result;
}

u32 ChecksumEdpropsInXmlElement(const PoXmlElement* edprops)
{
    XmlChecksum crc(static_cast<u32>(crc32(0, nullptr, 0)));
    if (edprops == nullptr)
        return crc.value();
    for (const PoXmlElement* child = edprops->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (!IsWavp(child))
            continue;
        if (child->nthTagElement(EdpropTags().wa, 0) == nullptr) {
            ZLOG(sLog, 4, u"Ignoring invalid edprop XML element: %X\n", child);
            continue;
        }
        crc.add(child);
    }
    return crc.value();
}

const WChar* GetEdpropValueFromDatabaseXmlElement(const PoXmlElement* row, PoXmlElement* wavpOut,
                                                  EdpropValue* valueOut, const WChar* serviceName)
{
    const WChar* path = row != nullptr ? RowText(row, 0) : nullptr;
    const WChar* type = row != nullptr ? RowText(row, 1) : nullptr;
    const WChar* value = row != nullptr ? RowText(row, 2) : nullptr;
    if (path == nullptr || type == nullptr || value == nullptr) {
        ZLOG(sLog, 4, u"AvProService::addAvProStep3Response: bad Edprop pair: %X\n", row);
        return u"bad Edprop pair";
    }
    GetEdpropXmlElementFromComponents(wavpOut, path, type, value, 0);
    if (!ReadEdpropValueFromXmlElement(wavpOut, valueOut, nullptr)) {
        ZLOG(sLog, 4, u"%sService: bad EdpropValue: %X\n", serviceName != nullptr ? serviceName : u"", wavpOut);
        return u"bad Edprop value";
    }
    return EdpropStatusSuccess;
}

const WChar* CreateEdPropsTbufChainFromDatabaseXmlElement(const PoXmlElement* result, const WChar* serviceName,
                                                          PoTbufChain** out)
{
    return CreateFromRows(result, nullptr, serviceName, out);
}

const WChar* CreateEdPropsTbufChainFromDatabaseXmlElementAndHeading(const PoXmlElement* result, double heading,
                                                                    const WChar* serviceName, PoTbufChain** out)
{
    return CreateFromRows(result, &heading, serviceName, out);
}

bool CreateEdPropsTbufChainForPosOrDel(const EdpropPosOrDel* position, PoTbufChain** out)
{
    if (position == nullptr || out == nullptr)
        return false;
    FidSystemScope system;
    PoXmlElement* edprops = NewXmlElement();
    edprops->setTag(u"edprops");
    PoXmlElement* wavp = AddComplexSubElement(edprops, u"WAVP");
    AddWcharSubElement(wavp, u"WA", u"posOrDel");
    AddWcharSubElement(wavp, u"WAT", u"EdpropTypePosOrDel");
    AddIntSubElement(wavp, u"WV", position->posMode);
    if (position->posMode <= 1)
        AddTripleSubElement(wavp, u"WV_0", position->position);
    else
        AddUint64SubElement(wavp, u"WV_0", position->posDelegate);
    AddIntSubElement(wavp, u"WV_1", position->layer);
    EdpropValue value;
    const bool ok = ReadEdpropValueFromXmlElement(wavp, &value, nullptr);
    if (!ok)
        ZLOG(sLog, 4, u"CreateEdPropsTbufChainForPosOrDel: bad EdpropValue: %X\n", wavp);
    else
        *out = PrintList(edprops);
    edprops->deleteMe();
    return ok;
}

bool ReadEdpropPairFromHttpQuery(u32 pair, const PoxHttpQuery* query, PixEditableObject* root, EdpropValue* out,
                                 u32* edpropIndexOut, PixEditableObject** ownerOut)
{
    if (query == nullptr || root == nullptr || out == nullptr)
        return false;
    const WChar* path = query->value(EditorModifyEdpropPathNthKey(pair));
    if (path == nullptr)
        return false;
    PixEditableObject* owner = nullptr;
    const u32 none = 0xFFFFFFFF;
    u32 index = none;
    if (ResolveEdpropPathRecursive(path, root, &owner, &index) != Ok || index == none)
        return false;
    EdpropType type = EdpropTypeCount;
    {
        FidObjectScope scope(owner);
        type = owner->edpropTypeDescs()[index].type;
    }
    EdpropValue value;
    value.type = type;
    u64 n = 0;
    double d = 0;
    Triple t;
    bool ok = false;
    switch (type) {
    case EdpropTypeIntegerRange:
    case EdpropTypeEnumeration:
        ok = QueryUint64(query, EditorModifyEdpropValueNthKey(pair), &n);
        value.enumeration = static_cast<u32>(n);
        break;
    case EdpropTypeFloatRange:
        ok = QueryReal(query, EditorModifyEdpropValueNthKey(pair), &d);
        value.floatRange = static_cast<float>(d);
        break;
    case EdpropTypePosOrDel: {
        EdpropPosOrDel p{};
        if (!QueryComponentUint64(query, pair, 0, &n))
            break;
        p.posMode = static_cast<u8>(n);
        u32 layerKey = 2;
        if (p.posMode <= 1) {
            if (!QueryTriple(query, pair, 1, &t))
                break;
            p.position = t;
            layerKey = 4;
        } else {
            if (!QueryComponentUint64(query, pair, 1, &n))
                break;
            p.posDelegate = n;
        }
        if (QueryComponentUint64(query, pair, layerKey, &n))
            p.layer = static_cast<u8>(n);
        value.posOrDel = p;
        ok = true;
        break;
    }
    case EdpropTypeCartesianPos:
        ok = QueryTriple(query, pair, 0, &t);
        value.cartesianPos = t;
        break;
    case EdpropTypeCartesianOri:
        ok = QueryTriple(query, pair, 0, &t);
        value.cartesianOri = EdpropOri{t.x(), t.y(), t.z()};
        break;
    case EdpropTypeRgb8BitColor: {
        u64 r = 0, g = 0, b = 0;
        ok = QueryComponentUint64(query, pair, 0, &r) && QueryComponentUint64(query, pair, 1, &g) &&
             QueryComponentUint64(query, pair, 2, &b);
        value.rgb8BitColor = EdpropRgb8BitColor{static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b)};
        break;
    }
    case EdpropTypeString:
    case EdpropTypeFilename: {
        const WChar* text = query->value(EditorModifyEdpropValueNthKey(pair));
        ok = text != nullptr;
        if (ok)
            value.string = StringIdToStringIdLeaky(GetStringId(text));
        break;
    }
    case EdpropTypeDoid:
    case EdpropTypeUint64:
        ok = QueryUint64(query, EditorModifyEdpropValueNthKey(pair), &n);
        value.uint64 = n;
        break;
    case EdpropTypeNamedAttribute: {
        EdpropNamedAttribute a{};
        const WChar* name = nullptr;
        const WChar* text = nullptr;
        if (!QueryComponentUint64(query, pair, 0, &n))
            break;
        a.type = static_cast<s32>(static_cast<u32>(n));
        name = query->value(EditorModifyEdpropValueNthKeyComponent(pair, 1));
        if (name == nullptr)
            break;
        a.name = StringIdToStringIdLeaky(GetStringId(name));
        text = query->value(EditorModifyEdpropValueNthKeyComponent(pair, 2));
        if (text == nullptr)
            break;
        a.value = StringIdToStringIdLeaky(GetStringId(text));
        value.namedAttribute = a;
        ok = true;
        break;
    }
    default: break;
    }
    *out = value;
    if (ok) {
        if (edpropIndexOut != nullptr)
            *edpropIndexOut = index;
        if (ownerOut != nullptr)
            *ownerOut = owner;
    }
    return ok;
}
