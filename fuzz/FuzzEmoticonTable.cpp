// The emoticon table: any table text (UTF-16 units from byte pairs) parses without reading outside
// it, and the words of the text are then looked up as chat words.
#include "AccCommon/PoxAccEmotionParser.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    PoxAccEmotionParser* parser = NewAccEmotionParser();
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(text.data(), static_cast<u32>(text.size() * 2));
    PoTbufChain* chain = out.getTbufChain();
    parser->parseEmoticons(chain);
    TbufChainDelete(chain, TBUF_HERE);

    // Every blank-separated word of the text, whole and with its last unit dropped.
    size_t i = 0;
    int words = 0;
    while (i < text.size() && words < 64) {
        while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' || text[i] == 0)) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != u' ' && text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r' && text[i] != 0) ++i;
        if (i == start) break;
        const std::u16string word = text.substr(start, i - start);
        parser->pixAccEmotionParser()->findEmoticon(word.c_str(), 0, (words & 1) != 0);
        parser->pixAccEmotionParser()->findEmoticon(word.substr(0, word.size() - 1).c_str(), 0, false);
        ++words;
    }
    u32 count = 0;
    const AccEmotionSlot* slots = parser->emotionSlots(&count);
    for (u32 s = 0; s < count; ++s)
        if (slots[s].count > AccEmotionSlot::kMaxEntries) __builtin_trap();
    parser->deleteMe();
    return 0;
}
