// URL templates: any template text is classified or refused without reading outside it, and a
// configuration holding it makes URLs only from arguments that fit its conversions.
#include "Url/PoxUrlGenerator.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    std::u16string kinds;
    UrlTemplateConversions(text.c_str(), &kinds);

    static PoxUrlGenerator* generator = NewUrlGenerator();
    PoXmlElement* root = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"UrlConfig");
    PoXmlElement* mappings = NewXmlElement_(__FILE__, __LINE__);
    mappings->setTag(u"UrlMappings");
    PoXmlElement* entry = NewXmlElement_(__FILE__, __LINE__);
    entry->setTag(u"T");
    entry->createValue()->setStringValue(text.c_str());
    mappings->appendChild(entry);
    root->appendChild(mappings);
    if (generator->configure(root) == Ok) {
        StringId url;
        generator->urlGenerate()->getUrl(&url, u"T");
        generator->urlGenerate()->getUrl(&url, u"T", u"text");
        generator->urlGenerate()->getUrl(&url, u"T", 42ull, u"x");
        generator->urlGenerate()->getUrl(&url, u"T", u"a", u"b", 7ull);
    }
    root->deleteMe();
    return 0;
}
