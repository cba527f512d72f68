// The word table of the profanity filter: words read from dictionary files (UTF-8, one or more
// words a line, '#' starting a comment line, letters optionally rotated), kept shortest first,
// and the masking of their occurrences inside the words of a text.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Rotation of the ASCII letters of stored system dictionaries.
constexpr int ProfanityRotationDistance = 13;

// False for the separators U+0000-U+002F, U+003A-U+0040, U+005B-U+0060 and U+007B-U+00A0.
inline bool ProfanityIsWordChar(WChar c)
{
    return !(c <= 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xA0));
}

// UTF-8 to UTF-16; each invalid or cut sequence becomes U+FFFD, characters above U+FFFF a pair.
std::u16string ProfanityDecodeUtf8(const char* data, size_t size);

// Rotates A-Z within A-Z and a-z within a-z by distance (0 to 25); nothing else changes.
void ProfanityRotateLetters(std::u16string& text, int distance);

class ProfanityDictionary
{
public:
    struct Entry
    {
        std::u16string word;
        u32 length;
    };

    // Adds each word of the data, line by line (lines rotated back first when encoded); the words
    // added, in order, go to added when given. Returns how many were added.
    int populate(const char* data, size_t size, bool encoded, std::vector<std::u16string>* added = nullptr);
    // Inserts before the words of the same length; duplicates stay.
    void add(const std::u16string& word);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }

    // Writes replacement over every occurrence (case ignored) of an entry inside a word of text
    // (length units) into work, which holds a copy of text. True when something was masked.
    bool mask(const WChar* text, size_t length, WChar* work, WChar replacement) const;

private:
    std::vector<Entry> entries_;
};
