// Helpers of the editor tests: XML text in (the XML tests' helpers print it), log lines.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TestLogCapture.h"

#include "../../Txml/test/XmlTestSupport.h"

#include <string>

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A parsed document; the root is owned by it.
class ParsedXml
{
public:
    explicit ParsedXml(const std::string& text)
    {
        doc_ = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain out(__FILE__, __LINE__);
        const std::u16string wide = U16(text);
        out.appendString(wide.c_str());
        PoTbufChain* chain = out.getTbufChain();
        ok_ = chain != nullptr && doc_->readFromTbufChain(chain);
    }
    ~ParsedXml() { doc_->release(); }
    ParsedXml(const ParsedXml&) = delete;
    ParsedXml& operator=(const ParsedXml&) = delete;

    bool ok() const { return ok_; }
    PoXmlElement* root() const { return doc_->rootElement(); }

private:
    PoXmlDocument* doc_;
    bool ok_ = false;
};

inline bool HasLine(const TestLogCapture& log, const std::string& part)
{
    for (const TestLogCapture::Line& l : log.lines)
        if (U8(l.message).find(part) != std::string::npos)
            return true;
    return false;
}
