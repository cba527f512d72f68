// The XML input of a fuzz target: the bytes after the first widened to UTF-16 units and, after an
// even first byte, wrapped between the given opening and closing tags.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <string>

// The parsed document with a root element (the caller releases it), or null.
inline PoXmlDocument* FuzzXmlDocument(const u8* data, size_t size, const WChar* open, const WChar* close)
{
    const bool wrap = (data[0] & 1) == 0;
    std::u16string text = wrap ? open : u"";
    text.append(data + 1, data + size);
    if (wrap)
        text += close;
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(text.c_str());
    PoTbufChain* chain = out.getTbufChain();
    if (chain == nullptr)
        return nullptr;
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    if (doc->readFromTbufChain(chain) && doc->rootElement() != nullptr)
        return doc;
    doc->release();
    return nullptr;
}
