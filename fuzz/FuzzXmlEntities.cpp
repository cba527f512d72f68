// XML entity escaping and unescaping: the decoders never write past their output, escaped text
// unescapes to the original, and text escaped for printing needs no more escaping.
#include "TxmlSources/XmlFunctions.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one zero-terminated UTF-16 text from the input's byte pairs and puts it through
// unescaping and escaping in place, into full-size buffers, into tiny ones and through a sink.
// Wrong lengths, misplaced terminators or a failed round trip abort.
class StringSink final : public PixXmlTextSink
{
public:
    void appendText(const WChar* text, size_t length) override { text_.append(text, length); }
    std::u16string text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        WChar c = static_cast<WChar>(data[i] | (data[i + 1] << 8));
        // The functions under test find the end by the terminator, so an embedded zero would make
        // text.size() exceed what they see and break the round-trip comparison.
        if (c == 0)
            break;
        text.push_back(c);
    }

    std::u16string inPlace = text;
    XmlEntityUnescapeInPlace(inPlace.data());
    // Unescaping through the raw pointer leaves the string's size() unchanged, so the new length
    // is measured up to the terminator.
    const size_t inPlaceLength = std::char_traits<char16_t>::length(inPlace.c_str());
    if (inPlaceLength > text.size())
        std::abort();

    std::vector<WChar> out(text.size() + 1);
    size_t n = XmlEntityUnescape(out.data(), out.size(), text.c_str());
    if (n > text.size() || out[n] != 0)
        std::abort();
    WChar small[5];
    n = XmlEntityUnescape(small, 5, text.c_str());
    if (n > 4 || small[n] != 0)
        std::abort();

    // A null output of size 0 only measures; the real pass must return the same count.
    const size_t need = XmlEntityEscape(nullptr, 0, text.c_str());
    std::vector<WChar> escaped(need + 2);
    if (XmlEntityEscape(escaped.data(), escaped.size(), text.c_str()) != need)
        std::abort();
    std::vector<WChar> unescaped(need + 1);
    n = XmlEntityUnescape(unescaped.data(), unescaped.size(), escaped.data());
    if (std::u16string(unescaped.data(), n) != text)
        std::abort();
    WChar tight[7];
    n = XmlEntityEscape(tight, 7, text.c_str());
    if (n > 6 || tight[n] != 0)
        std::abort();

    StringSink sink;
    XmlEntityEscapeStringToSink(sink, text.c_str());
    if (NeedsXmlEscaping(sink.text_.c_str()))
        std::abort();
    XmlSafe(text.c_str());
    return 0;
}
