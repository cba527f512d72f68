// The word list: any list text (UTF-16 units from byte pairs) is added, and the text itself is
// then searched and censored without reading or writing outside it.
#include "Datatype/PoxWordDictionary.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    PoxWordDictionary* dictionary = NewWordDictionary();
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(text.data(), static_cast<u32>(text.size() * 2));
    PoTbufChain* chain = out.getTbufChain();
    dictionary->addWordsFromChain(chain);
    TbufChainDelete(chain, TBUF_HERE);

    // The list's own text (cut at its first 0) holds its phrases: every match lies inside it.
    const std::u16string subject(text.c_str());
    PixWordDictionary* words = dictionary->myWordDictionary();
    words->containsWord(subject.c_str());
    const WChar* position = subject.c_str();
    const WChar* end = position + subject.size();
    int length = 0;
    while (words->findNextMatch(&position, &length) != nullptr) {
        if (length <= 0 || position < subject.c_str() || position + length > end) __builtin_trap();
        position += length;
    }
    dictionary->deleteMe();
    return 0;
}
