// XML text to element trees and back, for the story tests.
#pragma once

#include "NarrowText.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <string>

// The parsed tree (the caller deletes it), or null.
inline PoXmlElement* ParseStoryXml(const std::u16string& text)
{
    PoPrintableTbufChain out(TBUF_HERE);
    out.appendString(text.c_str());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoXmlElement* root = nullptr;
    if (doc->readFromTbufChain(out.getTbufChain())) {
        root = doc->rootElement();
        doc->setRootElement(nullptr);
    }
    doc->release();
    return root;
}

struct CollectedXml final : PixXmlTextSink
{
    void appendText(const WChar* text, size_t length) override { out.append(text, length); }
    std::u16string out;
};

inline std::string StoryXmlText(const PoXmlElement* e)
{
    CollectedXml sink;
    e->printToSink(sink, true, true, false);
    return NarrowText(sink.out.c_str());
}
