// XML text parsed into a document for the owned-item tests.
#pragma once

#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "WireRecordBytes.h"

#include <cstring>
#include <string>

// The document of the UTF-16 text (released by the caller), or null when it does not parse.
inline PoXmlDocument* ParseXmlText(const std::u16string& text)
{
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    u8* data;
    PoTbufChain* owned = MakeTbufChain(NewWireTbuf(text.size() * 2, &data, TBUF_HERE));
    std::memcpy(data, text.data(), text.size() * 2);
    if (!document->readFromTbufChain(owned)) {
        document->release();
        return nullptr;
    }
    return document;
}
