// Wrapping and the mark-up: plain text wrapped at any limit and mark-up trees wrapped and drawn
// always end; plain wrapping keeps the width within the limit and every character.
#include "Font/FontFunctions.h"
#include "Gra/Graster.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>
#include <string>

// Byte 0 gives the width limit, byte 1 both the point size and a flag, and the rest is one text
// used twice: wrapped as plain text with its result checked, then parsed as mark-up, where only
// finishing cleanly counts.
extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // A static initialiser runs once per process, so the font configuration is set before the
    // first font call and kept for later inputs.
    static const bool pinned = [] {
        FontSetConfigFile(ZAMTA_FONTS_CONF);
        return true;
    }();
    (void)pinned;
    if (size < 2)
        return 0;
    // The signed byte gives even limits from -256 to 254: 0x80 becomes -128, then -256.
    const int limit = static_cast<int>(static_cast<s8>(data[0])) * 2;
    const int pointSize = 2 + data[1] % 30;
    std::u16string text;
    // A zero would end the text early at c_str() while the comparison below still walks all of it,
    // so it becomes a space.
    for (size_t i = 2; i < size; ++i)
        text.push_back(data[i] == 0 ? u' ' : static_cast<char16_t>(data[i]));

    WChar out[FontStringWidthHeightBoundedSizeMax];
    int width = 0, height = 0, forced = 0;
    FontStringWidthHeightBounded(text.c_str(), data[1] & 1, "Arial", 0, pointSize, 1, limit, &width, &height,
                                 FontStringWidthHeightBoundedSizeMax, out, &forced);
    // A negative limit counts as 0 here.
    if (width > (limit < 0 ? 0 : limit))
        std::abort();
    // Wrapping keeps every character; only line ends change.
    std::u16string kept, given;
    for (const WChar* p = out; *p; ++p)
        if (*p != u'\n')
            kept.push_back(*p);
    // The input's own line feeds are dropped too, since those in the output can't be told from
    // added ones.
    for (WChar c : text)
        if (c != u'\n')
            given.push_back(c);
    if (kept != given)
        std::abort();

    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(text.c_str());
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    if (document->readFromTbufChain(chain.getTbufChain()) && document->rootElement()) {
        FontXmlWidthHeightBounded(document->rootElement(), false, nullptr, "Arial", 0, pointSize, 1, limit, &width,
                                  &height);
        PoGraster* raster = NewGraster(64, 64, GraFormat1555, StringIdNull);
        FontDrawXml(&raster->desc(), document->rootElement(), 0, 0, 64, 64, 0xFFFFFF, nullptr, "Arial", 0, pointSize,
                    1);
        raster->deleteMe();
    }
    document->release();
    return 0;
}
