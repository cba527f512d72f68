// UTF-8 checks and conversions to and from UTF-16, in the system's form: each UTF-16 unit,
// surrogate halves included, is one to three bytes by itself (so a surrogate pair is six bytes);
// sequences of four bytes or more are invalid, and so are overlong forms.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// A stretch of memory being read or written: the conversions start at position, advance it and
// reduce remaining (in bytes) by what they consume or produce.
struct Buffer
{
    u8* start;
    u8* position;
    size_t remaining;
};

// True when every character is a byte below 0x80, a lead byte 110xxxxx with one continuation byte
// or 1110xxxx with two, all before the terminator (or inside the buffer's remaining bytes).
ZAMTA_KERNEL_API bool Utf8StringValid(const char* text);
ZAMTA_KERNEL_API bool Utf8StringValid(const Buffer& buffer);

// Characters up to the end or up to the first invalid or cut sequence.
ZAMTA_KERNEL_API size_t Utf8NumGlyphs(const char* text);
ZAMTA_KERNEL_API size_t Utf8NumGlyphs(const Buffer& buffer);

// Index of the start of the character after the one at index (index itself at the terminator);
// from inside a character, the start of the next one. Never steps over the terminator.
ZAMTA_KERNEL_API size_t Utf8NextGlyph(const char* text, size_t index);
// Start of the character that holds index: steps back over continuation bytes, at most index
// steps.
ZAMTA_KERNEL_API size_t Utf8PreviousGlyph(const char* text, size_t index);

// Decodes text into out (capacity units, terminator included) up to its end or its first invalid
// sequence; when out fills, its last unit gives way to the terminator. The units written. Nothing
// is written when capacity is 0.
ZAMTA_KERNEL_API size_t Utf8ToWchars(WChar* out, size_t capacity, const char* text);
// Decodes bytes of in into units of out. Ok when in or out is used up; Error at an invalid or cut
// sequence, in.position then at the byte where decoding failed (the invalid lead byte, or the
// missing or invalid continuation byte).
ZAMTA_KERNEL_API Result Utf8ToWchars(Buffer& out, Buffer& in);

// UTF-8 bytes of a text: 1 below 0x80, 2 below 0x800, else 3 per unit.
ZAMTA_KERNEL_API size_t WcharsToUtf8NumBytes(const WChar* text);
ZAMTA_KERNEL_API size_t WcharsToUtf8NumBytes(const Buffer& buffer);  // units of the buffer

// Encodes text into out (capacity bytes, terminator included); when out fills, its last whole
// character gives way to the terminator. The bytes written. Nothing is written when capacity is 0.
ZAMTA_KERNEL_API size_t WcharsToUtf8(char* out, size_t capacity, const WChar* text);
// Encodes units of in into bytes of out. Ok when in or out is used up; Error when a multi-byte
// character no longer fits (that unit counts as consumed).
ZAMTA_KERNEL_API Result WcharsToUtf8(Buffer& out, Buffer& in);
