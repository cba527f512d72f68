/*
 * Turns dictionary bytes into a table of words and masks those words inside a text. populate
 * decodes the bytes to UTF-16, cuts them into lines, rotates the letters back when asked and hands
 * each word to add, which keeps the table sorted by length. mask depends on that order to stop
 * early, and splits a text with the same separator test that populate used on the dictionary.
 * Words from several populate calls gather in one table until it is cleared.
 */
#include "Filter/ProfanityDictionary.h"

#include "UnicodeApi/StdlibU.h"

#include <algorithm>

std::u16string ProfanityDecodeUtf8(const char* data, size_t size)
{
    std::u16string out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra = 0;
        u32 code = 0;
        // The range of the second byte, narrower after some lead bytes (no overlong forms, no
        // surrogates, nothing above U+10FFFF).
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            code = b & 0x0F;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            code = b & 0x07;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t j = i + 1;
        int taken = 0;
        // Only the first continuation byte has the narrowed range. A byte that does not fit is
        // left unread, so E2 82 followed by 'x' gives U+FFFD and then 'x'.
        while (taken < extra && j < size) {
            const unsigned char c = p[j];
            if (taken == 0 ? (c < low || c > high) : (c & 0xC0) != 0x80)
                break;
            code = (code << 6) | (c & 0x3F);
            ++j;
            ++taken;
        }
        i = j;
        if (taken < extra) {
            // The longest valid start of a sequence stands for one bad character.
            out.push_back(0xFFFD);
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            // For U+1F600 the remainder is 0xF600: the high half is 0xD800 + 0x3D, the low half
            // 0xDC00 + 0x200.
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

void ProfanityRotateLetters(std::u16string& text, int distance)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(u'A' + (c - u'A' + distance) % 26);
        else if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(u'a' + (c - u'a' + distance) % 26);
    }
}

void ProfanityDictionary::add(const std::u16string& word)
{
    const u32 length = static_cast<u32>(word.size());
    // Finds the first entry at least this long. Sorting by length is what lets mask leave its loop
    // at the first entry that is too long.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), length,
                               [](const Entry& e, u32 n) { return e.length < n; });
    entries_.insert(at, Entry{word, length});
}

int ProfanityDictionary::populate(const char* data, size_t size, bool encoded, std::vector<std::u16string>* added)
{
    const std::u16string text = ProfanityDecodeUtf8(data, size);
    int count = 0;
    size_t start = 0;
    // A start equal to the size still runs once, for the empty line after a final newline; then
    // end + 1 passes the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos)
            end = text.size();
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        // Rotation leaves '#' and the separators as they are, so the comment test and the word
        // split work alike on both kinds of file.
        if (encoded)
            ProfanityRotateLetters(line, 26 - ProfanityRotationDistance);
        if (!line.empty() && line[0] == u'#')
            continue;
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && !ProfanityIsWordChar(line[i]))
                ++i;
            const size_t first = i;
            while (i < line.size() && ProfanityIsWordChar(line[i]))
                ++i;
            if (i > first) {
                std::u16string word = line.substr(first, i - first);
                // add copies the word, so it must come before the move below.
                add(word);
                if (added != nullptr)
                    added->push_back(std::move(word));
                ++count;
            }
        }
    }
    return count;
}

namespace {

// Whether entry (n units) stands at text + at, case ignored.
bool SameIgnoringCase(const WChar* text, const std::u16string& entry)
{
    for (size_t k = 0; k < entry.size(); ++k)
        if (text[k] != entry[k] && towlowerU(text[k]) != towlowerU(entry[k]))
            return false;
    return true;
}

} // namespace

bool ProfanityDictionary::mask(const WChar* text, size_t length, WChar* work, WChar replacement) const
{
    bool masked = false;
    size_t i = 0;
    while (i < length) {
        while (i < length && !ProfanityIsWordChar(text[i]))
            ++i;
        const size_t first = i;
        while (i < length && ProfanityIsWordChar(text[i]))
            ++i;
        const size_t wordLength = i - first;
        if (wordLength == 0)
            continue;
        // Matches are looked for in text, not in work, so a masked short entry does not hide a
        // longer one: with ab and abc, xabcx becomes x**cx and then x***x.
        for (const Entry& entry : entries_) {
            if (entry.length > wordLength)
                break;
            // An empty entry, possible through add, would match without moving at forward and loop
            // forever.
            if (entry.length == 0)
                continue;
            size_t at = first;
            while (at + entry.length <= i) {
                if (SameIgnoringCase(text + at, entry.word)) {
                    std::fill(work + at, work + at + entry.length, replacement);
                    masked = true;
                    // Hits of one entry do not overlap: aa in aaa masks the first two units only.
                    at += entry.length;
                } else {
                    ++at;
                }
            }
        }
    }
    return masked;
}
