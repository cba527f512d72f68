/*
 * Reads the first child with a given tag of an edprops XML element as text, a 64-bit number, a
 * real or a triple. The number and real readers start from EdpropXmlChildText and write to out
 * only on success, so a caller can preset a default; the triple reader asks the child's value
 * directly.
 */
#include "Editor/EdpropXmlText.h"

#include "Math/Triple.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"

const EdpropXmlTags& EdpropTags()
{
    // The braces fill the fields by position, so this list must keep the order of EdpropXmlTags.
    static const EdpropXmlTags tags{GetStringId(u"edprops"), GetStringId(u"WAVP"), GetStringId(u"WA"),
                                    GetStringId(u"WAT"),     GetStringId(u"WV"),   GetStringId(u"WV_0"),
                                    GetStringId(u"WV_1"),    GetStringId(u"edpflags")};
    return tags;
}

// Interned texts are unique, so the tag matches when its characters are the same.
bool IsWavpElement(const PoXmlElement* element) { return element->tag() == EdpropTags().wavp.chars(); }

const WChar* EdpropXmlChildText(const PoXmlElement* element, const StringId& tag)
{
    const PoXmlElement* child = element->nthTagElement(tag, 0);
    if (child == nullptr)
        return nullptr;
    const PiXmlValue* value = child->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? text : u"";
}

bool EdpropXmlChildUint64(const PoXmlElement* element, const StringId& tag, u64* out)
{
    const WChar* text = EdpropXmlChildText(element, tag);
    if (text == nullptr)
        return false;
    // StrtoullU gives 0 for text without digits, so the first digit is checked here: " -5" passes
    // and wraps to 2^64 - 5, while "", "-" and "abc" fail.
    const WChar* p = text;
    while (*p == u' ')
        ++p;
    if (*p == u'-')
        ++p;
    if (*p < u'0' || *p > u'9')
        return false;
    *out = StrtoullU(text, nullptr, 10);
    return true;
}

bool EdpropXmlChildReal(const PoXmlElement* element, const StringId& tag, double* out)
{
    const WChar* text = EdpropXmlChildText(element, tag);
    if (text == nullptr)
        return false;
    WChar* end = nullptr;
    const double d = StrtodU(text, &end);
    // An end that has not moved means no number was read. Text after the number is accepted, so
    // "1.5x" gives 1.5.
    if (end == text)
        return false;
    *out = d;
    return true;
}

bool EdpropXmlChildTriple(const PoXmlElement* element, const StringId& tag, Triple* out)
{
    const PoXmlElement* child = element->nthTagElement(tag, 0);
    if (child == nullptr)
        return false;
    const PiXmlValue* value = child->value();
    return value != nullptr && value->tripleValue(out);
}
