// The profanity dictionary reader: any bytes, encoded or plain, become entries sorted by length
// whose words hold only word characters; the decoded data then filtered against them masks only
// inside its own words and keeps its length.
#include "Filter/ProfanityDictionary.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool encoded = (data[0] & 1) != 0;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;

    ProfanityDictionary dictionary;
    std::vector<std::u16string> added;
    const int count = dictionary.populate(bytes, n, encoded, &added);
    if (count != static_cast<int>(added.size()) || dictionary.entries().size() != added.size())
        __builtin_trap();
    u32 previous = 0;
    for (const ProfanityDictionary::Entry& e : dictionary.entries()) {
        if (e.length == 0 || e.length != e.word.size() || e.length < previous)
            __builtin_trap();
        for (char16_t c : e.word)
            if (!ProfanityIsWordChar(c))
                __builtin_trap();
        previous = e.length;
    }

    const std::u16string text = ProfanityDecodeUtf8(bytes, n);
    // Surrogates come only in pairs, a high one first.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                __builtin_trap();
            ++i;
        } else if (text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
            __builtin_trap();
        }
    }
    std::u16string work = text;
    dictionary.mask(text.data(), text.size(), work.data(), u'*');
    if (work.size() != text.size())
        __builtin_trap();
    for (size_t i = 0; i < text.size(); ++i)
        if (work[i] != text[i] && (work[i] != u'*' || !ProfanityIsWordChar(text[i])))
            __builtin_trap();
    return 0;
}
