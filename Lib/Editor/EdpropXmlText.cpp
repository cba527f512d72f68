#include "Editor/EdpropXmlText.h"

#include "Math/Triple.h"
#include "Txml/PoXmlElement.h"
#include "Unicode/StdlibU.h"

const WChar* EdpropXmlChildText(const PoXmlElement* element, const WChar* tag)
{
    const PoXmlElement* child = element->nthTagElement(tag, 0);
    if (child == nullptr)
        return nullptr;
    const PiXmlValue* value = child->value();
    const WChar* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? text : u"";
}

bool EdpropXmlChildUint64(const PoXmlElement* element, const WChar* tag, u64* out)
{
    const WChar* text = EdpropXmlChildText(element, tag);
    if (text == nullptr)
        return false;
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

bool EdpropXmlChildReal(const PoXmlElement* element, const WChar* tag, double* out)
{
    const WChar* text = EdpropXmlChildText(element, tag);
    if (text == nullptr)
        return false;
    WChar* end = nullptr;
    const double d = StrtodU(text, &end);
    if (end == text)
        return false;
    *out = d;
    return true;
}

bool EdpropXmlChildTriple(const PoXmlElement* element, const WChar* tag, Triple* out)
{
    const PoXmlElement* child = element->nthTagElement(tag, 0);
    if (child == nullptr)
        return false;
    const PiXmlValue* value = child->value();
    return value != nullptr && value->tripleValue(out);
}
