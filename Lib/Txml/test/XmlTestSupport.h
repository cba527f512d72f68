// Helpers of the XML tests: printing to text and UTF-8 forms for readable comparisons.
#pragma once

#include "TxmlSources/PoXmlElement.h"
#include "ZamtaText/Utf8.h"

#include <string>

class StringSink final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

inline std::string U8(const WChar* text)
{
    if (!text)
        return "(null)";
    std::string out(std::char_traits<char16_t>::length(text) * 3 + 1, '\0');
    out.resize(WcharsToUtf8(out.data(), out.size(), text));
    return out;
}

inline std::string U8(const std::u16string& text) { return U8(text.c_str()); }

inline std::string Print(const PoXmlElement* e, bool fullEndTags = true, bool printTags = true, bool indent = false)
{
    StringSink sink;
    e->printToSink(sink, fullEndTags, printTags, indent);
    return U8(sink.text_);
}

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
