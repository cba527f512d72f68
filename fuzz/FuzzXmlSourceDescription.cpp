// Element descriptions of the service-backed XML source: any text parses or is refused without
// reading outside it, and a refused text adds nothing.
#include "AvManClient/XmlSourceAvMan.h"
#include "TxmlSources/PoXmlElement.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    PoXmlElement* parent = NewXmlElement_(__FILE__, __LINE__);
    const bool ok = XmlSourceAvManParseDescription(text.data(), text.size(), parent);
    if (!ok && parent->numChildren() != 0)
        std::abort();
    parent->deleteMe();
    return 0;
}
