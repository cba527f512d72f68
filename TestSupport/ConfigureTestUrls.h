// Gives the default URL generator the mappings of a "<UrlConfig>" text, as the client's URL
// configuration file would.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "Url/PoxUrlGenerator.h"

#include <gtest/gtest.h>

inline void ConfigureTestUrls(const char16_t* text)
{
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    chain.appendString(text);
    ASSERT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    DefaultUrlGenerator()->configure(doc->rootElement());
    doc->release();
}
