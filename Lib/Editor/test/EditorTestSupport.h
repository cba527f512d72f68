// Helpers of the editor tests: XML text in and out, log capture, UTF-8 forms of wide texts.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "Txml/PoXmlElement.h"
#include "Txml/XmlDocument.h"
#include "Zamta/Utf8.h"
#include "Zamta/test/LogCapture.h"

#include <string>

inline std::string U8(const WChar* text)
{
    if (!text)
        return "(null)";
    std::string out(std::char_traits<char16_t>::length(text) * 3 + 1, '\0');
    out.resize(WcharsToUtf8(out.data(), out.size(), text));
    return out;
}

inline std::string U8(const std::u16string& text) { return U8(text.c_str()); }

inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class StringSink final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

inline std::string Print(const PoXmlElement* e)
{
    StringSink sink;
    e->printToSink(sink, true, true, false);
    return U8(sink.text_);
}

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

// Deletes a tree at the end of a scope.
struct TreeGuard
{
    explicit TreeGuard(PoXmlElement* e) : element(e) {}
    ~TreeGuard()
    {
        if (element)
            element->deleteMe();
    }
    PoXmlElement* element;
};

inline bool HasLine(const TestLogCapture& log, const std::string& part)
{
    for (const TestLogCapture::Line& l : log.lines)
        if (U8(l.message).find(part) != std::string::npos)
            return true;
    return false;
}
