/*
 * Builds a configuration from XML in memory, and measures, frees and searches the result. A load
 * parses a copy of the text into a document tree, then walks the tree with small readers that each
 * fill one part of the configuration. A reader that fails writes its message into a shared error
 * buffer and returns false, which passes straight up to the loader; only there is the message
 * logged and the half-built configuration freed. For that to work, the counts and array pointers
 * must describe a freeable state at every return. Components are read in two passes, because
 * adjacent skins are given by name and may refer to a component further down.
 */
#include "Skute/SkuteAggregateSkinConfig.h"

#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeTextFilters/Utf8ToUcs2Filter.h"

namespace {

LogFacilityHandle sLog(u"Skute");

// Leaves the last of the 32 units for the terminator.
constexpr int NameMax = 31;
// Used when a component gives no MaxVertWeldingDistance; the struct's own default is 0.
constexpr float DefaultWeldingDistance = 0.05f;

// Holds the message of the failure that ended the load. Since fail returns false, a reader can
// report and give up in one return statement.
struct ErrorText
{
    WChar text[SkuteAggregateSkinConfigErrorSize] = {};

    template <PrintfArgument... A>
    bool fail(const WChar* format, const A&... args)
    {
        SnprintfU(text, SkuteAggregateSkinConfigErrorSize, format, args...);
        return false;
    }
};

// Compares without regard to case; an element without a tag matches nothing.
bool TagIs(const PoXmlElement* element, const WChar* tag)
{
    return element->tag() != nullptr && WcsicmpU(element->tag(), tag) == 0;
}

// The element's text, or null when it has none.
const WChar* TextOf(const PoXmlElement* element)
{
    // An empty string is treated like a missing value, so callers have a single null test for
    // "nothing written here".
    const PiXmlValue* value = element->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr && text[0] != 0 ? text : nullptr;
}

// Walks the element's children other than character data, optionally only those of one tag.
class Children
{
public:
    // The walker stays one element ahead: next_ is either null or an element that already passed
    // the filter, which is why skip runs here and after each step. The tag pointer is kept, not
    // copied, so it must outlive the walker; the callers pass literals.
    explicit Children(const PoXmlElement* parent, const WChar* tag = nullptr)
        : next_(parent->firstChild()), tag_(tag)
    {
        skip();
    }
    PoXmlElement* next()
    {
        PoXmlElement* element = next_;
        if (element != nullptr) {
            next_ = element->nextSibling();
            skip();
        }
        return element;
    }
    // Uses the walker up. Callers therefore count on a temporary and read the elements with a
    // second walker built with the same tag.
    u32 count()
    {
        u32 n = 0;
        while (next() != nullptr)
            ++n;
        return n;
    }

private:
    void skip()
    {
        while (next_ != nullptr && (next_->isCdata() || (tag_ != nullptr && !TagIs(next_, tag_))))
            next_ = next_->nextSibling();
    }

    PoXmlElement* next_;
    const WChar* tag_;
};

// Cuts at 31 characters and zeroes the rest, so the result is terminated whatever the input: a
// 40-character name keeps its first 31 and out[31] is 0. Null text gives an all-zero name.
void CopyName(WChar (&out)[32], const WChar* text)
{
    int n = 0;
    for (; text != nullptr && n < NameMax && text[n] != 0; ++n)
        out[n] = text[n];
    for (; n < 32; ++n)
        out[n] = 0;
}

// Names that differ only in case get the same id, so "FC_Skin" and "fc_skin" are one name to later
// look-ups. Null text gives the empty id.
StringId LowerCaseId(const WChar* text)
{
    if (text == nullptr)
        return StringIdEmpty;
    const size_t length = WcslenU(text);
    WChar* lower = new WChar[length + 1];
    for (size_t i = 0; i < length; ++i)
        lower[i] = towlowerU(text[i]);
    lower[length] = 0;
    StringId id = GetStringId(lower);
    delete[] lower;
    return id;
}

// Resetting the record to its defaults clears the freed pointers and their counts, so freeing the
// same record again does no harm.
void FreeComponent(SkuteAggregateSkinComponentDesc& component)
{
    delete[] component.siblingNames;
    delete[] component.phenomorphNames;
    delete[] component.materials;
    delete[] component.adjacentSkins;
    component = SkuteAggregateSkinComponentDesc{};
}

// A morph target name list; false when the component already has one of that kind.
bool ReadNameList(const PoXmlElement* list, u32* count, MorphTargetName** names, ErrorText& error)
{
    // The count is what marks a list as present, so an empty list does not stop a later one of the
    // same kind from being read.
    if (*count != 0)
        return error.fail(u"Too many morph name lists of same type in xml file.");
    const u32 n = Children(list, u"MorphTargetName").count();
    if (n == 0)
        return true;
    *names = new MorphTargetName[n]();
    Children items(list, u"MorphTargetName");
    // An item without text still takes its place, as an empty name, so an index into the array
    // equals the item's position in the XML.
    for (u32 i = 0; i < n; ++i)
        CopyName((*names)[i].name, TextOf(items.next()));
    *count = n;
    return true;
}

bool ReadMaterials(const PoXmlElement* array, SkuteAggregateSkinComponentDesc& component, bool* seen,
                   ErrorText& error)
{
    // Unlike the name lists, an empty material array also counts as seen, and a second array after
    // it is an error.
    if (*seen)
        return error.fail(u"Too many material areas in xml file.");
    *seen = true;
    const u32 n = Children(array, u"Name").count();
    if (n == 0)
        return true;
    component.materials = new StringId[n];
    Children names(array, u"Name");
    for (u32 i = 0; i < n; ++i)
        component.materials[i] = LowerCaseId(TextOf(names.next()));
    component.numMaterials = n;
    return true;
}

// The text must match one of the enumerator names, in any case. Other text is logged and leaves
// the mode as it was, which is Null unless an earlier RenderMode element set it.
void ReadRenderMode(const WChar* text, SkuteAggregateSkinComponentDesc& component)
{
    static const struct
    {
        const WChar* text;
        SkuteAggregateSkinRenderMode mode;
    } modes[] = {
        {u"SkuteAggregateSkinRenderModeNull", SkuteAggregateSkinRenderModeNull},
        {u"SkuteAggregateSkinRenderModeSkinned", SkuteAggregateSkinRenderModeSkinned},
        {u"SkuteAggregateSkinRenderModeMorphed", SkuteAggregateSkinRenderModeMorphed},
        {u"SkuteAggregateSkinRenderModeSkinnedAndMorphed", SkuteAggregateSkinRenderModeSkinnedAndMorphed},
    };
    for (const auto& m : modes) {
        if (WcsicmpU(text, m.text) == 0) {
            component.renderMode = m.mode;
            return;
        }
    }
    ZLOG(sLog, 2, u"Unknown skute render mode in agsc: %s\n", text);
}

// Reads everything about one component except its adjacent skins. The array tags are tested before
// the element's text, so only the remaining tags are treated as single values. On false the record
// may be partly filled, and the caller has to free it.
bool ReadComponent(const PoXmlElement* element, SkuteAggregateSkinComponentDesc& component, ErrorText& error)
{
    component.maxVertWeldingDistance = DefaultWeldingDistance;
    bool materialsSeen = false;
    Children children(element);
    while (const PoXmlElement* child = children.next()) {
        if (TagIs(child, u"SiblingNameArray")) {
            if (!ReadNameList(child, &component.numSiblingNames, &component.siblingNames, error))
                return false;
        } else if (TagIs(child, u"PhenomorphNameArray")) {
            if (!ReadNameList(child, &component.numPhenomorphNames, &component.phenomorphNames, error))
                return false;
        } else if (TagIs(child, u"MaterialArray")) {
            if (!ReadMaterials(child, component, &materialsSeen, error))
                return false;
        } else if (const WChar* text = TextOf(child)) {
            if (TagIs(child, u"RenderMode"))
                ReadRenderMode(text, component);
            else if (TagIs(child, u"JointName"))
                CopyName(component.jointName, text);
            else if (TagIs(child, u"SkinName"))
                CopyName(component.skinName, text);
            else if (TagIs(child, u"MaxVertWeldingDistance"))
                component.maxVertWeldingDistance = child->value()->floatValue();
            else
                ZLOG(sLog, 2, u"Unknown tag with value in agsc: %s\n", child->tag());
        } else if (!TagIs(child, u"AdjacentSkinArray")) {
            // AdjacentSkinArray is passed over without a message because ReadAdjacentSkins handles
            // it in the second pass.
            ZLOG(sLog, 2, u"Unknown tag with no value in agsc: %s\n", child->tag());
        }
    }
    return true;
}

// Turns adjacent skin names into component indices. Needs the skinName of every component, so it
// runs after all of them are read: if component 0 names "Hair" and component 2 has that skinName,
// the entry becomes 2.
bool ReadAdjacentSkins(const PoXmlElement* element, SkuteAggregateSkinConfig& config, u32 self, ErrorText& error)
{
    SkuteAggregateSkinComponentDesc& component = config.components[self];
    Children arrays(element, u"AdjacentSkinArray");
    while (const PoXmlElement* array = arrays.next()) {
        // A later array replaces an earlier one, even when the later one is empty.
        delete[] component.adjacentSkins;
        component.adjacentSkins = nullptr;
        component.numAdjacentSkins = 0;
        const u32 n = Children(array, u"SkinName").count();
        if (n == 0)
            continue;
        component.adjacentSkins = new s32[n];
        component.numAdjacentSkins = n;
        // -1 marks an entry as unresolved until the search below finds its component.
        for (u32 i = 0; i < n; ++i)
            component.adjacentSkins[i] = -1;
        Children names(array, u"SkinName");
        for (u32 i = 0; i < n; ++i) {
            const WChar* name = TextOf(names.next());
            for (u32 c = 0; name != nullptr && c < config.numComponents; ++c) {
                // A component is not its own neighbour: its own skinName is not considered. If
                // several others share the name, the lowest index wins.
                if (c != self && WcsicmpU(config.components[c].skinName, name) == 0) {
                    component.adjacentSkins[i] = static_cast<s32>(c);
                    break;
                }
            }
            // The array already belongs to the component here, so the loader's cleanup frees it
            // after this failure.
            if (component.adjacentSkins[i] < 0)
                return error.fail(u"Adjacent skin %s not found in .agsc file.", name != nullptr ? name : u"");
        }
    }
    return true;
}

bool ReadComponents(const PoXmlElement* array, SkuteAggregateSkinConfig& config, ErrorText& error)
{
    if (config.components != nullptr)
        return error.fail(u"You can only have one component array in xml file.");
    const u32 n = Children(array, u"SkuteAggregateSkinComponentDesc").count();
    if (n == 0)
        return error.fail(u"You must specify at least one component in xml file.");
    config.components = new SkuteAggregateSkinComponentDesc[n]();
    Children elements(array, u"SkuteAggregateSkinComponentDesc");
    for (u32 i = 0; i < n; ++i) {
        if (!ReadComponent(elements.next(), config.components[i], error)) {
            // Only the complete records count; the failed one is freed here.
            FreeComponent(config.components[i]);
            config.numComponents = i;
            return false;
        }
    }
    // Must be set before the second pass: ReadAdjacentSkins searches only up to numComponents, and
    // if it fails the cleanup frees that many records.
    config.numComponents = n;
    // The same parent and tag give the same order, so the i-th element here is the one
    // components[i] was read from.
    Children again(array, u"SkuteAggregateSkinComponentDesc");
    for (u32 i = 0; i < n; ++i)
        if (!ReadAdjacentSkins(again.next(), config, i, error))
            return false;
    return true;
}

bool ReadFeatureColors(const PoXmlElement* array, SkuteAggregateSkinConfig& config, ErrorText& error)
{
    if (config.featureColors != nullptr)
        return error.fail(u"You can only specify one feature color array in xml file.");
    const u32 n = Children(array, u"FeatureColorMaterial").count();
    if (n == 0)
        return true;
    // Kept in a local until every entry has passed, so the configuration never points at a partly
    // checked array; the failure path below frees it.
    auto* colors = new SkuteFeatureColorMaterialDesc[n]();
    Children elements(array, u"FeatureColorMaterial");
    for (u32 p = 0; p < n; ++p) {
        SkuteFeatureColorMaterialDesc& color = colors[p];
        Children parts(elements.next());
        while (const PoXmlElement* part = parts.next()) {
            const WChar* text = TextOf(part);
            if (TagIs(part, u"Name"))
                color.name = LowerCaseId(text);
            else if (TagIs(part, u"Index") && text != nullptr)
                color.index = part->value()->intValue();
        }
        // The name is already in lower case, so "FC_Lips" in the file passes as "fc_lips".
        const bool named = !color.name.isNull() && WcsnicmpU(color.name.chars(), u"fc_", 3) == 0;
        // -1 is the default index and means that none was read, so an Index of -1 in the file is
        // refused as well. If both parts are bad, the name is the one reported.
        if (!named || color.index == -1) {
            delete[] colors;
            if (!named)
                return error.fail(u"Error parsing feature color %d (0 based) name in array in xml file.  Does it have fc_?",
                                  static_cast<int>(p));
            return error.fail(u"Error parsing feature color %d (0 based) index in array in xml file.  Did you include it?",
                              static_cast<int>(p));
        }
    }
    config.featureColors = colors;
    config.numFeatureColors = n;
    return true;
}

// Converts a copy, so the caller's chain stays the caller's. Tags directly under the root other
// than the two arrays are ignored without a message.
bool ReadConfig(const PoTbufChain* utf8, SkuteAggregateSkinConfig& config, ErrorText& error)
{
    PoTbufChain* copy = utf8 != nullptr ? utf8->newCopy(__FILE__, __LINE__) : nullptr;
    PoTbufChain* text = copy != nullptr ? ConvertUtf8ToUcs2(copy) : nullptr;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    // Releases the document on every return path. Nothing in the configuration may point into the
    // tree, which is why the readers copy names and numbers out of it.
    struct Release
    {
        PoXmlDocument* document;
        ~Release() { document->release(); }
    } release{document};
    if (text == nullptr || !document->readFromTbufChain(text))
        return error.fail(u"Error parsing the XML file.");
    const PoXmlElement* root = document->rootElement();
    if (root == nullptr)
        return error.fail(u"Couldn't parse xml tree.");
    if (!TagIs(root, u"SkuteAggregateSkinConfig"))
        return error.fail(u"Root Tag Must be %s.", root->tag() != nullptr ? root->tag() : u"");
    Children children(root);
    while (const PoXmlElement* child = children.next()) {
        if (TagIs(child, u"ComponentArray")) {
            if (!ReadComponents(child, config, error))
                return false;
        } else if (TagIs(child, u"FeatureColorMaterialArray")) {
            if (!ReadFeatureColors(child, config, error))
                return false;
        }
    }
    // Reached with no components when the root has no ComponentArray; an empty array has already
    // failed in ReadComponents.
    if (config.numComponents == 0)
        return error.fail(u"Components are missing in xml.");
    return true;
}

}  // namespace

// On failure *size is left untouched, so callers must go by the returned pointer.
SkuteAggregateSkinConfig* SkuteAggregateSkinConfigLoad(const PoTbufChain* utf8, u32* size)
{
    auto* config = new SkuteAggregateSkinConfig();
    ErrorText error;
    if (!ReadConfig(utf8, *config, error)) {
        SkuteAggregateSkinConfigFree(config);
        ZLOG(sLog, 2, u"tag=0860ed34 Loading Error: %s", error.text);
        return nullptr;
    }
    if (size != nullptr)
        *size = SkuteAggregateSkinConfigSize(*config);
    return config;
}

// Wraps the bytes in a temporary chain for the other overload. The chain can be deleted right
// after the call, since that overload parses a copy.
SkuteAggregateSkinConfig* SkuteAggregateSkinConfigLoad(const u8* bytes, u32 length, u32* size)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    if (length != 0)
        out.appendData(bytes, length);
    PoTbufChain* chain = out.getTbufChain();
    SkuteAggregateSkinConfig* config = SkuteAggregateSkinConfigLoad(chain, size);
    TbufChainDelete(chain, __FILE__, __LINE__);
    return config;
}

// Frees only the first numComponents records, so a reader that stops early must set that count to
// the records it completed.
void SkuteAggregateSkinConfigFree(SkuteAggregateSkinConfig* config)
{
    if (config == nullptr)
        return;
    for (u32 i = 0; i < config->numComponents; ++i)
        FreeComponent(config->components[i]);
    delete[] config->components;
    delete[] config->featureColors;
    delete config;
}

u32 SkuteAggregateSkinConfigSize(const SkuteAggregateSkinConfig& config)
{
    // The figures are fixed rather than taken from sizeof, so the result does not depend on
    // pointer size. Two components and one feature colour, with 3 sibling names and 2 materials in
    // all, give 16 + 336 + 8 + 192 + 8 = 560.
    u32 size = 16 + 168 * config.numComponents + 8 * config.numFeatureColors;
    for (u32 i = 0; i < config.numComponents; ++i) {
        const SkuteAggregateSkinComponentDesc& c = config.components[i];
        size += 64 * (c.numSiblingNames + c.numPhenomorphNames) + 4 * (c.numMaterials + c.numAdjacentSkins);
    }
    return size;
}

namespace {

// Gives the first match. A null name ends the loop before it starts and gives -1.
int IndexOf(const MorphTargetName* names, u32 count, const WChar* name)
{
    for (u32 i = 0; name != nullptr && i < count; ++i)
        if (WcsicmpU(names[i].name, name) == 0)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

int AggregateSkinConfigSiblingIndex(const SkuteAggregateSkinConfig* config, const WChar* name)
{
    for (u32 i = 0; config != nullptr && i < config->numComponents; ++i) {
        const SkuteAggregateSkinComponentDesc& c = config->components[i];
        // The first component with sibling names decides alone. If component 1 lists "Smile" and
        // component 2 lists "Frown", looking up "Frown" gives -1.
        if (c.numSiblingNames != 0)
            return IndexOf(c.siblingNames, c.numSiblingNames, name);
    }
    return -1;
}

int AggregateSkinConfigPhenomorphIndex(const SkuteAggregateSkinConfig* config, u32 component, const WChar* name)
{
    if (config == nullptr || component >= config->numComponents)
        return -1;
    const SkuteAggregateSkinComponentDesc& c = config->components[component];
    return IndexOf(c.phenomorphNames, c.numPhenomorphNames, name);
}
